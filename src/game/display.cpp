/*
 * Shows a scrolling list of messages in a part of the interface window. display_print breaks a
 * text into lines that fit and stores them in a ring; display_redraw paints the saved background
 * and then the lines that end at the view position. Two buttons without pictures cover the area
 * and move that position one line at a time. The interface window must exist before display_init,
 * and until that has succeeded printing and redrawing do nothing.
 */
#include "game/display.h"

#include <cstring>

#include "game/gmouse.h"
#include "game/gsound.h"
#include "game/intface.h"
#include "platform/memory/memory.h"
#include "platform/text/font_manager.h"
#include "platform/ui/button.h"
#include "platform/ui/input.h"
#include "platform/ui/window_manager.h"
#include "platform/video/color.h"
#include "rules/combat.h"
#include "world/art.h"

namespace {

constexpr int kFont = 101;
constexpr int kBackgroundArt = 16;
constexpr int kLeft = 23;
constexpr int kTop = 24;
constexpr int kWidth = 167;
constexpr int kHeight = 60;
constexpr int kHalfHeight = 30;
constexpr unsigned char kBullet = 149;
constexpr int32_t kTextColour = 0x03E0;
constexpr uint32_t kSoundGap = 500;

char g_lines[kDisplayRingLines][kDisplayLineSize];
// The slot the next line goes into; once the ring is full it holds the oldest line, which is then
// overwritten.
int g_write = 0;
// One past the line at the bottom of the monitor. Equal to g_write, it shows the newest lines.
int g_view = 0;
int g_visible = 0;
int g_line_height = 0;
unsigned char* g_background = nullptr;
int32_t g_upper = -1;
int32_t g_lower = -1;
bool g_buttons_enabled = false;
bool g_set_up = false;
uint32_t g_last_sound = 0;
// Lets the first message sound whatever the clock says, as g_last_sound has no meaning before
// that.
bool g_sound_played = false;

// The remainder of a negative number is negative or zero in C++, so the size is added and the
// remainder taken again: ring(-1) is the last slot.
int ring(int n) { return ((n % kDisplayRingLines) + kDisplayRingLines) % kDisplayRingLines; }

// Selects a font for a scope and puts the previous one back.
struct FontScope {
    int previous;
    explicit FontScope(int font) : previous(font_get_current()) { font_select(font); }
    ~FontScope() { font_select(previous); }
    FontScope(const FontScope&) = delete;
    FontScope& operator=(const FontScope&) = delete;
};

void clear_lines() {
    // An empty first character marks a slot as unused, and display_redraw skips it.
    for (auto& line : g_lines) line[0] = '\0';
    g_write = 0;
    g_view = 0;
}

void store_line(const char* text, bool first) {
    char* line = g_lines[g_write];
    size_t at = 0;
    size_t limit = kDisplayLineSize - 1;
    if (first) {
        line[at++] = static_cast<char>(kBullet);
        // The bullet takes one character and the terminator another; text beyond the limit is
        // dropped.
        limit = kDisplayLineSize - 2;
    }
    const size_t length = std::strlen(text);
    const size_t count = length < limit ? length : limit;
    std::memcpy(line + at, text, count);
    line[at + count] = '\0';
    g_write = ring(g_write + 1);
}

void remove_buttons() {
    if (g_upper != -1) win_remove_button(g_upper);
    if (g_lower != -1) win_remove_button(g_lower);
    g_upper = -1;
    g_lower = -1;
}

}  // namespace

int display_init() {
    if (g_set_up) return 0;
    const int32_t window = intface_get_window();
    if (window == -1) return -1;
    {
        FontScope font(kFont);
        g_line_height = font_line_height();
    }
    // A font without height would show no line at all.
    if (g_line_height < 1) return -1;
    // Whole lines only: a line height of 11 gives 60 / 11 = 5.
    g_visible = kHeight / g_line_height;

    g_background = static_cast<unsigned char*>(internal_malloc(kWidth * kHeight));
    if (g_background == nullptr) return -1;
    CacheEntry* handle = nullptr;
    int art_width = 0;
    int art_height = 0;
    const unsigned char* art = art_lock_first_frame(
        art_fid_make(kArtInterface, kBackgroundArt, 0, 0, 0), &handle, &art_width, &art_height);
    if (art == nullptr) {
        mem_free(g_background);
        g_background = nullptr;
        return -1;
    }
    // The art's size is data: what it lacks stays at colour 0.
    std::memset(g_background, 0, kWidth * kHeight);
    for (int y = 0; y < kHeight && kTop + y < art_height; ++y) {
        for (int x = 0; x < kWidth && kLeft + x < art_width; ++x) {
            g_background[y * kWidth + x] =
                art[static_cast<size_t>(kTop + y) * static_cast<size_t>(art_width) + kLeft + x];
        }
    }
    art_unlock_handle(handle);

    // The buttons send no codes; their procedures set the cursor and scroll, the upper half back
    // and the lower half forward.
    g_upper = win_add_button(window, kLeft, kTop, kWidth, kHalfHeight, -1, -1, -1, -1, nullptr,
                             nullptr, nullptr, 0);
    g_lower = win_add_button(window, kLeft, kTop + kHalfHeight, kWidth, kHalfHeight, -1, -1, -1,
                             -1, nullptr, nullptr, nullptr, 0);
    if (g_upper == -1 || g_lower == -1) {
        remove_buttons();
        mem_free(g_background);
        g_background = nullptr;
        return -1;
    }
    win_set_button_procs(g_upper, display_cursor_back, display_cursor_arrow, display_scroll_back,
                         nullptr);
    win_set_button_procs(g_lower, display_cursor_forward, display_cursor_arrow,
                         display_scroll_forward, nullptr);

    g_buttons_enabled = true;
    g_set_up = true;
    g_sound_played = false;
    // The lines are emptied after g_set_up is set, because display_redraw returns at once without
    // it.
    clear_lines();
    display_redraw();
    return 0;
}

void display_exit() {
    if (!g_set_up) return;
    remove_buttons();
    mem_free(g_background);
    g_background = nullptr;
    g_set_up = false;
}

void display_reset() {
    clear_lines();
    display_redraw();
}

int display_print(const char* text) {
    if (!g_set_up || text == nullptr) return 0;
    // Widths are measured in the current font, so the font that display_redraw draws with must be
    // selected first.
    FontScope font(kFont);
    const int bullet_width = font_char_width(kBullet);

    if ((combat_flags & 1) == 0) {
        const uint32_t now = input_get_poll_time();
        // With the last sound at 1000, a message at 1400 is silent and one at 1500 sounds. The
        // unsigned difference stays right when the clock wraps.
        if (!g_sound_played || now - g_last_sound >= kSoundGap) {
            gsound_play_sfx_file("monitor");
            g_last_sound = now;
            g_sound_played = true;
        }
    }

    // A copy to cut in: callers may pass constant texts.
    const size_t length = std::strlen(text);
    char* copy = static_cast<char*>(internal_malloc(static_cast<int32_t>(length + 1)));
    if (copy == nullptr) return 0;
    std::memcpy(copy, text, length + 1);

    char* rest = copy;
    bool first = true;
    while (true) {
        // display_redraw shifts each row one pixel further right than the row above, so g_visible
        // pixels are kept free for a line to fit in whichever row it is shown.
        const int available = kWidth - g_visible - (first ? bullet_width : 0);
        char* cut = nullptr;
        // Cuts at the last blank until the start fits, and puts back the blank of the cut before.
        // If "one two three" is too wide but "one two" fits, that is stored and "three" follows in
        // the next round. A single word that is too wide is stored as it is and clipped when
        // drawn.
        while (font_string_width(rest) >= available) {
            char* blank = std::strrchr(rest, ' ');
            if (blank == nullptr) break;
            if (cut != nullptr) *cut = ' ';
            cut = blank;
            *cut = '\0';
        }
        store_line(rest, first);
        first = false;
        if (cut == nullptr) break;
        *cut = ' ';
        rest = cut + 1;
    }
    mem_free(copy);

    // A new message brings the view back to the newest lines, even if the player had scrolled
    // away.
    g_view = g_write;
    display_redraw();
    return 0;
}

void display_redraw() {
    if (!g_set_up) return;
    const int32_t window = intface_get_window();
    unsigned char* buffer = window != -1 ? win_get_buf(window) : nullptr;
    if (buffer == nullptr) return;
    const int pitch = win_get_width(window);
    const int height = win_get_height(window);
    // The copies below are not clipped, so a window smaller than 190 by 84 is left alone.
    if (pitch < kLeft + kWidth || height < kTop + kHeight) return;

    // Painting the background first wipes the text drawn before.
    for (int y = 0; y < kHeight; ++y) {
        std::memcpy(buffer + static_cast<size_t>(kTop + y) * pitch + kLeft,
                    g_background + y * kWidth, kWidth);
    }
    {
        FontScope font(kFont);
        const int colour = color_rgb555_to_index(kTextColour);
        for (int i = 0; i < g_visible; ++i) {
            // With six visible lines and g_view at 10, the rows show slots 4 to 9.
            const char* line = g_lines[ring(g_view + i - g_visible)];
            if (line[0] == '\0') continue;
            const int x = kLeft + i;
            const int y = kTop + i * g_line_height;
            // Cut at the monitor's right edge.
            font_draw(buffer + static_cast<size_t>(y) * pitch + x, line, kWidth - i, pitch,
                      colour);
        }
    }
    const Rect area = {kLeft, kTop, kLeft + kWidth - 1, kTop + kHeight - 1};
    win_refresh_rect(window, &area);
}

void display_disable() {
    // The flag makes repeated calls harmless, so disabling twice needs just one enable.
    if (!g_set_up || !g_buttons_enabled) return;
    win_set_button_disabled(g_upper);
    win_set_button_disabled(g_lower);
    g_buttons_enabled = false;
}

void display_enable() {
    if (!g_set_up || g_buttons_enabled) return;
    win_set_button_enabled(g_upper);
    win_set_button_enabled(g_lower);
    g_buttons_enabled = true;
}

void display_cursor_back(int32_t, int32_t) { gmouse_set_cursor(kCursorScrollBack); }
void display_cursor_forward(int32_t, int32_t) { gmouse_set_cursor(kCursorScrollForward); }
void display_cursor_arrow(int32_t, int32_t) { gmouse_set_cursor(kCursorArrow); }

void display_scroll_back(int32_t, int32_t) {
    const int previous = ring(g_view + kDisplayRingLines - 1);
    // Stepping back onto g_write would jump from the oldest line round to the newest, so scrolling
    // stops one step before it.
    if (previous == g_write) return;
    g_view = previous;
    display_redraw();
}

void display_scroll_forward(int32_t, int32_t) {
    // The newest line is already at the bottom.
    if (g_view == g_write) return;
    g_view = ring(g_view + 1);
    display_redraw();
}

const char* display_ring_line(int n) {
    // The index is a slot of the ring, not an age; one outside it gives an empty text.
    if (n < 0 || n >= kDisplayRingLines) return "";
    return g_lines[n];
}
int display_write_index() { return g_write; }
int display_view_index() { return g_view; }
int display_visible_lines() { return g_visible; }
