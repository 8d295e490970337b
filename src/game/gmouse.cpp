#include "game/gmouse.h"

#include "platform/ui/input.h"
#include "platform/ui/mouse.h"
#include "world/art.h"

namespace {

constexpr int kCursorArt[kCursorKindCount] = {
    266, 267, 268, 269, 270, 271, 272, 273, 274, 275, 276, 277, 330, 331,
    329, 328, 332, 334, 333, 335, 279, 280, 281, 293, 310, 278, 295,
};

bool g_initialised = false;

// Cursor.
int g_cursor = -1;
CacheEntry* g_cursor_handle = nullptr;
int g_anim_frame = 0;
uint32_t g_anim_time = 0;

bool is_animated(int kind) { return kind == kCursorBusy || kind == kCursorWait; }

}  // namespace

// ---------------------------------------------------------------- cursors

int gmouse_set_cursor(int kind) {
    if (!g_initialised || kind < 0 || kind >= kCursorKindCount) return -1;
    if (kind == g_cursor && kind != kCursorArrow && !is_animated(kind)) return -1;
    CacheEntry* handle = nullptr;
    ArtFile* art = art_lock_fid(art_fid_make(kArtInterface, kCursorArt[kind], 0, 0, 0), &handle);
    if (art == nullptr) return -1;
    int frame = 0;
    if (is_animated(kind)) {
        const uint32_t now = input_get_poll_time();
        const int fps = art_get_fps(art);
        const uint32_t gap = fps > 0 ? 1000u / static_cast<uint32_t>(fps) : 100u;
        if (g_anim_time != 0 && now - g_anim_time < gap) {
            art_unlock_handle(handle);
            return -1;
        }
        frame = g_anim_frame < art_get_frame_count(art) ? g_anim_frame : 0;
        g_anim_frame = frame + 1;
        g_anim_time = now;
    }
    int width = 0;
    int height = 0;
    int shift_x = 0;
    int shift_y = 0;
    unsigned char* pixels = art_get_frame_pixels(art, frame, 0);
    if (pixels == nullptr || art_get_frame_size(art, frame, 0, &width, &height) != 0 ||
        art_get_dir_shift(art, 0, &shift_x, &shift_y) != 0 ||
        mouse_set_cursor_image(pixels, width, height, width, width / 2 - shift_x,
                               height - shift_y - 1, 0) != 0) {
        art_unlock_handle(handle);
        return -1;
    }
    if (g_cursor_handle != nullptr) art_unlock_handle(g_cursor_handle);
    g_cursor_handle = handle;
    g_cursor = kind;
    return 0;
}

int gmouse_get_cursor() { return g_cursor; }
