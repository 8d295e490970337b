// Game opcodes: a critter's condition (hit points, injuries, poison,
// radiation, fleeing) and its death.
#include <cstdint>

#include "game/intface.h"
#include "game/loadsave.h"
#include "rules/combat.h"
#include "rules/critter.h"
#include "rules/action.h"
#include "script/intextra.h"
#include "script/obj_ref.h"
#include "script/scripts.h"
#include "world/anim.h"
#include "world/map.h"
#include "world/object.h"
#include "world/tile.h"

namespace {

// Reads and changes the condition of critters and kills them on a script's behalf. Apart from
// kill_critter_type, which walks the objects by pid, the opcodes take an object reference, resolve
// it through object_arg and report one that gives null. Opcodes with a result still push a default
// after such a report. The two kill opcodes clear a victim's animation and take it out of combat
// before it dies. kill_critter and critter_damage halt the calling program when its own object was
// the target.
constexpr int32_t kInjureHeal = 0x800000;
constexpr int32_t kInjureArms = DAM_CRIP_ARM_LEFT | DAM_CRIP_ARM_RIGHT;
constexpr int kAnimLyingBack = 48;
// Damage-type bits of critter_damage: no armour, no animation.
constexpr int32_t kDamageNoArmour = 0x100;
constexpr int32_t kDamageNoAnimation = 0x200;
// The walk of kill_critter_type gives up past this many kills.
constexpr int kKillLimit = 200;
// Death animations of kill_critter_type kind 1, in turn: every entry once,
// then from the first again.
constexpr int kViolentDeaths[] = {62, 51, 52, 53, 63, 62, 54, 56, 59, 62, 63};
// Derived from the table, so the wraparound in op_kill_critter_type still fits when entries are
// added or removed.
constexpr size_t kViolentDeathCount = sizeof(kViolentDeaths) / sizeof(kViolentDeaths[0]);

Object* object_arg(const OpArg& arg) {
    return scr_obj_deref(arg.value);
}

int animation_of(Object* obj) {
    // The animation number sits in bits 16 to 23 of the fid: 0x01300005 gives 0x30, which is 48.
    return (obj->fid >> 16) & 0xFF;
}

}  // namespace

void op_critter_state(ScriptProgram* program) {
    OpArg a[1];
    if (!intextra_args(program, 0x80FB, a)) return;
    Object* who = object_arg(a[0]);
    // Also the answer for something that is not a critter, so after the error the script sees the
    // same value as for a slain one.
    int32_t state = 1;
    if (!critter_is_critter(who)) {
        intextra_soft_error(program, "critter_state", kReasonObjNull);
    } else if (critter_can_act(who)) {
        int anim = animation_of(who);
        // The base is 2 for a critter showing animation 48 or 49 and 0 otherwise. Injury bits are
        // merged in next, so the result is a set of bits: an unhurt critter in animation 49 gives
        // 2.
        state = (anim == 48 || anim == 49) ? 2 : 0;
        state |= who->data.critter.results & DAM_INJURIES;
    } else {
        // Unable to act but not slain gives 2, the same base as above; injury bits are not added
        // on this branch.
        state = critter_is_slain(who) ? 1 : 2;
    }
    intextra_push_int(program, state);
}

void op_critter_heal(ScriptProgram* program) {
    OpArg a[2];
    if (!intextra_args(program, 0x80E8, a)) return;
    Object* who = object_arg(a[0]);
    if (who == nullptr) {
        intextra_soft_error(program, "critter_heal", kReasonObjNull);
        intextra_push_int(program, -1);
        return;
    }
    int32_t result = critter_hp_change(who, a[1].value);
    // Has to follow the change, so that the interface picks up the new hit points.
    if (who == obj_dude) intface_update_hit_points(1);
    intextra_push_int(program, result);
}

void op_critter_injure(ScriptProgram* program) {
    OpArg a[2];
    if (!intextra_args(program, 0x8127, a)) return;
    Object* who = object_arg(a[0]);
    if (who == nullptr) {
        intextra_soft_error(program, "critter_injure", kReasonObjNull);
        return;
    }
    // Word 17 is a critter's condition; other objects keep other things there.
    if (!critter_is_critter(who)) return;
    int32_t flags = a[1].value;
    // Bits outside DAM_INJURIES are dropped here, so a script cannot set or clear other result
    // flags through this opcode.
    int32_t bits = flags & DAM_INJURIES;
    // kInjureHeal chooses between clearing the named injuries and adding them; injuries that are
    // not named stay as they are either way.
    if ((flags & kInjureHeal) != 0) {
        who->data.critter.results &= ~bits;
    } else {
        who->data.critter.results |= bits;
    }
    // Depends on which arm bits were named, not on whether they changed. The present item states
    // are read first and handed back, so the refresh does not have to invent new ones.
    if (who == obj_dude && (bits & kInjureArms) != 0) {
        int left = -1;
        int right = -1;
        intface_get_item_states(&left, &right);
        intface_update_items(1, left, right);
    }
}

void op_poison(ScriptProgram* program) {
    OpArg a[2];
    if (!intextra_args(program, 0x8122, a)) return;
    Object* who = object_arg(a[0]);
    if (who == nullptr) {
        intextra_soft_error(program, "poison", kReasonObjNull);
        return;
    }
    if (critter_poison_change(who, a[1].value) != 0) intextra_debug("\nScript Error: poison: adjust failed!");
}

void op_get_poison(ScriptProgram* program) {
    OpArg a[1];
    if (!intextra_args(program, 0x8123, a)) return;
    Object* who = object_arg(a[0]);
    // Both error paths keep this 0, so the value alone does not tell them from a critter whose
    // level is 0.
    int32_t level = 0;
    if (who == nullptr) {
        intextra_soft_error(program, "get_poison", kReasonObjNull);
    } else if (!critter_is_critter(who)) {
        intextra_debug("\nScript Error: get_poison: who is not a critter!");
    } else {
        level = critter_poison_level(who);
    }
    intextra_push_int(program, level);
}

void op_radiation_inc(ScriptProgram* program) {
    OpArg a[2];
    if (!intextra_args(program, 0x80FD, a)) return;
    Object* who = object_arg(a[0]);
    if (who == nullptr) {
        intextra_soft_error(program, "radiation_inc", kReasonObjNull);
        return;
    }
    critter_rads_change(who, a[1].value);
}

void op_radiation_dec(ScriptProgram* program) {
    OpArg a[2];
    if (!intextra_args(program, 0x80FE, a)) return;
    Object* who = object_arg(a[0]);
    if (who == nullptr) {
        intextra_soft_error(program, "radiation_dec", kReasonObjNull);
        return;
    }
    // Widened before negating, because the negative of INT32_MIN does not fit in 32 bits:
    // -2147483648 becomes 2147483648 here and is then capped at 2147483647. An ordinary argument
    // of 5 simply gives -5.
    int64_t change = -static_cast<int64_t>(a[1].value);
    if (change > INT32_MAX) change = INT32_MAX;
    // A level already below zero is not lowered further; the call is still made, with a change of
    // 0.
    if (critter_rads_level(who) < 0) change = 0;
    critter_rads_change(who, static_cast<int>(change));
}

void op_critter_is_fleeing(ScriptProgram* program) {
    OpArg a[1];
    if (!intextra_args(program, 0x8151, a)) return;
    Object* who = object_arg(a[0]);
    // Null is reported, but an object that is not a critter quietly keeps this 0.
    int32_t fleeing = 0;
    if (who == nullptr) {
        intextra_soft_error(program, "critter_is_fleeing", kReasonObjNull);
    } else if (critter_is_critter(who)) {
        fleeing = (who->data.critter.combat_state & COMBAT_STATE_FLEEING) != 0 ? 1 : 0;
    }
    intextra_push_int(program, fleeing);
}

void op_critter_set_flee_state(ScriptProgram* program) {
    OpArg a[2];
    if (!intextra_args(program, 0x8152, a)) return;
    Object* who = object_arg(a[0]);
    if (who == nullptr) {
        intextra_soft_error(program, "critter_set_flee_state", kReasonObjNull);
        return;
    }
    // Word 15 is a critter's combat state; other objects keep other things there.
    if (!critter_is_critter(who)) return;
    if (a[1].value != 0) {
        who->data.critter.combat_state |= COMBAT_STATE_FLEEING;
    } else {
        who->data.critter.combat_state &= ~COMBAT_STATE_FLEEING;
    }
}

void op_kill_critter(ScriptProgram* program) {
    OpArg a[2];
    if (!intextra_args(program, 0x80ED, a)) return;
    Object* who = object_arg(a[0]);
    if (who == nullptr) {
        intextra_soft_error(program, "kill_critter", kReasonObjNull);
        return;
    }
    // Leaves only a debug line and goes on with the kill, whereas op_kill_critter_type returns at
    // this point.
    if (IsLoadingGame()) {
        intextra_debug("\nError: attempt to destroy critter in load/save-game: %s!", program->name);
    }
    // Settled before the kill, while the program's object can still be looked up.
    const bool self = who == scr_find_obj_from_program(program);
    {
        // Lives only as long as the inner braces, so its destructor runs before the halt flag is
        // set.
        IntextraBlocked blocked(program);
        anim_clear(who);
        combat_remove_critter(who);
        critter_kill(who, a[1].value, true);
    }
    if (self) program->flags |= kProgramHalted;
}

// Kills the objects of one pid that are neither hidden, slain nor already down. The walk starts
// over from the first object after each kill, because a kill can change the object list under the
// iterator, and it ends once a full pass finds no further victim.
void op_kill_critter_type(ScriptProgram* program) {
    OpArg a[2];
    if (!intextra_args(program, 0x80EE, a)) return;
    const int32_t pid = a[0].value;
    const int32_t kind = a[1].value;
    if (IsLoadingGame()) {
        intextra_debug("\nError: attempt to destroy critter in load/save-game: %s!", program->name);
        return;
    }
    IntextraBlocked blocked(program);
    Object* last = nullptr;
    int kills = 0;
    size_t next_death = 0;
    Object* obj = obj_iter_all_first();
    while (obj != nullptr) {
        // Also what lets the loop end: kAnimLyingBack and the entries of kViolentDeaths are all 48
        // or higher, so a victim left in one of them is passed over on the next pass.
        const bool skip = animation_of(obj) >= kAnimLyingBack || (obj->flags & OBJECT_HIDDEN) != 0 ||
                          obj->pid != pid || critter_is_slain(obj);
        if (skip) {
            obj = obj_iter_all_next();
            continue;
        }
        // Meeting the last victim again means the kill left no trace that the skip test can see.
        // The count is tested before the kill, so the 201st victim still dies (200 is not above
        // the limit) and the walk stops at the 202nd.
        if (obj == last || kills > kKillLimit) {
            intextra_soft_error(program, "kill_critter_type", kReasonFollows);
            intextra_debug(" Infinite loop destroying critters!");
            break;
        }
        anim_clear(obj);
        if (kind == 0) {
            anim_clear(obj);
            // A destroyed critter must not stay in the combat list.
            combat_remove_critter(obj);
            Rect rect{};
            // The area to redraw is collected during the destruction, since the object cannot be
            // asked for it afterwards.
            obj_destroy(obj, &rect);
            tile_redraw_rect(&rect, map_elevation);
        } else if (kind == 1) {
            combat_remove_critter(obj);
            // The table entry is only a proposal; intextra_pick_death_anim receives it with the
            // victim and returns the animation to use.
            critter_kill(obj, intextra_pick_death_anim(obj, kViolentDeaths[next_death], true), true);
            // With eleven entries, index 10 is followed by 0. The index is local, so each call of
            // the opcode starts again at 62.
            next_death = (next_death + 1) % kViolentDeathCount;
        } else {
            combat_remove_critter(obj);
            critter_kill(obj, kAnimLyingBack, true);
        }
        last = obj;
        ++kills;
        map_header()->time = scr_time_ticks();
        obj = obj_iter_all_first();
    }
}

void op_critter_damage(ScriptProgram* program) {
    // Declared ahead of the argument fetch, so it also spans the early returns and its destructor
    // runs on each way out.
    IntextraBlocked blocked(program);
    OpArg a[3];
    if (!intextra_args(program, 0x80EF, a)) return;
    Object* who = object_arg(a[0]);
    if (who == nullptr) {
        intextra_soft_error(program, "critter_damage", kReasonObjNull);
        return;
    }
    if (!critter_is_critter(who)) {
        intextra_soft_error(program, "critter_damage", kReasonFollows);
        intextra_debug(" Can't call on non-critters!");
        return;
    }
    const bool self = who == scr_find_obj_from_program(program);
    const int32_t amount = a[1].value;
    const int32_t type = a[2].value;
    // The damage is sent to the critter's tile and elevation, not to the critter itself. The two
    // option bits are stripped from the type and passed separately: 0x103 gives type 3 with
    // animation 1 and armour bypass 1, while 0x203 gives type 3 with 0 and 0.
    action_damage(who->tile, who->elevation, amount, amount, type & ~(kDamageNoArmour | kDamageNoAnimation),
                  (type & kDamageNoAnimation) == 0 ? 1 : 0, (type & kDamageNoArmour) != 0 ? 1 : 0);
    // Applies whenever the program aimed at its own object, whether or not the damage killed it.
    if (self) program->flags |= kProgramHalted;
}
