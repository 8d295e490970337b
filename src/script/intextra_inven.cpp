// Game opcodes: inventories, items and money.
#include <cstdint>

#include "game/game.h"
#include "game/intface.h"
#include "rules/critter.h"
#include "rules/item.h"
#include "screens/inven.h"
#include "script/intextra.h"
#include "script/obj_ref.h"
#include "world/object.h"
#include "world/art.h"
#include "world/map.h"
#include "world/object_place.h"
#include "world/proto.h"
#include "world/tile.h"

namespace {

// Where a removed item waits until the script places it.
constexpr int kHoldingTile = 1;
constexpr int kHoldingElevation = 0;
constexpr int32_t kLargeCount = 100000;
constexpr int32_t kLargeCountTaken = 500;
// The marks on an item that tell which slot it occupies. Removal code reads them beforehand,
// because they decide whether looks and hands need refreshing.
constexpr int32_t kSlotMarks = OBJECT_IN_LEFT_HAND | OBJECT_IN_RIGHT_HAND | OBJECT_WORN;
constexpr int kInvenCmdsIndexPtr = 13;

Object* object_arg(const OpArg& arg) {
    return scr_obj_deref(arg.value);
}

// True when item is who or holds who somewhere inside it.
bool contains(Object* item, Object* who) {
    // Climbs from who through its owners, so the test covers any depth: with a bag in a chest,
    // contains(chest, bag) meets the chest on the second step. The climb ends at an object without
    // an owner, so ownership must never form a loop.
    for (Object* at = who; at != nullptr; at = at->owner) {
        if (at == item) return true;
    }
    return false;
}

// An item that belongs to someone, or that would end up inside itself, is
// refused with the attached line.
bool refuse_attached(ScriptProgram* program, const char* name, Object* who, Object* item) {
    // An item without an owner can still be the wrong one: putting a bag into a pouch that lies in
    // that same bag passes the first test, and only the second one catches it.
    if (item->owner == nullptr && !contains(item, who)) return false;
    intextra_soft_error(program, name, kReasonFollows);
    intextra_debug(" Item was already attached to something else!");
    return true;
}

void add_to_inven(Object* who, Object* item, int quantity) {
    // A failed add returns before the map is touched, so the item stays where it was.
    if (item_add(who, item, quantity) != 0) return;
    Rect rect{};
    if (obj_take_off_map(item, &rect) == 0) tile_redraw_rect(&rect, item->elevation);
}

void refresh_player_hands() {
    // The first argument drops to 0 while the interface is disabled. Both item states are given as
    // -1, where critter_injure passes the present ones.
    intface_update_items(game_ui_is_disabled() ? 0 : 1, -1, -1);
}

}  // namespace

void op_add_obj_to_inven(ScriptProgram* program) {
    OpArg a[2];
    if (!intextra_args(program, 0x80D8, a)) return;
    Object* who = object_arg(a[0]);
    Object* item = object_arg(a[1]);
    // A reference that gives null makes the call do nothing, without a report.
    if (who == nullptr || item == nullptr) return;
    if (refuse_attached(program, "add_obj_to_inven", who, item)) return;
    add_to_inven(who, item, 1);
}

void op_add_mult_objs_to_inven(ScriptProgram* program) {
    OpArg a[3];
    if (!intextra_args(program, 0x8116, a)) return;
    Object* who = object_arg(a[0]);
    Object* item = object_arg(a[1]);
    int32_t count = a[2].value;
    if (who == nullptr || item == nullptr) return;
    if (refuse_attached(program, "add_mult_objs_to_inven", who, item)) return;
    // Zero passes through unchanged. Large counts are not cut to the limit but well below it:
    // 99999 stays as it is, while 100000 becomes 500.
    if (count < 0) count = 1;
    if (count >= kLargeCount) count = kLargeCountTaken;
    add_to_inven(who, item, count);
}

void op_rm_mult_objs_from_inven(ScriptProgram* program) {
    OpArg a[3];
    if (!intextra_args(program, 0x8117, a)) return;
    Object* who = object_arg(a[0]);
    Object* item = object_arg(a[1]);
    int32_t count = a[2].value;
    // Nothing is removed in these cases, but the script still needs its result, so 0 is pushed.
    if (who == nullptr || item == nullptr || count <= 0) {
        intextra_push_int(program, 0);
        return;
    }
    int32_t held = item_quantity_in_inven(who, item);
    // Capped at what is held: asking for 10 when 4 are held makes this 4, which is also the number
    // pushed at the end.
    int32_t n = count < held ? count : held;
    if (n > 0) {
        // Read before the removal, which may clear the marks.
        const int32_t marks = item->flags & kSlotMarks;
        if (item_remove_count(who, item, n) == 0) {
            obj_place_on_tile(item, kHoldingTile, kHoldingElevation, nullptr);
            if (marks != 0 && who == obj_dude) refresh_player_hands();
        }
    }
    intextra_push_int(program, n > 0 ? n : 0);
}

void op_critter_inven_obj(ScriptProgram* program) {
    OpArg a[2];
    if (!intextra_args(program, 0x8106, a)) return;
    Object* who = object_arg(a[0]);
    int32_t what = a[1].value;
    if (who == nullptr) {
        intextra_soft_error(program, "critter_inven_obj", kReasonObjNull);
        intextra_push_int(program, 0);
        return;
    }
    if (!critter_is_critter(who)) {
        intextra_soft_error(program, "critter_inven_obj", kReasonFollows);
        intextra_debug("  Not a critter!");
        intextra_push_int(program, 0);
        return;
    }
    const bool player = who == obj_dude;
    switch (what) {
    // The one code answered with a number; 0, 1 and 2 push an object or null, and any other code,
    // -1 included, ends in the default branch.
    case -2:
        intextra_push_int(program, who->inventory.length);
        return;
    case 0:
        intextra_push_object(program, inven_worn(who));
        return;
    case 1:
        // For the player an item counts only while its hand is the current one on the interface:
        // with the left hand current, code 1 gives null and code 2 gives the left item. Other
        // critters are simply asked for the hand named.
        intextra_push_object(program,
                             !player || intface_get_current_hand() == kInterfaceHandRight ? inven_right_hand(who)
                                                                                          : nullptr);
        return;
    case 2:
        intextra_push_object(program,
                             !player || intface_get_current_hand() == kInterfaceHandLeft ? inven_left_hand(who)
                                                                                         : nullptr);
        return;
    default:
        intextra_debug("script error: %s: Error in critter_inven_obj -- wrong type!", program->name);
        intextra_push_int(program, 0);
        return;
    }
}

void op_inven_cmds(ScriptProgram* program) {
    OpArg a[3];
    if (!intextra_args(program, 0x8109, a)) return;
    Object* obj = object_arg(a[0]);
    Object* found = nullptr;
    if (obj == nullptr) {
        intextra_soft_error(program, "inven_cmds", kReasonObjNull);
    } else if (a[1].value == kInvenCmdsIndexPtr) {
        found = inven_index_ptr(obj, a[2].value);
    }
    intextra_push_object(program, found);
}

void op_obj_carrying_pid_obj(ScriptProgram* program) {
    OpArg a[2];
    if (!intextra_args(program, 0x810D, a)) return;
    Object* who = object_arg(a[0]);
    Object* found = nullptr;
    if (who == nullptr) {
        intextra_soft_error(program, "obj_carrying_pid_obj", kReasonObjNull);
    } else {
        found = item_find_pid_deep(who, a[1].value);
    }
    intextra_push_object(program, found);
}

void op_obj_is_carrying_obj_pid(ScriptProgram* program) {
    OpArg a[2];
    if (!intextra_args(program, 0x80BA, a)) return;
    Object* who = object_arg(a[0]);
    // Also pushed after the null report, so the number alone does not show whether the object was
    // missing or just lacks the item.
    int32_t count = 0;
    if (who == nullptr) {
        intextra_soft_error(program, "obj_is_carrying_obj_pid", kReasonObjNull);
    } else {
        count = item_count_pid_deep(who, a[1].value);
    }
    intextra_push_int(program, count);
}

void op_item_caps_total(ScriptProgram* program) {
    OpArg a[1];
    if (!intextra_args(program, 0x8138, a)) return;
    Object* obj = object_arg(a[0]);
    int32_t total = 0;
    if (obj == nullptr) {
        intextra_soft_error(program, "item_caps_total", kReasonObjNull);
    } else {
        total = item_money_total(obj);
    }
    intextra_push_int(program, total);
}

void op_item_caps_adjust(ScriptProgram* program) {
    OpArg a[2];
    if (!intextra_args(program, 0x8139, a)) return;
    Object* obj = object_arg(a[0]);
    // Stays -1 when the object is missing; otherwise the script receives whatever
    // item_money_adjust returns.
    int32_t result = -1;
    if (obj == nullptr) {
        intextra_soft_error(program, "item_caps_adjust", kReasonObjNull);
    } else {
        result = item_money_adjust(obj, a[1].value);
    }
    intextra_push_int(program, result);
}

// Brings a critter's picture into line with the loss of an item it held or wore. slot_flags must
// be the marks from before the removal, as the item may no longer have them. Without a hand mark
// the item is treated as armour, so op_rm_obj_from_inven calls this only when some mark was set.
void intextra_critter_item_removed(Object* critter, Object* item, int32_t slot_flags) {
    if (critter == nullptr) return;
    const bool player = critter == obj_dude;
    if (player) refresh_player_hands();
    Fid fid = critter->fid;
    bool changed = false;
    if ((slot_flags & (OBJECT_IN_LEFT_HAND | OBJECT_IN_RIGHT_HAND)) != 0) {
        // Only the player can have the left hand as the current one; for other critters the right
        // hand counts.
        const int hand = player ? intface_get_current_hand() : kInterfaceHandRight;
        const int32_t mark = hand == kInterfaceHandLeft ? OBJECT_IN_LEFT_HAND : OBJECT_IN_RIGHT_HAND;
        const bool weapon_shown = ((fid >> 12) & 0xF) != 0;
        // A weapon is showing and the lost item was not in the hand that counts, so the picture is
        // still right. With the left hand current, for example, losing the right item ends here.
        if ((slot_flags & mark) == 0 && weapon_shown) return;
        // Clears the weapon code in bits 12 to 15 and keeps the rest: 0x01003005 becomes
        // 0x01000005.
        fid = static_cast<Fid>(static_cast<uint32_t>(fid) & ~0xF000u);
        changed = true;
    } else {
        if (player) {
            // Puts the body number of art_player_body into the low 12 bits and keeps the others,
            // the weapon code among them. Critters other than the player keep their fid on this
            // branch and leave at the changed test.
            fid = static_cast<Fid>((static_cast<uint32_t>(fid) & ~0xFFFu) |
                                   (static_cast<uint32_t>(art_player_body) & 0xFFFu));
            changed = true;
        }
        inven_apply_armor_change(critter, item, nullptr);
    }
    if (!changed) return;
    Rect rect{};
    if (obj_set_fid(critter, fid, &rect) == 0) tile_redraw_rect(&rect, map_elevation);
}

void op_rm_obj_from_inven(ScriptProgram* program) {
    OpArg a[2];
    if (!intextra_args(program, 0x80D9, a)) return;
    Object* who = object_arg(a[0]);
    Object* item = object_arg(a[1]);
    if (who == nullptr || item == nullptr) return;
    // Must come before item_remove_count, after which the marks may be gone.
    const int32_t marks = item->flags & kSlotMarks;
    if (item_remove_count(who, item, 1) != 0) return;
    Rect rect{};
    if (obj_place_on_tile(item, kHoldingTile, kHoldingElevation, &rect) == 0) {
        tile_redraw_rect(&rect, item->elevation);
    }
    // Runs once the item is out, so the refresh no longer finds it in its slot.
    if (marks != 0) intextra_critter_item_removed(who, item, marks);
}

void op_move_obj_inven_to_obj(ScriptProgram* program) {
    OpArg a[2];
    if (!intextra_args(program, 0x8147, a)) return;
    Object* from = object_arg(a[0]);
    Object* to = object_arg(a[1]);
    if (from == nullptr || to == nullptr) {
        intextra_soft_error(program, "move_obj_inven_to_obj", kReasonObjNull);
        return;
    }
    // Moving into itself, or into something it holds, would make a loop.
    if (from == to) return;
    Object* keep = nullptr;
    int keep_quantity = 0;
    int32_t keep_marks = 0;
    // The target may sit inside the source. The item held directly by the source that leads to it
    // is then set aside, since moving that item would put the target inside itself. If from holds
    // a chest, the chest holds a bag and the bag is the target, the loop ends with keep as the
    // chest.
    if (contains(from, to)) {
        for (Object* at = to; at != nullptr && at->owner != nullptr; at = at->owner) {
            if (at->owner == from) keep = at;
        }
        if (keep == nullptr) return;
        // The whole stack is set aside, and quantity and marks are remembered so that it can be
        // put back as it was.
        keep_quantity = item_quantity_in_inven(from, keep);
        keep_marks = keep->flags & kSlotMarks;
        if (item_remove_count(from, keep, keep_quantity) != 0) return;
    }
    const bool player = from == obj_dude;
    // Looked up before the move, because the armour is no longer worn by from afterwards.
    Object* armour = player ? inven_worn(from) : nullptr;
    if (!player) {
        Object* right = inven_right_hand(from);
        if (right != nullptr) {
            // Called ahead of the move, while the item still has its marks, so that the weapon
            // disappears from the critter's picture.
            intextra_critter_item_removed(from, right, right->flags & (OBJECT_IN_LEFT_HAND | OBJECT_IN_RIGHT_HAND));
        }
    }
    item_move_all(from, to);
    // Marks go back only if the add succeeded, so an item that is not held does not claim a slot.
    if (keep != nullptr && item_add(from, keep, keep_quantity) == 0) keep->flags |= keep_marks;
    if (player) {
        // These steps need the emptied inventory: first the worn armour's effect is updated, then
        // the player's art is chosen, and last the hands are refreshed.
        if (armour != nullptr) inven_apply_armor_change(obj_dude, armour, nullptr);
        proto_player_pick_art();
        refresh_player_hands();
    }
}
