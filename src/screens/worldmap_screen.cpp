#include "screens/worldmap_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "game/game.h"
#include "game/gmouse.h"
#include "game/gsound.h"
#include "game/intface.h"
#include "game/main.h"
#include "platform/files/os_path.h"
#include "platform/memory/debug.h"
#include "platform/text/font_manager.h"
#include "platform/ui/button.h"
#include "platform/ui/input.h"
#include "platform/ui/mouse.h"
#include "platform/ui/window_manager.h"
#include "platform/video/color.h"
#include "screens/worldmap_data.h"
#include "screens/worldmap_query.h"
#include "screens/worldmap_travel.h"
#include "script/scripts.h"
#include "world/art.h"
#include "world/cycle.h"
#include "world/map.h"

namespace {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
constexpr int kCityRow = 27;
constexpr int kCityButtons = 7;
constexpr int kCityCodeFirst = 350;
constexpr int kListUpCode = 397;
constexpr int kListDownCode = 401;
constexpr int kListStep = 189;
constexpr int kEntranceLeftCode = 2069;
constexpr uint32_t kEdgeScrollMs = 50;
constexpr int kEdgeScrollStep = 20;

// A locked interface art: its first frame, or every frame of an animation.
struct Art {
    CacheEntry* handle = nullptr;
    ArtFile* file = nullptr;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;

    bool lock(int number) {
        release();
        const Fid fid = art_fid_make(kArtInterface, number, 0, 0, 0);
        file = art_lock_fid(fid, &handle);
        if (file == nullptr) return false;
        pixels = art_get_frame_pixels(file, 0, 0);
        width = art_get_frame_width(file, 0, 0);
        height = art_get_frame_height(file, 0, 0);
        return pixels != nullptr;
    }
    int frames() const { return file != nullptr ? std::max(1, art_get_frame_count(file)) : 1; }
    unsigned char* frame(int n, int* w, int* h) const {
        *w = art_get_frame_width(file, n, 0);
        *h = art_get_frame_height(file, n, 0);
        return art_get_frame_pixels(file, n, 0);
    }
    void release() {
        if (handle != nullptr) art_unlock_handle(handle);
        handle = nullptr;
        file = nullptr;
        pixels = nullptr;
        width = height = 0;
    }
};

enum ArtSlot {
    kFrame,
    kCircleSmall,
    kCircleMedium,
    kCircleLarge,
    kMarker,
    kMarkerPressed,
    kMarkerWalking,
    kDestination,
    kEncounter0,
    kEncounter1,
    kEncounter2,
    kEncounter3,
    kCityStrip,
    kCityFrame,
    kDial,
    kCarPanel,
    kPanel,
    kCar,
    kButtonUp,
    kButtonDown,
    kListUpUp,
    kListUpDown,
    kListDownUp,
    kListDownDown,
    kMonths,
    kDigits,
    kArtSlots
};

constexpr int kArtNumbers[kArtSlots] = {136, 336, 337, 338, 168, 223, 138, 139, 154,
                                        155, 438, 439, 364, 367, 365, 363, 366, 433,
                                        8,   9,   200, 199, 182, 181, 129, 82};

struct Screen {
    bool ready = false;
    int32_t window = -1;
    Art arts[kArtSlots];
    int previous_font = 0;
    std::vector<int> cities;
    int city_buttons[kCityButtons] = {-1, -1, -1, -1, -1, -1, -1};
    int scroll = 0;
    int scroll_speed = 0;
    int scroll_target = 0;
    int car_frame = 0;
    uint32_t last_edge_scroll = 0;
    uint8_t* blend = nullptr;
    int32_t circle_colour = 0;
    bool paused_map = false;
    bool indicators_were_on = false;
};

Screen screen;

int circle_rgb() {
    return 31 << 5;
}

// Copies pixels into the window at (x, y), clipped to the clip rectangle of
// the window (inclusive right and bottom); transparent leaves out index 0.
void blit(const unsigned char* pixels, int width, int height, int pitch, int x, int y,
          bool transparent, int clip_left = 0, int clip_top = 0, int clip_right = kScreenWidth - 1,
          int clip_bottom = kScreenHeight - 1) {
    unsigned char* buffer = win_get_buf(screen.window);
    if (buffer == nullptr || pixels == nullptr) return;
    const int left = std::max(x, clip_left);
    const int right = std::min(x + width - 1, clip_right);
    const int top = std::max(y, clip_top);
    const int bottom = std::min(y + height - 1, clip_bottom);
    if (left > right || top > bottom) return;
    const size_t count = static_cast<size_t>(right - left + 1);
    for (int ty = top; ty <= bottom; ++ty) {
        const unsigned char* from =
            pixels + static_cast<size_t>(ty - y) * pitch + static_cast<size_t>(left - x);
        unsigned char* to = buffer + static_cast<size_t>(ty) * kScreenWidth + left;
        if (!transparent) {
            std::memcpy(to, from, count);
            continue;
        }
        // Every byte is stored (its own value where transparent): the loop
        // runs as a vector blend.
        for (size_t i = 0; i < count; ++i) {
            const unsigned char pixel = from[i];
            to[i] = pixel != 0 ? pixel : to[i];
        }
    }
}

void blit_art(const Art& art, int x, int y, bool transparent) {
    blit(art.pixels, art.width, art.height, art.width, x, y, transparent);
}

void draw_text(const char* text, int x, int y, int colour) {
    unsigned char* buffer = win_get_buf(screen.window);
    if (buffer == nullptr || text == nullptr || x < 0 || y < 0 || x >= kScreenWidth ||
        y + font_line_height() > kScreenHeight) {
        return;
    }
    font_draw(buffer + static_cast<size_t>(y) * kScreenWidth + x, text, kScreenWidth - x,
              kScreenWidth, colour);
}

// ---------------------------------------------------------------- the view

int draw_tiles() {
    const WmWorldState* state = wmState();
    const int per_row = wmTilesPerRow();
    if (per_row <= 0) return 0;
    const int rows = wmTileCount() / per_row;
    for (int t = 0; t < rows * per_row; ++t) {
        const int tx = (t % per_row) * kWmTileWidth;
        const int ty = (t / per_row) * kWmTileHeight;
        if (tx >= state->view_x + kWmViewWidth || tx + kWmTileWidth <= state->view_x ||
            ty >= state->view_y + kWmViewHeight || ty + kWmTileHeight <= state->view_y) {
            continue;
        }
        WmTile* tile = wmTileRecord(t);
        int width = 0, height = 0;
        if (tile->art_pixels == nullptr) {
            tile->art_pixels = art_lock_first_frame(tile->art, &tile->art_handle, &width, &height);
            if (tile->art_pixels != nullptr && (width < kWmTileWidth || height < kWmTileHeight)) {
                art_unlock_handle(tile->art_handle);
                tile->art_handle = nullptr;
                tile->art_pixels = nullptr;
            }
            if (tile->art_pixels == nullptr) {
                debug_printf("\nwmInterfaceRefresh: couldn't lock the art of tile %d", t);
                return -1;
            }
        }
        blit(tile->art_pixels, kWmTileWidth, kWmTileHeight, kWmTileWidth,
             kWmViewX + tx - state->view_x, kWmViewY + ty - state->view_y, false, kWmViewX, kWmViewY,
             kWmViewX + kWmViewWidth - 1, kWmViewY + kWmViewHeight - 1);
    }
    return 0;
}

void draw_areas() {
    const WmWorldState* state = wmState();
    unsigned char* buffer = win_get_buf(screen.window);
    // The blend level of each colour index, looked up once per drawing.
    uint8_t levels[256];
    bool have_levels = false;
    for (int a = 0; a < wmAreaCount(); ++a) {
        const WmArea* area = wmAreaRecord(a);
        if (area->start_state != 1 || area->size < 0 || area->size > 2) continue;
        const Art& circle = screen.arts[kCircleSmall + area->size];
        const int x = area->x - state->view_x;
        const int y = area->y - state->view_y;
        if (x < 0 || x > 472 - circle.width || y < 0 || y > 465 - circle.height) continue;
        if (!have_levels) {
            for (int index = 0; index < 256; ++index) {
                levels[index] = static_cast<uint8_t>(
                    std::clamp(color_index_intensity(static_cast<uint8_t>(index)) / 2, 0, 15));
            }
            have_levels = true;
        }
        for (int row = 0; row < circle.height; ++row) {
            for (int column = 0; column < circle.width; ++column) {
                const unsigned char pixel = circle.pixels[row * circle.width + column];
                if (pixel == 0) continue;
                unsigned char& out = buffer[(y + row) * kScreenWidth + x + column];
                out = screen.blend[levels[pixel] * 256 + out];
            }
        }
        if (circle.height + y + 1 < 464 - font_line_height()) {
            char name[kWmMapNameSize];
            const char* text = nullptr;
            if (area->known_state != kWmStateUnknown) {
                // The table's own name when map.msg has none.
                if (wmGetAreaName(a, name) == -1) std::snprintf(name, sizeof name, "%s", area->name);
                text = name;
            } else {
                text = wmMessage(1004);
            }
            if (text != nullptr) {
                const int width = font_string_width(text);
                draw_text(text, x + circle.width / 2 - width / 2, y + circle.height + 1,
                          screen.circle_colour);
            }
        }
    }
}

void draw_fog() {
    const WmWorldState* state = wmState();
    unsigned char* buffer = win_get_buf(screen.window);
    const uint8_t* shades = color_intensity_table();
    // Each colour index shaded to intensity 75.
    uint8_t shaded[256];
    for (int index = 0; index < 256; ++index) shaded[index] = shades[index * 256 + 75];
    for (int sy = state->view_y / kWmSubtileSize * kWmSubtileSize;
         sy < state->view_y + kWmViewHeight; sy += kWmSubtileSize) {
        for (int sx = state->view_x / kWmSubtileSize * kWmSubtileSize;
             sx < state->view_x + kWmViewWidth; sx += kWmSubtileSize) {
            const WmSubTile* subtile = wmSubTileAt(sx, sy, nullptr, nullptr, nullptr);
            if (subtile == nullptr || subtile->state == kWmStateVisited) continue;
            const int left = std::max(sx, state->view_x) - state->view_x + kWmViewX;
            const int top = std::max(sy, state->view_y) - state->view_y + kWmViewY;
            const int right = std::min(sx + kWmSubtileSize, state->view_x + kWmViewWidth) -
                              state->view_x + kWmViewX;
            const int bottom = std::min(sy + kWmSubtileSize, state->view_y + kWmViewHeight) -
                               state->view_y + kWmViewY;
            for (int y = top; y < bottom; ++y) {
                unsigned char* line = buffer + y * kScreenWidth;
                if (subtile->state == kWmStateUnknown) {
                    if (right > left) std::memset(line + left, 0, static_cast<size_t>(right - left));
                    continue;
                }
                for (int x = left; x < right; ++x) line[x] = shaded[line[x]];
            }
        }
    }
}

// Draws an art centred on a world point when the point lies in the view.
void draw_centred(const Art& art, int wx, int wy) {
    const WmWorldState* state = wmState();
    if (wx < state->view_x || wx >= state->view_x + kWmViewWidth || wy < state->view_y ||
        wy >= state->view_y + kWmViewHeight) {
        return;
    }
    blit(art.pixels, art.width, art.height, art.width,
         kWmViewX + wx - state->view_x - art.width / 2, kWmViewY + wy - state->view_y - art.height / 2,
         true, kWmViewX, kWmViewY, kWmViewX + kWmViewWidth - 1, kWmViewY + kWmViewHeight - 1);
}

void draw_markers() {
    const WmWorldState* state = wmState();
    const bool encounter = state->encounter_shown != 0 && state->icon >= 0 && state->icon <= 3;
    const Art& icon = screen.arts[kEncounter0 + std::clamp(state->icon, 0, 3)];
    if (state->dest_x > 0 || state->dest_y > 0) {
        draw_centred(encounter ? icon : screen.arts[kMarkerWalking], state->x, state->y);
        draw_centred(screen.arts[kDestination], state->dest_x, state->dest_y);
    } else if (encounter) {
        draw_centred(icon, state->x, state->y);
    } else {
        draw_centred(screen.arts[state->pressed_on_marker ? kMarkerPressed : kMarker], state->x,
                     state->y);
    }
}

// ---------------------------------------------------------------- the panel

void draw_digits(int value, int digits, int right, int y) {
    const Art& art = screen.arts[kDigits];
    for (int i = 0; i < digits; ++i) {
        const int digit = value % 10;
        value /= 10;
        blit(art.pixels + digit * 9, 9, std::min(art.height, 17), art.width, right - 9 * (i + 1), y,
             false);
    }
}

void draw_date() {
    int month = 1, day = 1, year = 0;
    scr_time_date(&month, &day, &year);
    const Art& digits = screen.arts[kDigits];
    blit(digits.pixels + (day / 10 % 10) * 9, 9, std::min(digits.height, 17), digits.width, 487, 12,
         false);
    blit(digits.pixels + (day % 10) * 9, 9, std::min(digits.height, 17), digits.width, 496, 12,
         false);
    const Art& months = screen.arts[kMonths];
    const int m = std::clamp(month - 1, 0, 11);
    if ((m + 1) * 15 <= months.height) {
        blit(months.pixels + m * 15 * months.width, std::min(29, months.width), 14, months.width, 513,
             13, false);
    }
    draw_digits(year, 4, 576, 12);
    draw_digits(scr_time_clock(), 4, 621, 12);
}

void draw_city_list() {
    const Art& strip = screen.arts[kCityStrip];
    const int from = kCityRow + screen.scroll;
    const int rows = std::min(178, strip.height - from);
    const int columns = std::min(119, strip.width - 9);
    if (rows > 0 && columns > 0) {
        blit(strip.pixels + from * strip.width + 9, columns, rows, strip.width, 501, 135, false);
    }
    for (int k = 0; k < static_cast<int>(screen.cities.size()); ++k) {
        const WmArea* area = wmAreaRecord(screen.cities[static_cast<size_t>(k)]);
        CacheEntry* handle = nullptr;
        int width = 0, height = 0;
        unsigned char* label =
            art_lock_first_frame(area->townmap_label_art, &handle, &width, &height);
        if (label == nullptr) continue;
        blit(label, width, height, width, 530, 138 + kCityRow * k - screen.scroll, false, 501, 137,
             619, 312);
        art_unlock_handle(handle);
    }
    blit_art(screen.arts[kCityFrame], 501, 135, true);
}

void draw_fuel_gauge() {
    unsigned char* buffer = win_get_buf(screen.window);
    int n = wmCarFuel() * 70 / kWmFuelMax;
    n -= n % 2;
    for (int row = 0; row < 70; ++row) {
        uint8_t colour = 14;
        if (row >= 70 - n && (row - (70 - n)) % 2 == 0) colour = 196;
        buffer[(339 + row) * kScreenWidth + 500] = colour;
    }
}

void build_city_list() {
    screen.cities.clear();
    for (int a = 0; a < wmAreaCount(); ++a) {
        const WmArea* area = wmAreaRecord(a);
        if (area->known_state != kWmStateUnknown && area->start_state == 1 &&
            area->townmap_label_art != -1) {
            screen.cities.push_back(a);
        }
    }
    std::stable_sort(screen.cities.begin(), screen.cities.end(), [](int a, int b) {
        const char* x = wmAreaRecord(a)->name;
        const char* y = wmAreaRecord(b)->name;
        for (; *x != '\0' && *y != '\0'; ++x, ++y) {
            if (os_path_fold(*x) != os_path_fold(*y)) return os_path_fold(*x) < os_path_fold(*y);
        }
        return *x == '\0' && *y != '\0';
    });
}

// ---------------------------------------------------------------- edge scrolling

void edge_scroll_task() {
    if (!screen.ready) return;
    int32_t x = 0, y = 0;
    mouse_read_position(&x, &y);
    const int dx = x >= kScreenWidth - 1 ? 1 : (x <= 0 ? -1 : 0);
    const int dy = y >= kScreenHeight - 1 ? 1 : (y <= 0 ? -1 : 0);
    if (dx == 0 && dy == 0) {
        if (gmouse_get_cursor() != 1) gmouse_set_cursor(1);
        return;
    }
    static const int kKinds[3][3] = {{4, 5, 6}, {11, 1, 7}, {10, 9, 8}};
    WmWorldState* state = wmState();
    const int old_x = state->view_x;
    const int old_y = state->view_y;
    const uint32_t now = time_now();
    bool moved = false;
    if (time_diff(now, screen.last_edge_scroll) >= kEdgeScrollMs) {
        screen.last_edge_scroll = now;
        state->view_x = std::clamp(state->view_x + dx * kEdgeScrollStep, 0, state->view_max_x);
        state->view_y = std::clamp(state->view_y + dy * kEdgeScrollStep, 0, state->view_max_y);
        moved = state->view_x != old_x || state->view_y != old_y;
        if (moved) wmInterfaceRefresh();
    }
    const bool blocked_x = dx != 0 && state->view_x == old_x &&
                           (dx < 0 ? state->view_x == 0 : state->view_x == state->view_max_x);
    const bool blocked_y = dy != 0 && state->view_y == old_y &&
                           (dy < 0 ? state->view_y == 0 : state->view_y == state->view_max_y);
    const int kind = kKinds[dy + 1][dx + 1] + (blocked_x || blocked_y ? 8 : 0);
    if (gmouse_get_cursor() != kind) gmouse_set_cursor(kind);
}

void release_arts() {
    for (Art& art : screen.arts) art.release();
    for (int t = 0; t < wmTileCount(); ++t) {
        WmTile* tile = wmTileRecord(t);
        if (tile->art_handle != nullptr) art_unlock_handle(tile->art_handle);
        tile->art_handle = nullptr;
        tile->art_pixels = nullptr;
    }
}

}  // namespace

// ---------------------------------------------------------------- building

int wmInterfaceInit() {
    if (screen.ready) return 0;
    WmWorldState* state = wmState();
    state->last_check_time = time_now();
    screen.previous_font = font_get_current();
    font_select(0);
    map_save(true);
    gsound_background_play_level_music(state->in_car != 0 ? "20car" : "23world", 12);
    cycle_disable();
    screen.paused_map = map_pause_background();
    screen.indicators_were_on = intface_indicators_off();
    gmouse_set_cursor(1);

    screen.circle_colour = color_rgb555_to_index(circle_rgb());
    screen.blend = color_blend_table_acquire(screen.circle_colour);
    screen.window = win_add(0, 0, kScreenWidth, kScreenHeight, kWindowBackgroundColour,
                            kWindowOnTop | kWindowModal);
    bool ok = screen.blend != nullptr && screen.window != -1;
    for (int i = 0; ok && i < kArtSlots; ++i) {
        if (!screen.arts[i].lock(kArtNumbers[i])) {
            debug_printf("\nwmInterfaceInit: couldn't lock interface art %d", kArtNumbers[i]);
            ok = false;
        }
    }
    if (ok) {
        blit_art(screen.arts[kFrame], 0, 0, false);
        const Art& up = screen.arts[kButtonUp];
        const Art& down = screen.arts[kButtonDown];
        ok = win_add_button(screen.window, 519, 439, up.width, up.height, -1, -1, -1, 'T',
                            up.pixels, down.pixels, nullptr, kButtonTransparent) != -1;
        for (int i = 0; ok && i < kCityButtons; ++i) {
            screen.city_buttons[i] =
                win_add_button(screen.window, 508, 138 + kCityRow * i, up.width, up.height, -1, -1,
                               -1, kCityCodeFirst + i, up.pixels, down.pixels, nullptr,
                               kButtonTransparent);
            ok = screen.city_buttons[i] != -1;
        }
        const Art& list_up = screen.arts[kListUpUp];
        const Art& list_down = screen.arts[kListDownUp];
        ok = ok &&
             win_add_button(screen.window, 480, 137, list_up.width, list_up.height, -1, -1, -1,
                            kListUpCode, list_up.pixels, screen.arts[kListUpDown].pixels, nullptr,
                            kButtonTransparent) != -1 &&
             win_add_button(screen.window, 480, 152, list_down.width, list_down.height, -1, -1, -1,
                            kListDownCode, list_down.pixels, screen.arts[kListDownDown].pixels,
                            nullptr, kButtonTransparent) != -1;
    }
    if (!ok) {
        screen.ready = true;  // let the tear-down undo every step
        wmInterfaceExit();
        return -1;
    }
    task_add(edge_scroll_task);
    build_city_list();
    screen.scroll = 0;
    screen.scroll_speed = 0;
    screen.ready = true;
    if (wmInterfaceRefresh() == -1) return -1;
    win_show_and_raise(screen.window);
    scr_disable();
    scr_remove_all_unkept();
    return 0;
}

int wmInterfaceExit() {
    if (!screen.ready) return 0;
    task_remove(edge_scroll_task);
    release_arts();
    if (screen.window != -1) win_remove(screen.window);
    screen.window = -1;
    for (int& button : screen.city_buttons) button = -1;
    WmWorldState* state = wmState();
    state->encounter_shown = 0;
    state->pending_map = -1;
    state->pending_table = -1;
    state->pending_entry = -1;
    cycle_enable();
    if (screen.paused_map) map_resume_background();
    if (screen.indicators_were_on) intface_indicators_on();
    screen.paused_map = false;
    screen.indicators_were_on = false;
    font_select(screen.previous_font);
    if (screen.blend != nullptr) color_blend_table_release(screen.circle_colour);
    screen.blend = nullptr;
    screen.cities.clear();
    screen.ready = false;
    scr_reenable();
    return 0;
}

// ---------------------------------------------------------------- drawing

int wmInterfaceRefresh() {
    if (!screen.ready) return 0;
    if (draw_tiles() == -1) {
        wmInterfaceExit();
        return -1;
    }
    draw_areas();
    draw_fog();
    draw_markers();
    wmRefreshInterfaceOverlay(true);
    return 0;
}

void wmRefreshInterfaceOverlay(bool refresh) {
    if (!screen.ready) return;
    blit_art(screen.arts[kFrame], 0, 0, true);
    draw_city_list();
    const Art& dial = screen.arts[kDial];
    int width = 0, height = 0;
    const int frame = (scr_time_clock() / 100 + 12) % dial.frames();
    unsigned char* pixels = dial.frame(frame, &width, &height);
    blit(pixels, width, height, width, 532, 48, true);
    if (wmState()->in_car != 0) {
        const Art& car = screen.arts[kCar];
        pixels = car.frame(screen.car_frame % car.frames(), &width, &height);
        blit(pixels, width, height, width, 514, 336, true);
        blit_art(screen.arts[kCarPanel], 499, 330, true);
        draw_fuel_gauge();
    } else {
        blit_art(screen.arts[kPanel], 495, 330, true);
    }
    draw_date();
    if (refresh) win_refresh(screen.window);
}

int wmCenterView() {
    WmWorldState* state = wmState();
    state->view_x = std::clamp(state->x - 203, 0, std::max(0, state->view_max_x));
    state->view_y = std::clamp(state->y - 200, 0, std::max(0, state->view_max_y));
    wmInterfaceRefresh();
    return 0;
}

void wmCarAnimate() {
    const int frames = screen.arts[kCar].frames();
    screen.car_frame = (screen.car_frame + 1) % std::max(1, frames);
}

bool wmInterfaceReady() {
    return screen.ready;
}

int32_t wmInterfaceWindow() {
    return screen.window;
}

// ---------------------------------------------------------------- city list

void wmCityListScrollStart(int direction) {
    if (!screen.ready || screen.scroll_speed != 0) return;
    const int strip = screen.arts[kCityStrip].height;
    if (direction < 0 && screen.scroll > 0) {
        screen.scroll_target = std::max(0, screen.scroll - kListStep);
        screen.scroll_speed = -kCityRow;
    } else if (direction > 0 && screen.scroll < strip - 230) {
        screen.scroll_target = screen.scroll + kListStep;
        screen.scroll_speed = kCityRow;
    } else {
        return;
    }
    for (int button : screen.city_buttons) win_set_button_disabled(button);
}

void wmCityListScrollStep() {
    if (!screen.ready || screen.scroll_speed == 0) return;
    screen.scroll += screen.scroll_speed;
    if ((screen.scroll_speed < 0 && screen.scroll <= screen.scroll_target) ||
        (screen.scroll_speed > 0 && screen.scroll >= screen.scroll_target)) {
        screen.scroll = screen.scroll_target;
        screen.scroll_speed = 0;
        for (int button : screen.city_buttons) win_set_button_enabled(button);
    }
    wmRefreshInterfaceOverlay(true);
}

int wmCityListCount() {
    return static_cast<int>(screen.cities.size());
}

int wmCityListArea(int n) {
    if (n < 0 || n >= wmCityListCount()) return -1;
    return screen.cities[static_cast<size_t>(n)];
}

int wmCityListScroll() {
    return screen.scroll;
}

// ---------------------------------------------------------------- town map

int wmTownMap(int* map) {
    if (map == nullptr) return -1;
    *map = -1;
    WmWorldState* state = wmState();
    WmArea* area = wmAreaRecord(state->area);
    if (!screen.ready || area == nullptr) return -1;
    CacheEntry* handle = nullptr;
    int width = 0, height = 0;
    unsigned char* town = art_lock_first_frame(area->townmap_art, &handle, &width, &height);
    if (town == nullptr) return -1;
    task_remove(edge_scroll_task);

    const Art& marker = screen.arts[kMarker];
    std::vector<int> buttons;
    blit(town, width, height, width, kWmViewX, kWmViewY, false, kWmViewX, kWmViewY,
         kWmViewX + kWmViewWidth - 1, kWmViewY + kWmViewHeight - 1);
    wmRefreshInterfaceOverlay(false);
    for (int e = 0; e < area->entrance_count; ++e) {
        const WmAreaEntrance& entrance = area->entrances[e];
        if (entrance.state != 1 || entrance.x == -1 || entrance.y == -1) continue;
        const int id = win_add_button(screen.window, entrance.x, entrance.y, marker.width,
                                      marker.height, -1, kEntranceLeftCode, -1, '1' + e,
                                      marker.pixels, screen.arts[kMarkerPressed].pixels, nullptr,
                                      kButtonTransparent);
        if (id != -1) buttons.push_back(id);
        const char* name = wmMessage(200 + 10 * area->index + e);
        if (name != nullptr) {
            draw_text(name, entrance.x + marker.width / 2 - font_string_width(name) / 2,
                      entrance.y + marker.height + 2, screen.circle_colour);
        }
    }
    win_refresh(screen.window);

    for (bool done = false; !done;) {
        const int32_t code = input_get_event();
        if (code == 17 || code == 24 || code == 324) game_quit_with_confirm();
        if (QuitRequest != 0 || code == 27) break;
        if (code >= '1' && code < '1' + area->entrance_count) {
            const WmAreaEntrance& entrance = area->entrances[code - '1'];
            *map = entrance.map;
            map_set_arrival(entrance.elevation, entrance.tile, entrance.orientation);
            done = true;
        } else if (code == 'T' || code == 'W' || code == 't' || code == 'w') {
            done = true;
        } else if (code >= kCityCodeFirst && code < kCityCodeFirst + kCityButtons) {
            const int city = wmCityListArea(code - kCityCodeFirst + screen.scroll / kCityRow);
            const WmArea* target = wmAreaRecord(city);
            if (target != nullptr && target->start_state == 1 &&
                target->known_state != kWmStateUnknown && city != state->area) {
                wmStartWalk(target->x, target->y);
                state->pressed_on_marker = false;
            }
            done = true;
        } else if (code == kListUpCode || code == kListDownCode) {
            wmCityListScrollStart(code == kListUpCode ? -1 : 1);
        } else if (code == kEntranceLeftCode) {
            win_refresh(screen.window);
        } else if (code == -1) {
            wmCityListScrollStep();
            input_idle_wait(kInputIdleFrameMs);
        }
    }

    art_unlock_handle(handle);
    for (int id : buttons) win_remove_button(id);
    task_add(edge_scroll_task);
    wmInterfaceRefresh();
    return 0;
}
