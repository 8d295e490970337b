// Game opcodes: a critter's condition (hit points, injuries, poison,
// radiation, fleeing) and its death.
#include <cstdint>

#include "game/intface.h"
#include "rules/critter.h"
#include "script/intextra.h"
#include "script/obj_ref.h"
#include "world/object.h"

namespace {

constexpr int32_t kInjureHeal = 0x800000;
constexpr int32_t kInjureArms = DAM_CRIP_ARM_LEFT | DAM_CRIP_ARM_RIGHT;

Object* object_arg(const OpArg& arg) {
    return scr_obj_deref(arg.value);
}

int animation_of(Object* obj) {
    return (obj->fid >> 16) & 0xFF;
}

}  // namespace

void op_critter_state(ScriptProgram* program) {
    OpArg a[1];
    if (!intextra_args(program, 0x80FB, a)) return;
    Object* who = object_arg(a[0]);
    int32_t state = 1;
    if (!critter_is_critter(who)) {
        intextra_soft_error(program, "critter_state", kReasonObjNull);
    } else if (critter_can_act(who)) {
        int anim = animation_of(who);
        state = (anim == 48 || anim == 49) ? 2 : 0;
        state |= who->data.critter.results & DAM_INJURIES;
    } else {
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
    int32_t bits = flags & DAM_INJURIES;
    if ((flags & kInjureHeal) != 0) {
        who->data.critter.results &= ~bits;
    } else {
        who->data.critter.results |= bits;
    }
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
    int64_t change = -static_cast<int64_t>(a[1].value);
    if (change > INT32_MAX) change = INT32_MAX;
    if (critter_rads_level(who) < 0) change = 0;
    critter_rads_change(who, static_cast<int>(change));
}

void op_critter_is_fleeing(ScriptProgram* program) {
    OpArg a[1];
    if (!intextra_args(program, 0x8151, a)) return;
    Object* who = object_arg(a[0]);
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
