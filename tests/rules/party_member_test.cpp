#include "rules/party_member.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "game/game.h"
#include "platform/files/db.h"
#include "rules/critter.h"
#include "rules/item.h"
#include "rules/stat.h"
#include "screens/inven.h"
#include "script/obj_ref.h"
#include "script/scripts.h"
#include "support/debug_capture.h"
#include "support/dice_queue.h"
#include "support/map_world.h"
#include "support/rules_world.h"
#include "support/scope_exit.h"
#include "world/map.h"
#include "world/message.h"
#include "world/object_action.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/proto.h"
#include "world/text_object.h"
#include "world/tile.h"
#include "writers/message_writer.h"
#include "writers/proto_writer.h"

namespace {

constexpr Pid kSecond = 0x01000002;

const char* const kTable =
    "[Party Member 0]\r\nparty_member_pid=16777216\r\n"
    "[Party Member 1]\r\nparty_member_pid=16777217\r\n"
    "distance=charge, snipe\r\nrun_away_mode=none,never\r\ndisposition=custom\r\n"
    "chem_use=always\r\nattack_who=closest\r\nbest_weapon=random\r\narea_attack_mode=always\r\n"
    "level_up_every=3\r\nlevel_minimum=1\r\nlevel_pids=16777217,16777218,16777219\r\n"
    "[Party Member 2]\r\nparty_member_pid=16777218\r\n";

class PartyMembers : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(rules.ok());
        // Critter prototypes 2..5 besides the sample one.
        std::vector<std::string> names;
        for (int line = 1; line <= 5; line++) names.push_back(proto_sample_file_name(line));
        rules.world().write_text("proto\\critters\\critters.lst", proto_list_text(names));
        for (int line = 2; line <= 5; line++) {
            rules.world().write("proto\\critters\\" + proto_sample_file_name(line),
                                proto_file_bytes(proto_make_critter(line)));
        }
        ASSERT_EQ(obj_move_to_tile(obj_dude, kPlayerTile, 0, nullptr), 0);
        obj_dude->rotation = 1;
        dude_flags_ = obj_dude->flags;
        obj_dude->flags &= ~OBJECT_HIDDEN;
    }
    void TearDown() override {
        partyMemberRemoveAll();
        obj_dude->flags = dude_flags_;
    }
    int32_t dude_flags_ = 0;

    // A critter of prototype line 1..5, all primaries 5, on the map.
    Object* member(int line, bool join = true) {
        Object* obj = nullptr;
        EXPECT_EQ(obj_create(&obj, art_fid_make(kArtCritters, 0, 0, 0, 0), pid_make(kProtoCritter, line)), 0);
        RulesWorld::reset_block(obj, 5);
        obj->data.critter.hp = stat_value(obj, STAT_MAX_HIT_POINTS);
        obj->data.critter.results = 0;
        EXPECT_EQ(obj_move_to_tile(obj, kPlayerTile + 400 + line, 0, nullptr), 0);
        if (join) {
            EXPECT_EQ(partyMemberAdd(obj), 0);
        }
        return obj;
    }

    static constexpr int kPlayerTile = 100 * 200 + 100;
    RulesWorld rules{kTable};
};

TEST_F(PartyMembers, AllowedAiValues) {
    Object* first = member(1);
    struct Case {
        bool (*query)(Object*, int);
        int value;
        bool allowed;
    } cases[] = {
        {partyMemberAllowsDistance, 0, false},       {partyMemberAllowsDistance, 1, true},
        {partyMemberAllowsDistance, 2, true},        {partyMemberAllowsDistance, 5, false},
        {partyMemberAllowsRunAwayMode, -1, true},    {partyMemberAllowsRunAwayMode, 5, true},
        {partyMemberAllowsRunAwayMode, 0, false},    {partyMemberAllowsRunAwayMode, 6, false},
        {partyMemberAllowsDisposition, 0, true},     {partyMemberAllowsDisposition, -1, false},
        {partyMemberAllowsDisposition, 1, false},    {partyMemberAllowsChemUse, 5, true},
        {partyMemberAllowsAttackWho, 4, true},       {partyMemberAllowsAttackWho, 0, false},
        {partyMemberAllowsBestWeapon, 7, true},      {partyMemberAllowsAreaAttackMode, 0, true},
        {partyMemberAllowsAreaAttackMode, -1, false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.query(first, c.value), c.allowed) << c.value;
    // No entry, or no critter.
    Object* stranger = member(4, false);
    EXPECT_FALSE(partyMemberAllowsDistance(stranger, 1));
    EXPECT_FALSE(partyMemberAllowsDistance(nullptr, 1));
}

TEST_F(PartyMembers, HurtCountsAndHealing) {
    Object* a = member(1);
    Object* b = member(2);
    Object* c = member(3);
    EXPECT_EQ(partyMemberCountActive(), 4);
    EXPECT_FALSE(partyMemberAnyHurt());
    EXPECT_EQ(partyMemberMostHurt(), 0);
    const int max = stat_value(a, STAT_MAX_HIT_POINTS);
    a->data.critter.hp = max - 3;
    b->data.critter.hp = stat_value(b, STAT_MAX_HIT_POINTS) - 7;
    c->flags |= OBJECT_HIDDEN;
    c->data.critter.hp = 1;
    EXPECT_TRUE(partyMemberAnyHurt());
    EXPECT_EQ(partyMemberMostHurt(), 7);
    EXPECT_EQ(partyMemberCountActive(), 3);
    RulesWorld::block(b)->kill_type = 10;
    EXPECT_EQ(partyMemberMostHurt(), 3) << "kill type 10 does not count";
    RulesWorld::block(b)->kill_type = 2;

    // 2 hours heal nobody; 7 hours heal twice the healing rate.
    EXPECT_EQ(partyMemberHealByTime(2), 0);
    EXPECT_EQ(critter_hp(a), max - 3);
    const int rate = stat_value(a, STAT_HEALING_RATE);
    ASSERT_GE(rate, 1);
    EXPECT_EQ(partyMemberHealByTime(7), 1);
    EXPECT_EQ(critter_hp(a), std::min(max, max - 3 + 2 * rate));
    c->data.critter.results |= DAM_DEAD;
    c->data.critter.hp = 0;
    EXPECT_EQ(partyMemberHealByTime(9), 1);
    EXPECT_EQ(critter_hp(c), 0) << "the dead stay dead";
}

// A member's level-up gives it the next form's stats while it keeps its
// armour on: the armour's protection stays on top of the new form's and comes
// off cleanly later. The monitor and the debug log tell of it, and a line
// floats above the member.
TEST_F(PartyMembers, ALevelUpKeepsTheWornArmoursProtection) {
    constexpr Pid kCoat = 0x00000020;
    ASSERT_TRUE(message_init(&misc_message_list));
    ScopeExit messages([] { message_exit(&misc_message_list); });
    rules.world().write_text("text\\english\\game\\misc.msg",
                             message_file_text({{9000, "", "%s grows stronger."}, {9010, "", "%s looks tougher."}}));
    ASSERT_TRUE(message_load(&misc_message_list, "game\\misc.msg"));
    std::vector<uint8_t> buffer(640 * 380);
    const bool texts_started = text_object_init(buffer.data(), 640, 380) == 0;
    ScopeExit texts([texts_started] {
        if (texts_started) {
            text_object_exit();
        } else {
            text_object_reset();
        }
    });
    const int floating = text_object_count();

    Object* a = member(1);
    Proto* next = nullptr;
    ASSERT_EQ(proto_ptr(pid_make(kProtoCritter, 2), &next), 0);
    next->critter.data.bonus_stats[STAT_ARMOR_CLASS] = 3;
    Proto* coat = rules.item_proto(kCoat, kItemArmor);
    ASSERT_NE(coat, nullptr);
    coat->item.data.armor.armor_class = 10;
    coat->item.data.armor.damage_resistance[0] = 20;
    coat->item.data.armor.perk = -1;
    Object* armor = rules.give(a, kCoat);
    ASSERT_NE(armor, nullptr);
    ASSERT_EQ(inven_wield(a, armor, 0, 0), 0);
    ASSERT_EQ(stat_bonus_value(a, STAT_ARMOR_CLASS), 10);

    DebugCapture log;
    {
        DiceQueue dice;
        dice.range(0, 100, 0);  // the first level-up comes early
        partyMemberIncLevels();
    }
    EXPECT_EQ(stat_bonus_value(a, STAT_ARMOR_CLASS), 13);
    EXPECT_EQ(stat_bonus_value(a, STAT_DAMAGE_RESISTANCE), 20);
    EXPECT_EQ(critter_hp(a), stat_value(a, STAT_MAX_HIT_POINTS));
    EXPECT_TRUE(log.contains(" grows stronger."));
    EXPECT_EQ(text_object_count(), floating + 1);

    inven_apply_armor_change(a, armor, nullptr);
    EXPECT_EQ(stat_bonus_value(a, STAT_ARMOR_CLASS), 3);
    EXPECT_EQ(stat_bonus_value(a, STAT_DAMAGE_RESISTANCE), 0);
}

TEST_F(PartyMembers, PlacedAroundThePlayer) {
    Object* members[4];
    for (int i = 0; i < 4; i++) members[i] = member(i + 2);
    partyMemberPlaceNearPlayer();
    const int expected[4] = {tile_step(kPlayerTile, 5, 1), tile_step(kPlayerTile, 3, 1),
                             tile_step(kPlayerTile, 5, 2), tile_step(kPlayerTile, 3, 2)};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(members[i]->tile, expected[i]) << i;
        EXPECT_EQ(members[i]->elevation, 0);
    }
}

TEST_F(PartyMembers, SaveSectionRoundTripsAndChecksItsValues) {
    Object* a = member(1);
    Object* b = member(2);
    a->id = 18001;
    b->id = 18002;
    ASSERT_EQ(partyMemberCount(), 3);
    ASSERT_EQ(partyMemberTableCount(), 3);
    File* out = db_open("party.sav", "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(partyMemberSave(out), 0);
    db_close(out);
    std::vector<unsigned char> bytes = rules.world().read("party.sav");
    // count, counter, two ids, two level rows.
    ASSERT_EQ(bytes.size(), 4u * (2 + 2 + 2 * 3));

    const auto load = [&](const std::vector<unsigned char>& data) {
        rules.world().write("party.in", data);
        File* in = db_open("party.in", "rb");
        EXPECT_NE(in, nullptr);
        const int result = partyMemberLoad(in);
        db_close(in);
        return result;
    };
    ASSERT_EQ(partyMemberRemoveAll(), 0);
    EXPECT_EQ(partyMemberCount(), 1);
    ASSERT_EQ(load(bytes), 0);
    EXPECT_EQ(partyMemberCount(), 3);
    EXPECT_TRUE(partyMemberIsMember(a));
    EXPECT_TRUE(partyMemberIsMember(b));

    // Truncated, a bad count, a level row out of range: refused.
    std::vector<unsigned char> shortened(bytes.begin(), bytes.end() - 2);
    EXPECT_EQ(load(shortened), -1);
    std::vector<unsigned char> bad_count = bytes;
    bad_count[3] = 0;
    EXPECT_EQ(load(bad_count), -1);
    std::vector<unsigned char> bad_row = bytes;
    bad_row[4 * 4 + 3] = 9;  // applied 9 of 3 level pids
    EXPECT_EQ(load(bad_row), -1);
    std::vector<unsigned char> bad_flag = bytes;
    bad_flag[4 * 6 + 3] = 2;  // early flag 2
    EXPECT_EQ(load(bad_flag), -1);
    EXPECT_EQ(partyMemberCount(), 3) << "a refused section changes nothing";

    // A member missing from the map is dropped; the member from before the
    // load that the section no longer names goes with the rest of that game.
    std::vector<unsigned char> stray = bytes;
    stray[3 * 4 + 2] = 0x11;
    EXPECT_EQ(load(stray), 0);
    EXPECT_EQ(partyMemberCount(), 2);
    EXPECT_EQ(partyMemberAt(1), a);
    EXPECT_EQ(obj_find_by_id(18002), nullptr);

    // A section naming one member twice takes it once.
    std::vector<unsigned char> twice = bytes;
    twice[3 * 4 + 3] = 0x51;  // the second id is 18001 too
    EXPECT_EQ(load(twice), 0);
    EXPECT_EQ(partyMemberCount(), 2);

    // Under one id, the loaded map's object comes before the member kept from
    // before the load, which goes.
    Object* copy = member(1, false);
    copy->id = 18001;
    EXPECT_EQ(load(bytes), 0);
    EXPECT_EQ(partyMemberCount(), 2);
    EXPECT_EQ(partyMemberAt(1), copy);
    EXPECT_EQ(obj_find_by_id(18001), copy);
    int listed = 0;
    for (Object* obj = obj_iter_all_first(); obj != nullptr; obj = obj_iter_all_next()) {
        if (obj->id == 18001) listed++;
    }
    EXPECT_EQ(listed, 1);
}

TEST_F(PartyMembers, RemoveAllEmptiesTheParty) {
    Object* a = member(1);
    member(2);
    EXPECT_NE(a->flags & OBJECT_NO_REMOVE, 0);
    ASSERT_EQ(partyMemberRemoveAll(), 0);
    EXPECT_EQ(partyMemberCount(), 1);
    EXPECT_FALSE(partyMemberIsMember(a));
    EXPECT_EQ(a->flags & OBJECT_NO_REMOVE, 0);
    EXPECT_EQ(partyMemberAdd(a), 0) << "unlocked";
}

// The object system's end frees the members and the player with every other
// object (members are kept only over map changes) and the party forgets them.
TEST(PartyMembersAtTheEnd, TheObjectSystemsEndTakesTheMembersWithIt) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    Object* ally = rules.critter();
    ASSERT_NE(ally, nullptr);
    ASSERT_EQ(partyMemberAdd(ally), 0);
    ASSERT_EQ(partyMemberCount(), 2);
    obj_exit();
    EXPECT_EQ(partyMemberCount(), 1);
    EXPECT_EQ(obj_iter_all_first(), nullptr) << "nothing is left in the object lists";
    // Nor is the freed player in the party's first slot.
    EXPECT_EQ(partyMemberFindByPid(kPidPlayer), nullptr);
}

// The party over map changes: members keep their scripts with their local
// variables, and so does everything they carry (nested too), in the next map,
// in a saved state they come back to, and through a saved game.
class PartyMapChange : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(w_.ok());
        for (const char* name : {"AAA.MAP", "BBB.MAP"}) {
            MapFixture map;
            map.name = name;
            map.number = -1;
            map.squares[0] = map_empty_squares_words();
            w_.write_map(name, map);
        }
        ASSERT_EQ(map_load_by_name("AAA.MAP"), 0);
    }
    void TearDown() override {
        partyMemberRemoveAll();
        map_clear_to_empty();
    }

    // A follower on the map with a critter script (two variables), carrying
    // a bag that holds a gadget with an item script (one variable).
    void recruit() {
        ASSERT_EQ(obj_create(&follower_, art_fid_make(kArtCritters, 0, 0, 0, 0), kFollowerPid), 0);
        ASSERT_EQ(obj_move_to_tile(follower_, 20500, 0, nullptr), 0);
        ASSERT_EQ(obj_new_sid_inst(follower_, kScriptTypeCritter, 1), 0);
        ASSERT_EQ(scr_local_var_set(follower_->sid, 0, 11), 0);
        ASSERT_EQ(scr_local_var_set(follower_->sid, 1, 22), 0);
        ASSERT_EQ(obj_create_from_pid(&bag_, kSampleContainerPid), 0);
        ASSERT_EQ(obj_take_off_map(bag_, nullptr), 0);
        ASSERT_EQ(item_add(follower_, bag_, 1), 0);
        ASSERT_EQ(obj_create_from_pid(&gadget_, kSampleMiscItemPid), 0);
        gadget_->fid = art_fid_make(kArtItems, 1, 0, 0, 0);  // art the map reader finds
        ASSERT_EQ(obj_take_off_map(gadget_, nullptr), 0);
        ASSERT_EQ(item_add(bag_, gadget_, 1), 0);
        ASSERT_EQ(obj_new_sid_inst(gadget_, kScriptTypeItem, 2), 0);
        ASSERT_EQ(scr_local_var_set(gadget_->sid, 0, 33), 0);
        ASSERT_EQ(partyMemberAdd(follower_), 0);
    }

    static int32_t local(int32_t sid, int n) {
        int32_t value = -1;
        EXPECT_EQ(scr_local_var_get(sid, n, &value), 0);
        return value;
    }
    // Records of a type whose self is the object.
    static int records_of(Object* obj, int type) {
        int count = 0;
        for (ScriptBlock* block = scr_type_list(type)->first; block != nullptr; block = block->next) {
            for (int i = 0; i < block->count; ++i) {
                if (scr_obj_deref(block->records[i].self) == obj) count++;
            }
        }
        return count;
    }
    static int objects_of(Pid pid) {
        int count = 0;
        for (Object* obj = obj_iter_all_first(); obj != nullptr; obj = obj_iter_all_next()) {
            if (obj->pid == pid) count++;
        }
        return count;
    }

    // The follower as a member of the party with its script and its gadget's,
    // the gadget numbered item_sid.
    void expect_party_intact(int32_t item_sid) {
        ASSERT_TRUE(partyMemberIsMember(follower_));
        EXPECT_EQ(follower_->id, 18002);
        EXPECT_EQ(follower_->flags & (OBJECT_NO_REMOVE | OBJECT_NO_SAVE), OBJECT_NO_REMOVE | OBJECT_NO_SAVE);
        EXPECT_EQ(follower_->sid, (kScriptTypeCritter << 24) | 18002);
        ScriptRecord* script = nullptr;
        ASSERT_EQ(scr_ptr(follower_->sid, &script), 0);
        EXPECT_EQ(script->flags & (kScriptNoSave | kScriptNoRemove), kScriptNoSave | kScriptNoRemove);
        EXPECT_EQ(scr_obj_deref(script->self), follower_);
        EXPECT_EQ(local(follower_->sid, 0), 11);
        EXPECT_EQ(local(follower_->sid, 1), 22);
        EXPECT_EQ(records_of(follower_, kScriptTypeCritter), 1);

        ASSERT_EQ(follower_->inventory.length, 1);
        EXPECT_EQ(follower_->inventory.items[0].item, bag_);
        ASSERT_EQ(bag_->inventory.length, 1);
        EXPECT_EQ(bag_->inventory.items[0].item, gadget_);
        EXPECT_GE(gadget_->id, 20000);
        EXPECT_EQ(gadget_->sid, item_sid);
        ASSERT_EQ(scr_ptr(gadget_->sid, &script), 0);
        EXPECT_EQ(script->flags & (kScriptNoSave | kScriptNoRemove), 0);
        EXPECT_EQ(script->owner_id, gadget_->id);
        EXPECT_EQ(local(gadget_->sid, 0), 33);
        EXPECT_EQ(records_of(gadget_, kScriptTypeItem), 1) << "the record from before the change is gone";
        EXPECT_EQ(objects_of(kFollowerPid), 1);
        EXPECT_EQ(partyMemberRecoverLoad(), -1) << "the party is unlocked";
    }

    static constexpr Pid kFollowerPid = 0x01000002;
    MapWorld w_{"", "player.int\r\nfollower.int # local_vars=2\r\ngadget.int # local_vars=1\r\n",
                "[Party Member 0]\r\nparty_member_pid=16777216\r\n"
                "[Party Member 1]\r\nparty_member_pid=16777218\r\n"
                "[Party Member 2]\r\nparty_member_pid=16777217\r\n"};
    Object* follower_ = nullptr;
    Object* bag_ = nullptr;
    Object* gadget_ = nullptr;
};

TEST_F(PartyMapChange, MembersAndTheirItemsKeepScriptsOverMapChanges) {
    recruit();
    EXPECT_EQ(follower_->sid, (kScriptTypeCritter << 24) | 18002);

    ASSERT_EQ(map_load_by_name("BBB.MAP"), 0);
    EXPECT_STREQ(map_header()->name, "BBB.MAP");
    expect_party_intact((kScriptTypeItem << 24) | 20000);
    EXPECT_EQ(follower_->elevation, map_elevation);
    EXPECT_EQ(obj_hex_distance(follower_, obj_dude), 1) << "placed beside the player";

    // Back to the first map's saved state: it holds no copy of the member.
    ASSERT_EQ(map_load_by_name("AAA.MAP"), 0);
    expect_party_intact((kScriptTypeItem << 24) | 20001);
}

TEST_F(PartyMapChange, ASavedGameBringsTheMemberBack) {
    recruit();
    ASSERT_EQ(map_load_by_name("BBB.MAP"), 0);

    // The save: the members go into the map's state, the party section
    // names them.
    ASSERT_EQ(partyMemberPrepSave(), 0);
    ASSERT_EQ(map_save(false), 0);
    ASSERT_EQ(partyMemberSaveEnd(), 0);
    File* out = db_open("party.sav", "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(partyMemberSave(out), 0);
    db_close(out);
    const std::vector<unsigned char> state = w_.read("maps\\BBB.SAV");
    ASSERT_FALSE(state.empty());

    // A new game in place of the old, then the load.
    partyMemberRemoveAll();
    map_clear_to_empty();
    w_.world().write("maps\\BBB.SAV", state);
    DebugCapture dbg;
    ASSERT_EQ(map_load_saved_copy("BBB.MAP"), 0) << dbg.text();
    File* in = db_open("party.sav", "rb");
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(partyMemberLoad(in), 0);
    db_close(in);

    ASSERT_EQ(partyMemberCount(), 2);
    follower_ = partyMemberAt(1);
    ASSERT_NE(follower_, nullptr);
    ASSERT_EQ(follower_->inventory.length, 1);
    bag_ = follower_->inventory.items[0].item;
    ASSERT_EQ(bag_->inventory.length, 1);
    gadget_ = bag_->inventory.items[0].item;
    expect_party_intact((kScriptTypeItem << 24) | 20000);
}

// The game's reset ends the party: the member is no longer kept, its script
// goes, and the next map's emptying frees it.
TEST_F(PartyMapChange, TheGamesResetLetsGoOfTheParty) {
    recruit();
    const int32_t sid = follower_->sid;
    ASSERT_EQ(scr_game_reset(), 0);
    EXPECT_EQ(partyMemberCount(), 1);
    EXPECT_FALSE(partyMemberIsMember(follower_));
    EXPECT_EQ(follower_->flags & (OBJECT_NO_REMOVE | OBJECT_NO_SAVE), 0);
    EXPECT_EQ(scr_ptr(sid, nullptr), -1);
    map_clear_to_empty();
    EXPECT_EQ(objects_of(kFollowerPid), 0);
}

// Another object of a member's prototype on the map is a double: it goes
// (letting go of the member's script when it shares it), the member stays.
TEST_F(PartyMapChange, DoublesOfMembersAreDestroyed) {
    recruit();
    Object* doubles[2] = {};
    for (Object*& copy : doubles) {
        ASSERT_EQ(obj_create(&copy, art_fid_make(kArtCritters, 0, 0, 0, 0), kFollowerPid), 0);
        ASSERT_EQ(obj_move_to_tile(copy, 20900, 0, nullptr), 0);
    }
    doubles[0]->sid = follower_->sid;
    ASSERT_EQ(obj_new_sid_inst(doubles[1], kScriptTypeCritter, 1), 0);
    const int32_t own_sid = doubles[1]->sid;
    // A stranger of a prototype the party table knows, but no member has.
    Object* stranger = nullptr;
    ASSERT_EQ(obj_create(&stranger, art_fid_make(kArtCritters, 0, 0, 0, 0), kSampleCritterPid), 0);
    ASSERT_EQ(obj_move_to_tile(stranger, 21300, 0, nullptr), 0);

    DebugCapture log;
    ASSERT_EQ(partyMemberFixup(), 0);
    EXPECT_EQ(objects_of(kFollowerPid), 1);
    EXPECT_EQ(objects_of(kSampleCritterPid), 1);
    EXPECT_TRUE(partyMemberIsMember(follower_));
    ScriptRecord* script = nullptr;
    ASSERT_EQ(scr_ptr(follower_->sid, &script), 0) << "the shared script stays with the member";
    EXPECT_EQ(scr_obj_deref(script->self), follower_);
    EXPECT_EQ(scr_ptr(own_sid, &script), -1) << "a double's own script goes with it";
    EXPECT_TRUE(log.contains("\nDestroying evil critter doppleganger!"));
    EXPECT_TRUE(log.contains("\nTotal Critter Count: 5\n\n"));
}

// Locked while the party is between maps: no joining, no leaving, no second
// preparation.
TEST_F(PartyMapChange, TheLockHoldsBetweenMaps) {
    recruit();
    Object* other = nullptr;
    ASSERT_EQ(obj_create(&other, art_fid_make(kArtCritters, 0, 0, 0, 0), kSampleCritterPid), 0);
    ASSERT_EQ(partyMemberPrepLoad(), 0);
    EXPECT_EQ(partyMemberPrepLoad(), -1);
    DebugCapture log;
    EXPECT_EQ(partyMemberAdd(other), -1);
    EXPECT_EQ(partyMemberRemove(follower_), -1);
    EXPECT_TRUE(log.contains("\npartyMemberAdd DENIED: "));
    EXPECT_TRUE(log.contains("\npartyMemberRemove DENIED: "));
    EXPECT_EQ(scr_ptr(follower_->sid, nullptr), -1) << "set aside";
    ASSERT_EQ(partyMemberRecoverLoad(), 0);
    expect_party_intact((kScriptTypeItem << 24) | 20000);
}

}  // namespace
