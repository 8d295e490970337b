/*
 * Keeps an 8-bit paletted screen in memory and shows it through an SDL streaming texture, turning
 * each pixel into ARGB on the way. A mode must be set first; then the caller draws through lock,
 * unlock marks the screen dirty, and present shows it if it differs from the picture last shown. A
 * palette change takes a shorter path and redraws at once when the shown picture uses a changed
 * colour. The window and renderer outlive mode changes and go only at shutdown. The state is
 * global and has no locking of its own.
 */
#include "platform/host/host_display.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/memory/debug.h"

namespace {

// Also bounds the arithmetic: a row of 16384 pixels is 65536 bytes and a full screen 268435456
// pixels, both within 32 bits.
constexpr int32_t kMaxSide = 16384;

SDL_Window* g_window = nullptr;
SDL_Renderer* g_renderer = nullptr;
SDL_Texture* g_texture = nullptr;
std::string g_title;

// A width of 0 means that no mode is set.
int32_t g_width = 0;
int32_t g_height = 0;
std::vector<uint8_t> g_screen;
std::vector<uint32_t> g_frame;  // converted picture when the texture cannot be locked
// The screen as last shown: a present of the same picture is skipped.
std::vector<uint8_t> g_shown;
// The palette entries its pixels use: a colour change of others shows nothing.
std::array<bool, 256> g_shown_uses{};
// Says only that someone may have drawn; the comparison with g_shown decides whether there is
// anything to show.
bool g_dirty = false;
uint32_t g_presents = 0;

uint8_t g_palette[768] = {};
uint32_t g_palette32[256] = {};

// Packs a colour with full alpha: 255, 128, 0 becomes 0xFFFF8000.
uint32_t argb(const uint8_t* rgb) {
    return 0xFF000000u | (uint32_t{rgb[0]} << 16) | (uint32_t{rgb[1]} << 8) | rgb[2];
}

// Entries first .. first + count - 1 that lie within the palette take their
// colours; true when the picture shown uses one that changed (or nothing has
// been shown yet).
bool set_entries(const uint8_t* rgb, int32_t first, int32_t count) {
    // The sum is taken in 64 bits so that a large count cannot overflow. The source index stays
    // relative to first: with first -2 and count 5, entries 0 to 2 take the third to fifth colours
    // given.
    int64_t begin = std::max<int64_t>(first, 0);
    int64_t end = std::min<int64_t>(int64_t{first} + count, 256);
    bool seen = g_shown.empty();
    for (int64_t index = begin; index < end; ++index) {
        if (std::memcmp(&g_palette[index * 3], &rgb[(index - first) * 3], 3) == 0) continue;
        std::memcpy(&g_palette[index * 3], &rgb[(index - first) * 3], 3);
        g_palette32[index] = argb(&g_palette[index * 3]);
        if (g_shown_uses[static_cast<size_t>(index)]) seen = true;
    }
    return seen;
}

// Each new mode starts with this palette. The result of set_entries is dropped, so nothing is
// presented here.
void set_grey_ramp() {
    for (int i = 0; i < 256; ++i) {
        uint8_t grey[3] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i),
                           static_cast<uint8_t>(i)};
        set_entries(grey, i, 1);
    }
}

bool windowed() {
    // Only the variable's presence counts, so even an empty value selects a window.
    return std::getenv("VANTREL2_WINDOWED") != nullptr;
}

bool create_window(int32_t width, int32_t height) {
    // Closing the window is the game's decision (the close message), not SDL's.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    Uint32 flags =
        SDL_WINDOW_SHOWN | (windowed() ? SDL_WINDOW_RESIZABLE : SDL_WINDOW_FULLSCREEN_DESKTOP);
    g_window = SDL_CreateWindow(g_title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                width, height, flags);
    if (g_window == nullptr) {
        debug_printf("host_display: cannot create the window: %s\n", SDL_GetError());
        return false;
    }
    g_renderer = SDL_CreateRenderer(g_window, -1, 0);
    // Falls back to software drawing when SDL offers no other renderer. If that fails too, the
    // window is destroyed, so an existing g_window always comes with a renderer.
    if (g_renderer == nullptr) g_renderer = SDL_CreateRenderer(g_window, -1, SDL_RENDERER_SOFTWARE);
    if (g_renderer == nullptr) {
        debug_printf("host_display: cannot create a renderer: %s\n", SDL_GetError());
        SDL_DestroyWindow(g_window);
        g_window = nullptr;
        return false;
    }
    SDL_RaiseWindow(g_window);
    return true;
}

void destroy_texture() {
    if (g_texture != nullptr) SDL_DestroyTexture(g_texture);
    g_texture = nullptr;
}

void present_now() {
    if (g_renderer == nullptr || g_texture == nullptr) return;
    void* pixels = nullptr;
    int pitch = 0;
    // A locked texture has its own pitch, which may be wider than the row, and its old contents
    // cannot be relied on, so the whole picture is written each time.
    if (SDL_LockTexture(g_texture, nullptr, &pixels, &pitch) == 0) {
        host_display_convert(g_screen.data(), g_width, g_width, g_height, g_palette32,
                             static_cast<uint32_t*>(pixels), pitch);
        SDL_UnlockTexture(g_texture);
    } else {
        g_frame.resize(g_screen.size());
        host_display_convert(g_screen.data(), g_width, g_width, g_height, g_palette32,
                             g_frame.data(), g_width * 4);
        SDL_UpdateTexture(g_texture, nullptr, g_frame.data(), g_width * 4);
    }
    SDL_SetRenderDrawColor(g_renderer, 0, 0, 0, 255);
    // The logical size keeps the picture's proportions, so bars can remain around it; clearing
    // paints them black.
    SDL_RenderClear(g_renderer);
    SDL_RenderCopy(g_renderer, g_texture, nullptr, nullptr);
    SDL_RenderPresent(g_renderer);
    // Remembers the picture and the palette entries it uses, so that later presents and colour
    // changes can tell whether they would be visible.
    g_shown = g_screen;
    g_shown_uses.fill(false);
    for (uint8_t pixel : g_shown) g_shown_uses[pixel] = true;
    g_dirty = false;
    ++g_presents;
}

}  // namespace

bool host_display_set_mode(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
    // Frees the old texture and screen but keeps the window for reuse. It comes after the range
    // check, so a bad size leaves the current mode standing, while a later failure leaves no mode.
    host_display_release();
    if (g_window == nullptr && !create_window(width, height)) return false;
    if (windowed()) SDL_SetWindowSize(g_window, width, height);
    // SDL reads this hint when a texture is created, so it has to be set before the call below.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_RenderSetLogicalSize(g_renderer, width, height);
    g_texture = SDL_CreateTexture(g_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                  width, height);
    if (g_texture == nullptr) {
        debug_printf("host_display: cannot create a %dx%d texture: %s\n", width, height,
                     SDL_GetError());
        return false;
    }
    g_width = width;
    g_height = height;
    g_screen.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    g_shown.clear();
    set_grey_ramp();
    // Makes the first present show the blank screen even if nothing was drawn.
    g_dirty = true;
    return true;
}

void host_display_release() {
    destroy_texture();
    g_screen.clear();
    g_screen.shrink_to_fit();
    g_frame.clear();
    g_frame.shrink_to_fit();
    g_shown.clear();
    g_shown.shrink_to_fit();
    g_width = 0;
    g_height = 0;
    g_dirty = false;
}

void host_display_shutdown() {
    // The texture belongs to the renderer and the renderer to the window, so they are destroyed in
    // that order.
    host_display_release();
    if (g_renderer != nullptr) SDL_DestroyRenderer(g_renderer);
    if (g_window != nullptr) SDL_DestroyWindow(g_window);
    g_renderer = nullptr;
    g_window = nullptr;
}

bool host_display_windowed() {
    return windowed();
}

bool host_display_has_window() {
    return g_window != nullptr;
}
bool host_display_has_mode() {
    return g_width > 0;
}
int32_t host_display_width() {
    return g_width;
}
int32_t host_display_height() {
    return g_height;
}

void host_display_set_title(const char* title) {
    // Kept as well as applied, so a title given before the window exists is used when it is
    // created.
    g_title = title != nullptr ? title : "";
    if (g_window != nullptr) SDL_SetWindowTitle(g_window, g_title.c_str());
}

uint8_t* host_display_lock(int32_t* pitch) {
    // Rows are packed, so the pitch equals the width. Without a mode the result is null and the
    // pitch 0. The pointer holds until the mode is changed or released.
    if (pitch != nullptr) *pitch = g_width;
    return g_screen.empty() ? nullptr : g_screen.data();
}

void host_display_unlock() {
    if (!g_screen.empty()) g_dirty = true;
}

void host_display_set_palette(const uint8_t* rgb768) {
    host_display_set_palette_range(rgb768, 0, 256);
}

void host_display_set_palette_range(const uint8_t* rgb, int32_t first, int32_t count) {
    if (rgb == nullptr || count <= 0) return;
    // Also shows drawing that was still waiting for a present. Without a mode the colours are
    // stored and nothing is drawn.
    if (set_entries(rgb, first, count)) present_now();
}

void host_display_get_palette(uint8_t* rgb768) {
    std::memcpy(rgb768, g_palette, sizeof g_palette);
}

void host_display_present() {
    if (!g_dirty) return;
    // Drawing that left the picture as it was shows nothing new.
    if (g_screen == g_shown) {
        g_dirty = false;
        return;
    }
    present_now();
}

void host_display_show_again() {
    // With no remembered picture the comparison in present fails, so the next present draws even
    // an unchanged screen.
    g_shown.clear();
    if (!g_screen.empty()) g_dirty = true;
}

// Both pitches are in bytes, though the destination holds 4-byte pixels, so its rows are stepped
// through a byte pointer. The palette needs 256 entries, as any byte value may index it.
void host_display_convert(const uint8_t* source, int32_t source_pitch, int32_t width,
                          int32_t height, const uint32_t* palette, uint32_t* destination,
                          int32_t destination_pitch) {
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* in = source + static_cast<ptrdiff_t>(y) * source_pitch;
        auto* out = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(destination) +
                                                static_cast<ptrdiff_t>(y) * destination_pitch);
        for (int32_t x = 0; x < width; ++x) out[x] = palette[in[x]];
    }
}

std::vector<uint8_t> host_display_read_screen() {
    return g_screen;
}

uint32_t host_display_present_count() {
    // Counts pictures really drawn, including those a palette change caused; skipped presents do
    // not add to it.
    return g_presents;
}
