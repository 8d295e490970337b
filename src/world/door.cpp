// Doors, containers and locks.
#include "world/door.h"

#include "game/display.h"
#include "game/gsound.h"
#include "platform/video/rect.h"
#include "script/scripts.h"
#include "world/anim.h"
#include "world/art.h"
#include "world/light.h"
#include "world/message.h"
#include "world/object.h"
#include "world/object_action.h"
#include "world/object_draw.h"
#include "world/object_place.h"
#include "world/proto.h"
#include "world/tile.h"

namespace {

// The lock word of an item or scenery object; null for other kinds.
int32_t* lock_word(Object* obj) {
    if (obj == nullptr) return nullptr;
    // The lock bits sit in a different word for each kind, so the kind must be known before the
    // data is touched.
    switch (pid_kind(obj->pid)) {
        case kProtoItem:
            return &obj->data.item.updated_flags;
        case kProtoScenery:
            return &obj->data.door.open_flags;
        default:
            return nullptr;
    }
}

// True for a container item or a door.
bool is_door_or_container(Object* obj) {
    if (obj == nullptr) return false;
    const int kind = pid_kind(obj->pid);
    if (kind != kProtoItem && kind != kProtoScenery) return false;
    Proto* proto = nullptr;
    if (proto_ptr(obj->pid, &proto) == -1) return false;
    // Each kind reads its own member of the prototype, so the kind has to be settled before this
    // test.
    if (kind == kProtoItem) return proto->item.type == kItemContainer;
    return proto->scenery.type == kSceneryDoor;
}

constexpr int kSoundOpen = 0;
constexpr int kSoundClose = 1;
constexpr int kSoundLocked = 2;

// Set and cleared together when a door sequence ends. Relighting tests OBJECT_LIGHT_THRU, so a
// closed door casts a shadow and an open one does not.
constexpr int32_t kPassFlags = OBJECT_NO_BLOCK | OBJECT_LIGHT_THRU | OBJECT_SHOOT_THRU;

// The open mark lives in word 15 (a door's state word; unused by containers).
int32_t& open_mark_word(Object* obj) {
    return obj->data.door.open_flags;
}

void play_locked_sound(Object* obj) {
    const char* name = gsound_build_open_sfx_name(obj, kSoundLocked);
    if (name != nullptr) gsound_play_sfx_file(name);
}

// The text of a proto.msg message; null when it is missing.
const char* proto_message(int number) {
    MessageListItem item{};
    item.number = number;
    if (!message_search(&proto_main_message_list, &item)) return nullptr;
    return item.text;
}

// The door sequence: the open-mark step (always run when asked), the sound
// and the animation forwards or backwards, then the end procedure, which
// always runs. 0, or -1 when the sequence could not be made.
int door_sequence(Object* obj, bool opening, bool mark_always) {
    if (anim_begin(ANIM_BEGIN_RESERVED) == -1) return -1;
    // The mark is set or cleared before the animation because obj_door_anim_done decides by the
    // mark, not by the direction asked for here. If the mark step never ran, the end step puts the
    // door back in the state the old mark describes.
    const AnimCallback mark = opening ? obj_set_open_mark : obj_clear_open_mark;
    if (mark_always) {
        if (anim_reg_callback_always(obj, obj, mark, -1) == -1) return -1;
    } else {
        if (anim_reg_callback(obj, obj, mark, -1) == -1) return -1;
    }
    if (anim_reg_play_sfx(obj, gsound_build_open_sfx_name(obj, opening ? kSoundOpen : kSoundClose), -1) == -1) {
        return -1;
    }
    if (opening) {
        if (anim_reg_animate(obj, 0, 0) == -1) return -1;
    } else {
        if (anim_reg_animate_reverse(obj, 0, 0) == -1) return -1;
    }
    if (anim_reg_callback_always(obj, obj, obj_door_anim_done, -1) == -1) return -1;
    return anim_end();
}

}  // namespace

bool obj_is_open(Object* obj) {
    // The first frame after 0 already counts as open, so a door halfway through its animation is
    // open here.
    return obj != nullptr && obj->frame != 0;
}

bool obj_is_locked(Object* obj) {
    const int32_t* word = lock_word(obj);
    return word != nullptr && (*word & kLockLocked) != 0;
}

int obj_lock(Object* obj) {
    int32_t* word = lock_word(obj);
    if (word == nullptr) return -1;
    *word |= kLockLocked;
    return 0;
}

int obj_unlock(Object* obj) {
    int32_t* word = lock_word(obj);
    if (word == nullptr) return -1;
    *word &= ~kLockLocked;
    return 0;
}

int obj_jam_lock(Object* obj) {
    // Stricter than obj_lock, which takes any item or scenery. Passing this test also means the
    // kind is item or scenery, so lock_word cannot return null below.
    if (!is_door_or_container(obj)) return -1;
    *lock_word(obj) |= kLockJammed;
    return 0;
}

int obj_unjam_lock(Object* obj) {
    if (!is_door_or_container(obj)) return -1;
    *lock_word(obj) &= ~kLockJammed;
    return 0;
}

int obj_unjam_all_locks() {
    // Objects that are neither container nor door are refused by obj_unjam_lock without being
    // changed, so its -1 is ignored here.
    for (Object* obj = obj_iter_all_first(); obj != nullptr; obj = obj_iter_all_next()) obj_unjam_lock(obj);
    return 0;
}

int obj_open(Object* obj) {
    if (obj == nullptr) return -1;
    // The state is tested before the lock, so asking for an open object to be opened gives 0 even
    // when it is locked.
    if (!obj_is_open(obj)) return obj_toggle_open(obj);
    return 0;
}

int obj_close(Object* obj) {
    if (obj == nullptr) return -1;
    if (obj_is_open(obj)) return obj_toggle_open(obj);
    return 0;
}

int obj_toggle_open(Object* obj) {
    if (!is_door_or_container(obj)) return -1;
    // Comes before the jam is cleared, so a locked object keeps its jam.
    if (obj_is_locked(obj)) return -1;
    obj_unjam_lock(obj);
    // The direction comes from the current frame: frame 0 opens, any other closes. The mark step
    // is asked for as one that always runs, unlike in obj_use_door.
    return door_sequence(obj, !obj_is_open(obj), true);
}

int obj_use_door(Object* user, Object* door) {
    if (door == nullptr) return -1;
    if (obj_is_locked(door)) play_locked_sound(door);

    const int script = obj_run_script_proc(door, kProcUse, user, door);
    // -1 is a failure, 1 means the script has dealt with the use and nothing more is done, and
    // other results go on to the normal opening or closing.
    if (script == -1) return -1;
    if (script == 1) return 0;

    bool opening = true;
    if (obj_is_open(door)) {
        if (obj_blocker_at_tile(nullptr, door->tile, door->elevation) != nullptr) {
            const char* text = proto_message(597);
            if (text != nullptr) display_print(text);
            return -1;
        }
        opening = false;
    } else if ((open_mark_word(door) & kDoorOpenMark) != 0) {
        // The frame is still 0 but the mark is set, so an earlier sequence has started without
        // showing its second frame. Going on would start a second opening on top of it.
        return -1;
    }
    return door_sequence(door, opening, false);
}

int obj_use_container(void* user_parameter, Object* container) {
    auto* user = static_cast<Object*>(user_parameter);
    // The art type is checked first, so that the item member of the prototype is read only for
    // objects drawn as items.
    if (container == nullptr || obj_art_type(container) != kArtItems) return -1;
    Proto* proto = nullptr;
    if (proto_ptr(container->pid, &proto) == -1 || proto->item.type != kItemContainer) return -1;

    if (obj_is_locked(container)) {
        play_locked_sound(container);
        if (user == obj_dude) {
            const char* text = proto_message(487);
            if (text != nullptr) display_print(text);
        }
        return -1;
    }

    // Unlike for a door, an override by the script also ends with -1 here.
    if (obj_run_script_proc(container, kProcUse, user, container) != 0) return -1;

    // Taken before the animation is registered, since playing it changes the frame; the message
    // below needs the state from before the use. Unlike door_sequence this one registers no mark
    // or end step, so a container's flags and the light stay as they are.
    const bool was_open = obj_is_open(container);
    if (anim_begin(ANIM_BEGIN_RESERVED) == -1) return -1;
    if (was_open) {
        if (anim_reg_play_sfx(container, gsound_build_open_sfx_name(container, kSoundClose), 0) == -1) return -1;
        if (anim_reg_animate_reverse(container, 0, 0) == -1) return -1;
    } else {
        if (anim_reg_play_sfx(container, gsound_build_open_sfx_name(container, kSoundOpen), 0) == -1) return -1;
        if (anim_reg_animate(container, 0, 0) == -1) return -1;
    }
    if (anim_end() == -1) return -1;

    if (user == obj_dude) {
        const char* format = proto_message(was_open ? 486 : 485);
        if (format != nullptr) {
            char line[260];
            message_format(line, sizeof(line), format, obj_display_name(container));
            display_print(line);
        }
    }
    return 0;
}

int obj_set_open_mark(void* parameter, Object* object) {
    (void)object;
    auto* door = static_cast<Object*>(parameter);
    // Changes bit 0 only: for a door the locked and jammed bits share this word and must survive.
    if (door != nullptr) open_mark_word(door) |= kDoorOpenMark;
    return 0;
}

int obj_clear_open_mark(void* parameter, Object* object) {
    (void)object;
    auto* door = static_cast<Object*>(parameter);
    if (door != nullptr) open_mark_word(door) &= ~kDoorOpenMark;
    return 0;
}

int obj_door_anim_done(void* parameter, Object* object) {
    (void)object;
    auto* door = static_cast<Object*>(parameter);
    if (door == nullptr) return -1;
    Rect before{};
    // Taken before the frame and offset move, so that the final redraw also covers the place the
    // door leaves.
    obj_screen_rect(door, &before);
    const bool open = (open_mark_word(door) & kDoorOpenMark) != 0;
    // The flags must be right before obj_relight_all, which reads them to see what stops light.
    // Both come before the art is locked, so a door whose art cannot be had still blocks or lets
    // through as its mark says.
    if (open) {
        door->flags |= kPassFlags;
    } else {
        door->flags &= ~kPassFlags;
    }
    obj_relight_all();
    tile_redraw_all();

    CacheEntry* handle = nullptr;
    ArtFile* art = art_lock_fid(door->fid, &handle);
    if (art == nullptr) return -1;
    const int last = art_get_frame_count(art) - 1;
    int shift_x = 0;
    int shift_y = 0;
    int frame = door->frame;
    // The offset follows the frames as the sequencer moves it: each frame
    // entered adds its delta, each one left backwards takes it off again.
    if (open) {
        // Adds up the frames an animation cut short did not reach. With 5 frames and the door on
        // frame 2, the deltas of frames 3 and 4 are added and the frame becomes 4.
        for (int f = frame + 1; f <= last; ++f) {
            int dx = 0;
            int dy = 0;
            art_get_frame_delta(art, f, door->rotation, &dx, &dy);
            shift_x += dx;
            shift_y += dy;
        }
        frame = last;
    } else {
        // From frame 2 the deltas of frames 2 and 1 are taken off; frame 0 has none to undo.
        for (int f = frame; f > 0; --f) {
            int dx = 0;
            int dy = 0;
            art_get_frame_delta(art, f, door->rotation, &dx, &dy);
            shift_x -= dx;
            shift_y -= dy;
        }
        frame = 0;
    }
    // After a full run the door is already on its end frame and nothing moves. The test for 0 or
    // more covers art without frames, where the last frame would be -1.
    if (frame >= 0 && frame != door->frame) {
        obj_shift_offset(door, shift_x, shift_y, nullptr);
        obj_set_current_frame(door, frame, nullptr);
    }
    Rect after{};
    obj_screen_rect(door, &after);
    Rect both{};
    // The two rectangles can differ in place and size, so their union is redrawn.
    rect_union(&before, &after, &both);
    tile_redraw_rect(&both, door->elevation);
    art_unlock_handle(handle);
    return 0;
}
