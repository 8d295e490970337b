// The dialogue screen: conversations, the reply and option windows, the
// panels at the bottom and the reply loop.
#include "screens/gdialog.h"
#include "screens/gdialog_barter.h"
#include "screens/gdialog_panels.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/display.h"
#include "game/game.h"
#include "game/gmouse.h"
#include "game/gsound.h"
#include "game/intface.h"
#include "game/main.h"
#include "platform/memory/debug.h"
#include "platform/memory/memory.h"
#include "platform/sound/sound.h"
#include "platform/text/font_manager.h"
#include "platform/ui/button.h"
#include "platform/ui/input.h"
#include "platform/ui/mouse.h"
#include "platform/ui/window.h"
#include "platform/ui/window_manager.h"
#include "platform/ui/window_title.h"
#include "platform/video/color.h"
#include "rules/action.h"
#include "rules/combat.h"
#include "rules/combat_ai.h"
#include "rules/item.h"
#include "rules/party_member.h"
#include "rules/perk.h"
#include "rules/stat.h"
#include "screens/gdialog_internal.h"
#include "script/dialog.h"
#include "script/interpreter.h"
#include "script/scripts.h"
#include "world/anim.h"
#include "world/art.h"
#include "world/cycle.h"
#include "world/map.h"
#include "world/message.h"
#include "world/object.h"
#include "world/proto.h"
#include "world/text_object.h"
#include "world/tile.h"

namespace gd {
// The state of the one conversation that can run at a time. The reply loop, the panels and the
// script-facing calls work on it directly, so a script procedure called from the loop may change
// it under the loop's feet.
Conversation g_talk;
}  // namespace gd

using gd::g_head;
using gd::g_talk;

namespace {

constexpr int kFont = 101;
constexpr int kBullet = 149;
constexpr int kPerkReadTheRoom = 22;
// The shortest time one pass of the reply loop takes, which makes about 24 passes a second.
constexpr uint32_t kFrameMs = 41;
// A long reply turns its own page after this time, until the player pages with up or down.
constexpr uint32_t kAutoPageMs = 10000;
constexpr int kSlideStep = 10;
constexpr uint32_t kSlideMs = 33;

constexpr int kArtBackdrop = 103;
constexpr int kArtDialoguePanel = 99;
constexpr int kArtDialoguePanelMember = 389;
constexpr int kArtBarterPanel = 111;
constexpr int kArtBarterPanelMember = 420;
constexpr int kArtSmallUp = 96;
constexpr int kArtSmallDown = 95;
constexpr int kArtReviewUp = 97;
constexpr int kArtReviewDown = 98;

// Option i posts 1200 + i when the mouse enters it and 1300 + i when it leaves. The two ranges
// stay apart as long as there are no more than 100 options.
constexpr int kCodeHighlight = 1200;
constexpr int kCodeNormal = 1300;
// These two codes come from the keyboard and also from the two invisible buttons on the reply
// window.
constexpr int kKeyUp = 328;
constexpr int kKeyDown = 336;

// The frame strips around the head area (left, top, right, bottom, inclusive).
constexpr Rect kStrips[gd::kStripCount] = {
    {126, 14, 152, 40},  {488, 14, 514, 40},  {126, 188, 152, 214}, {488, 188, 514, 214},
    {152, 14, 488, 24},  {152, 204, 488, 214}, {126, 40, 136, 188},  {504, 40, 514, 188},
};

// Text rectangles inside the reply and option windows.
constexpr Rect kReplyRect = {5, 10, 374, 58};
constexpr Rect kOptionRect = {5, 5, 388, 112};

void sound_set1_press(int32_t, int32_t) { gsound_button1_press(); }
void sound_set1_release(int32_t, int32_t) { gsound_button1_release(); }
void sound_set2_press(int32_t, int32_t) { gsound_button2_press(); }
void sound_set2_release(int32_t, int32_t) { gsound_button2_release(); }

// Overwrites the handle, so the picture must not hold a lock already. On failure it is left empty,
// and releasing it later does nothing.
bool lock_picture(gd::Picture& picture, int number) {
    picture.pixels = art_lock_first_frame(art_fid_make(kArtInterface, number, 0, 0, 0),
                                          &picture.handle, &picture.width, &picture.height);
    if (picture.pixels == nullptr) picture = gd::Picture{};
    return picture.pixels != nullptr;
}

// Empties the picture as well, so a second release has no effect.
void release_picture(gd::Picture& picture) {
    if (picture.handle != nullptr) art_unlock_handle(picture.handle);
    picture = gd::Picture{};
}

// Copies a width x height block between two buffers, both clipped to their
// sizes (source sw x sh, destination dw x dh).
void copy_block(const uint8_t* source, int sw, int sh, int sx, int sy, uint8_t* dest, int dw, int dh,
                int dx, int dy, int width, int height) {
    // Clipping is done pixel by pixel, so offsets may be negative or run past either buffer. The
    // slide animation relies on this when it draws a panel partly below its window.
    if (source == nullptr || dest == nullptr) return;
    for (int row = 0; row < height; ++row) {
        const int from_y = sy + row;
        const int to_y = dy + row;
        if (from_y < 0 || from_y >= sh || to_y < 0 || to_y >= dh) continue;
        for (int col = 0; col < width; ++col) {
            const int from_x = sx + col;
            const int to_x = dx + col;
            if (from_x < 0 || from_x >= sw || to_x < 0 || to_x >= dw) continue;
            dest[to_y * dw + to_x] = source[from_y * sw + from_x];
        }
    }
}

// A text of proto.msg; null when missing.
const char* proto_text(int number) {
    MessageListItem item{};
    item.number = number;
    if (!message_search(&proto_main_message_list, &item)) return nullptr;
    return item.text;
}

// The good and bad colours show only if the player has the perk; without it, and for neutral
// options, the text is green, or yellow while highlighted.
int text_colour(int reaction, bool highlighted) {
    if (obj_dude != nullptr && perk_get_rank(obj_dude, kPerkReadTheRoom) != 0) {
        if (reaction == kGdialogReactionGood) {
            return highlighted ? gd::colour_of(31, 0, 31) : gd::colour_of(0, 0, 31);
        }
        if (reaction == kGdialogReactionBad) {
            return highlighted ? gd::colour_of(31, 10, 10) : gd::colour_of(31, 0, 0);
        }
    }
    return highlighted ? gd::colour_of(31, 31, 11) : gd::colour_of(0, 31, 0);
}

// ---------------------------------------------------------------- review list

void free_review_entry(GdialogReviewEntry& entry) {
    if (entry.reply_text != nullptr) mem_free(entry.reply_text);
    if (entry.option_text != nullptr) mem_free(entry.option_text);
    entry = GdialogReviewEntry{};
}

// The reply entry index goes back to -1 too, since it would point at a freed entry.
void clear_review() {
    for (int i = 0; i < g_talk.review_count; ++i) free_review_entry(g_talk.review[i]);
    g_talk.review_count = 0;
    g_talk.reply_entry = -1;
}

// Appends the review entry of a new reply; -1 when the list is full.
int add_review_entry(int list, int number, const char* text) {
    // The -1 is kept as the reply's entry index, and choose_option then records no choice for that
    // reply.
    if (g_talk.review_count >= kGdialogReviewMax) {
        debug_printf("\nError: Ran out of review slots!");
        return -1;
    }
    GdialogReviewEntry& entry = g_talk.review[g_talk.review_count];
    entry = GdialogReviewEntry{};
    entry.reply_list = list;
    entry.reply_number = number;
    // The entry keeps its own copy, because the caller's text need not outlive the call. Message
    // replies store just their list and number.
    entry.reply_text = text != nullptr ? mem_strdup(text) : nullptr;
    entry.option_list = kGdialogListNoOption;
    entry.option_number = kGdialogListNoOption;
    return g_talk.review_count++;
}

// ---------------------------------------------------------------- options

int add_option(int list, int number, const char* text, int procedure, int reaction) {
    if (g_talk.option_count >= kGdialogOptionMax) {
        debug_printf("\nError: dialog: Ran out of options!");
        return -1;
    }
    GdialogOption& option = g_talk.options[g_talk.option_count++];
    option = GdialogOption{};
    option.list = list;
    option.number = number;
    option.reaction = reaction;
    option.procedure = procedure;
    // -1 stands for no button and no place on the screen; draw_options fills these in for options
    // that fit.
    option.button = -1;
    option.top = -1;
    option.bottom = -1;
    if (text != nullptr) {
        // Inline texts are cut like message texts: the bullet, a blank and
        // at most 897 characters.
        std::snprintf(option.text, sizeof option.text, "%c %.*s", kBullet, kGdialogOptionTextMax,
                      text);
    }
    return 0;
}

// Also called as soon as an option is chosen, so that the old buttons cannot post another choice
// while the script runs.
void remove_option_buttons() {
    for (int i = 0; i < g_talk.option_count; ++i) {
        GdialogOption& option = g_talk.options[i];
        if (option.button != -1) win_remove_button(option.button);
        option.button = -1;
    }
}

// Builds the display text of option i; false when a proto.msg text is missing.
bool build_option_text(int index) {
    GdialogOption& option = g_talk.options[index];
    if (option.list == kGdialogListDefault) {
        if (index == 0) {
            const int iq = obj_dude != nullptr ? stat_value(obj_dude, STAT_INTELLIGENCE) : 0;
            if (iq < 4) {
                const char* text = proto_text(655);
                if (text == nullptr) {
                    debug_printf("\nError...can't find message!");
                    return false;
                }
                std::snprintf(option.text, sizeof option.text, "%s", text);
            } else {
                option.text[0] = '\0';
            }
        } else {
            std::snprintf(option.text, sizeof option.text, " ");
        }
    } else if (option.list == kGdialogListDone) {
        const char* text = proto_text(650);
        if (text == nullptr) {
            debug_printf("\nError...can't find message!");
            return false;
        }
        std::snprintf(option.text, sizeof option.text, "%c %s", kBullet, text);
    } else if (option.list >= 0) {
        const char* text = message_str(option.list, option.number, 0);
        // This call ends the program, so the text is not null below.
        if (text == nullptr) gd::fatal_text_error("\nGDialog::Error Grabbing text message!");
        std::snprintf(option.text, sizeof option.text, "%c %.*s", kBullet, kGdialogOptionTextMax,
                      text);
    }
    return true;
}

// ---------------------------------------------------------------- drawing the reply and options

uint8_t* window_buffer(int32_t window) {
    return window == -1 ? nullptr : win_get_buf(window);
}

// Draws from reply_position onwards, and display_msg moves that position on: to the start of the
// following page, or to 0 when the text has ended. Paging is built on this side effect.
void draw_reply_page() {
    if (g_talk.reply_window == -1) return;
    demo_copy_title(g_talk.reply_window);
    Rect rect = kReplyRect;
    uint8_t* buffer = window_buffer(g_talk.reply_window);
    if (buffer != nullptr) {
        display_msg(buffer, &rect, g_talk.reply_text, &g_talk.reply_position, font_line_height(),
                    kGdReplyWidth, gd::colour_of(0, 31, 0), 1);
    }
    win_refresh(g_talk.reply_window);
}

void draw_money() {
    if (g_talk.panel_window == -1 || g_talk.panel_kind != kGdModeDialogue) return;
    uint8_t* buffer = win_get_buf(g_talk.panel_window);
    const int width = win_get_width(g_talk.panel_window);
    const int height = win_get_height(g_talk.panel_window);
    const int line = font_line_height();
    // Puts the panel's own picture back under the old amount before the new one is written.
    copy_block(g_talk.panel_art.pixels, g_talk.panel_art.width, g_talk.panel_art.height, 5, 36,
               buffer, width, height, 5, 36, 66, line);
    char text[32];
    std::snprintf(text, sizeof text, "$%d", obj_dude != nullptr ? item_money_total(obj_dude) : 0);
    // Centred on column 38: a text 40 wide starts at 18. The cap of 60 keeps the start at column 8
    // or later.
    const int text_width = std::min(font_string_width(text), 60);
    const int x = 38 - text_width / 2;
    if (buffer != nullptr && 36 + line <= height) {
        font_draw(buffer + 36 * width + x, text, 60, width, gd::colour_of(0, 31, 0));
    }
    Rect rect = {5, 36, 70, 36 + line};
    win_refresh_rect(g_talk.panel_window, &rect);
}

// Writes the options and makes their buttons. False when a text is missing.
bool draw_options() {
    uint8_t* buffer = window_buffer(g_talk.option_window);
    if (buffer == nullptr) return false;
    Rect rect = kOptionRect;
    const int line = font_line_height();
    const int width = rect.x1 - rect.x0;
    int misses = 0;
    for (int i = 0; i < g_talk.option_count; ++i) {
        GdialogOption& option = g_talk.options[i];
        if (!build_option_text(i)) return false;
        const int text_width = font_string_width(option.text);
        // An estimate of the line count, rounded up: a text 800 wide in a width of 383 gives (800
        // + 382) / 383 = 3. It only decides whether the option fits; display_msg does the real
        // wrapping.
        int lines = width > 0 ? (text_width + width - 1) / width : 1;
        if (lines < 1) lines = 1;
        const int top = rect.y0;
        const int bottom = top + lines * line + 2;
        option.top = -1;
        option.bottom = -1;
        if (bottom < rect.y1) {
            display_msg(buffer, &rect, option.text, nullptr, line, kGdOptionWidth,
                        text_colour(option.reaction, false), 0);
            // Leaves two pixels between options, and the highlight band takes them in.
            rect.y0 += 2;
            option.top = top;
            option.bottom = rect.y0;
            // The first button reaches up to the window's top edge, so the margin above the text
            // is clickable too.
            const int y = i == 0 ? 0 : top;
            const int height = std::max(1, rect.y0 - 4 - y);
            // On release the button posts the same code as the number key, so the loop treats both
            // alike. Options past the ninth post the characters that follow '9'.
            option.button = win_add_button(g_talk.option_window, 2, y, kGdReplyWidth, height,
                                           kCodeHighlight + i, kCodeNormal + i, -1, '1' + i,
                                           nullptr, nullptr, nullptr, 0);
            if (option.button == -1) {
                debug_printf("\nError: Can't create button!");
            } else {
                win_set_button_sounds(option.button, sound_set1_press, sound_set1_release);
            }
        } else {
            if (++misses > 1) {
                debug_printf("Error: couldn't make button because it went below the window.\n");
            }
        }
    }
    return true;
}

void show_reply_and_options() {
    if (g_talk.reply_window == -1 || g_talk.option_window == -1) return;
    demo_copy_title(g_talk.reply_window);
    demo_copy_options(g_talk.option_window);
    // Only a message reply is looked up here; an inline one was already put into reply_text by
    // set_reply.
    if (g_talk.reply_list > 0) {
        const char* text = message_str(g_talk.reply_list, g_talk.reply_number, 1);
        if (text == nullptr) gd::fatal_text_error("\n'GDialog::Error Grabbing text message!");
        std::snprintf(g_talk.reply_text, sizeof g_talk.reply_text, "%s", text);
    }
    draw_reply_page();
    draw_options();
    win_refresh(g_talk.option_window);
    draw_money();
}

// ---------------------------------------------------------------- paging

void paging_start() {
    g_talk.pages[0] = 0;
    g_talk.page_count = 1;
    g_talk.page_index = 0;
    g_talk.paging = g_talk.reply_position != 0;
    g_talk.auto_paging = g_talk.paging;
    g_talk.page_time = time_now();
}

// Besides the flags it sets the position to 0, so that the next reply is drawn from its beginning.
void paging_reset() {
    g_talk.paging = false;
    g_talk.auto_paging = false;
    g_talk.page_count = 0;
    g_talk.page_index = 0;
    g_talk.reply_position = 0;
}

// Drawing moves reply_position to the start of the page after this one, so next_page can go on
// from any page shown. The timer restarts with each page.
void show_page(int index) {
    g_talk.page_index = index;
    g_talk.reply_position = g_talk.pages[index];
    draw_reply_page();
    g_talk.page_time = time_now();
}

// Shows the page after the last shown text.
void next_page() {
    const int start = g_talk.reply_position;
    if (start == 0) return;
    int index = g_talk.page_index + 1;
    if (index >= gd::kPageMax) index = gd::kPageMax - 1;
    g_talk.pages[index] = start;
    g_talk.page_count = index + 1;
    show_page(index);
}

// Called on each pass of the loop, also without a key, so that the timer can turn the page. Up and
// down switch the timer off for this reply; the space bar leaves it running.
void page_input(int32_t code) {
    if (!g_talk.paging) return;
    if (code == kKeyUp) {
        g_talk.auto_paging = false;
        if (g_talk.page_index > 0) show_page(g_talk.page_index - 1);
    } else if (code == kKeyDown) {
        g_talk.auto_paging = false;
        // Pages already seen are shown again from their recorded start; only past the last of them
        // is a new one added.
        if (g_talk.page_index + 1 < g_talk.page_count) {
            show_page(g_talk.page_index + 1);
        } else {
            next_page();
        }
    } else if (code == ' ' || (g_talk.auto_paging && time_elapsed_since(g_talk.page_time) >= kAutoPageMs)) {
        next_page();
    }
}

// ---------------------------------------------------------------- choosing

void refresh_option_band(int index, bool highlighted) {
    if (index < 0 || index >= g_talk.option_count || g_talk.option_window == -1) return;
    const GdialogOption& option = g_talk.options[index];
    Rect band = {0, option.top, 391, option.bottom};
    // An option that did not fit has no band; the null passed on makes the refresh write its log
    // line and draw nothing.
    if (option.top < 0) {
        gDialogRefreshOptionsRect(g_talk.option_window, nullptr);
        return;
    }
    gDialogRefreshOptionsRect(g_talk.option_window, &band);
    Rect rect = {5, option.top, 388, kOptionRect.y1};
    uint8_t* buffer = window_buffer(g_talk.option_window);
    if (buffer != nullptr) {
        display_msg(buffer, &rect, option.text, nullptr, font_line_height(), kGdOptionWidth,
                    text_colour(option.reaction, highlighted), 0);
    }
    win_refresh_rect(g_talk.option_window, &band);
}

// Option i was chosen: -1 ends the reply block, 0 goes on.
int choose_option(int index) {
    mouse_cursor_off();
    remove_option_buttons();
    // A copy, because the procedure called below can fill the option array anew.
    GdialogOption chosen{};
    if (index >= 0 && index < g_talk.option_count) chosen = g_talk.options[index];

    // Only the entry the current reply made gets the choice.
    if (g_talk.reply_entry >= 0 && g_talk.reply_entry < g_talk.review_count) {
        GdialogReviewEntry& entry = g_talk.review[g_talk.reply_entry];
        // The reply's entry may already hold the text of an earlier choice, which is freed before
        // it is replaced.
        if (entry.option_text != nullptr) mem_free(entry.option_text);
        entry.option_text = nullptr;
        if (chosen.list == kGdialogListInline) {
            entry.option_list = kGdialogListInline;
            entry.option_number = kGdialogListInline;
            entry.option_text = mem_strdup(chosen.text);
        } else {
            entry.option_list = chosen.list;
            entry.option_number = chosen.number;
        }
    }

    gdialogStopSpeech();
    int reaction = 0;
    const char* said = nullptr;
    // The sign is turned round for the head: good is -1 and bad is 1. Neutral stays 0, and the
    // head is not asked to react.
    switch (chosen.reaction) {
        case kGdialogReactionGood:
            reaction = -1;
            said = "Said Good";
            break;
        case kGdialogReactionNeutral:
            said = "Said Neutral";
            break;
        case kGdialogReactionBad:
            reaction = 1;
            said = "Said Bad";
            break;
        default:
            debug_printf("\nError: dialog: Empathy Perk: invalid reaction!");
            break;
    }

    demo_copy_title(g_talk.reply_window);
    demo_copy_options(g_talk.option_window);
    if (index >= 0 && index < g_talk.option_count) {
        Rect rect = kOptionRect;
        uint8_t* buffer = window_buffer(g_talk.option_window);
        if (buffer != nullptr) {
            display_msg(buffer, &rect, chosen.text, nullptr, font_line_height(), kGdOptionWidth,
                        text_colour(chosen.reaction, true), 0);
        }
    }
    if (g_talk.option_window != -1) win_refresh(g_talk.option_window);
    if (g_talk.reply_window != -1) win_refresh(g_talk.reply_window);
    debug_printf("Dialogue Reaction: ");
    if (said != nullptr) debug_printf("%s\n", said);
    if (reaction != 0) gd::head_react(reaction);

    // Set to 0 before the call, so that the count afterwards tells whether the script added
    // options. Still 0 means this reply block is over.
    g_talk.option_count = 0;
    // Only a choice made in the outermost loop, at depth 1, runs its procedure; in a nested loop
    // the choice just ends the block.
    if (g_talk.depth < 2 && chosen.procedure != 0 && g_talk.program != nullptr) {
        programCallProcedure(g_talk.program, chosen.procedure);
    }
    mouse_cursor_on();
    if (g_talk.option_count == 0) return -1;
    show_reply_and_options();
    return 0;
}

// ---------------------------------------------------------------- reply and option windows

void reply_button_enter(int32_t, int32_t code) {
    if (!g_talk.paging) return;
    gmouse_set_cursor(code == kKeyUp ? 2 : 3);
}

void reply_button_exit(int32_t, int32_t) {
    gmouse_set_cursor(1);
}

// Works on half-made windows too, since each part is checked and then marked as gone. The failure
// paths of create_reply_windows and a close from inside the loop both depend on that.
void destroy_reply_windows() {
    remove_option_buttons();
    for (int32_t& button : g_talk.reply_buttons) {
        if (button != -1) win_remove_button(button);
        button = -1;
    }
    if (g_talk.reply_window != -1) win_remove(g_talk.reply_window);
    if (g_talk.option_window != -1) win_remove(g_talk.option_window);
    g_talk.reply_window = -1;
    g_talk.option_window = -1;
    release_picture(g_talk.small_up);
    release_picture(g_talk.small_down);
    // -1 means the font was never changed, so there is nothing to put back.
    if (g_talk.loop_font != -1) font_select(g_talk.loop_font);
    g_talk.loop_font = -1;
}

// Any failure takes down what was made so far. The font is switched last, so the failure paths
// have none to restore.
bool create_reply_windows() {
    g_talk.reply_window = win_add(kGdReplyX, kGdReplyY, kGdReplyWidth, kGdReplyHeight, 256,
                                  kWindowOnTop);
    g_talk.option_window = win_add(kGdOptionX, kGdOptionY, kGdOptionWidth, kGdOptionHeight, 256,
                                   kWindowOnTop);
    if (g_talk.reply_window == -1 || g_talk.option_window == -1) {
        destroy_reply_windows();
        return false;
    }
    const int codes[2] = {kKeyUp, kKeyDown};
    for (int k = 0; k < 2; ++k) {
        // Two plain areas, one above the other, each 28 high: the upper posts the up key, the
        // lower the down key.
        g_talk.reply_buttons[k] = win_add_button(g_talk.reply_window, 1, 1 + 28 * k, 377, 28, -1,
                                                 -1, -1, codes[k], nullptr, nullptr, nullptr, 0);
        if (g_talk.reply_buttons[k] == -1) {
            destroy_reply_windows();
            return false;
        }
        win_set_button_sounds(g_talk.reply_buttons[k], sound_set1_press, sound_set1_release);
        win_set_button_procs(g_talk.reply_buttons[k], reply_button_enter, reply_button_exit,
                             nullptr, nullptr);
    }
    if (!lock_picture(g_talk.small_up, kArtSmallUp) || !lock_picture(g_talk.small_down, kArtSmallDown)) {
        destroy_reply_windows();
        return false;
    }
    g_talk.loop_font = font_get_current();
    font_select(kFont);
    return true;
}

// ---------------------------------------------------------------- panels

void slide(int32_t window, const gd::Picture& art, bool in) {
    uint8_t* buffer = win_get_buf(window);
    const int width = win_get_width(window);
    const int height = win_get_height(window);
    Rect on_screen{};
    win_get_rect(window, &on_screen);
    uint8_t* behind = window_buffer(g_talk.backdrop);
    const int behind_width = g_talk.backdrop != -1 ? win_get_width(g_talk.backdrop) : 0;
    const int behind_height = g_talk.backdrop != -1 ? win_get_height(g_talk.backdrop) : 0;
    std::vector<int> offsets;
    for (int step = 0; step * kSlideStep < height; ++step) offsets.push_back(height - step * kSlideStep);
    offsets.push_back(0);
    if (!in) std::reverse(offsets.begin(), offsets.end());
    for (const int offset : offsets) {
        const uint32_t start = time_now();
        if (behind != nullptr) {
            copy_block(behind, behind_width, behind_height, on_screen.x0, on_screen.y0, buffer, width,
                       height, 0, 0, width, height);
        }
        copy_block(art.pixels, art.width, art.height, 0, 0, buffer, width, height, 0, offset,
                   art.width, art.height);
        win_refresh(window);
        // Counted from the start of the step, so the drawing time is part of the 33 ms.
        gd::wait_since(start, kSlideMs);
    }
}

void barter_button_up(int32_t, int32_t);
void review_button_up(int32_t, int32_t);
void control_button_up(int32_t, int32_t);

// The code is posted on release; callers that attach a procedure instead pass -1.
int32_t add_small_button(int x, int y, int32_t code) {
    const int32_t button = win_add_button(g_talk.panel_window, x, y, 14, 14, -1, -1, -1, code,
                                          g_talk.small_up.pixels, g_talk.small_down.pixels, nullptr,
                                          kButtonTransparent);
    if (button != -1) win_set_button_sounds(button, sound_set2_press, sound_set2_release);
    return button;
}

// False only when the panel itself cannot be opened. A missing button or button picture is
// tolerated, and the panel then works without it.
bool open_dialogue_panel() {
    if (gdialog_panel_open(g_talk.party_member ? kArtDialoguePanelMember : kArtDialoguePanel) == -1) {
        return false;
    }
    // Set after the opening, because gdialog_panel_open leaves the kind at closed. The close
    // functions act only on a panel of their own kind.
    g_talk.panel_kind = kGdModeDialogue;
    g_talk.barter_button = add_small_button(593, 41, -1);
    if (g_talk.barter_button != -1) {
        win_set_button_procs(g_talk.barter_button, nullptr, nullptr, nullptr, barter_button_up);
    }
    if (lock_picture(g_talk.review_up, kArtReviewUp) && lock_picture(g_talk.review_down, kArtReviewDown)) {
        g_talk.review_button = win_add_button(g_talk.panel_window, 13, 154, 51, 29, -1, -1, -1, -1,
                                              g_talk.review_up.pixels, g_talk.review_down.pixels,
                                              nullptr, kButtonTransparent);
        if (g_talk.review_button != -1) {
            win_set_button_sounds(g_talk.review_button, sound_set1_press, sound_set1_release);
            win_set_button_procs(g_talk.review_button, nullptr, nullptr, nullptr, review_button_up);
        }
    }
    // Only party members have the control button, which is why a change of membership during the
    // talk rebuilds the panel.
    if (g_talk.party_member) {
        g_talk.control_button = add_small_button(593, 116, -1);
        if (g_talk.control_button != -1) {
            win_set_button_procs(g_talk.control_button, nullptr, nullptr, nullptr, control_button_up);
        }
    }
    draw_money();
    return true;
}

// The button handles are merely forgotten here, as the window they belong to is removed. The
// review pictures are released after that, since the button is drawn from them.
void close_dialogue_panel() {
    if (g_talk.panel_kind != kGdModeDialogue) return;
    g_talk.barter_button = -1;
    g_talk.review_button = -1;
    g_talk.control_button = -1;
    gdialog_panel_close();
    release_picture(g_talk.review_up);
    release_picture(g_talk.review_down);
}

// A hidden object that serves as a container for the goods one side has laid out.
Object* make_table() {
    Object* table = nullptr;
    if (obj_create(&table, -1, -1) != 0) return nullptr;
    table->flags |= OBJECT_HIDDEN;
    return table;
}

bool open_barter_panel() {
    if (gdialog_panel_open(g_talk.party_member ? kArtBarterPanelMember : kArtBarterPanel) == -1) {
        return false;
    }
    g_talk.panel_kind = kGdModeBarter;
    add_small_button(41, 163, 'm');
    add_small_button(584, 162, 't');
    g_talk.player_table = make_table();
    g_talk.trader_table = make_table();
    return true;
}

// Whatever still lies on a table goes back to its owner before the table is destroyed: the
// player's table to the player, the other to the target. After run_barter the tables are normally
// empty already.
void close_barter_panel() {
    if (g_talk.panel_kind != kGdModeBarter) return;
    Object* tables[2] = {g_talk.player_table, g_talk.trader_table};
    Object* owners[2] = {obj_dude, g_talk.target};
    for (int k = 0; k < 2; ++k) {
        if (tables[k] == nullptr) continue;
        if (owners[k] != nullptr) item_move_all(tables[k], owners[k]);
        obj_destroy(tables[k], nullptr);
    }
    g_talk.player_table = nullptr;
    g_talk.trader_table = nullptr;
    gdialog_panel_close();
    if (g_talk.target != nullptr && pid_kind(g_talk.target->pid) == kProtoCritter) {
        // Done after the goods are back, so that the target can use what it got.
        ai_refill_weapon_ammo(g_talk.target, 0);
    }
}

// Reads the critter part of the prototype, so the target must be a critter; barter_step checks
// that first.
bool target_can_barter() {
    Proto* proto = nullptr;
    if (g_talk.target == nullptr || proto_ptr(g_talk.target->pid, &proto) == -1) return false;
    return (proto->critter.data.flags & 0x2) != 0;
}

// The barter button or the 'b' key.
void barter_step() {
    Object* target = g_talk.target;
    if (target == nullptr || pid_kind(target->pid) != kProtoCritter || target->sid == -1) return;
    if (!target_can_barter()) {
        const char* text = proto_text(g_talk.party_member ? 913 : 903);
        if (text != nullptr) gdialogShowMessage(text);
        return;
    }
    gdialogStopSpeech();
    gdialog_panel_event(GdPanelEvent::Barter);
    gdialog_reply_windows_hide();
}

void barter_button_up(int32_t, int32_t) { barter_step(); }

void review_button_up(int32_t, int32_t) { gdialog_review(); }

void control_button_up(int32_t, int32_t) {
    gdialog_panel_event(GdPanelEvent::Control);
    gdialog_reply_windows_hide();
}

// The barter screen's turn in the reply loop.
void run_barter() {
    // The BarterDone event is accepted only in this mode.
    g_talk.panels.mode = kGdModeBarter;
    gdialogBarterScreen(g_talk.panel_window, g_talk.target, g_talk.player_table, g_talk.trader_table,
                        g_talk.barter_modifier);
    Object* tables[2] = {g_talk.player_table, g_talk.trader_table};
    Object* owners[2] = {obj_dude, g_talk.target};
    // The goods go back before the panel closes, with the same pairing of tables and owners as in
    // close_barter_panel.
    for (int k = 0; k < 2; ++k) {
        if (tables[k] != nullptr && owners[k] != nullptr) item_move_all(tables[k], owners[k]);
    }
    close_barter_panel();
    gdialog_panel_event(GdPanelEvent::BarterDone);
}

// ---------------------------------------------------------------- the reply loop

int reply_loop() {
    if (g_talk.depth == 0 && !create_reply_windows()) return -1;
    ++g_talk.depth;
    show_reply_and_options();
    // Comes after the drawing, whose end position it reads.
    paging_start();

    for (;;) {
        const uint32_t start = time_now();
        const int32_t code = input_get_event();
        if (code == 17 || code == 24 || code == 324) game_quit_with_confirm();
        // A quit leaves by the normal way out, so depth and windows are still put right.
        if (QuitRequest != 0) break;
        if (code == 2) {
            if (!mouse_in_rect(kGdReplyX, kGdReplyY, kGdReplyX + kGdReplyWidth, kGdReplyY + kGdReplyHeight)) {
                gmouse_set_cursor(1);
            }
        } else {
            // A request counts as running only after serve_panel_request has opened its panel. The
            // barter, control and custom screens then block this pass until they are done.
            if (g_talk.panels.request == kGdRequestBarterRunning) {
                run_barter();
            } else if (g_talk.panels.request == kGdRequestControlRunning) {
                gdialogControlLoop();
            } else if (g_talk.panels.request == kGdRequestCustomRunning) {
                gdialogCustomLoop();
            }
            if (code == 'b') barter_step();
        }
        page_input(code);

        int chosen = -2;
        if (code >= kCodeHighlight && code < kCodeHighlight + g_talk.option_count) {
            refresh_option_band(code - kCodeHighlight, true);
        } else if (code >= kCodeNormal && code < kCodeNormal + g_talk.option_count) {
            refresh_option_band(code - kCodeNormal, false);
        } else if (code >= '1' && code <= '9' && code - '1' < g_talk.option_count) {
            chosen = code - '1';
        } else if (code >= '1' + 9 && code < '1' + kGdialogOptionMax &&
                   code - '1' < g_talk.option_count) {
            // The option buttons past the ninth post these codes.
            chosen = code - '1';
        }
        if (chosen >= 0) {
            // The old reply's pages are dropped before the choice, since choose_option may draw
            // the next reply, and that has to begin at position 0.
            paging_reset();
            if (choose_option(chosen) == -1) break;
            paging_start();
        }
        // Waits only for what is left of the 41 ms; a pass that took longer goes on at once.
        const uint32_t spent = time_elapsed_since(start);
        if (spent < kFrameMs) input_idle_wait(kFrameMs - spent);
    }

    --g_talk.depth;
    if (g_talk.depth == 0) destroy_reply_windows();
    return 0;
}

}  // namespace

// ---------------------------------------------------------------- shared helpers

namespace gd {

// Each part is 0..31, as five bits are kept for it; a larger value would spill into its neighbour.
// (31, 31, 11) packs to 32747.
int colour_of(int r, int g, int b) {
    return color_rgb555_to_index((r << 10) | (g << 5) | b);
}

// Waits for the rest of a span that began at start: with 10 of 33 ms spent it waits 23.
void wait_since(uint32_t start, uint32_t ms) {
    soundContinueAll();
    const uint32_t spent = time_elapsed_since(start);
    if (spent < ms) time_wait_busy(ms - spent);
}

// Does not return; callers use their text afterwards without a further check.
void fatal_text_error(const char* text) {
    win_show_error(text);
    std::exit(1);
}

}  // namespace gd

// ---------------------------------------------------------------- mode and request

bool gdialog_panels_apply(GdialogPanels* panels, GdPanelEvent event) {
    // Changes only the two values it is given and touches no window, so the rules can be tried out
    // alone. An event sets the mode at once and leaves the panel swap as a request for
    // gdialog_panels_advance. False means the event was refused and nothing changed.
    if (panels == nullptr) return false;
    switch (event) {
        case GdPanelEvent::Open:
            // The request is not touched, so gdialogOpenWindow clears it separately.
            panels->mode = kGdModeDialogue;
            return true;
        case GdPanelEvent::Barter:
            panels->request = kGdRequestBarter;
            panels->mode = kGdModeBarter;
            return true;
        case GdPanelEvent::Control:
            panels->request = kGdRequestControl;
            panels->mode = kGdModeControl;
            return true;
        case GdPanelEvent::Custom:
            panels->request = kGdRequestCustom;
            panels->mode = kGdModeCustom;
            return true;
        case GdPanelEvent::CustomDone:
            // Leaving the custom panel leads back to the control panel, not straight to the
            // dialogue.
            panels->request = kGdRequestControl;
            panels->mode = kGdModeControl;
            return true;
        case GdPanelEvent::Back:
            panels->request = kGdRequestBack;
            panels->mode = kGdModeDialogue;
            return true;
        case GdPanelEvent::BarterDone:
            if (panels->mode != kGdModeBarter) return false;
            panels->request = kGdRequestBack;
            panels->mode = kGdModeDialogue;
            return true;
        case GdPanelEvent::Close:
            // A panel still waiting to be opened would arrive after the window had gone.
            if (panels->request == kGdRequestBarter || panels->request == kGdRequestControl ||
                panels->request == kGdRequestCustom) {
                return false;
            }
            panels->mode = kGdModeClosed;
            return true;
    }
    return false;
}

// Takes a waiting request exactly once: it becomes running, or none for the way back, so a second
// call finds nothing to do. After Barter, for example, the first call answers DialogueToBarter and
// the next one None.
GdPanelSwap gdialog_panels_advance(GdialogPanels* panels) {
    if (panels == nullptr) return GdPanelSwap::None;
    switch (panels->request) {
        case kGdRequestBack:
            panels->request = kGdRequestNone;
            return GdPanelSwap::BarterToDialogue;
        case kGdRequestBarter:
            panels->request = kGdRequestBarterRunning;
            return GdPanelSwap::DialogueToBarter;
        case kGdRequestControl:
            panels->request = kGdRequestControlRunning;
            return GdPanelSwap::DialogueToControl;
        case kGdRequestCustom:
            panels->request = kGdRequestCustomRunning;
            return GdPanelSwap::DialogueToCustom;
        default:
            return GdPanelSwap::None;
    }
}

int gdialog_screen_mode() { return g_talk.panels.mode; }
int gdialog_pending_request() { return g_talk.panels.request; }

bool gdialog_panel_event(GdPanelEvent event) {
    return gdialog_panels_apply(&g_talk.panels, event);
}

void gd::serve_panel_request() {
    switch (gdialog_panels_advance(&g_talk.panels)) {
        case GdPanelSwap::BarterToDialogue:
            // Does nothing when the panel being left is the control or custom one; the opening
            // that follows closes any panel window still there.
            close_barter_panel();
            open_dialogue_panel();
            // They were hidden when the other panel was asked for, and have to lie above the new
            // panel window.
            gdialog_reply_windows_show();
            break;
        case GdPanelSwap::DialogueToBarter:
            close_dialogue_panel();
            open_barter_panel();
            break;
        case GdPanelSwap::DialogueToControl:
            close_dialogue_panel();
            gdialogControlOpen();
            break;
        case GdPanelSwap::DialogueToCustom:
            close_dialogue_panel();
            gdialogCustomOpen();
            break;
        case GdPanelSwap::None:
            break;
    }
}

// ---------------------------------------------------------------- script-facing operations

namespace {

// Undoes the settings of an opening (shared by the close and a failed open).
void undo_window_setup() {
    for (uint8_t*& strip : g_talk.strips) {
        if (strip != nullptr) mem_free(strip);
        strip = nullptr;
    }
    if (g_talk.window_font != -1) font_select(g_talk.window_font);
    g_talk.window_font = -1;
    if (g_talk.blend_a != nullptr) color_blend_table_release(g_talk.blend_colour_a);
    if (g_talk.blend_b != nullptr) color_blend_table_release(g_talk.blend_colour_b);
    g_talk.blend_a = nullptr;
    g_talk.blend_b = nullptr;
    release_picture(g_talk.overlay_a);
    release_picture(g_talk.overlay_b);
    g_talk.window_open = false;
    g_talk.panels.mode = kGdModeClosed;
    cycle_enable();
    if (!game_ui_is_disabled()) gmouse_enable_scrolling();
    if (g_talk.indicators_were_on) intface_indicators_on();
    g_talk.indicators_were_on = false;
    if (g_talk.mouse_was_disabled && !game_ui_is_disabled()) gmouse_enable();
    g_talk.mouse_was_disabled = false;
    if (!game_ui_is_disabled()) gmouse_hex_cursor_show();
}

}  // namespace

int gdialogOpenWindow(int32_t head_fid, int mood) {
    // Refused in dialogue mode, but accepted without any work when the window is open in another
    // mode, such as during a barter.
    if (g_talk.panels.mode == kGdModeDialogue) return -1;
    if (g_talk.window_open) return 0;

    anim_stop();
    g_talk.indicators_were_on = intface_indicators_off();
    g_talk.party_member = partyMemberIsMember(g_talk.target);
    g_talk.window_font = font_get_current();
    font_select(kFont);

    dialogLibSetReplyWindow(kGdReplyX, kGdReplyY, kGdReplyWidth, kGdReplyHeight, 0);
    dialogLibSetReplyColor(0.3f, 0.3f, 0.3f);
    dialogLibSetOptionWindow(kGdOptionX, kGdOptionY, kGdOptionWidth, kGdOptionHeight, 0);
    dialogLibSetOptionColor(0.2f, 0.2f, 0.2f);
    dialogLibSetTitle(nullptr);
    // The dialogue library then paints the backgrounds of its windows through the same two
    // functions as this screen.
    dialogLibSetDrawCallbacks(demo_copy_title, demo_copy_options);

    g_talk.blend_colour_a = gd::colour_of(17, 17, 17);
    g_talk.blend_colour_b = gd::colour_of(21, 21, 11);
    g_talk.blend_a = color_blend_table_acquire(g_talk.blend_colour_a);
    g_talk.blend_b = color_blend_table_acquire(g_talk.blend_colour_b);
    lock_picture(g_talk.overlay_a, 115);
    lock_picture(g_talk.overlay_b, 116);

    cycle_disable();
    if (g_talk.mouse_was_disabled) gmouse_disable(0);
    gmouse_hex_cursor_hide();
    gmouse_set_cursor(1);
    text_object_reset();
    if (g_talk.target != nullptr && pid_kind(g_talk.target->pid) != kProtoItem) {
        tile_scroll_center_to(g_talk.target->tile, kTileScrollRedraw);
    }

    gdialog_panel_event(GdPanelEvent::Open);
    // A request left from earlier would swap the new panel away again.
    g_talk.panels.request = kGdRequestNone;
    g_talk.backdrop = win_add(0, 0, 640, 480, 256, kWindowOnTop);
    if (g_talk.backdrop == -1) {
        undo_window_setup();
        return -1;
    }
    gd::Picture backdrop;
    if (lock_picture(backdrop, kArtBackdrop)) {
        copy_block(backdrop.pixels, backdrop.width, backdrop.height, 0, 0, win_get_buf(g_talk.backdrop),
                   640, 480, 0, 0, 640, 480);
        release_picture(backdrop);
    }
    if (!g_talk.first_open) win_refresh(g_talk.backdrop);
    uint8_t* buffer = win_get_buf(g_talk.backdrop);
    for (int k = 0; k < gd::kStripCount; ++k) {
        const Rect& r = kStrips[k];
        // The corners are inclusive, hence the + 1: the first strip, 126 to 152, is 27 wide.
        const int w = r.x1 - r.x0 + 1;
        const int h = r.y1 - r.y0 + 1;
        g_talk.strips[k] = static_cast<uint8_t*>(internal_malloc(w * h));
        if (g_talk.strips[k] != nullptr) {
            copy_block(buffer, 640, 480, r.x0, r.y0, g_talk.strips[k], w, h, 0, 0, w, h);
        }
    }
    // Remembered here because opening the panel clears the flag.
    const bool first = g_talk.first_open;
    if (!open_dialogue_panel()) {
        win_remove(g_talk.backdrop);
        g_talk.backdrop = -1;
        undo_window_setup();
        return -1;
    }
    // On a conversation's first opening the backdrop appears with its panel.
    if (first) win_refresh(g_talk.backdrop);
    g_talk.window_open = true;

    gd::head_open(head_fid, mood);
    gmouse_disable_scrolling();

    if (head_fid == -1) {
        const int32_t previous = gsound_background_volume_get_set(g_talk.music_memory / 2);
        g_talk.music_memory = previous;
    } else {
        gsound_background_stop();
        // This tells gdialogCloseWindow to restart the music; any other value is the volume to set
        // back.
        g_talk.music_memory = -1;
    }
    g_talk.restore_centre = true;
    return 0;
}

// Refused with -1 while a panel is requested but not yet open. A window that is not open counts as
// success.
int gdialogCloseWindow() {
    const int request = g_talk.panels.request;
    if (request == kGdRequestBarter || request == kGdRequestControl || request == kGdRequestCustom) {
        return -1;
    }
    if (!g_talk.window_open) return 0;
    gdialogStopSpeech();
    clear_review();
    // The head's task goes before the windows are taken down.
    gd::head_task_remove();
    if (g_talk.target != nullptr && pid_kind(g_talk.target->pid) != kProtoItem && obj_dude != nullptr) {
        // If the script moved the player, the view returns to the new place and not to where the
        // talk began.
        if (obj_dude->tile != g_talk.start_tile) g_talk.saved_centre = obj_dude->tile;
        tile_scroll_center_to(g_talk.saved_centre, kTileScrollRedraw);
    }
    if (g_talk.panel_kind == kGdModeBarter) {
        close_barter_panel();
    } else if (g_talk.panel_kind == kGdModeDialogue) {
        close_dialogue_panel();
    } else if (g_talk.panel_window != -1) {
        // The control or custom panel's buttons go before their window.
        gdialogControlRemove();
        gdialogCustomRemove();
        win_remove(g_talk.panel_window);
        g_talk.panel_window = -1;
        g_talk.panel_kind = kGdModeClosed;
        release_picture(g_talk.panel_art);
    }
    if (g_talk.depth > 0) {
        // A script closed the window from inside a reply block: the loop's
        // windows go with it.
        destroy_reply_windows();
    }
    if (g_talk.backdrop != -1) win_remove(g_talk.backdrop);
    g_talk.backdrop = -1;
    gd::head_close();
    const bool music_stopped = g_talk.music_memory == -1;
    const int32_t volume = g_talk.music_memory;
    undo_window_setup();
    if (music_stopped) {
        gsound_background_restart_last(kGsoundPlay);
    } else {
        gsound_background_volume_set(volume);
    }
    // The map is centred above; the flag asks the function that entered the talk to do it once
    // more when the script is finished.
    g_talk.restore_centre = true;
    return 0;
}

int gdialogSayStart() {
    clear_review();
    g_talk.option_count = 0;
    return 0;
}

namespace {

// Makes a reply the current one: it opens a review entry, drops the options of the former reply
// and starts the text at its beginning. The program is kept because option procedures are called
// in it. Options must therefore be added after the reply, not before.
void set_reply(ScriptProgram* program, int list, int number, const char* inline_text) {
    g_talk.program = program;
    g_talk.reply_list = list;
    g_talk.reply_number = number;
    g_talk.reply_entry = add_review_entry(list, number, inline_text);
    g_talk.reply_text[0] = '\0';
    g_talk.reply_position = 0;
    g_talk.option_count = 0;
    if (inline_text != nullptr) {
        std::snprintf(g_talk.reply_text, sizeof g_talk.reply_text, "%s", inline_text);
    }
}

}  // namespace

int gdialogSetReplyMsg(ScriptProgram* program, int list, int number) {
    set_reply(program, list, number, nullptr);
    return 0;
}

int gdialogSetReplyStr(ScriptProgram* program, int ignored, const char* text) {
    (void)ignored;
    // A null text becomes an empty one, because null would mark the reply as a message to be
    // looked up.
    set_reply(program, kGdialogListInline, kGdialogListInline, text != nullptr ? text : "");
    return 0;
}

int gdialogOptionMsgProc(int list, int number, int procedure, int reaction) {
    return add_option(list, number, nullptr, procedure, reaction);
}

int gdialogOptionMsg(int list, int number, int ignored, int reaction) {
    (void)ignored;
    // A procedure of 0 means that choosing the option calls nothing and so ends the block, as no
    // new options appear.
    return add_option(list, number, nullptr, 0, reaction);
}

int gdialogOptionStrProc(int ignored, const char* text, int procedure, int reaction) {
    (void)ignored;
    return add_option(kGdialogListInline, kGdialogListInline, text != nullptr ? text : "", procedure,
                      reaction);
}

int gdialogOptionStr(int ignored, const char* text, int ignored2, int reaction) {
    (void)ignored;
    (void)ignored2;
    return add_option(kGdialogListInline, kGdialogListInline, text != nullptr ? text : "", 0, reaction);
}

// Without a reply there is nothing to show. A reply without options gets the default one, so that
// the player can go on. The reply stays set afterwards, unlike in gdialogSayMessage, which clears
// it.
int gdialogSayEnd() {
    if (g_talk.reply_list == -1) return 0;
    if (g_talk.option_count < 1) {
        if (gdialogOptionMsgProc(kGdialogListDefault, kGdialogListDefault, 0, kGdialogReactionNeutral) == -1) {
            programRaiseError("Error setting option.");
            return -1;
        }
    }
    const int result = reply_loop();
    g_talk.option_count = 0;
    return result;
}

int gdialogSayMessage() {
    mouse_cursor_on();
    if (g_talk.reply_list != -1) {
        if (g_talk.option_count < 1) {
            gdialogOptionMsgProc(kGdialogListDefault, kGdialogListDefault, 0, kGdialogReactionNeutral);
        }
        reply_loop();
    }
    g_talk.option_count = 0;
    g_talk.reply_list = -1;
    return 0;
}

int gdialog_barter(int modifier) {
    if (!g_talk.active) return -1;
    g_talk.barter_modifier = modifier;
    barter_step();
    // Set again after barter_step, so that a script's call asks for the barter panel whatever that
    // function decided.
    g_talk.panels.mode = kGdModeBarter;
    g_talk.panels.request = kGdRequestBarter;
    return 0;
}

void gdialogSetBarterMod(int modifier) { g_talk.barter_modifier = modifier; }

void gdialogSetBackground(int index) {
    if (index != -1) g_head.background = index;
}

bool gdialogIsActive() { return g_talk.active; }

// ---------------------------------------------------------------- game-side operations

void gdialogEnter(Object* target, int show_refusal) {
    if (target == nullptr) {
        debug_printf("\nError: gdialogEnter: target was NULL!");
        return;
    }
    g_talk.restore_centre = false;
    if (combat_is_running() || target->sid == -1) return;

    const int kind = pid_kind(target->pid);
    // Only targets that are neither items nor critters are tested for reach here.
    if (kind != kProtoItem && kind != kProtoCritter) {
        const int reach = action_talk_range_check(obj_dude, target);
        if (reach == -1 || reach == -2) {
            const char* text = proto_text(reach == -1 ? 660 : 661);
            if (text == nullptr) {
                debug_printf("\nError: gdialog: Can't find message!");
            } else if (show_refusal != 0) {
                display_print(text);
            } else {
                debug_printf("%s", text);
            }
            return;
        }
    }

    // View and player tile are kept from before the script, so that a move made by it can be
    // noticed afterwards.
    g_talk.saved_centre = tile_center_tile;
    g_talk.start_tile = obj_dude != nullptr ? obj_dude->tile : -1;
    g_talk.barter_modifier = 0;
    const bool map_was_running = map_pause_background();
    g_talk.active = true;
    g_talk.target = target;
    g_talk.party_member = partyMemberIsMember(target);
    g_talk.first_open = true;

    exec_script_proc(target->sid, kProcTalk);

    ScriptRecord* record = nullptr;
    if (scr_ptr(target->sid, &record) == -1) {
        gmouse_hex_cursor_show();
    } else if (record->overrides == 0 && g_talk.panels.mode == kGdModeBarter) {
        gdialogStopSpeech();
        if (g_talk.window_open) {
            const int request = g_talk.panels.request;
            if (request == kGdRequestBarter || request == kGdRequestControl ||
                request == kGdRequestCustom || g_talk.panels.mode == kGdModeDialogue) {
                close_dialogue_panel();
            }
            if (request == kGdRequestBack) close_barter_panel();
            // The panel wanted never comes now: the window goes for good.
            g_talk.panels.request = kGdRequestNone;
            // Works only because the request was cleared just above; otherwise the close would be
            // refused.
            gdialogCloseWindow();
        }
        g_talk.window_open = false;
        g_talk.panels.mode = kGdModeClosed;
        if (obj_dude != nullptr && obj_dude->tile != g_talk.start_tile) {
            g_talk.saved_centre = obj_dude->tile;
        }
        if (g_talk.restore_centre) {
            g_talk.restore_centre = false;
            tile_scroll_center_to(g_talk.saved_centre, kTileScrollRedraw);
        }
    } else {
        g_talk.first_open = false;
    }
    g_talk.first_open = false;

    if (map_was_running) map_resume_background();
    scr_exec_map_update();
    g_talk.active = false;
}

// The target must have been set beforehand with gdialog_set_talk_target. The mouse flag makes the
// opening switch the mouse off and the close switch it on again.
void gdialogEnterPending() {
    game_commit_mode();
    g_talk.mouse_was_disabled = true;
    soundContinueAll();
    gdialogEnter(g_talk.target, 0);
    soundContinueAll();
    if (obj_dude != nullptr && obj_dude->tile != g_talk.start_tile) g_talk.saved_centre = obj_dude->tile;
    // After an ordinary talk gdialogEnter leaves the flag standing, and the view is brought back
    // here.
    if (g_talk.restore_centre) {
        g_talk.restore_centre = false;
        tile_scroll_center_to(g_talk.saved_centre, kTileScrollRedraw);
    }
    game_request_mode(kGameModeAfterDialogue);
    game_commit_mode();
}

void gdialogUpdatePartyStatus() {
    const bool member = partyMemberIsMember(g_talk.target);
    // Nothing to redo unless the membership really changed.
    if (member == g_talk.party_member) return;
    g_talk.party_member = member;
    if (g_talk.window_open && g_talk.panels.mode == kGdModeDialogue && g_talk.panel_kind == kGdModeDialogue) {
        gdialog_reply_windows_hide();
        // Makes the new panel appear at once instead of sliding in. The opening clears the flag
        // itself; the line after it covers an opening that failed.
        g_talk.first_open = true;
        close_dialogue_panel();
        open_dialogue_panel();
        g_talk.first_open = false;
        gdialog_reply_windows_show();
    }
}

// Writes over the current reply without touching its text or position, so the reply comes back the
// next time its page is drawn.
void gdialogShowMessage(const char* text) {
    if (text == nullptr || g_talk.reply_window == -1) return;
    demo_copy_title(g_talk.reply_window);
    Rect rect = kReplyRect;
    uint8_t* buffer = window_buffer(g_talk.reply_window);
    if (buffer != nullptr) {
        const int font = font_get_current();
        font_select(kFont);
        display_msg(buffer, &rect, text, nullptr, font_line_height(), kGdReplyWidth,
                    gd::colour_of(0, 31, 0), 1);
        font_select(font);
    }
    win_show_and_raise(g_talk.reply_window);
    win_refresh(g_talk.reply_window);
}

void gdialogBarterEnd() {
    if (dialogLibPop() != -1) dialogLibFreeBuffers();
    programListRunTick();
    window_movie_step();
    g_talk.panels.mode = kGdModeDialogue;
    // Sets the request directly, so the dialogue panel comes back even when the mode is not barter
    // and the BarterDone event would be refused.
    g_talk.panels.request = kGdRequestBack;
}

// ---------------------------------------------------------------- text

int display_msg(uint8_t* buffer, Rect* rect, const char* text, int* position, int line_height,
                int pitch, int colour, int indent_mode) {
    // Writes the text word by word into lines from the position given and moves rect->y0 below the
    // last one, so a caller can stack several texts. On return the position is 0 when the text is
    // finished or could not be set, or the place where the next page begins.
    if (rect == nullptr) return 0;
    if (buffer == nullptr || text == nullptr) {
        if (position != nullptr) *position = 0;
        return rect->y0;
    }
    const int width = rect->x1 - rect->x0;
    const int length = static_cast<int>(std::strlen(text));
    // A position outside the text is brought back into it before it is used as an index.
    int at = position != nullptr ? std::clamp(*position, 0, length) : 0;
    const int first = at;
    char line[kGdialogTextSize + 8];
    const auto take = [&](int from, int to) {
        // Longer pieces are cut to the buffer, leaving room for the NUL.
        const int count = std::clamp(to - from, 0, static_cast<int>(sizeof line) - 1);
        std::memcpy(line, text + from, count);
        line[count] = '\0';
    };
    while (at < length) {
        // The longest run of whole words from here that stays narrower than
        // the width (a single word as wide as the width still makes a line).
        int best = -1;
        int next = at;
        for (;;) {
            int word_end = next;
            while (word_end < length && text[word_end] != ' ') ++word_end;
            take(at, word_end);
            const int line_width = font_string_width(line);
            // In a width of 369 a second word that makes the line exactly 369 wide goes to the
            // next line, while a single word of that width is accepted.
            if (line_width > width || (line_width == width && best != -1)) break;
            best = word_end;
            if (word_end >= length) break;
            next = word_end + 1;
        }
        // Not even one word fits. Position 0 ends the paging, so the text cannot stop at the same
        // word for ever; lines drawn before it remain.
        if (best == -1) {
            debug_printf("\nError: display_msg: word too long!");
            if (position != nullptr) *position = 0;
            return rect->y0;
        }
        // Lines never go below the rectangle.
        if (rect->y0 + line_height > rect->y1) {
            // The next page starts with the word that found no room. In a rectangle from 10 to 58
            // a font 10 high gets four lines, as a fifth would end at 60.
            if (position != nullptr) *position = at;
            return rect->y0;
        }
        take(at, best);
        // In mode 1 only the first line of this call is indented by 10, which includes the first
        // line of a later page. In other modes the indent applies throughout.
        const int x = (indent_mode != 1 || at == first) ? 10 : 0;
        font_draw(buffer + rect->y0 * pitch + x, line, pitch - x, pitch, colour);
        rect->y0 += line_height;
        // The blanks at the break are skipped, so no line or page starts with one, and blanks at
        // the end of the text do not ask for another page.
        at = best;
        while (at < length && text[at] == ' ') ++at;
    }
    if (position != nullptr) *position = 0;
    return rect->y0;
}

// ---------------------------------------------------------------- the library's drawing steps

void demo_copy_title(int window) {
    // Restoring the backdrop also erases the text in the window, so this comes before each new
    // drawing of a reply.
    g_talk.title_window = window;
    if (window == -1) {
        debug_printf("\nError: demo_copy_title: win invalid!");
        return;
    }
    uint8_t* buffer = win_get_buf(window);
    uint8_t* backdrop = window_buffer(g_talk.backdrop);
    if (buffer == nullptr || backdrop == nullptr) {
        debug_printf("\nError: demo_copy_title: buf invalid!");
        return;
    }
    copy_block(backdrop, 640, 480, kGdReplyX, kGdReplyY, buffer, win_get_width(window),
               win_get_height(window), 0, 0, kGdReplyWidth, kGdReplyHeight);
}

void demo_copy_options(int window) {
    g_talk.options_window = window;
    if (window == -1) {
        debug_printf("\nError: demo_copy_options: win invalid!");
        return;
    }
    uint8_t* buffer = win_get_buf(window);
    uint8_t* panel = window_buffer(g_talk.panel_window);
    if (buffer == nullptr || panel == nullptr) {
        debug_printf("\nError: demo_copy_options: buf invalid!");
        return;
    }
    // The options lie over the panel, so their background comes from the panel window's buffer.
    // The screen position is turned into the panel's own by taking off its corner: with the
    // panel's top at 290, screen row 300 is row 10.
    Rect place{};
    win_get_rect(g_talk.panel_window, &place);
    copy_block(panel, win_get_width(g_talk.panel_window), win_get_height(g_talk.panel_window),
               kGdOptionX - place.x0, kGdOptionY - place.y0, buffer, win_get_width(window),
               win_get_height(window), 0, 0, kGdOptionWidth, kGdOptionHeight);
}

void gDialogRefreshOptionsRect(int window, const Rect* band) {
    // A negative top is how an option without a place on the screen arrives here.
    if (band == nullptr || band->y0 < 0 || band->y1 < band->y0) {
        debug_printf("\nError: gDialogRefreshOptionsRect: Invalid Rect (too many options)!");
        return;
    }
    uint8_t* buffer = window_buffer(window);
    uint8_t* panel = window_buffer(g_talk.panel_window);
    if (buffer == nullptr || panel == nullptr) {
        debug_printf("\nError: gDialogRefreshOptionsRect: win invalid!");
        return;
    }
    Rect place{};
    Rect own{};
    win_get_rect(g_talk.panel_window, &place);
    win_get_rect(window, &own);
    // The right and lower edges are exclusive: a band from 20 to 42 copies 22 rows. It is given in
    // the option window's coordinates and shifted by the distance between the two windows.
    copy_block(panel, win_get_width(g_talk.panel_window), win_get_height(g_talk.panel_window),
               own.x0 - place.x0 + band->x0, own.y0 - place.y0 + band->y0, buffer,
               win_get_width(window), win_get_height(window), band->x0, band->y0,
               band->x1 - band->x0, band->y1 - band->y0);
}

// ---------------------------------------------------------------- for the barter and party panels

Object* gdialog_talk_target() { return g_talk.target; }
void gdialog_set_talk_target(Object* target) { g_talk.target = target; }
int gdialog_barter_modifier() { return g_talk.barter_modifier; }
bool gdialog_target_is_party_member() { return g_talk.party_member; }
int32_t gdialog_panel_window() { return g_talk.panel_window; }

// Locks the picture, puts a window of its height at the foot of the screen and shows it; a picture
// 190 high starts at row 290. A panel still open is closed first. The caller sets the panel kind,
// which is left at closed here.
int32_t gdialog_panel_open(int art_number) {
    if (g_talk.panel_window != -1) gdialog_panel_close();
    if (!lock_picture(g_talk.panel_art, art_number)) return -1;
    const int height = std::min(g_talk.panel_art.height, 480);
    g_talk.panel_window = win_add(0, 480 - height, 640, height, 256, kWindowOnTop);
    if (g_talk.panel_window == -1) {
        release_picture(g_talk.panel_art);
        return -1;
    }
    g_talk.panel_kind = kGdModeClosed;
    if (g_talk.first_open) {
        // The first panel of a conversation is drawn at once; later ones slide.
        g_talk.first_open = false;
        copy_block(g_talk.panel_art.pixels, g_talk.panel_art.width, g_talk.panel_art.height, 0, 0,
                   win_get_buf(g_talk.panel_window), 640, height, 0, 0, g_talk.panel_art.width,
                   g_talk.panel_art.height);
        win_refresh(g_talk.panel_window);
    } else {
        slide(g_talk.panel_window, g_talk.panel_art, true);
    }
    return g_talk.panel_window;
}

void gdialog_panel_close() {
    if (g_talk.panel_window == -1) return;
    // The picture is still needed for sliding out, so it is released last.
    slide(g_talk.panel_window, g_talk.panel_art, false);
    win_remove(g_talk.panel_window);
    g_talk.panel_window = -1;
    g_talk.panel_kind = kGdModeClosed;
    release_picture(g_talk.panel_art);
}

// The pictures are held only while the reply windows exist; at other times this gives null.
uint8_t* gdialog_small_button_art(bool down) {
    return down ? g_talk.small_down.pixels : g_talk.small_up.pixels;
}

// Hidden windows keep their contents and buttons, so showing them again needs no redrawing.
void gdialog_reply_windows_hide() {
    if (g_talk.reply_window != -1) win_set_hidden(g_talk.reply_window);
    if (g_talk.option_window != -1) win_set_hidden(g_talk.option_window);
}

void gdialog_reply_windows_show() {
    if (g_talk.reply_window != -1) win_show_and_raise(g_talk.reply_window);
    if (g_talk.option_window != -1) win_show_and_raise(g_talk.option_window);
}

void gdialog_barter_tables(Object** player_table, Object** trader_table) {
    if (player_table != nullptr) *player_table = g_talk.player_table;
    if (trader_table != nullptr) *trader_table = g_talk.trader_table;
}

// ---------------------------------------------------------------- test seams

GdialogView gdialog_view() {
    // The options, the review and the reply text are pointers into the live state, so they change
    // with the conversation; the counters and flags are copies.
    GdialogView view{};
    view.option_count = g_talk.option_count;
    view.options = g_talk.options;
    view.review_count = g_talk.review_count;
    view.review = g_talk.review;
    view.reply_list = g_talk.reply_list;
    view.reply_number = g_talk.reply_number;
    view.reply_text = g_talk.reply_text;
    view.reply_position = g_talk.reply_position;
    view.loop_depth = g_talk.depth;
    view.window_open = g_talk.window_open;
    view.boredom = g_head.boredom;
    view.mood = g_head.mood;
    view.head_fid = g_head.fid;
    view.fidget_frame = g_head.frame;
    view.fidget_finished = g_head.finished;
    view.idle_delay = static_cast<int>(g_head.idle_delay);
    view.speech_active = g_head.speech_active;
    view.lip_frame_shown = g_head.lip_frame_shown;
    view.page_count = g_talk.page_count;
    view.music_volume_memory = g_talk.music_memory;
    return view;
}

void gdialog_reset_for_tests() {
    // The target may be gone with the test's objects.
    g_talk.target = nullptr;
    g_talk.player_table = nullptr;
    g_talk.trader_table = nullptr;
    // A waiting panel request would make the close refuse.
    g_talk.panels.request = kGdRequestNone;
    if (g_talk.window_open) gdialogCloseWindow();
    clear_review();
    if (g_talk.reply_window != -1 || g_talk.option_window != -1) destroy_reply_windows();
    gd::head_close();
    // Comes last, because blanking the state earlier would lose the windows, pictures and texts it
    // still holds.
    g_talk = gd::Conversation{};
    g_head = gd::Head{};
}
