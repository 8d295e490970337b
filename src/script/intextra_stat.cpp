// Game opcodes: stats, skills, perks, traits and rolls of critters.
#include <cstdint>
#include <cstdlib>

#include "game/intface.h"
#include "game/loadsave.h"
#include "rules/ai_packet.h"
#include "rules/critter.h"
#include "rules/item.h"
#include "rules/party_member.h"
#include "rules/perk.h"
#include "rules/roll.h"
#include "rules/skill.h"
#include "rules/stat.h"
#include "rules/trait.h"
#include "script/intextra.h"
#include "script/obj_ref.h"
#include "script/scripts.h"
#include "world/object.h"

namespace {

// Gives null when the script's value names no object. The opcodes below check for that before
// reading the critter.
Object* object_arg(const OpArg& arg) {
    return scr_obj_deref(arg.value);
}

// For sums made in 64 bits: anything above INT32_MAX becomes INT32_MAX and anything below
// INT32_MIN becomes INT32_MIN, where a plain cast would wrap.
int32_t clamp32(int64_t value) {
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// The answers of has_trait kind 1 (object traits), by which.
struct ObjectTrait {
    int32_t which;
    // Called only after op_has_trait has ruled out null, so the answers read obj without checking
    // it.
    int32_t (*answer)(Object* obj);
};

// The critter data is meaningful only for critters, so rows 5 and 6 test for that and otherwise
// give 0. The remaining rows work for any object. The numbers are unique, so the order of rows
// doesn't matter.
const ObjectTrait kObjectTraits[] = {
    {5, [](Object* obj) { return critter_is_critter(obj) ? obj->data.critter.ai_packet : 0; }},
    {6, [](Object* obj) { return critter_is_critter(obj) ? obj->data.critter.team : 0; }},
    {10, [](Object* obj) { return obj->rotation; }},
    {666, [](Object* obj) { return (obj->flags & OBJECT_HIDDEN) == 0 ? 1 : 0; }},
    {669, [](Object* obj) { return static_cast<int32_t>(item_inven_weight(obj)); }},
};

constexpr int kTraitKindPerk = 0;
constexpr int kTraitKindObject = 1;
constexpr int kTraitKindCharacter = 2;
// The same numbers as the first two rows above: what critter_add_trait assigns under 5 or 6 is
// what has_trait reads back.
constexpr int32_t kObjectTraitPacket = 5;
constexpr int32_t kObjectTraitTeam = 6;

bool perk_in_range(int32_t perk) {
    return perk >= 0 && perk < kPerkCount;
}

// The reason announces that more follows and the debug line completes the message, so the order
// matters. Callers still have to push their own result.
void not_the_player(ScriptProgram* program, const char* name) {
    intextra_soft_error(program, name, kReasonFollows);
    intextra_debug(" Can't modify anyone except obj_dude!");
}

}  // namespace

// Null gives -1 after a report. The stat number goes to stat_value unchecked.
void op_get_critter_stat(ScriptProgram* program) {
    OpArg a[2];
    if (!intextra_args(program, 0x80CA, a)) return;
    Object* who = object_arg(a[0]);
    if (who == nullptr) {
        intextra_soft_error(program, "get_critter_stat", kReasonObjNull);
        intextra_push_int(program, -1);
        return;
    }
    intextra_push_int(program, stat_value(who, a[1].value));
}

// The third argument is added to the base value, not stored in its place: a base of 5 with -2
// becomes 3. Only the player can be changed; null and anyone else give -1.
void op_set_critter_stat(ScriptProgram* program) {
    OpArg a[3];
    if (!intextra_args(program, 0x80CB, a)) return;
    Object* who = object_arg(a[0]);
    int32_t stat = a[1].value;
    if (who == nullptr) {
        intextra_soft_error(program, "set_critter_stat", kReasonObjNull);
        intextra_push_int(program, -1);
        return;
    }
    if (who != obj_dude) {
        not_the_player(program, "set_critter_stat");
        intextra_push_int(program, -1);
        return;
    }
    // A stat outside the table changes nothing; the result stays 0.
    if (stat >= 0 && stat < kStatCount) {
        // Added in 64 bits so that a large amount can't overflow before clamp32 brings it back
        // into range.
        int64_t value = static_cast<int64_t>(stat_base_value(who, stat)) + a[2].value;
        stat_base_assign(who, stat, clamp32(value));
    }
    intextra_push_int(program, 0);
}

void op_get_pc_stat(ScriptProgram* program) {
    OpArg a[1];
    if (!intextra_args(program, 0x80A6, a)) return;
    intextra_push_int(program, stat_pc_value(a[0].value));
}

// Pushes no result, so a script must not expect one.
void op_give_exp_points(ScriptProgram* program) {
    OpArg a[1];
    if (!intextra_args(program, 0x80A1, a)) return;
    stat_pc_exp_gain(a[0].value);
}

void op_has_skill(ScriptProgram* program) {
    OpArg a[2];
    if (!intextra_args(program, 0x80AA, a)) return;
    Object* who = object_arg(a[0]);
    int32_t value = 0;
    if (who == nullptr) {
        intextra_soft_error(program, "has_skill", kReasonObjNull);
    } else if (critter_is_critter(who)) {
        value = skill_value(who, a[1].value);
    }
    intextra_push_int(program, value);
}

void op_using_skill(ScriptProgram* program) {
    OpArg a[2];
    if (!intextra_args(program, 0x80AB, a)) return;
    Object* who = object_arg(a[0]);
    // Sneaking by the player is the one use this can detect; any other skill or critter gives 0.
    // The null test matters because a null value would equal obj_dude if no player existed.
    bool sneaking = a[1].value == SKILL_SNEAK && who != nullptr && who == obj_dude &&
                    critter_pc_flag_test(PC_FLAG_SNEAKING);
    intextra_push_int(program, sneaking ? 1 : 0);
}

void op_roll_vs_skill(ScriptProgram* program) {
    OpArg a[3];
    if (!intextra_args(program, 0x80AC, a)) return;
    Object* who = object_arg(a[0]);
    int32_t result = 0;
    if (who == nullptr) {
        intextra_soft_error(program, "roll_vs_skill", kReasonObjNull);
    } else if (critter_is_critter(who)) {
        // The margin of the roll is kept in the script's record for op_how_much. Without a record
        // nothing is rolled and the result stays 0.
        ScriptRecord* record = intextra_record(program);
        if (record != nullptr) {
            int margin = 0;
            result = skill_roll_check(who, a[1].value, a[2].value, &margin);
            record->how_much = margin;
        }
    }
    intextra_push_int(program, result);
}

void op_do_check(ScriptProgram* program) {
    OpArg a[3];
    if (!intextra_args(program, 0x80AE, a)) return;
    Object* who = object_arg(a[0]);
    int32_t stat = a[1].value;
    int32_t result = 0;
    ScriptRecord* record = nullptr;
    if (who == nullptr) {
        intextra_soft_error(program, "do_check", kReasonObjNull);
    } else if ((record = intextra_record(program)) == nullptr) {
        // Nothing rolled without a record to keep the margin in.
    } else if (stat < STAT_STRENGTH || stat > STAT_LUCK) {
        intextra_debug("\nScript Error: %s: op_do_check: Stat out of range", program->name);
    } else {
        int margin = 0;
        result = stat_roll_check(who, stat, a[2].value, &margin);
        record->how_much = margin;
    }
    intextra_push_int(program, result);
}

// Gives the margin left by the latest roll_vs_skill or do_check of this script, not one tied to
// the argument. It has to be asked before another check overwrites it. Without a record the answer
// is 0.
void op_how_much(ScriptProgram* program) {
    OpArg a[1];
    if (!intextra_args(program, 0x80B1, a)) return;
    ScriptRecord* record = intextra_record(program);
    if (record == nullptr) intextra_soft_error(program, "how_much", kReasonNoSid);
    intextra_push_int(program, record != nullptr ? record->how_much : 0);
}

// Folds the four roll results into yes or no, ignoring whether they were critical. A critical
// failure gives 0 here but 1 from op_critical. A number that is no roll result gives -1.
void op_success(ScriptProgram* program) {
    OpArg a[1];
    if (!intextra_args(program, 0x80AF, a)) return;
    int32_t roll = a[0].value;
    int32_t result = -1;
    if (roll == ROLL_SUCCESS || roll == ROLL_CRITICAL_SUCCESS) result = 1;
    if (roll == ROLL_FAILURE || roll == ROLL_CRITICAL_FAILURE) result = 0;
    intextra_push_int(program, result);
}

// The other half of op_success: tells whether the roll was critical, whichever way it went. A
// plain success and a plain failure both give 0.
void op_critical(ScriptProgram* program) {
    OpArg a[1];
    if (!intextra_args(program, 0x80B0, a)) return;
    int32_t roll = a[0].value;
    int32_t result = -1;
    if (roll == ROLL_CRITICAL_FAILURE || roll == ROLL_CRITICAL_SUCCESS) result = 1;
    if (roll == ROLL_FAILURE || roll == ROLL_SUCCESS) result = 0;
    intextra_push_int(program, result);
}

void op_random(ScriptProgram* program) {
    OpArg a[2];
    if (!intextra_args(program, 0x80B4, a)) return;
    intextra_push_int(program, roll_range(a[0].value, a[1].value));
}

void op_roll_dice(ScriptProgram* program) {
    OpArg a[2];
    if (!intextra_args(program, 0x80B5, a)) return;
    intextra_soft_error(program, "roll_dice", kReasonUnimped);
    intextra_push_int(program, 0);
}

void op_skill_contest(ScriptProgram* program) {
    OpArg a[3];
    if (!intextra_args(program, 0x80AD, a)) return;
    intextra_soft_error(program, "skill_contest", kReasonUnimped);
    intextra_push_int(program, 0);
}

void op_reaction_influence(ScriptProgram* program) {
    OpArg a[3];
    if (!intextra_args(program, 0x80B3, a)) return;
    intextra_push_int(program, 0);
}

void op_critter_mod_skill(ScriptProgram* program) {
    OpArg a[3];
    if (!intextra_args(program, 0x813C, a)) return;
    Object* who = object_arg(a[0]);
    int32_t skill = a[1].value;
    int32_t amount = a[2].value;
    if (who == nullptr || amount == 0) {
        intextra_soft_error(program, "critter_mod_skill", kReasonObjNull);
    } else if (who != obj_dude) {
        if (critter_is_critter(who)) not_the_player(program, "critter_mod_skill");
    } else {
        if (skill >= 0 && skill < kSkillCount) {
            // Widened before taking the absolute value, since the negation of INT32_MIN doesn't
            // fit in 32 bits.
            int64_t n = std::llabs(static_cast<int64_t>(amount));
            // A tagged skill is moved by half as many ranks, rounded down: 5 becomes 2, and 1
            // becomes 0, so nothing changes.
            if (skill_is_tagged(skill)) n /= 2;
            // One rank at a time; the first refusal ends it (no rank left,
            // or the top of the scale).
            for (int64_t i = 0; i < n; ++i) {
                // The sign of amount picks the direction while n counts the steps: -3 on an
                // untagged skill asks for three ranks to be taken away.
                int step = amount > 0 ? skill_rank_add_free(who, skill) : skill_rank_sub_free(who, skill);
                if (step != 0) break;
            }
        }
        int left = -1;
        int right = -1;
        // The current item states are read and passed back, so the refresh doesn't alter them. It
        // runs even when the skill number was out of range.
        intface_get_item_states(&left, &right);
        intface_update_items(0, left, right);
    }
    intextra_push_int(program, 0);
}

void op_has_trait(ScriptProgram* program) {
    OpArg a[3];
    if (!intextra_args(program, 0x80F3, a)) return;
    // The kind comes first here and the critter second; the opcodes that add and remove traits
    // take the critter first.
    int32_t kind = a[0].value;
    Object* who = object_arg(a[1]);
    int32_t which = a[2].value;
    int32_t result = 0;
    if (who == nullptr) {
        intextra_soft_error(program, "has_trait", kReasonObjNull);
    } else if (kind == kTraitKindPerk) {
        if (perk_in_range(which)) {
            result = perk_get_rank(who, which);
        } else {
            intextra_debug("\nScript Error: %s: op_has_trait: Perk out of range", program->name);
        }
    } else if (kind == kTraitKindObject) {
        // A number missing from the table leaves the result at 0 with no message, unlike a bad
        // perk or character trait.
        for (const ObjectTrait& row : kObjectTraits) {
            if (row.which == which) result = row.answer(who);
        }
    } else if (kind == kTraitKindCharacter && which >= 0 && which < kTraitCount) {
        // Traits are the player's whoever is asked about.
        result = trait_is_chosen(which) ? 1 : 0;
    } else {
        intextra_debug("\nScript Error: %s: op_has_trait: Trait out of range", program->name);
    }
    intextra_push_int(program, result);
}

void op_critter_rm_trait(ScriptProgram* program) {
    OpArg a[4];
    if (!intextra_args(program, 0x8103, a)) return;
    Object* who = object_arg(a[0]);
    int32_t kind = a[1].value;
    int32_t which = a[2].value;
    if (who == nullptr) {
        intextra_soft_error(program, "critter_rm_trait", kReasonObjNull);
    } else if (kind != kTraitKindPerk) {
        intextra_debug("\nScript Error: %s: op_critter_rm_trait: Trait out of range", program->name);
    } else if (critter_is_critter(who) && perk_in_range(which)) {
        // Takes away every rank, not just one: a perk at rank 3 needs three passes. The script
        // gets -1 whatever happened.
        while (perk_get_rank(who, which) > 0) {
            if (perk_sub(who, which) != 0) {
                intextra_debug("\nScript Error: op_critter_rm_trait: perk_sub failed");
                // If perk_sub refuses, the rank doesn't drop and the loop would never end without
                // this.
                break;
            }
        }
    }
    intextra_push_int(program, -1);
}

void op_critter_add_trait(ScriptProgram* program) {
    OpArg a[4];
    if (!intextra_args(program, 0x8102, a)) return;
    Object* who = object_arg(a[0]);
    int32_t kind = a[1].value;
    int32_t which = a[2].value;
    int32_t value = a[3].value;
    if (who == nullptr) {
        intextra_soft_error(program, "critter_add_trait", kReasonObjNull);
    } else if (!critter_is_critter(who)) {
        // Only critters have traits.
    } else if (kind == kTraitKindPerk) {
        // Looked up before the perk number has been checked, so the name may be null. Empty text
        // is logged then, as printing a null string is undefined.
        const char* name = perk_name_str(which);
        intextra_debug("\nintextra::critter_add_trait: Adding Perk %s to %s", name != nullptr ? name : "",
                       critter_display_name(who));
        // One rank either way; perks outside the table are refused below.
        if (value < 1) {
            // The value gives only the direction: 0 or -3 removes one rank, and 1 or 5 adds one.
            if (perk_sub(who, which) != 0) {
                intextra_debug("\nScript Error: %s: op_critter_add_trait: per_sub failed", program->name);
                intextra_debug("Perk: %d", which);
            }
        } else if (perk_add_force(who, which) != 0) {
            intextra_debug("\nScript Error: %s: op_critter_add_trait: perk_add_force failed", program->name);
            intextra_debug("Perk: %d", which);
        }
        // A perk can change hit points, and only the player's are shown on the interface.
        if (who == obj_dude) intface_update_hit_points(1);
    } else if (kind == kTraitKindObject) {
        if (which == kObjectTraitPacket) {
            ai_assign_packet(who, value);
        } else if (which == kObjectTraitTeam) {
            // Party members keep their team, and nothing is reassigned while a game is loading or
            // when the critter is already on that team.
            if (!partyMemberIsMember(who) && value != who->data.critter.team && !IsLoadingGame()) {
                ai_assign_team(who, value);
            }
        }
    } else {
        intextra_debug("\nScript Error: %s: op_critter_add_trait: Trait out of range", program->name);
    }
    // The same answer for success and failure, so a script has to ask has_trait to learn whether
    // the change took hold.
    intextra_push_int(program, -1);
}
