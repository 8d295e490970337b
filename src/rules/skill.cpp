/*
 * Computes skill values, trades skill points for ranks, and carries out healing, repair and theft.
 * Ranks live in the critter's proto block, while tags, use times and the steal counter are kept
 * here. Skill rolls start from skill_value, which adds tags, traits, perks and difficulty for the
 * player alone. skill_init has to load the messages before a skill is used, because a missing text
 * makes many actions return -1. skill_steal_begin restarts the count that makes each further
 * skill_steal_check harder.
 */
#include "rules/skill.h"

#include <climits>
#include <cstdio>

#include "game/display.h"
#include "game/intface.h"
#include "platform/files/db.h"
#include "platform/memory/debug.h"
#include "platform/video/color.h"
#include "platform/video/palette.h"
#include "rules/critter.h"
#include "rules/item.h"
#include "rules/party_member.h"
#include "rules/perk.h"
#include "rules/roll.h"
#include "rules/stat.h"
#include "rules/trait.h"
#include "script/scripts.h"
#include "world/art.h"
#include "world/gconfig.h"
#include "world/message.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/proto.h"

namespace {

// One skill's rule: base + multiplier x (stat1 + stat2) + rank x per_rank, where a stat2 of -1
// means a single stat. An experience of 0 means that using the skill earns nothing. The three
// texts are filled in by skill_init and belong to g_messages, so they must not be freed through
// this table.
struct SkillInfo {
    char* name;
    char* description;
    char* attribute;
    int image;
    int base;
    int multiplier;
    int stat1;
    int stat2;
    int per_rank;
    int experience;
    int difficulty_flag;
};

// The row index is the skill number. The first row starts at 5 and adds four times stat 5, so a
// stat of 6 gives 29 before any ranks.
SkillInfo g_skills[kSkillCount] = {
    {nullptr, nullptr, nullptr, 28, 5, 4, 5, -1, 1, 0, 0},
    {nullptr, nullptr, nullptr, 29, 0, 2, 5, -1, 1, 0, 0},
    {nullptr, nullptr, nullptr, 30, 0, 2, 5, -1, 1, 0, 0},
    {nullptr, nullptr, nullptr, 31, 30, 2, 5, 0, 1, 0, 0},
    {nullptr, nullptr, nullptr, 32, 20, 2, 5, 0, 1, 0, 0},
    {nullptr, nullptr, nullptr, 33, 0, 4, 5, -1, 1, 0, 0},
    {nullptr, nullptr, nullptr, 34, 0, 2, 1, 4, 1, 25, 0},
    {nullptr, nullptr, nullptr, 35, 5, 1, 1, 4, 1, 50, 0},
    {nullptr, nullptr, nullptr, 36, 5, 3, 5, -1, 1, 0, 0},
    {nullptr, nullptr, nullptr, 37, 10, 1, 1, 5, 1, 25, 1},
    {nullptr, nullptr, nullptr, 38, 0, 3, 5, -1, 1, 25, 1},
    {nullptr, nullptr, nullptr, 39, 10, 1, 1, 5, 1, 25, 1},
    {nullptr, nullptr, nullptr, 40, 0, 4, 4, -1, 1, 0, 0},
    {nullptr, nullptr, nullptr, 41, 0, 3, 4, -1, 1, 0, 0},
    {nullptr, nullptr, nullptr, 42, 0, 5, 3, -1, 1, 0, 0},
    {nullptr, nullptr, nullptr, 43, 0, 4, 3, -1, 1, 0, 0},
    {nullptr, nullptr, nullptr, 44, 0, 5, 6, -1, 1, 0, 0},
    {nullptr, nullptr, nullptr, 45, 0, 2, 2, 4, 1, 100, 0},
};

constexpr int kUseSlots = 3;
// Perk 38 helps sneaking while the player stands in light brighter than this.
constexpr int32_t kPerk38Light = 45875;
constexpr int32_t kUsePeriod = 900000;  // 25 hours

// -1 marks an empty slot. The last slot matters on its own: with perk 51, skill_value withholds
// the flat tag bonus from the skill stored there.
int g_tags[kSkillTagCount] = {-1, -1, -1, -1};
// Tick times of recorded uses; 0 marks a free slot.
int32_t g_uses[kSkillCount][kUseSlots];
int g_steal_moves = 0;
MessageList g_messages;
bool g_messages_loaded = false;

bool valid(int skill) { return skill >= 0 && skill < kSkillCount; }

// Sums of script-supplied modifiers and ranks are built in 64 bits and brought back into int range
// here, instead of overflowing.
int clamp_int(int64_t v) {
    if (v < INT_MIN) return INT_MIN;
    if (v > INT_MAX) return INT_MAX;
    return static_cast<int>(v);
}

// Finds the skill block through the pid, so the ranks belong to the proto and not to the single
// object. Null means no critter or no proto, and callers have to test for it.
CritterProtoData* block_of(Object* critter) {
    if (critter == nullptr || pid_kind(critter->pid) != kProtoCritter) return nullptr;
    Proto* proto = nullptr;
    if (proto_ptr(critter->pid, &proto) == -1 || proto == nullptr) return nullptr;
    return &proto->critter.data;
}

int rank_of(Object* critter, int skill) {
    CritterProtoData* data = block_of(critter);
    return data != nullptr ? data->skills[skill] : 0;
}

bool has_perk(Object* critter, int perk) { return perk_get_rank(critter, perk) > 0; }

// Starts at 1, the level that leaves skill_value unchanged.
int difficulty() {
    int value = 1;
    config_get_int(&game_config, "preferences", "game_difficulty", &value);
    return value;
}

char* message_text(int number) {
    MessageListItem item{};
    item.number = number;
    return message_search(&g_messages, &item) ? item.text : nullptr;
}

// Hands the message, formatted with the values, to the message monitor;
// false when it is missing.
template <typename... Values>
bool show_formatted(int number, const Values&... values) {
    const char* text = message_text(number);
    if (text == nullptr) return false;
    char line[260];
    message_format(line, sizeof(line), text, values...);
    display_print(line);
    return true;
}

bool show_message(int number) { return show_formatted(number); }

// Blacks the screen out for as long as the object lives. The destructor brings the palette back,
// so early returns inside the scope restore the picture as well.
struct Fade {
    Fade() { palette_fade(palette_black()); }
    ~Fade() {
        const uint8_t* palette = color_loaded_palette();
        if (palette != nullptr) palette_fade(palette);
    }
};

int heal_amount(int low, int high) { return roll_range(low, high); }

// Skills 7 and 13 on a hurt or injured target: the injury loop and the
// hit-point roll. Returns -1 when a message is missing.
int doctor(Object* user, Object* target, int skill, int modifier, int mod, int low, int high,
           bool injuries_whatever_body, int* attempts, int* healed, bool* award) {
    Fade fade;
    bool robot = critter_body_type(target) == 2;
    // The order pairs each injury with its name in messages 530 to 534, so reordering the flags
    // would name the wrong injury.
    static const int32_t kInjuries[5] = {DAM_BLIND, DAM_CRIP_ARM_LEFT, DAM_CRIP_ARM_RIGHT,
                                         DAM_CRIP_LEG_RIGHT, DAM_CRIP_LEG_LEFT};
    bool injured = (target->data.critter.results & DAM_INJURIES) != 0;
    // Repair passes true here and treats injuries on the robots it accepts; the doctor skill skips
    // this loop for a robot.
    if ((injuries_whatever_body || !robot) && injured) {
        for (int i = 0; i < 5; i++) {
            if ((target->data.critter.results & kInjuries[i]) == 0) continue;
            (*attempts)++;
            // Each injury present gets its own roll and adds one attempt, whether it succeeds or
            // not. The caller starts attempts at 1 and charges time for each: two injuries make 3,
            // which is three hours for the doctor skill.
            int r = skill_roll_check(user, skill, mod, nullptr);
            const char* injury = message_text(530 + i);
            if (injury == nullptr) return -1;
            if (r >= ROLL_SUCCESS) {
                target->data.critter.results &= ~kInjuries[i];
                target->data.critter.combat_state &= ~COMBAT_STATE_FLEEING;
                if (!show_formatted(target == obj_dude ? 520 : 521, injury)) return -1;
                skill_use_record(skill);
                *healed = 1;
            } else {
                if (!show_formatted(target == obj_dude ? 525 : 526, injury)) return -1;
            }
        }
        // healed is 0 or 1 here, so several cured injuries pay once. Clearing award keeps
        // skill_apply_on from paying for the same work again.
        skill_award_exp(user, skill, target, *healed, modifier);
        *award = false;
    }
    // Hit points come back only where skill and body match: repair for robots, the doctor skill
    // for everyone else.
    bool hp_roll = skill == SKILL_REPAIR ? robot : !robot;
    int margin = 0;
    if (hp_roll && roll_check(skill_value(user, skill), mod, &margin) >= ROLL_SUCCESS) {
        int h = stat_value(target, STAT_CURRENT_HIT_POINTS);
        int m = stat_value(target, STAT_MAX_HIT_POINTS);
        int amount = heal_amount(low + 4, high + 10);
        critter_hp_change(target, amount);
        // Reports no more than was missing before the change: with 12 rolled and 5 missing it
        // shows 5. h and m must therefore be read before critter_hp_change.
        if (user == obj_dude && !show_formatted(500, amount < m - h ? amount : m - h)) return -1;
        if (target == obj_dude) intface_update_hit_points(1);
        // A cured injury has already recorded a use, so the hit points add one only when nothing
        // was cured.
        if (*healed == 0) skill_use_record(skill);
        target->data.critter.combat_state &= ~COMBAT_STATE_FLEEING;
        *healed = 1;
        skill_award_exp(user, skill, target, 1, modifier);
        *award = false;
    } else if (!show_formatted(503, margin)) {
        return -1;
    }
    scr_exec_map_update();
    return 0;
}

}  // namespace

// ------------------------------------------------------------ life cycle

int skill_init() {
    skill_reset();
    if (!message_init(&g_messages)) return -1;
    if (!message_load(&g_messages, "game\\skill.msg")) {
        // The list is released here because skill_exit skips it while g_messages_loaded is false.
        message_exit(&g_messages);
        return -1;
    }
    g_messages_loaded = true;
    // Names, descriptions and attribute texts sit at 100, 200 and 300 plus the skill number; a
    // missing one stays null.
    for (int i = 0; i < kSkillCount; i++) {
        g_skills[i].name = message_text(100 + i);
        g_skills[i].description = message_text(200 + i);
        g_skills[i].attribute = message_text(300 + i);
    }
    return 0;
}

void skill_reset() {
    for (int& tag : g_tags) tag = -1;
    for (auto& row : g_uses) {
        for (int32_t& time : row) time = 0;
    }
}

void skill_exit() {
    // The flag makes a second call, or a call after a failed skill_init, leave the list alone.
    if (g_messages_loaded) message_exit(&g_messages);
    g_messages_loaded = false;
    for (SkillInfo& info : g_skills) info.name = info.description = info.attribute = nullptr;
}

int skill_tags_save(File* file) {
    for (int tag : g_tags) {
        if (db_write_int(file, tag) == -1) return -1;
    }
    return 0;
}

int skill_tags_load(File* file) {
    // Reads into a local array first, so a short file leaves the current tags as they were.
    int32_t tags[kSkillTagCount];
    for (int32_t& tag : tags) {
        if (db_read_int(file, &tag) == -1) return -1;
    }
    for (int i = 0; i < kSkillTagCount; i++) g_tags[i] = tags[i];
    return 0;
}

int skill_uses_save(File* file) {
    return db_write_int_array(file, &g_uses[0][0], kSkillCount * kUseSlots) == -1 ? -1 : 0;
}

int skill_uses_load(File* file) {
    int32_t uses[kSkillCount * kUseSlots];
    for (int32_t& use : uses) {
        if (db_read_int(file, &use) == -1) return -1;
    }
    // Restores the row-by-row layout written by skill_uses_save: value 4 goes to skill 1, slot 1.
    // As with the tags, nothing changes until the whole read has succeeded.
    for (int i = 0; i < kSkillCount * kUseSlots; i++) g_uses[i / kUseSlots][i % kUseSlots] = uses[i];
    return 0;
}

// ------------------------------------------------------------ values

int skill_value(Object* critter, int skill) {
    if (!valid(skill)) return -5;
    int r = rank_of(critter, skill);
    // A negative stored rank is passed back as the result, so a negative value is not always the
    // -5 for a bad skill number.
    if (r < 0) return r;
    const SkillInfo& info = g_skills[skill];
    int64_t stats = stat_value(critter, info.stat1);
    if (info.stat2 != -1) stats += stat_value(critter, info.stat2);
    // Skill 7 with stats of 6 and 5 and 20 ranks gives 5 + 1 x 11 + 20 = 36. Tagged for the
    // player, the ranks count twice and 20 is added, making 76 before traits, perks and
    // difficulty.
    int64_t v = info.base + info.multiplier * stats + static_cast<int64_t>(r) * info.per_rank;
    if (critter != nullptr && critter == obj_dude) {
        if (skill_is_tagged(skill)) {
            v += static_cast<int64_t>(r) * info.per_rank;
            if (!(has_perk(critter, 51) && g_tags[3] == skill)) v += 20;
        }
        v += trait_skill_mod(skill);
        v += perk_skill_mod(critter, skill);
        // Only skills numbered from SKILL_FIRST_AID upwards feel the difficulty setting; those
        // below keep the same value at each level.
        if (skill >= SKILL_FIRST_AID) {
            int level = difficulty();
            if (level == 0) {
                v += 20;
            } else if (level == 2) {
                v -= 10;
            }
        }
    }
    // Only the top is capped at kSkillMax. Penalties can still leave the value below zero, and the
    // rolls accept that.
    return clamp_int(v < kSkillMax ? v : kSkillMax);
}

// Sums the perk bonuses for one skill number, with 0 for skills no perk here touches. Ranks beyond
// the first add nothing, as has_perk only asks whether there is one.
int perk_skill_mod(Object* critter, int skill) {
    int mod = 0;
    switch (skill) {
    case 6:
        if (has_perk(critter, 32)) mod += 10;
        if (has_perk(critter, 107)) mod += 5;
        break;
    case 7:
        if (has_perk(critter, 32)) mod += 10;
        if (has_perk(critter, 97)) mod += 10;
        if (has_perk(critter, 107)) mod += 5;
        break;
    case 8:
        // Bright light is needed for perk 38 but not for perk 105: both give 30 in the light,
        // while in the dark only the 10 of perk 105 is left.
        if (has_perk(critter, 38) && obj_dude != nullptr && obj_light_level_seen(obj_dude) > kPerk38Light) {
            mod += has_perk(critter, 105) ? 30 : 20;
        } else if (has_perk(critter, 105)) {
            mod += 10;
        }
        break;
    case 9:
    case 10:
        if (has_perk(critter, 105)) mod += 10;
        if (has_perk(critter, 33)) mod += 15;
        // Skills 9 and 10 share the two bonuses above, and this one is for 10 alone, which can
        // reach 10 + 15 + 20 = 45.
        if (skill == 10 && has_perk(critter, 91)) mod += 20;
        break;
    case 11:
        if (has_perk(critter, 105)) mod += 10;
        break;
    case 12:
    case 13:
        if (has_perk(critter, 31)) mod += 10;
        break;
    case 14:
        if (has_perk(critter, 34)) mod += 20;
        if (has_perk(critter, 116)) {
            mod += has_perk(critter, 99) ? 15 : 5;
        } else if (has_perk(critter, 99)) {
            mod += 10;
        }
        break;
    case 15:
        if (has_perk(critter, 99)) mod += 10;
        if (has_perk(critter, 103)) mod += 20;
        break;
    case 16:
        if (has_perk(critter, 83)) mod += 20;
        break;
    case 17:
        if (has_perk(critter, 47)) mod += 15;
        if (has_perk(critter, 16)) mod += 25;
        break;
    default:
        break;
    }
    return mod;
}

char* skill_name_str(int skill) { return valid(skill) ? g_skills[skill].name : nullptr; }

char* skill_desc_str(int skill) { return valid(skill) ? g_skills[skill].description : nullptr; }

char* skill_attr_str(int skill) { return valid(skill) ? g_skills[skill].attribute : nullptr; }

int skill_image_num(int skill) { return valid(skill) ? g_skills[skill].image : 0; }

int skill_base(int skill) { return valid(skill) ? g_skills[skill].base : -5; }

// ------------------------------------------------------------ tags

bool skill_is_tagged(int skill) {
    // Without this test, -1 would match the empty tag slots and count as tagged.
    if (skill < 0) return false;
    for (int tag : g_tags) {
        if (tag == skill) return true;
    }
    return false;
}

void skill_get_tags(int* tags, int count) {
    for (int i = 0; i < count && i < kSkillTagCount; i++) tags[i] = g_tags[i];
}

void skill_set_tags(const int* tags, int count) {
    for (int i = 0; i < count && i < kSkillTagCount; i++) g_tags[i] = tags[i];
}

// ------------------------------------------------------------ ranks

int skill_point_cost(int value) {
    // The price of the next rank depends on the value before the raise: at 100 it costs 1 point,
    // at 101 it costs 2.
    if (value <= 100) return 1;
    if (value <= 125) return 2;
    if (value <= 150) return 3;
    if (value <= 175) return 4;
    if (value <= 200) return 5;
    return 6;
}

// Buys one rank for the player. -5 means a wrong critter or skill, -4 too few points, -3 a value
// already at the cap; points are tested before the cap.
int skill_rank_inc(Object* critter, int skill) {
    if (critter == nullptr || critter != obj_dude || !valid(skill)) return -5;
    int points = stat_pc_value(PC_STAT_UNSPENT_SKILL_POINTS);
    if (points <= 0) return -4;
    int value = skill_value(critter, skill);
    if (value >= kSkillMax) return -3;
    int cost = skill_point_cost(value);
    if (points < cost) return -4;
    int result = stat_pc_set(PC_STAT_UNSPENT_SKILL_POINTS, points - cost);
    // The rank follows only once the points are paid, so a refused payment leaves the skill
    // unchanged.
    if (result == 0) {
        CritterProtoData* data = block_of(critter);
        if (data != nullptr && data->skills[skill] < INT_MAX) data->skills[skill]++;
    }
    return result;
}

int skill_rank_dec(Object* critter, int skill) {
    if (critter == nullptr || critter != obj_dude || !valid(skill)) return -5;
    CritterProtoData* data = block_of(critter);
    if (data == nullptr) return -5;
    if (data->skills[skill] <= 0) return -2;
    int value = skill_value(critter, skill);
    // Refunds the price of the step that led to this value: at 101 the step began at 100, so 1
    // point comes back.
    int refund = skill_point_cost(value - 1);
    int points = stat_pc_value(PC_STAT_UNSPENT_SKILL_POINTS);
    int result = stat_pc_set(PC_STAT_UNSPENT_SKILL_POINTS, clamp_int(static_cast<int64_t>(points) + refund));
    if (result != 0) return result;
    data = block_of(critter);
    if (data == nullptr) return -5;
    data->skills[skill]--;
    // A tagged rank is worth two, so the first refund may have looked at the wrong price band.
    // From 102 it prices 101 and gives 2; after the drop to 100 the price is 1, so the total is
    // set again with one point less.
    if (skill_is_tagged(skill) && skill_point_cost(skill_value(critter, skill)) != refund) {
        stat_pc_set(PC_STAT_UNSPENT_SKILL_POINTS, clamp_int(static_cast<int64_t>(points) + refund - 1));
    }
    data = block_of(critter);
    if (data != nullptr && data->skills[skill] < 0) data->skills[skill] = 0;
    return 0;
}

// Raises a rank without touching the unspent points, but still keeps to the cap of kSkillMax.
int skill_rank_add_free(Object* critter, int skill) {
    if (critter == nullptr || critter != obj_dude || !valid(skill)) return -5;
    if (skill_value(critter, skill) > kSkillMax - 1) return -3;
    CritterProtoData* data = block_of(critter);
    if (data == nullptr) return -5;
    if (data->skills[skill] < INT_MAX) data->skills[skill]++;
    return 0;
}

// Lowers a rank without a refund; -2 says there was none to take.
int skill_rank_sub_free(Object* critter, int skill) {
    if (critter == nullptr || critter != obj_dude || !valid(skill)) return -5;
    CritterProtoData* data = block_of(critter);
    if (data == nullptr) return -5;
    if (data->skills[skill] <= 0) return -2;
    data->skills[skill]--;
    return 0;
}

void skill_block_clear(CritterProtoData* data) {
    if (data == nullptr) return;
    for (int32_t& rank : data->skills) rank = 0;
}

// ------------------------------------------------------------ rolls and uses

int skill_roll_check(Object* critter, int skill, int modifier, int* margin) {
    if (!valid(skill)) return ROLL_FAILURE;
    Object* roller = critter;
    // For skills other than stealing, a party member whose top skill is this one rolls in the
    // player's place. That member's value and critical chance then both replace the player's.
    if (critter != nullptr && critter == obj_dude && skill != SKILL_STEAL) {
        Object* best = partyMemberWithBestSkill(skill);
        if (best != nullptr && partyMemberTopSkill(best) == skill) roller = best;
    }
    int64_t chance = static_cast<int64_t>(modifier) + skill_value(roller, skill);
    if (roller == obj_dude && skill == SKILL_STEAL && critter_is_sneaking_well()) chance += 30;
    return roll_check(clamp_int(chance), stat_value(roller, STAT_CRITICAL_CHANCE), margin);
}

int skill_use_slot(int skill) {
    if (!valid(skill)) return -1;
    for (int slot = 0; slot < kUseSlots; slot++) {
        if (g_uses[skill][slot] == 0) return slot;
    }
    // With all slots filled, only the time in the last one counts: a use recorded there at tick
    // 1000000 blocks the skill until tick 1900000.
    int64_t since = static_cast<int64_t>(scr_time_ticks()) - g_uses[skill][kUseSlots - 1];
    return since >= kUsePeriod ? kUseSlots - 1 : -1;
}

int skill_use_record(int skill) {
    // When the skill is used up, this returns -1 and records nothing.
    int slot = skill_use_slot(skill);
    if (slot == -1) return -1;
    if (slot == kUseSlots - 1 && g_uses[skill][slot] != 0) g_uses[skill][0] = g_uses[skill][1];
    g_uses[skill][slot] = scr_time_ticks();
    return 0;
}

void skill_award_exp(Object* critter, int skill, Object* target, int uses, int modifier) {
    (void)target;
    if (critter == nullptr || critter != obj_dude || uses <= 0 || !valid(skill)) return;
    const SkillInfo& info = g_skills[skill];
    if (info.experience == 0) return;
    int64_t e = info.experience;
    // Harder work pays more where the flag is set: 25 experience with a modifier of -20 becomes
    // 45. Positive modifiers take nothing away.
    if (info.difficulty_flag && modifier < 0) e -= modifier;
    int before = stat_pc_value(PC_STAT_EXPERIENCE);
    stat_pc_exp_gain(clamp_int(e * uses));
    // Shows the measured change in experience, which stays right even if the gain differs from the
    // amount asked for.
    show_formatted(505, stat_pc_value(PC_STAT_EXPERIENCE) - before);
}

char* skill_refusal_text(bool flag) {
    int number = flag ? 1100 + roll_range(0, 4) : 1000 + roll_range(0, 5);
    return message_text(number);
}

// Carries out one use of a skill on a target; 0 means it was carried through, even if the roll
// failed, and -1 that it was refused or a message was missing. Healing follows one path: check the
// use slots, then the target's state, treat, let time pass for the player, and award experience. A
// -1 from inside a treatment comes before the time charge but may follow healing already done.
int skill_apply_on(Object* user, Object* target, int skill, int modifier) {
    if (user == nullptr || target == nullptr) return -1;
    int h = stat_value(target, STAT_CURRENT_HIT_POINTS);
    int m = stat_value(target, STAT_MAX_HIT_POINTS);
    int low = 0;
    int high = 0;
    if (user == obj_dude && (skill == SKILL_FIRST_AID || skill == SKILL_DOCTOR)) {
        // Each rank of perk 19 widens the healing range. First aid goes from 1-5 to 5-15 with one
        // rank, the doctor skill from 4-10 to 8-20.
        low = 4 * perk_get_rank(user, 19);
        high = 10 * perk_get_rank(user, 19);
    }
    // Serves two purposes: as the chance modifier given to skill_roll_check, and as the critical
    // bonus of the hit-point roll in doctor.
    int mod = clamp_int(static_cast<int64_t>(stat_value(user, STAT_CRITICAL_CHANCE)) + modifier);
    int attempts = 1;
    int healed = 0;
    bool award = true;
    bool dead = critter_is_slain(target);

    switch (skill) {
    case SKILL_FIRST_AID:
        // Refuses before any time passes or any roll is made.
        if (skill_use_slot(skill) == -1) return show_message(590 + roll_range(0, 2)), -1;
        if (dead) {
            if (!show_message(512 + roll_range(0, 2))) return -1;
        } else if (h < m) {
            Fade fade;
            int margin = 0;
            // A robot fails first aid without a roll, so the margin shown is 0.
            if (critter_body_type(target) == 2 ||
                skill_roll_check(user, skill, mod, &margin) < ROLL_SUCCESS) {
                if (!show_formatted(503, margin)) return -1;
            } else {
                int amount = heal_amount(low + 1, high + 5);
                critter_hp_change(target, amount);
                if (user == obj_dude && !show_formatted(500, amount < m - h ? amount : m - h)) {
                    return -1;
                }
                target->data.critter.combat_state &= ~COMBAT_STATE_FLEEING;
                skill_use_record(skill);
                healed = 1;
                if (target == obj_dude) intface_update_hit_points(1);
            }
            scr_exec_map_update();
        } else if (user == obj_dude) {
            if (!(target == obj_dude ? show_message(501) : show_formatted(502, obj_display_name(target)))) {
                return -1;
            }
            award = false;
        }
        // Half an hour passes for the player even if the roll failed or the target was unhurt;
        // only a dead target costs no time.
        if (!dead && user == obj_dude) scr_time_add_seconds(1800);
        break;
    case SKILL_DOCTOR:
    case SKILL_REPAIR:
        if (skill == SKILL_REPAIR && critter_body_type(target) != 2) {
            show_message(553);
            return -1;
        }
        if (skill_use_slot(skill) == -1) return show_message(590 + roll_range(0, 2)), -1;
        if (dead) {
            if (!show_message(skill == SKILL_DOCTOR ? 512 + roll_range(0, 2) : 1101)) return -1;
        } else if (h < m || (target->data.critter.results & DAM_INJURIES) != 0) {
            if (doctor(user, target, skill, modifier, mod, low, high, skill == SKILL_REPAIR,
                       &attempts, &healed, &award) == -1) {
                return -1;
            }
        } else if (user == obj_dude) {
            if (!(target == obj_dude ? show_message(501) : show_formatted(502, obj_display_name(target)))) {
                return -1;
            }
            award = false;
        }
        if (!dead && user == obj_dude) {
            // attempts is one plus the injuries treated: repairing a robot with two injuries takes
            // 3 x 1800 = 5400 seconds.
            scr_time_add_seconds(attempts * (skill == SKILL_DOCTOR ? 3600 : 1800));
        }
        break;
    case SKILL_STEAL:
        // This only files the request with the scripts; the theft itself is not decided here.
        scr_request_steal(user, target);
        break;
    case SKILL_SNEAK:
    case SKILL_LOCKPICK:
        break;
    case SKILL_TRAPS:
        show_message(551);
        return -1;
    case SKILL_SCIENCE:
        show_message(552);
        return -1;
    default:
        debug_printf("%s", message_text(510) != nullptr ? message_text(510) : "");
        return -1;
    }
    // Nothing is paid while healed is 0, so a failed first aid or a steal request earns no
    // experience from this call.
    if (award) skill_award_exp(user, skill, target, healed, modifier);
    if (skill == SKILL_FIRST_AID || skill == SKILL_DOCTOR) scr_exec_map_update();
    return 0;
}

// ------------------------------------------------------------ stealing

void skill_steal_begin() { g_steal_moves = 0; }

int skill_steal_moves() { return g_steal_moves; }

// Decides one item moved while stealing or planting. Returns 1 when it goes unnoticed, 0 when the
// thief is caught, and -1 when the message is missing, though the move has been counted by then.
int skill_steal_check(Object* thief, Object* victim, Object* item, bool planting) {
    g_steal_moves++;
    // The first move costs nothing, the second 1 point, the third 2, until skill_steal_begin
    // resets the count.
    int64_t m = 1 - static_cast<int64_t>(g_steal_moves);
    // Perk 37 spares the player both the size and the facing penalty, but not the growing cost of
    // moves.
    if (!(thief == obj_dude && has_perk(thief, 37))) {
        m -= 4 * static_cast<int64_t>(item_size(item));
        if (victim != nullptr && thief != nullptr && obj_art_type(victim) == kArtCritters) {
            int diff = thief->rotation - victim->rotation;
            if (diff < 0) diff = -diff;
            // Facing the same way or one step apart is free. Rotations 0 and 5 differ by 5 and so
            // escape the penalty too, being neighbours on the circle.
            if (diff >= 2 && diff <= 4) m -= 25;
        }
    }
    if (critter_is_critter(victim) &&
        (victim->data.critter.results & (DAM_KNOCKED_OUT | DAM_KNOCKED_DOWN)) != 0) {
        m += 20;
    }
    int64_t chance = static_cast<int64_t>(skill_value(thief, SKILL_STEAL)) + m;
    // With the cap, a die of 96 or more misses however skilled the thief is.
    if (chance > 95) chance = 95;

    bool caught;
    // The player is never caught by a party member, and no dice are drawn for it.
    if (thief == obj_dude && partyMemberIsMember(victim)) {
        caught = false;
    } else {
        int r = roll_check(clamp_int(chance), stat_value(thief, STAT_CRITICAL_CHANCE), nullptr);
        if (r == ROLL_CRITICAL_SUCCESS) {
            caught = false;
        } else if (r == ROLL_CRITICAL_FAILURE) {
            caught = true;
        } else {
            // Only a critical result settles the matter at once; otherwise the victim rolls to
            // notice, even after a plain success. Subtracting m turns the thief's penalties into
            // the victim's gain: a third move with an item of size 3 makes m = -2 - 12 = -14, so a
            // victim that is no critter notices at 30 + 14 = 44.
            int64_t v = critter_is_critter(victim) ? skill_value(victim, SKILL_STEAL) : 30;
            caught = roll_check(clamp_int(v - m), 0, nullptr) >= ROLL_SUCCESS;
        }
    }
    int number = caught ? (planting ? 572 : 570) : (planting ? 573 : 571);
    if (!show_formatted(number, obj_display_name(item))) return -1;
    return caught ? 0 : 1;
}
