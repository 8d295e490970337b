#include "rules/party_member.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "platform/files/db.h"
#include "rules/critter.h"
#include "rules/stat.h"
#include "support/rules_world.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/proto.h"
#include "world/tile.h"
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

    // A member missing from the map is dropped.
    std::vector<unsigned char> stray = bytes;
    stray[3 * 4 + 2] = 0x11;
    EXPECT_EQ(load(stray), 0);
    EXPECT_EQ(partyMemberCount(), 2);
    EXPECT_FALSE(partyMemberIsMember(b));
    b->flags &= ~(OBJECT_NO_REMOVE | OBJECT_NO_SAVE);  // left behind: the map may free it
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

}  // namespace
