/*
 * Runs the mouse on the game screen: the pointer image, the marker that follows it over the map,
 * and what clicks do there. gmouse_bk_process is the repeated step: it handles animated pointers,
 * edge scrolling and the window under the mouse, then moves the marker and, once the mouse has
 * rested, calls for hover feedback. gmouse_handle_event turns button flags into the current mode's
 * action, and a held left button in act mode runs a menu loop of its own. These paths share
 * g_mode, g_cursor and two map objects, whose pictures are partly drawn in place into locked
 * interface art. gmouse_init has to succeed first.
 */
#include "game/gmouse.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/gsound.h"
#include "game/intface.h"
#include "game/main.h"
#include "platform/files/config.h"
#include "platform/text/font_manager.h"
#include "platform/ui/input.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/mouse.h"
#include "platform/ui/window_manager.h"
#include "platform/video/color.h"
#include "rules/item_weapon.h"
#include "rules/action.h"
#include "rules/attack.h"
#include "rules/attack_flow.h"
#include "rules/combat.h"
#include "rules/critter.h"
#include "rules/item.h"
#include "screens/inven_screen.h"
#include "screens/skilldex.h"
#include "world/anim.h"
#include "world/anim_path.h"
#include "world/art.h"
#include "world/gconfig.h"
#include "world/map.h"
#include "world/object_action.h"
#include "world/object.h"
#include "world/object_draw.h"
#include "world/object_place.h"
#include "world/proto.h"
#include "world/tile.h"
#include "world/tile_draw.h"

namespace {

// Indexed by cursor kind, so the order must match the kind constants. A kind added without an
// entry here would compile and show art 0, since missing initialisers become zero.
constexpr int kCursorArt[kCursorKindCount] = {
    266, 267, 268, 269, 270, 271, 272, 273, 274, 275, 276, 277, 330, 331,
    329, 328, 332, 334, 333, 335, 279, 280, 281, 293, 310, 278, 295,
};
// Indexed by mouse mode: the picture the overlay carries when no icon, menu or hit chance is
// drawn. gmouse_restore_overlay goes back to it.
constexpr int kModeArt[kMouseModeCount] = {249, 250, 251, 293, 293, 293, 293, 293, 293, 293, 293};
// The skill each mode applies to the clicked object, read in the default branch of
// gmouse_handle_event. For example mode 6 gives skill 9; the first four modes have no skill and
// hold -1.
constexpr int kModeSkill[kMouseModeCount] = {-1, -1, -1, -1, 6, 7, 9, 10, 11, 12, 13};
// Indexed by action code, giving the plain icon. The lit icon is expected at the number just
// below, so 253 is plain and 252 is its lit form.
constexpr int kActionArt[kActionCodeCount] = {253, 255, 257, 259, 261, 263, 265, 302, 304, 435};

constexpr int kPointerArt = 250;
constexpr int kMirroredPointerArt = 285;
// These three arts serve as drawing surfaces. The overlay shows whatever was last drawn into the
// one whose number it carries.
constexpr int kIconCanvasArt = 282;
constexpr int kMenuCanvasArt = 283;
constexpr int kAttackCanvasArt = 284;
constexpr int kLabelIdleArt = 0;
constexpr int kLabelCostArt = 1;

// The map view: the map window's extent at the screen's top left.
constexpr int kViewWidth = kMapWindowWidth;
constexpr int kViewHeight = kMapWindowHeight;
// Edges are tested against the whole 640 by 480 screen and not against the map view, so the bottom
// edge lies beyond the view where other windows may be.
constexpr int kScreenRight = 639;
constexpr int kScreenBottom = 479;

// Set on both the overlay and the label so that they stay out of saved games and do not block
// movement, shots or light. gmouse_exit has to take two of these flags off again before it can
// destroy the objects.
constexpr int32_t kHexCursorFlags =
    OBJECT_LIGHT_THRU | OBJECT_NO_SAVE | OBJECT_NO_REMOVE | OBJECT_SHOOT_THRU | OBJECT_NO_BLOCK;
constexpr int kScanLeftShift = 0x2A;
constexpr int kScanRightShift = 0x36;
// Bits of a critter's results; gmouse_pick_object prefers other objects to a critter that has
// either bit set.
constexpr int kDeadOrOut = 0x80 | 0x1;

Fid interface_fid(int number) { return art_fid_make(kArtInterface, number, 0, 0, 0); }

// A canvas: an interface art locked for the run and drawn into in place.
struct Canvas {
    CacheEntry* handle = nullptr;
    ArtFile* art = nullptr;
    int width = 0;
    int height = 0;
    uint8_t* pixels = nullptr;

    // Call it on an empty canvas, because the handle is overwritten without being unlocked. On
    // failure the canvas is left empty again, so pixels is null exactly when nothing is locked.
    bool lock(int number) {
        art = art_lock_fid(interface_fid(number), &handle);
        if (art == nullptr) return false;
        pixels = art_get_frame_pixels(art, 0, 0);
        if (pixels == nullptr || art_get_frame_size(art, 0, 0, &width, &height) != 0) {
            release();
            return false;
        }
        return true;
    }
    // Resetting every field makes a second release harmless, which lets gmouse_free_art clean up
    // after a partly failed gmouse_load_art.
    void release() {
        if (handle != nullptr) art_unlock_handle(handle);
        *this = Canvas{};
    }
    void clear() {
        if (pixels != nullptr) std::memset(pixels, 0, static_cast<size_t>(width) * height);
    }
    // Writes into the locked art itself, for direction 0. gmouse_move_hex_cursor reads that
    // direction's shift when it places the overlay, so a new shift takes effect with the next
    // move. The canvas must be locked.
    void set_shift(int x, int y) {
        art->shift_x[0] = static_cast<int16_t>(x);
        art->shift_y[0] = static_cast<int16_t>(y);
    }
};

// An interface art's first frame, locked while the value lives.
struct Frame {
    CacheEntry* handle = nullptr;
    uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;

    // Locks for the lifetime of the value; a failed lock leaves pixels null, so test ok() before
    // using the sizes.
    explicit Frame(int number) {
        pixels = art_lock_first_frame(interface_fid(number), &handle, &width, &height);
    }
    ~Frame() {
        if (handle != nullptr) art_unlock_handle(handle);
    }
    // Copying is forbidden because two values would unlock the same handle.
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;
    bool ok() const { return pixels != nullptr; }
};

// Copies a frame into a canvas at (x, y), clipped to the canvas; the
// canvas' size is data.
void copy_to_canvas(const Frame& frame, Canvas& canvas, int x, int y) {
    if (!frame.ok() || canvas.pixels == nullptr) return;
    for (int row = 0; row < frame.height; ++row) {
        const int to_y = y + row;
        if (to_y < 0 || to_y >= canvas.height) continue;
        for (int column = 0; column < frame.width; ++column) {
            const int to_x = x + column;
            if (to_x < 0 || to_x >= canvas.width) continue;
            // Every pixel is copied, index 0 included, so nothing of the old content shows
            // through. gmouse_action_menu_highlight relies on this to paint a plain icon over a
            // lit one.
            canvas.pixels[static_cast<size_t>(to_y) * canvas.width + to_x] =
                frame.pixels[static_cast<size_t>(row) * frame.width + column];
        }
    }
}

// All five are locked together by gmouse_load_art and released together by gmouse_free_art.
Canvas g_menu_canvas;
Canvas g_icon_canvas;
Canvas g_attack_canvas;
Canvas g_label_idle;
Canvas g_label_cost;

bool g_initialised = false;
bool g_objects_created = false;
// While this is off, clicks are ignored and the repeated step does no more than animate the
// pointer and scroll at the edges.
bool g_enabled = false;
// Independent of g_enabled: scrolling can go on while the rest of the mouse is disabled.
bool g_scrolling = false;

// Cursor.
int g_cursor = -1;
// The kind to bring back when the mouse leaves the screen edge, or -1 when none is waiting.
int g_saved_cursor = -1;
CacheEntry* g_cursor_handle = nullptr;
// The next frame to show, shared by both animated kinds. While g_anim_timed is false, the first
// frame appears without waiting.
int g_anim_frame = 0;
uint32_t g_anim_time = 0;
bool g_anim_timed = false;

int g_mode = kMouseModeMove;
// The position at which the mouse was last seen resting. Setting -1 makes the next step over the
// map count as a movement, which starts the hover delay afresh.
int g_hover_x = -1;
int g_hover_y = -1;
bool g_hover_done = false;
uint32_t g_hover_time = 0;
bool g_item_highlight = false;
// Neither this object nor g_looked_at is owned here. Whoever removes an object must call
// gmouse_forget_object while it still exists, or these pointers are left dangling.
Object* g_highlighted = nullptr;
Object* g_looked_at = nullptr;

// In move mode the overlay is the outlined hex marker and the label shows the path cost on it. In
// other modes the overlay carries the mode's picture, an icon, the menu or the hit chance.
Object* g_overlay = nullptr;
Object* g_label = nullptr;

// The menu.
int g_menu_codes[kActionMenuMax] = {};
int g_menu_count = 0;
int g_menu_selected = 0;
int g_menu_icon_height = 0;
int g_menu_x = 0;  // canvas column of the stack
int g_icon_offset_x = 0;
int g_icon_offset_y = 0;
int g_menu_offset_x = 0;
int g_menu_offset_y = 0;

bool is_animated(int kind) { return kind == kCursorBusy || kind == kCursorWait; }
bool is_edge_kind(int kind) { return kind >= kCursorEdgeFirst && kind <= kCursorEdgeLast; }
bool in_combat() { return (combat_flags & 1) != 0; }

int elevation() { return tile_current_elevation(); }

// Takes empty and null rectangles quietly, so callers can pass whatever they have collected
// without testing it.
void redraw(const Rect* rect, int on_elevation) {
    if (rect == nullptr || rect->x1 < rect->x0 || rect->y1 < rect->y0) return;
    tile_redraw_rect(rect, on_elevation);
}

// Grows a dirty rectangle by another one (an empty start takes it whole).
void add_rect(Rect* total, const Rect& more) {
    // Corners are inclusive: a rectangle with x1 equal to x0 is one pixel wide, and only x1 below
    // x0 is empty.
    if (more.x1 < more.x0 || more.y1 < more.y0) return;
    if (total->x1 < total->x0 || total->y1 < total->y0) {
        *total = more;
        return;
    }
    rect_union(total, &more, total);
}

// The start value for collecting dirty areas. Starting from all zeros instead would count as the
// pixel at the top left and stretch every union to that corner.
constexpr Rect kNoRect = {0, 0, -1, -1};

// A missing key counts as off.
bool preference_on(const char* key) {
    int value = 0;
    return config_get_int(&game_config, "preferences", key, &value) && value != 0;
}

// The pointer is dropped even if clearing the outline fails. Nothing is redrawn here: the freed
// area is added to the caller's rectangle.
void forget_highlight(Rect* dirty) {
    if (g_highlighted == nullptr) return;
    Rect rect = kNoRect;
    if (obj_outline_clear(g_highlighted, &rect) == 0) add_rect(dirty, rect);
    g_highlighted = nullptr;
}

// Draws a text centred in a canvas with a one-pixel outline of colour index 0.
void draw_outlined_text(Canvas& canvas, const char* text, int x, int y, int colour) {
    if (canvas.pixels == nullptr) return;
    const int previous = font_get_current();
    // The font is shared state, so the previous one is selected again at the end.
    font_select(101);
    const int height = font_line_height();
    const int width = font_string_width(text);
    // The text needs one free pixel on each side for its outline, otherwise nothing is drawn. A
    // text 20 pixels wide at x 1 needs a canvas at least 1 + 20 + 1 = 22 wide.
    if (x >= 1 && y >= 1 && x + width + 1 <= canvas.width && y + height + 1 <= canvas.height) {
        uint8_t* at = canvas.pixels + static_cast<size_t>(y) * canvas.width + x;
        font_draw(at, text, canvas.width - x, canvas.width, colour);
        // The outline: every empty pixel beside an inked one.
        std::vector<uint8_t> ink(static_cast<size_t>(canvas.width) * canvas.height, 0);
        // Inked pixels are recognised by their colour index and recorded before the outline is
        // written, so the second pass does not depend on its own output.
        const uint8_t colour_index = static_cast<uint8_t>(colour);
        for (int row = y; row < y + height; ++row) {
            for (int column = x; column < x + width; ++column) {
                const size_t i = static_cast<size_t>(row) * canvas.width + column;
                ink[i] = canvas.pixels[i] == colour_index;
            }
        }
        for (int row = y - 1; row <= y + height; ++row) {
            for (int column = x - 1; column <= x + width; ++column) {
                const size_t i = static_cast<size_t>(row) * canvas.width + column;
                if (ink[i]) continue;
                bool beside = false;
                // Diagonal neighbours count too, and the search stops at the first inked one.
                for (int dy = -1; dy <= 1 && !beside; ++dy) {
                    for (int dx = -1; dx <= 1 && !beside; ++dx) {
                        const int r = row + dy, c = column + dx;
                        // The outline's own row or column can be the first or last of the canvas,
                        // so its neighbours may lie outside.
                        if (r < 0 || c < 0 || r >= canvas.height || c >= canvas.width) continue;
                        beside = ink[static_cast<size_t>(r) * canvas.width + c] != 0;
                    }
                }
                if (beside) canvas.pixels[i] = 0;
            }
        }
    }
    font_select(previous);
}

// Edge scrolling: -1 when scrolling is off or the mouse is at no edge.
int edge_scroll(int x, int y) {
    if (!g_scrolling) return -1;
    const bool left = x <= 0;
    const bool right = x >= kScreenRight;
    const bool top = y <= 0;
    const bool bottom = y >= kScreenBottom;
    int dx = 0, dy = 0, kind = -1;
    // The kinds run clockwise from the top left corner: 4 top left, 5 top, 6 top right, 7 right, 8
    // bottom right, 9 bottom, 10 bottom left, 11 left. At x 0 and y 200 only the left edge
    // matches, giving dx -1 and kind 11.
    if (left && !top && !bottom) {
        dx = -1, kind = 11;
    } else if (right && !top && !bottom) {
        dx = 1, kind = 7;
    } else if (top && !left && !right) {
        dy = -1, kind = 5;
    } else if (top && left) {
        dx = -1, dy = -1, kind = 4;
    } else if (top && right) {
        dx = 1, dy = -1, kind = 6;
    } else if (bottom && !left && !right) {
        dy = 1, kind = 9;
    } else if (bottom && left) {
        dx = -1, dy = 1, kind = 10;
    } else if (bottom && right) {
        dx = 1, dy = 1, kind = 8;
    } else {
        return -1;
    }
    // A result of 0 shows the arrow for the direction and -1 its blocked form; with another result
    // the pointer stays as it is. In each case the function returns 0, because the mouse is at an
    // edge.
    const int result = map_scroll_view(dx, dy);
    if (result == 0) {
        gmouse_set_cursor(kind);
    } else if (result == -1) {
        gmouse_set_cursor(kind + kCursorEdgeBlocked);
    }
    return 0;
}

// Whether the topmost window at the point is the map window.
bool over_map_view(int x, int y) {
    return map_window != -1 && win_at_point(x, y) == map_window;
}

// At an edge: the kind shown before the edge scroll changed it is saved
// unless it is an edge kind itself.
void save_cursor_for_edge(int shown) {
    // The slot is filled once. On later steps at the edge the pointer is already an edge kind, and
    // overwriting the slot would lose the kind to return to.
    if (!is_edge_kind(shown) && g_saved_cursor == -1) g_saved_cursor = shown;
}

// Away from the edges: the saved kind comes back. It is kept until it shows:
// an animated kind refuses a frame that is not due yet.
bool show_saved_cursor() {
    if (g_saved_cursor == -1) return false;
    // gmouse_set_cursor also returns -1 when the kind is already on show, so g_cursor is compared
    // as well; otherwise the slot would stay filled. The result is true even if the kind is still
    // waiting, so the caller does not set the edge kind again.
    if (gmouse_set_cursor(g_saved_cursor) == 0 || g_cursor == g_saved_cursor) g_saved_cursor = -1;
    return true;
}

// The target of an attack under the mouse: a critter, else a door.
Object* attack_target() {
    // Critters are searched on their own first, so one is found even when other things lie over
    // it. The second search takes all types but accepts nothing except a door.
    Object* target = gmouse_pick_object(kArtCritters, false, elevation());
    if (target != nullptr) return target;
    Object* other = gmouse_pick_object(-1, false, elevation());
    return other != nullptr && gmouse_is_door(other) ? other : nullptr;
}

// Picks the icon that hovering shows. The click itself is decided separately in act_on, so a
// change here does not change what a click does. -1 means no icon.
int default_action(Object* object) {
    switch (obj_art_type(object)) {
        case kArtItems:
            return kActionUse;
        case kArtCritters:
            if (object == obj_dude) return kActionRotate;
            if (obj_can_be_talked_to(object)) return in_combat() ? kActionLook : kActionTalk;
            if (critter_proto_flag(object->pid, 0x20)) return kActionLook;
            return kActionUse;
        case kArtScenery:
            return obj_can_be_used(object) ? kActionUse : kActionLook;
        case kArtWalls:
            return kActionLook;
        default:
            return -1;
    }
}

// Examines an object, or looks at it when it cannot be examined.
void examine(Object* object) {
    if (obj_examine(obj_dude, object) == -1) obj_look_at(obj_dude, object);
}

void hover_feedback(int x, int y) {
    // Runs once per rest of the mouse. Each branch adds the areas it changed to one rectangle that
    // is redrawn at the end, and a branch that breaks early still marks the feedback as done, so
    // it is not retried until the hover restarts.
    Rect dirty = kNoRect;
    switch (g_mode) {
        case kMouseModeMove: {
            // The way to the hovered hex: none shows a red X; in combat its
            // cost in action points (less the turn's free moves), red X when
            // the player cannot pay it; outside combat nothing.
            if (obj_dude == nullptr || g_label == nullptr) break;
            char text[16] = "";
            // Colours are given as five bits each of red, green and blue: 0x7C00 is full red and
            // 0x7FFF is white.
            int32_t colour = 0x7C00;
            const int length = anim_make_path(obj_dude, obj_dude->tile, g_overlay->tile, nullptr, 1);
            if (length == 0) {
                std::snprintf(text, sizeof text, "X");
            } else if (in_combat()) {
                // With a move cost of 5 and 2 free moves, 3 is shown, or an X if the player has
                // only 2 action points. Free moves above the cost give 0 and not a negative
                // number.
                const int cost = std::max(0, critter_leg_move_cost(obj_dude, length) - combat_free_move);
                if (cost > obj_dude->data.critter.ap) {
                    std::snprintf(text, sizeof text, "X");
                } else {
                    std::snprintf(text, sizeof text, "%d", cost);
                    colour = 0x7FFF;
                }
            }
            // Outside combat a reachable hex leaves the text empty, and the label keeps its idle
            // picture.
            if (text[0] == '\0' || g_label_cost.pixels == nullptr) break;
            g_label_cost.clear();
            const int previous = font_get_current();
            font_select(101);
            // Measured under font 101 because draw_outlined_text draws with that font.
            const int text_x = (g_label_cost.width - font_string_width(text)) / 2;
            const int text_y = (g_label_cost.height - font_line_height()) / 2;
            font_select(previous);
            draw_outlined_text(g_label_cost, text, text_x, text_y, color_rgb555_to_index(colour));
            Rect rect = kNoRect;
            obj_set_fid(g_label, interface_fid(kLabelCostArt), &rect);
            add_rect(&dirty, rect);
            rect = kNoRect;
            obj_screen_rect(g_overlay, &rect);
            add_rect(&dirty, rect);
            break;
        }
        case kMouseModeAct: {
            // The player is included here, since act mode offers turning around on him.
            Object* object = gmouse_pick_object(-1, true, elevation());
            if (object == nullptr) break;
            const int action = default_action(object);
            if (action == kActionUse && obj_art_type(object) == kArtItems && g_item_highlight) {
                Rect rect = kNoRect;
                if (obj_outline_set(object, 16, &rect) == 0) add_rect(&dirty, rect);
                // Remembered so that the next mouse movement, or gmouse_forget_object, can take
                // the outline off again.
                g_highlighted = object;
            }
            if (action != -1 &&
                gmouse_build_action_icon(x, y, action, kViewWidth, kViewHeight) == 0) {
                Rect rect = kNoRect;
                // The overlay must carry the canvas before it is moved, because the move reads the
                // shift from the art the overlay currently shows.
                obj_set_fid(g_overlay, interface_fid(kIconCanvasArt), &rect);
                add_rect(&dirty, rect);
                rect = kNoRect;
                gmouse_move_hex_cursor(x, y, elevation(), &rect);
                add_rect(&dirty, rect);
            }
            // A newly looked-at object: its description on the monitor.
            if (object != g_looked_at) {
                g_looked_at = object;
                obj_look_at(obj_dude, object);
            }
            break;
        }
        case kMouseModeAttack: {
            Object* target = attack_target();
            // With nothing to attack, a percentage left from before is removed by going back to
            // the mode's plain picture.
            if (target == nullptr) {
                Rect rect = kNoRect;
                gmouse_restore_overlay(&rect);
                add_rect(&dirty, rect);
                break;
            }
            // The description is given on each rest over the target, not just on the first one, as
            // g_looked_at is not compared in this branch.
            if (preference_on("combat_looks")) examine(target);
            // The player's chance with the bar's attack; without one " X ".
            int chance = 0;
            const bool has_chance = combat_player_hit_chance(target, &chance);
            char text[16];
            if (has_chance) {
                std::snprintf(text, sizeof text, "%d%%", chance);
            } else {
                std::snprintf(text, sizeof text, " %c ", 'X');
            }
            int32_t colour;
            if (obj_art_type(target) == kArtCritters) {
                // The colour tells two things at once: the sort of target (a critter of another
                // team, one of team 0, or a door) and whether a hit chance could be given.
                if (target->data.critter.team != 0) {
                    colour = has_chance ? 0x7FFF : 0x7C00;
                } else {
                    colour = has_chance ? 0x7EEF : 0x46F1;
                }
            } else {
                colour = has_chance ? 0x4631 : 0x7DEF;
            }
            if (g_attack_canvas.pixels != nullptr) {
                g_attack_canvas.clear();
                // The mode's picture is drawn at the left and the text begins one column after it.
                // That column is also the margin the outline needs, so the text still fits at x 1
                // if the picture cannot be locked.
                Frame mode_art(kModeArt[kMouseModeAttack]);
                copy_to_canvas(mode_art, g_attack_canvas, 0, 0);
                const int previous = font_get_current();
                font_select(101);
                const int text_y = (g_attack_canvas.height - font_line_height()) / 2;
                font_select(previous);
                draw_outlined_text(g_attack_canvas, text, (mode_art.ok() ? mode_art.width : 0) + 1,
                                   text_y, color_rgb555_to_index(colour));
                Rect rect = kNoRect;
                obj_set_fid(g_overlay, interface_fid(kAttackCanvasArt), &rect);
                add_rect(&dirty, rect);
            }
            g_looked_at = target;
            break;
        }
        default:
            break;
    }
    g_hover_done = true;
    g_hover_time = input_get_poll_time();
    redraw(&dirty, elevation());
}

// The use entry of the menu: loot a critter, use scenery, pick up the rest.
void use_by_type(Object* object) {
    switch (obj_art_type(object)) {
        case kArtCritters: action_loot_critter(obj_dude, object); break;
        case kArtScenery: action_use_object(obj_dude, object); break;
        default: action_pick_up(obj_dude, object); break;
    }
}

// A click of the act mode: the object's default action.
void act_on(Object* object) {
    switch (obj_art_type(object)) {
        case kArtItems:
            action_pick_up(obj_dude, object);
            break;
        case kArtCritters:
            if (object == obj_dude) {
                // The player turns only while these bits of his fid are zero; otherwise the click
                // does nothing.
                if ((obj_dude->fid & 0xFF0000) == 0) {
                    Rect rect = kNoRect;
                    if (obj_rotate_clockwise(obj_dude, &rect) == 0) redraw(&rect, obj_dude->elevation);
                }
            } else if (obj_can_be_talked_to(object)) {
                // In combat a talkable critter is examined instead, in line with the look icon
                // from default_action.
                if (!in_combat()) {
                    action_approach_and_talk(obj_dude, object);
                } else {
                    examine(object);
                }
            } else {
                action_loot_critter(obj_dude, object);
            }
            break;
        case kArtScenery:
            if (obj_can_be_used(object)) {
                action_use_object(obj_dude, object);
            } else {
                examine(object);
            }
            break;
        case kArtWalls:
            examine(object);
            break;
        default:
            break;
    }
}

// The action menu of a held left button in the act mode.
void action_menu(int x, int y) {
    // Runs its own event loop until the button is let go and then carries out the chosen entry.
    // The object is picked once at the start, so the choice applies to it even though the mouse
    // moves through the menu.
    Object* object = gmouse_pick_object(-1, true, elevation());
    if (object == nullptr) return;
    // The longest list is a critter's: talk or use, push, look, use-on, skill and cancel, six
    // entries. kActionMenuMax has to cover that, as the writes below are not checked.
    int codes[kActionMenuMax];
    int count = 0;
    switch (obj_art_type(object)) {
        case kArtItems:
            codes[count++] = kActionUse;
            codes[count++] = kActionLook;
            if (item_kind_of(object) == 1) {
                codes[count++] = kActionUseOn;
                codes[count++] = kActionSkill;
            }
            codes[count++] = kActionCancel;
            break;
        case kArtCritters:
            // Exactly one of three first entries may appear. A talkable critter in combat gets
            // neither talk nor use, and one with prototype flag 0x20 gets no use entry.
            if (object == obj_dude) {
                codes[count++] = kActionRotate;
            } else if (obj_can_be_talked_to(object) && !in_combat()) {
                codes[count++] = kActionTalk;
            } else if (!critter_proto_flag(object->pid, 0x20) && !obj_can_be_talked_to(object)) {
                codes[count++] = kActionUse;
            }
            if (object != obj_dude && action_push_allowed(obj_dude, object)) codes[count++] = kActionPush;
            codes[count++] = kActionLook;
            codes[count++] = kActionUseOn;
            codes[count++] = kActionSkill;
            codes[count++] = kActionCancel;
            break;
        case kArtScenery:
            if (obj_can_be_used(object)) codes[count++] = kActionUse;
            codes[count++] = kActionLook;
            codes[count++] = kActionUseOn;
            codes[count++] = kActionSkill;
            codes[count++] = kActionCancel;
            break;
        case kArtWalls:
            codes[count++] = kActionLook;
            if (obj_can_be_used(object)) codes[count++] = kActionUseOn;
            codes[count++] = kActionCancel;
            break;
        default:
            return;
    }
    // Leaves before the map is paused or the overlay changed, so there is nothing to undo.
    if (gmouse_build_action_menu(x, y, codes, count, kViewWidth, kViewHeight) != 0) return;
    Rect dirty = kNoRect;
    Rect rect = kNoRect;
    obj_set_fid(g_overlay, interface_fid(kMenuCanvasArt), &rect);
    add_rect(&dirty, rect);
    rect = kNoRect;
    gmouse_move_hex_cursor(x, y, elevation(), &rect);
    add_rect(&dirty, rect);
    redraw(&dirty, elevation());
    // The map stands still while the menu is open.
    const bool paused = map_pause_background();

    int reference_y = y;
    bool cancelled = false;
    for (;;) {
        const int32_t code = input_get_event();
        // A request to quit closes the menu as a cancel. The flag is left set for the loops
        // outside.
        if (QuitRequest != 0) {
            cancelled = true;
            break;
        }
        const int32_t flags = mouse_button_flags();
        // Ends on the release flag, or when neither the press nor the hold flag is there, so a
        // release that goes unseen does not keep the menu open.
        if ((flags & 0x10) != 0 || (flags & (0x1 | 0x4)) == 0) break;
        int mouse_x = 0;
        int mouse_y = 0;
        mouse_read_position(&mouse_x, &mouse_y);
        // The selection moves one entry for each move of more than 10 pixels from the last
        // reference. Opened at y 100, it steps at 111 and again at 122; a jump straight to 150 is
        // still one step. The reference also follows the mouse past the ends of the list, so
        // turning back takes effect after 11 pixels.
        if (std::abs(mouse_y - reference_y) > 10) {
            const int next = g_menu_selected + (mouse_y > reference_y ? 1 : -1);
            reference_y = mouse_y;
            if (next >= 0 && next < g_menu_count) {
                gmouse_action_menu_highlight(next);
                Rect area = kNoRect;
                obj_screen_rect(g_overlay, &area);
                redraw(&area, elevation());
            }
        }
        if (code == -1) input_idle_wait(kInputIdleFrameMs);
    }
    const int selected = cancelled ? kActionCancel : g_menu_codes[g_menu_selected];
    // Resumes only if the pause above reported true, so a map that was already standing still for
    // another reason is not set going.
    if (paused) map_resume_background();

    g_hover_x = x;
    g_hover_y = y;
    g_hover_done = false;
    g_hover_time = input_get_poll_time();
    // Puts the mouse back in the column where the menu was opened, at the height of the last step.
    mouse_move_to(x, reference_y);
    dirty = kNoRect;
    rect = kNoRect;
    // The menu picture is taken off before the action runs, since an action may open a screen or a
    // dialog of its own.
    gmouse_restore_overlay(&rect);
    add_rect(&dirty, rect);
    redraw(&dirty, elevation());

    switch (selected) {
        case kActionRotate: {
            Rect turned = kNoRect;
            if (obj_rotate_clockwise(object, &turned) == 0) redraw(&turned, object->elevation);
            break;
        }
        case kActionLook:
            examine(object);
            break;
        case kActionTalk:
            action_approach_and_talk(obj_dude, object);
            break;
        case kActionUse:
            use_by_type(object);
            break;
        case kActionUseOn:
            inven_screen_use_on(object);
            break;
        case kActionSkill: {
            // Translates the answers 2 to 8 into skill numbers: answer 5 gives index 3 and so
            // skill 6. Answer 1 toggles sneaking and needs no target; other answers do nothing.
            static constexpr int kSkills[] = {9, 10, 11, 6, 7, 12, 13};
            const int answer = skilldex_select();
            if (answer == 1) {
                action_toggle_sneak(8);
            } else if (answer >= 2 && answer <= 8) {
                skill_use(obj_dude, object, kSkills[answer - 2]);
            }
            break;
        }
        case kActionPush:
            action_push_aside(obj_dude, object);
            break;
        default:
            break;
    }
}

}  // namespace

// ---------------------------------------------------------------- start-up, reset, exit

int gmouse_init() {
    // Refuses a second start without gmouse_exit in between. Each failing step below destroys what
    // the earlier ones created, so a failed start can be tried again.
    if (g_initialised || g_objects_created) return -1;
    if (obj_create(&g_label, interface_fid(kLabelIdleArt), -1) != 0) return -1;
    if (obj_create(&g_overlay, interface_fid(kLabelCostArt), -1) != 0) {
        obj_destroy(g_label, nullptr);
        g_label = nullptr;
        return -1;
    }
    obj_outline_set(g_overlay, 2 | OUTLINE_TRANSLUCENT, nullptr);
    if (gmouse_load_art() != 0) {
        obj_destroy(g_overlay, nullptr);
        obj_destroy(g_label, nullptr);
        g_overlay = nullptr;
        g_label = nullptr;
        return -1;
    }
    // The flags are set after the last step that can fail: obj_destroy refuses kept objects, so
    // the clean-up above would not work on objects that already had them.
    g_label->flags |= kHexCursorFlags;
    g_overlay->flags |= kHexCursorFlags;
    obj_flip_flat(g_overlay, nullptr);
    int x = 0;
    int y = 0;
    mouse_read_position(&x, &y);
    gmouse_move_hex_cursor(x, y, elevation(), nullptr);
    g_objects_created = true;
    gmouse_read_item_highlight();
    g_initialised = true;
    g_enabled = true;
    g_scrolling = true;
    // Has to come after g_initialised is set, because gmouse_set_cursor refuses to work before
    // that.
    gmouse_set_cursor(kCursorArrow);
    return 0;
}

int gmouse_reset() {
    if (!g_initialised || !g_objects_created) return -1;
    // The objects and canvases stay; only the state goes back to its start. The mode is set before
    // the marker is shown, because showing it restores the picture of the current mode.
    gmouse_set_label_fid(interface_fid(kLabelIdleArt));
    gmouse_set_mode(kMouseModeMove);
    gmouse_hex_cursor_show();
    g_hover_x = -1;
    g_hover_y = -1;
    g_hover_done = false;
    g_hover_time = input_get_poll_time();
    gmouse_read_item_highlight();
    if (!g_enabled) gmouse_enable();
    g_scrolling = true;
    // Both pointers are dropped without touching the objects, so it does not matter whether the
    // objects of the ended game still exist.
    g_highlighted = nullptr;
    g_looked_at = nullptr;
    // Takes effect even if the arrow is already on show, since gmouse_set_cursor makes an
    // exception for that kind.
    gmouse_set_cursor(kCursorArrow);
    g_anim_frame = 0;
    g_anim_time = 0;
    g_anim_timed = false;
    return 0;
}

void gmouse_exit() {
    if (!g_initialised) return;
    mouse_cursor_off();
    // The pointer image is taken away before the lock on the art it came from is released further
    // down.
    mouse_set_cursor_image(nullptr, 0, 0, 0, 0, 0, 0);
    if (g_objects_created) {
        gmouse_free_art();
        // The objects are removed for good: obj_destroy refuses kept objects.
        g_overlay->flags &= ~(OBJECT_NO_SAVE | OBJECT_NO_REMOVE);
        g_label->flags &= ~(OBJECT_NO_SAVE | OBJECT_NO_REMOVE);
        obj_destroy(g_overlay, nullptr);
        obj_destroy(g_label, nullptr);
        g_overlay = nullptr;
        g_label = nullptr;
        g_objects_created = false;
    }
    if (g_cursor_handle != nullptr) art_unlock_handle(g_cursor_handle);
    g_cursor_handle = nullptr;
    // The flags and cursor state go back to their start values so that gmouse_init can run again.
    g_enabled = false;
    g_initialised = false;
    g_cursor = -1;
    g_saved_cursor = -1;
    g_mode = kMouseModeMove;
    g_highlighted = nullptr;
    g_looked_at = nullptr;
    g_anim_frame = 0;
    g_anim_timed = false;
}

// ---------------------------------------------------------------- modes

int gmouse_get_mode() { return g_mode; }

void gmouse_set_mode(int mode) {
    // Choosing the current mode again does nothing, so the outline switches below see real changes
    // only.
    if (!g_initialised || mode == g_mode || mode < 0 || mode >= kMouseModeCount) return;
    gmouse_reset_hex_outline();
    Rect dirty = kNoRect;
    Rect rect = kNoRect;
    // If the picture cannot be set, the function leaves before g_mode changes, and mode and
    // picture still agree.
    if (obj_set_fid(g_overlay, interface_fid(kModeArt[mode]), &rect) != 0) return;
    add_rect(&dirty, rect);
    const int old_mode = g_mode;
    // Must be set before the marker is moved, because gmouse_move_hex_cursor decides by g_mode
    // between snapping to a hex and following the mouse.
    g_mode = mode;
    int x = 0;
    int y = 0;
    mouse_read_position(&x, &y);
    rect = kNoRect;
    gmouse_move_hex_cursor(x, y, elevation(), &rect);
    add_rect(&dirty, rect);
    rect = kNoRect;
    // The hex outline belongs to move mode alone. A change between two other modes leaves it
    // hidden.
    if (old_mode == kMouseModeMove) {
        obj_outline_hide(g_overlay, &rect);
    } else if (mode == kMouseModeMove) {
        obj_outline_show(g_overlay, &rect);
    }
    add_rect(&dirty, rect);
    g_hover_done = false;
    g_hover_time = input_get_poll_time();
    redraw(&dirty, elevation());
    // Combat's target outlines show while the mouse attacks.
    if (old_mode == kMouseModeAttack) {
        combat_hide_outlines();
    } else if (mode == kMouseModeAttack) {
        combat_show_outlines();
    }
}

void gmouse_cycle_mode() {
    // Steps through the first three modes. From a higher mode the remainder decides: mode 5 gives
    // 6 % 3 = 0 and mode 6 gives 1.
    int next = (g_mode + 1) % 3;
    if (next == kMouseModeAttack) {
        if (!in_combat()) {
            next = kMouseModeMove;
        } else {
            Object* item = nullptr;
            // In combat an item of a kind other than 3 in the current hand skips attack mode. An
            // empty hand, or a lookup that fails, keeps it.
            if (intface_get_current_item(&item) == 0 && item != nullptr &&
                item_kind_of(item) != 3) {
                next = kMouseModeMove;
            }
        }
    }
    gmouse_set_mode(next);
}

void gmouse_enable() {
    if (g_enabled) return;
    // Forgetting the current kind makes gmouse_set_cursor accept the map pointer even if it is
    // already on show.
    g_cursor = -1;
    gmouse_set_cursor(kCursorMap);
    g_scrolling = true;
    g_enabled = true;
    g_saved_cursor = -1;
}

void gmouse_disable(int keep_scrolling) {
    gmouse_set_cursor(kCursorMap);
    g_enabled = false;
    // Only bit 0 of the argument counts.
    g_scrolling = (keep_scrolling & 1) != 0;
}

void gmouse_enable_scrolling() { g_scrolling = true; }
void gmouse_disable_scrolling() { g_scrolling = false; }
bool gmouse_is_enabled() { return g_enabled; }

// ---------------------------------------------------------------- hex cursor

Object* gmouse_overlay_object() { return g_overlay; }
Object* gmouse_label_object() { return g_label; }

int gmouse_move_hex_cursor(int x, int y, int on_elevation, Rect* rect) {
    if (g_overlay == nullptr) return 0;
    Rect dirty = kNoRect;
    // Outside move mode the overlay follows the mouse pixel by pixel, moved by the shift of the
    // art it carries; in move mode it snaps to the hex under the mouse.
    if (g_mode != kMouseModeMove) {
        int shift_x = 0;
        int shift_y = 0;
        CacheEntry* handle = nullptr;
        ArtFile* art = art_lock_fid(g_overlay->fid, &handle);
        if (art != nullptr) {
            int sx = 0, sy = 0, dx = 0, dy = 0;
            art_get_dir_shift(art, 0, &sx, &sy);
            art_get_frame_delta(art, 0, 0, &dx, &dy);
            shift_x = sx + dx;
            shift_y = sy + dy;
            art_unlock_handle(handle);
        }
        obj_move_to_screen(g_overlay, x + shift_x, y + shift_y, on_elevation, &dirty);
    } else {
        const int tile = tile_from_screen(x, y, on_elevation);
        // Off the map both objects stay where they were, and the returned rectangle is empty.
        if (tile != -1) {
            int tile_x = 0;
            int tile_y = 0;
            Rect moved = kNoRect;
            if (tile_to_screen(tile, &tile_x, &tile_y, on_elevation) == 0) {
                // The label is placed by screen position, worked out from the same hex, so it
                // stays on the marker.
                obj_move_to_screen(g_label, tile_x + 16, tile_y + 15, 0, &moved);
                add_rect(&dirty, moved);
            }
            moved = kNoRect;
            obj_move_to_tile(g_overlay, tile, on_elevation, &moved);
            add_rect(&dirty, moved);
        }
    }
    // The caller's rectangle is replaced, not extended, which is why callers add it to their own
    // total afterwards.
    if (rect != nullptr) *rect = dirty;
    return 0;
}

void gmouse_hex_cursor_hide() {
    if (g_overlay == nullptr) return;
    Rect dirty = kNoRect;
    Rect rect = kNoRect;
    obj_hide(g_overlay, &rect);
    add_rect(&dirty, rect);
    rect = kNoRect;
    obj_hide(g_label, &rect);
    add_rect(&dirty, rect);
    redraw(&dirty, elevation());
}

void gmouse_hex_cursor_show() {
    if (g_overlay == nullptr) return;
    Rect dirty = kNoRect;
    Rect rect = kNoRect;
    obj_unhide(g_overlay, &rect);
    add_rect(&dirty, rect);
    rect = kNoRect;
    obj_unhide(g_label, &rect);
    add_rect(&dirty, rect);
    // The outline is hidden again here because it belongs to move mode.
    if (g_mode != kMouseModeMove) {
        rect = kNoRect;
        obj_outline_hide(g_overlay, &rect);
        add_rect(&dirty, rect);
    }
    rect = kNoRect;
    gmouse_restore_overlay(&rect);
    add_rect(&dirty, rect);
    redraw(&dirty, elevation());
    g_hover_done = false;
    // Setting the start back by the whole delay makes the feedback due at once if the mouse has
    // not moved. The unsigned arithmetic also works when the clock is still below the delay.
    g_hover_time = input_get_poll_time() - kGmouseHoverDelay;
}

bool gmouse_hex_cursor_is_shown() {
    return g_overlay != nullptr && (g_overlay->flags & OBJECT_HIDDEN) == 0;
}

// The position of -1 makes the step called here treat the mouse as moved. Over the map it takes
// the old feedback down and starts the delay anew; it does not show new feedback by itself.
void gmouse_refresh_hover() {
    g_hover_x = -1;
    g_hover_y = -1;
    g_hover_done = false;
    g_hover_time = 0;
    gmouse_bk_process();
}

void gmouse_forget_object(Object* object) {
    if (object == nullptr) return;
    if (object == g_looked_at) g_looked_at = nullptr;
    // Removing the outline works on the object and the redraw reads its elevation, so call this
    // before the object is destroyed.
    if (object != g_highlighted) return;
    Rect dirty = kNoRect;
    forget_highlight(&dirty);
    redraw(&dirty, object->elevation);
}

bool gmouse_is_scrolling() {
    // The position is read as well, because the edge pointer stays on show until the next step
    // after the mouse has left the edge.
    if (!g_scrolling || !is_edge_kind(g_cursor)) return false;
    int x = 0;
    int y = 0;
    mouse_read_position(&x, &y);
    return x <= 0 || x >= kScreenRight || y <= 0 || y >= kScreenBottom;
}

int gmouse_set_label_fid(int32_t fid) {
    if (g_label == nullptr) return -1;
    Rect rect = kNoRect;
    if (obj_set_fid(g_label, fid, &rect) != 0) return -1;
    redraw(&rect, g_label->elevation);
    return 0;
}

void gmouse_reset_hex_outline() { gmouse_set_label_fid(interface_fid(kLabelIdleArt)); }

int gmouse_restore_overlay(Rect* rect) {
    if (g_overlay == nullptr) return -1;
    const Fid fid = interface_fid(kModeArt[g_mode]);
    // -1 also means that the picture was already right, and the rectangle is then left untouched.
    // Callers can therefore start with an empty one and add it without looking at the result.
    if (g_overlay->fid == fid) return -1;
    return obj_set_fid(g_overlay, fid, rect);
}

bool gmouse_is_door(Object* object) {
    // Accepts null, which lets gmouse_handle_event pass the result of a pick straight in.
    if (object == nullptr || pid_kind(object->pid) != kProtoScenery) return false;
    Proto* proto = nullptr;
    if (proto_ptr(object->pid, &proto) == -1) return false;
    return proto->scenery.type == 0;
}

Object* gmouse_pick_object(int type, bool include_player, int on_elevation) {
    int x = 0;
    int y = 0;
    mouse_read_position(&x, &y);
    // A roof hides everything under it from a search over all types, unless the point lies in the
    // player's see-through mask. A search for one type ignores roofs.
    if (type == -1 && tile_roof_pixel_at(x, y, on_elevation)) {
        if (obj_dude_mask == nullptr || obj_hit_test_point(obj_dude_mask, x, y) == kObjHitNone) {
            return nullptr;
        }
    }
    ObjectHit* list = nullptr;
    const int count = obj_list_under_point(x, y, on_elevation, type, &list);
    Object* candidate = nullptr;
    // Goes from the end of the list to its start and stops at the first opaque hit on something
    // other than a dead or disabled critter. If there is none, the last one seen stays. With a
    // table first and a corpse over it, both opaque, the table is picked; a corpse alone is still
    // picked.
    for (int i = count - 1; i >= 0; --i) {
        Object* object = list[i].obj;
        if (object == obj_dude && !include_player) continue;
        candidate = object;
        const bool out_of_it = obj_art_type(object) == kArtCritters &&
                               (object->data.critter.results & kDeadOrOut) != 0;
        if (list[i].kind == kObjHitOpaque && !out_of_it) break;
    }
    if (count > 0) obj_free_under_point_list(&list);
    return candidate;
}

// ---------------------------------------------------------------- events

void gmouse_handle_event(int x, int y, int flags) {
    // Kinds numbered from the busy pointer upwards block all clicks, as does a disabled mouse.
    if (!g_initialised || !g_enabled || g_cursor >= kCursorBusy) return;
    if (x < 0 || x >= kViewWidth || y < 0 || y >= kViewHeight) return;

    // Reacts to the press without its hold flag, so a right button kept down changes the mode
    // once.
    if ((flags & 0x2) != 0 && (flags & 0x8) == 0 && gmouse_hex_cursor_is_shown()) {
        gmouse_cycle_mode();
    }

    if ((flags & 0x10) != 0) {
        switch (g_mode) {
            case kMouseModeMove: {
                // Outside combat the walk has no limit; in combat the player's
                // action points and the turn's free moves.
                const int budget =
                    in_combat() && obj_dude != nullptr ? obj_dude->data.critter.ap + combat_free_move : -1;
                const bool shift = kb_key_down(kScanLeftShift) || kb_key_down(kScanRightShift);
                // Shift reverses the preference: with running on, a plain click runs and a shift
                // click walks; with running off it is the other way round.
                if (preference_on("running") != shift) {
                    anim_dude_run(budget);
                } else {
                    anim_dude_move(budget);
                }
                break;
            }
            case kMouseModeAct: {
                Object* object = gmouse_pick_object(-1, true, elevation());
                if (object != nullptr) act_on(object);
                break;
            }
            case kMouseModeAttack: {
                Object* target = gmouse_pick_object(kArtCritters, false, elevation());
                if (target == nullptr) {
                    Object* other = gmouse_pick_object(-1, false, elevation());
                    if (gmouse_is_door(other)) target = other;
                }
                combat_player_attack(target);
                // The feedback counts as shown for this spot, so the chance is not drawn again
                // until the mouse moves or the hover is restarted.
                g_hover_x = x;
                g_hover_y = y;
                g_hover_done = true;
                g_hover_time = input_get_poll_time() - kGmouseHoverDelay;
                break;
            }
            case kMouseModeUseOn: {
                Object* object = gmouse_pick_object(-1, true, elevation());
                Object* item = nullptr;
                if (object != nullptr && intface_get_current_item(&item) == 0 && item != nullptr) {
                    if (in_combat()) {
                        // The cost is that of the primary use of whichever hand is current.
                        const int mode = intface_get_current_hand() == 1 ? HIT_MODE_RIGHT_WEAPON_PRIMARY
                                                                         : HIT_MODE_LEFT_WEAPON_PRIMARY;
                        const int cost = item_hand_ap_cost(obj_dude, mode, false);
                        // The price is tested first, so an action that cannot be paid for is not
                        // started, and points are taken only if it did not fail. With 4 points and
                        // a cost of 3, 1 is left and the bar is updated.
                        if (cost <= obj_dude->data.critter.ap && action_use_item_on(obj_dude, object, item) != -1) {
                            obj_dude->data.critter.ap = std::max(0, obj_dude->data.critter.ap - cost);
                            intface_update_move_points(obj_dude->data.critter.ap, combat_free_move);
                        }
                    } else {
                        action_use_item_on(obj_dude, object, item);
                    }
                }
                // Use-on lasts for one click: the mode falls back even if there was no object or
                // the points were too few.
                gmouse_set_cursor(kCursorMap);
                gmouse_set_mode(kMouseModeMove);
                break;
            }
            default: {
                // Modes 4 to 10: the mode's skill on the object; without an
                // object, or once it is used, the mode falls back to moving.
                Object* object = gmouse_pick_object(-1, true, elevation());
                // A failed skill keeps the mode, so the player can click another object.
                if (object != nullptr && skill_use(obj_dude, object, kModeSkill[g_mode]) == -1) break;
                gmouse_set_cursor(kCursorMap);
                gmouse_set_mode(kMouseModeMove);
                break;
            }
        }
    }

    // Press and hold flags together mean the button has stayed down. Tested last, because the menu
    // loop does not return until it has been let go.
    if ((flags & 0x1) != 0 && (flags & 0x4) != 0 && g_mode == kMouseModeAct) action_menu(x, y);
}

void gmouse_bk_process() {
    if (!g_initialised) return;
    int x = 0;
    int y = 0;
    // An animated pointer needs this step to advance: setting the same kind again shows its next
    // frame once that is due. Clicks and hover play no part here.
    if (is_animated(g_cursor)) {
        mouse_poll();
        mouse_read_position(&x, &y);
        if (!g_scrolling) {
            gmouse_set_cursor(g_cursor);
            return;
        }
        // Noted before edge_scroll replaces the pointer, so that the animated kind can be saved.
        // Following steps see an edge kind and take the paths below until the saved one is back.
        const int shown = g_cursor;
        if (edge_scroll(x, y) == 0) {
            save_cursor_for_edge(shown);
        } else if (!show_saved_cursor()) {
            gmouse_set_cursor(g_cursor);
        }
        return;
    }
    mouse_read_position(&x, &y);
    if (!g_enabled) {
        if (g_scrolling) {
            const int shown = g_cursor;
            if (edge_scroll(x, y) == 0) {
                save_cursor_for_edge(shown);
            } else {
                show_saved_cursor();
            }
        }
        return;
    }
    const int shown = g_cursor;
    if (edge_scroll(x, y) == 0) {
        save_cursor_for_edge(shown);
        return;
    }
    show_saved_cursor();

    // Over another window than the map view: the bar, a screen, a box.
    if (!over_map_view(x, y)) {
        if (g_cursor == kCursorMap) {
            gmouse_hex_cursor_hide();
            gmouse_set_cursor(kCursorArrow);
            if (g_mode >= kMouseModeAttack && !in_combat()) gmouse_set_mode(kMouseModeMove);
        }
        return;
    }
    // These kinds give way to the map pointer when the mouse comes back over the map; others, such
    // as an edge kind still on show, are left alone.
    if (g_cursor == kCursorArrow || g_cursor == kCursorScrollBack ||
        g_cursor == kCursorScrollForward || g_cursor == kCursorAttack ||
        g_cursor == kCursorUseOn) {
        gmouse_set_cursor(kCursorMap);
    }
    if (g_cursor == kCursorMap && !gmouse_hex_cursor_is_shown()) gmouse_hex_cursor_show();
    Rect dirty = kNoRect;
    // Done on each step and not just after a movement, since scrolling can bring another hex under
    // a resting mouse.
    gmouse_move_hex_cursor(x, y, elevation(), &dirty);
    redraw(&dirty, elevation());
    if (!gmouse_hex_cursor_is_shown()) return;

    // A movement takes down the label, icon and highlight and restarts the delay. New feedback can
    // come in a later step at the earliest.
    if (x != g_hover_x || y != g_hover_y) {
        g_hover_time = input_get_poll_time();
        g_hover_done = false;
        g_hover_x = x;
        g_hover_y = y;
        dirty = kNoRect;
        Rect rect = kNoRect;
        if (obj_set_fid(g_label, interface_fid(kLabelIdleArt), &rect) == 0) add_rect(&dirty, rect);
        rect = kNoRect;
        if (gmouse_restore_overlay(&rect) == 0) add_rect(&dirty, rect);
        forget_highlight(&dirty);
        redraw(&dirty, elevation());
        return;
    }
    // The unsigned difference stays right when the clock wraps around.
    if (!g_hover_done && input_get_poll_time() - g_hover_time >= kGmouseHoverDelay) {
        hover_feedback(x, y);
    }
}

// ---------------------------------------------------------------- cursors

int gmouse_set_cursor(int kind) {
    if (!g_initialised || kind < 0 || kind >= kCursorKindCount) return -1;
    // The arrow and the animated kinds may be set again; for the rest, -1 can simply mean that the
    // kind is already on show.
    if (kind == g_cursor && kind != kCursorArrow && !is_animated(kind)) return -1;
    CacheEntry* handle = nullptr;
    ArtFile* art = art_lock_fid(interface_fid(kCursorArt[kind]), &handle);
    if (art == nullptr) return -1;
    int frame = 0;
    if (is_animated(kind)) {
        if (gmouse_hex_cursor_is_shown()) gmouse_hex_cursor_hide();
        const uint32_t now = input_get_poll_time();
        // Art without a frame rate runs at 10 frames a second, which gives a gap of 1000 / 10 =
        // 100 milliseconds.
        const int fps = art_get_fps(art) > 0 ? art_get_fps(art) : 10;
        const uint32_t gap = 1000u / static_cast<uint32_t>(fps);
        // A frame that is not due is refused and the lock just taken is given back. The old
        // pointer stays on show.
        if (g_anim_timed && now - g_anim_time < gap) {
            art_unlock_handle(handle);
            return -1;
        }
        // Starts over after the last frame: with 8 frames, a stored 8 becomes 0. The test also
        // covers a change to the other animated kind when its art has fewer frames.
        frame = g_anim_frame < art_get_frame_count(art) ? g_anim_frame : 0;
        g_anim_frame = frame + 1;
        g_anim_time = now;
        g_anim_timed = true;
    }
    int width = 0;
    int height = 0;
    int shift_x = 0;
    int shift_y = 0;
    // The hotspot is the middle of the bottom row, moved by the art's shift: a 20 by 20 frame with
    // no shift gets column 10 and row 19.
    unsigned char* pixels = art_get_frame_pixels(art, frame, 0);
    if (pixels == nullptr || art_get_frame_size(art, frame, 0, &width, &height) != 0 ||
        art_get_dir_shift(art, 0, &shift_x, &shift_y) != 0 ||
        mouse_set_cursor_image(pixels, width, height, width, width / 2 - shift_x,
                               height - shift_y - 1, 0) != 0) {
        art_unlock_handle(handle);
        return -1;
    }
    // The old art is unlocked only after the new image has been accepted, so a failure leaves the
    // previous pointer and its lock in place.
    if (g_cursor_handle != nullptr) art_unlock_handle(g_cursor_handle);
    g_cursor_handle = handle;
    g_cursor = kind;
    return 0;
}

int gmouse_get_cursor() { return g_cursor; }

// ---------------------------------------------------------------- canvases and icons

int gmouse_load_art() {
    // Stops at the first failure and then releases all five; those that were not locked yet are
    // empty, and releasing them does nothing.
    if (!g_menu_canvas.lock(kMenuCanvasArt) || !g_icon_canvas.lock(kIconCanvasArt) ||
        !g_attack_canvas.lock(kAttackCanvasArt) || !g_label_idle.lock(kLabelIdleArt) ||
        !g_label_cost.lock(kLabelCostArt)) {
        gmouse_free_art();
        return -1;
    }
    return 0;
}

void gmouse_free_art() {
    g_menu_canvas.release();
    g_icon_canvas.release();
    g_attack_canvas.release();
    g_label_idle.release();
    g_label_cost.release();
}

int gmouse_build_action_icon(int x, int y, int code, int width, int height) {
    if (code < 0 || code >= kActionCodeCount) return -1;
    Frame icon(kActionArt[code]);
    if (!icon.ok()) return -1;
    Frame pointer(kPointerArt);
    if (!pointer.ok() || g_icon_canvas.pixels == nullptr) return 0;
    Canvas& canvas = g_icon_canvas;
    // Mirrored when pointer and icon would pass the right border. With width 640, pointer 20 and
    // icon 40, x 580 ends at column 639 and fits, while x 581 is mirrored.
    const bool mirrored = x + pointer.width + icon.width - 1 >= width;
    Frame mirror(kMirroredPointerArt);
    if (mirrored && !mirror.ok()) return 0;
    canvas.clear();
    // Half the width to the right and the height less one down place the canvas' top left corner
    // at the mouse, as art is anchored at the middle of its bottom row.
    int shift_x = canvas.width / 2;
    int shift_y = canvas.height - 1;
    g_icon_offset_x = 0;
    g_icon_offset_y = 0;
    int pointer_x = 0;
    int icon_x = pointer.width;
    // The picture now lies to the left of the mouse: the icon comes first in the canvas and the
    // mirrored pointer after it.
    if (mirrored) {
        shift_x = -shift_x;
        g_icon_offset_x += pointer.width + icon.width;
        icon_x = 0;
        pointer_x = icon.width;
    }
    int pointer_y = 0;
    // Near the bottom the whole picture moves up and the pointer is drawn lower by the same
    // amount, so its tip stays at the mouse. With height 380, an icon 40 high and y 341, the
    // overlap is 341 + 40 - 380 + 1 = 2.
    if (y + icon.height - 1 >= height) {
        const int overlap = y + icon.height - height + 1;
        g_icon_offset_y += overlap;
        shift_y -= overlap;
        pointer_y = overlap;
    }
    copy_to_canvas(mirrored ? mirror : pointer, canvas, pointer_x, pointer_y);
    copy_to_canvas(icon, canvas, icon_x, 0);
    canvas.set_shift(shift_x, shift_y);
    return 0;
}

int gmouse_build_action_menu(int x, int y, const int* codes, int count, int width, int height) {
    if (codes == nullptr || count <= 0 || count > kActionMenuMax) return -1;
    // All codes are checked before the first one is used as an index and before the canvas is
    // cleared, so a refused list leaves the previous menu intact.
    for (int i = 0; i < count; ++i) {
        if (codes[i] < 0 || codes[i] >= kActionCodeCount) return -1;
    }
    Frame first(kActionArt[codes[0]]);
    if (!first.ok()) return -1;
    Frame pointer(kPointerArt);
    if (!pointer.ok() || g_menu_canvas.pixels == nullptr) return -1;
    // The first icon's size sets the spacing for the whole stack, so the icons are expected to be
    // equally large.
    const int icon_width = first.width;
    const int icon_height = first.height;
    const bool mirrored = x + pointer.width + icon_width - 1 >= width;
    Frame mirror(kMirroredPointerArt);
    if (mirrored && !mirror.ok()) return -1;
    Canvas& canvas = g_menu_canvas;
    canvas.clear();
    int shift_x = canvas.width / 2;
    int shift_y = canvas.height - 1;
    g_menu_offset_x = 0;
    g_menu_offset_y = 0;
    int pointer_x = 0;
    int stack_x = pointer.width;
    if (mirrored) {
        shift_x = -shift_x;
        g_menu_offset_x += pointer.width + icon_width;
        stack_x = 0;
        pointer_x = icon_width;
    }
    int pointer_y = 0;
    // As for a single icon, but with the height of the whole stack: 4 icons of 40 at y 300 in a
    // height of 380 give 300 + 160 - 380 + 1 = 81 pixels up.
    if (y + count * icon_height - 1 >= height) {
        const int overlap = y + count * icon_height - height + 1;
        g_menu_offset_y += overlap;
        shift_y -= overlap;
        pointer_y = overlap;
    }
    copy_to_canvas(mirrored ? mirror : pointer, canvas, pointer_x, pointer_y);
    for (int i = 0; i < count; ++i) {
        // The first entry starts out lit, matching the selection of 0 stored below.
        Frame entry(i == 0 ? kActionArt[codes[i]] - 1 : kActionArt[codes[i]]);
        copy_to_canvas(entry, canvas, stack_x, i * icon_height);
    }
    canvas.set_shift(shift_x, shift_y);
    // The codes are copied, so the caller's array need not outlive the call.
    std::copy(codes, codes + count, g_menu_codes);
    g_menu_count = count;
    g_menu_selected = 0;
    g_menu_icon_height = icon_height;
    g_menu_x = stack_x;
    gsound_play_sfx_file("iaccuxx1");
    return 0;
}

int gmouse_action_menu_highlight(int n) {
    if (n < 0 || n >= g_menu_count) return -1;
    Frame plain(kActionArt[g_menu_codes[g_menu_selected]]);
    Frame lit(kActionArt[g_menu_codes[n]] - 1);
    // Both icons must be there before anything is drawn, so a failure leaves picture and selection
    // in agreement.
    if (!plain.ok() || !lit.ok()) return -1;
    // The plain icon goes first, so choosing the entry that is already selected still ends up lit.
    // Entry 2 with icons 40 high is drawn at row 80. The caller has to redraw the overlay's area.
    copy_to_canvas(plain, g_menu_canvas, g_menu_x, g_menu_selected * g_menu_icon_height);
    copy_to_canvas(lit, g_menu_canvas, g_menu_x, n * g_menu_icon_height);
    g_menu_selected = n;
    return 0;
}

// Gives the offsets of the icon built last; either pointer may be null.
void gmouse_action_icon_offset(int* x, int* y) {
    if (x != nullptr) *x = g_icon_offset_x;
    if (y != nullptr) *y = g_icon_offset_y;
}

void gmouse_action_menu_offset(int* x, int* y) {
    if (x != nullptr) *x = g_menu_offset_x;
    if (y != nullptr) *y = g_menu_offset_y;
}

int gmouse_action_menu_selected() { return g_menu_selected; }

void gmouse_read_item_highlight() {
    int value = 0;
    // Kept in a variable that hovering reads, so a changed preference has no effect until this is
    // called again. A missing key counts as off.
    g_item_highlight = config_get_int(&game_config, "preferences", "item_highlight", &value) &&
                       value != 0;
}
