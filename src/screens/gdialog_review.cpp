// The review window of the dialogue screen: the replies of the conversation
// so far, each with the line the player chose.
#include <cstdio>

#include "game/game.h"
#include "game/gsound.h"
#include "game/main.h"
#include "platform/memory/debug.h"
#include "platform/text/font_manager.h"
#include "platform/ui/button.h"
#include "platform/ui/input.h"
#include "platform/ui/window_manager.h"
#include "screens/gdialog.h"
#include "screens/gdialog_internal.h"
#include "script/scripts.h"
#include "world/art.h"
#include "world/object.h"
#include "world/object_place.h"

using gd::g_talk;

namespace {

constexpr int kFont = 101;
// One pass of the review loop lasts at least this long, so 41 ms allows about 24 passes a second.
constexpr uint32_t kFrameMs = 41;
// Given as left, top, right, bottom with both ends included: columns 113 to 422 and rows 76 to
// 418, which is 310 by 343 pixels.
constexpr Rect kTextArea = {113, 76, 422, 418};
// Once the drawing row reaches 406, twelve rows above the bottom edge of the text area, no further
// entry is started.
constexpr int kTextStop = 406;
constexpr int kNameX = 88;
constexpr int kNameWidth = 180;

enum Art { kBackground, kUpOff, kUpOn, kDownOff, kDownOn, kDoneOff, kDoneOn, kArtCount };
// Indexed by Art, so the order here must follow the enum; a swapped pair would put the wrong
// picture on a button.
constexpr int kArtNumbers[kArtCount] = {102, 89, 90, 87, 88, 91, 92};

// What one showing of the window holds. It starts out fully empty (window -1, null handles), so
// the cleanup can tell what was really obtained when opening fails halfway.
struct Review {
    int32_t window = -1;
    gd::Picture art[kArtCount];
    // Index in g_talk.review of the entry drawn at the top. Scrolling moves it by whole entries,
    // not by text lines.
    int first = 0;
};

void press_set1(int32_t, int32_t) { gsound_button1_press(); }
void release_set1(int32_t, int32_t) { gsound_button1_release(); }
void press_set2(int32_t, int32_t) { gsound_button2_press(); }
void release_set2(int32_t, int32_t) { gsound_button2_release(); }

// Copes with a partly loaded set, since only pictures with a handle are unlocked. Each one is
// reset afterwards, so a second call would unlock nothing twice.
void release_arts(Review& review) {
    for (gd::Picture& picture : review.art) {
        if (picture.handle != nullptr) art_unlock_handle(picture.handle);
        picture = gd::Picture{};
    }
}

// The text of a reply or option; the program ends when a message is gone.
const char* entry_text(int list, int number, const char* own) {
    // Inline entries carry their own text and may have none, which draws as an empty string; the
    // others are looked up by list and number.
    if (list == kGdialogListInline) return own != nullptr ? own : "";
    const char* text = message_str(list, number, 0);
    if (text == nullptr) gd::fatal_text_error("\nGDialog::Error Grabbing text message!");
    return text;
}

void draw_name(uint8_t* buffer, int y, Object* who, int colour) {
    char name[96];
    const char* text = who != nullptr ? obj_display_name(who) : nullptr;
    std::snprintf(name, sizeof name, "%s:", text != nullptr ? text : "");
    font_draw(buffer + y * 640 + kNameX, name, kNameWidth, 640, colour);
}

// Repaints the text area from the background, then stacks entries downwards from review.first. The
// row that display_msg returns becomes the start of the next block. The line height comes from the
// selected font, so the font has to be chosen before the call.
void draw_review(Review& review) {
    uint8_t* buffer = win_get_buf(review.window);
    if (buffer == nullptr) return;
    const gd::Picture& back = review.art[kBackground];
    for (int y = kTextArea.y0; y <= kTextArea.y1 && y < back.height; ++y) {
        for (int x = kTextArea.x0; x <= kTextArea.x1 && x < back.width; ++x) {
            buffer[y * 640 + x] = back.pixels[y * back.width + x];
        }
    }
    const int line = font_line_height();
    int y = kTextArea.y0;
    for (int i = review.first; i < g_talk.review_count; ++i) {
        const GdialogReviewEntry& entry = g_talk.review[i];
        draw_name(buffer, y, g_talk.target, gd::colour_of(0, 31, 0));
        // The text starts two rows beneath the name line: with a line height of 10, a name at row
        // 76 puts its text at row 88.
        Rect rect = {kTextArea.x0, y + line + 2, kTextArea.x1, kTextArea.y1};
        y = display_msg(buffer + kTextArea.x0, &rect,
                        entry_text(entry.reply_list, entry.reply_number, entry.reply_text), nullptr,
                        line, 640, gd::colour_of(0, 24, 0), 0);
        // An entry without a chosen option shows the reply alone. The player's part is also left
        // out when its name line would touch the bottom edge.
        if (entry.option_list != kGdialogListNoOption && y + line < kTextArea.y1) {
            draw_name(buffer, y, obj_dude, gd::colour_of(20, 20, 20));
            rect = {kTextArea.x0, y + line + 2, kTextArea.x1, kTextArea.y1};
            y = display_msg(buffer + kTextArea.x0, &rect,
                            entry_text(entry.option_list, entry.option_number, entry.option_text),
                            nullptr, line, 640, gd::colour_of(15, 15, 15), 0);
        }
        if (y >= kTextStop) break;
    }
    Rect refresh = kTextArea;
    win_refresh_rect(review.window, &refresh);
}

// On false, the arts locked so far and perhaps the window stay in review; the caller must release
// them.
bool open_review(Review& review) {
    for (int k = 0; k < kArtCount; ++k) {
        gd::Picture& picture = review.art[k];
        picture.pixels = art_lock_first_frame(art_fid_make(kArtInterface, kArtNumbers[k], 0, 0, 0),
                                              &picture.handle, &picture.width, &picture.height);
        if (picture.pixels == nullptr) return false;
    }
    review.window = win_add(0, 0, 640, 480, 256, kWindowModal | kWindowOnTop);
    if (review.window == -1) return false;
    uint8_t* buffer = win_get_buf(review.window);
    const gd::Picture& back = review.art[kBackground];
    for (int y = 0; y < 480 && y < back.height; ++y) {
        for (int x = 0; x < 640 && x < back.width; ++x) buffer[y * 640 + x] = back.pixels[y * back.width + x];
    }
    // The codes are the ones gdialog_review compares its input with, so a click and a key press
    // take the same path.
    struct ButtonDesc {
        int x, y, width, height, code, up, down;
        bool set2;
    };
    const ButtonDesc buttons[] = {
        {475, 152, 35, 35, 328, kUpOff, kUpOn, true},
        {475, 191, 35, 37, 336, kDownOff, kDownOn, true},
        {499, 398, 82, 46, 27, kDoneOff, kDoneOn, false},
    };
    for (const ButtonDesc& b : buttons) {
        const int32_t id = win_add_button(review.window, b.x, b.y, b.width, b.height, -1, -1, -1, b.code,
                                          review.art[b.up].pixels, review.art[b.down].pixels, nullptr,
                                          kButtonTransparent);
        if (id == -1) return false;
        if (b.set2) {
            win_set_button_sounds(id, press_set2, release_set2);
        } else {
            win_set_button_sounds(id, press_set1, release_set1);
        }
    }
    return true;
}

}  // namespace

int gdialog_review() {
    // Speech is stopped before anything can fail, so it stays stopped even when the window does
    // not open.
    gdialogStopSpeech();
    const int font = font_get_current();
    Review review;
    if (!open_review(review)) {
        debug_printf("\nError initializing review window!");
        if (review.window != -1) win_remove(review.window);
        release_arts(review);
        return -1;
    }
    // Selected only after opening has succeeded, which is why the failure path above has no font
    // to put back.
    font_select(kFont);
    win_refresh(review.window);
    // The head task is suspended while the review is up and added again only if it was running
    // before.
    const bool head_was_running = gd::g_head.task_added;
    gd::head_task_remove();
    draw_review(review);

    for (;;) {
        const uint32_t start = time_now();
        const int32_t code = input_get_event();
        if (code == 17 || code == 24 || code == 324) game_quit_with_confirm();
        // Tested right after the quit dialogue, so a quit request set there ends the loop in the
        // same pass.
        if (code == 27 || QuitRequest != 0) break;
        if (code == 328 && review.first > 0) {
            // The top entry stays between 0 and review_count - 1: with five entries it stops at 4,
            // and with none neither branch moves it.
            --review.first;
            draw_review(review);
        } else if (code == 336 && review.first + 1 < g_talk.review_count) {
            ++review.first;
            draw_review(review);
        }
        // Only the rest of the frame is waited out: a pass that took 15 ms idles for 26, one of 41
        // or more goes straight on.
        const uint32_t spent = time_elapsed_since(start);
        if (spent < kFrameMs) input_idle_wait(kFrameMs - spent);
    }

    // The window goes first with its buttons, so the arts stay locked for as long as a button uses
    // them.
    win_remove(review.window);
    release_arts(review);
    if (head_was_running) gd::head_task_add();
    font_select(font);
    return 0;
}
