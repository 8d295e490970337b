/*
 * Lets the player pick a level on an elevator panel and turns the pick into a map, elevation and
 * tile. A constant table holds one row per elevator kind, with its art, keys and destinations.
 * elevator_run_panel opens the window, works out the present level, waits for a button or key,
 * moves the indicator to the chosen level and closes the window. The locked images, the window and
 * the paused state of the map live in one shared state, so only one panel can be open at a time.
 * Whatever opening pauses is resumed on closing and on a failed opening.
 */
#include "screens/elevator.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "game/gmouse.h"
#include "game/gsound.h"
#include "platform/memory/debug.h"
#include "platform/ui/button.h"
#include "platform/ui/input.h"
#include "platform/ui/window_manager.h"
#include "script/scripts.h"
#include "world/art.h"
#include "world/cycle.h"
#include "world/map.h"

namespace {

// Fills unused table slots. The tile of -1 tells such a slot from a real destination, since its
// map number 0 alone could equal the current map.
constexpr ElevatorDestination kNone = {0, 0, -1};

// clang-format off
constexpr ElevatorDesc kElevators[kElevatorKinds] = {
    {143,  -1, 4, {'1', '2', '3', '4'}, {{14, 0, 18940}, {14, 1, 18936}, {15, 0, 21340}, {15, 1, 21340}}},
    {143, 150, 2, {'G', '1', 0, 0},     {{13, 0, 20502}, {14, 0, 14912}, kNone, kNone}},
    {144,  -1, 3, {'1', '2', '3', 0},   {{33, 0, 12498}, {33, 1, 20094}, {34, 0, 17312}, kNone}},
    {144, 145, 2, {'3', '4', 0, 0},     {{34, 0, 16140}, {34, 1, 16140}, kNone, kNone}},
    {146,  -1, 3, {'1', '2', '3', 0},   {{49, 0, 14920}, {49, 1, 15120}, {50, 0, 12944}, kNone}},
    {146, 147, 2, {'3', '4', 0, 0},     {{50, 0, 24520}, {50, 1, 25316}, kNone, kNone}},
    {146,  -1, 3, {'1', '2', '3', 0},   {{42, 0, 22526}, {42, 1, 22526}, {42, 2, 22526}, kNone}},
    {146, 151, 3, {'3', '4', '6', 0},   {{42, 2, 14086}, {43, 0, 14086}, {43, 2, 14086}, kNone}},
    {148,  -1, 3, {'1', '2', '3', 0},   {{40, 0, 14104}, {40, 1, 22504}, {40, 2, 17312}, kNone}},
    {146,  -1, 3, {'1', '2', '3', 0},   {{9, 0, 13704}, {9, 1, 23302}, {9, 2, 17308}, kNone}},
    {146,  -1, 3, {'1', '2', '3', 0},   {{28, 0, 19300}, {28, 1, 19300}, {28, 2, 20110}, kNone}},
    {146, 147, 2, {'3', '4', 0, 0},     {{28, 2, 20118}, {29, 0, 21710}, kNone, kNone}},
    {388,  -1, 4, {'1', '2', '3', '4'}, {{28, 0, 20122}, {28, 1, 20124}, {28, 2, 20940}, {29, 0, 22540}}},
    {143, 150, 2, {'1', '2', 0, 0},     {{12, 1, 16052}, {12, 2, 14480}, kNone, kNone}},
    {148,  -1, 3, {'1', '2', '3', 0},   {{6, 0, 14104}, {6, 1, 22504}, {6, 2, 17312}, kNone}},
    {148,  -1, 3, {'1', '2', '3', 0},   {{30, 0, 14104}, {30, 1, 22504}, {30, 2, 17312}, kNone}},
    {148,  -1, 3, {'1', '2', '3', 0},   {{36, 0, 13704}, {36, 1, 23302}, {36, 2, 17308}, kNone}},
    {143, 150, 2, {'1', '2', 0, 0},     {{39, 0, 17285}, {36, 0, 19472}, kNone, kNone}},
    {143, 150, 2, {'1', '2', 0, 0},     {{109, 2, 10701}, {109, 1, 10705}, kNone, kNone}},
    {143, 150, 2, {'1', '2', 0, 0},     {{109, 2, 14697}, {109, 1, 15099}, kNone, kNone}},
    {143, 150, 2, {'1', '2', 0, 0},     {{109, 2, 23877}, {109, 1, 25481}, kNone, kNone}},
    {143, 150, 2, {'1', '2', 0, 0},     {{109, 2, 26130}, {109, 1, 24721}, kNone, kNone}},
    {143, 150, 2, {'1', '2', 0, 0},     {{137, 0, 23953}, {148, 1, 16526}, kNone, kNone}},
    {143, 150, 2, {'1', '2', 0, 0},     {{62, 0, 13901}, {63, 1, 17923}, kNone, kNone}},
};
// clang-format on

constexpr int kButtonUpArt = 142;
constexpr int kButtonDownArt = 141;
constexpr int kIndicatorArt = 149;
// Button codes count up from here, one per level; chosen_level subtracts it again.
constexpr int kFirstLevelCode = 500;
constexpr int kIndicatorX = 121;
constexpr int kIndicatorY = 41;
constexpr int kLastFrame = kElevatorIndicatorFrames - 1;

// A locked picture. The pixels belong to the art cache and are valid until the handle is unlocked.
struct Image {
    CacheEntry* handle = nullptr;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
};

enum ImageSlot { kButtonUp, kButtonDown, kIndicator, kPanel, kLabel, kImageCount };

// window is -1 while no panel is open, and map_was_running remembers whether closing has to resume
// the map.
struct State {
    Image images[kImageCount];
    int32_t window = -1;
    bool map_was_running = false;
};

State s;

// Skips empty handles and resets each entry, so it also suits a half-loaded set and a second call
// does nothing.
void release_images() {
    for (Image& image : s.images) {
        if (image.handle != nullptr) art_unlock_handle(image.handle);
        image = Image {};
    }
}

bool lock_image(Image& image, int number) {
    image.pixels = art_lock_first_frame(art_fid_make(kArtInterface, number, 0, 0, 0), &image.handle,
                                        &image.width, &image.height);
    return image.pixels != nullptr;
}

// Copies rows [sy, sy + height) of an image into the window at (x, y), clipped.
void blit(const Image& image, int sy, int height, int x, int y) {
    uint8_t* buffer = win_get_buf(s.window);
    const int pitch = win_get_width(s.window);
    const int rows = win_get_height(s.window);
    if (buffer == nullptr || image.pixels == nullptr) return;
    for (int row = 0; row < height; ++row) {
        const int from = sy + row;
        const int to = y + row;
        // Clipping is per row and per column, so a part that sticks out is dropped and the rest
        // still drawn: at y = -2 the first two rows are skipped.
        if (from < 0 || from >= image.height || to < 0 || to >= rows) continue;
        for (int col = 0; col < image.width; ++col) {
            if (x + col < 0 || x + col >= pitch) continue;
            buffer[to * pitch + x + col] = image.pixels[from * image.width + col];
        }
    }
}

// The strip holds its frames one below another at equal height, so frame n starts at row n *
// height. Frames outside the strip are clamped to the nearest end.
void draw_indicator(int frame) {
    const Image& strip = s.images[kIndicator];
    const int height = strip.height / kElevatorIndicatorFrames;
    frame = std::clamp(frame, 0, kLastFrame);
    blit(strip, frame * height, height, kIndicatorX, kIndicatorY);
    win_refresh(s.window);
}

// Resumes the map only if open_panel found it running, so a map that was already paused stays
// paused.
void undo_pauses() {
    scr_reenable();
    if (s.map_was_running) map_resume_background();
    s.map_was_running = false;
    cycle_enable();
    gmouse_set_cursor(1);
}

// Needs no close_panel after a failure: each failing path releases the images and undoes the
// pauses before returning false.
bool open_panel(const ElevatorDesc& desc) {
    s.map_was_running = map_pause_background();
    cycle_disable();
    gmouse_set_cursor(1);
    gmouse_hex_cursor_hide();
    scr_disable();
    // Loading stops at the first picture that fails. A label_art of -1 means the panel has no
    // label, which isn't a failure.
    const bool locked = lock_image(s.images[kButtonUp], kButtonUpArt) &&
                        lock_image(s.images[kButtonDown], kButtonDownArt) &&
                        lock_image(s.images[kIndicator], kIndicatorArt) &&
                        lock_image(s.images[kPanel], desc.panel_art) &&
                        (desc.label_art == -1 || lock_image(s.images[kLabel], desc.label_art));
    if (!locked) {
        release_images();
        undo_pauses();
        return false;
    }
    const Image& panel = s.images[kPanel];
    // Centres the panel in an area of 640 by 379; a panel 300 wide starts at x 170.
    s.window = win_add((640 - panel.width) / 2, (379 - panel.height) / 2, panel.width,
                       panel.height, 256, kWindowOnTop | kWindowModal);
    if (s.window == -1) {
        release_images();
        undo_pauses();
        return false;
    }
    blit(panel, 0, panel.height, 0, 0);
    const Image& label = s.images[kLabel];
    // Drawn after the panel so that it covers the panel's bottom edge. Without a label the slot is
    // still empty from the last release, and pixels is null.
    if (label.pixels != nullptr) blit(label, 0, label.height, 0, panel.height - label.height);
    const Image& up = s.images[kButtonUp];
    for (int k = 0; k < desc.levels; ++k) {
        // Level k sits 60 rows below the one before and posts its code on release: level 2 is at y
        // 160 with code 502.
        const int32_t button = win_add_button(s.window, 13, 40 + 60 * k, up.width, up.height, -1,
                                              -1, -1, kFirstLevelCode + k, up.pixels,
                                              s.images[kButtonDown].pixels, nullptr,
                                              kButtonTransparent);
        // A button that couldn't be made gets no sound, but its level can still be chosen by key.
        if (button != -1) {
            win_set_button_sounds(
                button, [](int32_t, int32_t) { gsound_play_sfx_file("ib1p1xx1"); }, nullptr);
        }
    }
    return true;
}

// The window is removed first because its buttons were given pointers into the images released
// next.
void close_panel() {
    win_remove(s.window);
    s.window = -1;
    release_images();
    undo_pauses();
}

// The level an input code picks; -1 none.
int chosen_level(const ElevatorDesc& desc, int32_t code) {
    // Only codes of existing levels pass: with three levels 502 gives level 2, while 503 falls
    // through to -1.
    if (code >= kFirstLevelCode && code < kFirstLevelCode + desc.levels) return code - kFirstLevelCode;
    if (code < 1 || code > 499) return -1;
    // Makes letter keys work in either case, so 'g' finds 'G'. Codes of 256 and up are outside
    // what toupper accepts.
    const int key = code < 256 ? std::toupper(code) : code;
    // A zero ends the keys of a row with fewer than four levels.
    for (int k = 0; k < desc.levels && desc.keys[k] != 0; ++k) {
        if (desc.keys[k] == key) return k;
    }
    return -1;
}

}  // namespace

// Returns null for a kind outside the table; callers must check before using the row.
const ElevatorDesc* elevator_desc(int kind) {
    if (kind < 0 || kind >= kElevatorKinds) return nullptr;
    return &kElevators[kind];
}

// Adds start to the slot of the first destination on the current map. For kind 0 on map 15 with
// start 1 that is slot 2 + 1 = level 3, the entry for map 15, elevation 1. With no matching map,
// start is used as it is.
int elevator_start_level(int kind, int current_map, int start) {
    const ElevatorDesc* desc = elevator_desc(kind);
    if (desc == nullptr) return 0;
    int level = start;
    for (int k = 0; k < kElevatorMaxLevels; ++k) {
        if (desc->destinations[k].map != current_map) continue;
        // On map 0 an unused slot can match; its tile of -1 then leaves the level at start.
        if (desc->destinations[k].tile != -1) level = start + k;
        break;
    }
    if (kind == 11) {
        // Kind 11 begins at elevation 2 of map 28, so a level of 2 there becomes 0, its first
        // button.
        level = level - 2 + (level > 2 ? 1 : 0);
    } else if (kind == 5) {
        if (level >= 2) level -= 2;
    } else if (kind == 4) {
        // Must come before the general rule below, which would turn this 4 into 1 instead of 2.
        if (level == 4) level = 2;
    }
    if (level > 3) level -= 3;
    debug_printf("\n the start elev level %d\n", level);
    // Unusual object data can put the start outside the levels.
    return std::clamp(level, 0, desc->levels - 1);
}

// The full ride shares one sound for two, three and four levels. Other pairs, such as distance 0,
// give "ERROR"; elevator_run_panel avoids that by skipping the ride when the level doesn't change.
const char* elevator_travel_sound(int levels, int distance) {
    if (levels == 2 && distance == 1) return "ELV1_1";
    if (levels == 3 && distance == 1) return "ELV1_2";
    if (levels == 3 && distance == 2) return "ELV1_1";
    if (levels == 4 && distance == 1) return "ELV1_3";
    if (levels == 4 && distance == 2) return "ELV2_3";
    if (levels == 4 && distance == 3) return "ELV1_1";
    return "ERROR";
}

// Grows with the number of levels just as the step in elevator_sweep_frames does. The two cancel
// out, so the indicator moves about one frame per 277 ms for any number of levels, apart from
// rounding down.
uint32_t elevator_step_delay(int levels) {
    if (levels < 2) return 0;
    return static_cast<uint32_t>(static_cast<double>(levels - 1) / kLastFrame * 276.92307);
}

// Lists the frames to show in order, without the starting one. The early return also keeps a
// single level from dividing by zero below.
std::vector<int> elevator_sweep_frames(int levels, int from, int to) {
    std::vector<int> frames;
    if (levels < 2 || from == to) return frames;
    const double per_level = static_cast<double>(kLastFrame) / (levels - 1);
    const double step = (to > from ? 1.0 : -1.0) * (levels - 1) / kLastFrame;
    const double target = to * per_level;
    double position = from * per_level;
    // A rounding remainder of the summed steps is no step short.
    do {
        // Positions are fractional and cut to whole frames, so one frame may appear several times
        // in a row; these repeats keep the movement evenly timed. The clamp holds a last step past
        // the target inside the strip.
        position += step;
        frames.push_back(std::clamp(static_cast<int>(position), 0, kLastFrame));
    } while (step > 0 ? position < target - 1e-9 : position > target + 1e-9);
    return frames;
}

int32_t elevator_window() {
    return s.window;
}

// On entry map and elevation say where the player is; on success all three receive the destination
// and the result is 0. Bad arguments, a panel that can't open and Escape return -1 and leave them
// unchanged.
int elevator_run_panel(int kind, int* map, int* elevation, int* tile) {
    const ElevatorDesc* desc = elevator_desc(kind);
    if (desc == nullptr || map == nullptr || elevation == nullptr || tile == nullptr) return -1;
    if (!open_panel(*desc)) return -1;

    const int current = elevator_start_level(kind, *map, *elevation);
    // Each table row has at least two levels, so the divisor isn't zero. With four levels, one
    // level is a third of the way along the strip.
    const double per_level = static_cast<double>(kLastFrame) / (desc->levels - 1);
    draw_indicator(static_cast<int>(current * per_level));

    int chosen = -1;
    for (;;) {
        const uint32_t start = time_now();
        const int32_t code = input_get_event();
        // The loop only goes on while chosen is -1, so Escape leaves it at -1, which is reported
        // after closing.
        if (code == 27) break;
        chosen = chosen_level(*desc, code);
        if (chosen != -1) break;
        const uint32_t spent = time_elapsed_since(start);
        if (spent < kInputIdleFrameMs) input_idle_wait(kInputIdleFrameMs - spent);
    }

    // Picking the present level skips sound and movement but still returns that level's
    // destination.
    if (chosen != -1 && chosen != current) {
        gsound_play_sfx_file(elevator_travel_sound(desc->levels, std::abs(chosen - current)));
        const uint32_t delay = elevator_step_delay(desc->levels);
        for (int frame : elevator_sweep_frames(desc->levels, current, chosen)) {
            const uint32_t step_start = time_now();
            draw_indicator(frame);
            // Time spent drawing is taken off the delay, so slow drawing doesn't stretch the ride
            // unless it exceeds the delay.
            const uint32_t spent = time_elapsed_since(step_start);
            if (spent < delay) time_wait_busy(delay - spent);
        }
        time_wait_with_input(200);
    }

    close_panel();
    if (chosen == -1) return -1;
    const ElevatorDestination& destination = desc->destinations[chosen];
    *map = destination.map;
    *elevation = destination.elevation;
    *tile = destination.tile;
    return 0;
}
