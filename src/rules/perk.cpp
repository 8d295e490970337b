/*
 * Keeps a rank count for each perk and each party table entry, decides which perks a critter may
 * take, and turns rank changes into stat or experience changes. The fixed table kPerks holds the
 * limits, requirements and effects, while the ranks sit in one flat array that perkGetLevelData
 * indexes by critter. Adding or taking away a perk changes the rank first and then runs
 * apply_effect with sign 1 or -1. Initialisation sizes the array from the party table, so that
 * table has to be loaded before perk_init. Saving and loading move only the ranks, not the stat
 * bonuses that came from them.
 */
#include "rules/perk.h"

#include <climits>

#include "game/game.h"
#include "platform/files/db.h"
#include "platform/memory/debug.h"
#include "platform/memory/memory.h"
#include "rules/critter.h"
#include "rules/party_member.h"
#include "rules/skill.h"
#include "rules/stat.h"
#include "world/message.h"
#include "world/object.h"

namespace {

// Flag bit in a requirement number: with it set, the remaining bits index a global variable
// instead of a skill. Row 91 uses it as its second condition, asking for global variable 0 to be
// at least 50.
constexpr int32_t kGlobalRequirement = 0x4000000;
// Row 92 has no stat effect in the table; all it does is in the experience branch of apply_effect.
constexpr int kPerkRemoteXp = 92;

// One row of the perk table. The same stats array has two meanings, chosen by max_ranks: a test in
// perk_can_add for ordinary perks, a bonus in apply_effect when max_ranks is -1.
struct PerkInfo {
    int image;
    int max_ranks;  // -1: an effect perk, never offered
    // Checked against the player's level only; other critters skip this test.
    int min_level;
    // Stat changed by each rank, or -1 for none. Row 2 adds 2 to stat 11 per rank, so its three
    // ranks add 6.
    int stat;
    int stat_amount;
    // Skill number, or a global variable index with kGlobalRequirement set; -1 means there is
    // nothing to meet.
    int requirement1;
    int value1;
    // How the two requirements combine: 0 looks at the first alone, 1 accepts either, 2 needs
    // both.
    int mode;
    int requirement2;
    int value2;
    // As a requirement, a positive number is a minimum and a negative one an exclusive upper
    // limit: 6 needs 6 or more, -9 needs 8 or less.
    int stats[7];  // requirements, or bonuses of an effect perk
};

// The position in this table is the perk number used everywhere else: the rank column, the message
// numbers and the saved order all depend on it, so inserting or reordering rows would shift the
// meaning of existing saves.
const PerkInfo kPerks[kPerkCount] = {
    {72, 1, 3, -1, 0, -1, 0, 0, -1, 0, {0, 5, 0, 0, 0, 0, 0}},  // 0
    {73, 1, 15, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 6, 0}},  // 1
    {74, 3, 3, 11, 2, -1, 0, 0, -1, 0, {6, 0, 0, 0, 0, 6, 0}},  // 2
    {75, 2, 6, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 5, 0}},  // 3
    {76, 2, 6, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 6, 6}},  // 4
    {77, 1, 15, -1, 0, -1, 0, 0, -1, 0, {0, 6, 0, 0, 6, 7, 0}},  // 5
    {78, 3, 3, 13, 2, -1, 0, 0, -1, 0, {0, 6, 0, 0, 0, 0, 0}},  // 6
    {79, 3, 3, 14, 2, -1, 0, 0, -1, 0, {0, 0, 6, 0, 0, 0, 0}},  // 7
    {80, 3, 6, 15, 5, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 6}},  // 8
    {81, 1, 3, -1, 0, -1, 0, 0, -1, 0, {0, 6, 0, 0, 0, 0, 0}},  // 9
    {82, 3, 3, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 6, 0, 0, 0}},  // 10
    {83, 2, 6, 31, 15, -1, 0, 0, -1, 0, {0, 0, 6, 0, 4, 0, 0}},  // 11
    {84, 3, 3, 24, 10, -1, 0, 0, -1, 0, {0, 0, 6, 0, 0, 0, 6}},  // 12
    {85, 3, 3, 12, 50, -1, 0, 0, -1, 0, {6, 0, 6, 0, 0, 0, 0}},  // 13
    {86, 1, 9, -1, 0, -1, 0, 0, -1, 0, {0, 7, 0, 0, 6, 0, 0}},  // 14
    {87, 1, 6, -1, 0, 8, 50, 0, -1, 0, {0, 0, 0, 0, 0, 6, 0}},  // 15
    {88, 1, 3, -1, 0, 17, 40, 0, -1, 0, {0, 0, 6, 0, 6, 0, 0}},  // 16
    {89, 1, 12, -1, 0, 15, 75, 0, -1, 0, {0, 0, 0, 7, 0, 0, 0}},  // 17
    {90, 3, 6, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 6, 0, 0}},  // 18
    {91, 2, 3, -1, 0, 6, 40, 0, -1, 0, {0, 7, 0, 0, 5, 6, 0}},  // 19
    {92, 1, 6, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 8}},  // 20
    {93, 1, 9, 16, 20, -1, 0, 0, -1, 0, {0, 6, 0, 0, 0, 4, 6}},  // 21
    {94, 1, 6, -1, 0, -1, 0, 0, -1, 0, {0, 7, 0, 0, 5, 0, 0}},  // 22
    {95, 1, 24, -1, 0, 3, 80, 0, -1, 0, {8, 0, 0, 0, 0, 8, 0}},  // 23
    {96, 1, 24, -1, 0, 0, 80, 0, -1, 0, {0, 8, 0, 0, 0, 8, 0}},  // 24
    {97, 1, 18, -1, 0, 8, 80, 2, 3, 80, {0, 0, 0, 0, 0, 10, 0}},  // 25
    {98, 2, 12, 8, 1, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 5, 0}},  // 26
    {99, 1, 310, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 27
    {100, 2, 12, -1, 0, -1, 0, 0, -1, 0, {0, 0, 4, 0, 0, 0, 0}},  // 28
    {101, 1, 9, 9, 5, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 6, 0}},  // 29
    {102, 2, 6, 32, 25, -1, 0, 0, -1, 0, {0, 0, 3, 0, 0, 0, 0}},  // 30
    {103, 1, 12, -1, 0, 13, 40, 1, 12, 40, {0, 0, 0, 0, 0, 0, 0}},  // 31
    {104, 1, 12, -1, 0, 6, 40, 1, 7, 40, {0, 0, 0, 0, 0, 0, 0}},  // 32
    {105, 1, 12, -1, 0, 10, 50, 2, 9, 50, {0, 0, 0, 0, 0, 0, 0}},  // 33
    {106, 1, 9, -1, 0, 14, 50, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 34
    {107, 3, 6, -1, 0, -1, 0, 0, -1, 0, {-9, 0, 0, 0, 0, 0, 0}},  // 35
    {108, 1, 310, -1, 0, -1, 0, 0, -1, 0, {0, 4, 0, 0, 0, 0, 0}},  // 36
    {109, 1, 15, -1, 0, 10, 80, 0, -1, 0, {0, 0, 0, 0, 0, 8, 0}},  // 37
    {110, 1, 6, -1, 0, 8, 60, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 38
    {111, 1, 12, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 10, 0, 0, 0}},  // 39
    {112, 1, 310, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 8}},  // 40
    {113, 1, 9, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 41
    {114, 1, 310, -1, 0, -1, 0, 0, -1, 0, {0, 0, 5, 0, 0, 0, 0}},  // 42
    {115, 2, 6, -1, 0, 17, 40, 0, -1, 0, {0, 0, 6, 0, 0, 0, 0}},  // 43
    {116, 1, 310, -1, 0, 17, 25, 0, -1, 0, {0, 0, 0, 0, 5, 0, 0}},  // 44
    {117, 1, 3, -1, 0, -1, 0, 0, -1, 0, {0, 7, 0, 0, 0, 0, 0}},  // 45
    {118, 1, 9, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 4}},  // 46
    {119, 1, 6, -1, 0, -1, 0, 0, -1, 0, {0, 6, 0, 0, 0, 0, 0}},  // 47
    {120, 1, 3, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 5, 0}},  // 48
    {121, 3, 3, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 4, 0, 0}},  // 49
    {122, 3, 3, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 4, 0, 0}},  // 50
    {123, 1, 12, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 51
    {124, 1, 9, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 52
    {125, -1, 1, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 53
    {126, -1, 1, -1, 0, -1, 0, 0, -1, 0, {-2, 0, -2, 0, 0, -3, 0}},  // 54
    {127, -1, 1, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, -3, -2, 0}},  // 55
    {128, -1, 1, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, -2, 0, 0}},  // 56
    {129, -1, 1, 31, -20, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 57
    {130, -1, 1, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 58
    {131, -1, 1, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 59
    {132, -1, 1, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 60
    {133, -1, 1, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 61
    {134, -1, 1, 31, 30, -1, 0, 0, -1, 0, {3, 0, 0, 0, 0, 0, 0}},  // 62
    {135, -1, 1, 31, 20, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 63
    {136, -1, 1, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 64
    {137, -1, 1, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 65
    {138, -1, 1, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 66
    {139, -1, 1, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 67
    {140, -1, 1, 31, 60, -1, 0, 0, -1, 0, {4, 0, 0, 0, 0, 0, 0}},  // 68
    {141, -1, 1, 31, 75, -1, 0, 0, -1, 0, {4, 0, 0, 0, 0, 0, 0}},  // 69
    {136, -1, 1, 8, -1, -1, 0, 0, -1, 0, {-1, -1, 0, 0, 0, 0, 0}},  // 70
    {149, -1, 1, -1, 0, -1, 0, 0, -1, 0, {0, -2, 0, 0, -1, 0, -1}},  // 71
    {154, -1, 1, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 2, 0, 0, 0}},  // 72
    {158, -1, 1, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 73
    {157, -1, 1, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 74
    {157, -1, 1, 3, -1, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 75
    {168, -1, 1, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 76
    {168, -1, 1, 3, -1, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 77
    {172, -1, 1, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 78
    {155, 1, 6, -1, 0, -1, 0, 0, -1, 0, {-10, 0, 0, 0, 0, 0, 0}},  // 79
    {156, 1, 3, -1, 0, -1, 0, 0, -1, 0, {0, 6, 0, 0, 0, 0, 0}},  // 80
    {122, 1, 3, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 6, 0, 0}},  // 81
    {39, 1, 9, -1, 0, 11, 75, 0, -1, 0, {0, 0, 0, 0, 0, 4, 0}},  // 82
    {44, 1, 6, -1, 0, 16, 50, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 83
    {0, 1, 12, -1, 0, -1, 0, 0, -1, 0, {-10, 0, 0, 0, 0, 0, 0}},  // 84
    {1, 1, 12, -1, 0, -1, 0, 0, -1, 0, {0, -10, 0, 0, 0, 0, 0}},  // 85
    {2, 1, 12, -1, 0, -1, 0, 0, -1, 0, {0, 0, -10, 0, 0, 0, 0}},  // 86
    {3, 1, 12, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, -10, 0, 0, 0}},  // 87
    {4, 1, 12, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, -10, 0, 0}},  // 88
    {5, 1, 12, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, -10, 0}},  // 89
    {6, 1, 12, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, -10}},  // 90
    {160, 1, 6, -1, 0, 10, 50, 2, kGlobalRequirement | 0, 50, {0, 0, 0, 0, 0, 0, 0}},  // 91
    {161, 1, 3, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 92
    {159, 1, 12, -1, 0, 3, 75, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 93
    {163, 1, 3, -1, 0, -1, 0, 0, -1, 0, {0, 0, 5, 0, 0, 5, 0}},  // 94
    {162, 1, 9, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 6, 0, 0, 0}},  // 95
    {164, 1, 9, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 5, 5}},  // 96
    {165, 1, 12, -1, 0, 7, 60, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 97
    {166, 1, 6, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, -10, 0, 0, 0}},  // 98
    {43, 1, 6, -1, 0, 15, 50, 2, 14, 50, {0, 0, 0, 0, 0, 0, 0}},  // 99
    {167, 1, 6, 12, 50, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 100
    {169, 1, 9, -1, 0, 1, 75, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 101
    {170, 1, 6, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 5, 0}},  // 102
    {121, 1, 6, -1, 0, 15, 50, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 103
    {171, 1, 3, -1, 0, -1, 0, 0, -1, 0, {6, 0, 0, 0, 0, 0, 0}},  // 104
    {38, 1, 3, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 105
    {173, 1, 12, -1, 0, -1, 0, 0, -1, 0, {-7, 0, 0, 0, 0, 5, 0}},  // 106
    {104, -1, 1, -1, 0, 7, 75, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 107
    {142, -1, 1, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 108
    {142, -1, 1, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 109
    {52, -1, 1, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 110
    {52, -1, 1, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 111
    {104, -1, 1, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 112
    {104, -1, 1, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 113
    {35, -1, 1, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 114
    {35, -1, 1, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 115
    {154, -1, 1, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 116
    {154, -1, 1, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 117
    {64, -1, 1, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 118
};

// Both arrays hold pointers taken from g_messages lookups. They are cleared together with the list
// and not freed one by one.
char* g_names[kPerkCount];
char* g_descriptions[kPerkCount];
MessageList g_messages;
bool g_messages_loaded = false;

// The rank of a perk for table entry e is at e * kPerkCount + perk. Row 0 belongs to the player.
int32_t* g_ranks = nullptr;  // one row of kPerkCount per party table entry
int g_rows = 0;
// Experience granted by the last kPerkRemoteXp effect, kept so that removal can subtract the same
// amount.
int g_remembered_xp = 0;

bool valid(int perk) { return perk >= 0 && perk < kPerkCount; }

// Saturates at the int limits, so sums worked out in 64 bits cannot wrap when they are stored.
int clamp_int(int64_t v) {
    if (v < INT_MIN) return INT_MIN;
    if (v > INT_MAX) return INT_MAX;
    return static_cast<int>(v);
}

// Tests one skill or global variable condition. For a skill, value 50 asks for 50 or more, while
// -50 would ask for less than 50.
bool requirement_met(Object* critter, int requirement, int value) {
    // This has to come before the flag test: -1 has every bit set, so it would otherwise be taken
    // for a global variable.
    if (requirement == -1) return true;
    if (requirement & kGlobalRequirement) {
        int v = game_get_global_var(requirement & ~kGlobalRequirement);
        return value >= 0 ? v >= value : v < value;
    }
    int skill = skill_value(critter, requirement);
    return value >= 0 ? skill >= value : skill < -value;
}

// Adds to the bonus already present, so effects from several perks pile up on one stat. The sum is
// widened first because the old bonus may be near the int limits.
void change_bonus(Object* critter, int stat, int64_t amount) {
    int64_t v = static_cast<int64_t>(stat_bonus_value(critter, stat)) + amount;
    stat_bonus_assign(critter, stat, clamp_int(v));
}

// One rank's effect, added (sign 1) or taken back (sign -1).
void apply_effect(Object* critter, int perk, int sign) {
    // The main stat and the stats array are independent, and an effect perk may use both: row 62
    // gives 30 to stat 31 and also 3 to stat 0.
    const PerkInfo& info = kPerks[perk];
    if (info.stat != -1) {
        if (info.stat >= kStatSavedCount) {
            stat_bonus_assign(critter, info.stat, sign * info.stat_amount);
        } else {
            change_bonus(critter, info.stat, static_cast<int64_t>(sign) * info.stat_amount);
        }
    }
    if (perk == kPerkRemoteXp) {
        if (sign > 0) {
            int32_t* row = perkGetLevelData(critter);
            // Callers have already counted the new rank. It is taken out while the experience is
            // applied, so code reading ranks during that call sees the perk as not yet taken, and
            // it is put back afterwards.
            row[perk]--;
            // The grant is exactly what is missing to the next level: if that level starts at 3000
            // and the player has 2200, 800 is remembered and applied.
            int64_t x = static_cast<int64_t>(stat_exp_for_level(stat_pc_value(PC_STAT_LEVEL) + 1)) -
                        stat_pc_value(PC_STAT_EXPERIENCE);
            g_remembered_xp = clamp_int(x);
            stat_pc_exp_apply(g_remembered_xp, false);
            row[perk]++;
        } else {
            int64_t v = static_cast<int64_t>(stat_pc_value(PC_STAT_EXPERIENCE)) - g_remembered_xp;
            stat_pc_set(PC_STAT_EXPERIENCE, clamp_int(v));
        }
    }
    // Only effect perks use stats as bonuses; for the others these numbers are requirements and
    // must not be added. Row 54 lowers stats 0 and 2 by 2 and stat 5 by 3, and sign -1 gives the
    // same amounts back.
    if (info.max_ranks == -1) {
        for (int stat = 0; stat < 7; stat++) {
            if (info.stats[stat] != 0) change_bonus(critter, stat, static_cast<int64_t>(sign) * info.stats[stat]);
        }
    }
}

}  // namespace

// Starts from a clean state through perk_exit, so a repeated call, or an array made early by
// perkGetLevelData, does not leak. On -1 the rank array stays allocated and the texts stay null
// until perk_exit runs.
int perk_init() {
    perk_exit();
    // At least one row is kept for the player even when the party table is empty. The number is
    // fixed here, and entries beyond it are not searched later.
    g_rows = partyMemberTableCount() > 0 ? partyMemberTableCount() : 1;
    g_ranks = static_cast<int32_t*>(mem_calloc_or_exit(static_cast<size_t>(g_rows) * kPerkCount,
                                                       sizeof(int32_t), __FILE__, __LINE__));
    if (!message_init(&g_messages)) return -1;
    if (!message_load(&g_messages, "game\\perk.msg")) {
        message_exit(&g_messages);
        return -1;
    }
    // Set only after a successful load; the failure path above has already released the list, and
    // perk_exit must not do it again.
    g_messages_loaded = true;
    for (int i = 0; i < kPerkCount; i++) {
        MessageListItem item{};
        // Names start at message 101 and descriptions at 1101, so perk 92 uses 193 and 1193. A
        // message that is not found leaves the null pointer set by perk_exit.
        item.number = 101 + i;
        if (message_search(&g_messages, &item)) g_names[i] = item.text;
        item.number = 1101 + i;
        if (message_search(&g_messages, &item)) g_descriptions[i] = item.text;
    }
    return 0;
}

// Zeroes the ranks in place and keeps the array and the texts. Stat bonuses already given to
// critters are not touched here.
void perk_reset() {
    if (g_ranks == nullptr) return;
    for (int i = 0; i < g_rows * kPerkCount; i++) g_ranks[i] = 0;
}

// Can run before perk_init or twice in a row, since the flag and the null check guard both
// releases. Row pointers handed out by perkGetLevelData are invalid afterwards.
void perk_exit() {
    if (g_messages_loaded) message_exit(&g_messages);
    g_messages_loaded = false;
    for (int i = 0; i < kPerkCount; i++) g_names[i] = g_descriptions[i] = nullptr;
    if (g_ranks != nullptr) MEM_FREE_OR_EXIT(g_ranks);
    g_ranks = nullptr;
    g_rows = 0;
    g_remembered_xp = 0;
}

// Writes all rows as one run of g_rows * kPerkCount integers with no count in front, so perk_load
// needs the same row and perk counts to read them back.
int perk_save(File* file) {
    if (g_ranks == nullptr) return -1;
    return db_write_int_array(file, g_ranks, g_rows * kPerkCount) == -1 ? -1 : 0;
}

// Reads straight into the live array: when a read fails, the ranks before that point have already
// been replaced. Effects are not applied again for the loaded ranks.
int perk_load(File* file) {
    if (g_ranks == nullptr) return -1;
    for (int i = 0; i < g_rows * kPerkCount; i++) {
        if (db_read_int(file, &g_ranks[i]) == -1) return -1;
    }
    return 0;
}

// Null for a number out of range, and also for a valid perk whose text was not found or is not
// loaded.
char* perk_name_str(int perk) { return valid(perk) ? g_names[perk] : nullptr; }

char* perk_desc_str(int perk) { return valid(perk) ? g_descriptions[perk] : nullptr; }

// The 0 returned for a bad number is also the real image of perk 84, so it cannot serve as an
// error test.
int perk_image_num(int perk) { return valid(perk) ? kPerks[perk].image : 0; }

// Finds the row of ranks for a critter and does not return null. The lookup goes by prototype id,
// so two critters with the same pid share one row. The pointer is into g_ranks and must not be
// kept across perk_init or perk_exit.
int32_t* perkGetLevelData(Object* critter) {
    if (g_ranks == nullptr) {
        // Before start-up: one zeroed row so every lookup has somewhere to read.
        g_rows = 1;
        g_ranks = static_cast<int32_t*>(
            MEM_CALLOC_OR_EXIT(kPerkCount, sizeof(int32_t)));
    }
    if (critter == nullptr || critter == obj_dude) return g_ranks;
    // The smaller count keeps the search inside the allocated rows. With the single early row, the
    // loop does not run at all and row 0 is returned.
    int count = partyMemberTableCount() < g_rows ? partyMemberTableCount() : g_rows;
    // Entry 0 stands for the player, who was handled above.
    for (int entry = 1; entry < count; entry++) {
        if (partyMemberTablePid(entry) == critter->pid) return g_ranks + entry * kPerkCount;
    }
    debug_printf("\nError: perkGetLevelData: Can't find party member match!");
    return g_ranks;
}

// A number out of range reads as rank 0, which callers cannot tell from a perk not taken.
int perk_get_rank(Object* critter, int perk) {
    if (!valid(perk)) return 0;
    return perkGetLevelData(critter)[perk];
}

// Every test must pass: not an effect perk, rank below the maximum, player level, skill or global
// conditions, then the seven stats. It changes no rank and no stat.
bool perk_can_add(Object* critter, int perk) {
    if (!valid(perk)) return false;
    const PerkInfo& info = kPerks[perk];
    if (info.max_ranks == -1) return false;
    if (perk_get_rank(critter, perk) >= info.max_ranks) return false;
    if (critter == obj_dude && stat_pc_value(PC_STAT_LEVEL) < info.min_level) return false;
    bool first = requirement_met(critter, info.requirement1, info.value1);
    // Mode 0 or 1 is settled once the first condition holds. Otherwise mode 0 fails, mode 1 falls
    // back on the second, and mode 2 needs the first as well as the second. Row 31 accepts skill
    // 13 or skill 12 at 40; row 33 wants skills 10 and 9 both at 50.
    if (!(first && info.mode != 2)) {
        if (info.mode == 0 || (info.mode == 2 && !first)) return false;
        if (info.requirement2 == -1) return false;
        if (!requirement_met(critter, info.requirement2, info.value2)) return false;
    }
    for (int stat = 0; stat < 7; stat++) {
        int word = info.stats[stat];
        int value = stat_value(critter, stat);
        // Row 106 shows both forms: -7 rejects a stat 0 of 7 or more, and 5 rejects a stat 5 below
        // 5. A word of 0 turns away only a negative value.
        if (word >= 0 ? value < word : value >= -word) return false;
    }
    return true;
}

// Fills perks in ascending order and returns how many were written. There is no size argument, so
// the buffer should have room for kPerkCount entries.
int perk_list_available(Object* critter, int* perks) {
    int count = 0;
    for (int perk = 0; perk < kPerkCount; perk++) {
        if (perk_can_add(critter, perk)) perks[count++] = perk;
    }
    return count;
}

// The rank goes up before the effect runs, an order that apply_effect relies on for kPerkRemoteXp.
// A refusal returns -1 with nothing changed.
int perk_add_checked(Object* critter, int perk) {
    if (!valid(perk) || !perk_can_add(critter, perk)) return -1;
    perkGetLevelData(critter)[perk]++;
    perk_add_effect(critter, perk);
    return 0;
}

// Skips the level, skill and stat requirements but still respects the rank limit. Effect perks can
// be added this way, although perk_can_add turns them down.
int perk_add_force(Object* critter, int perk) {
    if (!valid(perk)) return -1;
    int32_t* row = perkGetLevelData(critter);
    int max = kPerks[perk].max_ranks;
    if (max != -1 && row[perk] >= max) return -1;
    // Effect perks have no maximum, so this stops the increment from overflowing.
    if (row[perk] == INT_MAX) return -1;
    row[perk]++;
    perk_add_effect(critter, perk);
    return 0;
}

// Takes back one rank and its effect. A rank below 1 is refused, so the count does not drop under
// zero here.
int perk_sub(Object* critter, int perk) {
    if (!valid(perk)) return -1;
    int32_t* row = perkGetLevelData(critter);
    if (row[perk] < 1) return -1;
    row[perk]--;
    perk_remove_effect(critter, perk);
    return 0;
}

// Applies one rank's effect without changing the rank count, so callers that want the two to agree
// must raise the rank themselves first. A non-critter or a bad number is logged and ignored, and
// the caller gets no result to check.
void perk_add_effect(Object* critter, int perk) {
    if (!critter_is_critter(critter)) {
        debug_printf("\nERROR: perk_add_effect: Was called on non-critter!");
        return;
    }
    if (!valid(perk)) {
        debug_printf("\nERROR: perk_add_effect: perk %d out of range!", perk);
        return;
    }
    apply_effect(critter, perk, 1);
}

// Mirror of perk_add_effect with sign -1; lowering the rank is likewise left to the caller, as
// perk_sub does.
void perk_remove_effect(Object* critter, int perk) {
    if (!critter_is_critter(critter)) {
        debug_printf("\nERROR: perk_remove_effect: Was called on non-critter!");
        return;
    }
    if (!valid(perk)) {
        debug_printf("\nERROR: perk_remove_effect: perk %d out of range!", perk);
        return;
    }
    apply_effect(critter, perk, -1);
}
