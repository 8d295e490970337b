/*
 * Works out what a critter's stat is worth when it is asked for, and carries the player's
 * experience and levels. A value starts from the base and bonus in the critter's proto block,
 * takes on the player's trait and perk changes and passing conditions such as blindness or
 * overload, and is clamped last to the limits in the table. Writing a primary stat recomputes the
 * derived bases. Experience raises the level, and a level gained adds to the hit point bonus.
 * stat_init has to load the message list before names and grades are available.
 */
#include "rules/stat.h"

#include <climits>
#include <cstring>

#include "game/display.h"
#include "game/gsound.h"
#include "game/intface.h"
#include "platform/files/db.h"
#include "platform/memory/debug.h"
#include "rules/combat.h"
#include "rules/critter.h"
#include "rules/item.h"
#include "rules/item_weapon.h"
#include "rules/party_member.h"
#include "rules/perk.h"
#include "rules/roll.h"
#include "rules/skill.h"
#include "rules/trait.h"
#include "screens/inven.h"
#include "script/scripts.h"
#include "world/message.h"
#include "world/object.h"
#include "world/proto.h"

namespace {

// The limits do two jobs: stat_value clamps the finished value to them, and stat_base_assign
// checks the stored base against them. The texts stay null until stat_init has found them.
struct StatInfo {
    char* name;
    char* description;
    int image;
    int min;
    int max;
    int fallback;  // default
};

// The row number is the stat number, so the order must match StatId. Derived rows default to 0
// because stat_derive_secondary fills in their bases later.
StatInfo g_stats[kStatCount] = {
    {nullptr, nullptr, 0, 1, 10, 5},
    {nullptr, nullptr, 1, 1, 10, 5},
    {nullptr, nullptr, 2, 1, 10, 5},
    {nullptr, nullptr, 3, 1, 10, 5},
    {nullptr, nullptr, 4, 1, 10, 5},
    {nullptr, nullptr, 5, 1, 10, 5},
    {nullptr, nullptr, 6, 1, 10, 5},
    {nullptr, nullptr, 10, 0, 999, 0},
    {nullptr, nullptr, 75, 1, 99, 0},
    {nullptr, nullptr, 18, 0, 999, 0},
    {nullptr, nullptr, 31, 0, INT_MAX, 0},
    {nullptr, nullptr, 32, 0, 500, 0},
    {nullptr, nullptr, 20, 0, 999, 0},
    {nullptr, nullptr, 24, 0, 60, 0},
    {nullptr, nullptr, 25, 0, 30, 0},
    {nullptr, nullptr, 26, 0, 100, 0},
    {nullptr, nullptr, 94, -60, 100, 0},
    {nullptr, nullptr, 0, 0, 100, 0},
    {nullptr, nullptr, 0, 0, 100, 0},
    {nullptr, nullptr, 0, 0, 100, 0},
    {nullptr, nullptr, 0, 0, 100, 0},
    {nullptr, nullptr, 0, 0, 100, 0},
    {nullptr, nullptr, 0, 0, 100, 0},
    {nullptr, nullptr, 0, 0, 100, 0},
    {nullptr, nullptr, 22, 0, 90, 0},
    {nullptr, nullptr, 0, 0, 90, 0},
    {nullptr, nullptr, 0, 0, 90, 0},
    {nullptr, nullptr, 0, 0, 90, 0},
    {nullptr, nullptr, 0, 0, 90, 0},
    {nullptr, nullptr, 0, 0, 100, 0},
    {nullptr, nullptr, 0, 0, 90, 0},
    {nullptr, nullptr, 83, 0, 95, 0},
    {nullptr, nullptr, 23, 0, 95, 0},
    {nullptr, nullptr, 0, 16, 101, 25},
    {nullptr, nullptr, 0, 0, 1, 0},
    {nullptr, nullptr, 10, 0, 2000, 0},
    {nullptr, nullptr, 11, 0, 2000, 0},
    {nullptr, nullptr, 12, 0, 2000, 0},
};

// Rows follow PcStatId. stat_load and stat_pc_set both refuse values outside these ranges, which
// keeps the level within 1-99 and so within what the experience rule can handle.
StatInfo g_pc_stats[kPcStatCount] = {
    {nullptr, nullptr, 0, 0, INT_MAX, 0},
    {nullptr, nullptr, 0, 1, 99, 1},
    {nullptr, nullptr, 0, 0, INT_MAX, 0},
    {nullptr, nullptr, 0, -20, 20, 0},
    {nullptr, nullptr, 0, 0, INT_MAX, 0},
};

constexpr int kGradeCount = 10;
char* g_grades[kGradeCount];

int32_t g_pc[kPcStatCount];

MessageList g_messages;
bool g_messages_loaded = false;

constexpr int kTopLevel = 99;
constexpr int32_t kTicksPerYear = 315360000;
constexpr Pid kPidPowerGlove = 433;  // charisma-raising item

// The null test matters before the player exists: without it a null critter would equal a null
// obj_dude and count as the player.
bool is_player(Object* critter) { return critter != nullptr && critter == obj_dude; }

// The block is found by pid alone, so it belongs to the prototype and not to the single object.
// Null comes back for a null critter, a pid of another kind or a failed lookup, and callers must
// test for it. Fetch it again after calls that may look up other prototypes.
CritterProtoData* block_of(Object* critter) {
    if (critter == nullptr) return nullptr;
    Proto* proto = nullptr;
    if (pid_kind(critter->pid) != kProtoCritter) return nullptr;
    if (proto_ptr(critter->pid, &proto) == -1 || proto == nullptr) return nullptr;
    return &proto->critter.data;
}

char* text_of(int number) {
    MessageListItem item{};
    item.number = number;
    return message_search(&g_messages, &item) ? item.text : nullptr;
}

// Takes 64 bits so that callers can add or subtract 32-bit values first and cut the result down
// afterwards without overflow.
int clamp(int64_t v, int lo, int hi) {
    if (v < lo) return lo;
    if (v > hi) return hi;
    return static_cast<int>(v);
}

bool has_perk(Object* critter, int perk) { return perk_get_rank(critter, perk) > 0; }

bool holds_pid(Object* critter, Pid pid) {
    Object* left = inven_left_hand(critter);
    Object* right = inven_right_hand(critter);
    return (left != nullptr && left->pid == pid) || (right != nullptr && right->pid == pid);
}

// A hand holds a weapon that shows in the critter's art.
bool armed(Object* critter) {
    Object* hands[2] = {inven_left_hand(critter), inven_right_hand(critter)};
    for (Object* item : hands) {
        if (item != nullptr && item_kind_of(item) == kItemWeapon && item_weapon_anim_code(item) != 0) {
            return true;
        }
    }
    return false;
}

// The player's perk adjustments of step 6 of the effective value.
int64_t player_perk_adjustment(Object* critter, int stat) {
    int64_t v = 0;
    switch (stat) {
    case STAT_STRENGTH:
        if (has_perk(critter, 84)) v += 1;
        // Asking for hit points from inside a strength lookup does not loop back, since neither
        // hit point value reads strength; the maximum comes from its stored base. The half is a
        // whole number: with a maximum of 31 the point is gained at 14 or less.
        if (has_perk(critter, 79) &&
            stat_value(critter, STAT_CURRENT_HIT_POINTS) < stat_value(critter, STAT_MAX_HIT_POINTS) / 2) {
            v += 1;
        }
        break;
    case STAT_PERCEPTION:
        if (has_perk(critter, 85)) v += 1;
        break;
    case STAT_ENDURANCE:
        if (has_perk(critter, 86)) v += 1;
        break;
    case STAT_CHARISMA:
        if (has_perk(critter, 87)) v += 1;
        if (holds_pid(critter, kPidPowerGlove)) v += 1;
        break;
    case STAT_INTELLIGENCE:
        if (has_perk(critter, 88)) v += 1;
        break;
    case STAT_AGILITY:
        if (has_perk(critter, 89)) v += 1;
        break;
    case STAT_LUCK:
        if (has_perk(critter, 90)) v += 1;
        break;
    case STAT_MAX_HIT_POINTS: {
        static const int kHpPerks[8][2] = {{108, 2},  {109, 4},  {110, -2}, {111, -4},
                                           {112, 2},  {113, 4},  {114, -2}, {115, -4}};
        // These perks add up, so holding both 108 and 110 gives 2 - 2 = 0.
        for (const auto& row : kHpPerks) {
            if (has_perk(critter, row[0])) v += row[1];
        }
        break;
    }
    case 24:
        // The two perks do not stack; the first match decides.
        if (has_perk(critter, 74)) {
            v += 5;
        } else if (has_perk(critter, 75)) {
            v += 10;
        }
        break;
    case 25:
    case 26:
    case 27:
        if (has_perk(critter, 76)) {
            v += 5;
        } else if (has_perk(critter, 77)) {
            v += 10;
        }
        break;
    case STAT_RADIATION_RESISTANCE:
    case STAT_POISON_RESISTANCE:
        if (has_perk(critter, 78)) v += 10;
        break;
    default:
        break;
    }
    return v;
}

// Base (with the player's trait modifier) plus bonus, in 64 bits.
int64_t layered(Object* critter, int stat) {
    CritterProtoData* data = block_of(critter);
    if (data == nullptr) return 0;
    int64_t v = static_cast<int64_t>(data->base_stats[stat]) + data->bonus_stats[stat];
    if (is_player(critter)) v += trait_stat_mod(stat);
    return v;
}

// Steps 1, 2, 6 and 7 for a primary stat, clamped to 1-10.
int effective_primary(Object* critter, int stat) {
    int64_t v = layered(critter, stat);
    if (stat == STAT_PERCEPTION && critter->data.critter.results & DAM_BLIND) v -= 5;
    if (is_player(critter)) v += player_perk_adjustment(critter, stat);
    return clamp(v, g_stats[stat].min, g_stats[stat].max);
}

// Hit points a level is worth to the player.
int hp_per_level() {
    CritterProtoData* data = block_of(obj_dude);
    int endurance = data != nullptr ? data->base_stats[STAT_ENDURANCE] : 0;
    endurance += trait_stat_mod(STAT_ENDURANCE);
    return 2 + 4 * perk_get_rank(obj_dude, 28) + endurance / 2;
}

}  // namespace

// ------------------------------------------------------------ life cycle

int stat_init() {
    // Set before the texts load, so the player stats hold valid numbers even if the message file
    // is missing and -1 is returned.
    stat_pc_defaults();
    if (!message_init(&g_messages)) return -1;
    if (!message_load(&g_messages, "game\\stat.msg")) {
        message_exit(&g_messages);
        return -1;
    }
    g_messages_loaded = true;
    for (int i = 0; i < kStatCount; i++) {
        g_stats[i].name = text_of(100 + i);
        g_stats[i].description = text_of(200 + i);
    }
    for (int i = 0; i < kPcStatCount; i++) {
        g_pc_stats[i].name = text_of(400 + i);
        g_pc_stats[i].description = text_of(500 + i);
    }
    for (int i = 0; i < kGradeCount; i++) g_grades[i] = text_of(301 + i);
    return 0;
}

void stat_reset() { stat_pc_defaults(); }

// The table pointers are cleared together with the list, so the text functions answer null
// afterwards rather than handing out text from a closed list.
void stat_exit() {
    if (g_messages_loaded) message_exit(&g_messages);
    g_messages_loaded = false;
    for (StatInfo& info : g_stats) info.name = info.description = nullptr;
    for (StatInfo& info : g_pc_stats) info.name = info.description = nullptr;
    for (char*& grade : g_grades) grade = nullptr;
}

int stat_save(File* file) {
    // The values go out in PcStatId order and stat_load reads them back by position, so adding or
    // reordering player stats changes the save layout.
    for (int32_t value : g_pc) {
        if (db_write_int(file, value) == -1) return -1;
    }
    return 0;
}

int stat_load(File* file) {
    int32_t values[kPcStatCount];
    for (int i = 0; i < kPcStatCount; i++) {
        if (db_read_int(file, &values[i]) == -1) return -1;
        // A level or experience no play could reach would overflow the rules
        // that use it (the experience for the next level).
        if (values[i] < g_pc_stats[i].min || values[i] > g_pc_stats[i].max) {
            debug_printf("\nError: stat_load: player stat %d of %d is out of range\n", i, values[i]);
            return -1;
        }
    }
    std::memcpy(g_pc, values, sizeof(g_pc));
    return 0;
}

// ------------------------------------------------------------ values

int stat_base_stored(Object* critter, int stat) {
    if (critter == nullptr) return 0;
    if (stat >= 0 && stat < kStatSavedCount) {
        CritterProtoData* data = block_of(critter);
        return data != nullptr ? data->base_stats[stat] : 0;
    }
    switch (stat) {
    case STAT_CURRENT_HIT_POINTS:
        return critter_hp(critter);
    case STAT_CURRENT_POISON_LEVEL:
        return critter_poison_level(critter);
    case STAT_CURRENT_RADIATION_LEVEL:
        return critter_rads_level(critter);
    default:
        return 0;
    }
}

// Adds the player's trait change to the stored base. stat_base_assign takes the same change off
// again, so a value read here can be written back unchanged.
int stat_base_value(Object* critter, int stat) {
    int v = stat_base_stored(critter, stat);
    if (is_player(critter) && stat >= 0 && stat < kStatSavedCount) {
        v = clamp(static_cast<int64_t>(v) + trait_stat_mod(stat), INT_MIN, INT_MAX);
    }
    return v;
}

int stat_bonus_value(Object* critter, int stat) {
    if (stat < 0 || stat >= kStatSavedCount) return 0;
    CritterProtoData* data = block_of(critter);
    return data != nullptr ? data->bonus_stats[stat] : 0;
}

int stat_value(Object* critter, int stat) {
    if (critter == nullptr) return 0;
    // Current hit points, poison and radiation skip the layers and the table limits below.
    if (stat >= kStatSavedCount && stat < kStatCount) return stat_base_stored(critter, stat);
    if (stat < 0 || stat >= kStatSavedCount) return 0;

    int64_t v = layered(critter, stat);
    switch (stat) {
    case STAT_PERCEPTION:
        if (critter->data.critter.results & DAM_BLIND) v -= 5;
        break;
    case STAT_MAX_ACTION_POINTS: {
        // Overload costs one action point at once and another for each full 40 of excess. Carrying
        // 200 against a limit of 150 leaves over at -50, and -50 / 40 - 1 is -2. The inner
        // stat_value call ends there, as carry weight has no case in this switch.
        int64_t over = static_cast<int64_t>(stat_value(critter, STAT_CARRY_WEIGHT)) -
                       item_inven_weight(critter);
        if (over < 0) v += over / 40 - 1;
        break;
    }
    case STAT_ARMOR_CLASS:
        // Action points left over protect a critter while others act, and the bonus vanishes on
        // its own turn. For the player with perk 93 and no visible weapon they count double, plus
        // a twelfth of skill 3: 4 points and a skill of 60 give 8 + 5 = 13.
        if (combat_is_running() && combat_current_combatant() != critter) {
            int ap = critter->data.critter.ap;
            if (is_player(critter) && has_perk(critter, 93) && !armed(critter)) {
                v += 2 * static_cast<int64_t>(ap) + skill_value(critter, 3) / 12;
            } else {
                v += ap;
            }
        }
        break;
    case STAT_AGE:
        // Age grows by whole years of game time on top of the stored age, which itself is not
        // changed.
        v += scr_time_ticks() / kTicksPerYear;
        break;
    default:
        break;
    }
    if (is_player(critter)) v += player_perk_adjustment(critter, stat);
    // Clamping comes last so that penalties and perks can offset each other first. Clamping
    // earlier would lose the part of a penalty that a later perk makes up for.
    return clamp(v, g_stats[stat].min, g_stats[stat].max);
}

// Returns 0 on success, -5 for an unknown stat or missing block, -1 for a derived stat, -2 when
// too low and -3 when too high. Derived bases are refused because the next derivation would
// overwrite them.
int stat_base_assign(Object* critter, int stat, int value) {
    if (stat < 0 || stat >= kStatCount) return -5;
    if (stat >= STAT_MAX_HIT_POINTS && stat <= STAT_POISON_RESISTANCE) return -1;
    if (stat >= kStatSavedCount) {
        // These three are changed through the critter functions, which take a difference, so the
        // wanted value is turned into one: a target of 30 from 22 hit points passes +8.
        int64_t change = static_cast<int64_t>(value) - stat_base_stored(critter, stat);
        int amount = clamp(change, INT_MIN, INT_MAX);
        if (stat == STAT_CURRENT_HIT_POINTS) return critter_hp_change(critter, amount);
        if (stat == STAT_CURRENT_POISON_LEVEL) return critter_poison_change(critter, amount);
        return critter_rads_change(critter, amount);
    }
    CritterProtoData* data = block_of(critter);
    if (data == nullptr) return -5;
    int64_t v = value;
    // The value given includes the trait change, and the limits apply to what is left. With a
    // trait worth +1, a strength of 11 is stored as 10 and accepted, while 1 becomes 0 and returns
    // -2.
    if (is_player(critter)) v -= trait_stat_mod(stat);
    if (v < g_stats[stat].min) return -2;
    if (v > g_stats[stat].max) return -3;
    data->base_stats[stat] = static_cast<int32_t>(v);
    if (stat <= STAT_LUCK) stat_derive_secondary(critter);
    return 0;
}

int stat_base_inc(Object* critter, int stat) {
    int64_t v = static_cast<int64_t>(stat_base_value(critter, stat)) + 1;
    return stat_base_assign(critter, stat, clamp(v, INT_MIN, INT_MAX));
}

int stat_base_dec(Object* critter, int stat) {
    int64_t v = static_cast<int64_t>(stat_base_value(critter, stat)) - 1;
    return stat_base_assign(critter, stat, clamp(v, INT_MIN, INT_MAX));
}

// Bonuses are stored without a range check, since stat_value clamps on reading. For the three
// current values the number is an amount to add, unlike in stat_base_assign, where it is the
// target.
int stat_bonus_assign(Object* critter, int stat, int value) {
    if (stat >= 0 && stat < kStatSavedCount) {
        CritterProtoData* data = block_of(critter);
        if (data == nullptr) return -5;
        data->bonus_stats[stat] = value;
        if (stat <= STAT_LUCK) stat_derive_secondary(critter);
        return 0;
    }
    if (stat == STAT_CURRENT_HIT_POINTS) return critter_hp_change(critter, value);
    if (stat == STAT_CURRENT_POISON_LEVEL) return critter_poison_change(critter, value);
    if (stat == STAT_CURRENT_RADIATION_LEVEL) return critter_rads_change(critter, value);
    return -5;
}

void stat_derive_secondary(Object* critter) {
    CritterProtoData* data = block_of(critter);
    if (data == nullptr) return;
    // Most results use the effective primaries, but maximum hit points use the base strength and
    // endurance, so bonuses and perks on those two do not move it. With 5 in each primary this
    // gives 30 hit points, 7 action points and a carry weight of 150.
    int p0 = effective_primary(critter, STAT_STRENGTH);
    int p1 = effective_primary(critter, STAT_PERCEPTION);
    int p2 = effective_primary(critter, STAT_ENDURANCE);
    int p5 = effective_primary(critter, STAT_AGILITY);
    int p6 = effective_primary(critter, STAT_LUCK);
    int64_t b0 = data->base_stats[STAT_STRENGTH];
    int64_t b2 = data->base_stats[STAT_ENDURANCE];
    if (is_player(critter)) {
        b0 += trait_stat_mod(STAT_STRENGTH);
        b2 += trait_stat_mod(STAT_ENDURANCE);
    }
    // The block may have changed places while the perks were read.
    data = block_of(critter);
    if (data == nullptr) return;
    int32_t* base = data->base_stats;
    base[STAT_MAX_HIT_POINTS] = clamp(15 + b0 + 2 * b2, INT_MIN, INT_MAX);
    base[STAT_MAX_ACTION_POINTS] = p5 / 2 + 5;
    base[STAT_ARMOR_CLASS] = p5;
    base[STAT_MELEE_DAMAGE] = p0 - 5 > 1 ? p0 - 5 : 1;
    base[STAT_CARRY_WEIGHT] = 25 + 25 * p0;
    base[STAT_SEQUENCE] = 2 * p1;
    // The branch keeps the rate at 1 or more, where endurance 1 or 2 would divide down to 0.
    // Endurance 6 gives 2 and 9 gives 3.
    base[STAT_HEALING_RATE] = p2 < 6 ? 1 : p2 / 3;
    base[STAT_CRITICAL_CHANCE] = p6;
    base[STAT_BETTER_CRITICALS] = 0;
    base[STAT_RADIATION_RESISTANCE] = 2 * p2;
    base[STAT_POISON_RESISTANCE] = 5 * p2;
}

// A die equal to the target still succeeds, so a success has a margin of 0 or more. Stat 6 with
// modifier -2 against a 7 fails by -3. A target of 10 or more cannot fail, and one of 0 or less
// cannot succeed.
int stat_roll_check(Object* critter, int stat, int modifier, int* margin) {
    int die = roll_range(1, 10);
    int64_t s = static_cast<int64_t>(stat_value(critter, stat)) + modifier;
    if (margin != nullptr) *margin = clamp(s - die, INT_MIN, INT_MAX);
    return die <= s ? ROLL_SUCCESS : ROLL_FAILURE;
}

// ------------------------------------------------------------ texts

char* stat_name_str(int stat) {
    return stat >= 0 && stat < kStatCount ? g_stats[stat].name : nullptr;
}

char* stat_desc_str(int stat) {
    return stat >= 0 && stat < kStatCount ? g_stats[stat].description : nullptr;
}

int stat_image_num(int stat) { return stat >= 0 && stat < kStatCount ? g_stats[stat].image : 0; }

// Out-of-range values take the nearest grade, so 0 reads as the first and 12 as the tenth.
char* stat_grade_text(int value) {
    if (value < 1) value = 1;
    if (value > kGradeCount) value = kGradeCount;
    return g_grades[value - 1];
}

char* stat_pc_name_str(int pc_stat) {
    return pc_stat >= 0 && pc_stat < kPcStatCount ? g_pc_stats[pc_stat].name : nullptr;
}

char* stat_pc_desc_str(int pc_stat) {
    return pc_stat >= 0 && pc_stat < kPcStatCount ? g_pc_stats[pc_stat].description : nullptr;
}

int stat_min(int stat) { return stat >= 0 && stat < kStatCount ? g_stats[stat].min : 0; }

int stat_max(int stat) { return stat >= 0 && stat < kStatCount ? g_stats[stat].max : 0; }

// ------------------------------------------------------------ player stats

int stat_pc_value(int pc_stat) {
    return pc_stat >= 0 && pc_stat < kPcStatCount ? g_pc[pc_stat] : 0;
}

int stat_pc_set(int pc_stat, int value) {
    if (pc_stat < 0 || pc_stat >= kPcStatCount) return -5;
    if (value < g_pc_stats[pc_stat].min) return -2;
    if (value > g_pc_stats[pc_stat].max) return -3;

    // Lowering experience has to take levels back too, which stat_pc_exp_apply does not do.
    // Dropping from level 4 to 3500 points finds level 3, as that needs 3000 and level 4 needs
    // 6000, so one level's hit points leave both the maximum and the current value.
    if (pc_stat == PC_STAT_EXPERIENCE && value < g_pc[PC_STAT_EXPERIENCE]) {
        g_pc[PC_STAT_EXPERIENCE] = value;
        int level = 1;
        for (int l = 1; l <= kTopLevel; l++) {
            int needed = stat_exp_for_level(l);
            if (needed != -1 && needed <= value) level = l;
        }
        int old_level = g_pc[PC_STAT_LEVEL];
        stat_pc_set(PC_STAT_LEVEL, level);
        critter_pc_flag_clear(PC_FLAG_LEVEL_UP_PENDING);
        int lost = old_level - level;
        if (lost > 0 && obj_dude != nullptr) {
            int64_t hp = static_cast<int64_t>(hp_per_level()) * lost;
            int amount = clamp(hp, INT_MIN, INT_MAX);
            int64_t bonus = static_cast<int64_t>(stat_bonus_value(obj_dude, STAT_MAX_HIT_POINTS)) -
                            amount;
            stat_bonus_assign(obj_dude, STAT_MAX_HIT_POINTS, clamp(bonus, INT_MIN, INT_MAX));
            critter_hp_change(obj_dude, -amount);
            intface_update_hit_points(0);
        }
        return 0;
    }

    g_pc[pc_stat] = value;
    // The new total is already stored, so applying a gain of 0 just runs the level-ups it has
    // earned, without the perk's extra experience.
    if (pc_stat == PC_STAT_EXPERIENCE) return stat_pc_exp_apply(0, true);
    return 0;
}

int stat_pc_exp_gain(int amount) {
    stat_pc_exp_apply(amount, true);
    return 0;
}

int stat_pc_exp_apply(int amount, bool party) {
    // Each rank of perk 50 adds 5 percent, rounded down: 1000 points at rank 2 count as 1100,
    // while 10 points at rank 1 stay 10.
    int64_t gain = static_cast<int64_t>(amount) +
                   static_cast<int64_t>(amount) * perk_get_rank(obj_dude, 50) * 5 / 100;
    g_pc[PC_STAT_EXPERIENCE] = clamp(g_pc[PC_STAT_EXPERIENCE] + gain, 0, INT_MAX);

    // One gain can pass several levels: 3000 points at level 1 reach level 2 at 1000 and level 3
    // at 3000, then stop short of 6000.
    while (g_pc[PC_STAT_LEVEL] < kTopLevel && g_pc[PC_STAT_EXPERIENCE] >= stat_pc_exp_next()) {
        g_pc[PC_STAT_LEVEL] = clamp(static_cast<int64_t>(g_pc[PC_STAT_LEVEL]) + 1, 1, kTopLevel);
        if (obj_dude == nullptr) continue;
        int old_max = stat_value(obj_dude, STAT_MAX_HIT_POINTS);
        // The player hears of it on the monitor and by its sound.
        display_print(text_of(600));
        critter_pc_flag_set(PC_FLAG_LEVEL_UP_PENDING);
        gsound_play_sfx_file("levelup");
        // The gain goes into the bonus because stat_derive_secondary rewrites the base maximum and
        // would wipe it out.
        int64_t bonus =
            static_cast<int64_t>(stat_bonus_value(obj_dude, STAT_MAX_HIT_POINTS)) + hp_per_level();
        stat_bonus_assign(obj_dude, STAT_MAX_HIT_POINTS, clamp(bonus, INT_MIN, INT_MAX));
        // Measured from the effective maximum before and after, so current hit points rise only by
        // what the limit of 999 lets through.
        int rise = stat_value(obj_dude, STAT_MAX_HIT_POINTS) - old_max;
        critter_hp_change(obj_dude, rise);
        intface_update_hit_points(0);
        if (party) partyMemberIncLevels();
    }
    return 0;
}

// The total needed is 1000 times the sum of the levels below: 1000 for level 2, 3000 for level 3,
// 4851000 for level 99. Above that, -1 means there is no such level.
int stat_exp_for_level(int level) {
    if (level > kTopLevel) return -1;
    return static_cast<int>(1000LL * level * (level - 1) / 2);
}

int stat_pc_exp_next() { return stat_exp_for_level(g_pc[PC_STAT_LEVEL] + 1); }

void stat_pc_defaults() {
    for (int i = 0; i < kPcStatCount; i++) g_pc[i] = g_pc_stats[i].fallback;
}

// Leaves the derived bases at 0; they get real values once stat_derive_secondary runs for the
// critter.
void stat_block_defaults(CritterProtoData* data) {
    if (data == nullptr) return;
    for (int i = 0; i < kStatSavedCount; i++) {
        data->base_stats[i] = g_stats[i].fallback;
        data->bonus_stats[i] = 0;
    }
}
