// Game opcodes: wielding and putting away items.
#include <cstdint>

#include "game/game.h"
#include "game/intface.h"
#include "rules/critter.h"
#include "rules/item.h"
#include "screens/inven.h"
#include "rules/action.h"
#include "script/intextra.h"
#include "world/object_use.h"
#include "script/obj_ref.h"
#include "script/scripts.h"
#include "world/object.h"
#include "world/object_action.h"

namespace {

constexpr int kItemKindArmour = 0;

// Gives null for 0, for numbers below the reference range and for freed objects, so the opcodes
// test the result before they use it.
Object* object_arg(const OpArg& arg) {
    return scr_obj_deref(arg.value);
}

}  // namespace

void op_wield_obj_critter(ScriptProgram* program) {
    OpArg a[2];
    if (!intextra_args(program, 0x80DA, a)) return;
    Object* who = object_arg(a[0]);
    Object* item = object_arg(a[1]);
    if (who == nullptr || item == nullptr) {
        intextra_soft_error(program, "wield_obj_critter", kReasonObjNull);
        return;
    }
    if (!critter_is_critter(who)) {
        intextra_soft_error(program, "wield_obj_critter", kReasonFollows);
        intextra_debug(" Only works for critters!  ERROR ERROR ERROR!");
        return;
    }
    const bool player = who == obj_dude;
    // Only the player has a current hand in the interface; other critters use the right one.
    const int hand = player ? intface_get_current_hand() : kInterfaceHandRight;
    // The worn armour has to be read before inven_wield_anim() runs, because wielding may replace
    // it and the armour change below needs the old piece. It stays null for items that are not
    // armour and for critters other than the player.
    Object* old_armour = player && item_kind_of(item) == kItemKindArmour ? inven_worn(who) : nullptr;
    if (inven_wield_anim(who, item, hand) == -1) {
        intextra_soft_error(program, "wield_obj_critter", kReasonFollows);
        intextra_debug(" inven_wield failed!  ERROR ERROR ERROR!");
        return;
    }
    // Other critters have no part in the interface, so the armour change and the item refresh are
    // for the player alone. The refresh gets 0 as its first argument while the interface is
    // disabled.
    if (player) {
        inven_apply_armor_change(who, old_armour, item);
        intface_update_items(game_ui_is_disabled() ? 0 : 1, -1, -1);
    }
}

void op_inven_unwield(ScriptProgram* program) {
    ScriptRecord* record = intextra_record(program);
    if (record == nullptr) {
        intextra_soft_error(program, "inven_unwield", kReasonNoSid);
        return;
    }
    Object* self = scr_find_obj_from_program(program);
    if (self == nullptr) {
        intextra_soft_error(program, "inven_unwield", kReasonObjNull);
        return;
    }
    // A script may belong to something other than a critter; that is no error here, and the opcode
    // just ends.
    if (!critter_is_critter(self)) return;
    int hand = kInterfaceHandRight;
    // The left hand is chosen only if the player has it selected at this moment.
    if (self == obj_dude && intface_get_current_hand() == kInterfaceHandLeft) hand = kInterfaceHandLeft;
    inven_unwield_anim(self, hand);
}

void op_drop_obj(ScriptProgram* program) {
    OpArg a[1];
    if (!intextra_args(program, 0x80D7, a)) return;
    Object* item = object_arg(a[0]);
    if (item == nullptr) return;
    ScriptRecord* record = intextra_record(program);
    if (record == nullptr) {
        intextra_soft_error(program, "drop_obj", kReasonNoSid);
        return;
    }
    // The one who drops the item is the target stored in the script record, not the object that
    // owns the script. It is kept as a reference, so a target freed in the meantime gives null
    // here.
    Object* target = scr_obj_deref(record->target);
    if (target == nullptr) {
        intextra_soft_error(program, "drop_obj", kReasonObjNull);
        return;
    }
    obj_drop(target, item);
}

void op_pickup_obj(ScriptProgram* program) {
    OpArg a[1];
    if (!intextra_args(program, 0x80D6, a)) return;
    Object* item = object_arg(a[0]);
    // A null item ends the opcode without a message, while a missing record or target is reported.
    if (item == nullptr) return;
    ScriptRecord* record = intextra_record(program);
    if (record == nullptr) {
        intextra_soft_error(program, "pickup_obj", kReasonNoSid);
        return;
    }
    // As in op_drop_obj(), the acting object is the record's target.
    Object* target = scr_obj_deref(record->target);
    if (target == nullptr) {
        intextra_soft_error(program, "pickup_obj", kReasonObjNull);
        return;
    }
    action_pick_up(target, item);
}

void op_use_obj(ScriptProgram* program) {
    OpArg a[1];
    if (!intextra_args(program, 0x80DB, a)) return;
    Object* obj = object_arg(a[0]);
    ScriptRecord* record = intextra_record(program);
    // A program without a record and a target that no longer exists both become null, so the one
    // test below covers them.
    Object* target = record != nullptr ? scr_obj_deref(record->target) : nullptr;
    // Map scripts have no self to use it through.
    Object* self = scr_find_obj_from_program(program);
    if (obj == nullptr || target == nullptr || self == nullptr) {
        intextra_soft_error(program, "use_obj", kReasonObjNull);
        return;
    }
    // The kind of self decides who acts. A self that is no critter uses the object directly
    // through obj_use(); for a critter the action goes through action_use_object() with the
    // record's target as the user.
    if (!critter_is_critter(self)) {
        obj_use(self, obj);
    } else {
        action_use_object(target, obj);
    }
}

void op_use_obj_on_obj(ScriptProgram* program) {
    OpArg a[2];
    if (!intextra_args(program, 0x8145, a)) return;
    Object* item = object_arg(a[0]);
    Object* target = object_arg(a[1]);
    // The record is tested first, so a program without one counts as having no self and is
    // reported below.
    Object* self = intextra_record(program) != nullptr ? scr_find_obj_from_program(program) : nullptr;
    if (item == nullptr || target == nullptr || self == nullptr) {
        intextra_soft_error(program, "use_obj_on_obj", kReasonObjNull);
        return;
    }
    // Self is the user in both branches, unlike in op_use_obj(); only a critter goes through the
    // action call.
    if (!critter_is_critter(self)) {
        obj_use_item_on_consume(self, target, item);
    } else {
        action_use_item_on(self, target, item);
    }
}
