/*
 * Checks the critical-hit tables, the critical-failure flags and the called-location penalties
 * against expected values. Nine kill-type rows and a sample of player rows are compared field by
 * field. The remaining kill-type rows are recomputed from the player row at the same location and
 * level, so the two tables are tested against each other. Indexes outside the tables must give a
 * null row or zero.
 */
#include "rules/attack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "rules/critter.h"

namespace {

using Row = std::vector<int>;

// Flattening a row into a vector lets one EXPECT_EQ compare all seven fields and print them on
// failure. A null row becomes an empty vector, which fails the comparison instead of crashing the
// test.
Row row_of(const CriticalHitRow* r) {
    if (r == nullptr) return {};
    return {r->multiplier, r->flags, r->stat, r->modifier, r->fail_flags, r->message_id, r->fail_message_id};
}

// The rows of the kill-type tables written out by hand stand exactly.
TEST(AttackTables, GivenKillTypeRows) {
    const std::vector<std::tuple<int, int, int, Row>> cases = {
        {0, HIT_LOCATION_HEAD, 0, {4, 0, -1, 0, 0, 5001, 5000}},
        {0, HIT_LOCATION_HEAD, 1, {4, 0x800, 2, 0, 0x1, 5002, 5003}},
        {0, HIT_LOCATION_HEAD, 4, {6, 0x801, 6, 0, 0x40, 5005, 5006}},
        {0, HIT_LOCATION_HEAD, 5, {6, 0x80, -1, 0, 0, 5007, 5000}},
        {0, HIT_LOCATION_EYES, 3, {6, 0x8840, -1, 0, 0, 5030, 5000}},
        {0, HIT_LOCATION_EYES, 4, {8, 0x841, -1, 0, 0, 5031, 5000}},
        {0, HIT_LOCATION_TORSO, 5, {6, 0x80, -1, 0, 0, 5021, 5000}},
        {10, HIT_LOCATION_EYES, 1, {3, 0, 2, 0, 0x40, 6000, 6013}},
        {18, HIT_LOCATION_HEAD, 3, {4, 0x8000, -1, 0, 0, 7104, 7103}},
    };
    for (const auto& [kind, location, level, expected] : cases) {
        EXPECT_EQ(row_of(attack_critical_row(kind, location, level)), expected)
            << "kill type " << kind << " location " << location << " level " << level;
    }
}

// Player rows at the level boundaries, the mirrored limbs and the uncalled
// location reading the torso rows.
TEST(AttackTables, PlayerRows) {
    // Each case is location, level and expected row. The two arm rows at level 2 differ in one
    // field only, the fail flags, 0x10 for the left and 0x20 for the right.
    const std::vector<std::tuple<int, int, Row>> cases = {
        {HIT_LOCATION_HEAD, 0, {3, 0, -1, 0, 0, 6500, 5000}},
        {HIT_LOCATION_HEAD, 5, {6, 0x800, 2, -2, 0x80, 6501, 6505}},
        {HIT_LOCATION_LEFT_ARM, 2, {3, 0, 2, 0, 0x10, 6508, 6509}},
        {HIT_LOCATION_RIGHT_ARM, 2, {3, 0, 2, 0, 0x20, 6508, 6509}},
        {HIT_LOCATION_RIGHT_ARM, 5, {3, 0x820, -1, 0, 0, 6511, 5000}},
        {HIT_LOCATION_TORSO, 5, {4, 0x802, 6, 2, 0x80, 6503, 6513}},
        {HIT_LOCATION_RIGHT_LEG, 5, {4, 0x809, -1, 0, 0, 6517, 5000}},
        {HIT_LOCATION_LEFT_LEG, 2, {3, 0x2, 2, 0, 0x4, 6514, 6515}},
        {HIT_LOCATION_LEFT_LEG, 4, {4, 0x806, -1, 0, 0, 6516, 5000}},
        {HIT_LOCATION_EYES, 2, {3, 0x800, 6, 3, 0x40, 6501, 6519}},
        {HIT_LOCATION_GROIN, 3, {3, 0x2, 2, 4, 0x1, 6524, 6525}},
        {HIT_LOCATION_UNCALLED, 5, {4, 0x802, 6, 2, 0x80, 6503, 6513}},
    };
    for (const auto& [location, level, expected] : cases) {
        EXPECT_EQ(row_of(attack_player_critical_row(location, level)), expected)
            << "location " << location << " level " << level;
    }
}

// Every other kill-type row: the player's effects at the same place, a
// multiplier of at least 4, 4, 5, 5, 6, 6 by level and no text.
TEST(AttackTables, GeneratedRowsFollowTheRule) {
    const int minimum[6] = {4, 4, 5, 5, 6, 6};
    int generated = 0;
    for (int kind = 0; kind < kKillTypeCount; ++kind) {
        for (int location = 0; location < HIT_LOCATION_COUNT; ++location) {
            for (int level = 0; level < kCriticalLevelCount; ++level) {
                // The assertion must come before the first use of the row, since a null here would
                // be dereferenced on the next line.
                const CriticalHitRow* row = attack_critical_row(kind, location, level);
                ASSERT_NE(row, nullptr);
                // Message 5000 marks a generated row. None of the nine rows in GivenKillTypeRows
                // has it as its message, though several have it as their fail message, so testing
                // fail_message_id here would skip the wrong rows.
                if (row->message_id != 5000) continue;  // a row written out by hand
                ++generated;
                const CriticalHitRow* player = attack_player_critical_row(location, level);
                EXPECT_EQ(row->flags, player->flags);
                EXPECT_EQ(row->stat, player->stat);
                EXPECT_EQ(row->modifier, player->modifier);
                EXPECT_EQ(row->fail_flags, player->fail_flags);
                // The level's minimum only ever raises the player's multiplier. For the torso at
                // level 5 the player has 4, so a generated row has 6.
                EXPECT_EQ(row->multiplier, std::max(player->multiplier, minimum[level]));
                EXPECT_EQ(row->fail_message_id, 5000);
            }
        }
    }
    // With 19 kill types, 9 locations and 6 levels this is 1026 - 9 = 1017. A new row written out
    // by hand has to change the 9 as well.
    EXPECT_EQ(generated, kKillTypeCount * HIT_LOCATION_COUNT * kCriticalLevelCount - 9);
}

TEST(AttackTables, OutOfRangeIndexes) {
    // Each index here lies just outside its range, above or below. Rows answer with null, flags
    // and penalties with 0.
    EXPECT_EQ(attack_critical_row(19, 0, 0), nullptr);
    EXPECT_EQ(attack_critical_row(-1, 0, 0), nullptr);
    EXPECT_EQ(attack_critical_row(0, 9, 0), nullptr);
    EXPECT_EQ(attack_critical_row(0, 0, 6), nullptr);
    EXPECT_EQ(attack_player_critical_row(0, -1), nullptr);
    EXPECT_EQ(attack_critical_failure_flags(7, 0), 0);
    EXPECT_EQ(attack_critical_failure_flags(0, 5), 0);
    EXPECT_EQ(attack_location_penalty(9), 0);
}

TEST(AttackTables, CriticalFailuresAndPenalties) {
    EXPECT_EQ(attack_critical_failure_flags(0, 3), 0x80002);
    EXPECT_EQ(attack_critical_failure_flags(1, 4), 0x10000);
    EXPECT_EQ(attack_critical_failure_flags(3, 2), 0xC000);
    EXPECT_EQ(attack_critical_failure_flags(5, 4), 0x9002);
    EXPECT_EQ(attack_critical_failure_flags(6, 4), 0x9400);
    // Ordered by location index. Locations 3 and 8 have a real penalty of 0, the same answer an
    // index out of range gets.
    const int penalties[9] = {-40, -30, -30, 0, -20, -20, -60, -30, 0};
    for (int location = 0; location < HIT_LOCATION_COUNT; ++location) {
        EXPECT_EQ(attack_location_penalty(location), penalties[location]) << location;
    }
}

}  // namespace
