// The critical hit tables (one per kill type and one for the player), the
// critical failure table and the called-shot penalties.
#include <array>

#include "rules/attack.h"
#include "rules/critter.h"

namespace {

using Row = CriticalHitRow;

constexpr int kNoText = 5000;

// The player as defender: [location][level].
constexpr Row kPlayer[HIT_LOCATION_COUNT][kCriticalLevelCount] = {
    // head
    {{3, 0, -1, 0, 0, 6500, 5000},
     {3, 0x800, 2, 3, 0x2, 6501, 6503},
     {3, 0x800, 2, 0, 0x2, 6501, 6503},
     {3, 0x802, 2, 2, 0x1, 6503, 6502},
     {3, 0x801, 6, 2, 0x40, 6502, 6504},
     {6, 0x800, 2, -2, 0x80, 6501, 6505}},
    // left arm
    {{2, 0, -1, 0, 0, 6506, 5000},
     {2, 0x8000, -1, 0, 0, 6507, 5000},
     {3, 0, 2, 0, 0x10, 6508, 6509},
     {3, 0x800, -1, 0, 0, 6501, 5000},
     {3, 0x810, -1, 0, 0, 6510, 5000},
     {3, 0x810, -1, 0, 0, 6510, 5000}},
    // right arm
    {{2, 0, -1, 0, 0, 6506, 5000},
     {2, 0x8000, -1, 0, 0, 6507, 5000},
     {3, 0, 2, 0, 0x20, 6508, 6509},
     {3, 0x800, -1, 0, 0, 6501, 5000},
     {3, 0x820, -1, 0, 0, 6511, 5000},
     {3, 0x820, -1, 0, 0, 6511, 5000}},
    // torso
    {{3, 0, -1, 0, 0, 6512, 5000},
     {3, 0, -1, 0, 0, 6512, 5000},
     {3, 0x800, -1, 0, 0, 6508, 5000},
     {3, 0x802, -1, 0, 0, 6503, 5000},
     {4, 0x802, -1, 0, 0, 6503, 5000},
     {4, 0x802, 6, 2, 0x80, 6503, 6513}},
    // right leg
    {{3, 0, -1, 0, 0, 6512, 5000},
     {3, 0x2, -1, 0, 0, 6514, 5000},
     {3, 0x2, 2, 0, 0x8, 6514, 6515},
     {4, 0x80a, -1, 0, 0, 6516, 5000},
     {4, 0x80a, -1, 0, 0, 6516, 5000},
     {4, 0x809, -1, 0, 0, 6517, 5000}},
    // left leg
    {{3, 0, -1, 0, 0, 6512, 5000},
     {3, 0x2, -1, 0, 0, 6514, 5000},
     {3, 0x2, 2, 0, 0x4, 6514, 6515},
     {4, 0x806, -1, 0, 0, 6516, 5000},
     {4, 0x806, -1, 0, 0, 6516, 5000},
     {4, 0x805, -1, 0, 0, 6517, 5000}},
    // eyes
    {{3, 0, -1, 0, 0, 6518, 5000},
     {3, 0, 6, 3, 0x40, 6518, 6519},
     {3, 0x800, 6, 3, 0x40, 6501, 6519},
     {4, 0x8800, -1, 0, 0, 6520, 5000},
     {4, 0x8840, -1, 0, 0, 6521, 5000},
     {6, 0x80, -1, 0, 0, 6522, 5000}},
    // groin
    {{3, 0, -1, 0, 0, 6523, 5000},
     {3, 0, 2, 0, 0x2, 6523, 6524},
     {3, 0x2, -1, 0, 0, 6524, 5000},
     {3, 0x2, 2, 4, 0x1, 6524, 6525},
     {4, 0x2, 2, 2, 0x1, 6524, 6525},
     {4, 0x1, -1, 0, 0, 6526, 5000}},
    // uncalled: the torso rows
    {{3, 0, -1, 0, 0, 6512, 5000},
     {3, 0, -1, 0, 0, 6512, 5000},
     {3, 0x800, -1, 0, 0, 6508, 5000},
     {3, 0x802, -1, 0, 0, 6503, 5000},
     {4, 0x802, -1, 0, 0, 6503, 5000},
     {4, 0x802, 6, 2, 0x80, 6503, 6513}},
};

// Rows of the kill-type tables written out by hand; every other row follows
// the rule of make_kill_tables.
struct FixedRow {
    int kill_type;
    int location;
    int level;
    Row row;
};

constexpr FixedRow kFixedRows[] = {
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

using KillTables =
    std::array<std::array<std::array<Row, kCriticalLevelCount>, HIT_LOCATION_COUNT>, kKillTypeCount>;

// The rule of our kill-type rows: the effects (flags, stat, modifier,
// failure flags) of the player's row at the same location and level; the
// multiplier the larger of that row's and 4, 4, 5, 5, 6, 6 by level; both
// texts "no text" (the result phrases are printed instead). The rows of
// kFixedRows then replace theirs.
constexpr KillTables make_kill_tables() {
    constexpr int kLevelMultiplier[kCriticalLevelCount] = {4, 4, 5, 5, 6, 6};
    KillTables tables{};
    for (int k = 0; k < kKillTypeCount; ++k) {
        for (int loc = 0; loc < HIT_LOCATION_COUNT; ++loc) {
            for (int level = 0; level < kCriticalLevelCount; ++level) {
                Row row = kPlayer[loc][level];
                if (row.multiplier < kLevelMultiplier[level]) row.multiplier = kLevelMultiplier[level];
                row.message_id = kNoText;
                row.fail_message_id = kNoText;
                tables[k][loc][level] = row;
            }
        }
    }
    for (const FixedRow& fixed : kFixedRows) tables[fixed.kill_type][fixed.location][fixed.level] = fixed.row;
    return tables;
}

constexpr KillTables kKillTables = make_kill_tables();

constexpr int32_t kCriticalFailures[kCriticalFailureTypeCount][kCriticalFailureBandCount] = {
    {0, 0x8000, 0x8000, 0x80002, 0x200000},
    {0, 0x8000, 0x4000, 0x100000, 0x10000},
    {0, 0x20000, 0x4000, 0x100000, 0x2000},
    {0x8000, 0x28000, 0xC000, 0x100000, 0x9000},
    {0x40000, 0x4000, 0x84000, 0x100000, 0x1000},
    {0x8000, 0x40000, 0x2000, 0x100000, 0x9002},
    {0, 0x8000, 0x100000, 0x2000, 0x9400},
};

constexpr int kLocationPenalty[HIT_LOCATION_COUNT] = {-40, -30, -30, 0, -20, -20, -60, -30, 0};

}  // namespace

const CriticalHitRow* attack_critical_row(int kill_type, int location, int level) {
    if (kill_type < 0 || kill_type >= kKillTypeCount || location < 0 || location >= HIT_LOCATION_COUNT ||
        level < 0 || level >= kCriticalLevelCount) {
        return nullptr;
    }
    return &kKillTables[kill_type][location][level];
}

const CriticalHitRow* attack_player_critical_row(int location, int level) {
    if (location < 0 || location >= HIT_LOCATION_COUNT || level < 0 || level >= kCriticalLevelCount) {
        return nullptr;
    }
    return &kPlayer[location][level];
}

int32_t attack_critical_failure_flags(int type, int band) {
    if (type < 0 || type >= kCriticalFailureTypeCount || band < 0 || band >= kCriticalFailureBandCount) return 0;
    return kCriticalFailures[type][band];
}

int attack_location_penalty(int location) {
    if (location < 0 || location >= HIT_LOCATION_COUNT) return 0;
    return kLocationPenalty[location];
}
