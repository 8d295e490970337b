// Prototypes: the cache and its eviction, the built-in player prototype,
// names and descriptions, script member access and the flag queries.
#include "world/proto.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/debug_capture.h"
#include "support/object_world.h"
#include "support/rules_world.h"
#include "rules/critter.h"
#include "rules/skill.h"
#include "rules/stat.h"
#include "rules/trait.h"
#include "world/object.h"
#include "writers/adventure_art.h"
#include "writers/premade_sample.h"
#include "writers/proto_writer.h"

namespace {

// gtest builds a new fixture for each test, so every test below starts with its own ObjectWorld
// and may rewrite data files or edit cached records.
class ProtoTest : public ::testing::Test {
  protected:
    // A fatal failure here skips the test body, so no test goes on to load prototypes from a world
    // that did not start.
    void SetUp() override { ASSERT_TRUE(world_.ok()); }
    ObjectWorld world_;
};

// A plain TEST without the fixture, so no world has started the prototypes. The player's record
// must be found anyway, while critter defaults fail before the start. The check of
// proto_is_initialised also relies on worlds of earlier tests in the same process having ended the
// module.
TEST(ProtoBeforeInit, PlayerPrototypeNeedsNoFile) {
    Proto* proto = nullptr;
    EXPECT_EQ(proto_ptr(kPidPlayer, &proto), 0);
    ASSERT_NE(proto, nullptr);
    // The pointer still holds the player's record from the call above, so this shows that a
    // refused pid also sets the output to null.
    EXPECT_EQ(proto_ptr(-1, &proto), -1);
    EXPECT_EQ(proto, nullptr);
    EXPECT_FALSE(proto_is_initialised());
    Proto defaults;
    EXPECT_EQ(proto_critter_defaults(&defaults, kSampleCritterPid), -1);
}

// The first half reads the player's built-in record, the second a default critter record made for
// a given pid.
TEST_F(ProtoTest, PlayerPrototypeAndDefaults) {
    Proto* proto = nullptr;
    ASSERT_EQ(proto_ptr(kPidPlayer, &proto), 0);
    EXPECT_EQ(proto->pid, kPidPlayer);
    EXPECT_EQ(proto->critter.data.base_stats[29], 100);
    EXPECT_EQ(proto->critter.common.flags, 0x20000000);
    EXPECT_EQ(proto->critter.common.extended_flags, 0x6000);
    EXPECT_EQ(proto->critter.ai_packet, 1);
    EXPECT_EQ(proto->critter.head_fid, -1);
    EXPECT_EQ(proto->critter.data.experience, 0);
    EXPECT_EQ(proto->critter.common.fid, art_fid_make(kArtCritters, art_player_body, 0, 0, 0));
    EXPECT_EQ(obj_dude->pid, kPidPlayer);

    Proto defaults;
    ASSERT_EQ(proto_critter_defaults(&defaults, pid_make(kProtoCritter, 7)), 0);
    EXPECT_EQ(defaults.pid, -1);
    EXPECT_EQ(defaults.critter.common.message_id, 700);
    // Critter art line 6 does not exist in the sample lists: line 0 is taken.
    EXPECT_EQ(defaults.critter.common.fid, art_fid_make(kArtCritters, 0, 0, 0, 0));
    EXPECT_EQ(defaults.critter.data.experience, 60);
    EXPECT_EQ(defaults.critter.common.sid, -1);
}

// Kinds run from 0 to 5, so 6 is the first one outside, and 0xFF fills the whole kind byte. Within
// a valid kind the number is a list line counted from 1, so 0 is refused just like 99, which lies
// past the end of the list.
TEST_F(ProtoTest, KindsOutsideTheSixAreRefused) {
    Proto* proto = nullptr;
    EXPECT_EQ(proto_ptr(pid_make(6, 1), &proto), -1);
    EXPECT_EQ(proto_ptr(pid_make(0xFF, 1), &proto), -1);
    EXPECT_EQ(proto_ptr(pid_make(kProtoItem, 0), &proto), -1);
    EXPECT_EQ(proto_ptr(pid_make(kProtoItem, 99), &proto), -1);
    EXPECT_EQ(proto, nullptr);
}

// 530 items: the 513th loads, the next miss drops the 16 oldest, hits never drop.
TEST_F(ProtoTest, CacheEviction) {
    // Enough files to go past the 512 mark and still have unread lines left for the miss that
    // evicts.
    constexpr int kCount = 530;
    std::vector<std::string> names;
    for (int line = 1; line <= kCount; ++line) {
        names.push_back(proto_sample_file_name(line));
        // The remainder cycles the item type through 0 to 7, so records of different file sizes
        // share the cache.
        world_.write("proto\\items\\" + names.back(),
                     proto_file_bytes(proto_make_item(line, line % 8)));
    }
    world_.write_text("proto\\items\\items.lst", proto_list_text(names));
    // Records loaded before the list was replaced would throw off the counts below, which assume
    // an empty cache.
    proto_remove_all();

    Proto* proto = nullptr;
    for (int line = 1; line <= 512; ++line) {
        ASSERT_EQ(proto_ptr(pid_make(kProtoItem, line), &proto), 0) << line;
        ASSERT_EQ(proto->pid, pid_make(kProtoItem, line));
    }
    EXPECT_EQ(proto_cached_count(kProtoItem), 512);
    // The limit is tested before the new record is added: this miss finds 512 records, which is
    // still allowed, and leaves 513.
    ASSERT_EQ(proto_ptr(pid_make(kProtoItem, 513), &proto), 0);
    EXPECT_EQ(proto_cached_count(kProtoItem), 513);
    // Hits, the oldest included, drop nothing.
    for (int round = 0; round < 3; ++round) {
        for (int line = 1; line <= 513; ++line) {
            ASSERT_EQ(proto_ptr(pid_make(kProtoItem, line), &proto), 0);
            // The sample cost is ten times the line number, so a hit that returned a neighbour's
            // record would show here.
            ASSERT_EQ(proto->item.cost, 10 * line);
        }
    }
    EXPECT_EQ(proto_cached_count(kProtoItem), 513);
    // The next miss drops the first block.
    ASSERT_EQ(proto_ptr(pid_make(kProtoItem, 514), &proto), 0);
    EXPECT_EQ(proto_cached_count(kProtoItem), 498);
    // The dropped records load again (a miss each); the rest are still there.
    ASSERT_EQ(proto_ptr(pid_make(kProtoItem, 17), &proto), 0);
    EXPECT_EQ(proto_cached_count(kProtoItem), 498);
    ASSERT_EQ(proto_ptr(pid_make(kProtoItem, 1), &proto), 0);
    EXPECT_EQ(proto_cached_count(kProtoItem), 499);
    EXPECT_EQ(proto->item.cost, 10);

    proto_remove_list(kProtoItem);
    EXPECT_EQ(proto_cached_count(kProtoItem), 0);
}

TEST_F(ProtoTest, NamesAndDescriptions) {
    EXPECT_STREQ(proto_display_name(kSampleWeaponPid), "Slug pistol");
    EXPECT_STREQ(proto_description_text(kSampleWeaponPid), "You see: Slug pistol.");
    EXPECT_STREQ(proto_display_name(kSampleDoorPid), "Door");
    EXPECT_STREQ(proto_display_name(pid_make(kProtoMisc, 12)), "Scroll blocker");

    // Fallback: missing prototype, message id -1, missing entry.
    EXPECT_STREQ(proto_display_name(pid_make(kProtoItem, 99)), "Unknown");
    // proto_ptr hands out the cached record itself, so the edits to message_id below are seen by
    // the name and description lookups that follow.
    Proto* proto = nullptr;
    ASSERT_EQ(proto_ptr(kSampleKeyPid, &proto), 0);
    proto->common.message_id = -1;
    EXPECT_STREQ(proto_display_name(kSampleKeyPid), "Unknown");
    EXPECT_STREQ(proto_description_text(kSampleKeyPid), "Unknown");
    proto->common.message_id = 12345;
    EXPECT_STREQ(proto_display_name(kSampleKeyPid), "Unknown");
}

TEST_F(ProtoTest, DataMembers) {
    struct Case {
        Pid pid;
        int member;
        // 1 stands for the integer form, 2 for a text and -1 for a prototype that cannot be
        // loaded. A member the kind does not support still gives 1, but leaves the value
        // unwritten.
        int result;
        int32_t value;  // for result 1 with a value written
        bool written;
    };
    const Pid misc = pid_make(kProtoMisc, 3);
    const Case cases[] = {
        {kSampleWeaponPid, 0, 1, kSampleWeaponPid, true},
        {kSampleWeaponPid, 3, 1, art_fid_make(kArtItems, kAdventureArtPistol, 0, 0, 0), true},
        {kSampleWeaponPid, 8, 1, -1, true},  // script word
        {kSampleWeaponPid, 9, 1, kItemWeapon, true},
        {kSampleWeaponPid, 11, 1, 1, true},   // material
        {kSampleWeaponPid, 12, 1, 6, true},   // size
        {kSampleWeaponPid, 15, 1, art_fid_make(kArtInventory, kAdventureArtPistol, 0, 0, 0), true},
        {kSampleWeaponPid, 555, 1, 20, true},
        {kSampleArmorPid, 555, 1, 0, false},  // no message either
        {kSampleWeaponPid, 10, 1, 0, false},
        {kSampleDoorPid, 9, 1, kSceneryDoor, true},
        {kSampleDoorPid, 11, 1, 2, true},
        {kSampleDoorPid, 10, 1, 0, false},
        {kSampleWallPid, 9, 1, 3, true},
        {kSampleWallPid, 11, 1, 0, false},
        {misc, 7, 1, 0, true},  // word 6, extended flags
        {misc, 8, 1, 0, false},
        {misc, 9, 1, 0, false},
        {kSampleTilePid, 0, 1, 0, false},
        {kSampleTilePid, 1, 1, 0, false},
        {pid_make(kProtoItem, 99), 0, -1, 0, false},
    };
    for (const Case& c : cases) {
        // A fresh capture for each case, so a message logged by an earlier row cannot satisfy this
        // one.
        DebugCapture log;
        ProtoDataMemberValue value;
        // A marker that no row expects as its value: if it is still there after the call, nothing
        // was written.
        value.integer = 0x5A5A5A5A;
        EXPECT_EQ(proto_data_member(c.pid, c.member, &value), c.result)
            << std::hex << c.pid << " member " << std::dec << c.member;
        if (c.written) {
            EXPECT_EQ(value.integer, c.value) << std::hex << c.pid << " member " << std::dec
                                              << c.member;
        } else {
            EXPECT_EQ(value.integer, 0x5A5A5A5A) << std::hex << c.pid << " member " << std::dec
                                                 << c.member;
        }
        // Weapon member 10 is unwritten with result 1, so the message is expected. Armor member
        // 555 is unwritten too but stays silent, and the missing item gives -1 without this
        // message.
        const bool unimplemented = !c.written && c.result == 1 && c.member != 555;
        EXPECT_EQ(log.contains("Unimp'd data member"), unimplemented)
            << std::hex << c.pid << " member " << std::dec << c.member;
    }

    // Member 2 gives a text for every kind with descriptions, misc included.
    for (Pid pid : {kSampleWeaponPid, kSampleDoorPid, kSampleWallPid, misc}) {
        ProtoDataMemberValue value;
        ASSERT_EQ(proto_data_member(pid, 2, &value), 2);
        // rfind with start position 0 can match only at the beginning, so this is a prefix test.
        EXPECT_EQ(std::string(value.text).rfind("You see: ", 0), 0u);
        ASSERT_EQ(proto_data_member(pid, 1, &value), 2);
        EXPECT_STREQ(value.text, proto_display_name(pid));
    }
}

// Queries on a missing prototype answer false instead of reporting an error, as item 99 and
// scenery 99 show.
TEST_F(ProtoTest, FlagQueries) {
    EXPECT_TRUE(proto_can_pick_up(kSampleWeaponPid));
    EXPECT_FALSE(proto_can_pick_up(kSampleContainerPid));  // no 0x8000
    EXPECT_FALSE(proto_can_pick_up(kSampleDoorPid));
    EXPECT_FALSE(proto_can_pick_up(pid_make(kProtoItem, 99)));

    EXPECT_TRUE(proto_allows_use(kSampleContainerPid));
    EXPECT_TRUE(proto_allows_use(kSampleDoorPid));
    EXPECT_FALSE(proto_allows_use(kSampleWeaponPid));
    EXPECT_TRUE(proto_allows_use_on(kSampleDrugPid));
    EXPECT_FALSE(proto_allows_use_on(kSampleWeaponPid));

    EXPECT_TRUE(proto_allows_talk(kPidPlayer));
    EXPECT_FALSE(proto_allows_talk(kSampleDoorPid));
    EXPECT_FALSE(proto_allows_talk(pid_make(kProtoScenery, 99)));

    Proto* proto = nullptr;
    ASSERT_EQ(proto_ptr(kSampleContainerPid, &proto), 0);
    // The queries read the cached record on each call, so setting a bit there changes the answer
    // at once, without a reload.
    proto->common.extended_flags |= kProtoExtCanPickUp;
    EXPECT_TRUE(proto_can_pick_up(kSampleContainerPid));
    ASSERT_EQ(proto_ptr(kSampleDoorPid, &proto), 0);
    proto->common.extended_flags |= kProtoExtCanTalk;
    EXPECT_TRUE(proto_allows_talk(kSampleDoorPid));
}

TEST_F(ProtoTest, ResetRestoresThePlayer) {
    obj_dude->flags |= OBJECT_TRANS_GLASS;
    obj_dude->sid = 5;
    Proto* proto = nullptr;
    // Puts at least one item in the cache; otherwise the count of 0 after the reset would prove
    // nothing.
    ASSERT_EQ(proto_ptr(kSampleWeaponPid, &proto), 0);
    EXPECT_EQ(proto_reset(), 0);
    EXPECT_EQ(obj_dude->flags & OBJECT_TRANS_MASK, 0);
    EXPECT_EQ(obj_dude->sid, -1);
    EXPECT_EQ(proto_cached_count(kProtoItem), 0);
}

// A character file sets the player up (its fixed words overwritten); the
// reset makes a blank character of it and destroys what it held.
TEST(ProtoDude, ACharacterFileThenAResetWithoutOne) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    PremadeCharacter c = premade_character("Pell Arden", {7, 6, 5, 4, 3, 2, 9}, 40, 1);
    // Three tagged skills; -1 marks the empty fourth slot and has to survive the trip through the
    // file.
    const int tags[4] = {2, 5, 16, -1};
    std::copy(tags, tags + 4, c.tags);
    c.traits[0] = 3;
    c.traits[1] = 11;
    c.skill_ranks[5] = 10;
    // This value and the body type, experience, kill type and damage type below differ from the
    // player's fixed ones, so the checks after loading can tell an overwritten word from one taken
    // from the file.
    c.base_stats[29] = 7;
    c.body_type = 2;
    c.experience = 300;
    c.kill_type = 4;
    c.damage_type = 3;
    const std::vector<unsigned char> bytes = premade_file_bytes(c);
    ASSERT_EQ(bytes.size(), static_cast<size_t>(kPremadeFileSize));
    rules.world().write("premade\\pell.gcd", bytes);

    ASSERT_EQ(proto_dude_init("premade\\pell.gcd"), 0);
    EXPECT_STREQ(critter_get_pc_name(), "Pell Arden");
    EXPECT_EQ(stat_base_value(obj_dude, STAT_STRENGTH), 7);
    EXPECT_EQ(stat_base_value(obj_dude, STAT_LUCK), 9);
    EXPECT_EQ(stat_value(obj_dude, STAT_GENDER), 1);
    int read_tags[4] = {};
    skill_get_tags(read_tags, 4);
    EXPECT_EQ(std::vector<int>(read_tags, read_tags + 4), std::vector<int>(tags, tags + 4));
    EXPECT_TRUE(trait_is_chosen(3));
    EXPECT_TRUE(trait_is_chosen(11));
    // The pointer is read again after the reset, so the test also depends on the player's data
    // being refilled in place and not moved.
    const CritterProtoData* data = RulesWorld::block(obj_dude);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->skills[5], 10);
    EXPECT_EQ(data->base_stats[29], 100);
    EXPECT_EQ(data->body_type, 0);
    EXPECT_EQ(data->experience, 0);
    EXPECT_EQ(data->kill_type, 0);
    EXPECT_EQ(data->damage_type, 0);
    EXPECT_EQ(critter_hp(obj_dude), stat_value(obj_dude, STAT_MAX_HIT_POINTS));

    // Gives the player something to hold, so the empty inventory after the reset is a real result.
    ASSERT_NE(rules.give(obj_dude, kSampleMiscItemPid, 3), nullptr);
    ASSERT_EQ(proto_dude_reset(), 0);
    EXPECT_STREQ(critter_get_pc_name(), "None");
    for (int stat = STAT_STRENGTH; stat <= STAT_LUCK; ++stat) {
        EXPECT_EQ(stat_base_value(obj_dude, stat), 5) << stat;
    }
    skill_get_tags(read_tags, 4);
    EXPECT_EQ(std::vector<int>(read_tags, read_tags + 4), (std::vector<int>{-1, -1, -1, -1}));
    EXPECT_FALSE(trait_is_chosen(3));
    EXPECT_EQ(data->skills[5], 0);
    EXPECT_EQ(data->base_stats[29], 100);
    EXPECT_EQ(obj_dude->inventory.length, 0);
    EXPECT_EQ(critter_hp(obj_dude), stat_value(obj_dude, STAT_MAX_HIT_POINTS));

    // A missing file leaves the blank character and is logged.
    DebugCapture log;
    // The result is 0 even though the file is missing, so a caller learns of the failure only from
    // the log.
    ASSERT_EQ(proto_dude_init("premade\\nobody.gcd"), 0);
    EXPECT_TRUE(log.contains("\n ** Error in proto_dude_init()! **\n"));
    EXPECT_STREQ(critter_get_pc_name(), "None");
}

TEST(ProtoStart, MissingMessageFileFailsStart) {
    ObjectWorld::Options options;
    // The world must not start the prototypes itself, since the message file has to be removed
    // before proto_init runs.
    options.start_protos = false;
    ObjectWorld world(options);
    ASSERT_TRUE(world.ok());
    std::filesystem::remove(world.folder().path() / "data/text/english/game/pro_wall.msg");
    DebugCapture log;
    EXPECT_EQ(proto_init(), -1);
    EXPECT_TRUE(log.contains("Error: Loading proto message files!"));
    // proto_exit has to cope with a start that stopped partway, as here.
    proto_exit();
}

}  // namespace
