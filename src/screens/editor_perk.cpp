// The perk dialog over the character sheet and its list chooser.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/main.h"
#include "platform/memory/debug.h"
#include "platform/text/font_manager.h"
#include "platform/ui/button.h"
#include "platform/ui/input.h"
#include "platform/ui/mouse.h"
#include "platform/ui/window_manager.h"
#include "rules/critter.h"
#include "rules/perk.h"
#include "rules/skill.h"
#include "rules/stat.h"
#include "rules/trait.h"
#include "screens/editor.h"
#include "screens/editor_internal.h"
#include "world/art.h"
#include "world/object.h"

namespace char_edit {

namespace {

// One line of a list. The id is a perk, skill or trait number depending on Dialog::kind, and it
// travels with its name so sorting keeps the two together.
struct Entry {
    int id;
    std::string name;
};

// State shared by the dialog, its redraw callback and CharEditListChooser. The perk, skill and
// trait lists take turns in the same list and chooser fields, so a pick must be copied out before
// the next list is built.
struct Dialog {
    Picture background;
    std::vector<Entry> list;
    CharEditChooserState chooser;
    // Window row of the latest click, or -2 for none. Rows are clamped to 0 or more, so -2 can't
    // match a click.
    int last_click = -2;
    // Card memory of the dialog.
    int last_picture = -1;
    std::string last_title;
    bool shown = false;
    // What the list is: 0 perks, 1 skills, 2 traits.
    int kind = 0;
    int title = 152;
};
Dialog d;

// Clears the card memory so that a new list doesn't start from the card of the list before it.
void reset_card() {
    d.last_picture = -1;
    d.last_title.clear();
    d.shown = false;
}

// Compares bytes, so capitals sort before small letters. Sort before showing the list, because the
// choice is read back by index.
void sort_list() {
    std::sort(d.list.begin(), d.list.end(),
              [](const Entry& a, const Entry& b) { return std::strcmp(a.name.c_str(), b.name.c_str()) < 0; });
}

// Restores the background strip first, or the new title would be drawn over the old one. The
// refresh is left to the redraw that opens the chooser.
void draw_title() {
    const int32_t window = g_visit.perk_window;
    blit(window, d.background.pixels, d.background.width, d.background.height, 45, 10, 220, 24,
         45, 10);
    font_select(103);
    draw_text(window, msg(d.title), 49, 16, colour_label());
}

// Works from d alone, since the callback takes no arguments. Putting the background back wipes the
// old rows, highlight and card; the title strip stays untouched.
void draw_list_and_card() {
    const int32_t window = g_visit.perk_window;
    Picture& bg = d.background;
    blit(window, bg.pixels, bg.width, bg.height, 45, 43, 200, 135, 45, 43);
    blit(window, bg.pixels, bg.width, bg.height, 270, 20, 300, 190, 270, 20);
    font_select(101);
    // CharEditListChooser computes the same row step to turn a click into a row, so font and
    // spacing must change in both places.
    const int step = font_line_height() + 2;
    const int count = static_cast<int>(d.list.size());
    const int chosen = d.chooser.top + d.chooser.cursor;
    // At most eleven rows are shown. With top 5 and 12 entries the loop ends after row 6, which is
    // entry 11.
    for (int line = 0; line < 11 && d.chooser.top + line < count; ++line) {
        const Entry& entry = d.list[static_cast<size_t>(d.chooser.top + line)];
        const int colour = line == d.chooser.cursor ? colour_highlight() : colour_normal();
        const int y = 43 + line * step;
        draw_text(window, entry.name.c_str(), 45, y, colour);
        if (d.kind == 0) {
            const int rank = perk_get_rank(obj_dude, entry.id);
            if (rank > 0) {
                char text[16];
                std::snprintf(text, sizeof text, "(%d)", rank);
                draw_text(window, text, 207, y, colour);
            }
        }
    }
    // For an empty list chosen is 0 and count is 0, so no card is drawn and the list isn't
    // indexed.
    if (chosen >= 0 && chosen < count) {
        const Entry& entry = d.list[static_cast<size_t>(chosen)];
        Card card;
        if (d.kind == 0) {
            card.picture = perk_image_num(entry.id);
            card.title = perk_name_str(entry.id);
            card.description = perk_desc_str(entry.id);
            const int rank = perk_get_rank(obj_dude, entry.id);
            if (rank > 0) card.suffix = "(" + std::to_string(rank) + ")";
        } else if (d.kind == 1) {
            card.picture = skill_image_num(entry.id);
            card.title = skill_name_str(entry.id);
            card.description = skill_desc_str(entry.id);
        } else {
            card.picture = trait_image_num(entry.id);
            card.title = trait_name_str(entry.id);
            card.description = trait_desc_str(entry.id);
        }
        const CardPlace place {window, 280, 545, 27, 70, 413, 64, 133};
        draw_card_at(place, card, &d.last_picture, &d.last_title, &d.shown, nullptr);
    }
    win_refresh(window);
}

void press_1(int32_t, int32_t) { sound("ib1p1xx1"); }
void release_1(int32_t, int32_t) { sound("ib1lu1x1"); }

// The caller fills and sorts d.list first and passes a count no larger than its size. A result of
// 1 means that chooser.top + chooser.cursor is the index of the choice; 2 means cancelled.
int run_list(int kind, int title, int count) {
    d.kind = kind;
    d.title = title;
    d.chooser = CharEditChooserState {};
    reset_card();
    draw_title();
    return CharEditListChooser(count, draw_list_and_card);
}

// The trait exchange; true when a new trait was taken.
bool exchange_trait() {
    reset_card();
    int32_t* traits = g_keep.traits;
    // Counted before a trait is removed, because the number held at the start later decides the
    // length of the offer and the slot to fill.
    const int held = (traits[0] != -1) + (traits[1] != -1);
    const int32_t* entry = g_visit.snapshot.traits;
    // Used by both cancel paths. Cancelling the second list needs it because the first has already
    // taken a trait out of the array.
    auto restore = [&] {
        traits[0] = entry[0];
        traits[1] = entry[1];
        trait_set_pair(traits[0], traits[1]);
        count_free_traits();
    };
    if (held > 0) {
        d.list.clear();
        for (int slot = 0; slot < 2; ++slot) {
            if (traits[slot] != -1) d.list.push_back({traits[slot], trait_name_str(traits[slot])});
        }
        sort_list();
        if (run_list(2, 154, static_cast<int>(d.list.size())) != 1) {
            restore();
            return false;
        }
        const int removed = d.list[static_cast<size_t>(d.chooser.top + d.chooser.cursor)].id;
        // Closes the gap so the remaining trait sits in slot 0: removing 3 from {3, 7} leaves {7,
        // -1}, and removing 7 leaves {3, -1}.
        if (traits[0] == removed) {
            traits[0] = traits[1];
        }
        traits[1] = -1;
    }
    d.list.clear();
    for (int t = 0; t < 16; ++t) {
        // Both snapshot traits are left out, so one of them that was just given up isn't offered
        // again.
        if (t != entry[0] && t != entry[1]) d.list.push_back({t, trait_name_str(t)});
    }
    sort_list();
    // With two held this is 16 - 2 = 14. The minimum keeps the count within the list, since held
    // comes from the current pair but the exclusions come from the snapshot.
    const int offered = std::min(static_cast<int>(d.list.size()), 16 - held);
    if (run_list(2, 153, offered) != 1) {
        restore();
        return false;
    }
    const int chosen = d.list[static_cast<size_t>(d.chooser.top + d.chooser.cursor)].id;
    // With two held at the start, the kept trait is in slot 0 and the choice takes slot 1.
    // Otherwise slot 0 is free by now.
    if (held == 2) {
        traits[1] = chosen;
    } else {
        traits[0] = chosen;
        traits[1] = -1;
    }
    trait_set_pair(traits[0], traits[1]);
    count_free_traits();
    return true;
}

// The fourth tag after perk 51.
void choose_tag() {
    Visit& v = g_visit;
    d.list.clear();
    for (int k = 0; k < 18; ++k) {
        // Skips skills that are already tagged, so the same skill can't fill two slots.
        if (std::find(std::begin(v.tags), std::end(v.tags), k) == std::end(v.tags)) {
            d.list.push_back({k, skill_name_str(k)});
        }
    }
    sort_list();
    if (run_list(1, 155, static_cast<int>(d.list.size())) == 1) {
        v.tags[3] = d.list[static_cast<size_t>(d.chooser.top + d.chooser.cursor)].id;
        skill_set_tags(v.tags, 4);
    } else {
        // Cancelling puts the snapshot tags back and takes perk 51 away again, so the perk isn't
        // kept without its tag.
        std::copy(std::begin(v.snapshot.tags), std::end(v.snapshot.tags), v.tags);
        skill_set_tags(v.tags, 4);
        perk_sub(obj_dude, 51);
    }
    count_tags_left();
}

}  // namespace

}  // namespace char_edit

using namespace char_edit;

// Moves d.chooser and calls redraw after each change, but never reads the list itself, so count
// must agree with what redraw shows. Returns 1 for a choice and 2 for a cancel; the caller resets
// d.chooser beforehand.
int32_t CharEditListChooser(int count, void (*redraw)()) {
    d.last_click = -2;
    redraw();
    uint32_t clock = time_now();
    for (;;) {
        const uint32_t start = time_now();
        const int32_t code = input_get_event();
        // A quit request counts as a cancel, so callers take their usual undo path.
        if (code == 502 || code == 27 || QuitRequest != 0) return 2;
        if (code == 500 || code == 13) {
            // Enter has no button behind it, so it plays the sound that press_1 gives the Done
            // button.
            if (code == 13) sound("ib1p1xx1");
            // An empty list has nothing to choose: Done acts as Cancel.
            return count > 0 ? 1 : 2;
        }
        if (code == 501) {
            int32_t x = 0;
            int32_t y = 0;
            mouse_read_position(&x, &y);
            font_select(101);
            const int step = font_line_height() + 2;
            // 134 is the window's top, 91, plus the list's top, 43. With a step of 12, a click at
            // y 160 gives 26 / 12, row 2.
            int line = (y - 134) / step;
            // A click below a short list lands on its last entry. The inner max keeps the upper
            // bound from falling below 0 for an empty list, which std::clamp doesn't allow.
            line = std::clamp(line, 0, std::max(0, count - 1));
            // A second click on the same row, before last_click is cleared, chooses the entry
            // under the cursor.
            if (count > 0 && line == d.last_click) {
                sound("ib1p1xx1");
                redraw();
                return 1;
            }
            d.last_click = line;
            d.chooser.cursor = std::min(line, 10);
            redraw();
        } else if (code == 327 || code == 335 || code == 328 || code == 329 || code == 336 ||
                   code == 337) {
            char_edit_chooser_key(&d.chooser, code, count);
            // After a key the same row may show another entry, so the next click must count as a
            // first one.
            d.last_click = -2;
            redraw();
        } else if (code == 572 || code == 573) {
            // A held scroll button acts as a repeated key: 572 steps as 328 and 573 as 336, until
            // its own release code arrives.
            const int key = code == 572 ? 328 : 336;
            const int release = code == 572 ? 574 : 575;
            CharEditRepeat repeat;
            for (;;) {
                const uint32_t pass_start = time_now();
                uint32_t wait = 41;
                if (char_edit_repeat_pass(&repeat, 14.4, &wait)) {
                    char_edit_chooser_key(&d.chooser, key, count);
                    redraw();
                }
                const int32_t next = input_get_event();
                // Other events read during the hold are dropped. A quit request only leaves this
                // inner loop; the check at the top of the outer loop then returns 2.
                if (next == release || QuitRequest != 0) break;
                pace(pass_start, wait);
            }
            d.last_click = -2;
        }
        // The clock runs in periods of its own and isn't restarted by a click, so both clicks of a
        // pair must fall within one period.
        if (time_elapsed_since(clock) > 700) {
            d.last_click = -2;
            clock = time_now();
        }
        pace(start, 41);
    }
}

// Returns -1 when the dialog can't open, 0 when the chosen perk can't be added, and otherwise the
// result of the perk list, 1 or 2.
int32_t CharEditPerkDialog() {
    Visit& v = g_visit;
    d = Dialog {};
    reset_card();
    d.background.pixels = art_lock_first_frame(art_fid_make(kArtInterface, 86, 0, 0, 0),
                                               &d.background.handle, &d.background.width,
                                               &d.background.height);
    if (d.background.pixels == nullptr) {
        debug_printf("\n *** Error running perks dialog window ***\n");
        return -1;
    }
    v.perk_window = win_add(33, 91, 573, 230, 256, kWindowModal | kWindowOnTop);
    if (v.perk_window == -1) {
        art_unlock_handle(d.background.handle);
        d.background = Picture {};
        debug_printf("\n *** Error running perks dialog window ***\n");
        return -1;
    }
    const int32_t window = v.perk_window;
    blit_picture(window, d.background, 0, 0);
    const Picture& up = v.pictures[kSmallUp];
    const Picture& down = v.pictures[kSmallDown];
    auto add = [&](int x, int y, const Picture& face, const Picture& pressed, int press, int release,
                   bool release_sound) {
        const int32_t id = win_add_button(window, x, y, face.width, face.height, -1, -1, press,
                                          release, face.pixels, pressed.pixels, nullptr,
                                          kButtonTransparent);
        if (id != -1) win_set_button_sounds(id, press_1, release_sound ? release_1 : nullptr);
    };
    add(48, 186, up, down, -1, 500, true);
    add(153, 186, up, down, -1, 502, true);
    const Picture& scroll_up = v.pictures[kScrollUpUp];
    add(25, 46, scroll_up, v.pictures[kScrollUpDown], 572, 574, false);
    add(25, 47 + scroll_up.height, v.pictures[kScrollDownUp], v.pictures[kScrollDownDown], 573, 575,
        false);
    // A button without pictures laid over the list. It only posts 501, and the chooser works out
    // the row from the mouse position.
    win_add_button(window, 45, 43, 192, 129, -1, -1, -1, 501, nullptr, nullptr, nullptr, 0);
    font_select(103);
    draw_text(window, msg(100), 69, 186, colour_label());
    draw_text(window, msg(102), 171, 186, colour_label());

    int perks[kPerkCount];
    const int count = perk_list_available(obj_dude, perks);
    for (int n = 0; n < count; ++n) d.list.push_back({perks[n], perk_name_str(perks[n])});
    sort_list();
    int result = run_list(0, 152, count);
    if (result == 1) {
        // The id is copied out now because choose_tag and exchange_trait refill d.list and reset
        // the chooser.
        const int perk = d.list[static_cast<size_t>(d.chooser.top + d.chooser.cursor)].id;
        if (perk_add_checked(obj_dude, perk) != 0) {
            debug_printf("\n*** Unable to add perk! ***\n");
            result = 0;
        } else {
            // Perks with an immediate effect are found by comparing present ranks with the
            // snapshot. The chain runs at most one of these effects.
            const int32_t* before = v.snapshot.perks;
            if (perk_get_rank(obj_dude, 51) > 0 && before[51] == 0) {
                blit(window, d.background.pixels, d.background.width, d.background.height, 45, 10,
                     220, 24, 45, 10);
                choose_tag();
            } else if (perk_get_rank(obj_dude, 52) > 0 && before[52] == 0) {
                // exchange_trait has already restored the traits on a cancel, so only the perk is
                // left to take back.
                if (!exchange_trait()) perk_sub(obj_dude, 52);
            } else if (perk_get_rank(obj_dude, 28) != before[28]) {
                // The rank is compared with its old value, not with zero, so going from 1 to 2
                // also counts. Maximum and current hit points both rise by 4.
                stat_bonus_assign(obj_dude, STAT_MAX_HIT_POINTS,
                                  stat_bonus_value(obj_dude, STAT_MAX_HIT_POINTS) + 4);
                critter_hp_change(obj_dude, 4);
            } else if (perk_get_rank(obj_dude, 18) != before[18]) {
                stat_pc_set(PC_STAT_UNSPENT_SKILL_POINTS,
                            stat_pc_value(PC_STAT_UNSPENT_SKILL_POINTS) + 2);
            }
        }
    }
    // The window goes before the background it was drawn from is unlocked. Secondary stats are
    // derived before redraw_all, so the sheet is drawn after they are up to date.
    win_remove(window);
    v.perk_window = -1;
    art_unlock_handle(d.background.handle);
    d.background = Picture {};
    stat_derive_secondary(obj_dude);
    redraw_all();
    return result;
}
