/*
 * Rolls a text file up the screen over a fixed backdrop, one pixel row a frame. credits_roll opens
 * the file and a window, fills the buffers of a Roll and hands it to roll_lines, then to roll_out
 * once the file has ended. Both move the scroll image up and call show_frame, which lays it over
 * the background and waits until the frame is due. An input code ends either of them early, and
 * credits_roll then goes through the same fade and clean-up as after a full roll.
 */
#include "game/credits.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "game/gmouse.h"
#include "platform/files/db.h"
#include "platform/sound/sound.h"
#include "platform/text/font_manager.h"
#include "platform/ui/input.h"
#include "platform/ui/mouse.h"
#include "platform/ui/window_manager.h"
#include "platform/video/color.h"
#include "platform/video/draw.h"
#include "platform/video/palette.h"
#include "world/cycle.h"
#include "world/message.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr uint32_t kFrameMs = 38;
// As many rows as the screen is high, so the last line of text leaves at the top.
constexpr int kTrailingFrames = 480;
constexpr int kLineLength = 256;  // 255 characters and the terminator

constexpr int kFontA = 104;
constexpr int kFontB = 103;
constexpr int32_t kColourA = 0x49E5;
constexpr int32_t kColourB = 0x3569;
constexpr int32_t kHashColour = 0x4631;

struct Roll {
    int body_font;
    int heading_font;
    uint8_t body_colour;
    uint8_t heading_colour;
    uint8_t hash_colour;
    int32_t window;
    int line_height;
    std::unique_ptr<uint8_t[]> background;
    std::unique_ptr<uint8_t[]> scroll;
    std::unique_ptr<uint8_t[]> line;
    uint32_t last_frame;
};

// Copies a frame centred into the background, clipped to it.
void draw_centred(uint8_t* background, const uint8_t* pixels, int width, int height) {
    // A picture larger than the screen shows its middle: a width of 700 gives x -30, so 30 columns
    // are skipped on the left and 640 are copied.
    int x = (kWidth - width) / 2;
    int y = (kHeight - height) / 2;
    int source_x = 0;
    int source_y = 0;
    if (x < 0) {
        source_x = -x;
        x = 0;
    }
    if (y < 0) {
        source_y = -y;
        y = 0;
    }
    const int w = std::min(width - source_x, kWidth - x);
    const int h = std::min(height - source_y, kHeight - y);
    if (w <= 0 || h <= 0) return;
    draw_blit(pixels + static_cast<size_t>(source_y) * width + source_x, w, h, width,
              background + static_cast<size_t>(y) * kWidth + x, kWidth);
}

// Shows the background with the scroll image over it, once at least a frame
// time has passed since the previous one. False when a code arrived (the roll
// stops).
bool show_frame(Roll& roll) {
    credits_compose_frame(win_get_buf(roll.window), roll.background.get(), roll.scroll.get());
    for (;;) {
        const uint32_t elapsed = time_elapsed_since(roll.last_frame);
        if (elapsed >= kFrameMs) break;
        // An input code during the wait drops the frame before it is refreshed.
        if (input_get_event() != -1) return false;
        input_idle_wait(kFrameMs - elapsed);
    }
    roll.last_frame = time_now();
    win_refresh(roll.window);
    return true;
}

void scroll_up(Roll& roll) {
    // Source and target overlap, which memmove allows and memcpy does not. The bottom row is then
    // cleared to 0, the transparent index, ready for the next row of text.
    std::memmove(roll.scroll.get(), roll.scroll.get() + kWidth,
                 static_cast<size_t>(kWidth) * (kHeight - 1));
    std::memset(roll.scroll.get() + static_cast<size_t>(kWidth) * (kHeight - 1), 0, kWidth);
}

// Scrolls the text of the file in; false when a code stopped the roll.
bool roll_lines(Roll& roll, File* file) {
    char text[kLineLength];
    while (db_gets(text, sizeof(text), file) != nullptr) {
        text[strcspn(text, "\r\n")] = '\0';
        if (text[0] == ';') continue;
        const char* shown = text;
        int font = roll.body_font;
        uint8_t colour = roll.body_colour;
        if (text[0] == '@') {
            shown = text + 1;
            font = roll.heading_font;
            colour = roll.heading_colour;
        } else if (text[0] == '#') {
            shown = text + 1;
            colour = roll.hash_colour;
        }
        font_select(font);
        const int width = font_string_width(shown);
        // A line that is too wide is left out whole; this also keeps x below from going negative.
        if (width > kWidth - 1) continue;
        // The line buffer is reused, so what the previous line left must be wiped first.
        std::memset(roll.line.get(), 0, static_cast<size_t>(kWidth) * roll.line_height);
        font_draw(roll.line.get(), shown, kWidth, kWidth, colour);
        const int x = (kWidth - width) / 2;
        for (int row = 0; row < roll.line_height; ++row) {
            // show_frame reads input only while it has time to wait; when frames run late, this
            // check is what still lets a key stop the roll.
            if (input_get_event() != -1) return false;
            scroll_up(roll);
            std::memcpy(roll.scroll.get() + static_cast<size_t>(kWidth) * (kHeight - 1) + x,
                        roll.line.get() + static_cast<size_t>(row) * kWidth,
                        static_cast<size_t>(width));
            if (!show_frame(roll)) return false;
        }
    }
    return true;
}

void roll_out(Roll& roll) {
    for (int frame = 0; frame < kTrailingFrames; ++frame) {
        if (input_get_event() != -1) return;
        scroll_up(roll);
        if (!show_frame(roll)) return;
    }
}

}  // namespace

void credits_compose_frame(uint8_t* frame, const uint8_t* background, const uint8_t* scroll) {
    std::memcpy(frame, background, static_cast<size_t>(kWidth) * kHeight);
    draw_blit_trans(scroll, kWidth, kHeight, kWidth, frame, kWidth);
}

void credits_roll(const char* file_name, Fid background, int swap_fonts) {
    const int previous_font = font_get_current();
    color_read_table_file("color.pal");
    Roll roll{};
    // The colours change places together with the fonts, while the colour of the '#' lines stays
    // the same.
    roll.body_font = swap_fonts ? kFontB : kFontA;
    roll.heading_font = swap_fonts ? kFontA : kFontB;
    roll.body_colour = color_rgb555_to_index(swap_fonts ? kColourB : kColourA);
    roll.heading_colour = color_rgb555_to_index(swap_fonts ? kColourA : kColourB);
    roll.hash_colour = color_rgb555_to_index(kHashColour);
    soundContinueAll();

    char path[260];
    File* file = nullptr;
    if (file_name != nullptr && message_make_path(path, sizeof(path), file_name)) {
        file = db_open(path, "rt");
    }
    // Nothing but the font needs putting back here, as the cursor and the window are touched
    // further down.
    if (file == nullptr) {
        font_select(previous_font);
        return;
    }

    cycle_disable();
    gmouse_set_cursor(0);
    const bool was_hidden = mouse_is_hidden();
    if (was_hidden) mouse_cursor_on();

    roll.window = win_add(0, 0, kWidth, kHeight, color_rgb555_to_index(0),
                          kWindowOnTop | kWindowModal);
    if (roll.window != -1) {
        font_select(kFontA);
        int height = font_line_height();
        font_select(kFontB);
        // The taller of the two fonts sets the height, so the line buffer has room for either.
        height = std::max(height, font_line_height());
        roll.line_height = std::max(height, 1);
        const size_t screen = static_cast<size_t>(kWidth) * kHeight;
        roll.background.reset(new (std::nothrow) uint8_t[screen]);
        roll.scroll.reset(new (std::nothrow) uint8_t[screen]);
        roll.line.reset(new (std::nothrow) uint8_t[static_cast<size_t>(kWidth) * roll.line_height]);
        // If an allocation failed, the roll is skipped but the window is still removed below.
        if (roll.background && roll.scroll && roll.line) {
            std::memset(roll.background.get(), color_rgb555_to_index(0), screen);
            if (background != -1) {
                CacheEntry* handle = nullptr;
                int width = 0;
                int height_px = 0;
                const uint8_t* pixels = art_lock_first_frame(background, &handle, &width, &height_px);
                if (pixels != nullptr) {
                    draw_centred(roll.background.get(), pixels, width, height_px);
                    art_unlock_handle(handle);
                }
            }
            std::memset(roll.scroll.get(), 0, screen);
            std::memcpy(win_get_buf(roll.window), roll.background.get(), screen);
            win_refresh(roll.window);
            palette_fade(color_loaded_palette());
            // Taken after the fade, so that the fade's duration does not count towards the first
            // frame.
            roll.last_frame = time_now();
            if (roll_lines(roll, file)) roll_out(roll);
        }
        roll.background.reset();
        roll.scroll.reset();
        roll.line.reset();
        soundContinueAll();
        // Fading to black before the window goes hides the change to what lies under it.
        palette_fade(palette_black());
        soundContinueAll();
        win_remove(roll.window);
    }
    if (was_hidden) mouse_cursor_off();
    gmouse_set_cursor(1);
    cycle_enable();
    db_close(file);
    font_select(previous_font);
}
