/*
 * Keeps a software cursor in step with the host's mouse and draws it over the windows. mouse_poll
 * reads the host and passes the scaled motion and the buttons to mouse_apply_motion, which derives
 * the button flags, moves the image and redraws it through mouse_cursor_on. Drawing needs the save
 * buffer that mouse_set_cursor_image allocates, so mouse_init installs the built-in image before
 * it marks the mouse usable. The stored position is the image's top-left corner, with the hotspot
 * kept as an offset from it. After mouse_init the cursor is still hidden, and polling has no
 * effect until mouse_cursor_on has shown it.
 */
#include "platform/ui/mouse.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/video/color.h"
#include "platform/host/host_clock.h"
#include "platform/host/host_input.h"
#include "platform/ui/input.h"
#include "platform/memory/memory.h"
#include "platform/video/video.h"
#include "platform/ui/window_manager.h"

namespace {

constexpr int32_t kBuiltInSize = 8;

// Values before conversion: 0 black (transparent), 1 dark grey, 15 white.
constexpr uint8_t kBuiltInCursor[kBuiltInSize * kBuiltInSize] = {
    1, 1,  1,  1,  1,  1,  1,  0,  //
    1, 15, 15, 15, 15, 15, 1,  0,  //
    1, 15, 15, 15, 15, 1,  1,  0,  //
    1, 15, 15, 15, 15, 1,  1,  0,  //
    1, 15, 15, 15, 15, 15, 1,  1,  //
    1, 15, 1,  1,  15, 15, 15, 1,  //
    1, 1,  1,  1,  1,  15, 15, 1,  //
    0, 0,  0,  0,  1,  1,  1,  1,  //
};

// kBuiltInCursor converted to palette indices by mouse_init. g_image points here while the
// built-in cursor is installed.
std::array<uint8_t, kBuiltInSize * kBuiltInSize> g_built_in{};

bool g_usable = false;
bool g_hidden = true;
// Borrowed pixels: every redraw reads them, so they must stay valid until another image is
// installed or mouse_exit runs.
const uint8_t* g_image = nullptr;
int32_t g_width = 0;
int32_t g_height = 0;
int32_t g_pitch = 0;
int32_t g_hotspot_x = 0;
int32_t g_hotspot_y = 0;
int32_t g_transparent = 0;
int32_t g_x = 0;  // top-left of the image
int32_t g_y = 0;
// Owned buffer of g_width * g_height bytes, without padding between rows; replaced when the image
// size changes.
uint8_t* g_save = nullptr;
double g_sensitivity = 1.0;
// Flags of the last poll. They are also the memory from which the next poll learns whether a
// button was down.
int32_t g_flags = 0;
int32_t g_prev_buttons = 0;
uint32_t g_last_left_press = 0;
uint32_t g_last_right_press = 0;
// Position for mouse_read_raw. It restarts from the image's top-left whenever the cursor is moved.
int32_t g_raw_x = 0;
int32_t g_raw_y = 0;

Rect cursor_rect() {
    return {g_x, g_y, g_x + g_width - 1, g_y + g_height - 1};
}

void reset_raw() {
    g_raw_x = g_x;
    g_raw_y = g_y;
}

// Keeps the hotspot on the screen.
void clamp_to_screen() {
    // std::clamp needs an upper bound not below the lower one, hence std::max. Only the hotspot is
    // held inside: with a hotspot offset of 1 and a screen starting at 0, g_x may be -1.
    const Rect& screen = video_screen_rect();
    int32_t hx = std::clamp(g_x + g_hotspot_x, screen.x0, std::max(screen.x0, screen.x1));
    int32_t hy = std::clamp(g_y + g_hotspot_y, screen.y0, std::max(screen.y0, screen.y1));
    g_x = hx - g_hotspot_x;
    g_y = hy - g_hotspot_y;
}

void refresh_screen(const Rect& rect) {
    win_refresh_screen_rect(&rect);
}

// One button's flags: pressed, held (with a repeated press) or released.
int32_t button_flags(bool down, bool was_down, uint32_t* last_press, int32_t pressed, int32_t held,
                     int32_t released) {
    uint32_t now = host_ticks();
    if (was_down) {
        // Reported for a single poll: the released flag does not count as down, so the next call
        // with the button up gives 0.
        if (!down) return released;
        // The press time advances only when a repeat is given. At a difference of 250 the button
        // is just held, at 251 it is held and pressed, and the interval starts again.
        if (time_diff(now, *last_press) <= kMouseRepeatMs) return held;
        *last_press = now;
        return held | pressed;
    }
    if (!down) return 0;
    *last_press = now;
    return pressed;
}

void install_built_in() {
    mouse_set_cursor_image(nullptr, 0, 0, 0, 0, 0, 0);
}

}  // namespace

void mouse_poll() {
    if (!g_usable || g_hidden) return;
    HostMouseState state{};
    // Without a reading the mouse counts as still with its buttons up, so a held button is
    // reported as released.
    if (!host_mouse_read(&state)) state = HostMouseState{0, 0, 0, false, 0, 0};
    // The cast drops the fraction and nothing is carried over: a motion of 3 at sensitivity 0.5
    // moves the cursor by 1.
    auto dx = static_cast<int32_t>(state.dx * g_sensitivity);
    auto dy = static_cast<int32_t>(state.dy * g_sensitivity);
    // In a window the cursor goes where the system's pointer is.
    if (state.at_pointer) {
        // Written as a distance from the hotspot, so that the shared motion code ends on the
        // pointer; the sensitivity has no part in it.
        dx = state.x - (g_x + g_hotspot_x);
        dy = state.y - (g_y + g_hotspot_y);
    }
    mouse_apply_motion(dx, dy, state.buttons);
}

void mouse_apply_motion(int32_t dx, int32_t dy, int32_t buttons) {
    if (!g_usable || g_hidden) return;
    if (dx == 0 && dy == 0 && buttons == g_prev_buttons && buttons == 0) {
        g_flags = 0;
        g_prev_buttons = 0;
        return;
    }
    // Both buttons are judged by the previous flags, so these are saved before the left button's
    // result overwrites g_flags.
    int32_t old = g_flags;
    g_prev_buttons = buttons;
    g_flags = button_flags((buttons & kMouseButtonLeft) != 0,
                           (old & (kMouseLeftPressed | kMouseLeftHeld)) != 0, &g_last_left_press,
                           kMouseLeftPressed, kMouseLeftHeld, kMouseLeftReleased);
    g_flags |= button_flags(
        (buttons & kMouseButtonRight) != 0, (old & (kMouseRightPressed | kMouseRightHeld)) != 0,
        &g_last_right_press, kMouseRightPressed, kMouseRightHeld, kMouseRightReleased);
    if (dx == 0 && dy == 0) return;
    // The old rectangle is taken before the move and repainted after it, which removes the old
    // image before mouse_cursor_on draws at the new place.
    Rect old_rect = cursor_rect();
    g_x += dx;
    g_y += dy;
    clamp_to_screen();
    refresh_screen(old_rect);
    mouse_cursor_on();
    reset_raw();
}

int32_t mouse_button_flags() {
    return g_flags;
}

void mouse_read_position(int32_t* x, int32_t* y) {
    *x = g_x + g_hotspot_x;
    *y = g_y + g_hotspot_y;
}

void mouse_move_to(int32_t x, int32_t y) {
    g_x = x - g_hotspot_x;
    g_y = y - g_hotspot_y;
    clamp_to_screen();
    reset_raw();
}

bool mouse_in_rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (!g_usable) return false;
    int32_t x = g_x + g_hotspot_x;
    int32_t y = g_y + g_hotspot_y;
    return x >= x0 && x <= x1 && y >= y0 && y <= y1;
}

bool mouse_cursor_overlaps_rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (!g_usable) return false;
    Rect r = cursor_rect();
    // Edges are inclusive, so one shared pixel is enough: an image covering columns 10 to 17 meets
    // a rectangle that starts at 17.
    return r.x0 <= x1 && r.x1 >= x0 && r.y0 <= y1 && r.y1 >= y0;
}

void mouse_get_cursor_rect(Rect* rect) {
    *rect = cursor_rect();
}

// Also serves as the redraw of a cursor already shown. Windows and image are combined in g_save
// first, so the screen receives one finished block.
void mouse_cursor_on() {
    if (!g_usable || g_save == nullptr) return;
    win_render_rect_to_buffer(g_save);
    for (int32_t row = 0; row < g_height; ++row) {
        const uint8_t* source = g_image + static_cast<ptrdiff_t>(row) * g_pitch;
        uint8_t* destination = g_save + static_cast<ptrdiff_t>(row) * g_width;
        for (int32_t column = 0; column < g_width; ++column) {
            if (source[column] != g_transparent) destination[column] = source[column];
        }
    }
    Rect visible;
    Rect rect = cursor_rect();
    VideoBlitProc blit = video_screen_procs().cursor_blit;
    // The source offset skips what lies off the screen: with g_x at -1 and the screen starting at
    // 0, copying begins at image column 1. An image wholly outside is not blitted but still counts
    // as shown.
    if (blit != nullptr && rect_intersect(&rect, &video_screen_rect(), &visible) == 0) {
        blit(g_save, g_width, g_height, visible.x0 - g_x, visible.y0 - g_y,
             visible.x1 - visible.x0 + 1, visible.y1 - visible.y0 + 1, visible.x0, visible.y0);
    }
    g_hidden = false;
}

void mouse_cursor_off() {
    if (!g_usable || g_hidden) return;
    // Set before the repaint, so that mouse_is_hidden already tells the new state while the
    // windows are drawn.
    g_hidden = true;
    refresh_screen(cursor_rect());
}

bool mouse_is_hidden() {
    return g_hidden;
}

int32_t mouse_set_cursor_image(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch,
                               int32_t hotspot_x, int32_t hotspot_y, int32_t transparent) {
    if (pixels == nullptr) {
        pixels = g_built_in.data();
        width = height = pitch = kBuiltInSize;
        hotspot_x = hotspot_y = 1;
        transparent = color_rgb555_to_index(0);
    }
    if (width <= 0 || height <= 0 || pitch < width) return -1;
    bool was_shown = !g_hidden;
    // Must come before the size and position change, because the repaint uses the old image's
    // rectangle.
    if (was_shown) mouse_cursor_off();
    if (g_save == nullptr || width != g_width || height != g_height) {
        // The new buffer is obtained before the old one is freed, so a failed allocation leaves
        // the previous image installed and shown again if it was visible.
        auto* save = static_cast<uint8_t*>(internal_malloc(width * height));
        if (save == nullptr) {
            if (was_shown) mouse_cursor_on();
            return -1;
        }
        std::memset(save, 0, static_cast<size_t>(width) * static_cast<size_t>(height));
        mem_free(g_save);
        g_save = save;
    }
    g_image = pixels;
    g_width = width;
    g_height = height;
    g_pitch = pitch;
    g_transparent = transparent;
    // Shifts the image by the hotspot difference. With g_x 10 and the hotspot offset going from 1
    // to 4, g_x becomes 7 and the hotspot stays at 11.
    g_x += g_hotspot_x - hotspot_x;
    g_y += g_hotspot_y - hotspot_y;
    g_hotspot_x = hotspot_x;
    g_hotspot_y = hotspot_y;
    clamp_to_screen();
    if (was_shown) mouse_cursor_on();
    reset_raw();
    return 0;
}

void mouse_set_speed_factor(double factor) {
    if (factor > 0.0 && factor < 2.0) g_sensitivity = factor;
}

void mouse_read_raw(int32_t* x, int32_t* y, int32_t* buttons) {
    HostMouseState state{};
    // Without a reading the raw position stays as it is and the buttons come from the pressed
    // flags of the last poll.
    if (host_mouse_read(&state)) {
        g_raw_x += state.dx;
        g_raw_y += state.dy;
        *buttons = state.buttons & (kMouseButtonLeft | kMouseButtonRight);
    } else {
        *buttons = ((g_flags & kMouseLeftPressed) != 0 ? kMouseButtonLeft : 0) |
                   ((g_flags & kMouseRightPressed) != 0 ? kMouseButtonRight : 0);
    }
    *x = g_raw_x;
    *y = g_raw_y;
}

int32_t mouse_init() {
    g_usable = false;
    g_hidden = true;
    g_flags = 0;
    g_prev_buttons = 0;
    g_sensitivity = 1.0;
    const uint8_t black = color_rgb555_to_index(0);
    const uint8_t grey = color_rgb555_to_index(0x2108);
    const uint8_t white = color_rgb555_to_index(0x7FFF);
    for (size_t i = 0; i < g_built_in.size(); ++i) {
        uint8_t value = kBuiltInCursor[i];
        g_built_in[i] = value == 15 ? white : value == 1 ? grey : black;
    }
    install_built_in();
    // install_built_in passes no result on, so a missing save buffer is how a failed installation
    // shows.
    if (g_save == nullptr) return -1;
    host_mouse_acquire(true);
    if (!host_mouse_acquired()) return -1;
    g_usable = true;
    const Rect& screen = video_screen_rect();
    mouse_move_to(screen.x1 / 2, screen.y1 / 2);
    return 0;
}

void mouse_exit() {
    host_mouse_acquire(false);
    g_usable = false;
    g_hidden = true;
    // Clearing the pointer and the size makes the next mouse_set_cursor_image allocate a new
    // buffer.
    mem_free(g_save);
    g_save = nullptr;
    g_image = nullptr;
    g_width = g_height = 0;
    g_hotspot_x = g_hotspot_y = 0;
}

void mouse_set_acquired(int32_t acquired) {
    host_mouse_acquire(acquired != 0);
}
