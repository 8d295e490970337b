/*
 * Draws the automap of the current elevation in a modal window, and separately draws stored plans
 * into a window owned by another screen. automap_open locks the pictures, adds the window and its
 * buttons, then runs a loop in which keys and buttons arrive as the same kind of code; a change of
 * detail or scanner alters automap_flags and redraws the whole window through draw_window. The
 * state in s holds the picture locks and the window id, so it serves one open automap at a time.
 * automap_draw_entry leaves that state alone and works from a plan fetched by AM_ReadEntry.
 */
#include "screens/automap.h"

#include <cstring>
#include <vector>

#include "game/dialog.h"
#include "game/game.h"
#include "game/gmouse.h"
#include "game/gsound.h"
#include "game/main.h"
#include "platform/files/db.h"
#include "platform/memory/debug.h"
#include "platform/text/font_manager.h"
#include "platform/ui/button.h"
#include "platform/ui/input.h"
#include "platform/ui/window_manager.h"
#include "platform/video/color.h"
#include "rules/critter.h"
#include "rules/item.h"
#include "screens/inven.h"
#include "world/art.h"
#include "world/map.h"
#include "world/message.h"
#include "world/object.h"
#include "world/object_io.h"

// Outlives the window: the detail bit carries over from one opening to the next, and automap_save
// writes the word into the game's save.
int32_t automap_flags = 0;

namespace {

constexpr int kWindowX = 75;
constexpr int kWindowWidth = 519;
constexpr int kWindowHeight = 480;
// Shortest time for one turn of the event loop: 1000 / 41 gives about 24 turns a second.
constexpr int kFrameMs = 41;

// These are 15-bit colours with five bits each for red, green and blue: 0x7E48 splits into 31, 18
// and 8. They must go through color_rgb555_to_index before they are written as pixels.
constexpr int32_t kGreen = 0x03E0;      // (0, 31, 0)
constexpr int32_t kDarkGreen = 0x01E0;  // (0, 15, 0)
constexpr int32_t kRed = 0x7C00;        // (31, 0, 0)
constexpr int32_t kOrange = 0x7E48;     // (31, 18, 8)

constexpr int32_t kSensorPid = 59;
// Scenery with this pid gets no mark at either detail level. build_grid in automap_db.cpp tests
// the same number, so a change here must be made there too, or the live map and the stored plans
// will differ.
constexpr int32_t kHiddenScenery = 0x2000158;
constexpr int32_t kOrangeScenery = 0x2000031;

enum Picture { kBackground, kButtonUp, kButtonDown, kSwitchUp, kSwitchDown, kPictureCount };
// Indexed by Picture, so the art numbers must stay in the order of the enum.
constexpr int kPictureArt[kPictureCount] = {171, 8, 9, 172, 173};

// One locked art frame. A non-null handle means a lock is held and has to be given back through
// art_unlock_handle.
struct Image {
    CacheEntry* handle = nullptr;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
};

struct State {
    Image pictures[kPictureCount];
    int32_t window = -1;
};

// A window of -1 means the automap is closed; automap_window passes this value straight to its
// callers.
State s;

// Clears each entry after unlocking it, so a second call finds null handles and unlocks nothing
// twice. That also makes it usable after a partly finished lock_pictures.
void unlock_pictures() {
    for (Image& picture : s.pictures) {
        if (picture.handle != nullptr) art_unlock_handle(picture.handle);
        picture = Image {};
    }
}

// All or nothing: when one picture fails, those locked before it are released, so a caller that
// gets false has nothing to undo.
bool lock_pictures() {
    for (int n = 0; n < kPictureCount; ++n) {
        Image& picture = s.pictures[n];
        picture.pixels = art_lock_first_frame(art_fid_make(kArtInterface, kPictureArt[n], 0, 0, 0),
                                              &picture.handle, &picture.width, &picture.height);
        if (picture.pixels == nullptr) {
            unlock_pictures();
            return false;
        }
    }
    return true;
}

// Sets a pixel of the window, clipped to it.
void put(uint8_t* buffer, int x, int y, uint8_t colour) {
    if (x < 0 || y < 0 || x >= kWindowWidth || y >= kWindowHeight) return;
    buffer[y * kWindowWidth + x] = colour;
}

// Repaints everything from the current objects and flags, so callers just change automap_flags and
// call it again. The window's rows are kWindowWidth pixels apart, with one palette index a pixel.
void draw_window() {
    uint8_t* buffer = win_get_buf(s.window);
    if (buffer == nullptr) return;
    const Image& background = s.pictures[kBackground];
    // Cleared first because the background may be smaller than the window; the copy below takes no
    // more than fits in either.
    std::memset(buffer, 0, static_cast<size_t>(kWindowWidth) * kWindowHeight);
    for (int y = 0; y < background.height && y < kWindowHeight; ++y) {
        const int width = background.width < kWindowWidth ? background.width : kWindowWidth;
        std::memcpy(buffer + y * kWindowWidth, background.pixels + y * background.width,
                    static_cast<size_t>(width));
    }

    const uint8_t green = color_rgb555_to_index(kGreen);
    const uint8_t dark_green = color_rgb555_to_index(kDarkGreen);
    const uint8_t red = color_rgb555_to_index(kRed);
    const uint8_t orange = color_rgb555_to_index(kOrange);
    for (Object* obj = obj_iter_elev_first(map_elevation); obj != nullptr;
         obj = obj_iter_elev_next()) {
        // Tiles form a 200 x 200 grid, so numbers outside 0..39999 have no place on the plan.
        if (obj->tile < 0 || obj->tile >= 40000) continue;
        const int type = obj_art_type(obj);
        uint8_t colour = 0;
        bool scenery = false;
        // Tested before the seen flag, so the scanner shows living, unhidden critters in places
        // the player has not seen yet. Everything after this branch needs OBJECT_SEEN.
        if ((automap_flags & kAutomapScanner) != 0 && type == kArtCritters &&
            (obj->flags & OBJECT_HIDDEN) == 0 && (obj->data.critter.results & DAM_DEAD) == 0) {
            colour = red;
        } else if ((obj->flags & OBJECT_SEEN) == 0) {
            // Comes before the wall and scenery tests, so this pid is marked orange in low detail
            // as well.
            continue;
        } else if (obj->pid == kOrangeScenery) {
            colour = orange;
        } else if (type == kArtWalls) {
            colour = green;
        } else if (type == kArtScenery && obj->pid != kHiddenScenery) {
            // Low detail leaves plain scenery out; walls, the orange pid and the player remain.
            if ((automap_flags & kAutomapHighDetail) == 0) continue;
            colour = dark_green;
            scenery = true;
        } else if (obj == obj_dude) {
            colour = red;
        } else {
            continue;
        }
        // Two pixels a tile, with columns running right to left: tile 20100 is row 100, column
        // 100, which gives x 249 and y 208. Column 0 lands at x 449 and column 199 at x 51.
        const int x = 449 - 2 * (obj->tile % 200);
        const int y = 8 + 2 * (obj->tile / 200);
        for (int dx = 0; dx < 2; ++dx) {
            // Walls win over scenery whichever comes first: scenery skips pixels that are already
            // green, while a wall simply overwrites dark green. The bounds are checked here
            // because put clips writes, not this read.
            if (scenery && x + dx >= 0 && x + dx < kWindowWidth && y < kWindowHeight &&
                buffer[y * kWindowWidth + x + dx] == green) {
                continue;
            }
            put(buffer, x + dx, y, colour);
        }
        // Widens the player's mark into a small cross, so that it stands out from the two-pixel
        // marks of other objects.
        if (obj == obj_dude) {
            put(buffer, x - 1, y, colour);
            put(buffer, x, y - 1, colour);
            put(buffer, x, y + 1, colour);
        }
    }

    const int32_t map = map_current_number();
    // Either name may be null, in which case its line is left out.
    if (const char* area = map_area_name(map)) win_print_text(s.window, area, 240, 150, 380, green);
    if (const char* elevation = map_elevation_name(map, map_elevation)) {
        win_print_text(s.window, elevation, 240, 150, 396, green);
    }
    win_refresh(s.window);
}

// Shows a line of the misc messages in a dialog box; a number that is not found shows nothing.
void message_box(int number) {
    MessageListItem item {};
    item.number = number;
    if (!message_search(&misc_message_list, &item)) return;
    const int colour = color_rgb555_to_index(kOrange);
    dialog_out(item.text, nullptr, 0, 165, 140, colour, nullptr, colour, 0);
}

// The scanner: a charged motion sensor in a hand turns it on.
void switch_scanner_on() {
    // Already on: return before a charge is spent on nothing.
    if ((automap_flags & kAutomapScanner) != 0) return;
    Object* sensor = nullptr;
    if (obj_dude != nullptr) {
        Object* left = inven_left_hand(obj_dude);
        Object* right = inven_right_hand(obj_dude);
        // The left hand is looked at first, so with a sensor in both hands the left one pays the
        // charge, and an empty left one is not replaced by a charged right one.
        if (left != nullptr && left->pid == kSensorPid) {
            sensor = left;
        } else if (right != nullptr && right->pid == kSensorPid) {
            sensor = right;
        }
    }
    if (sensor != nullptr && item_charges(sensor) > 0) {
        item_charge_use(sensor);
        automap_flags |= kAutomapScanner;
        draw_window();
        return;
    }
    // Message 17 is for no sensor in either hand, 18 for a sensor without charges.
    gsound_play_sfx_file("iisxxxx1");
    message_box(sensor == nullptr ? 17 : 18);
}

void button_press_sound(int32_t, int32_t) { gsound_button1_press(); }
void button_release_sound(int32_t, int32_t) { gsound_button1_release(); }

void add_buttons() {
    const Image& up = s.pictures[kButtonUp];
    const Image& down = s.pictures[kButtonDown];
    // The buttons send the codes of the matching keys, 's' and 27 (Escape), so the loop in
    // automap_open needs no separate handling for them.
    const int32_t scanner = win_add_button(s.window, 111, 454, 15, 16, -1, -1, -1, 's', up.pixels,
                                           down.pixels, nullptr, kButtonTransparent);
    const int32_t done = win_add_button(s.window, 277, 454, 15, 16, -1, -1, -1, 27, up.pixels,
                                        down.pixels, nullptr, kButtonTransparent);
    for (int32_t button : {scanner, done}) {
        // A button that could not be added is passed over; the window still opens and the keys do
        // the same work.
        if (button != -1) win_set_button_sounds(button, button_press_sound, button_release_sound);
    }
    // The toggle sends 'l' or 'h'. The loop compares the code with the detail bit, so a repeated
    // code causes no redraw.
    const int32_t detail = win_add_button(s.window, 457, 340, 42, 74, -1, -1, 'l', 'h',
                                          s.pictures[kSwitchUp].pixels,
                                          s.pictures[kSwitchDown].pixels, nullptr,
                                          kButtonTransparent | kButtonToggle);
    if (detail != -1) {
        win_set_button_sounds(detail, button_press_sound, button_release_sound);
        // Low detail is the checked state, so the switch must be set here to agree with the detail
        // bit kept from the last opening.
        if ((automap_flags & kAutomapHighDetail) == 0) win_set_button_checked(detail, 1, 0);
    }
}

}  // namespace

int automap_save(File* file) {
    return db_write_int(file, automap_flags);
}

// Reads into a local first, so a failed read leaves the flag word as it was.
int automap_load(File* file) {
    int32_t flags = 0;
    if (db_read_int(file, &flags) == -1) return -1;
    automap_flags = flags;
    return 0;
}

// Modal: returns when the player closes the window or a quit is requested. If the pictures or the
// window cannot be had it returns with the font and the locks restored.
void automap_open(int in_game, int with_scanner) {
    if (!lock_pictures()) return;
    // Must precede draw_window, which skips unseen objects.
    if (in_game) obj_mark_seen_near_visited();
    const int font = font_get_current();
    font_select(101);
    s.window = win_add(kWindowX, 0, kWindowWidth, kWindowHeight, kWindowBackgroundColour,
                       kWindowModal | kWindowOnTop);
    if (s.window == -1) {
        font_select(font);
        unlock_pictures();
        return;
    }
    add_buttons();
    // Keeps the detail bit and decides the scanner bit afresh: a word of 6 (detail and scanner)
    // opened without the scanner becomes 3. It has to be settled before the first draw.
    automap_flags = (automap_flags & kAutomapHighDetail) | kAutomapInGame |
                    (with_scanner ? kAutomapScanner : 0);
    draw_window();
    // Remembers whether the map was running, so that closing does not start one that was already
    // paused.
    const bool map_was_running = map_pause_background();
    gmouse_set_cursor(1);

    for (bool done = false; !done;) {
        const uint32_t start = time_now();
        const int32_t code = input_get_event();
        switch (code) {
            case 9:
            case 27:
            case 'A':
            case 'a':
                done = true;
                break;
            case 17:
            case 301:
            case 324:
                game_quit_with_confirm();
                break;
            case 'H':
            case 'h':
                if ((automap_flags & kAutomapHighDetail) == 0) {
                    automap_flags |= kAutomapHighDetail;
                    draw_window();
                }
                break;
            case 'L':
            case 'l':
                if ((automap_flags & kAutomapHighDetail) != 0) {
                    automap_flags &= ~kAutomapHighDetail;
                    draw_window();
                }
                break;
            case 'S':
            case 's':
                switch_scanner_on();
                break;
            case 390:
                screendump_take();
                break;
            default:
                break;
        }
        // Checked after the switch, so a quit confirmed in this turn ends the loop at once.
        if (QuitRequest != 0) done = true;
        if (done) break;
        const uint32_t spent = time_elapsed_since(start);
        if (spent < kFrameMs) input_idle_wait(kFrameMs - spent);
    }

    if (map_was_running) map_resume_background();
    // The window goes before the pictures are unlocked, because its buttons were given pointers to
    // their pixels.
    win_remove(s.window);
    s.window = -1;
    font_select(font);
    unlock_pictures();
}

int32_t automap_window() { return s.window; }

int automap_draw_entry(int32_t window, int32_t map, int32_t elevation) {
    uint8_t* buffer = win_get_buf(window);
    if (buffer == nullptr) return -1;
    std::vector<uint8_t> grid;
    try {
        // AM_ReadEntry writes kAutomapGridBytes (10000) bytes, so this buffer is larger than the
        // plan it receives.
        grid.resize(kAutomapPackedBytes);
    } catch (...) {
        debug_printf("\nAUTOMAP: Error allocating data buffer!\n");
        return -1;
    }
    if (AM_ReadEntry(map, elevation, grid.data()) != 0) return -1;
    const int width = win_get_width(window);
    const int height = win_get_height(window);
    // Indexed by cell value; 0 and 3 are skipped below, so their entries are never drawn.
    const uint8_t colours[4] = {0, color_rgb555_to_index(kGreen),
                                color_rgb555_to_index(kDarkGreen), 0};
    for (int row = 0; row < 200; ++row) {
        const int y = 105 + 2 * row;
        if (y >= height) break;
        for (int position = 0; position < 200; ++position) {
            // Reads the cell with the layout of automap_cell_of_tile: position 5 is in byte 1 of
            // its row, shifted right by 4. Positions already run opposite to tile columns, so the
            // plan faces the same way as the live map.
            const int value = (grid[row * 50 + position / 4] >> (6 - 2 * (position % 4))) & 3;
            if (value != 1 && value != 2) continue;
            for (int dx = 0; dx < 2; ++dx) {
                const int x = 238 + 2 * position + dx;
                if (x < width) buffer[y * width + x] = colours[value];
            }
        }
    }
    return 0;
}
