/*
 * Switches the host display between 8-bit modes and carries palettes, blits and clears to it. A
 * mode's start function goes through video_start, which sets the mode and then installs the screen
 * rectangle and the procedures that other code draws through. Palettes have six-bit components on
 * the caller's side and eight-bit ones on the display's side, and are converted on the way. The
 * procedures and the rectangle are shared state that a failed mode change may reset.
 */
#include "platform/video/video.h"

#include <algorithm>
#include <cstring>

#include "platform/video/draw.h"
#include "platform/app/entry.h"
#include "platform/host/host_display.h"

namespace {

constexpr int32_t kPaletteBytes = 768;

VideoScreenProcs g_procs{};
// Empty until a mode has been started, as x1 < x0.
Rect g_screen{0, 0, -1, -1};

int32_t start_320x200() {
    return video_start(320, 200, 8);
}
int32_t start_640x480() {
    return video_start(640, 480, 8);
}
int32_t start_320x400() {
    return video_start(320, 400, 8);
}
int32_t start_640x400() {
    return video_start(640, 400, 8);
}
int32_t start_800x600() {
    return video_start(800, 600, 8);
}
int32_t start_1024x768() {
    return video_start(1024, 768, 8);
}
int32_t start_1280x1024() {
    return video_start(1280, 1024, 8);
}
// Fills the table slots of modes that cannot be started, so that their sizes can still be looked
// up.
int32_t start_unsupported() {
    return -1;
}

constexpr VideoMode kModes[kVideoModeCount] = {
    {start_320x200, 320, 200},     {start_640x480, 640, 480},      {start_unsupported, 640, 240},
    {start_320x400, 320, 400},     {start_unsupported, 640, 200},  {start_640x400, 640, 400},
    {start_unsupported, 800, 300}, {start_800x600, 800, 600},      {start_unsupported, 1024, 384},
    {start_1024x768, 1024, 768},   {start_unsupported, 1280, 512}, {start_1280x1024, 1280, 1024},
};

// The display's palette as six-bit components.
void read_palette(uint8_t* palette) {
    // The shift drops the two low bits: 255 becomes 63, which to_display turns into 252.
    host_display_get_palette(palette);
    for (int32_t i = 0; i < kPaletteBytes; ++i) palette[i] >>= 2;
}

void to_display(const uint8_t* six_bit, uint8_t* eight_bit, int32_t entries) {
    for (int32_t i = 0; i < entries * 3; ++i) eight_bit[i] = static_cast<uint8_t>(six_bit[i] << 2);
}

}  // namespace

const VideoScreenProcs& video_screen_procs() {
    return g_procs;
}

void video_set_screen_procs(const VideoScreenProcs& procs) {
    g_procs = procs;
}

const Rect& video_screen_rect() {
    return g_screen;
}

const VideoMode* video_mode(int32_t index) {
    if (index < 0 || index >= kVideoModeCount) return nullptr;
    return &kModes[index];
}

// The rectangle and the procedures change after the mode is set, so a failed start that brought
// the old mode back leaves them as they were.
int32_t video_start(int32_t width, int32_t height, int32_t bits) {
    if (video_set_mode(width, height, bits) != 0) return -1;
    g_screen = {0, 0, width - 1, height - 1};
    g_procs = {video_blit_8, video_blit_8, nullptr, video_clear_8};
    return 0;
}

int32_t video_set_mode(int32_t width, int32_t height, int32_t bits) {
    if (bits != 8) return -1;
    // For the first mode there is no palette or size to save, and nothing to go back to.
    if (!host_display_has_mode()) return host_display_set_mode(width, height) ? 0 : -1;

    // Palette and size are read before video_release, while the old mode is still there.
    uint8_t saved[kPaletteBytes];
    read_palette(saved);
    int32_t old_width = host_display_width();
    int32_t old_height = host_display_height();
    video_release();
    if (host_display_set_mode(width, height)) {
        video_set_palette(saved);
        return 0;
    }
    // The new mode failed: bring the old one back so that the screen
    // procedures keep a live screen; without it, forget them.
    if (host_display_set_mode(old_width, old_height)) {
        video_set_palette(saved);
    } else {
        g_procs = {};
        g_screen = {0, 0, -1, -1};
    }
    return -1;
}

void video_release() {
    host_display_release();
}

void video_set_palette(const uint8_t* palette) {
    uint8_t colours[kPaletteBytes];
    to_display(palette, colours, 256);
    host_display_set_palette(colours);
}

void video_set_palette_range(const uint8_t* colours, int32_t first, int32_t count) {
    // More than 256 entries would overflow converted.
    if (count <= 0 || count > 256) return;
    uint8_t converted[kPaletteBytes];
    to_display(colours, converted, count);
    host_display_set_palette_range(converted, first, count);
}

void video_clear_screen() {
    // The procedure is null before the first mode and after a mode change that could not be
    // undone.
    if (g_procs.clear != nullptr) g_procs.clear();
}

int32_t video_blit_8(const uint8_t* source, int32_t source_pitch, int32_t source_height,
                     int32_t source_x, int32_t source_y, int32_t width, int32_t height,
                     int32_t destination_x, int32_t destination_y) {
    if (!platform_app_active()) return 0;
    int32_t screen_pitch = 0;
    uint8_t* screen = host_display_lock(&screen_pitch);
    if (screen == nullptr) return -1;
    // Only the part on the screen is drawn.
    int64_t left = std::max<int64_t>(destination_x, 0);
    int64_t top = std::max<int64_t>(destination_y, 0);
    // The 64-bit sums cannot overflow. With destination_x = -5 and width 20, left is 0 and right
    // 15, and the source start moves 5 columns to the right.
    int64_t right = std::min<int64_t>(int64_t{destination_x} + width, host_display_width());
    int64_t bottom = std::min<int64_t>(int64_t{destination_y} + height, host_display_height());
    if (left >= right || top >= bottom) return 0;
    const uint8_t* from = source + (source_y + (top - destination_y)) * source_pitch +
                          (source_x + (left - destination_x));
    draw_blit(from, static_cast<int32_t>(right - left), static_cast<int32_t>(bottom - top),
              source_pitch, screen + top * screen_pitch + left, screen_pitch);
    host_display_unlock();
    return 0;
}

void video_clear_8() {
    if (!platform_app_active()) return;
    int32_t pitch = 0;
    uint8_t* screen = host_display_lock(&pitch);
    if (screen == nullptr) return;
    // Clears by pitch, so padding bytes between the rows are zeroed too.
    std::memset(screen, 0, static_cast<size_t>(pitch) * static_cast<size_t>(host_display_height()));
    host_display_unlock();
}
