/*
 * Lets the player pick a body part of a critter in a modal window and reports the choice as a hit
 * location. called_shot_select opens the window, paints the background, the target's picture, the
 * hit chances and the labels, then polls input until a choice or a cancel and tears everything
 * down. The button index from 0 to 7 ties it together: it selects the location, the column and
 * row, the label and the input code. The hover callbacks repaint labels through the shared window
 * and target, which are set only while the window is open.
 */
#include "rules/called_shot.h"

#include <algorithm>
#include <cstring>

#include "game/game.h"
#include "game/gmouse.h"
#include "game/gsound.h"
#include "game/main.h"
#include "platform/memory/debug.h"
#include "platform/text/font_manager.h"
#include "platform/ui/button.h"
#include "platform/ui/input.h"
#include "platform/ui/window_manager.h"
#include "rules/attack.h"
#include "rules/combat.h"
#include "world/art.h"
#include "world/message.h"
#include "world/object.h"

namespace {

// The window position is in screen pixels, while the picture, button, label and chance positions
// are offsets inside the window.
constexpr int kWindowX = 68;
constexpr int kWindowY = 20;
constexpr int kWindowWidth = 504;
constexpr int kWindowHeight = 309;
constexpr int kPictureX = 168;
constexpr int kPictureY = 31;
constexpr int kPictureWidth = 170;
constexpr int kPictureHeight = 225;
constexpr int kCancelCode = 27;
constexpr int kButtonWidth = 128;
constexpr int kButtonHeight = 20;
constexpr int kGlyphWidth = 9;
constexpr int kGlyphHeight = 17;
// The dash position is measured inside the digit strip, past the ten digits that fill columns 0 to
// 89.
constexpr int kDashX = 108;
constexpr int kDashWidth = 6;
constexpr int kStripWidth = 360;
constexpr int kAnimPortrait = 64;
constexpr int kFont = 101;
// Label colours: plain and lit under the mouse.
constexpr int kNormalColour = 215;
constexpr int kHighlightColour = 0x9F;

// Button index: location, column and row.
constexpr int kLocations[8] = {HIT_LOCATION_HEAD,      HIT_LOCATION_EYES,  HIT_LOCATION_RIGHT_ARM,
                               HIT_LOCATION_RIGHT_LEG, HIT_LOCATION_TORSO, HIT_LOCATION_GROIN,
                               HIT_LOCATION_LEFT_ARM,  HIT_LOCATION_LEFT_LEG};
// An index splits into column index / 4 and row index % 4, so index 6 is the right column, third
// row. kLocations must keep this order.
constexpr int kButtonX[2] = {33, 341};
constexpr int kRowY[4] = {32, 98, 161, 226};
constexpr int kTextY[4] = {36, 102, 165, 230};
constexpr int kLabelX = 74;       // left column, left-aligned
constexpr int kLabelRight = 431;  // right column, right-aligned
constexpr int kChanceX[2] = {33, 453};

// -1 means the window is closed, which turns called_shot_draw_label into a no-op.
int32_t g_window = -1;
Object* g_target = nullptr;


// Each critter alias owns a block of ten message numbers starting at 1000, and the location is the
// last digit: alias 3 with location value 2 reads message 1032. A null result leaves the label
// blank.
const char* label_text(int index) {
    if (g_target == nullptr || index < 0 || index >= 8) return nullptr;
    MessageListItem item{};
    item.number = 1000 + art_critter_alias(g_target->fid & 0xFFF) * 10 + kLocations[index];
    if (!message_search(combat_message_list(), &item)) return nullptr;
    return item.text;
}

// The code passed by the button is its index, because the buttons are registered with their index
// as hover code.
void label_enter(int32_t, int32_t code) { called_shot_draw_label(code, kHighlightColour); }
void label_exit(int32_t, int32_t code) { called_shot_draw_label(code, kNormalColour); }

// Copies a glyph of the digit strip (clipped to it) into destination.
void copy_glyph(const unsigned char* strip, int strip_width, int strip_height, unsigned char* destination,
                int pitch, int sx, int width) {
    // Only the source is clipped. The caller must provide a destination with room for the full
    // glyph, and columns outside the strip leave the destination untouched.
    const int rows = std::min(kGlyphHeight, strip_height);
    const int right = std::min(kStripWidth, strip_width);
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < width; ++col) {
            if (sx + col < 0 || sx + col >= right) continue;
            destination[row * pitch + col] = strip[row * strip_width + sx + col];
        }
    }
}

// The target's picture, clipped to its frame; nothing when it has none.
void draw_picture(unsigned char* buffer, int pitch) {
    // Reads g_target, so it must be set before this is called.
    const Fid fid = art_fid_make(kArtCritters, g_target->fid & 0xFFF, kAnimPortrait, 0, 0);
    CacheEntry* handle = nullptr;
    int width = 0;
    int height = 0;
    unsigned char* pixels = art_lock_first_frame(fid, &handle, &width, &height);
    if (pixels == nullptr) return;
    const int rows = std::min(kPictureHeight, height);
    const int cols = std::min(kPictureWidth, width);
    for (int row = 0; row < rows; ++row) {
        // The source advances by the full frame width even when fewer columns are copied,
        // otherwise a wide picture would be skewed.
        std::memcpy(buffer + (kPictureY + row) * pitch + kPictureX, pixels + row * width, cols);
    }
    art_unlock_handle(handle);
}

void button_sound_press(int32_t, int32_t) { gsound_button1_press(); }
void button_sound_release(int32_t, int32_t) { gsound_button1_release(); }

}  // namespace

// Draws two glyphs side by side with destination as their top left corner. A negative chance shows
// two dashes.
void called_shot_draw_chance(unsigned char* destination, int pitch, int chance) {
    if (destination == nullptr) return;
    CacheEntry* handle = nullptr;
    int width = 0;
    int height = 0;
    const unsigned char* strip =
        art_lock_first_frame(art_fid_make(kArtInterface, 82, 0, 0, 0), &handle, &width, &height);
    if (strip == nullptr) return;
    if (chance < 0) {
        copy_glyph(strip, width, height, destination, pitch, kDashX, kDashWidth);
        copy_glyph(strip, width, height, destination + kGlyphWidth, pitch, kDashX, kDashWidth);
    } else {
        // There is room for two digits only, so 100 shows as 99. A chance of 47 copies the glyphs
        // at strip columns 36 and 63.
        chance = std::min(chance, 99);
        copy_glyph(strip, width, height, destination, pitch, kGlyphWidth * (chance / 10), kGlyphWidth);
        copy_glyph(strip, width, height, destination + kGlyphWidth, pitch, kGlyphWidth * (chance % 10),
                   kGlyphWidth);
    }
    art_unlock_handle(handle);
}

// Repaints one label in the given colour and refreshes just that area. It measures and draws with
// the current font, so the caller must have selected the window's font.
void called_shot_draw_label(int index, int colour) {
    if (g_window == -1 || index < 0 || index >= 8) return;
    unsigned char* buffer = win_get_buf(g_window);
    const int pitch = win_get_width(g_window);
    if (buffer == nullptr) return;
    const int row = index % 4;
    const int column = index / 4;
    const char* text = label_text(index);
    const int y = kTextY[row];
    const int height = font_line_height();
    // The label's area first goes back to the background.
    CacheEntry* handle = nullptr;
    int width = 0;
    int bg_height = 0;
    unsigned char* background =
        art_lock_first_frame(art_fid_make(kArtInterface, 118, 0, 0, 0), &handle, &width, &bg_height);
    // Both columns get an area of 128 - (74 - 33) = 87 pixels. It starts at 74 on the left and at
    // 431 - 87 = 344 on the right, so the chance digits beside it are not erased.
    const int left = column == 0 ? kLabelX : kLabelRight - (kButtonWidth - (kLabelX - kButtonX[0]));
    const int span = kButtonWidth - (kLabelX - kButtonX[0]);
    if (background != nullptr) {
        for (int r = 0; r < height && y + r < bg_height && y + r < kWindowHeight; ++r) {
            const int cols = std::min(span, std::min(width, kWindowWidth) - left);
            if (cols > 0) std::memcpy(buffer + (y + r) * pitch + left, background + (y + r) * width + left, cols);
        }
        art_unlock_handle(handle);
    }
    if (text != nullptr) {
        // Text wider than the area is cut to it, so a label never spills past what the next
        // repaint restores.
        const int text_width = std::min(font_string_width(text), span);
        const int x = column == 0 ? kLabelX : kLabelRight - text_width;
        font_draw(buffer + y * pitch + x, text, text_width, pitch, colour);
    }
    // The refresh takes inclusive screen coordinates, hence the window offset and the -1. The top
    // left label covers screen columns 142 to 228.
    Rect rect{kWindowX + left, kWindowY + y, kWindowX + left + span - 1, kWindowY + y + height - 1};
    win_refresh_screen_rect(&rect);
}

int32_t called_shot_window() { return g_window; }

// Returns 0 with the location set, or -1 on a null argument, missing art, a failed window or a
// cancel, leaving the location unchanged. A target that is not a critter gets the uncalled
// location without any window.
int called_shot_select(Object* target, int* location, int hit_mode) {
    if (target == nullptr || location == nullptr) return -1;
    if (obj_art_type(target) != kArtCritters) {
        *location = HIT_LOCATION_UNCALLED;
        return 0;
    }
    const int old_font = font_get_current();
    CacheEntry* background_handle = nullptr;
    int width = 0;
    int height = 0;
    unsigned char* background = art_lock_first_frame(art_fid_make(kArtInterface, 118, 0, 0, 0),
                                                     &background_handle, &width, &height);
    CacheEntry* up_handle = nullptr;
    CacheEntry* down_handle = nullptr;
    int bw = 0;
    int bh = 0;
    unsigned char* up = art_lock_first_frame(art_fid_make(kArtInterface, 8, 0, 0, 0), &up_handle, &bw, &bh);
    unsigned char* down = art_lock_first_frame(art_fid_make(kArtInterface, 9, 0, 0, 0), &down_handle, &bw, &bh);
    // Unlocks whichever of the three pictures were locked, so it serves the partial failures as
    // well as the normal end.
    auto release = [&] {
        if (background_handle != nullptr) art_unlock_handle(background_handle);
        if (up_handle != nullptr) art_unlock_handle(up_handle);
        if (down_handle != nullptr) art_unlock_handle(down_handle);
    };
    if (background == nullptr || up == nullptr || down == nullptr) {
        release();
        return -1;
    }
    g_window = win_add(kWindowX, kWindowY, kWindowWidth, kWindowHeight, kWindowBackgroundColour,
                       kWindowModal);
    if (g_window == -1) {
        release();
        return -1;
    }
    // Must precede the picture and the labels, which both read the target from here.
    g_target = target;
    unsigned char* buffer = win_get_buf(g_window);
    const int pitch = win_get_width(g_window);
    const int rows = std::min(height, kWindowHeight);
    const int cols = std::min(width, kWindowWidth);
    for (int row = 0; row < rows; ++row) std::memcpy(buffer + row * pitch, background + row * width, cols);
    draw_picture(buffer, pitch);

    // The cancel button sends the same code as the Escape character, 27, which cannot collide with
    // the location codes 0 to 7.
    const int32_t cancel = win_add_button(g_window, 210, 268, 15, 16, -1, -1, -1, kCancelCode, up, down, nullptr, 0);
    if (cancel != -1) win_set_button_sounds(cancel, button_sound_press, button_sound_release);

    font_select(kFont);
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 2; ++column) {
            const int index = column * 4 + row;
            // Without a player object the chance is shown as 00.
            const int chance = obj_dude != nullptr ? combat_to_hit(obj_dude, target, kLocations[index], hit_mode) : 0;
            called_shot_draw_chance(buffer + kTextY[row] * pitch + kChanceX[column], pitch, chance);
            const int32_t button = win_add_button(g_window, kButtonX[column], kRowY[row], kButtonWidth, kButtonHeight,
                                                  index, index, -1, index, nullptr, nullptr, nullptr, 0);
            if (button != -1) {
                win_set_button_procs(button, label_enter, label_exit, nullptr, nullptr);
                win_set_button_sounds(button, button_sound_press, button_sound_release);
            }
            called_shot_draw_label(index, kNormalColour);
        }
    }
    win_refresh(g_window);

    // The window needs working input even when the interface was disabled on entry. The earlier
    // state is remembered and put back after the loop.
    const bool ui_was_disabled = game_ui_is_disabled();
    if (ui_was_disabled) game_ui_enable();
    gmouse_disable(0);
    gmouse_set_cursor(kCursorArrow);

    int chosen = -1;
    for (;;) {
        const uint32_t start = time_now();
        const int32_t code = input_get_event();
        // A quit request ends the loop like a cancel, so the program is not held up by the modal
        // window.
        if (code == kCancelCode || QuitRequest != 0) break;
        // Only the eight location buttons answer.
        if (code >= 0 && code < 8) {
            chosen = code;
            break;
        }
        const uint32_t spent = time_elapsed_since(start);
        // Waits out only the rest of the frame. The comparison before it keeps the unsigned
        // subtraction from wrapping after a slow pass.
        if (spent < kInputIdleFrameMs) input_idle_wait(kInputIdleFrameMs - spent);
    }

    gmouse_enable();
    if (ui_was_disabled) game_ui_disable(0);
    font_select(old_font);
    release();
    win_remove(g_window);
    // Clearing both globals returns the label functions to their closed state.
    g_window = -1;
    g_target = nullptr;

    if (chosen == -1) return -1;
    *location = kLocations[chosen];
    gsound_play_sfx_file("icsxxxx1");
    return 0;
}
