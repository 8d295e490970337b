/*
 * Runs a full-screen modal device with pages for status, automaps, archives and rest. tbx_open
 * builds the window and loops: codes either select a page or are translated and passed to the
 * current page's function, which redraws its area and makes fresh row buttons. Pages, drawing
 * helpers and resting share one static state, so what a row means depends on the lists filled at
 * the last draw. Resting moves the game clock in small frames and runs due queue events on the
 * way; an event can set the exit flag, which ends the loop. tbx_rest can also run with no window
 * open.
 */
#include "screens/tbx.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/dialog.h"
#include "game/game.h"
#include "game/gmouse.h"
#include "game/gmovie.h"
#include "game/gsound.h"
#include "game/intface.h"
#include "game/main.h"
#include "platform/files/config.h"
#include "platform/memory/debug.h"
#include "platform/text/font_manager.h"
#include "platform/ui/button.h"
#include "platform/ui/input.h"
#include "platform/ui/mouse.h"
#include "platform/ui/window.h"
#include "platform/ui/window_manager.h"
#include "platform/video/color.h"
#include "rules/critter.h"
#include "rules/party_member.h"
#include "rules/stat.h"
#include "screens/automap.h"
#include "screens/worldmap.h"
#include "screens/worldmap_query.h"
#include "script/scripts.h"
#include "world/art.h"
#include "world/cycle.h"
#include "world/gconfig.h"
#include "world/map.h"
#include "world/message.h"
#include "world/object.h"
#include "world/queue.h"
#include "world/text_table.h"

namespace {

constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 480;
// About 24 passes of the main loop per second; kIdleMs below is two minutes without input before
// the idle animation starts.
constexpr int kFrameMs = 41;
constexpr uint32_t kIdleMs = 120000;

// The page area.
constexpr int kPageX = 254;
constexpr int kPageY = 46;
constexpr int kPageWidth = 374;
constexpr int kPageHeight = 410;
constexpr int kTextX = 262;
constexpr int kCentreWidth = 350;
constexpr int kLastButtonLine = 21;

constexpr int kFirstPageCode = 500;
constexpr int kCloseCode = 503;
constexpr int kAlarmCode = 504;
constexpr int kFirstRowCode = 505;
constexpr int kLastRowCode = 527;
constexpr int kBackCode = 528;

constexpr int32_t kGreen = 0x03E0;   // (0, 31, 0)
constexpr int32_t kYellow = 0x7FEB;  // (31, 31, 11)
constexpr int32_t kDone = 0x2264;    // (8, 19, 4)
constexpr int32_t kOrange = 0x7E48;  // (31, 18, 8)

constexpr int kLorechipPageLines = 35;
constexpr int kLorechipMaxLines = 500;

// The order must match kPictureArt, where the same position holds the art number.
enum Picture {
    kButtonUp,
    kButtonDown,
    kDigits,
    kBackground,
    kArt128,
    kMonths,
    kArt130,
    kAlarmUp,
    kAlarmDown,
    kGreeting,
    kSprite,
    kPictureCount
};
constexpr int kPictureArt[kPictureCount] = {8, 9, 82, 127, 128, 129, 130, 131, 132, 133, 226};

struct Image {
    CacheEntry* handle = nullptr;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
};

// One line of the automaps page: an area name with a single map standing for the maps of that
// area.
struct AreaEntry {
    std::string name;
    int32_t map = 0;
};

struct Plan {
    int32_t map = 0;
    int32_t elevation = 0;
};

// init_window resets the page and list fields at each opening, while areas and movies are refilled
// when their page opens and plans when an area is picked.
struct State {
    int32_t window = -1;
    Image pictures[kPictureCount];
    MessageList messages {};
    bool messages_loaded = false;
    MessageList quest_messages {};
    bool quest_messages_loaded = false;
    std::vector<Lorechip> lorechips;
    std::vector<QuestRecord> quests;
    int font = 0;
    bool map_was_running = false;
    // -1 until a page button is pressed; row and back codes are ignored until then.
    int page = -1;
    int line_height = 9;
    int last_line = 44;
    std::vector<int32_t> row_buttons;
    int row_first = 0;
    int32_t back_button = -1;
    // An index into lorechips, not a position in the list on screen, which leaves out entries
    // whose variable is 0.
    int lorechip_shown = -1;
    int lorechip_page = 0;
    int lorechip_pages = 0;
    bool quest_list_shown = false;
    bool lorechip_list_shown = false;
    int places_listed = 0;
    int lorechips_listed = 0;
    uint32_t idle_start = 0;
    int32_t mouse_x = 0;
    int32_t mouse_y = 0;
    bool exit = false;
    // Minutes rested since the last heal_party call. It carries over from one rest to the next, so
    // six rests of 30 minutes add up to 180 and trigger one healing.
    int rest_minutes = 0;
    int rest_menu_length = 13;
    // Automaps page.
    std::vector<AreaEntry> areas;
    std::vector<Plan> plans;
    int area_picked = -1;
    // Archives page.
    std::vector<int> movies;
    uint32_t idle_random = 1;
};

State s;

// Missing or unloaded texts come back as "", so callers can compare, measure and print without a
// null check.
const char* text_of(MessageList* list, bool loaded, int number) {
    MessageListItem item {};
    item.number = number;
    if (!loaded || !message_search(list, &item)) return "";
    return item.text;
}
const char* tbx_text(int number) { return text_of(&s.messages, s.messages_loaded, number); }
const char* quest_text(int number) {
    return text_of(&s.quest_messages, s.quest_messages_loaded, number);
}

uint8_t colour_of(int32_t rgb555) { return color_rgb555_to_index(rgb555); }

// -------------------------------------------------------------- drawing

void blit(const Image& picture, int sx, int sy, int width, int height, int x, int y) {
    // Takes kWindowWidth as the row length of the target, so it fits only this 640-wide window.
    // Pixels of value 0 are copied like the rest.
    uint8_t* buffer = win_get_buf(s.window);
    if (buffer == nullptr || picture.pixels == nullptr) return;
    for (int row = 0; row < height; ++row) {
        const int from_y = sy + row;
        const int to_y = y + row;
        if (from_y < 0 || from_y >= picture.height || to_y < 0 || to_y >= kWindowHeight) continue;
        for (int col = 0; col < width; ++col) {
            const int from_x = sx + col;
            const int to_x = x + col;
            if (from_x < 0 || from_x >= picture.width || to_x < 0 || to_x >= kWindowWidth) continue;
            buffer[to_y * kWindowWidth + to_x] = picture.pixels[from_y * picture.width + from_x];
        }
    }
}

void remove_row_buttons();

// The page's background again. The page's row and back buttons go first:
// a removed button fills its place with the window's colour, which would
// otherwise blot out the lines drawn before a page makes its new buttons.
void restore_page_area() {
    remove_row_buttons();
    blit(s.pictures[kBackground], kPageX, kPageY, kPageWidth, kPageHeight, kPageX, kPageY);
}

void refresh_page_area() {
    // The edges are inclusive, hence the - 1: x 254 to 627, y 46 to 455.
    Rect rect {kPageX, kPageY, kPageX + kPageWidth - 1, kPageY + kPageHeight - 1};
    win_refresh_rect(s.window, &rect);
}

int line_y(int line) { return kPageY + line * s.line_height; }

void print_at(const char* text, int x, int line, int32_t rgb555, int width = 0) {
    win_print_text(s.window, text, width, x, line_y(line), colour_of(rgb555) | kWindowTextNoFill);
}

void print_centred(const char* text, int line, int32_t rgb555) {
    // Centres within 350 pixels, not the full page width: a text 100 wide starts at 254 + 125 =
    // 379. A text that is too wide starts at the left edge.
    const int width = font_string_width(text);
    print_at(text, kPageX + std::max(0, (kCentreWidth - width) / 2), line, rgb555);
}

void draw_digits(int value, int count, int x, int y) {
    const Image& strip = s.pictures[kDigits];
    // Works from the last digit back, so short values get leading zeros: 830 with count 4 shows
    // 0830. Digits beyond count are dropped.
    for (int n = count - 1; n >= 0; --n) {
        const int digit = value % 10;
        value /= 10;
        blit(strip, 9 * digit, 0, 9, 17, x + 9 * n, y);
    }
}

void draw_clock() {
    draw_digits(scr_time_clock(), 4, 155, 17);
}

void draw_date() {
    int month = 1;
    int day = 1;
    int year = 0;
    scr_time_date(&month, &day, &year);
    draw_digits(day, 2, 20, 17);
    // The month pictures lie 15 rows apart and 14 rows are copied; March starts at row 30.
    blit(s.pictures[kMonths], 0, 15 * (month - 1), 29, 14, 46, 18);
    draw_digits(year, 4, 83, 17);
}

void refresh_clock_and_date() {
    draw_clock();
    draw_date();
    Rect rect {0, 0, kWindowWidth - 1, 40};
    win_refresh_rect(s.window, &rect);
}

void draw_hit_points() {
    char text[128];
    const int hp = obj_dude != nullptr ? critter_hp(obj_dude) : 0;
    const int max = obj_dude != nullptr ? stat_value(obj_dude, STAT_MAX_HIT_POINTS) : 0;
    std::snprintf(text, sizeof text, "%s %d/%d", tbx_text(301), hp, max);
    const int width = font_string_width(text);
    win_print_text(s.window, text, 0, kPageX + std::max(0, (kCentreWidth - width) / 2), 66,
                   colour_of(kGreen) | kWindowTextNoFill);
}

// -------------------------------------------------------------- buttons

void remove_row_buttons() {
    // A button that could not be made stays in the list as -1 and is skipped here.
    for (int32_t button : s.row_buttons) {
        if (button != -1) win_remove_button(button);
    }
    s.row_buttons.clear();
    if (s.back_button != -1) win_remove_button(s.back_button);
    s.back_button = -1;
}

void row_press_sound(int32_t, int32_t) { gsound_button1_press(); }

// count rows from line first, every second line, none below line 21.
void make_row_buttons(int first, int count) {
    // Also removes the back button, so pages that need one call make_back_button afterwards.
    remove_row_buttons();
    s.row_first = first;
    for (int k = 0; k < count; ++k) {
        const int line = first + 2 * k;
        if (line > kLastButtonLine) break;
        const int code = kFirstRowCode + first + k;
        if (code > kLastRowCode) break;
        const int32_t button = win_add_button(s.window, kPageX, line_y(line), kCentreWidth,
                                              s.line_height, -1, -1, -1, code, nullptr, nullptr,
                                              nullptr, kButtonTransparent);
        if (button != -1) win_set_button_sounds(button, row_press_sound, nullptr);
        s.row_buttons.push_back(button);
    }
}

void make_back_button() {
    if (s.back_button != -1) win_remove_button(s.back_button);
    s.back_button = win_add_button(s.window, kPageX, line_y(s.last_line), kCentreWidth,
                                   s.line_height, -1, -1, -1, kBackCode, nullptr, nullptr,
                                   nullptr, kButtonTransparent);
    if (s.back_button != -1) win_set_button_sounds(s.back_button, row_press_sound, nullptr);
}

// -------------------------------------------------------------- status page

// The quests shown (variable at least the display threshold), grouped by
// consecutive equal places: the first quest index of each place.
std::vector<size_t> shown_places() {
    // Depends on tbx_load_quests having sorted by location; with equal places apart, a place would
    // be listed twice. If quests at 1500, 1500 and 1501 are all shown, the result is 0 and 2.
    std::vector<size_t> places;
    for (size_t n = 0; n < s.quests.size(); ++n) {
        const QuestRecord& quest = s.quests[n];
        if (game_get_global_var(quest.global_var) < quest.display_threshold) continue;
        if (!places.empty() && s.quests[places.back()].location == quest.location) continue;
        places.push_back(n);
    }
    return places;
}

std::vector<int> listed_lorechips() {
    std::vector<int> listed;
    for (size_t n = 0; n < s.lorechips.size(); ++n) {
        if (game_get_global_var(s.lorechips[n].global_var) != 0) listed.push_back(static_cast<int>(n));
    }
    return listed;
}

// Highlights are 1-based row numbers, -1 for none. This also resets what is shown, so the detail
// views call it first, to mark the picked row, and set their own flags after it.
void draw_status_list(int highlight_place, int highlight_lorechip) {
    restore_page_area();
    const std::vector<size_t> places = shown_places();
    const std::vector<int> chips = listed_lorechips();
    if (chips.empty()) {
        print_centred(tbx_text(202), 0, kGreen);
    } else {
        print_at(tbx_text(202), kTextX, 0, kGreen);
        const char* header = tbx_text(211);
        print_at(header, 522 - font_string_width(header), 0, kGreen);
    }
    if (places.empty()) {
        print_at(tbx_text(203), kTextX, 2, kGreen);
    }
    for (size_t n = 0; n < places.size(); ++n) {
        const int line = 2 + 2 * static_cast<int>(n);
        if (line > s.last_line) break;
        const char* name = map_area_message(s.quests[places[n]].location - 1500);
        print_at(name != nullptr ? name : "", kTextX, line,
                 static_cast<int>(n) + 1 == highlight_place ? kYellow : kGreen);
    }
    for (size_t n = 0; n < chips.size(); ++n) {
        const int line = 2 + 2 * static_cast<int>(n);
        if (line > s.last_line) break;
        print_at(tbx_text(s.lorechips[static_cast<size_t>(chips[n])].title), 437, line,
                 static_cast<int>(n) + 1 == highlight_lorechip ? kYellow : kGreen);
    }
    // The counts include entries that did not fit on the page. Both columns share one set of row
    // buttons, and tbx_status_page checks the row against the count of the column under the mouse.
    s.places_listed = static_cast<int>(places.size());
    s.lorechips_listed = static_cast<int>(chips.size());
    s.quest_list_shown = false;
    s.lorechip_list_shown = false;
    s.lorechip_shown = -1;
    make_row_buttons(2, s.places_listed + s.lorechips_listed + 1);
    refresh_page_area();
}

void draw_back_label() {
    print_centred(tbx_text(201), s.last_line, kGreen);
}

void show_quests_of_place(int place) {
    const std::vector<size_t> places = shown_places();
    if (place < 1 || place > static_cast<int>(places.size())) return;
    gsound_play_sfx_file("ib1p1xx1");
    draw_status_list(place, -1);
    restore_page_area();
    const QuestRecord& first = s.quests[places[static_cast<size_t>(place - 1)]];
    const char* name = map_area_message(first.location - 1500);
    char header[512];
    std::snprintf(header, sizeof header, "%s %s", name != nullptr ? name : "", tbx_text(210));
    print_at(header, kTextX, 0, kGreen);
    int line = 3;
    int number = 1;
    // Starts at the place's first shown quest and stops at the next location, which works because
    // the quests are sorted. Quests below their threshold are skipped and take no number.
    for (size_t n = places[static_cast<size_t>(place - 1)]; n < s.quests.size(); ++n) {
        const QuestRecord& quest = s.quests[n];
        if (quest.location != first.location) break;
        if (game_get_global_var(quest.global_var) < quest.display_threshold) continue;
        char text[1024];
        std::snprintf(text, sizeof text, "%d. %s", number, quest_text(quest.description));
        ++number;
        int16_t offsets[64];
        int16_t count = 0;
        // On success count offsets bound count - 1 lines: offsets 0, 40 and 62 give characters 0
        // to 39 and 40 to 61. A quest whose text cannot be wrapped is left out, though its number
        // is used up.
        if (window_line_breaks(text, kCentreWidth, offsets, &count) != 0) {
            debug_printf("\n ** Word wrap error in tablix! **\n");
            continue;
        }
        const bool done = game_get_global_var(quest.global_var) >= quest.completed_threshold;
        // Stops before last_line, which is kept for the back label.
        for (int k = 0; k + 1 < count && line < s.last_line; ++k) {
            const std::string part(text + offsets[k], static_cast<size_t>(offsets[k + 1] - offsets[k]));
            print_at(part.c_str(), kTextX, line, done ? kDone : kGreen);
            if (done) {
                const int width = font_string_width(part.c_str());
                const int y = line_y(line) + s.line_height / 2;
                win_draw_line(s.window, kTextX, y, kTextX + width, y, colour_of(kDone));
            }
            ++line;
        }
        ++line;
    }
    draw_back_label();
    remove_row_buttons();
    make_back_button();
    s.quest_list_shown = true;
    refresh_page_area();
}

// The lines of a Lorechip's text: up to "**END-DISK**", at most 500.
int lorechip_line_count(const Lorechip& chip) {
    // The index of the end marker is also the number of lines before it. A missing text reads as
    // "" and does not end the search, so a chip without a marker counts as 500 lines.
    for (int n = 0; n < kLorechipMaxLines; ++n) {
        if (std::strcmp(tbx_text(chip.text_start + n), "**END-DISK**") == 0) return n;
    }
    debug_printf("\nTABLIX: #1 Lorechip text end not found!\n");
    return kLorechipMaxLines;
}

void draw_lorechip_page() {
    const std::vector<int> chips = listed_lorechips();
    if (s.lorechip_shown < 0 || s.lorechip_shown >= static_cast<int>(s.lorechips.size())) return;
    const Lorechip& chip = s.lorechips[static_cast<size_t>(s.lorechip_shown)];
    restore_page_area();
    if (s.lorechip_page == 0) print_centred(tbx_text(chip.title), 0, kGreen);
    if (s.lorechip_pages > 1) {
        char text[256];
        std::snprintf(text, sizeof text, "%d %s %d", s.lorechip_page + 1, tbx_text(212),
                      s.lorechip_pages);
        print_at(text, 580 - font_string_width(text), 0, kGreen);
    }
    int start = kLorechipPageLines * s.lorechip_page;
    if (start > kLorechipMaxLines) {
        debug_printf("\nTABLIX: #2 Lorechip text end not found!\n");
        start = kLorechipMaxLines;
    }
    for (int n = 0; n < start; ++n) {
        if (std::strcmp(tbx_text(chip.text_start + n), "**END-DISK**") == 0) {
            debug_printf("\nTABLIX: Premature page end in lorechip page search!\n");
            break;
        }
    }
    int line = 3;
    // The paragraph marker is not printed but still uses up its line, so it appears as a blank one
    // and counts toward the 35.
    for (int n = 0; n < kLorechipPageLines && start + n < kLorechipMaxLines; ++n) {
        const char* text = tbx_text(chip.text_start + start + n);
        if (std::strcmp(text, "**END-DISK**") == 0) break;
        if (std::strcmp(text, "**END-PAR**") != 0) print_at(text, 255, line, kGreen);
        ++line;
    }
    print_at(tbx_text(201), kTextX, s.last_line, kGreen);
    // The right label changes on the last page, where stepping on returns to the list. One back
    // button spans the bottom line, and tbx_status_page uses the mouse position to tell left from
    // right.
    const char* right = tbx_text(s.lorechip_page + 1 < s.lorechip_pages ? 200 : 214);
    print_at(right, 580 - font_string_width(right), s.last_line, kGreen);
    remove_row_buttons();
    make_back_button();
    s.lorechip_list_shown = true;
    refresh_page_area();
}

void show_lorechip(int n) {
    const std::vector<int> chips = listed_lorechips();
    if (n < 1 || n > static_cast<int>(chips.size())) return;
    gsound_play_sfx_file("ib1p1xx1");
    draw_status_list(-1, n);
    // Has to follow draw_status_list, which sets lorechip_shown to -1.
    s.lorechip_shown = chips[static_cast<size_t>(n - 1)];
    const int lines = lorechip_line_count(s.lorechips[static_cast<size_t>(s.lorechip_shown)]);
    // Rounds up: 35 lines make one page, 36 make two, and an empty text still gets one.
    s.lorechip_pages = std::max(1, (lines + kLorechipPageLines - 1) / kLorechipPageLines);
    s.lorechip_page = 0;
    draw_lorechip_page();
}

void lorechip_step(int direction) {
    gsound_play_sfx_file("ib1p1xx1");
    // Stepping past either end leaves the text and returns to the status list.
    if (direction > 0) {
        if (s.lorechip_page + 1 < s.lorechip_pages) {
            ++s.lorechip_page;
            draw_lorechip_page();
        } else {
            draw_status_list(-1, -1);
        }
    } else if (s.lorechip_page > 0) {
        --s.lorechip_page;
        draw_lorechip_page();
    } else {
        draw_status_list(-1, -1);
    }
    time_wait_with_input(200);
}

}  // namespace

void tbx_status_page(int code) {
    int32_t x = 0;
    int32_t y = 0;
    // The row and back buttons report only a code, so the mouse position tells which column or
    // which side was meant.
    mouse_read_position(&x, &y);
    if (code == kTbxOpenPage) {
        draw_status_list(-1, -1);
        return;
    }
    if (s.lorechip_list_shown && s.lorechip_shown != -1) {
        // The next-page code stops at the last page, while a click on the right of the bottom line
        // goes on to the list from there. A click with x from 396 to 459 does nothing.
        if (code == kTbxNextPage) {
            if (s.lorechip_page + 1 < s.lorechip_pages) lorechip_step(1);
        } else if (code == kTbxBack && x > 459) {
            lorechip_step(1);
        } else if (code == kTbxPreviousPage || (code == kTbxBack && x <= 395)) {
            lorechip_step(-1);
        }
        return;
    }
    if (s.quest_list_shown) {
        if (code == kTbxBack) {
            gsound_play_sfx_file("ib1p1xx1");
            draw_status_list(-1, -1);
        }
        return;
    }
    if (code < 1) return;
    // Places are on the left, lorechips on the right. A row past the end of its own column is
    // ignored, since the buttons can cover more rows than that column has.
    if (x < 429) {
        if (code <= s.places_listed) show_quests_of_place(code);
    } else if (x >= 430) {
        if (code <= s.lorechips_listed) show_lorechip(code);
    }
}

// -------------------------------------------------------------- automaps page

namespace {

void draw_area_list(int highlight) {
    restore_page_area();
    print_centred(tbx_text(205), 0, kGreen);
    for (size_t n = 0; n < s.areas.size(); ++n) {
        const int line = 2 + 2 * static_cast<int>(n);
        if (line > s.last_line) break;
        print_at(s.areas[n].name.c_str(), kTextX, line,
                 static_cast<int>(n) + 1 == highlight ? kYellow : kGreen);
    }
    // -1 tells tbx_automaps_page that rows now mean areas; otherwise they mean plans.
    s.area_picked = -1;
    make_row_buttons(2, static_cast<int>(s.areas.size()));
    refresh_page_area();
}

void draw_plan_list(int highlight) {
    restore_page_area();
    // Needs a valid area_picked, which tbx_automaps_page sets before it first calls this.
    const AreaEntry& area = s.areas[static_cast<size_t>(s.area_picked)];
    char header[512];
    std::snprintf(header, sizeof header, "%s %s", tbx_text(205), area.name.c_str());
    print_centred(header, 0, kGreen);
    for (size_t n = 0; n < s.plans.size(); ++n) {
        const int line = 2 + 2 * static_cast<int>(n);
        if (line > s.last_line) break;
        const char* name = map_elevation_name(s.plans[n].map, s.plans[n].elevation);
        print_at(name != nullptr ? name : "", kTextX, line,
                 static_cast<int>(n) + 1 == highlight ? kYellow : kGreen);
    }
    if (highlight >= 1 && highlight <= static_cast<int>(s.plans.size())) {
        const Plan& plan = s.plans[static_cast<size_t>(highlight - 1)];
        automap_draw_entry(s.window, plan.map, plan.elevation);
    }
    draw_back_label();
    make_row_buttons(2, static_cast<int>(s.plans.size()));
    make_back_button();
    refresh_page_area();
}

bool has_plan(const AutomapHeader& header, int32_t map, int32_t elevation) {
    // The offsets form one flat table with kAutomapElevations entries per map, and a value above 0
    // means a plan is stored. The elevation is not checked, so callers must keep it in range.
    return map >= 0 && map < kAutomapMaps && header.offsets[map * kAutomapElevations + elevation] > 0;
}

}  // namespace

void tbx_automaps_page(int code) {
    if (code == kTbxOpenPage) {
        s.areas.clear();
        auto header = std::make_unique<AutomapHeader>();
        // A header that cannot be read leaves the list empty, and the page is still drawn.
        if (ReadAMList(header.get()) == 0) {
            const int count = std::min(wmMapCount(), kAutomapMaps);
            for (int32_t map = 0; map < count; ++map) {
                if (!automap_tbx_listed(map)) continue;
                bool stored = false;
                for (int e = 0; e < kAutomapElevations; ++e) stored = stored || has_plan(*header, map, e);
                if (!stored) continue;
                // Maps of one area give one line: the lowest map number that passes the checks
                // above stands for the others.
                bool shared = false;
                for (const AreaEntry& entry : s.areas) {
                    shared = shared || map_pair_saved_same_area(map, entry.map);
                }
                if (shared) continue;
                const char* name = map_area_name(map);
                s.areas.push_back({name != nullptr ? name : "", map});
            }
        }
        // Sorted before drawing because a row number is used directly as an index into this list.
        // strcmp orders by byte value, so capitals come before small letters.
        std::sort(s.areas.begin(), s.areas.end(), [](const AreaEntry& a, const AreaEntry& b) {
            return std::strcmp(a.name.c_str(), b.name.c_str()) < 0;
        });
        draw_area_list(-1);
        return;
    }
    if (s.area_picked == -1) {
        if (code < 1 || code > static_cast<int>(s.areas.size())) return;
        gsound_play_sfx_file("ib1p1xx1");
        s.area_picked = code - 1;
        s.plans.clear();
        auto header = std::make_unique<AutomapHeader>();
        if (ReadAMList(header.get()) == 0) {
            const int32_t map = s.areas[static_cast<size_t>(s.area_picked)].map;
            // The picked map's own levels go in first, then those of other maps sharing its area,
            // in map order. With a plan stored for the picked map, draw_plan_list(1) below
            // therefore opens on its first stored level.
            for (int e = 0; e < kAutomapElevations; ++e) {
                if (has_plan(*header, map, e)) s.plans.push_back({map, e});
            }
            const int count = std::min(wmMapCount(), kAutomapMaps);
            for (int32_t other = 0; other < count; ++other) {
                if (other == map || map_common_area(map, other) == -1) continue;
                for (int e = 0; e < kAutomapElevations; ++e) {
                    if (has_plan(*header, other, e)) s.plans.push_back({other, e});
                }
            }
        }
        draw_plan_list(1);
        return;
    }
    if (code == kTbxBack || code < 0) {
        gsound_play_sfx_file("ib1p1xx1");
        draw_area_list(-1);
        return;
    }
    if (code >= 1 && code <= static_cast<int>(s.plans.size())) {
        gsound_play_sfx_file("ib1p1xx1");
        draw_plan_list(code);
    }
}

// -------------------------------------------------------------- archives page

namespace {

void draw_archives() {
    restore_page_area();
    print_centred(tbx_text(206), 0, kGreen);
    s.movies.clear();
    // Unplayed movies are left out, so a row needs this list to find its movie: if only 3 and 7
    // were played, row 2 plays 7.
    for (int movie = 2; movie <= 15; ++movie) {
        if (gmovie_has_been_played(movie)) s.movies.push_back(movie);
    }
    for (size_t n = 0; n < s.movies.size(); ++n) {
        print_at(tbx_text(500 + s.movies[n]), kTextX, 2 + 2 * static_cast<int>(n), kGreen);
    }
    make_row_buttons(2, static_cast<int>(s.movies.size()));
    refresh_page_area();
}

}  // namespace

void tbx_archives_page(int code) {
    if (code == kTbxOpenPage) {
        draw_archives();
        return;
    }
    if (code < 1 || code > static_cast<int>(s.movies.size())) return;
    gmovie_play(s.movies[static_cast<size_t>(code - 1)], 11);
    font_select(101);
    // The idle time restarts so that the length of the movie does not count as waiting.
    s.idle_start = time_now();
    draw_archives();
}

// -------------------------------------------------------------- rest

void tbx_rest_until(int clock, int target_hour, int* hours, int* minutes) {
    // The clock is hours times 100 plus minutes: 1435 splits into 14 and 35.
    const int h = clock / 100;
    const int m = clock % 100;
    *hours = 0;
    *minutes = 0;
    // Midnight counts up to 24: from 14:35 it is 9 hours 25 minutes, and from exactly 0:00 a full
    // day.
    if (target_hour == 0) {
        if (m == 0) {
            *hours = h == 0 ? 24 : 24 - h;
        } else {
            *hours = 23 - h;
            *minutes = 60 - m;
        }
        return;
    }
    // Resting until the hour that has just struck means a whole day, not zero.
    if (h == target_hour && m == 0) {
        *hours = 24;
        return;
    }
    // From 14:35 to 8:00 diff is -6, giving 17 hours 25 minutes; from 6:30 to 8:00 it is 2, giving
    // 1 hour 30 minutes; from 8:15 to 8:00 it is 0, giving 23 hours 45 minutes.
    const int diff = target_hour - h;
    *minutes = m > 0 ? 60 - m : 0;
    if (diff < 0) {
        *hours = diff + 23 + (m == 0 ? 1 : 0);
    } else if (m == 0) {
        *hours = diff;
    } else if (h < target_hour) {
        *hours = diff - 1;
    } else {
        *hours = 23;
    }
}

TbxRestPlan tbx_rest_plan(int hours, int minutes) {
    TbxRestPlan plan;
    const int total = hours * 60 + minutes;
    if (total <= 0) return plan;
    // Real seconds the rest takes on screen, at 20 frames each. A whole day takes 3.75 seconds, so
    // 24 hours give 75 frames of 19 minutes (1440 / 75, cut). A rest of 30 minutes takes about
    // 0.32 seconds, or 6 frames.
    const double seconds = static_cast<double>(total) / 1440.0 * 3.5 + 0.25;
    // The time is shared between minutes and hours in proportion. A small share can come out as 0
    // frames, as the one minute of 23 hours 1 minute does, and rest_time has to cope with that.
    const double minute_seconds = seconds * static_cast<double>(minutes) / total;
    if (minutes > 0) plan.minute_frames = static_cast<int>(minute_seconds * 20.0);
    if (hours > 0) {
        plan.hour_frames = static_cast<int>((seconds - minute_seconds) * 20.0);
        if (plan.hour_frames > 0) plan.minutes_per_hour_frame = hours * 60 / plan.hour_frames;
    }
    return plan;
}

namespace {

constexpr int32_t kTicksPerMinute = 600;
constexpr int32_t kTicksPerHour = 36000;

void heal_party() {
    debug_printf("\n health added!\n");
    // The counter restarts at 0, so minutes beyond 180 are not carried over.
    s.rest_minutes = 0;
    partyMemberHealByTime(3);
}

// Runs the events due up to the target: the clock stands at each event's
// time + 1 while it runs (never going back). True when one asked to stop.
bool run_events_until(int32_t target) {
    // The bound keeps events that queue themselves again at a due time from holding the loop
    // forever.
    for (int guard = 0; guard < 10000 && !queue_is_empty(); ++guard) {
        const int32_t due = static_cast<int32_t>(queue_next_time());
        if (due > target) break;
        if (due + 1 > scr_time_ticks()) scr_time_set(due + 1);
        // A nonzero result asks the whole screen to close: the exit flag ends the loop in tbx_open
        // as well as this rest.
        if (queue_process() != 0) {
            debug_printf("TABLIX: Returning from Queue trigger...\n");
            s.exit = true;
            return true;
        }
        if (QuitRequest != 0) return true;
    }
    return false;
}

// One frame: events, the clock, Esc, the redraw, the wait. True to stop.
bool rest_frame(int32_t target, uint32_t frame_start) {
    // When an event stops the rest, the clock is not moved on to the target. Esc is read after the
    // clock has moved, so it ends the rest with this frame's time already spent.
    if (run_events_until(target)) return true;
    scr_time_set(target);
    bool stop = false;
    const int32_t code = input_get_event();
    if (code == 27 || QuitRequest != 0) stop = true;
    if (s.window != -1) refresh_clock_and_date();
    const uint32_t spent = time_elapsed_since(frame_start);
    // 50 ms per frame matches the 20 frames a second assumed by tbx_rest_plan.
    if (spent < 50) input_idle_wait(50 - spent);
    return stop;
}

int rest_time(int hours, int minutes) {
    gmouse_set_cursor(26);
    const TbxRestPlan plan = tbx_rest_plan(hours, minutes);
    bool interrupted = false;
    if (minutes > 0) {
        const int32_t start = scr_time_ticks();
        for (int i = 1; i <= plan.minute_frames && !interrupted; ++i) {
            const uint32_t frame_start = time_now();
            // Measured from the start each time, so rounding does not add up: 30 minutes in 6
            // frames move 3000 ticks per frame. The product is 64-bit so that it does not overflow
            // 32 bits before the division.
            const int32_t target = start + static_cast<int32_t>(
                static_cast<int64_t>(i) * minutes * kTicksPerMinute / plan.minute_frames);
            interrupted = rest_frame(target, frame_start);
        }
        if (!interrupted) {
            // Finishes exactly on the minute count even with 0 frames, when the loop above did not
            // run. The minutes are credited only if nothing stopped the rest.
            if (run_events_until(start + minutes * kTicksPerMinute)) {
                interrupted = true;
            } else {
                scr_time_set(start + minutes * kTicksPerMinute);
                s.rest_minutes += minutes;
                if (s.rest_minutes > 179) heal_party();
            }
        }
        if (s.window != -1) {
            refresh_clock_and_date();
            if (s.page == 3) {
                draw_hit_points();
                refresh_page_area();
            }
        }
    }
    if (hours > 0 && !interrupted) {
        const int32_t start = scr_time_ticks();
        const int32_t end = start + hours * kTicksPerHour;
        // With no frames the division below has no divisor, so the clock goes to the end in one
        // step.
        if (plan.hour_frames < 1) {
            interrupted = run_events_until(end);
            if (!interrupted) scr_time_set(end);
        } else {
            for (int i = 1; i <= plan.hour_frames && !interrupted; ++i) {
                const uint32_t frame_start = time_now();
                const int32_t target = start + static_cast<int32_t>(
                    static_cast<int64_t>(i) * hours * kTicksPerHour / plan.hour_frames);
                interrupted = rest_frame(target, frame_start);
                s.rest_minutes += plan.minutes_per_hour_frame;
                if (s.rest_minutes > 179) heal_party();
            }
            if (!interrupted) scr_time_set(end);
        }
    }
    // Gives overdue events one more pass, even after a stopped rest; the clock is not moved for
    // it.
    if (!queue_is_empty() && static_cast<int32_t>(queue_next_time()) < scr_time_ticks() &&
        queue_process() != 0) {
        debug_printf("TABLIX: Returning from Queue trigger...\n");
        s.exit = true;
        interrupted = true;
    }
    if (s.window != -1) refresh_clock_and_date();
    gmouse_set_cursor(1);
    return interrupted ? 1 : 0;
}

// The player's shortfall, in mode 13 at least the party's largest.
int shortfall(int mode) {
    if (obj_dude == nullptr) return 0;
    int missing = stat_value(obj_dude, STAT_MAX_HIT_POINTS) - critter_hp(obj_dude);
    if (mode == 13 && partyMemberAnyHurt()) missing = std::max(missing, partyMemberMostHurt());
    return std::max(0, missing);
}

}  // namespace

int tbx_rest(int hours, int minutes, int mode) {
    // A stop asked for by an earlier rest (the screen has closed since, or
    // the rest ran without it) is not this rest's.
    s.exit = false;
    // Mode 0 rests for the given time. Other modes ignore hours and minutes and go by missing hit
    // points, with mode 13 counting the party too.
    if (mode == 0) return rest_time(hours, minutes);
    if (obj_dude == nullptr) return 0;
    const int max = stat_value(obj_dude, STAT_MAX_HIT_POINTS);
    const int hp = critter_hp(obj_dude);
    if (hp >= max && !(mode == 13 && partyMemberAnyHurt())) {
        gmouse_set_cursor(1);
        return 0;
    }
    // A healing rate of 0 heals nothing per 3 hours: count it as 1.
    const int rate = std::max(1, stat_value(obj_dude, STAT_HEALING_RATE));
    // Whole rounds of three hours each: 25 points missing at rate 4 give 25 / 4 = 6 rounds, 18
    // hours. The remainder is left to the second loop. Only the player's own loss counts here, so
    // with mode 13 and an unhurt player it is 0.
    int needed = std::max(0, max - hp) / rate * 3;
    while (needed > 0) {
        // Split into runs of at most a day: 60 hours become 24, 24 and 12. An interrupted run ends
        // the whole rest with 1.
        const int run = std::min(needed, 24);
        if (rest_time(run, 0) != 0) return 1;
        needed -= run;
    }
    // Top up in 3-hour runs while anything is missing; three rested hours
    // that healed nothing end it.
    for (int missing = shortfall(mode); missing > 0;) {
        if (rest_time(3, 0) != 0) return 1;
        const int now = shortfall(mode);
        // The missing amount has to shrink with each round, so the loop is sure to end.
        if (now >= missing) break;
        missing = now;
    }
    return 0;
}

// -------------------------------------------------------------- alarm page

namespace {

void draw_rest_menu(int highlight) {
    restore_page_area();
    print_centred(tbx_text(300), 0, kGreen);
    draw_hit_points();
    for (int k = 0; k < s.rest_menu_length; ++k) {
        print_at(tbx_text(302 + k), kTextX, 5 + 2 * k, k == highlight ? kYellow : kGreen);
    }
    make_row_buttons(5, s.rest_menu_length);
    refresh_page_area();
}

void refuse_rest() {
    gsound_play_sfx_file("iisxxxx1");
    const int colour = colour_of(kOrange);
    dialog_out(tbx_text(215), nullptr, 0, 192, 135, colour, nullptr, colour, 0);
}

}  // namespace

void tbx_alarm_page(int code) {
    if (code == kTbxOpenPage) {
        // Whether resting is allowed is checked when the page opens. On a refusal the row buttons
        // are gone, so there is nothing to pick.
        if (critter_can_rest_here()) {
            draw_rest_menu(-1);
        } else {
            remove_row_buttons();
            restore_page_area();
            refresh_page_area();
            refuse_rest();
        }
        return;
    }
    // The code is the menu item + 4. Item 13, code 17, passes only when the menu has 14 items;
    // with 13 items 17 - 4 is not below 13 and the pick is dropped.
    if (code < 4 || code > 17 || code - 4 >= s.rest_menu_length) return;
    gsound_play_sfx_file("ib1p1xx1");
    draw_rest_menu(code - 4);
    int hours = 0;
    int minutes = 0;
    switch (code) {
        case 4:
            minutes = 10;
            break;
        case 5:
            minutes = 30;
            break;
        case 6:
        case 7:
        case 8:
        case 9:
        case 10:
        case 11:
            // Codes 6 to 11 mean 1 to 6 hours.
            hours = code - 5;
            break;
        case 12:
        case 13:
        case 14:
            // Code 12 rests until 8:00, 13 until 12:00 and 14 until 18:00.
            tbx_rest_until(scr_time_clock(), code == 12 ? 8 : code == 13 ? 12 : 18, &hours, &minutes);
            break;
        case 15:
            tbx_rest_until(scr_time_clock(), 0, &hours, &minutes);
            break;
        default:
            break;
    }
    if (code == 16) {
        tbx_rest(0, 0, 12);
    } else if (code == 17) {
        tbx_rest(0, 0, 13);
    } else {
        const int interrupted = tbx_rest(hours, minutes, 0);
        if (code == 15 && interrupted == 0 && s.window != -1) refresh_clock_and_date();
    }
    // An event during the rest may have asked the screen to close; the menu is then not drawn
    // again.
    if (s.exit || s.window == -1) return;
    gsound_play_sfx_file("ib2lu1x1");
    draw_rest_menu(-1);
}

// -------------------------------------------------------------- idle animation

namespace {

int idle_roll() {
    // Unsigned arithmetic wraps at 32 bits, which the sequence relies on. The result is bits 16 to
    // 30, a value from 0 to 32767, and the same seed gives the same sequence.
    s.idle_random = s.idle_random * 1103515245u + 12345u;
    return static_cast<int>((s.idle_random >> 16) & 0x7FFF);
}

// One moving picture. speed is in pixels per step and sum holds the fraction not moved yet; a slot
// with used false can be taken again.
struct Sprite {
    bool used = false;
    double x = 0;
    double y = 0;
    double speed = 0;
    double sum = 0;
};

}  // namespace

void tbx_seed_idle(uint32_t seed) { s.idle_random = seed; }

void tbx_run_idle_animation() {
    if (s.window == -1) return;
    const Image& sprite = s.pictures[kSprite];
    uint8_t* buffer = win_get_buf(s.window);
    if (buffer == nullptr || sprite.pixels == nullptr) return;
    // The page area is copied so that each frame can start from the page as it was, and so that it
    // can be put back at the end without a redraw by the page function.
    std::vector<uint8_t> saved(static_cast<size_t>(kPageWidth) * kPageHeight);
    for (int row = 0; row < kPageHeight; ++row) {
        std::memcpy(&saved[static_cast<size_t>(row) * kPageWidth],
                    buffer + (kPageY + row) * kWindowWidth + kPageX, kPageWidth);
    }
    Sprite sprites[16];
    int32_t mouse_x = 0;
    int32_t mouse_y = 0;
    mouse_read_position(&mouse_x, &mouse_y);
    const auto step = [&]() {
        // A new sprite starts in about 9 percent of the steps (3047 of 32768), if one of the 16
        // slots is unused. Its speed lies between 0.15 and 2.9 pixels per step.
        if (idle_roll() < 3047) {
            for (Sprite& one : sprites) {
                if (one.used) continue;
                one.used = true;
                one.speed = 0.15 + idle_roll() * 0.0000839259;
                one.sum = 0;
                const double r = idle_roll() / 32767.0;
                // Starting points lie on a path that runs down the right edge and then left along
                // the top. A value of 100 gives x 602, y 146; a value of 510 gives x 502 at the
                // top.
                const double along = r * (756 - sprite.width / 4 - sprite.height / 4);
                if (along <= 410 - sprite.height / 4) {
                    one.x = 602;
                    one.y = kPageY + along;
                } else {
                    one.x = 602 - (along - 410);
                    one.y = 48 - sprite.height;
                }
                break;
            }
        }
        for (Sprite& one : sprites) {
            if (!one.used) continue;
            one.sum += one.speed;
            // Moves left and down by whole pixels and keeps the rest: at speed 0.4 the sum reaches
            // about 1.2 on the third step, moves 1 and keeps 0.2.
            if (one.sum >= 1.0) {
                const int move = static_cast<int>(one.sum);
                one.sum -= move;
                one.x -= move;
                one.y += move;
            }
            if (one.x + sprite.width < kPageX || one.y > kPageY + kPageHeight) one.used = false;
        }
    };
    // Fifty steps without drawing let sprites spread out before the first frame.
    for (int n = 0; n < 50; ++n) step();
    for (;;) {
        const uint32_t start = time_now();
        step();
        for (int row = 0; row < kPageHeight; ++row) {
            std::memcpy(buffer + (kPageY + row) * kWindowWidth + kPageX,
                        &saved[static_cast<size_t>(row) * kPageWidth], kPageWidth);
        }
        for (const Sprite& one : sprites) {
            if (!one.used) continue;
            for (int row = 0; row < sprite.height; ++row) {
                const int y = static_cast<int>(one.y) + row;
                // These limits and those for x lie inside the saved area, so restoring it wipes
                // out each sprite pixel.
                if (y < kPageY || y > 451) continue;
                for (int col = 0; col < sprite.width; ++col) {
                    const int x = static_cast<int>(one.x) + col;
                    if (x < kPageX || x > 603) continue;
                    const uint8_t pixel = sprite.pixels[row * sprite.width + col];
                    // A pixel of value 0 is transparent here, unlike in blit.
                    if (pixel != 0) buffer[y * kWindowWidth + x] = pixel;
                }
            }
        }
        refresh_page_area();
        const int32_t code = input_get_event();
        int32_t x = 0;
        int32_t y = 0;
        mouse_read_position(&x, &y);
        // The event that ends the animation is used up here; tbx_open does not act on it.
        if (code != -1 || x != mouse_x || y != mouse_y || QuitRequest != 0) break;
        const uint32_t spent = time_elapsed_since(start);
        if (spent < 50) input_idle_wait(50 - spent);
    }
    for (int row = 0; row < kPageHeight; ++row) {
        std::memcpy(buffer + (kPageY + row) * kWindowWidth + kPageX,
                    &saved[static_cast<size_t>(row) * kPageWidth], kPageWidth);
    }
    refresh_page_area();
}

// -------------------------------------------------------------- opening

namespace {

// The message numbers do not follow the date order (4 July has 104, 6 October 103), so each date
// carries its own.
constexpr struct {
    int month;
    int day;
    int message;
} kHolidays[] = {{1, 1, 100},  {2, 14, 101},  {4, 1, 102},   {7, 4, 104},
                 {10, 6, 103}, {10, 31, 105}, {11, 28, 106}, {12, 25, 107}};

void unlock_pictures() {
    for (Image& picture : s.pictures) {
        if (picture.handle != nullptr) art_unlock_handle(picture.handle);
        picture = Image {};
    }
}

bool lock_pictures() {
    for (int n = 0; n < kPictureCount; ++n) {
        Image& picture = s.pictures[n];
        picture.pixels = art_lock_first_frame(art_fid_make(kArtInterface, kPictureArt[n], 0, 0, 0),
                                              &picture.handle, &picture.width, &picture.height);
        if (picture.pixels == nullptr) {
            unlock_pictures();
            return false;
        }
    }
    return true;
}

bool load_lorechips() {
    s.lorechips.clear();
    std::vector<std::vector<int32_t>> rows;
    if (!text_table_read_ints("data\\lorechip.txt", 3, &rows)) return false;
    for (const std::vector<int32_t>& row : rows) s.lorechips.push_back({row[0], row[1], row[2]});
    return true;
}

void free_quests() {
    s.quests.clear();
    if (s.quest_messages_loaded) message_exit(&s.quest_messages);
    s.quest_messages_loaded = false;
}

void page_button_sounds(int32_t button) {
    if (button == -1) return;
    win_set_button_sounds(button, [](int32_t, int32_t) { gsound_button1_press(); },
                          [](int32_t, int32_t) { gsound_button1_release(); });
}

// Undoes what the opening did, in reverse.
void close_window(bool indicators_were_on) {
    // Most releases are guarded, so this also cleans up after an init_window that failed halfway.
    // The buttons and the window go before the pictures are unlocked, because the page buttons
    // were created with pointers to those pixels.
    remove_row_buttons();
    if (s.window != -1) win_remove(s.window);
    s.window = -1;
    if (s.messages_loaded) message_exit(&s.messages);
    s.messages_loaded = false;
    s.lorechips.clear();
    unlock_pictures();
    font_select(s.font);
    if (s.map_was_running) map_resume_background();
    s.map_was_running = false;
    if (indicators_were_on) intface_indicators_on();
    cycle_enable();
    gmouse_set_cursor(1);
    free_quests();
    s.page = -1;
}

bool init_window(int rest_mode, bool* indicators_were_on) {
    // What close_window undoes for the map, indicators, cycling and font is done before the first
    // step that can fail. A false return can therefore leave the cleanup to tbx_open, which calls
    // close_window.
    s.map_was_running = map_pause_background();
    *indicators_were_on = intface_indicators_off();
    gmouse_hex_cursor_hide();
    cycle_disable();
    gmouse_set_cursor(1);
    // The 14th item, resting until the party is healed, is offered only with more than one active
    // member and someone hurt.
    s.rest_menu_length = partyMemberCountActive() > 1 && partyMemberAnyHurt() ? 14 : 13;
    s.font = font_get_current();
    font_select(101);
    s.line_height = std::max(1, font_line_height());
    // With a line height of 9 this is 410 / 9 - 1 = 44. The minimum of 1 above avoids a division
    // by zero.
    s.last_line = kPageHeight / s.line_height - 1;
    s.page = -1;
    s.lorechip_shown = -1;
    s.quest_list_shown = false;
    s.lorechip_list_shown = false;
    s.places_listed = 0;
    s.lorechips_listed = 0;
    s.exit = false;
    s.rest_minutes = 0;
    s.area_picked = -1;
    s.back_button = -1;
    s.row_buttons.clear();

    if (!load_lorechips()) return false;
    if (!message_init(&s.messages)) return false;
    char path[260];
    std::snprintf(path, sizeof path, "%s%s", "game\\", "tablix.msg");
    if (!message_load(&s.messages, path)) {
        // The loaded flag is not set yet and close_window would skip the list, so it is given back
        // here.
        message_exit(&s.messages);
        return false;
    }
    s.messages_loaded = true;
    if (!lock_pictures()) {
        debug_printf("\n** Error loading tablix graphics! **\n");
        return false;
    }
    s.window = win_add(0, 0, kWindowWidth, kWindowHeight, kWindowBackgroundColour, kWindowModal);
    if (s.window == -1) {
        debug_printf("\n** Error opening tablix window! **\n");
        return false;
    }
    blit(s.pictures[kBackground], 0, 0, kWindowWidth, kWindowHeight, 0, 0);
    draw_clock();
    draw_date();

    const Image& alarm = s.pictures[kAlarmUp];
    page_button_sounds(win_add_button(s.window, 124, 13, alarm.width, alarm.height, -1, -1, -1,
                                      kAlarmCode, alarm.pixels, s.pictures[kAlarmDown].pixels,
                                      nullptr, kButtonTransparent));
    const Image& up = s.pictures[kButtonUp];
    // From top to bottom: status, automaps, archives and close, codes 500 to 503.
    const int ys[4] = {341, 395, 422, 449};
    for (int n = 0; n < 4; ++n) {
        page_button_sounds(win_add_button(s.window, 53, ys[n], up.width, up.height, -1, -1, -1,
                                          kFirstPageCode + n, up.pixels,
                                          s.pictures[kButtonDown].pixels, nullptr,
                                          kButtonTransparent));
    }

    const Image& greeting = s.pictures[kGreeting];
    blit(greeting, 0, 0, greeting.width, greeting.height, 323, 156);
    int month = 0;
    int day = 0;
    scr_time_date(&month, &day, nullptr);
    for (const auto& holiday : kHolidays) {
        if (holiday.month != month || holiday.day != day) continue;
        const char* text = tbx_text(holiday.message);
        const int width = font_string_width(text);
        win_print_text(s.window, text, 0, 323 + (greeting.width - width) / 2,
                       156 + greeting.height + 4, colour_of(kGreen) | kWindowTextNoFill);
        break;
    }
    if (rest_mode && !critter_can_rest_here()) refuse_rest();
    if (tbx_load_quests() != 0) return false;
    gsound_play_sfx_file("tbxon");
    win_refresh(s.window);
    return true;
}

using PageProc = void (*)(int);
// Indexed by code - 500. The alarm code gives 4; 503 would give 3, but tbx_open closes the screen
// on it before using this table.
constexpr PageProc kPages[5] = {tbx_status_page, tbx_automaps_page, tbx_archives_page,
                                tbx_alarm_page, tbx_alarm_page};

}  // namespace

int tbx_load_quests() {
    // Drops an earlier load first, so calling this again does not add the quests twice.
    free_quests();
    if (!message_init(&s.quest_messages)) return -1;
    if (!message_load(&s.quest_messages, "game\\quests.msg")) {
        message_exit(&s.quest_messages);
        return -1;
    }
    // Set before the table is read: if that fails, the messages stay loaded until the next
    // free_quests call.
    s.quest_messages_loaded = true;
    std::vector<std::vector<int32_t>> rows;
    if (!text_table_read_ints("data\\quests.txt", 5, &rows)) return -1;
    for (const std::vector<int32_t>& row : rows) {
        s.quests.push_back({row[0], row[1], row[2], row[3], row[4]});
    }
    // Brings the quests of a place together, as the status page needs, and being stable keeps
    // their table order within the place.
    std::stable_sort(s.quests.begin(), s.quests.end(),
                     [](const QuestRecord& a, const QuestRecord& b) { return a.location < b.location; });
    return 0;
}

const std::vector<QuestRecord>& tbx_quests() { return s.quests; }
const std::vector<Lorechip>& tbx_lorechips() { return s.lorechips; }

int tbx_open(int rest_mode) {
    // Being unavailable is not an error: a message is shown if there is one, and the result is 0.
    if (!wmTbxAvailable()) {
        MessageListItem item {};
        item.number = 7000;
        if (message_search(&misc_message_list, &item)) {
            const int colour = colour_of(kOrange);
            dialog_out(item.text, nullptr, 0, 192, 135, colour, nullptr, colour, 0);
        }
        return 0;
    }
    bool indicators_were_on = false;
    if (!init_window(rest_mode, &indicators_were_on)) {
        close_window(indicators_were_on);
        return -1;
    }
    mouse_read_position(&s.mouse_x, &s.mouse_y);
    s.idle_start = time_now();
    bool first = true;
    while (!s.exit) {
        const uint32_t start = time_now();
        int32_t code = input_get_event();
        // In rest mode the first pass acts as if the alarm button had been pressed, whatever the
        // input was.
        if (first && rest_mode) code = kAlarmCode;
        first = false;
        int32_t x = 0;
        int32_t y = 0;
        mouse_read_position(&x, &y);
        if (code != -1 || x != s.mouse_x || y != s.mouse_y) {
            s.idle_start = time_now();
            s.mouse_x = x;
            s.mouse_y = y;
        } else if (time_elapsed_since(s.idle_start) > kIdleMs) {
            tbx_run_idle_animation();
            // The animation also ends on a mouse move, so the position is read again; otherwise
            // the next pass would take that move as new input.
            mouse_read_position(&s.mouse_x, &s.mouse_y);
            s.idle_start = time_now();
        }
        if (code == 13 || code == 27 || code == 'P' || code == 'p' || code == kCloseCode) break;
        if (code == 17 || code == 24 || code == 324) game_quit_with_confirm();
        if (QuitRequest != 0) break;
        if (code == 390) {
            screendump_take();
        } else if (code == kFirstPageCode || code == kFirstPageCode + 1 ||
                   code == kFirstPageCode + 2 || code == kAlarmCode) {
            s.page = code - kFirstPageCode;
            kPages[s.page](kTbxOpenPage);
        } else if (s.page != -1) {
            if (code >= kFirstRowCode && code <= kLastRowCode) {
                kPages[s.page](code - 506);
            } else if (code == kBackCode) {
                kPages[s.page](kTbxBack);
            } else if (code == 337) {
                kPages[s.page](kTbxNextPage);
            } else if (code == 329) {
                kPages[s.page](kTbxPreviousPage);
            }
        }
        // A rest started by a page may have set the flag through an event, so leave without
        // waiting out the frame.
        if (s.exit) break;
        const uint32_t spent = time_elapsed_since(start);
        if (spent < kFrameMs) input_idle_wait(kFrameMs - spent);
    }

    unsigned char show = 0;
    config_get_bool(&game_config, "debug", "show_script_messages", &show);
    if (show != 0) debug_printf("\nScript <Map Update>");
    // The map update runs once on the way out, before close_window removes the window and resumes
    // the map.
    scr_exec_map_update();
    close_window(indicators_were_on);
    intface_redraw();
    return 0;
}

int32_t tbx_window() { return s.window; }
int tbx_current_page() { return s.page; }

TbxView tbx_view() {
    TbxView view;
    view.places = s.places_listed;
    view.lorechips = s.lorechips_listed;
    view.lorechip_shown = s.lorechip_shown;
    view.lorechip_page = s.lorechip_page;
    view.lorechip_pages = s.lorechip_pages;
    view.quest_list = s.quest_list_shown;
    view.row_buttons = static_cast<int>(s.row_buttons.size());
    view.last_row_line = s.row_buttons.empty()
                             ? -1
                             : s.row_first + 2 * (static_cast<int>(s.row_buttons.size()) - 1);
    view.back_button = s.back_button != -1;
    view.line_height = s.line_height;
    view.areas = static_cast<int>(s.areas.size());
    // plans keeps the entries of the last picked area after going back, so they are reported only
    // while an area is picked.
    view.plans = s.area_picked == -1 ? 0 : static_cast<int>(s.plans.size());
    view.movies = static_cast<int>(s.movies.size());
    view.rest_menu_length = s.rest_menu_length;
    return view;
}

int tbx_rest_minutes() { return s.rest_minutes; }
void tbx_set_rest_minutes(int minutes) { s.rest_minutes = minutes; }
// Stays set after closing, until the next opening or tbx_rest clears it.
bool tbx_exit_requested() { return s.exit; }
