// The character sheet's panels and its small entry dialogs.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "game/dialog.h"
#include "game/main.h"
#include "platform/text/font_manager.h"
#include "platform/ui/button.h"
#include "platform/ui/input.h"
#include "platform/ui/window_manager.h"
#include "rules/critter.h"
#include "rules/skill.h"
#include "rules/stat.h"
#include "rules/trait.h"
#include "screens/editor.h"
#include "screens/editor_internal.h"
#include "world/object.h"

namespace char_edit {

namespace {

constexpr int kStatTop[7] = {37, 70, 103, 136, 169, 202, 235};
// Each pair is a message number for the label and a stat number for the value. The position in the
// table fixes the selection number as well: entry 0 is selection 51 and entry 9 is selection 60,
// so reordering moves both the row and what it selects.
constexpr int kDerived[10][2] = {{302, 9},  {301, 8},  {311, 12}, {304, 11}, {305, 24},
                                 {306, 32}, {307, 31}, {308, 13}, {309, 14}, {310, 15}};
// The order is tied to the row texts and selections in draw_hit_points: entry k belongs to message
// 314 + k and selection 46 + k, after the poison and radiation rows.
constexpr int kInjuryFlags[5] = {0x40, 0x20, 0x10, 0x08, 0x04};
constexpr int kDigitWidth = 14;
constexpr int kDigitHeight = 24;
// One half of the digit strip is twelve cells of 14 pixels, 12 * 14 = 168. The last cell of a half
// starts at 154, the glyph that draw_counter_in shows between the old and the new digit.
constexpr int kStripHalf = 168;

// Rows are spaced by font 101 whatever font is selected at the moment, so callers may use this
// after a font_select(103).
int lh() { return line_height_of(101); }

// Copies one glyph of the digit strip; skipped when the strip is too small.
void glyph(int32_t window, int offset, int x, int y) {
    const Picture& strip = g_visit.pictures[kDigits];
    // The offset is in pixels, not a digit index. The furthest one used here is 154 + 168 = 322,
    // which needs a strip at least 336 pixels wide.
    if (strip.pixels == nullptr || offset + kDigitWidth > strip.width ||
        strip.height < kDigitHeight) {
        return;
    }
    blit(window, strip.pixels, strip.width, strip.height, offset, 0, kDigitWidth, kDigitHeight, x,
         y);
}

void refresh_rect(int32_t window, int x, int y, int width, int height) {
    Rect rect {};
    Rect where {};
    if (win_get_rect(window, &where) == -1) return;
    // The given place is relative to the window while the refresh takes screen coordinates, and
    // the corners are inclusive: a width of 28 at x0 = 100 ends at x1 = 127.
    rect.x0 = where.x0 + x;
    rect.y0 = where.y0 + y;
    rect.x1 = rect.x0 + width - 1;
    rect.y1 = rect.y0 + height - 1;
    win_refresh_rect(window, &rect);
}

void text_line(const char* text, int x, int y, int colour) {
    draw_text(g_visit.window, text, x, y, colour);
}

// A plate face: the original picture with a centred label in font 103.
void label_plate(PictureRole role, const char* text) {
    Picture& plate = g_visit.pictures[role];
    // Only a picture with a private copy is labelled, since the text is written straight into that
    // buffer.
    if (plate.copy.empty() || plate.pixels == nullptr) return;
    // Starting again from the unlabelled pixels keeps an earlier name or age from showing through
    // under the new one.
    std::copy(plate.pixels, plate.pixels + plate.copy.size(), plate.copy.begin());
    font_select(103);
    std::string shown = text;
    const int x = std::max(0, (plate.width - font_string_width(shown.c_str())) / 2);
    const int y = std::max(0, (plate.height - font_line_height()) / 2);
    // A line taller than the plate would write past the end of the copy, so the plate then stays
    // without a label.
    if (y + font_line_height() > plate.height) return;
    font_draw(plate.copy.data() + y * plate.width + x, shown.c_str(), plate.width - x, plate.width,
              colour_label());
}

// The name cut to 100 pixels (and back to its last blank when it had one).
std::string plate_name() {
    // Font 103 is the one label_plate draws with, so the width measured here matches what appears
    // on the plate.
    font_select(103);
    const std::string name = critter_get_pc_name();
    std::string cut;
    for (char c : name) {
        // The width is tested with the next character included, so the result never exceeds 100
        // pixels. On overflow the cut goes back to just after the last blank, which stays in the
        // text; a name with no blank so far is cut between two letters.
        if (font_string_width((cut + c).c_str()) > 100) {
            const size_t blank = cut.rfind(' ');
            if (blank != std::string::npos) cut.resize(blank + 1);
            return cut;
        }
        cut += c;
    }
    return cut;
}

}  // namespace

void draw_counter_in(int32_t window, int x, int y, int value, int old_value, int flags) {
    // Bit 2 of flags picks the second half of the digit strip and bit 1 asks for the animated
    // change; 3 gives both.
    const int half = (flags & 2) != 0 ? kStripHalf : 0;
    int tens = 0;
    int ones = 0;
    char_edit_counter_glyphs(value, old_value, &tens, &ones);
    // Each digit that changed is replaced by the glyph at 154 for 123 ms and then by its new
    // value, the ones before the tens. From 19 to 20 both digits change, so the call blocks for
    // 246 ms; from 14 to 15 only the ones do, for 123 ms.
    if ((flags & 1) != 0 && value != old_value) {
        int old_tens = 0;
        int old_ones = 0;
        char_edit_counter_glyphs(old_value, old_value, &old_tens, &old_ones);
        if (ones != old_ones) {
            glyph(window, 154 + half, x + kDigitWidth, y);
            refresh_rect(window, x, y, 2 * kDigitWidth, kDigitHeight);
            time_wait_busy(123);
            glyph(window, ones + half, x + kDigitWidth, y);
            refresh_rect(window, x, y, 2 * kDigitWidth, kDigitHeight);
        }
        if (tens != old_tens) {
            glyph(window, 154 + half, x, y);
            refresh_rect(window, x, y, 2 * kDigitWidth, kDigitHeight);
            time_wait_busy(123);
            glyph(window, tens + half, x, y);
            refresh_rect(window, x, y, 2 * kDigitWidth, kDigitHeight);
        }
    }
    // Drawn on every call, because without animation, or with an unchanged value, nothing has been
    // drawn yet. There is no refresh after these two, so the caller has to refresh the window.
    glyph(window, tens + half, x, y);
    glyph(window, ones + half, x + kDigitWidth, y);
}

void draw_stat_rows(int animate_stat, int old_value) {
    Visit& v = g_visit;
    for (int i = 0; i < 7; ++i) {
        restore_background(58, kStatTop[i], 90, 24);
        const int value = stat_value(obj_dude, i);
        const bool selected = g_keep.selection == i;
        const int colour = selected ? colour_highlight() : colour_normal();
        font_select(101);
        if (v.creating) {
            // During creation the number is base plus bonus, the same sum stat_button_held tests
            // against 10, while the word beside it follows stat_value.
            const int shown = stat_base_value(obj_dude, i) + stat_bonus_value(obj_dude, i);
            const bool animate = animate_stat == i;
            // A number above 10 uses the second half of the strip. Rows that are not animated pass
            // their own value as the old one; a row showing 11 that is animated gets flags 3.
            draw_counter_in(v.window, 58, kStatTop[i], shown, animate ? old_value : shown,
                            (shown > 10 ? 2 : 0) | (animate ? 1 : 0));
            // Messages 199 to 210 hold the words: a value of 5 gives 204, and a value of 13 would
            // give 212 and is held at 210, so no number outside the range is looked up.
            text_line(msg(std::clamp(199 + value, 199, 210)), 103, kStatTop[i] + 8, colour);
        } else {
            draw_counter_in(v.window, 58, kStatTop[i], value, value, 0);
            text_line(stat_grade_text(std::min(value, 10)), 103, kStatTop[i] + 8, colour);
        }
    }
}

void draw_points_box(int old_value, bool animate) {
    Visit& v = g_visit;
    restore_background(14, 280, 140, 28);
    font_select(103);
    // Selection 7 means this box during creation and the level line of draw_level_box otherwise;
    // redraw_all draws just one of the two.
    text_line(msg(116), 14, 286, g_keep.selection == 7 ? colour_highlight() : colour_normal());
    draw_counter_in(v.window, 126, 282, char_edit_unspent_points, old_value, animate ? 1 : 0);
}

void draw_level_box() {
    restore_background(28, 278, 300, 3 * (lh() + 1) + 4);
    font_select(101);
    char line[128];
    char figure[32];
    char next[32];
    const int s = g_keep.selection;
    auto colour = [&](int n) { return s == n ? colour_highlight() : colour_normal(); };
    std::snprintf(line, sizeof line, "%s %d", msg(113), stat_pc_value(PC_STAT_LEVEL));
    text_line(line, 32, 280, colour(7));
    CharEditFormatThousands(stat_pc_value(PC_STAT_EXPERIENCE), figure);
    std::snprintf(line, sizeof line, "%s %s", msg(114), figure);
    text_line(line, 32, 280 + lh() + 1, colour(8));
    const int needed = stat_pc_exp_next();
    // With -1 there is no figure for a next level, so the line repeats the current experience.
    // Figures from 1000000 up take message 175 in place of 115.
    if (needed == -1) {
        std::snprintf(line, sizeof line, "%s %s", msg(115), figure);
    } else {
        CharEditFormatThousands(needed, next);
        std::snprintf(line, sizeof line, "%s %s", msg(needed > 999999 ? 175 : 115), next);
    }
    text_line(line, 32, 280 + 2 * (lh() + 1), colour(9));
}

void draw_hit_points() {
    Visit& v = g_visit;
    restore_background(190, 44, 125, 8 * (lh() + 3) + 4);
    font_select(101);
    const int s = g_keep.selection;
    char value[32];
    const int maximum = stat_value(obj_dude, STAT_MAX_HIT_POINTS);
    // While a character is being created the maximum stands on both sides, for example 30/30, and
    // the critter's current hit points are not read.
    std::snprintf(value, sizeof value, "%d/%d", v.creating ? maximum : critter_hp(obj_dude),
                  maximum);
    const int hp_colour = s == 43 ? colour_highlight() : colour_normal();
    text_line(msg(300), 194, 46, hp_colour);
    text_line(value, 288, 46, hp_colour);
    const int flags = obj_dude->data.critter.results;
    // Slots 0 and 1 are poison and radiation, and the loop below fills 2 to 6 from the injury
    // bits. Slot k goes with message 312 + k and selection 44 + k.
    bool present[7] = {critter_poison_level(obj_dude) != 0, critter_rads_level(obj_dude) != 0};
    for (int k = 0; k < 5; ++k) present[2 + k] = (flags & kInjuryFlags[k]) != 0;
    for (int k = 0; k < 7; ++k) {
        const bool selected = s == 44 + k;
        // An absent condition is drawn dim but can still be selected, which is why it has a
        // highlight colour of its own.
        const int colour = present[k] ? (selected ? colour_highlight() : colour_normal())
                                      : (selected ? colour_dim_highlight() : colour_dim());
        text_line(msg(312 + k), 194, 46 + (k + 1) * (lh() + 3), colour);
    }
}

void draw_derived() {
    restore_background(190, 177, 125, 10 * (lh() + 3) + 4);
    font_select(101);
    for (int k = 0; k < 10; ++k) {
        const int stat = kDerived[k][1];
        const bool selected = g_keep.selection == 51 + k;
        int colour = selected ? colour_highlight() : colour_normal();
        const int y = 179 + k * (lh() + 3);
        text_line(msg(kDerived[k][0]), 194, y, colour);
        char value[32];
        const int amount = stat_value(obj_dude, stat);
        // These four stats are percentages. The test is on the stat number, not the row, so it
        // holds if kDerived is reordered.
        if (stat == 24 || stat == 32 || stat == 31 || stat == 15) {
            std::snprintf(value, sizeof value, "%d%%", amount);
        } else {
            std::snprintf(value, sizeof value, "%d", amount);
        }
        // The label is already drawn at this point, so the warning colour reaches the figure
        // alone, and it takes precedence over the highlight.
        if (stat == 12 && critter_over_carry(obj_dude)) colour = colour_warning();
        text_line(value, 288, y, colour);
    }
}

void draw_skills(int old_counter, bool animate) {
    Visit& v = g_visit;
    // The tags are handed to the skill rules before skill_value is read for the percentages, so a
    // tag toggled a moment ago is already known to them.
    skill_set_tags(v.tags, 4);
    restore_background(370, 0, 270, 262);
    font_select(103);
    text_line(msg(117), 380, 5, g_keep.selection == 80 ? colour_highlight() : colour_normal());
    font_select(101);
    for (int k = 0; k < 18; ++k) {
        const bool selected = g_keep.selection == 61 + k;
        // Empty slots hold -1 and can't match a skill number from 0 to 17.
        const bool tagged = std::find(std::begin(v.tags), std::end(v.tags), k) != std::end(v.tags);
        const int colour = tagged ? (selected ? colour_tagged_highlight() : colour_tagged())
                                  : (selected ? colour_highlight() : colour_normal());
        const int y = 27 + k * (lh() + 1);
        text_line(skill_name_str(k), 380, y, colour);
        char value[16];
        std::snprintf(value, sizeof value, "%d%%", skill_value(obj_dude, k));
        text_line(value, 573, y, colour);
    }
    const int box_colour = g_keep.selection == 79 ? colour_highlight() : colour_normal();
    font_select(103);
    if (v.creating) {
        text_line(msg(138), 422, 233, box_colour);
        draw_counter_in(v.window, 522, 228, v.tags_left, old_counter, animate ? 1 : 0);
    } else {
        text_line(msg(112), 400, 233, box_colour);
        draw_counter_in(v.window, 522, 228, stat_pc_value(PC_STAT_UNSPENT_SKILL_POINTS),
                        old_counter, animate ? 1 : 0);
        // The slider picture sits 11 pixels above the text of the cursor's row (16 against 27) and
        // moves by the same step of lh() + 1. It follows skill_cursor, which need not be the
        // highlighted skill.
        blit_picture(v.window, v.pictures[kSlider], 592, 16 + (lh() + 1) * g_keep.skill_cursor);
    }
}

void draw_traits() {
    Visit& v = g_visit;
    if (!v.creating) return;
    // Passes the chosen pair to the trait rules on each draw; toggle_trait does so earlier as
    // well, because it derives the secondary stats before drawing.
    trait_set_pair(g_keep.traits[0], g_keep.traits[1]);
    restore_background(44, 322, 300, 130);
    font_select(103);
    text_line(msg(139), 52, 326, g_keep.selection == 81 ? colour_highlight() : colour_normal());
    font_select(101);
    // The row step has a fraction, so y stays a double and is cut to whole pixels only when
    // drawing. With a line height of 10 the step is 13.56 and rows fall at 353, 366, 380 and 393;
    // rounding the step itself would make the column drift.
    double y = 353;
    for (int k = 0; k < 16; ++k) {
        // The ninth trait starts the right-hand column at the top again.
        if (k == 8) y = 353;
        const bool selected = g_keep.selection == 82 + k;
        const bool chosen = g_keep.traits[0] == k || g_keep.traits[1] == k;
        const int colour = chosen ? (selected ? colour_tagged_highlight() : colour_tagged())
                                  : (selected ? colour_highlight() : colour_normal());
        text_line(trait_name_str(k), k < 8 ? 47 : 199, static_cast<int>(y), colour);
        // The highlighted trait's card is kept in the visit as it is drawn, so this has to run
        // before draw_card, as it does in redraw_all.
        if (selected) {
            v.record.picture = trait_image_num(k);
            v.record.title = trait_name_str(k);
            v.record.suffix.clear();
            v.record.description = trait_desc_str(k);
        }
        y += lh() + 3.56;
    }
}

void draw_plates() {
    Visit& v = g_visit;
    const std::string name = plate_name();
    // Both faces get the same text, so the label does not change when a plate is pressed.
    label_plate(kNamePlateUp, name.c_str());
    label_plate(kNamePlateDown, name.c_str());
    char age[64];
    std::snprintf(age, sizeof age, "%s %d", msg(104), stat_value(obj_dude, STAT_AGE));
    label_plate(kAgePlateUp, age);
    label_plate(kAgePlateDown, age);
    const int sex = stat_value(obj_dude, STAT_GENDER) != 0 ? 1 : 0;
    label_plate(kSexPlateUp, msg(107 + sex));
    label_plate(kSexPlateDown, msg(107 + sex));
    // Outside creation the plates are plain pictures, set side by side from x = 9, each starting
    // where the one before it ends. During creation only their pixels are updated here.
    if (!v.creating) {
        const Picture& name_plate = v.pictures[kNamePlateUp];
        const Picture& age_plate = v.pictures[kAgePlateUp];
        blit_picture(v.window, name_plate, 9, 0);
        blit_picture(v.window, age_plate, 9 + name_plate.width, 0);
        blit_picture(v.window, v.pictures[kSexPlateUp], 9 + name_plate.width + age_plate.width, 0);
    }
}

void place_slider_buttons() {
    Visit& v = g_visit;
    if (v.creating || v.window == -1) return;
    // The same formula as the text row in draw_skills: cursor 0 gives 27, and each skill adds lh()
    // + 1.
    g_keep.slider_y = 27 + (lh() + 1) * g_keep.skill_cursor;
    // The buttons are removed and added again at the new height, so this must run after each
    // change of skill_cursor.
    if (v.slider_plus_button != -1) win_remove_button(v.slider_plus_button);
    if (v.slider_minus_button != -1) win_remove_button(v.slider_minus_button);
    const Picture& plus = v.pictures[kSliderPlusUp];
    const Picture& minus = v.pictures[kSliderMinusUp];
    // Pressing sends 521 or 523 and letting go sends 522 or 524, the codes on which
    // skill_slider_step ends a held repeat. The minus button starts on the last pixel row of the
    // plus button: with a slider_y of 27 and a height of 12, plus covers 20 to 31 and minus starts
    // at 31.
    v.slider_plus_button = win_add_button(v.window, 614, g_keep.slider_y - 7, plus.width,
                                          plus.height, -1, -1, 521, 522, plus.pixels,
                                          v.pictures[kSliderPlusDown].pixels, nullptr,
                                          kButtonTransparent);
    v.slider_minus_button = win_add_button(v.window, 614, g_keep.slider_y + plus.height - 8,
                                           minus.width, minus.height, -1, -1, 523, 524,
                                           minus.pixels, v.pictures[kSliderMinusDown].pixels,
                                           nullptr, kButtonTransparent);
    auto press = [](int32_t, int32_t) { sound("ib1p1xx1"); };
    if (v.slider_plus_button != -1) win_set_button_sounds(v.slider_plus_button, press, nullptr);
    if (v.slider_minus_button != -1) win_set_button_sounds(v.slider_minus_button, press, nullptr);
}

void redraw_all() {
    Visit& v = g_visit;
    if (v.window == -1) return;
    // Restoring the whole background wipes everything, so it comes first and each panel is drawn
    // over it. The sheet is refreshed once, at the end.
    restore_background(0, 0, 640, 480);
    draw_frame_labels();
    draw_plates();
    draw_stat_rows();
    if (v.creating) {
        draw_points_box(char_edit_unspent_points, false);
        draw_traits();
    } else {
        draw_level_box();
        CharEditDrawFolder();
    }
    draw_hit_points();
    draw_derived();
    draw_skills(0, false);
    draw_card();
    refresh_sheet();
}

// ---------------------------------------------------------------- held buttons

namespace {

// Runs a held button: act on pass 1 and at the rising rate after the idle
// passes; act returns false on a refusal, which ends the repeat when
// stop_on_refusal.
template <typename Act>
void hold(int release_code, double threshold, bool stop_on_refusal, Act act) {
    // The repeat state lives for one press, so each new press starts again with the idle passes.
    CharEditRepeat repeat;
    for (;;) {
        const uint32_t start = time_now();
        uint32_t wait = 41;
        // The action is tried before input is read, so a click already released still counts once.
        // Other events that arrive during the hold are read and dropped.
        if (char_edit_repeat_pass(&repeat, threshold, &wait)) {
            if (!act() && stop_on_refusal) return;
        }
        const int32_t code = input_get_event();
        if (code == release_code) return;
        if (QuitRequest != 0) return;
        pace(start, wait);
    }
}

void big_box(const char* title, const char* first, const char* second) {
    sound("iisxxxx1");
    const char* lines[2] = {first, second};
    const int colour = colour_box();
    dialog_out(title, lines, second != nullptr ? 2 : 1, 192, 126, colour, nullptr, colour,
               kDialogLarge);
}

}  // namespace

void stat_button_held(int stat, bool raise) {
    Visit& v = g_visit;
    const int points_at_press = char_edit_unspent_points;
    hold(518, 19.2, true, [&] {
        const int before = stat_base_value(obj_dude, stat) + stat_bonus_value(obj_dude, stat);
        bool ok = false;
        if (raise) {
            // The increase is the last condition because it changes the stat: with no points left,
            // or a sum already at 10, it isn't tried. A point is spent only when it succeeds.
            if (char_edit_unspent_points > 0 &&
                stat_base_value(obj_dude, stat) + stat_bonus_value(obj_dude, stat) < 10 &&
                stat_base_inc(obj_dude, stat) == 0) {
                --char_edit_unspent_points;
                ok = true;
            }
        } else if (stat_base_dec(obj_dude, stat) == 0) {
            ++char_edit_unspent_points;
            ok = true;
        }
        g_keep.selection = stat;
        // Secondary stats must be derived again before the panels below read hit points, derived
        // values and skill percentages.
        stat_derive_secondary(obj_dude);
        // A refused step passes -1, so no row is animated. The refusal then ends the hold.
        draw_stat_rows(ok ? stat : -1, before);
        draw_points_box(points_at_press, ok);
        draw_hit_points();
        draw_derived();
        draw_skills(v.tags_left, false);
        refresh_sheet();
        return ok;
    });
    // The card is drawn once after the release, not on every repeat.
    draw_card();
    refresh_sheet();
}

void toggle_tag(int skill) {
    Visit& v = g_visit;
    const int old_left = v.tags_left;
    int32_t* tags = v.tags;
    // Removing a tag moves the later ones up, so used slots stay in front and the empty ones at
    // the end: {3, 7, 12} without 3 becomes {7, 12, -1}. Only the first three slots are touched;
    // the fourth is left alone.
    if (tags[0] == skill) {
        tags[0] = tags[1];
        tags[1] = tags[2];
        tags[2] = -1;
    } else if (tags[1] == skill) {
        tags[1] = tags[2];
        tags[2] = -1;
    } else if (tags[2] == skill) {
        tags[2] = -1;
    } else if (v.tags_left <= 0) {
        sound("iisxxxx1");
        const char* lines[1] = {msg(141)};
        dialog_out(msg(140), lines, 1, 192, 126, colour_box(), nullptr, colour_box(), 0);
    } else {
        for (int slot = 0; slot < 3; ++slot) {
            if (tags[slot] == -1) {
                tags[slot] = skill;
                break;
            }
        }
    }
    // Recounted before drawing, so the counter runs from old_left to the new count. After a
    // refusal the two are equal and nothing is animated, but the selection still moves to the
    // skill.
    count_tags_left();
    g_keep.selection = 61 + skill;
    draw_skills(old_left, true);
    draw_card();
    refresh_sheet();
}

void toggle_trait(int trait) {
    int32_t* traits = g_keep.traits;
    if (traits[0] == trait) {
        traits[0] = traits[1];
        traits[1] = -1;
    } else if (traits[1] == trait) {
        traits[1] = -1;
    } else if (g_visit.free_traits == 0) {
        sound("iisxxxx1");
        const char* lines[1] = {msg(149)};
        dialog_out(msg(148), lines, 1, 192, 126, colour_box(), nullptr, colour_box(), 0);
    } else {
        // Relies on free_traits being up to date: with both slots taken, only the test above keeps
        // the second from being overwritten.
        traits[traits[0] == -1 ? 0 : 1] = trait;
    }
    count_free_traits();
    g_keep.selection = 82 + trait;
    // The pair must be set before deriving, so that the secondary stats are worked out with the
    // new traits. The whole sheet is then redrawn.
    trait_set_pair(traits[0], traits[1]);
    stat_derive_secondary(obj_dude);
    redraw_all();
}

void skill_slider_step(bool raise, bool held) {
    Visit& v = g_visit;
    // Returns whether a rank changed. Every path that opens a message box returns false, which
    // ends a hold, so the box doesn't open again and again while the button is down.
    auto step = [&] {
        const int skill = g_keep.skill_cursor;
        const int before = stat_pc_value(PC_STAT_UNSPENT_SKILL_POINTS);
        bool ok = false;
        char title[96];
        std::snprintf(title, sizeof title, "%s:", skill_name_str(skill));
        if (raise) {
            if (before <= 0) {
                big_box(msg(136), nullptr, nullptr);
            } else {
                const int result = skill_rank_inc(obj_dude, skill);
                if (result == -3) {
                    big_box(title, msg(132), msg(133));
                } else {
                    ok = result == 0;
                }
            }
        } else {
            // A skill can't be lowered beneath the value in the visit's snapshot: at 45 with a
            // snapshot of 45 the step is refused, and at 47 it is tried. A result of -2 from the
            // rules gives the same message.
            if (skill_value(obj_dude, skill) <= v.snapshot.skills[skill]) {
                big_box(title, msg(134), msg(135));
            } else {
                const int result = skill_rank_dec(obj_dude, skill);
                if (result == -2) {
                    big_box(title, msg(134), msg(135));
                } else {
                    ok = result == 0;
                }
            }
        }
        g_keep.selection = 61 + skill;
        draw_card();
        // Passing the earlier point count lets the counter animate, and only when the step
        // succeeded.
        draw_skills(before, ok);
        refresh_sheet();
        return ok;
    };
    if (held) {
        hold(raise ? 522 : 524, 19.2, true, step);
    } else {
        step();
    }
}

// ---------------------------------------------------------------- dialogs

namespace {

void done_press(int32_t, int32_t) { sound("ib1p1xx1"); }
void done_release(int32_t, int32_t) { sound("ib1lu1x1"); }
void press_2(int32_t, int32_t) { sound("ib2p1xx1"); }

int32_t dialog_window(int x, int y, const Picture& background) {
    const int32_t window =
        win_add(x, y, background.width, background.height, 256, kWindowModal | kWindowOnTop);
    if (window == -1) return -1;
    blit_picture(window, background, 0, 0);
    return window;
}

void dialog_done_button(int32_t window, int x, int y) {
    const Picture& up = g_visit.pictures[kSmallUp];
    // The button sends 500 when it is released, the code each dialog's loop takes as acceptance.
    const int32_t id = win_add_button(window, x, y, up.width, up.height, -1, -1, -1, 500,
                                      up.pixels, g_visit.pictures[kSmallDown].pixels, nullptr,
                                      kButtonTransparent);
    if (id != -1) win_set_button_sounds(id, done_press, done_release);
    // Font 103 stays selected after this call, and name_dialog's text entry measures and draws
    // with it.
    font_select(103);
    draw_text(window, msg(100), x + up.width + 5, y, colour_label());
}

}  // namespace

void name_dialog() {
    Visit& v = g_visit;
    const Picture& background = v.pictures[kNameDialog];
    const int32_t window = dialog_window(17, 0, background);
    if (window == -1) return;
    const Picture& box = v.pictures[kNameBox];
    blit_picture(window, box, std::max(0, (background.width - box.width) / 2), 14);
    dialog_done_button(window, 26, 44);
    char text[64] = {};
    // "None" counts as having no name, so the field opens empty.
    if (std::strcmp(critter_get_pc_name(), "None") != 0) {
        std::snprintf(text, sizeof text, "%s", critter_get_pc_name());
    }
    win_refresh(window);
    const int result =
        CharEditTextEntry(window, 500, text, 11, 23, 19, colour_normal(), 100, 0);
    // A cancelled entry leaves the name alone. An entry erased completely does too, since
    // CharEditTextEntry then leaves the text as it was passed in.
    if (result == 0 && text[0] != '\0') critter_set_pc_name(text);
    win_remove(window);
    redraw_all();
}

void age_dialog() {
    Visit& v = g_visit;
    const Picture& name_plate = v.pictures[kNamePlateUp];
    const Picture& background = v.pictures[kAgeDialog];
    const int32_t window = dialog_window(9 + name_plate.width, 0, background);
    if (window == -1) return;
    dialog_done_button(window, 26, 44);
    const Picture& raise = v.pictures[kAgeRaiseUp];
    const Picture& lower = v.pictures[kAgeLowerUp];
    int32_t id = win_add_button(window, 105, 13, raise.width, raise.height, -1, -1, 501, 503,
                                raise.pixels, v.pictures[kAgeRaiseDown].pixels, nullptr,
                                kButtonTransparent);
    if (id != -1) win_set_button_sounds(id, press_2, nullptr);
    id = win_add_button(window, 19, 13, lower.width, lower.height, -1, -1, 502, 504, lower.pixels,
                        v.pictures[kAgeLowerDown].pixels, nullptr, kButtonTransparent);
    if (id != -1) win_set_button_sounds(id, press_2, nullptr);
    // Steps are written to the character at once so the sheet can follow them; this base value is
    // what Escape or a quit puts back.
    const int age_at_open = stat_base_value(obj_dude, STAT_AGE);
    auto step = [&](bool up) {
        const int age = stat_value(obj_dude, STAT_AGE);
        // The limits of 16 and 35 apply to the effective age, while the step changes the base. At
        // 35 a step up does nothing, and at 34 it gives 35.
        if (up ? age >= 35 : age <= 16) return false;
        const int base = stat_base_value(obj_dude, STAT_AGE);
        stat_base_assign(obj_dude, STAT_AGE, base + (up ? 1 : -1));
        draw_counter_in(window, 55, 10, stat_value(obj_dude, STAT_AGE), age, 1);
        draw_plates();
        draw_stat_rows();
        draw_hit_points();
        refresh_sheet();
        win_refresh(window);
        return true;
    };
    draw_counter_in(window, 55, 10, stat_value(obj_dude, STAT_AGE), 0, 0);
    win_refresh(window);
    for (;;) {
        const uint32_t start = time_now();
        const int32_t code = input_get_event();
        if (code == 27 || QuitRequest != 0) {
            stat_base_assign(obj_dude, STAT_AGE, age_at_open);
            break;
        }
        if (code == 500 || code == 13) {
            if (code == 13) sound("ib1p1xx1");
            break;
        }
        if (code == '+' || code == 78 || code == 328) {
            step(true);
        } else if (code == '-' || code == 74 || code == 336) {
            step(false);
        } else if (code == 501 || code == 502) {
            const bool up = code == 501;
            // Reaching a limit does not end this hold; it runs until the button's release code or
            // a quit. After a quit the outer loop restores the opening age on its next pass.
            hold(up ? 503 : 504, 14.4, false, [&] {
                step(up);
                return true;
            });
        }
        pace(start, 41);
    }
    win_remove(window);
    redraw_all();
}

void sex_dialog() {
    Visit& v = g_visit;
    const Picture& name_plate = v.pictures[kNamePlateUp];
    const Picture& age_plate = v.pictures[kAgePlateUp];
    const Picture& background = v.pictures[kSexDialog];
    const int32_t window =
        dialog_window(9 + name_plate.width + age_plate.width, 0, background);
    if (window == -1) return;
    dialog_done_button(window, 28, 48);
    const Picture& off = v.pictures[kRadioOff];
    const Picture& on = v.pictures[kRadioOn];
    // Reduced to 0 or 1 because it also serves as the index of the radio button to check.
    const int sex_at_open = stat_base_value(obj_dude, STAT_GENDER) != 0 ? 1 : 0;
    int32_t radio[2];
    radio[0] = win_add_button(window, 22, 2, off.width, off.height, -1, -1, 501, -1, off.pixels,
                              on.pixels, nullptr, kButtonToggle);
    radio[1] = win_add_button(window, 71, 3, off.width, off.height, -1, -1, 502, -1, off.pixels,
                              on.pixels, nullptr, kButtonToggle);
    for (int32_t id : radio) {
        if (id != -1) win_set_button_sounds(id, done_press, nullptr);
    }
    win_make_radio_group(2, radio);
    win_set_button_checked(radio[sex_at_open], 1, 0);
    win_refresh(window);
    for (;;) {
        const uint32_t start = time_now();
        const int32_t code = input_get_event();
        if (code == 27 || QuitRequest != 0) {
            stat_base_assign(obj_dude, STAT_GENDER, sex_at_open);
            break;
        }
        if (code == 500 || code == 13) {
            if (code == 13) sound("ib1p1xx1");
            break;
        }
        if (code == 331 || code == 333) {
            // This checks the other radio button; the gender itself is written in the branch for
            // 501 and 502.
            const int other = stat_base_value(obj_dude, STAT_GENDER) != 0 ? 0 : 1;
            win_set_button_checked(radio[other], 1, 1);
        } else if (code == 501 || code == 502) {
            // The codes follow the order of the radio array, so 501 stores 0 and 502 stores 1.
            stat_base_assign(obj_dude, STAT_GENDER, code - 501);
            draw_stat_rows();
            draw_hit_points();
            refresh_sheet();
        }
        pace(start, 41);
    }
    win_remove(window);
    redraw_all();
}

}  // namespace char_edit

using namespace char_edit;

void CharEditDrawCounter(int x, int y, int value, int old_value, int flags) {
    if (g_visit.window == -1) return;
    draw_counter_in(g_visit.window, x, y, value, old_value, flags);
}

int CharEditTextEntry(int32_t window, int32_t accept_code, char* text, int max_length, int x,
                      int y, int text_colour, int background_colour, int flags) {
    max_length = std::clamp(max_length, 0, 255);
    // The start text is read up to max_length characters, so a longer one is shortened. The
    // caller's buffer needs max_length + 1 bytes, because the result is written back with its
    // terminator.
    std::string entry(text, strnlen(text, static_cast<size_t>(max_length)));
    const int height = font_line_height();
    const int bar_width = std::max(1, font_string_width("_") - 4);
    int pass = 0;
    bool bar_on = true;
    int result = 0;
    auto draw = [&] {
        const std::string shown = entry + " ";
        const int width = font_string_width(shown.c_str());
        // Clears room for the widest entry plus the bar, so a deleted letter leaves no trace. The
        // added blank keeps the bar clear of the last letter.
        win_fill_rect(window, x, y, std::max(width, font_max_width() * max_length) + bar_width + 2,
                      height, background_colour);
        draw_text(window, shown.c_str(), x, y, text_colour);
        win_fill_rect(window, x + width, y + 1, bar_width, std::max(1, height - 2),
                      bar_on ? text_colour : background_colour);
        win_refresh(window);
    };
    draw();
    for (;;) {
        const uint32_t start = time_now();
        const int32_t code = input_get_event();
        if (code == accept_code || code == 13) {
            if (code == 13) sound("ib1p1xx1");
            break;
        }
        if (code == 27 || QuitRequest != 0) {
            result = -1;
            break;
        }
        if (code == 8 || code == 339) {
            if (!entry.empty()) entry.pop_back();
            draw();
        } else if (code >= 32 && code <= 122 && static_cast<int>(entry.size()) < max_length) {
            if ((flags & 1) == 0 || CharEditIsNameChar(code)) {
                entry += static_cast<char>(code);
                draw();
            }
        }
        // The bar changes on every third pass, about 123 ms at 41 ms a pass.
        if (++pass % 3 == 0) {
            bar_on = !bar_on;
            draw();
        }
        pace(start, 41);
    }
    // This also runs after a cancel, so a caller must check for -1 before using the text. An empty
    // entry leaves the buffer untouched and, if accepted, still returns 0.
    if (!entry.empty()) std::snprintf(text, static_cast<size_t>(max_length) + 1, "%s", entry.c_str());
    return result;
}
