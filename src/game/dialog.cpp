/*
 * Builds a message box out of interface art, runs it until it is answered and takes it down again.
 * dialog_out picks one of two layouts, draws the box, adds the buttons through add_button, writes
 * title and body in another font and then loops on input codes. LockedArt holds a picture's pixels
 * while the window and its buttons use them, so the window is removed before the pictures are
 * released. Each exit selects the font that was current on entry.
 */
#include "game/dialog.h"

#include <cstring>

#include "game/gsound.h"
#include "game/main.h"
#include "platform/memory/debug.h"
#include "platform/text/font_manager.h"
#include "platform/ui/button.h"
#include "platform/ui/input.h"
#include "platform/ui/window.h"
#include "platform/ui/window_manager.h"
#include "platform/video/color.h"
#include "world/art.h"
#include "world/message.h"

namespace {

// Layout that goes with one box picture, in pixels from the box's top-left corner, except art, a
// picture number, and centring_lines, the number of text lines the block is centred in.
struct BoxSize {
    int art;
    int text_top;
    int left_margin;
    int centring_lines;
    int button_row;
    int button_x;
};

constexpr BoxSize kSmall = {218, 23, 29, 5, 81, 51};
constexpr BoxSize kLarge = {217, 27, 29, 6, 98, 37};

constexpr int kArtPlate = 209;
constexpr int kArtButtonUp = 8;
constexpr int kArtButtonDown = 9;

// Codes the buttons send; they lie above the character codes that the input loop compares with, so
// the two cannot be confused.
constexpr int32_t kFirstCode = 500;
constexpr int32_t kSecondCode = 501;
constexpr int32_t kLabelColour = 0x4A23;
constexpr int kMaxPiece = 259;

// A locked interface art's first frame.
struct LockedArt {
    CacheEntry* handle = nullptr;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;

    bool lock(int number) {
        pixels = art_lock_first_frame(art_fid_make(kArtInterface, number, 0, 0, 0), &handle,
                                      &width, &height);
        return pixels != nullptr;
    }
    void release() {
        // Does nothing for a picture that was not locked, and clearing the handle makes a second
        // call harmless. The clean-up paths rely on this.
        if (handle != nullptr) art_unlock_handle(handle);
        handle = nullptr;
        pixels = nullptr;
    }
};

// Copies an art into the window at (x, y), clipped to the window; with
// transparent, pixels of index 0 are left out.
void copy_art(int32_t window, const LockedArt& art, int x, int y, bool transparent) {
    unsigned char* buffer = win_get_buf(window);
    const int width = win_get_width(window);
    const int height = win_get_height(window);
    if (buffer == nullptr) return;
    for (int row = 0; row < art.height; ++row) {
        const int ty = y + row;
        if (ty < 0 || ty >= height) continue;
        for (int column = 0; column < art.width; ++column) {
            const int tx = x + column;
            if (tx < 0 || tx >= width) continue;
            const unsigned char pixel = art.pixels[static_cast<size_t>(row) * art.width + column];
            if (transparent && pixel == 0) continue;
            buffer[static_cast<size_t>(ty) * width + tx] = pixel;
        }
    }
}

// Draws text in the current font into the window at (x, y), clipped to it.
void draw_text(int32_t window, const char* text, int x, int y, int colour) {
    unsigned char* buffer = win_get_buf(window);
    const int width = win_get_width(window);
    const int height = win_get_height(window);
    // A line that would cross the bottom edge is left out whole; to the right, the room left in
    // the window is passed on as the limit.
    if (buffer == nullptr || x < 0 || y < 0 || x >= width || y + font_line_height() > height) {
        return;
    }
    font_draw(buffer + static_cast<size_t>(y) * width + x, text, width - x, width, colour);
}

int line_x(const BoxSize& size, int box_width, const char* text, int flags) {
    if (flags & kDialogLeftAlign) return size.left_margin;
    // Text much wider than the box gives a negative x, which draw_text refuses.
    return (box_width - font_string_width(text)) / 2;
}

// The plate, its label and a button at position x of the button row.
bool add_button(int32_t window, const BoxSize& size, const LockedArt& plate, const LockedArt& up,
                const LockedArt& down, int x, const char* label, int32_t code, bool transparent) {
    copy_art(window, plate, x, size.button_row, transparent);
    font_select(103);
    draw_text(window, label, x + 35, size.button_row + 3, color_rgb555_to_index(kLabelColour));
    // The button sits inside the plate, 13 right and 4 down from its corner, and its label starts
    // at 35.
    const int32_t button =
        win_add_button(window, x + 13, size.button_row + 4, down.width, down.height, -1, -1, -1,
                       code, up.pixels, down.pixels, nullptr, kButtonTransparent);
    if (button == -1) return false;
    win_set_button_sounds(button, [](int32_t, int32_t) { gsound_button1_press(); },
                          [](int32_t, int32_t) { gsound_button1_release(); });
    return true;
}

}  // namespace

int dialog_out(const char* title, const char** body, int body_count, int x, int y,
               int title_colour, const char* second_label, int body_colour, int flags) {
    const int previous_font = font_get_current();
    // Without a body array the count must be 0, or the loops below would read through null.
    if (body == nullptr) body_count = 0;
    if (body_count < 0) body_count = 0;

    bool two_buttons = second_label != nullptr;
    if (flags & kDialogYesNo) {
        two_buttons = true;
        // A yes/no box needs both buttons and the room for them, so it is made large and a request
        // to drop the first button is ignored.
        flags = (flags & ~(kDialogLarge | kDialogNoFirstButton)) | kDialogLarge;
    }

    int widest = title != nullptr ? font_string_width(title) : 0;
    for (int i = 0; i < body_count; ++i) {
        if (body[i] != nullptr && font_string_width(body[i]) > widest) {
            widest = font_string_width(body[i]);
        }
    }
    const int text_lines = (title != nullptr ? 1 : 0) + body_count;
    bool large = (flags & kDialogLarge) != 0 || two_buttons;
    // kDialogNeverLarge holds back just this growth by content; kDialogLarge or a second button
    // still gives the large box. A title with five body lines makes six and is enough to grow.
    if (!large && (flags & kDialogNeverLarge) == 0 && (widest > 168 || text_lines > 5)) {
        large = true;
    }
    const BoxSize& size = large ? kLarge : kSmall;

    LockedArt box;
    if (!box.lock(size.art)) {
        font_select(previous_font);
        return -1;
    }
    const int32_t window =
        win_add(x, y, box.width, box.height, kWindowBackgroundColour, kWindowOnTop | kWindowModal);
    if (window == -1) {
        box.release();
        font_select(previous_font);
        return -1;
    }
    copy_art(window, box, 0, 0, false);

    LockedArt plate;
    LockedArt up;
    LockedArt down;
    MessageList labels;
    bool labels_loaded = false;
    // Can be called at any point after the window exists: pictures not yet locked are skipped, and
    // the labels are freed only if their list was set up.
    const auto fail = [&]() {
        win_remove(window);
        plate.release();
        down.release();
        up.release();
        box.release();
        if (labels_loaded) message_exit(&labels);
        font_select(previous_font);
        return -1;
    };
    const auto load_buttons = [&]() {
        if (!plate.lock(kArtPlate) || !down.lock(kArtButtonDown) || !up.lock(kArtButtonUp)) {
            return false;
        }
        if (!message_init(&labels)) return false;
        // Set before the load, so that a list whose file fails to load is still freed.
        labels_loaded = true;
        return message_load(&labels, "game\\DBOX.MSG");
    };
    const auto label_text = [&](int number) {
        MessageListItem item;
        return getmsg(&labels, &item, number);
    };

    // Without a first button and a second label the box has no button at all, and the keys answer
    // it.
    const bool first = (flags & kDialogNoFirstButton) == 0;
    if (first) {
        if (!load_buttons()) return fail();
        // A single button is centred; with two, the first takes the layout's position and the
        // second follows 24 pixels after the first plate.
        const int plate_x = two_buttons ? size.button_x : (box.width - plate.width) / 2;
        if (!add_button(window, size, plate, up, down, plate_x,
                        label_text((flags & kDialogYesNo) ? 101 : 100), kFirstCode, false)) {
            return fail();
        }
    }
    if (two_buttons && large) {
        if (first) {
            const char* label = (flags & kDialogYesNo) ? label_text(102) : second_label;
            if (!add_button(window, size, plate, up, down, size.button_x + plate.width + 24,
                            label, kSecondCode, true)) {
                return fail();
            }
        } else {
            // The first branch did not run, so the pictures and labels are not loaded yet.
            if (!load_buttons()) return fail();
            if (!add_button(window, size, plate, up, down, size.button_x, second_label,
                            kSecondCode, false)) {
                return fail();
            }
        }
    }

    // add_button leaves font 103 selected, so the text font is chosen after the buttons and before
    // anything is measured.
    font_select(101);
    const int line_height = font_line_height();
    int text_y = size.text_top;
    if ((flags & kDialogFromTop) == 0) {
        // Centres the block, counting one line for a title and one for each body entry before
        // wrapping. In the large box with a line height of 10 and three body entries, text_y is 27
        // + 30 - 20 = 37.
        text_y += line_height * size.centring_lines / 2 - line_height * (body_count + 1) / 2;
    }
    if (title != nullptr) {
        draw_text(window, title, line_x(size, box.width, title, flags), text_y, title_colour);
        text_y += line_height;
    }
    for (int i = 0; i < body_count; ++i) {
        // A null entry still takes up a line, as a blank one.
        const char* line = body[i] != nullptr ? body[i] : "";
        const int limit = box.width - 26;
        if (font_string_width(line) <= limit) {
            draw_text(window, line, line_x(size, box.width, line, flags), text_y, body_colour);
            text_y += line_height;
            continue;
        }
        int16_t offsets[64];
        int16_t count = 0;
        if (window_line_breaks(line, limit, offsets, &count) != 0) {
            debug_printf("\nError: dialog_out");
            continue;
        }
        // Neighbouring offsets bound a piece, so count offsets give count - 1 pieces: 0, 20 and 35
        // give one of 20 characters and one of 15.
        for (int piece = 0; piece + 1 < count; ++piece) {
            char text[kMaxPiece + 1];
            int length = offsets[piece + 1] - offsets[piece];
            // Keeps the piece and its terminator within text.
            if (length > kMaxPiece) length = kMaxPiece;
            if (length < 0) length = 0;
            std::memcpy(text, line + offsets[piece], static_cast<size_t>(length));
            text[length] = '\0';
            draw_text(window, text, line_x(size, box.width, text, flags), text_y, body_colour);
            text_y += line_height;
        }
    }
    win_refresh(window);

    int answer = -1;
    while (answer == -1) {
        const int32_t code = input_get_event();
        if (code == 13) {
            // Enter does not go through a button, so it plays its sound here.
            gsound_play_sfx_file("ib1p1xx1");
            answer = 1;
        } else if (code == kFirstCode) {
            answer = 1;
        } else if (code == 27 || code == kSecondCode) {
            answer = 0;
        } else if ((flags & kDialogYesNo) && (code == 'n' || code == 'N')) {
            answer = 0;
        } else if ((flags & kDialogYesNo) && (code == 'y' || code == 'Y')) {
            answer = 1;
        } else if (QuitRequest != 0) {
            // A request to quit closes the box with 1, in a yes/no box too.
            answer = 1;
        } else if (code == -1) {
            // Waits only when no event came, so other codes are taken off the queue without delay.
            input_idle_wait(kInputIdleFrameMs);
        }
    }

    win_remove(window);
    box.release();
    plate.release();
    down.release();
    up.release();
    if (labels_loaded) message_exit(&labels);
    font_select(previous_font);
    return answer;
}
