// The character sheet's folder (perks, karma, kills) and its two tables.
#include <algorithm>
#include <cstdio>
#include <string>
#include <strings.h>
#include <vector>

#include "game/game.h"
#include "platform/memory/debug.h"
#include "platform/text/font_manager.h"
#include "platform/ui/window_manager.h"
#include "rules/critter.h"
#include "rules/perk.h"
#include "rules/trait.h"
#include "screens/editor.h"
#include "screens/editor_internal.h"
#include "screens/worldmap_query.h"
#include "world/object.h"
#include "world/text_table.h"

namespace char_edit {

namespace {

// Pairs of a global variable and an area number; karma_tab lists the known areas in this order.
// With {47, 0}, area 0 takes its reputation from global 47.
constexpr int kTowns[19][2] = {{47, 0},  {48, 2},  {49, 1},  {50, 4},  {51, 5},
                               {52, 3},  {53, 8},  {54, 6},  {55, 7},  {56, 13},
                               {57, 10}, {59, 11}, {61, 14}, {63, 17}, {64, 19},
                               {65, 18}, {66, 25}, {294, 9}, {308, 20}};
// Pairs of a global variable and a card picture. The position also selects the texts (row k uses
// messages 1004 + k and 1104 + k), so a moved row changes its name and description; the last row
// reads global 295 and messages 1011 and 1111.
constexpr int kMarks[8][2] = {{21, 142}, {22, 126}, {23, 140}, {24, 144},
                              {25, 145}, {26, 52},  {296, 136}, {295, 149}};
constexpr int kLinesPerPage = 9;

// The list being drawn.
struct ListPass {
    // Entries met so far, including those scrolled off above. Counting stops once the page is
    // full, so this ends at top + 9 at most: 20 entries with top 3 count to 12.
    int counted = 0;
    int drawn = 0;
    // Screen row of the next line; it moves on only when a line is really drawn.
    int y = 364;
    int top = 0;
    // Page-relative line, 0 for the topmost visible one; -1 matches nothing because drawn lines
    // are never negative.
    int highlighted = -1;
    // Set when the highlighted line was drawn; while false, the tab puts its own general card into
    // the record.
    bool found = false;
};

int step() { return line_height_of(101) + 1; }

// A line of the list: counted, drawn when on the page; true when it was the
// highlighted one (its card then goes into the record).
bool list_line(ListPass& pass, const std::string& text, const Card& card) {
    // Tested before the count goes up, which is what keeps the count at top + 9 for
    // CharEditScrollFolder.
    if (pass.drawn >= kLinesPerPage) return false;
    const int index = pass.counted++;
    if (index < pass.top) return false;
    const int line = index - pass.top;
    const bool lit = line == pass.highlighted;
    font_select(101);
    draw_text(g_visit.window, text.c_str(), 34, pass.y, lit ? colour_highlight() : colour_normal());
    pass.y += step();
    ++pass.drawn;
    if (lit) {
        g_visit.record = card;
        pass.found = true;
    }
    return lit;
}

// Counts, scrolls and highlights like a list line, so a heading takes one of the nine places and
// can supply the card. The text sits centred between two rules; an empty text gives one unbroken
// rule.
void heading(ListPass& pass, const std::string& text, const Card& card) {
    if (pass.drawn >= kLinesPerPage) return;
    const int index = pass.counted++;
    if (index < pass.top) return;
    const int line = index - pass.top;
    const bool lit = line == pass.highlighted;
    const int colour = lit ? colour_highlight() : colour_normal();
    // The font has to be set before the width is measured below.
    font_select(101);
    const int mid = pass.y + line_height_of(101) / 2;
    if (text.empty()) {
        win_draw_line(g_visit.window, 34, mid, 314, mid, colour);
    } else {
        const int width = font_string_width(text.c_str()) + 4 * font_spacing();
        // Centres the text and its margins in the 280 pixels from 34 to 314: a width of 100 gives
        // x = 124, with rules from 34 to 124 and from 224 to 314.
        const int x = 34 + (280 - width) / 2;
        draw_text(g_visit.window, text.c_str(), x + 2 * font_spacing(), pass.y, colour);
        win_draw_line(g_visit.window, 34, mid, x, mid, colour);
        win_draw_line(g_visit.window, x + width, mid, 314, mid, colour);
    }
    pass.y += step();
    ++pass.drawn;
    if (lit) {
        g_visit.record = card;
        pass.found = true;
    }
}

// A null title or description becomes an empty text, so callers can pass lookup results straight
// in.
Card card_of(int picture, const char* title, const char* description,
             const std::string& suffix = "") {
    Card card;
    card.picture = picture;
    card.title = title != nullptr ? title : "";
    card.description = description != nullptr ? description : "";
    card.suffix = suffix;
    return card;
}

void perks_tab(ListPass& pass) {
    const int* traits = g_keep.traits;
    int first = -1;
    int second = -1;
    trait_get_pair(&first, &second);
    if (first != -1 || second != -1) {
        heading(pass, msg(156), card_of(54, msg(146), msg(147)));
        for (int trait : {first, second}) {
            // A character with one trait has -1 in the other slot, which must not reach the trait
            // lookups.
            if (trait < 0 || trait >= 16) continue;
            list_line(pass, trait_name_str(trait),
                      card_of(trait_image_num(trait), trait_name_str(trait), trait_desc_str(trait)));
        }
    }
    (void)traits;
    // Looks for a held perk first, so that the heading is drawn above the entries and only when
    // there are some.
    bool any = false;
    for (int perk = 0; perk < kPerkCount && !any; ++perk) any = perk_get_rank(obj_dude, perk) > 0;
    if (any) {
        heading(pass, msg(109), Card {});
        for (int perk = 0; perk < kPerkCount; ++perk) {
            const int rank = perk_get_rank(obj_dude, perk);
            if (rank <= 0) continue;
            char text[128];
            // The rank is shown from the second on: rank 1 gives the bare name, rank 3 adds "
            // (3)".
            if (rank > 1) {
                std::snprintf(text, sizeof text, "%s (%d)", perk_name_str(perk), rank);
            } else {
                std::snprintf(text, sizeof text, "%s", perk_name_str(perk));
            }
            list_line(pass, text,
                      card_of(perk_image_num(perk), perk_name_str(perk), perk_desc_str(perk)));
        }
    }
    if (!pass.found) g_visit.record = card_of(71, msg(124), msg(127));
}

void karma_tab(ListPass& pass) {
    const Visit& v = g_visit;
    for (const KarmaVar& row : v.karma_vars) {
        const int value = game_get_global_var(row.global);
        // The row for global 0 is shown as a number with a title, even at value 0; the other rows
        // appear by name only, and only when their global is not 0.
        if (row.global == 0) {
            const KarmaTitle* title = nullptr;
            for (const KarmaTitle& entry : v.karma_titles) {
                // Titles are sorted from the highest threshold down, so the first one not above
                // the value is the right one. With thresholds 50, 0 and -50, a value of 20 gets
                // the title for 0.
                if (entry.threshold <= value) {
                    title = &entry;
                    break;
                }
            }
            if (title == nullptr) continue;
            char text[256];
            std::snprintf(text, sizeof text, "%s: %d (%s)", msg(125), value, msg(title->message));
            list_line(pass, text, card_of(row.picture, msg(125), msg(row.description)));
        } else if (value != 0) {
            list_line(pass, msg(row.name), card_of(row.picture, msg(row.name), msg(row.description)));
        }
    }
    bool first = true;
    for (const auto& town : kTowns) {
        if (wmAreaIsKnown(town[1]) == 0) continue;
        // The heading waits for the first known area, so a player who knows none gets no empty
        // section.
        if (first) heading(pass, msg(4000), card_of(48, msg(4000), msg(4100)));
        first = false;
        char area[64] = {};
        wmGetAreaName(town[1], area);
        int message = 0;
        int picture = 0;
        char_edit_reputation(game_get_global_var(town[0]), &message, &picture);
        char text[256];
        std::snprintf(text, sizeof text, "%s: %s", area, msg(message));
        // Each reputation title has its description 100 messages further on: 2003 pairs with 2103.
        list_line(pass, text, card_of(picture, msg(message), msg(message + 100)));
    }
    first = true;
    for (int k = 0; k < 8; ++k) {
        if (game_get_global_var(kMarks[k][0]) == 0) continue;
        if (first) heading(pass, msg(4001), card_of(53, msg(4001), msg(4101)));
        first = false;
        list_line(pass, msg(1004 + k), card_of(kMarks[k][1], msg(1004 + k), msg(1104 + k)));
    }
    if (!pass.found) g_visit.record = card_of(47, msg(125), msg(128));
}

void kills_tab(ListPass& pass) {
    struct Kill {
        std::string name;
        int kind;
        int count;
    };
    std::vector<Kill> kills;
    for (int kind = 0; kind < kKillTypeCount; ++kind) {
        const int count = critter_kill_count(kind);
        if (count > 0) kills.push_back({critter_kill_kind_name(kind), kind, count});
    }
    // Sorted by name without regard to case, so the list order does not follow the kind numbers.
    std::sort(kills.begin(), kills.end(), [](const Kill& a, const Kill& b) {
        return strcasecmp(a.name.c_str(), b.name.c_str()) < 0;
    });
    for (const Kill& kill : kills) {
        if (pass.drawn >= kLinesPerPage) break;
        char title[160];
        std::snprintf(title, sizeof title, "%s %s", kill.name.c_str(), msg(126));
        // Row and index are taken before list_line, which advances both; the count and rule below
        // belong on the row just drawn.
        const int y = pass.y;
        const int index = pass.counted;
        const bool visible = index >= pass.top;
        const bool lit = list_line(pass, kill.name,
                                   card_of(46, title, critter_kill_kind_desc(kill.kind)));
        // An entry above the page was counted but not drawn, so it gets no count either.
        if (!visible) continue;
        const int colour = lit ? colour_highlight() : colour_normal();
        char count[16];
        std::snprintf(count, sizeof count, "%d", kill.count);
        // Right-aligns the count at 314: a count 14 pixels wide starts at 300. The measurement
        // relies on list_line having left font 101 selected.
        const int count_x = 314 - font_string_width(count);
        draw_text(g_visit.window, count, count_x, y, colour);
        const int mid = y + line_height_of(101) / 2;
        const int from = 34 + font_string_width(kill.name.c_str()) + font_spacing();
        const int to = count_x - font_spacing();
        // A name that reaches up to the count leaves no room for the joining rule.
        if (to > from) win_draw_line(g_visit.window, from, mid, to, mid, colour);
    }
    if (!pass.found) g_visit.record = card_of(46, msg(126), msg(129));
}

// Writes all three tab names into one tab's picture copy, with the name numbered own in the
// brighter colour.
void label_tab(PictureRole role, int own) {
    Picture& tab = g_visit.pictures[role];
    if (tab.copy.empty() || tab.pixels == nullptr) return;
    // Starts again from the unlabelled pixels, so repeated calls do not draw names over earlier
    // ones.
    std::copy(tab.pixels, tab.pixels + tab.copy.size(), tab.copy.begin());
    font_select(103);
    static constexpr int kCentres[3] = {61, 159, 257};
    for (int n = 0; n < 3; ++n) {
        const char* text = msg(109 + n);
        const int x = kCentres[n] - font_string_width(text) / 2;
        // Skips a name that would not fit inside the picture, since the draw below writes straight
        // into its buffer.
        if (x < 0 || x + font_string_width(text) > tab.width || 5 + font_line_height() > tab.height) {
            continue;
        }
        // The buffer is row by row: 5 full rows down, then x pixels across.
        font_draw(tab.copy.data() + 5 * tab.width + x, text, tab.width - x, tab.width,
                  n == own ? colour_label() : colour_label_dim());
    }
}

}  // namespace

void draw_folder_tabs() {
    label_tab(kPerksTab, 0);
    label_tab(kKarmaTab, 1);
    label_tab(kKillsTab, 2);
}

}  // namespace char_edit

using namespace char_edit;

// The bands are tested from the lowest up, so each test only needs its upper limit. The edges: -30
// gives 2005, -15 gives 2004, 15 gives 2001 and 30 gives 2000.
void char_edit_reputation(int value, int* message, int* picture) {
    if (value < -30) {
        *message = 2006;
        *picture = 150;
    } else if (value < -15) {
        *message = 2005;
        *picture = 153;
    } else if (value < 0) {
        *message = 2004;
        *picture = 153;
    } else if (value == 0) {
        *message = 2003;
        *picture = 141;
    } else if (value < 15) {
        *message = 2002;
        *picture = 137;
    } else if (value < 30) {
        *message = 2001;
        *picture = 137;
    } else {
        *message = 2000;
        *picture = 135;
    }
}

// Clears the list area, lays down the tab picture, then lets the current tab run a fresh ListPass
// over its entries. The pass leaves the highlighted line's card in the record, but the card itself
// is not drawn here; callers do that afterwards.
void CharEditDrawFolder() {
    Visit& v = g_visit;
    if (v.window == -1 || v.creating) return;
    const int folder = g_keep.folder;
    if (folder < 0 || folder > 2) {
        debug_printf("\n ** Unknown folder type! **\n");
        return;
    }
    restore_background(34, 360, 280, 120);
    // The names are written into the tab pictures once; later drawings reuse them for as long as
    // folder_drawn stays set.
    if (v.folder_drawn == 0) {
        draw_folder_tabs();
        v.folder_drawn = 1;
    }
    static constexpr PictureRole kTabs[3] = {kPerksTab, kKarmaTab, kKillsTab};
    blit_picture(v.window, v.pictures[kTabs[folder]], 11, 327);
    ListPass pass;
    pass.top = v.folder_top[folder];
    const int s = g_keep.selection;
    pass.highlighted = s >= 10 && s <= 42 ? s - 10 : -1;
    if (folder == 0) {
        perks_tab(pass);
    } else if (folder == 1) {
        karma_tab(pass);
    } else {
        kills_tab(pass);
    }
    // Kept for CharEditScrollFolder, which judges from it whether the page was filled.
    v.folder_lines = pass.counted;
    v.folder_y = pass.y;
}

void CharEditScrollFolder(int direction) {
    Visit& v = g_visit;
    // Keeps the index inside folder_top even when the stored folder is out of range.
    const int folder = std::clamp(g_keep.folder, 0, 2);
    int& top = v.folder_top[folder];
    int& s = g_keep.selection;
    const bool list_line_selected = s >= 10 && s <= 42;
    if (direction > 0) {
        // A count below top + 9 means the last drawing ran out of entries before the page was
        // full, so there is nothing further down to bring in.
        if (v.folder_lines < top + kLinesPerPage) return;
        ++top;
        if (list_line_selected && s > 10) --s;
    } else {
        if (top <= 0) return;
        --top;
        // The reverse when scrolling up, with 18 as the bottom line of the page.
        if (list_line_selected && s < 10 + kLinesPerPage - 1) ++s;
    }
    CharEditDrawFolder();
    // Has to follow the folder drawing, which has just put the selected line's card into the
    // record.
    if (list_line_selected) draw_card();
    refresh_sheet();
}

// The old table is cleared before reading, so a failure leaves it empty. The rows end up in
// ascending order of global, which is the order karma_tab lists them in; rows sharing a global
// keep their file order.
int CharEditLoadKarmaVars() {
    g_visit.karma_vars.clear();
    std::vector<std::vector<int32_t>> rows;
    if (!text_table_read_ints("data\\karmavar.txt", 4, &rows)) return -1;
    for (const auto& row : rows) g_visit.karma_vars.push_back({row[0], row[1], row[2], row[3]});
    std::stable_sort(g_visit.karma_vars.begin(), g_visit.karma_vars.end(),
                     [](const KarmaVar& a, const KarmaVar& b) { return a.global < b.global; });
    return 0;
}

int CharEditLoadKarmaTitles() {
    g_visit.karma_titles.clear();
    std::vector<std::vector<int32_t>> rows;
    if (!text_table_read_ints("data\\genrep.txt", 2, &rows)) return -1;
    for (const auto& row : rows) g_visit.karma_titles.push_back({row[0], row[1]});
    // Descending thresholds are what the title search in karma_tab depends on; ascending order
    // would make it stop at the lowest title.
    std::stable_sort(g_visit.karma_titles.begin(), g_visit.karma_titles.end(),
                     [](const KarmaTitle& a, const KarmaTitle& b) { return a.threshold > b.threshold; });
    return 0;
}
