/*
 * Runs the full-screen load and save screens, the comment box on top of them, and the quick load
 * and quick save that skip the screens. LoadGame and SaveGame open a screen with OpenSlotScreen,
 * fill the slot records with ReadSlotList, then loop over input codes until a result is set, and
 * end with CloseSlotScreen. The selected slot, its record and its status live in the loadsave
 * module; window, art, messages, saved font and thumbnails live in the one Screen object here.
 * SaveSlot and LoadSlot do the file work, and thumbnails reach them through pointers lent while a
 * screen or quick save runs.
 */
#include "game/loadsave_screen.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/dialog.h"
#include "game/game.h"
#include "game/gmouse.h"
#include "game/gsound.h"
#include "game/loadsave.h"
#include "game/loadsave_internal.h"
#include "game/main.h"
#include "game/options.h"
#include "platform/files/db.h"
#include "platform/memory/debug.h"
#include "platform/text/font_manager.h"
#include "platform/ui/button.h"
#include "platform/ui/input.h"
#include "platform/ui/mouse.h"
#include "platform/ui/window.h"
#include "platform/ui/window_manager.h"
#include "platform/video/color.h"
#include "platform/video/draw.h"
#include "world/art.h"
#include "world/cycle.h"
#include "world/map.h"
#include "world/message.h"
#include "world/tile.h"

namespace {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
// At 41 ms a pass, the 24 passes of kDoubleClickPasses last about 984 ms, so changing one value
// changes the double-click time too.
constexpr uint32_t kPassMs = 41;
constexpr int kDoubleClickPasses = 24;

// Buttons and keys arrive through the same input_get_event, so these codes must stay clear of the
// key codes tested below, the highest of which is 339.
constexpr int kDone = 500;
constexpr int kCancel = 501;
constexpr int kListClick = 502;
constexpr int kDownReleased = 503;
constexpr int kDownPressed = 504;
constexpr int kUpReleased = 505;
constexpr int kUpPressed = 506;
constexpr int kCommentDone = 507;
constexpr int kCommentCancel = 508;

constexpr int kListX = 55;
constexpr int kListY = 87;
constexpr int kListWidth = 230;
constexpr int kListHeight = 353;
constexpr int kInfoX = 396;
constexpr int kInfoY = 254;
constexpr int kInfoWidth = 164;
constexpr int kInfoHeight = 60;
constexpr int kThumbnailX = 366;
constexpr int kThumbnailY = 58;

// Colours are RGB555, five bits each: 0x03E0 is pure green (0, 31, 0) and 0x7E48 is (31, 18, 8).
// They go through colour() before drawing, since the windows hold palette indexes.
constexpr int kTitleColour = 0x4A23;
constexpr int kRowColour = 0x03E0;
constexpr int kSelectedColour = 0x7FEB;
constexpr int kWarningColour = 0x7E48;

constexpr const char* kErrorSound = "iisxxxx1";

// The nine frames of the screens, by interface art number.
enum Frame { kBackground, kCommentBox, kNoPicture, kButtonUp, kButtonDown, kUpArrowUp,
             kUpArrowDown, kDownArrowUp, kDownArrowDown, kFrameCount };
// Indexed by Frame, so both lists must keep the same order: kNoPicture is 2 and picks art 239.
constexpr int kFrameArt[kFrameCount] = {237, 238, 239, 8, 9, 199, 200, 181, 182};

// One art frame held in the art cache. The pixels are borrowed and stay usable until unlock_frames
// gives the handle back; a null handle means there is nothing to unlock.
struct LockedFrame {
    CacheEntry* handle = nullptr;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
};

// What OpenSlotScreen sets up and CloseSlotScreen takes down again. A window of -1 means no screen
// is open. The message list can also be loaded without a window, for the error boxes of the quick
// paths.
struct Screen {
    int32_t window = -1;
    int font = 0;
    bool map_was_running = false;
    bool list_loaded = false;
    MessageList messages {};
    // Two thumbnails of 224 * 133 = 29792 bytes one after the other: first the selected slot's,
    // then the one for the save being made. Empty while no screen is open.
    std::vector<uint8_t> block;
    LockedFrame frames[kFrameCount];
    // The row of a click that may still become a double click in the save screen, or -1.
    int last_clicked = -1;
    // Passes left before last_clicked is forgotten.
    int frame_counter = kDoubleClickPasses;
};

Screen s;

void small_button_sounds(int32_t button) {
    win_set_button_sounds(
        button, [](int32_t, int32_t) { gsound_button1_press(); },
        [](int32_t, int32_t) { gsound_button1_release(); });
}

int colour(int rgb555) {
    return color_rgb555_to_index(rgb555);
}

Fid interface_art(int number) {
    return art_fid_make(kArtInterface, number, 0, 0, 0);
}

// Gives an empty string when the list is not loaded or lacks the number, so callers can print the
// result unchecked. For the same reason a box must be shown before free_messages runs, or its
// texts come out blank.
const char* message_text(int number) {
    MessageListItem item {};
    item.number = number;
    if (!s.list_loaded || !message_search(&s.messages, &item)) return "";
    return item.text;
}

// May be called again while the list is loaded and then does nothing. When the file fails to load,
// the initialised list is released at once, so list_loaded is true just for a complete list.
bool load_messages() {
    if (s.list_loaded) return true;
    if (!message_init(&s.messages)) return false;
    if (!message_load(&s.messages, "game\\lsgame.msg")) {
        message_exit(&s.messages);
        return false;
    }
    s.list_loaded = true;
    loadsave_set_message_list(&s.messages);
    return true;
}

void free_messages() {
    if (!s.list_loaded) return;
    // The shared pointer is withdrawn before the list is released, so that nobody can fetch a list
    // that is already gone.
    loadsave_set_message_list(nullptr);
    message_exit(&s.messages);
    s.list_loaded = false;
}

void unlock_frames() {
    for (LockedFrame& frame : s.frames) {
        if (frame.handle != nullptr) art_unlock_handle(frame.handle);
        // Resetting the entry makes a second call harmless: the handle is null by then and is not
        // unlocked twice.
        frame = LockedFrame {};
    }
}

// Locks the whole set or nothing: when one frame fails, those already locked are released before
// false is returned.
bool lock_frames() {
    for (int n = 0; n < kFrameCount; ++n) {
        LockedFrame& frame = s.frames[n];
        frame.pixels = art_lock_first_frame(interface_art(kFrameArt[n]), &frame.handle,
                                            &frame.width, &frame.height);
        if (frame.pixels == nullptr) {
            unlock_frames();
            return false;
        }
    }
    return true;
}

// Copies a rectangle of a frame into the window at the same place (clipped
// to both).
void copy_from(const LockedFrame& frame, int x, int y, int width, int height, int to_x, int to_y) {
    // Source and target positions are independent: the no-picture frame is read from 0, 0 and
    // lands at 340, 39. Rows of the window buffer are kScreenWidth bytes apart, so this works for
    // the full-size screen window and not for the comment box.
    uint8_t* buffer = win_get_buf(s.window);
    if (buffer == nullptr || frame.pixels == nullptr) return;
    for (int row = 0; row < height; ++row) {
        const int fy = y + row;
        const int wy = to_y + row;
        if (fy < 0 || fy >= frame.height || wy < 0 || wy >= kScreenHeight) continue;
        for (int col = 0; col < width; ++col) {
            const int fx = x + col;
            const int wx = to_x + col;
            // Clipping each pixel against both sides lets callers ask for the full 640 by 480 even
            // when the art is smaller; the uncovered part of the window is left as it is.
            if (fx < 0 || fx >= frame.width || wx < 0 || wx >= kScreenWidth) continue;
            buffer[wy * kScreenWidth + wx] = frame.pixels[fy * frame.width + fx];
        }
    }
}

void print(const char* text, int x, int y, int rgb555) {
    // The flag is joined to the palette index in the colour argument and keeps the background
    // behind the letters.
    win_print_text(s.window, text, 0, x, y, colour(rgb555) | kWindowTextNoFill);
}

uint8_t* slot_thumbnail() {
    return s.block.empty() ? nullptr : s.block.data();
}

uint8_t* save_thumbnail() {
    // The second half of the block, 29792 bytes in.
    return s.block.empty() ? nullptr : s.block.data() + kSaveThumbnailBytes;
}

// The map window shrunk into a thumbnail, drawn afresh without the cursors.
void take_thumbnail(uint8_t* out) {
    // The early returns below leave this zeroed picture, so the buffer is defined even when there
    // is no usable map window.
    std::memset(out, 0, kSaveThumbnailBytes);
    // The cursors go off before the redraw and come back in reverse order afterwards. The hex
    // cursor is shown again just when it was shown before.
    if (gmouse_hex_cursor_is_shown()) {
        gmouse_hex_cursor_hide();
        mouse_cursor_off();
        tile_redraw_all();
        mouse_cursor_on();
        gmouse_hex_cursor_show();
    } else {
        mouse_cursor_off();
        tile_redraw_all();
        mouse_cursor_on();
    }
    const uint8_t* map = map_window != -1 ? win_get_buf(map_window) : nullptr;
    if (map == nullptr) return;
    const int width = win_get_width(map_window);
    const int height = win_get_height(map_window);
    // The scaler reads 640 by 380 pixels whatever the window's size, so a smaller window would be
    // read past its edges. The real width is still passed as the row stride.
    if (width < 640 || height < 380) return;
    draw_blit_scaled(map, 640, 380, width, out, kSaveThumbnailWidth, kSaveThumbnailHeight,
                     kSaveThumbnailWidth);
}

// Passes of the screens' loops last at least kPassMs.
void finish_pass(uint32_t start) {
    const uint32_t spent = time_elapsed_since(start);
    // A pass that took 10 ms waits 31 more. The comparison also keeps the unsigned subtraction
    // from wrapping when a pass took longer than 41 ms.
    if (spent < kPassMs) input_idle_wait(kPassMs - spent);
}

// A message box of the screens: error sound first when asked.
void message_box(int title, const char** lines, int count, bool sound) {
    if (sound) gsound_play_sfx_file(kErrorSound);
    const int box = colour(kWarningColour);
    dialog_out(message_text(title), lines, count, 169, 116, box, nullptr, box, 0);
}

// Tells that the slot list could not be read. The second line is either the quoted folder,
// "SAVEGAME\", or message 108.
void list_error_box(bool folder_line) {
    char folder[64];
    std::snprintf(folder, sizeof folder, "\"%s\\\"", "SAVEGAME");
    const char* lines[2] = {message_text(107), folder_line ? folder : message_text(108)};
    message_box(106, lines, 2, true);
}

// Three text lines and a gap of 4 pixels. Drawing and hit testing share this value, and it depends
// on the current font, so font 101 must be selected in both cases. With a line height of 10 a row
// is 34 pixels and ten rows take 340 of the list's 353.
int row_height() {
    return 3 * font_line_height() + 4;
}

// The thumbnail area of the selected slot.
void show_thumbnail(bool load) {
    const int slot = loadsave_current_slot();
    uint8_t* buffer = win_get_buf(s.window);
    if (buffer == nullptr) return;
    const uint8_t* picture = nullptr;
    // The status has to be tested first: LoadSlotThumbnail also returns 0 for slots that are not
    // valid, without filling the buffer, and the previous slot's picture would be shown.
    if (loadsave_slot_status(slot) == kSlotValid && LoadSlotThumbnail(slot) == 0) {
        picture = slot_thumbnail();
    } else if (!load) {
        // In the save screen, a slot without a picture of its own previews the one about to be
        // saved.
        picture = save_thumbnail();
    }
    if (picture != nullptr) {
        // Copies 223 by 132 pixels and leaves out the last column and row; the source stride stays
        // the full 224.
        draw_blit(picture, kSaveThumbnailWidth - 1, kSaveThumbnailHeight - 1, kSaveThumbnailWidth,
                  buffer + kThumbnailY * kScreenWidth + kThumbnailX, kScreenWidth);
        return;
    }
    const LockedFrame& none = s.frames[kNoPicture];
    copy_from(s.frames[kBackground], 340, 39, none.width, none.height, 340, 39);
    copy_from(none, 0, 0, none.width, none.height, 340, 39);
}

// Repaints what depends on the selection and refreshes the window once at the end. Needed after
// each change of the current slot, because setting the slot draws nothing.
void redraw(bool load) {
    show_thumbnail(load);
    ShowSlotList(load ? 1 : 0);
    ShowSlotInfo(loadsave_current_slot());
    win_refresh(s.window);
}

int clamp_slot(int slot) {
    return slot < 0 ? 0 : (slot >= kSaveSlotCount ? kSaveSlotCount - 1 : slot);
}

// The slot under the mouse in the list.
int slot_under_mouse() {
    int32_t x = 0;
    int32_t y = 0;
    mouse_read_position(&x, &y);
    // Counts from 79, 8 pixels above the first row's text. With rows of 34 pixels, y = 112 gives
    // slot 0 and y = 113 gives slot 1. Clamping puts clicks below the last row on slot 9.
    return clamp_slot((y - 79) / row_height());
}

// Keys and codes both screens treat alike; true when the code was one.
bool select_by_key(int code) {
    // True means the code was a selection key, not that the slot changed: code 328 on slot 0 stays
    // on 0 and still returns true, and the caller redraws.
    const int slot = loadsave_current_slot();
    switch (code) {
        case 327: loadsave_set_current_slot(0); return true;
        case 328: loadsave_set_current_slot(clamp_slot(slot - 1)); return true;
        case 335: loadsave_set_current_slot(kSaveSlotCount - 1); return true;
        case 336: loadsave_set_current_slot(clamp_slot(slot + 1)); return true;
        default: return false;
    }
}

bool brightness_key(int code) {
    if (code == '+' || code == '=') {
        brightness_increase();
        return true;
    }
    if (code == '-' || code == '_') {
        brightness_decrease();
        return true;
    }
    return false;
}

// An arrow held down: one step now, then nothing until it is let go.
void follow_arrow(int code, bool load) {
    const int slot = loadsave_current_slot();
    loadsave_set_current_slot(clamp_slot(code == kUpPressed ? slot - 1 : slot + 1));
    redraw(load);
    const int released = code == kUpPressed ? kUpReleased : kDownReleased;
    // Takes over the input until the release code arrives and drops other codes meanwhile.
    // QuitRequest is checked too, so a request to quit is not held up by a release that does not
    // come.
    for (;;) {
        const uint32_t start = time_now();
        const int32_t next = input_get_event();
        if (next == released || QuitRequest != 0) break;
        finish_pass(start);
    }
}

}  // namespace

// ---------------------------------------------------------------- screen set-up

int32_t loadsave_screen_window() {
    // This is -1 while no screen is open.
    return s.window;
}

// Returns 0 with the screen ready, to be matched by CloseSlotScreen, or -1 with everything already
// undone, in which case CloseSlotScreen must not follow. The type decides whether the map is
// paused, whether a thumbnail is taken and which title is shown.
int OpenSlotScreen(int type) {
    s.font = font_get_current();
    font_select(103);
    s.map_was_running = false;
    if (!load_messages()) {
        font_select(s.font);
        return -1;
    }
    // The block gets its final size before its addresses are lent out; resizing it later would
    // leave the loadsave module with dangling pointers.
    s.block.assign(2 * kSaveThumbnailBytes, 0);
    loadsave_set_slot_thumbnail(slot_thumbnail());
    loadsave_set_save_thumbnail(save_thumbnail());
    // Coming from the menu, the map is not paused. Otherwise the result is remembered, so that
    // closing resumes the map just when it was running before.
    if (type != kSlotScreenLoadFromMenu) s.map_was_running = map_pause_background();
    cycle_disable();
    gmouse_set_cursor(1);
    if (type == kSlotScreenSave || type == kSlotScreenQuickSave) take_thumbnail(save_thumbnail());

    // Undoes the steps so far, for a missing frame or a failed window. The thumbnail pointers are
    // withdrawn before the block is emptied, and there is no window to remove at either point of
    // use.
    auto fail = [&]() {
        unlock_frames();
        loadsave_set_slot_thumbnail(nullptr);
        loadsave_set_save_thumbnail(nullptr);
        s.block.clear();
        free_messages();
        font_select(s.font);
        if (s.map_was_running) map_resume_background();
        cycle_enable();
        gmouse_set_cursor(1);
        return -1;
    };
    if (!lock_frames()) return fail();
    s.window = win_add(0, 0, kScreenWidth, kScreenHeight, 256, kWindowOnTop | kWindowModal);
    if (s.window == -1) return fail();
    const LockedFrame& background = s.frames[kBackground];
    copy_from(background, 0, 0, kScreenWidth, kScreenHeight, 0, 0);

    // Title messages by screen type; types 2 and 3 share message 100, and a type outside 0 to 4
    // falls back to the first entry.
    static constexpr int kTitles[] = {102, 103, 100, 100, 101};
    print(message_text(kTitles[type >= 0 && type <= 4 ? type : 0]), 48, 27, kTitleColour);
    print(message_text(104), 410, 348, kTitleColour);
    print(message_text(105), 515, 348, kTitleColour);

    const LockedFrame& up = s.frames[kButtonUp];
    const LockedFrame& down = s.frames[kButtonDown];
    // The buttons are given pointers into the locked frames, so the frames must stay locked for as
    // long as this window exists.
    const int32_t done = win_add_button(s.window, 391, 349, up.width, up.height, -1, -1, -1, kDone,
                                        up.pixels, down.pixels, nullptr, kButtonTransparent);
    const int32_t cancel = win_add_button(s.window, 495, 349, up.width, up.height, -1, -1, -1,
                                          kCancel, up.pixels, down.pixels, nullptr,
                                          kButtonTransparent);
    for (int32_t button : {done, cancel}) {
        // A button that could not be created is skipped. The screen remains usable without it,
        // since codes 13 and 27 do the same as Done and Cancel.
        if (button != -1) small_button_sounds(button);
    }
    const LockedFrame& up_arrow = s.frames[kUpArrowUp];
    // The release code is given for two of the button's four events, because follow_arrow waits
    // for it after the press code.
    const int32_t arrow_up = win_add_button(s.window, 35, 58, up_arrow.width, up_arrow.height, -1,
                                            kUpReleased, kUpPressed, kUpReleased, up_arrow.pixels,
                                            s.frames[kUpArrowDown].pixels, nullptr,
                                            kButtonTransparent);
    const LockedFrame& down_arrow = s.frames[kDownArrowUp];
    const int32_t arrow_down = win_add_button(
        s.window, 35, 58 + up_arrow.height, down_arrow.width, down_arrow.height, -1,
        kDownReleased, kDownPressed, kDownReleased, down_arrow.pixels,
        s.frames[kDownArrowDown].pixels, nullptr, kButtonTransparent);
    for (int32_t button : {arrow_up, arrow_down}) {
        if (button != -1) small_button_sounds(button);
    }
    // One button without pictures covers the whole list; slot_under_mouse works out the row from
    // the mouse position when its code arrives.
    win_add_button(s.window, kListX, kListY, kListWidth, kListHeight, -1, -1, -1, kListClick,
                   nullptr, nullptr, nullptr, kButtonTransparent);
    s.last_clicked = -1;
    s.frame_counter = kDoubleClickPasses;
    // The list font stays selected while the screen is open, since the row height is measured with
    // the current font. The caller's font comes back in CloseSlotScreen.
    font_select(101);
    return 0;
}

// Takes the screen down after a successful OpenSlotScreen. The window goes first, because its
// buttons use the locked frames, and the thumbnail pointers are withdrawn before their memory is
// released. The type matters here just for the menu case, where the map was never paused.
int CloseSlotScreen(int type) {
    if (s.window != -1) win_remove(s.window);
    s.window = -1;
    font_select(s.font);
    free_messages();
    unlock_frames();
    loadsave_set_slot_thumbnail(nullptr);
    loadsave_set_save_thumbnail(nullptr);
    s.block.clear();
    if (type != kSlotScreenLoadFromMenu && s.map_was_running) map_resume_background();
    s.map_was_running = false;
    cycle_enable();
    gmouse_set_cursor(1);
    return 0;
}

// ---------------------------------------------------------------- drawing

void ShowSlotList(int load) {
    if (s.window == -1) return;
    const LockedFrame& background = s.frames[kBackground];
    int fill = 0;
    // The list is cleared with a single colour, taken from the background pixel just above its top
    // left corner at 55, 86. The size test keeps that read inside the art, and 0 is used when it
    // fails.
    if (background.pixels != nullptr && background.width > kListX && background.height > 86) {
        fill = background.pixels[86 * background.width + kListX];
    }
    win_fill_rect(s.window, kListX, kListY, kListWidth, kListHeight, fill);
    const int line = font_line_height();
    // Slot n starts at 87 + n * row_height(). The heading is on the first line, the comment or
    // state on the second, and the third stays blank as a gap.
    int y = kListY;
    for (int slot = 0; slot < kSaveSlotCount; ++slot) {
        const bool selected = slot == loadsave_current_slot();
        const int row = selected ? kSelectedColour : kRowColour;
        char text[128];
        // Slots count from 0 but are shown from 1 with two digits: slot 0 reads 01 and slot 9
        // reads 10.
        std::snprintf(text, sizeof text, "[   %s %.2d:   ]", message_text(load ? 110 : 109),
                      slot + 1);
        print(text, kListX, y, row);
        int text_colour = row;
        switch (loadsave_slot_status(slot)) {
            case kSlotValid:
                std::snprintf(text, sizeof text, "%s", loadsave_slot_info(slot)->comment);
                break;
            case kSlotCorrupt:
                std::snprintf(text, sizeof text, "%s", message_text(112));
                // A corrupt or older slot keeps the warning colour even when selected; its heading
                // above still shows the selection.
                text_colour = kWarningColour;
                break;
            case kSlotOlder:
                std::snprintf(text, sizeof text, " %s", message_text(113));
                text_colour = kWarningColour;
                break;
            default:
                std::snprintf(text, sizeof text, "       %s", message_text(111));
                break;
        }
        print(text, kListX, y + line, text_colour);
        y += row_height();
    }
}

void ShowSlotInfo(int slot) {
    if (s.window == -1) return;
    // Putting the background back first wipes the previous slot's text, which is drawn without a
    // fill.
    copy_from(s.frames[kBackground], kInfoX, kInfoY, kInfoWidth, kInfoHeight, kInfoX, kInfoY);
    switch (loadsave_slot_status(slot)) {
        case kSlotEmpty:
            print(message_text(114), 404, 262, kRowColour);
            return;
        case kSlotCorrupt:
            print(message_text(115), 404, 262, kWarningColour);
            return;
        case kSlotOlder:
            print(message_text(116), 400, 262, kWarningColour);
            return;
        default:
            break;
    }
    // The record is not null here: a slot outside 0 to 9 has the status kSlotEmpty and has already
    // returned.
    const SaveSlotInfo* info = loadsave_slot_info(slot);
    const int line = font_line_height();
    print(info->player_name, kInfoX, kInfoY, kRowColour);
    // There are 600 ticks to a minute and 36000 to an hour. For 1000000 ticks, total_hours is 27,
    // hours is 3 and minutes is 1666 - 1620 = 46, which prints as 0346.
    const uint32_t ticks = info->game_ticks;
    const uint32_t total_hours = ticks / 36000;
    const uint32_t hours = total_hours % 24;
    const uint32_t minutes = ticks / 600 - total_hours * 60;
    // Months 1 to 12 map to messages 117 to 128. Another value, as a damaged header might hold,
    // becomes 0 and prints no month instead of an unrelated message.
    const int month = info->game_month >= 1 && info->game_month <= 12 ? info->game_month : 0;
    char text[128];
    std::snprintf(text, sizeof text, "%.2d %s %.4d   %.4d", info->game_day,
                  month != 0 ? message_text(116 + month) : "", info->game_year,
                  static_cast<int>(hours * 100 + minutes));
    print(text, 397, 256 + line, kRowColour);

    // The place: the area and elevation names of the saved map; a name the
    // map tables do not have is left out.
    const char* area = map_area_name(info->map);
    const char* elevation = map_elevation_name(info->map, info->elevation);
    std::string place;
    if (area != nullptr) place = area;
    if (elevation != nullptr) {
        if (!place.empty()) place += ' ';
        place += elevation;
    }
    int16_t breaks[64];
    int16_t count = 0;
    if (place.empty() || window_line_breaks(place.c_str(), kInfoWidth, breaks, &count) != 0 ||
        count < 2) {
        return;
    }
    int y = 259 + 2 * line;
    // Neighbouring breaks bound one printed line, so three breaks 0, 11, 20 give the pieces 0 to
    // 10 and 11 to 19. Fewer than two breaks bound nothing, hence the return above.
    for (int piece = 0; piece + 1 < count; ++piece) {
        const int from = breaks[piece];
        const int length = breaks[piece + 1] - from;
        // Guards substr, which throws when its start lies past the end of the string; drawing
        // stops at the first bad break.
        if (from < 0 || length < 0 || static_cast<size_t>(from + length) > place.size()) break;
        print(place.substr(static_cast<size_t>(from), static_cast<size_t>(length)).c_str(), 399, y,
              kRowColour);
        y += line + 2;
    }
}

// ---------------------------------------------------------------- comment box

int EditSlotComment(int32_t window, int done_code, int cancel_code, char* text, int max_length,
                    int x, int y, int text_colour, int background) {
    // Edits a copy, and text changes just when the edit is confirmed with 0; a cancel returns -1
    // and leaves it alone. The caller's buffer needs max_length + 1 bytes, for the terminator.
    if (text == nullptr) return -1;
    if (max_length > 255) max_length = 255;
    if (max_length < 0) max_length = 0;
    // Reading stops at max_length, so text without a terminator is not overrun and the edit starts
    // within the limit.
    std::string edit(text, strnlen(text, static_cast<size_t>(max_length)));
    const int line = font_line_height();
    int drawn_width = 0;
    auto draw = [&](bool cursor_on) {
        const std::string shown = edit + " ";
        const int width = font_string_width(shown.c_str());
        // Clears the wider of the old and new text: after shrinking from 60 to 50 pixels, 60 are
        // cleared, so no trace of the removed letter remains.
        win_fill_rect(window, x, y, (drawn_width > width ? drawn_width : width), line, background);
        drawn_width = width;
        win_print_text(window, shown.c_str(), 0, x, y, text_colour | kWindowTextNoFill);
        const int cursor_x = x + font_string_width(edit.c_str()) + 1;
        // The cursor is a filled bar a little narrower than an underscore. In a font whose
        // underscore is 4 pixels or less there is no cursor.
        const int cursor_width = font_string_width("_") - 4;
        if (cursor_width > 0) {
            win_fill_rect(window, cursor_x, y, cursor_width, line - 2,
                          cursor_on ? text_colour : background);
        }
        win_refresh(window);
    };
    draw(true);
    // While this holds, deleting wipes the whole old comment instead of one letter. The first code
    // received ends it, even one that changes nothing. A typed letter is appended to the old text,
    // it does not replace it.
    bool first_key = true;
    bool cursor_on = true;
    int pass = 0;
    int result = 1;  // 1: go on
    while (result == 1) {
        const uint32_t start = time_now();
        const int32_t code = input_get_event();
        if (code >= 0) {
            if (code == done_code || code == 13) {
                result = 0;
            } else if (code == cancel_code || code == 27) {
                result = -1;
            } else if ((code == 8 || code == 339) && !edit.empty()) {
                if (first_key) {
                    edit.clear();
                } else {
                    edit.pop_back();
                }
                draw(cursor_on);
            } else if (code >= 32 && code <= 122 && static_cast<int>(edit.size()) < max_length) {
                edit.push_back(static_cast<char>(code));
                draw(cursor_on);
            }
            first_key = false;
        }
        if (result != 1) break;
        // The cursor changes every third pass, about every 123 ms.
        if (++pass % 3 == 0) {
            cursor_on = !cursor_on;
            draw(cursor_on);
        }
        finish_pass(start);
    }
    if (result == 0) {
        // Copies the terminator too, so at most max_length + 1 bytes are written.
        std::memcpy(text, edit.c_str(), edit.size() + 1);
        return 0;
    }
    return -1;
}

// Returns 1 when the comment was confirmed and stored in the slot's record, 0 when it was
// cancelled and -1 when the box could not be shown. Uses the frames and messages of the open
// screen, so it works just between OpenSlotScreen and CloseSlotScreen.
int GetSlotComment(int slot) {
    const LockedFrame& box = s.frames[kCommentBox];
    SaveSlotInfo* const info = loadsave_slot_info(slot);
    if (box.pixels == nullptr || info == nullptr) return -1;
    const int32_t window = win_add(169, 116, box.width, box.height, 256, kWindowOnTop | kWindowModal);
    if (window == -1) return -1;
    uint8_t* buffer = win_get_buf(window);
    // The window has exactly the frame's size, so the rows line up and one copy is enough.
    std::memcpy(buffer, box.pixels, static_cast<size_t>(box.width) * box.height);

    const int font = font_get_current();
    font_select(103);
    const int label = colour(kTitleColour);
    win_print_text(window, message_text(104), 0, 56, 57, label | kWindowTextNoFill);
    win_print_text(window, message_text(105), 0, 181, 57, label | kWindowTextNoFill);
    const char* title = message_text(130);
    win_print_text(window, title, 0, (box.width - font_string_width(title)) / 2, 7,
                   label | kWindowTextNoFill);
    font_select(101);

    const LockedFrame& up = s.frames[kButtonUp];
    const LockedFrame& down = s.frames[kButtonDown];
    for (const auto& [x, code] : {std::pair{34, kCommentDone}, std::pair{160, kCommentCancel}}) {
        const int32_t button = win_add_button(window, x, 58, up.width, up.height, -1, -1, -1, code,
                                              up.pixels, down.pixels, nullptr, kButtonTransparent);
        if (button != -1) small_button_sounds(button);
    }
    win_refresh(window);

    char text[256] = {};
    // A valid slot offers its present comment for editing; the others start empty, as their record
    // may hold no usable text.
    if (loadsave_slot_status(slot) == kSlotValid) {
        std::snprintf(text, sizeof text, "%s", loadsave_slot_info(slot)->comment);
    }
    // The colour behind the text is read at 24, 35, where the edit line begins. It has to be taken
    // before EditSlotComment draws there.
    const int background = box.width > 24 && box.height > 35 ? buffer[35 * box.width + 24] : 0;
    int result = 0;
    // At most 29 letters, which with the terminator fill the 30 bytes of the comment field.
    if (EditSlotComment(window, kCommentDone, kCommentCancel, text, kSaveCommentBytes - 1, 24, 35,
                        colour(kRowColour), background) == 0) {
        // strncpy fills the rest of the 30 bytes with zeros, so nothing of a longer old comment
        // stays behind the new one.
        std::strncpy(info->comment, text, kSaveCommentBytes);
        info->comment[kSaveCommentBytes - 1] = '\0';
        result = 1;
    }
    win_remove(window);
    font_select(font);
    return result;
}

// ---------------------------------------------------------------- the screens

int LoadGame(int mode) {
    // Returns 1 when a game was loaded, 0 when the player left the screen and -1 on failure. Mode
    // 0 comes from the menu. Mode 2 is the quick load, which skips the screen once a quick slot
    // has been chosen.
    loadsave_set_header_status(0);
    loadsave_read_patches_folder();
    if (mode == 2 && loadsave_quick_slot()) {
        // A window in colour 0 hides the screen while the game is being replaced.
        const int32_t cover = win_add(0, 0, kScreenWidth, kScreenHeight, colour(0),
                                      kWindowOnTop | kWindowModal);
        if (cover != -1) win_refresh(cover);
        if (LoadSlot(loadsave_current_slot()) == 0) {
            if (cover != -1) win_remove(cover);
            gmouse_set_cursor(1);
            return 1;
        }
        // No screen was opened on this path, so the messages for the error box must be loaded here
        // and released after it.
        const bool loaded = load_messages();
        if (cover != -1) win_remove(cover);
        gmouse_set_cursor(1);
        if (!loaded) return -1;
        const char* line = message_text(135);
        message_box(134, &line, 1, true);
        free_messages();
        // A load that failed before its first section left the game as it
        // was: it goes on.
        if (LoadSlotResetGame()) {
            map_clear_to_empty();
            QuitRequest = 2;
        }
        return -1;
    }

    // Cleared until this screen ends with a successful quick load; after a cancelled one, the next
    // quick load shows the screen again.
    loadsave_set_quick_slot(false);
    const int type = mode == 0 ? kSlotScreenLoadFromMenu
                               : (mode == 2 ? kSlotScreenQuickLoad : kSlotScreenLoad);
    const int close_type = mode == 0 ? kSlotScreenLoadFromMenu : kSlotScreenLoad;
    if (OpenSlotScreen(type) == -1) {
        debug_printf("\nLOADSAVE: ** Error loading save game screen data! **\n");
        return -1;
    }
    if (ReadSlotList() == -1) {
        gmouse_set_cursor(1);
        win_refresh(s.window);
        list_error_box(true);
        CloseSlotScreen(close_type);
        return -1;
    }
    redraw(true);

    int result = -1;
    // The value -1 keeps the screen open, 0 leaves it, and 1 tries the load further down, which
    // may set it back to -1.
    while (result == -1) {
        const uint32_t start = time_now();
        int32_t code = input_get_event();
        const int slot = loadsave_current_slot();
        if (code == 27 || code == kCancel || QuitRequest != 0) {
            result = 0;
        } else if (code == 13 || code == kDone) {
            // Done on an empty slot does nothing. Corrupt and older slots pass, so that the code
            // below can explain why they cannot be loaded.
            if (loadsave_slot_status(slot) != kSlotEmpty) result = 1;
        } else if (code == 17 || code == 24 || code == 324) {
            game_quit_with_confirm();
            if (QuitRequest != 0) result = 0;
        } else if (brightness_key(code)) {
        } else if (select_by_key(code)) {
            redraw(true);
        } else if (code == kListClick) {
            loadsave_set_current_slot(slot_under_mouse());
            redraw(true);
        } else if (code == kUpPressed || code == kDownPressed) {
            follow_arrow(code, true);
        }

        if (result == 1) {
            const int status = loadsave_slot_status(slot);
            if (status == kSlotOlder) {
                const char* lines[2] = {message_text(136), message_text(135)};
                message_box(134, lines, 2, true);
                result = -1;
            } else if (status == kSlotCorrupt) {
                const char* line = message_text(136);
                message_box(134, &line, 1, false);
                result = -1;
            } else if (LoadSlot(slot) != 0) {
                gmouse_set_cursor(1);
                const char* line = message_text(135);
                message_box(134, &line, 1, true);
                // When the running game survived, the screen stays open for another choice.
                // Otherwise QuitRequest ends the loop on the next pass, and the function then
                // returns 0.
                if (LoadSlotResetGame()) {
                    map_clear_to_empty();
                    QuitRequest = 2;
                }
                result = -1;
            }
        }
        if (result == -1) finish_pass(start);
    }
    CloseSlotScreen(close_type);
    if (mode == 2 && result == 1) loadsave_set_quick_slot(true);
    return result;
}

// Returns 1 when the game was saved, 0 when the player left the screen and -1 on failure. With a
// quick slot set, mode 2 saves straight into the current slot, without asking about overwriting
// and without the comment box.
int SaveGame(int mode) {
    loadsave_set_header_status(0);
    loadsave_read_patches_folder();
    if (mode == 2 && loadsave_quick_slot()) {
        const int slot = loadsave_current_slot();
        // No screen is open here and its block is empty, so the picture lives in this local
        // buffer. Its pointer must be withdrawn before the function returns.
        std::vector<uint8_t> thumbnail(kSaveThumbnailBytes);
        // The comment saved again is the one in the slot's file.
        if (File* file = loadsave_open_slot_file(slot)) {
            // ReadSlotHeader reads from the shared file pointer, which is set just around the call
            // and cleared before the file is closed.
            loadsave_set_file(file);
            ReadSlotHeader(slot);
            loadsave_set_file(nullptr);
            db_close(file);
        }
        take_thumbnail(thumbnail.data());
        loadsave_set_save_thumbnail(thumbnail.data());
        const int saved = SaveSlot();
        loadsave_set_save_thumbnail(nullptr);
        gmouse_set_cursor(1);
        if (saved == 0) return 1;
        // A failed quick save says so: the slot keeps the last good save.
        if (!load_messages()) return -1;
        const char* line = message_text(133);
        message_box(132, &line, 1, true);
        free_messages();
        return -1;
    }

    loadsave_set_quick_slot(false);
    if (OpenSlotScreen(mode == 2 ? kSlotScreenQuickSave : kSlotScreenSave) == -1) {
        debug_printf("\nLOADSAVE: ** Error loading save game screen data! **\n");
        return -1;
    }
    if (ReadSlotList() == -1) {
        win_refresh(s.window);
        list_error_box(false);
        CloseSlotScreen(kSlotScreenSave);
        return -1;
    }
    redraw(false);
    s.frame_counter = kDoubleClickPasses;
    s.last_clicked = -1;

    int result = -1;
    while (result == -1) {
        const uint32_t start = time_now();
        int32_t code = input_get_event();
        if (code == 27 || code == kCancel || QuitRequest != 0) {
            result = 0;
        } else if (code == 17 || code == 24 || code == 324) {
            game_quit_with_confirm();
            if (QuitRequest != 0) result = 0;
        } else if (brightness_key(code)) {
        } else if (select_by_key(code)) {
            // Moving the selection by key forgets the pending click; otherwise a click, a key and
            // a click on the same row would count as a double click.
            s.last_clicked = -1;
            redraw(false);
        } else if (code == kUpPressed || code == kDownPressed) {
            // The arrows move the selection as in the load screen.
            s.last_clicked = -1;
            follow_arrow(code, false);
        } else if (code == kListClick) {
            const int row = slot_under_mouse();
            loadsave_set_current_slot(row);
            if (row == s.last_clicked) {
                gsound_play_sfx_file("ib1p1xx1");
                // The second click on the row is turned into Done, which is why Done is tested
                // after this chain and not inside it.
                code = kDone;
            }
            // The 24 passes of a double click count from this click.
            s.last_clicked = row;
            // One more than the limit, because the countdown at the end of this same pass takes
            // one off: 25 becomes 24, and a second click counts in the 24 passes that follow.
            s.frame_counter = kDoubleClickPasses + 1;
            redraw(false);
        }
        if (code == 13 || code == kDone) {
            const int slot = loadsave_current_slot();
            if (loadsave_slot_status(slot) == kSlotValid) {
                const char* question = message_text(131);
                const int box = colour(kWarningColour);
                // Just a valid slot asks before it is overwritten. Any answer but 1 leaves the
                // result at -1 and the screen open.
                if (dialog_out(question, nullptr, 0, 169, 131, box, nullptr, box,
                               kDialogYesNo) == 1) {
                    result = 1;
                }
            } else {
                result = 1;
            }
        }

        if (result == 1) {
            const int slot = loadsave_current_slot();
            const int comment = GetSlotComment(slot);
            if (comment == -1) {
                gmouse_set_cursor(1);
                debug_printf("\nLOADSAVE: ** Error getting save file comment **\n");
                const char* line = message_text(133);
                message_box(132, &line, 1, true);
                result = -1;
            } else if (comment == 0) {
                gmouse_set_cursor(1);
                result = -1;
            } else if (SaveSlot() != 0) {
                gmouse_set_cursor(1);
                const char* line = message_text(133);
                message_box(132, &line, 1, true);
                result = -1;
                // The new comment is already in the slot's record although the save failed.
                // Reading the headers again makes the list show what the slots really hold.
                if (ReadSlotList() == -1) {
                    win_refresh(s.window);
                    list_error_box(true);
                    CloseSlotScreen(kSlotScreenSave);
                    return -1;
                }
                redraw(false);
            }
        }
        if (--s.frame_counter == 0) {
            s.frame_counter = kDoubleClickPasses;
            s.last_clicked = -1;
        }
        if (result == -1) finish_pass(start);
    }
    gmouse_set_cursor(1);
    CloseSlotScreen(kSlotScreenSave);
    // The map is drawn again once the screen's window is gone.
    tile_redraw_all();
    if (mode == 2 && result == 1) loadsave_set_quick_slot(true);
    return result;
}
