// Game opcodes: questions about objects and their prototypes, creating,
// destroying, moving and hiding objects, light, doors and locks, and whether
// one critter perceives another.
#include <cstring>
#include <string>

#include "game/game.h"
#include "game/intface.h"
#include "game/loadsave.h"
#include "platform/video/rect.h"
#include "rules/combat.h"
#include "rules/combat_ai.h"
#include "rules/item.h"
#include "script/intextra.h"
#include "script/obj_ref.h"
#include "script/scripts.h"
#include "world/anim.h"
#include "world/anim_path.h"
#include "world/door.h"
#include "world/map.h"
#include "world/object.h"
#include "world/object_action.h"
#include "world/object_draw.h"
#include "world/object_place.h"
#include "world/proto.h"
#include "world/tile.h"

namespace {

// Where a destroyed self object held in an inventory waits, hidden.
constexpr int kHoldingTile = 1;
// Together with the holding tile this gives a real map position, so the object still exists while
// its script finishes.
constexpr int kHoldingElevation = 0;
// Straight lines of the sight test stop at the first blocking object.
constexpr int kSightSpacing = 16;
// Placement by script asks for a hex the player can reach.
constexpr int kPlacementReachable = 1;

// The last name op_obj_name gave, kept as a copy.
std::string g_lastName = "<Critter>";

// The result can be null when the script's value names no object, so callers test it before
// reading any field.
Object* object_arg(const OpArg& arg) {
    return scr_obj_deref(arg.value);
}

// Accepts null, which lets callers combine it with other tests without a separate check.
bool is_critter(Object* obj) {
    return obj != nullptr && pid_kind(obj->pid) == kProtoCritter;
}

// Script type of a created object's script, by its pid kind.
int script_type_of(int32_t pid) {
    switch (pid_kind(pid)) {
        case kProtoCritter:
            return kScriptTypeCritter;
        case kProtoItem:
        case kProtoScenery:
            return kScriptTypeItem;
        // A pid of any other kind still gets a script type instead of being refused.
        default:
            return kScriptTypeSystem;
    }
}

// Called after something leaves the player's inventory, since it may have been in a hand. The
// first argument drops to 0 while the game interface is disabled.
void refresh_player_hands() {
    intface_update_items(game_ui_is_disabled() ? 0 : 1, -1, -1);
}

// Destroys obj, or for a held object takes up to count of it out of its
// outermost holder first (count < 0: all of it). The running program's own
// self object is hidden instead of destroyed. Returns the number taken out
// of an inventory.
int destroy(ScriptProgram* program, Object* obj, int count) {
    // Worked out first, because after obj_destroy the pointer can no longer be relied on, and the
    // answer is needed again at the end.
    const bool self = obj == scr_find_obj_from_program(program);
    int removed = 0;
    {
        // Lives until the inner block closes, early return included, so it is gone before the halt
        // flag is set on the program below.
        IntextraBlocked blocked(program);
        // Must come before the object is taken away, so that combat doesn't keep a critter that no
        // longer exists.
        if (is_critter(obj)) combat_remove_critter(obj);
        Object* holder = obj_outermost_owner(obj);
        if (holder != nullptr) {
            const int held = item_quantity_in_inven(holder, obj);
            // With 5 held, a count of 3 takes 3, a count of 9 is cut to 5, and -1 takes all 5. A
            // count of 0 leaves n at 0 and the function returns without touching the inventory or
            // halting the program.
            const int n = count < 0 || count > held ? held : count;
            if (n <= 0 || item_remove_count(holder, obj, n) == -1) return 0;
            removed = n;
            if (holder == obj_dude) refresh_player_hands();
            // Once out of the inventory the object has no place, so it is put on the map before
            // being hidden or destroyed. The rectangle isn't wanted, as nothing is redrawn for it.
            obj_place_on_tile(obj, kHoldingTile, kHoldingElevation, nullptr);
            if (self) {
                // The running script still refers to this object, so it stays in memory but is
                // neither drawn nor saved. Clearing sid cuts the object's link to its script.
                obj->flags |= OBJECT_HIDDEN | OBJECT_NO_SAVE;
                obj->sid = -1;
            } else {
                // Animations go first, because a pending one would otherwise still refer to the
                // destroyed object.
                anim_clear(obj);
                obj_destroy(obj, nullptr);
            }
        } else {
            anim_clear(obj);
            Rect rect{};
            // The screen area has to be read while the object exists; afterwards there is nothing
            // left to measure.
            obj_screen_rect(obj, &rect);
            if (obj_destroy(obj, nullptr) == 0) tile_redraw_rect(&rect, map_elevation);
        }
    }
    // A program whose own object has been destroyed or hidden must not run on. The flag is set
    // after the work above, so the removal is complete by then.
    if (self) program->flags |= kProgramHalted;
    return removed;
}

}  // namespace

// A null object is reported and leaves the stored name alone, so the script gets the name from the
// previous call, or the initial text if there was none.
void op_obj_name(ScriptProgram* program) {
    OpArg a[1];
    if (!intextra_args(program, 0x80A4, a)) return;
    Object* obj = object_arg(a[0]);
    if (obj == nullptr) {
        intextra_soft_error(program, "obj_name", kReasonObjNull);
    } else {
        const char* name = obj_display_name(obj);
        // The copy keeps the text valid for the push below whatever happens to the buffer behind
        // name. A missing name becomes empty text rather than a null pointer, which std::string
        // can't take.
        g_lastName = name != nullptr ? name : "";
    }
    intextra_push_string(program, g_lastName.c_str());
}

void op_item_subtype(ScriptProgram* program) {
    OpArg a[1];
    if (!intextra_args(program, 0x80C9, a)) return;
    Object* obj = object_arg(a[0]);
    int32_t result = -1;
    Proto* proto = nullptr;
    // The tests run in this order so the pid is read only from a real object. Null, a non-item and
    // an item without a prototype all give -1, with no report.
    if (obj != nullptr && pid_kind(obj->pid) == kProtoItem && proto_ptr(obj->pid, &proto) != -1) {
        result = item_kind_of(obj);
    }
    intextra_push_int(program, result);
}

void op_obj_on_screen(ScriptProgram* program) {
    OpArg a[1];
    if (!intextra_args(program, 0x8150, a)) return;
    Object* obj = object_arg(a[0]);
    int32_t result = 0;
    if (obj == nullptr) {
        intextra_soft_error(program, "obj_on_screen", kReasonObjNull);
    } else if (obj->elevation == map_elevation) {
        // The screen is taken as a fixed 640 by 480 area. Touching it partly is enough: a return
        // of 0 from rect_intersect means the two overlap.
        static const Rect kScreen{0, 0, 640, 480};
        Rect rect{};
        Rect common{};
        obj_screen_rect(obj, &rect);
        if (rect_intersect(&rect, &kScreen, &common) == 0) result = 1;
    }
    intextra_push_int(program, result);
}

// Pushes one value on every path after the arguments are read: the new object, or 0 when nothing
// was created.
void op_create_object(ScriptProgram* program) {
    OpArg a[4];
    if (!intextra_args(program, 0x80B7, a)) return;
    const int32_t pid = a[0].value;
    const int32_t tile = a[1].value;
    const int32_t elevation = a[2].value;
    const int32_t script = a[3].value;
    // Refused for every kind of object, not just critters, while a game is loading.
    if (IsLoadingGame()) {
        intextra_debug("\nError: attempt to Create critter in load/save-game: %s!", program->name);
        intextra_push_int(program, 0);
        return;
    }
    if (pid == 0) {
        intextra_debug("\nError: attempt to Create critter With PID of 0: %s!", program->name);
        intextra_push_int(program, 0);
        return;
    }
    Proto* proto = nullptr;
    Object* obj = nullptr;
    // The prototype comes first because its fid is needed to create the object.
    if (proto_ptr(pid, &proto) == -1 || obj_create(&obj, proto->common.fid, pid) == -1) {
        intextra_push_int(program, 0);
        return;
    }
    Rect rect{};
    // A tile of -1 means tile 0 here. A failed move only skips the redraw; the object is kept and
    // still handed to the script.
    if (obj_move_to_tile(obj, tile == -1 ? 0 : tile, elevation, &rect) == 0) {
        tile_redraw_rect(&rect, obj->elevation);
    }
    if (script != -1) {
        // Creation may already have attached a script, which has to be removed before another
        // takes its place. A script argument of -1 skips all this and keeps whatever creation
        // gave. The removal comes before the row check, so a row outside the list leaves the
        // object with no script.
        if (obj->sid != -1) {
            scr_remove(obj->sid);
            obj->sid = -1;
        }
        // Rows of scripts.lst count from 1 here.
        if (script < 1 || script > scr_lst_count()) {
            intextra_debug("\nError: %s: create_object: no script %d in the script list!", program->name, script);
        } else {
            // The script argument counts from 1 and the list from 0, so row 1 becomes index 0.
            obj_new_sid_inst(obj, script_type_of(pid), script - 1);
        }
    }
    intextra_push_object(program, obj);
}

// Pushes no result on any path. Critters can't be destroyed while a game is loading, but other
// objects can.
void op_destroy_object(ScriptProgram* program) {
    OpArg a[1];
    if (!intextra_args(program, 0x80F4, a)) return;
    Object* obj = object_arg(a[0]);
    if (obj == nullptr) {
        intextra_soft_error(program, "destroy_object", kReasonObjNull);
        return;
    }
    if (is_critter(obj) && IsLoadingGame()) {
        intextra_debug("\nError: attempt to destroy critter in load/save-game: %s!", program->name);
        return;
    }
    // The negative count asks for the whole stack when the object is held.
    destroy(program, obj, -1);
}

void op_destroy_mult_objs(ScriptProgram* program) {
    OpArg a[2];
    if (!intextra_args(program, 0x8144, a)) return;
    Object* obj = object_arg(a[0]);
    const int32_t count = a[1].value;
    if (obj == nullptr) {
        intextra_soft_error(program, "destroy_mult_objs", kReasonObjNull);
        intextra_push_int(program, 0);
        return;
    }
    // A held stack only ever loses a positive count.
    int removed = 0;
    // An object nobody holds is destroyed whatever the count, and the answer is then 0, since only
    // items taken from an inventory are counted. For a held one the test keeps a negative count
    // from being read as the whole stack.
    if (obj_outermost_owner(obj) == nullptr || count > 0) removed = destroy(program, obj, count);
    intextra_push_int(program, removed);
}

void op_move_to(ScriptProgram* program) {
    OpArg a[3];
    if (!intextra_args(program, 0x80B6, a)) return;
    Object* obj = object_arg(a[0]);
    const int32_t tile = a[1].value;
    const int32_t elevation = a[2].value;
    if (obj == nullptr) {
        intextra_soft_error(program, "move_to", kReasonObjNull);
        intextra_push_int(program, -1);
        return;
    }
    int result;
    Rect rect{};
    if (obj == obj_dude) {
        // The scroll restrictions could keep the view from centering on the player's new tile, so
        // they are lifted for the move. Their earlier state is remembered and only those that were
        // on are switched back on.
        const bool limit = tile_scroll_limit_enabled();
        const bool blocking = tile_scroll_blocking_enabled();
        tile_scroll_limit_off();
        tile_scroll_blocking_off();
        result = obj_move_to_tile(obj, tile, elevation, &rect);
        // Centers on the tile the player really stands on, and only when the move succeeded.
        if (result == 0) tile_set_center(obj->tile, 1);
        if (limit) tile_scroll_limit_on();
        if (blocking) tile_scroll_blocking_on();
    } else {
        Rect before{};
        // The old position must be measured before the move. Joined with the new rectangle, it
        // lets one redraw erase the object where it was and show it where it is.
        obj_screen_rect(obj, &before);
        // Changing elevation takes a critter out of combat; a move within the same elevation
        // leaves it in.
        if (is_critter(obj) && obj->elevation != elevation) combat_remove_critter(obj);
        result = obj_move_to_tile(obj, tile, elevation, &rect);
        if (result == 0) {
            rect_union(&before, &rect, &rect);
            tile_redraw_rect(&rect, map_elevation);
        }
    }
    intextra_push_int(program, result);
}

void op_critter_attempt_placement(ScriptProgram* program) {
    OpArg a[3];
    if (!intextra_args(program, 0x80FF, a)) return;
    Object* obj = object_arg(a[0]);
    const int32_t tile = a[1].value;
    const int32_t elevation = a[2].value;
    if (obj == nullptr) {
        intextra_soft_error(program, "critter_attempt_placement", kReasonObjNull);
        intextra_push_int(program, -1);
        return;
    }
    if (is_critter(obj) && obj->elevation != elevation) combat_remove_critter(obj);
    // The object is parked on tile 0 of the wanted elevation, so it is off its old hex when the
    // search for a free one begins. This step's own result is ignored; the script gets the result
    // of the placement.
    obj_move_to_tile(obj, 0, elevation, nullptr);
    intextra_push_int(program, obj_attempt_placement(obj, tile, elevation, kPlacementReachable));
}

// A second argument other than 0 hides the object and 0 shows it. Asking for the state it is
// already in changes nothing, and no result is pushed.
void op_set_obj_visibility(ScriptProgram* program) {
    OpArg a[2];
    if (!intextra_args(program, 0x80E3, a)) return;
    Object* obj = object_arg(a[0]);
    if (obj == nullptr) {
        intextra_soft_error(program, "set_obj_visibility", kReasonObjNull);
        return;
    }
    if (IsLoadingGame()) {
        intextra_debug("Error: attempt to set_obj_visibility in load/save-game: %s!", program->name);
        return;
    }
    Rect rect{};
    if (a[1].value != 0) {
        if ((obj->flags & OBJECT_HIDDEN) != 0) return;
        // During combat an object can carry an outline, which would otherwise stay behind when the
        // object vanishes.
        if (combat_is_running()) {
            obj_outline_hide(obj, nullptr);
            obj_outline_clear(obj, nullptr);
        }
        if (obj_hide(obj, &rect) == -1) return;
        // A critter that can't be seen shouldn't block its hex either. The flag is set only after
        // hiding worked, and the branch below clears it when the critter is shown again.
        if (is_critter(obj)) obj->flags |= OBJECT_NO_BLOCK;
    } else {
        if ((obj->flags & OBJECT_HIDDEN) == 0) return;
        if (is_critter(obj)) obj->flags &= ~OBJECT_NO_BLOCK;
        if (obj_unhide(obj, &rect) == -1) return;
    }
    tile_redraw_rect(&rect, obj->elevation);
}

void op_obj_can_see_obj(ScriptProgram* program) {
    OpArg a[2];
    if (!intextra_args(program, 0x80DC, a)) return;
    Object* viewer = object_arg(a[0]);
    Object* target = object_arg(a[1]);
    int32_t result = 0;
    if (viewer == nullptr || target == nullptr) {
        intextra_soft_error(program, "obj_can_see_obj", kReasonObjNull);
    } else if (target->tile != -1 && viewer->tile != -1 && ai_can_notice(viewer, target)) {
        // Starts as the viewer, so the answer stays 0 unless the path stops at the target itself.
        // With a wall between the two, the path reports the wall and the comparison fails.
        Object* blocker = viewer;
        anim_make_straight_path(viewer, viewer->tile, target->tile, nullptr, &blocker, kSightSpacing);
        if (blocker == target) result = 1;
    }
    intextra_push_int(program, result);
}

void op_obj_can_hear_obj(ScriptProgram* program) {
    OpArg a[2];
    if (!intextra_args(program, 0x80F5, a)) return;
    Object* first = object_arg(a[0]);
    Object* second = object_arg(a[1]);
    // Null objects give 0 without a report, unlike in obj_can_see_obj. The elevations must match
    // and both need a tile; no path is traced, so walls don't matter at this level. It is the
    // second object whose notice of the first is tested.
    const bool hears = first != nullptr && second != nullptr && first->elevation == second->elevation &&
                       first->tile != -1 && second->tile != -1 && ai_can_notice(second, first);
    intextra_push_int(program, hears ? 1 : 0);
}

namespace {

// The lock and door opcodes: one object, a question or an action.
struct DoorOpcode {
    int32_t opcode;
    const char* name;
    // Each row fills either ask or act and leaves the other null; door_opcode uses that to tell a
    // question from an action.
    bool (*ask)(Object*);
    int (*act)(Object*);
};

// The functions below pick rows by position, so the order must match their indexes: op_obj_open
// passes 4 and gets the row for 0x8131. A row inserted in the middle would shift every later
// opcode.
const DoorOpcode kDoorOpcodes[] = {
    {0x812D, "obj_is_locked", obj_is_locked, nullptr},
    {0x812E, "obj_lock", nullptr, obj_lock},
    {0x812F, "obj_unlock", nullptr, obj_unlock},
    {0x8130, "obj_is_open", obj_is_open, nullptr},
    {0x8131, "obj_open", nullptr, obj_open},
    {0x8132, "obj_close", nullptr, obj_close},
};

void door_opcode(ScriptProgram* program, int index) {
    const DoorOpcode& row = kDoorOpcodes[index];
    OpArg a[1];
    if (!intextra_args(program, row.opcode, a)) return;
    Object* obj = object_arg(a[0]);
    if (obj == nullptr) intextra_soft_error(program, row.name, kReasonObjNull);
    if (row.ask != nullptr) {
        // A question pushes an answer even for a null object, namely 0. An action pushes nothing,
        // and what act returns is dropped.
        intextra_push_int(program, obj != nullptr && row.ask(obj) ? 1 : 0);
    } else if (obj != nullptr) {
        row.act(obj);
    }
}

}  // namespace

void op_obj_is_locked(ScriptProgram* program) {
    door_opcode(program, 0);
}

void op_obj_lock(ScriptProgram* program) {
    door_opcode(program, 1);
}

void op_obj_unlock(ScriptProgram* program) {
    door_opcode(program, 2);
}

void op_obj_is_open(ScriptProgram* program) {
    door_opcode(program, 3);
}

void op_obj_open(ScriptProgram* program) {
    door_opcode(program, 4);
}

void op_obj_close(ScriptProgram* program) {
    door_opcode(program, 5);
}

void op_jam_lock(ScriptProgram* program) {
    OpArg a[1];
    if (!intextra_args(program, 0x814D, a)) return;
    obj_jam_lock(object_arg(a[0]));
}

void op_obj_pid(ScriptProgram* program) {
    OpArg a[1];
    if (!intextra_args(program, 0x8100, a)) return;
    Object* obj = object_arg(a[0]);
    if (obj == nullptr) intextra_soft_error(program, "obj_pid", kReasonObjNull);
    intextra_push_int(program, obj != nullptr ? obj->pid : -1);
}

// Reads the art type from bits 24 to 27 of the fid, not the kind in the pid. A fid of 0x01000005
// gives 1. Null gives -1 without a report.
void op_obj_type(ScriptProgram* program) {
    OpArg a[1];
    if (!intextra_args(program, 0x80C8, a)) return;
    Object* obj = object_arg(a[0]);
    intextra_push_int(program, obj != nullptr ? (obj->fid >> 24) & 0xF : -1);
}

void op_tile_num(ScriptProgram* program) {
    OpArg a[1];
    if (!intextra_args(program, 0x80D4, a)) return;
    Object* obj = object_arg(a[0]);
    if (obj == nullptr) intextra_soft_error(program, "tile_num", kReasonObjNull);
    intextra_push_int(program, obj != nullptr ? obj->tile : -1);
}

// The 0 given for a null object is also a valid elevation, so only the reported error tells the
// two apart.
void op_elevation(ScriptProgram* program) {
    OpArg a[1];
    if (!intextra_args(program, 0x80EC, a)) return;
    Object* obj = object_arg(a[0]);
    if (obj == nullptr) intextra_soft_error(program, "elevation", kReasonObjNull);
    intextra_push_int(program, obj != nullptr ? obj->elevation : 0);
}

void op_obj_art_fid(ScriptProgram* program) {
    OpArg a[1];
    if (!intextra_args(program, 0x8149, a)) return;
    Object* obj = object_arg(a[0]);
    if (obj == nullptr) intextra_soft_error(program, "obj_art_fid", kReasonObjNull);
    intextra_push_int(program, obj != nullptr ? obj->fid : 0);
}

// Takes a fid rather than an object and extracts bits 16 to 23: 0x01140005 gives 0x14, which is
// 20.
void op_art_anim(ScriptProgram* program) {
    OpArg a[1];
    if (!intextra_args(program, 0x814A, a)) return;
    intextra_push_int(program, (a[0].value >> 16) & 0xFF);
}

void op_proto_data(ScriptProgram* program) {
    OpArg a[2];
    if (!intextra_args(program, 0x8104, a)) return;
    ProtoDataMemberValue value{};
    // The returned kind says which field of value was filled, and so whether the script receives
    // an integer or text. Any other kind becomes the integer 0.
    int kind = proto_data_member(a[0].value, a[1].value, &value);
    if (kind == 1) {
        intextra_push_int(program, value.integer);
    } else if (kind == 2) {
        intextra_push_string(program, value.text);
    } else {
        intextra_push_int(program, 0);
    }
}

void op_obj_set_light_level(ScriptProgram* program) {
    OpArg a[3];
    if (!intextra_args(program, 0x8107, a)) return;
    Object* obj = object_arg(a[0]);
    if (obj == nullptr) {
        intextra_soft_error(program, "obj_set_light_level", kReasonObjNull);
        return;
    }
    int64_t intensity = static_cast<int64_t>(a[1].value) * 65636 / 100;
    // The product was formed in 64 bits, so a huge percentage can't overflow there; it is limited
    // here so that the cast to int below keeps the value.
    if (intensity > INT32_MAX) intensity = INT32_MAX;
    if (intensity < INT32_MIN) intensity = INT32_MIN;
    Rect rect{};
    if (obj_set_light_params(obj, a[2].value, static_cast<int>(intensity), &rect) == -1) return;
    tile_redraw_rect(&rect, obj->elevation);
}
