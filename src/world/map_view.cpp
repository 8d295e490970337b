// The map view part of the map module: the map window's blit, the refresh
// procedures used by scrolling, and scrolling by whole hex steps.
#include <strings.h>

#include <cstring>

#include "game/gmouse.h"
#include "platform/ui/input.h"
#include "platform/ui/window_manager.h"
#include "world/gconfig.h"
#include "world/map.h"
#include "world/map_internal.h"
#include "world/tile.h"
#include "world/tile_draw.h"

int32_t map_window = -1;

namespace {

constexpr uint32_t kScrollStepMs = 33;

bool scrolled_before = false;
uint32_t last_scroll = 0;

// The current millisecond tick.
uint32_t now_ms() {
    return time_elapsed_since(0);
}

// The refresh procedure of the uncovered strips (map_screen_start chooses it).
void (*scroll_refresh)(const Rect*, int) = map_refresh_game;

// Moves every pixel of the window by (-dx, -dy); the rows that leave the
// window are dropped and the uncovered strips keep their old pixels.
void shift_pixels(int dx, int dy) {
    uint8_t* buffer = tile_window_buffer();
    const int pitch = tile_window_pitch();
    const int w = tile_window_width();
    const int h = tile_window_height();
    const int width = w - (dx > 0 ? dx : -dx);
    const int rows = h - (dy > 0 ? dy : -dy);
    if (buffer == nullptr || width <= 0 || rows <= 0) return;
    const int from_x = dx > 0 ? dx : 0;
    const int to_x = dx > 0 ? 0 : -dx;
    auto move_row = [&](int to_row) {
        const int from_row = to_row + dy;
        std::memmove(buffer + to_row * pitch + to_x, buffer + from_row * pitch + from_x,
                     static_cast<size_t>(width));
    };
    if (dy >= 0) {
        for (int row = 0; row < rows; ++row) move_row(row);
    } else {
        for (int row = h - 1; row >= h - rows; --row) move_row(row);
    }
}

}  // namespace

void map_choose_scroll_refresh(bool mapper) {
    scroll_refresh = mapper ? map_refresh_mapper : map_refresh_game;
}

void map_window_blit(const Rect* rect) {
    if (map_window != -1 && rect != nullptr) win_refresh_rect(map_window, rect);
}

void map_refresh_game(const Rect* rect, int elevation) {
    Rect clip{};
    tile_draw_layers(rect, elevation, false, &clip);
}

void map_refresh_mapper(const Rect* rect, int elevation) {
    Rect clip{};
    tile_draw_layers(rect, elevation, true, &clip);
}

int map_scroll_view(int dx, int dy) {
    const uint32_t now = now_ms();
    if (scrolled_before && time_diff(now, last_scroll) < kScrollStepMs) return -2;
    scrolled_before = true;
    last_scroll = now;
    const int px = 32 * dx;
    const int py = 24 * dy;
    if (px == 0 && py == 0) return -1;
    gmouse_hex_cursor_hide();

    int cx = 0;
    int cy = 0;
    tile_to_screen(tile_center_tile, &cx, &cy, 0);
    const int centre = tile_from_screen(cx + 16 + px, cy + 8 + py, 0);
    if (centre == -1 || tile_set_center(centre, 0) == -1) return -1;

    shift_pixels(px, py);
    const int w = tile_window_width();
    const int h = tile_window_height();
    const int elevation = tile_current_elevation();
    void (*refresh)(const Rect*, int) = scroll_refresh;
    if (px > 0) {
        const Rect strip{w - 1 - px, 0, w - 1, h - 1};
        refresh(&strip, elevation);
    } else if (px < 0) {
        const Rect strip{0, 0, -px, h - 1};
        refresh(&strip, elevation);
    }
    if (py > 0) {
        const Rect strip{0, h - 1 - py, w - 1, h - 1};
        refresh(&strip, elevation);
    } else if (py < 0) {
        const Rect strip{0, 0, w - 1, -py};
        refresh(&strip, elevation);
    }
    tile_window_blit(tile_window_rect());
    return 0;
}
