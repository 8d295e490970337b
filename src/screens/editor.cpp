/*
 * Runs the character sheet as a modal window, both for a new player and for one already in play.
 * CharEditRun sets the visit up, first credits gained levels when in play, then loops: fetch an
 * input code, let handle change the state and redraw, wait out the frame, until handle reports an
 * end and close_sheet puts the game back. g_visit holds what belongs to one visit (window,
 * pictures, snapshot, working tags), g_keep what outlives it (folder, selection, chosen traits).
 * One selection number from 0 to 97 ties mouse areas, keys and the information card together.
 * Cancelling relies on the snapshot taken before anything was changed. The rules near the end work
 * on their arguments alone.
 */
#include "screens/editor.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "game/dialog.h"
#include "game/game.h"
#include "game/gmouse.h"
#include "game/gsound.h"
#include "game/intface.h"
#include "game/main.h"
#include "platform/files/db.h"
#include "platform/memory/debug.h"
#include "platform/text/font_manager.h"
#include "platform/ui/button.h"
#include "platform/ui/input.h"
#include "platform/ui/mouse.h"
#include "platform/ui/window_manager.h"
#include "platform/video/color.h"
#include "platform/video/palette.h"
#include "rules/critter.h"
#include "rules/perk.h"
#include "rules/skill.h"
#include "rules/stat.h"
#include "rules/trait.h"
#include "screens/editor_internal.h"
#include "world/art.h"
#include "world/cycle.h"
#include "world/map.h"
#include "world/object.h"

// A new character may not be finished until this is exactly zero (see char_edit_done_check).
// CharEditSave does not write it.
int32_t char_edit_unspent_points = 5;
// The last level whose skill points were credited. process_levels starts at the level after it, so
// raising it without crediting points loses them.
int32_t char_edit_last_level = 1;
// Stays 1 over visits and saved games until the perk dialog returns 1, so a choice put off is
// offered again at the next visit.
uint8_t char_edit_perk_pending = 0;

namespace char_edit {

// Indexed by picture number, with the interface art number as value: picture 0 is art 170. Code
// elsewhere uses the index, so an entry moved here changes which picture a button gets.
const int kPictureArt[kPictureCount] = {
    170, 175, 176, 181, 182, 183, 184, 185, 186, 187, 188, 189, 190, 191, 192, 193, 194,
    195, 196, 197, 198, 199, 200, 8,   9,   204, 205, 206, 207, 208, 209, 210, 211, 212,
    213, 214, 122, 123, 124, 125, 219, 220, 221, 222, 178, 179, 180, 38,  215, 216};
// The pictures labels are drawn on.
constexpr int kPrivate[] = {2, 6, 7, 10, 11, 25, 44, 45, 46, 47};

// Kept between visits, so the sheet opens again on the same folder and selection; CharEditInit
// resets it.
Persistent g_keep;
// Overwritten as a whole at the start of set_up, so nothing stored here reaches the next visit.
Visit g_visit;

namespace {

constexpr int kDone = 500;
constexpr int kSpare = 501;
constexpr int kCancel = 502;
// Top edges of the seven stat rows, 33 pixels apart. char_edit_area_selection has the same numbers
// in its own table; change both together, or clicks and buttons no longer agree.
constexpr int kStatTop[7] = {37, 70, 103, 136, 169, 202, 235};
// Runs in parallel with kDerivedPictures, both indexed by selection minus 51: selection 53 is
// entry 2, so stat 12 with picture 20.
constexpr int kDerivedStats[10] = {9, 8, 12, 11, 24, 32, 31, 13, 14, 15};
constexpr int kDerivedPictures[10] = {18, 19, 20, 21, 22, 23, 83, 24, 25, 26};

// Channels run from 0 to 31, five bits each, red highest: (31, 18, 8) packs to 31744 + 576 + 8 =
// 32328. A larger channel value would spill into its neighbour.
int rgb(int r, int g, int b) { return color_rgb555_to_index((r << 10) | (g << 5) | b); }


// Gives a pointer into the player's prototype, not a copy, so writing through it changes the
// player. Null when there is no player or no prototype; both snapshot functions test for that.
CritterProtoData* dude_block() {
    Proto* proto = nullptr;
    if (obj_dude == nullptr || proto_ptr(obj_dude->pid, &proto) == -1 || proto == nullptr) {
        return nullptr;
    }
    return &proto->critter.data;
}

// Skips pictures without a handle and blanks each entry afterwards. That lets it run after
// lock_pictures stopped halfway, and a second call unlocks nothing twice.
void release_pictures() {
    for (Picture& picture : g_visit.pictures) {
        if (picture.handle != nullptr) art_unlock_handle(picture.handle);
        picture = Picture {};
    }
    if (g_visit.background.handle != nullptr) art_unlock_handle(g_visit.background.handle);
    g_visit.background = Picture {};
}

// The pixels belong to the art cache and may be used until the handle is unlocked, which
// release_pictures does.
bool lock_picture(int art, Picture* picture) {
    picture->pixels = art_lock_first_frame(art_fid_make(kArtInterface, art, 0, 0, 0),
                                           &picture->handle, &picture->width, &picture->height);
    return picture->pixels != nullptr;
}

// On failure the pictures locked so far stay locked; set_up then calls release_visit, which gives
// them back.
bool lock_pictures(bool creating) {
    if (!lock_picture(creating ? 169 : 177, &g_visit.background)) return false;
    for (int n = 0; n < kPictureCount; ++n) {
        if (!lock_picture(kPictureArt[n], &g_visit.pictures[n])) return false;
    }
    // Labels are drawn into these pictures, so each gets its own copy of the pixels. Drawing on
    // the locked art would change the cached picture that others may share.
    for (int n : kPrivate) {
        Picture& picture = g_visit.pictures[n];
        picture.copy.assign(picture.pixels,
                            picture.pixels + static_cast<size_t>(picture.width) * picture.height);
    }
    return true;
}

// messages_loaded is set as the last step, because msg and release_visit go by it. When the file
// cannot be read the list is closed here, since release_visit will then leave it alone.
bool load_messages() {
    if (!message_init(&g_visit.messages)) return false;
    char path[260];
    std::snprintf(path, sizeof path, "%s%s", "game\\", "editor.msg");
    if (!message_load(&g_visit.messages, path)) {
        message_exit(&g_visit.messages);
        return false;
    }
    g_visit.messages_loaded = true;
    return true;
}

void press_sound_1(int32_t, int32_t) { sound("ib1p1xx1"); }
void release_sound_1(int32_t, int32_t) { sound("ib1lu1x1"); }
void press_sound_3(int32_t, int32_t) { sound("ib3p1xx1"); }

// The press code is sent when the button goes down and the release code when it comes up, with -1
// for no code. The button takes its size from the up picture, so the down picture must be at least
// as large.
int32_t add_button(int x, int y, const Picture& up, const Picture& down, int press, int release,
                   void (*press_sound)(int32_t, int32_t), void (*release_sound)(int32_t, int32_t)) {
    // Prefers the private copy, which carries the drawn label. The cast is there because
    // win_add_button takes pointers to writable pixels.
    uint8_t* up_pixels = up.copy.empty() ? up.pixels : const_cast<uint8_t*>(up.copy.data());
    uint8_t* down_pixels =
        down.copy.empty() ? down.pixels : const_cast<uint8_t*>(down.copy.data());
    const int32_t id = win_add_button(g_visit.window, x, y, up.width, up.height, -1, -1, press,
                                      release, up_pixels, down_pixels, nullptr,
                                      kButtonTransparent);
    if (id != -1) win_set_button_sounds(id, press_sound, release_sound);
    return id;
}

// A button without pictures: it shows nothing and sends its code on release. handle then reads the
// mouse position to find the row that was meant.
void add_area(int x, int y, int width, int height, int code) {
    win_add_button(g_visit.window, x, y, width, height, -1, -1, -1, code, nullptr, nullptr,
                   nullptr, 0);
}

void create_buttons() {
    const Visit& v = g_visit;
    const Picture& small_up = v.pictures[kSmallUp];
    const Picture& small_down = v.pictures[kSmallDown];
    add_button(455, 454, small_up, small_down, -1, kDone, press_sound_1, release_sound_1);
    add_button(343, 454, small_up, small_down, -1, kSpare, press_sound_1, release_sound_1);
    add_button(552, 454, small_up, small_down, -1, kCancel, press_sound_1, release_sound_1);

    // Codes 525 to 534 go to char_edit_area_selection, which has the same origins written into its
    // arithmetic. An area moved here must be moved there too.
    add_area(19, 38, 125, 227, 525);
    add_area(28, 280, 124, 32, 526);
    // The folder list is there for a player in play; a new character has the trait rows in that
    // part of the sheet instead.
    if (!v.creating) add_area(28, 363, 283, 105, 527);
    add_area(191, 41, 122, 110, 528);
    add_area(191, 175, 122, 135, 529);
    add_area(376, 5, 223, 20, 530);
    add_area(370, 27, 223, 195, 531);
    add_area(396, 228, 171, 25, 532);
    if (v.creating) {
        add_area(52, 324, 169, 20, 533);
        add_area(47, 353, 245, 100, 534);
    }

    if (v.creating) {
        const Picture& plus = v.pictures[kPlusUp];
        // These send their code on press, unlike the other buttons, so that holding one down can
        // repeat the change. Code 503 + i raises stat i, 510 + i lowers it, and 518 reports the
        // release.
        for (int i = 0; i < 7; ++i) {
            g_visit.plus_buttons[i] = add_button(149, kStatTop[i], plus, v.pictures[kPlusDown],
                                                 503 + i, 518, press_sound_1, nullptr);
            // One pixel less than the height of the plus picture, so the two buttons share a
            // border row.
            g_visit.minus_buttons[i] = add_button(149, kStatTop[i] + plus.height - 1, v.pictures[kMinusUp],
                       v.pictures[kMinusDown], 510 + i, 518, press_sound_1, nullptr);
        }
        const Picture& name = v.pictures[kNamePlateUp];
        const Picture& age = v.pictures[kAgePlateUp];
        add_button(9, 0, name, v.pictures[kNamePlateDown], -1, 517, press_sound_3, nullptr);
        // The plates are set side by side by adding up the widths of those before, so pictures of
        // another width still join without a gap.
        add_button(9 + name.width, 0, age, v.pictures[kAgePlateDown], -1, 519, press_sound_3,
                   nullptr);
        add_button(9 + name.width + age.width, 0, v.pictures[kSexPlateUp],
                   v.pictures[kSexPlateDown], -1, 520, press_sound_3, nullptr);
        const Picture& tag = v.pictures[kTagOff];
        // Skill k sends 536 + k, which handle turns back into k. The buttons are kept so that
        // plus_minus can press them from the keyboard.
        for (int k = 0; k < 18; ++k) {
            g_visit.tag_buttons[k] = add_button(347, 26 + k * tag.height, tag, v.pictures[kTagOn], -1, 536 + k,
                       press_sound_1, nullptr);
        }
        const Picture& trait = v.pictures[kTraitOff];
        for (int k = 0; k < 16; ++k) {
            // Two columns of eight: trait 9 lands in the right column at x 298, row 1. The code is
            // 555 + k, so the range ends at 570.
            const int x = k < 8 ? 23 : 298;
            g_visit.trait_buttons[k] = add_button(x, 352 + (k % 8) * (trait.height + 2), trait, v.pictures[kTraitOn], -1,
                       555 + k, press_sound_1, nullptr);
        }
    } else {
        // One area covers all three folder tabs; handle tells them apart by the mouse's x.
        add_area(11, 327, 306, 33, 535);
        const Picture& up = v.pictures[kScrollUpUp];
        g_visit.scroll_up_button = add_button(317, 364, up, v.pictures[kScrollUpDown], -1, 17000,
                                              press_sound_1, nullptr);
        g_visit.scroll_down_button =
            add_button(317, 365 + up.height, v.pictures[kScrollDownUp],
                       v.pictures[kScrollDownDown], -1, 17001, press_sound_1, nullptr);
        place_slider_buttons();
    }
}

}  // namespace

// The middle label depends on the mode: message 101 for a new character, 103 in play. Font 103
// stays selected afterwards, so callers must select their own before drawing other text.
void draw_frame_labels() {
    Visit& v = g_visit;
    font_select(103);
    draw_text(v.window, msg(100), 475, 454, colour_label());
    draw_text(v.window, msg(102), 571, 454, colour_label());
    draw_text(v.window, msg(v.creating ? 101 : 103), 363, 454, colour_label());
}

namespace {

// Works from any stage of a failed set_up as well as from a full visit, because each part is
// tested or emptied on its own. The window goes before the pictures its buttons were made from.
// Snapshot, font and the flags stay, since close_sheet still needs them.
void release_visit() {
    Visit& v = g_visit;
    if (v.window != -1) win_remove(v.window);
    v.window = -1;
    v.scroll_up_button = v.scroll_down_button = -1;
    v.slider_plus_button = v.slider_minus_button = -1;
    release_pictures();
    v.karma_vars.clear();
    v.karma_titles.clear();
    if (v.messages_loaded) message_exit(&v.messages);
    v.messages_loaded = false;
}

// Needs v.creating to be set already, as count_tags_left depends on the mode.
void read_tags_and_traits() {
    Visit& v = g_visit;
    skill_get_tags(v.tags, 4);
    // Anything out of range becomes -1, the one value the counting functions take for an empty
    // slot.
    for (int32_t& tag : v.tags) {
        if (tag < 0 || tag >= 18) tag = -1;
    }
    count_tags_left();
    int first = -1;
    int second = -1;
    trait_get_pair(&first, &second);
    // The same for traits: 0 is a real trait, so an empty slot has to be -1.
    g_keep.traits[0] = first >= 0 && first < 16 ? first : -1;
    g_keep.traits[1] = second >= 0 && second < 16 ? second : -1;
    count_free_traits();
}

// The order matters: the visit is cleared first, then the snapshot is taken while the player is
// still untouched, and the old font is noted before anything selects another. Whatever is stopped
// here (map, colour cycling) is started again on failure below or in close_sheet.
bool set_up(bool creating) {
    Visit& v = g_visit;
    v = Visit {};
    v.creating = creating;
    v.snapshot = char_edit_take_snapshot();
    v.font = font_get_current();
    // Puts the slider beside the remembered skill: with a line height of 10 and skill 3 it is 27 +
    // 11 * 3 = 60.
    g_keep.slider_y = 27 + (line_height_of(101) + 1) * g_keep.skill_cursor;
    read_tags_and_traits();
    if (!creating) v.map_was_running = map_pause_background();
    cycle_disable();
    gmouse_set_cursor(1);
    // Stops at the first failure, so later loads are not tried; ok then leads to the common
    // clean-up.
    bool ok = load_messages() && lock_pictures(creating);
    if (ok) ok = CharEditLoadKarmaVars() == 0 && CharEditLoadKarmaTitles() == 0;
    if (ok) {
        v.window = win_add(0, 0, 640, 480, 256, kWindowModal | kWindowOnTop);
        ok = v.window != -1;
    }
    if (!ok) {
        release_visit();
        if (v.map_was_running) map_resume_background();
        cycle_enable();
        font_select(v.font);
        return false;
    }
    // Set once the window exists. From here char_edit_window reports it, and restoring a snapshot
    // also refreshes the working tags and traits.
    v.running = true;
    blit_picture(v.window, v.background, 0, 0);
    create_buttons();
    draw_plates();
    redraw_all();
    v.indicators_were_on = intface_indicators_off();
    return true;
}

// Counts different perks, not ranks: one perk at rank 3 counts once.
int perks_held() {
    int held = 0;
    for (int p = 0; p < kPerkCount; ++p) {
        if (perk_get_rank(obj_dude, p) > 0) ++held;
    }
    return held;
}

// Runs after set_up, so the snapshot predates the credited points. Cancelling therefore takes back
// both the points and the processed level, and the next visit credits them again.
void process_levels() {
    const int level = stat_pc_value(PC_STAT_LEVEL);
    if (level != char_edit_last_level && level < 100) {
        // Goes through the levels one by one, so several gained since the last visit are all paid:
        // from 3 to 6 it credits 4, 5 and 6. The total is read back on each turn, which makes the
        // sums add up and applies the cap of 99 every time.
        for (int l = char_edit_last_level + 1; l <= level; ++l) {
            const int points = char_edit_level_points(
                stat_pc_value(PC_STAT_UNSPENT_SKILL_POINTS),
                stat_base_value(obj_dude, STAT_INTELLIGENCE), perk_get_rank(obj_dude, 18),
                trait_is_chosen(14), trait_is_chosen(15));
            stat_pc_set(PC_STAT_UNSPENT_SKILL_POINTS, points);
            if (char_edit_level_gives_perk(l, perks_held(), trait_is_chosen(14))) {
                char_edit_perk_pending = 1;
            }
        }
    }
    bool keep_level = false;
    // May also be set from an earlier visit or a loaded game, without a new level now.
    if (char_edit_perk_pending != 0) {
        // Shows the first folder at its first line before the dialog opens over the sheet.
        g_keep.folder = 0;
        g_keep.selection = 10;
        redraw_all();
        const int result = CharEditPerkDialog();
        // A result of 0 leaves the flag set, so the choice comes back at the next visit.
        if (result == 1) {
            char_edit_perk_pending = 0;
        } else if (result == -1) {
            debug_printf("\n *** Error running perks dialog! ***\n");
            keep_level = true;
        }
    }
    // The limit keeps the stored level within 1 to 99, the range CharEditLoad accepts.
    if (!keep_level && level < 100) char_edit_last_level = level;
    // The chosen perk may have changed what the secondary stats are built from, so they are worked
    // out again before the sheet is redrawn.
    if (obj_dude != nullptr) stat_derive_secondary(obj_dude);
    redraw_all();
}


void refuse(int title, int body) {
    sound("iisxxxx1");
    const char* lines[1] = {msg(body)};
    dialog_out(msg(title), lines, 1, 192, 126, colour_box(), nullptr,
               colour_box(), 0);
}

// Done in creation mode: true when the sheet may close.
bool creation_done() {
    // Checks the sum of base and bonus, so a stat of 9 with a bonus of 2 counts as 11 and is
    // refused.
    int stats[7];
    for (int i = 0; i < 7; ++i) {
        stats[i] = stat_base_value(obj_dude, i) + stat_bonus_value(obj_dude, i);
    }
    switch (char_edit_done_check(char_edit_unspent_points, g_visit.tags_left, stats,
                                 critter_get_pc_name())) {
        case 1:
            refuse(118, 119);
            return false;
        case 2:
            refuse(142, 143);
            return false;
        case 3:
            refuse(157, 158);
            return false;
        // The default name is a question rather than a refusal: answering yes (1) closes the sheet
        // with that name.
        case 4: {
            const char* lines[1] = {msg(161)};
            return dialog_out(msg(160), lines, 1, 192, 126, colour_box(), nullptr,
                              colour_box(), kDialogYesNo) == 1;
        }
        default:
            return true;
    }
}

// Used for both endings. release_visit must come first so that the screen below is free to redraw,
// and running is cleared last because char_edit_restore_snapshot tests it.
void close_sheet(bool cancelled) {
    Visit& v = g_visit;
    release_visit();
    intface_redraw();
    if (v.map_was_running) map_resume_background();
    cycle_enable();
    gmouse_set_cursor(1);
    font_select(v.font);
    // A new character's tags and traits live in the working copies until now and are written to
    // the player here. On a cancel the snapshot, restored further down, overwrites them again.
    if (v.creating) {
        skill_set_tags(v.tags, 3);
        trait_set_pair(g_keep.traits[0], g_keep.traits[1]);
        g_keep.selection = 0;
        // Fills up the hit points of the new character by a large amount. It comes before the
        // restore, which sets the earlier hit points again after a cancel.
        if (obj_dude != nullptr) critter_hp_change(obj_dude, 1000);
    }
    if (v.indicators_were_on) intface_indicators_on();
    if (cancelled) char_edit_restore_snapshot(v.snapshot);
    // Cleared after a cancel too: having opened the sheet is enough to answer the level notice.
    if (critter_pc_flag_test(PC_FLAG_LEVEL_UP_PENDING)) {
        critter_pc_flag_clear(PC_FLAG_LEVEL_UP_PENDING);
    }
    intface_update_hit_points(0);
    v.running = false;
}

// The selection moves inside the folder list: Up on the first visible line
// scrolls up, Down goes on only while the next line exists and scrolls on the
// ninth.
void folder_step(int direction) {
    // Selection 10 is the first visible line and folder_top the list index shown there, so top +
    // line is the index of the selected entry.
    int& selection = g_keep.selection;
    const int line = selection - 10;
    const int top = g_visit.folder_top[g_keep.folder];
    if (direction < 0) {
        if (line == 0) {
            if (top > 0) CharEditScrollFolder(-1);
        } else {
            --selection;
        }
    } else {
        if (top + line + 1 >= g_visit.folder_lines) return;
        // On the ninth line the list moves and the selection number stays; the selected entry
        // still advances by one because top grows.
        if (line >= 8) {
            CharEditScrollFolder(1);
        } else {
            ++selection;
        }
    }
}

// '+' / '-' on the selected item.
void plus_minus(bool raise) {
    // In creation the keys press the on-screen buttons, so keyboard and mouse go through the same
    // code. A selection with nothing to change is ignored.
    const int selection = g_keep.selection;
    if (selection >= 0 && selection <= 6 && g_visit.creating) {
        win_press_button(raise ? g_visit.plus_buttons[selection] : g_visit.minus_buttons[selection]);
    } else if (selection >= 61 && selection <= 78) {
        // A tag is on or off, so plus and minus both press the same toggle here, as they do for
        // traits below.
        if (g_visit.creating) {
            win_press_button(g_visit.tag_buttons[selection - 61]);
        } else {
            // skill_slider_step is told no skill, so the cursor has to be set before the call.
            g_keep.skill_cursor = selection - 61;
            skill_slider_step(raise, false);
        }
    } else if (selection >= 82 && selection <= 97 && g_visit.creating) {
        win_press_button(g_visit.trait_buttons[selection - 82]);
    }
}

// One input code; true when the sheet closes (result set).
bool handle(int code, int32_t* result) {
    // The order of the tests counts: codes that end or interrupt the sheet return first, then come
    // those of the current mode, and last those common to both. A code that gets through to the
    // end causes a full redraw, even if no branch took it.
    Visit& v = g_visit;
    const bool creating = v.creating;
    if (code == kDone || code == 13 || code == 'D' || code == 'd') {
        // A click already played its sound through the button; a key has to play it here.
        if (code != kDone) sound("ib1p1xx1");
        if (!creating || creation_done()) {
            if (creating) {
                // Only for an accepted new character: the art is picked once the choices are
                // final, and the screen goes black before the window is removed.
                proto_player_pick_art();
                palette_fade(palette_black());
            }
            *result = 0;
            return true;
        }
        redraw_all();
        return false;
    }
    // Asks whether to quit but does not close the sheet itself. Once QuitRequest is set, the next
    // pass ends it through the branch below.
    if (code == 17 || code == 24 || code == 324) {
        game_quit_with_confirm();
        return false;
    }
    // A quit request counts as a cancel whatever the code is, even -1, so the player's earlier
    // state is restored.
    if (code == kCancel || code == 27 || code == 'C' || code == 'c' || QuitRequest != 0) {
        *result = 1;
        return true;
    }
    if (code == 390) {
        screendump_take();
        return false;
    }
    if (creating) {
        if (code == 517 || code == 'N' || code == 'n') {
            name_dialog();
        } else if (code == 519 || code == 'A' || code == 'a') {
            age_dialog();
        } else if (code == 520 || code == 'S' || code == 's') {
            sex_dialog();
        } else if (code >= 503 && code <= 509) {
            stat_button_held(code - 503, true);
        } else if (code >= 510 && code <= 516) {
            stat_button_held(code - 510, false);
        } else if (code >= 536 && code <= 553) {
            toggle_tag(code - 536);
        } else if (code >= 555 && code <= 570) {
            toggle_trait(code - 555);
        }
    } else {
        // The tabs are told apart at x 111 and 208: x 150 is folder 1. The selections do not
        // follow folder order, since folder 1 has 42 and folder 2 has 41.
        if (code == 535) {
            int32_t x = 0;
            int32_t y = 0;
            mouse_read_position(&x, &y);
            sound("ib3p1xx1");
            if (x < 111) {
                g_keep.folder = 0;
                g_keep.selection = 40;
            } else if (x < 208) {
                g_keep.folder = 1;
                g_keep.selection = 42;
            } else {
                g_keep.folder = 2;
                g_keep.selection = 41;
            }
        } else if (code == 17000) {
            CharEditScrollFolder(-1);
        } else if (code == 17001) {
            CharEditScrollFolder(1);
        } else if (code == 521 || code == 523) {
            skill_slider_step(code == 521, true);
        }
    }
    if (code >= 525 && code <= 534) {
        int32_t x = 0;
        int32_t y = 0;
        mouse_read_position(&x, &y);
        // The current selection is passed in as the answer for a click between rows. A click on
        // the skill list also moves the skill cursor through the pointer.
        g_keep.selection = char_edit_area_selection(code, x, y, creating, line_height_of(101),
                                                    g_keep.selection, &g_keep.skill_cursor);
    } else if (code == 9) {
        const int before = g_keep.folder;
        g_keep.selection = char_edit_tab_selection(g_keep.selection, creating, &g_keep.folder);
        // A folder reached by Tab starts at its top. When the folder stays the same its scroll
        // position is kept.
        if (g_keep.folder != before) g_visit.folder_top[g_keep.folder] = 0;
    } else if (code == 328 || code == 336) {
        const int direction = code == 328 ? -1 : 1;
        // Selections 10 to 42 belong to the scrolling list, which needs folder_step; the others
        // wrap within their group.
        if (g_keep.selection >= 10 && g_keep.selection <= 42) {
            if (!creating) folder_step(direction);
        } else {
            g_keep.selection = char_edit_step_selection(g_keep.selection, direction);
            if (g_keep.selection >= 61 && g_keep.selection <= 78) {
                g_keep.skill_cursor = g_keep.selection - 61;
            }
        }
    } else if (code == '+' || code == 333 || (code == 78 && !creating)) {
        plus_minus(true);
    } else if (code == '-' || code == 331 || code == 74) {
        plus_minus(false);
    }
    // Whatever changed the selection above, the slider buttons are moved to the selected skill
    // before the redraw.
    if (!creating && g_keep.selection >= 61 && g_keep.selection <= 78) {
        g_keep.skill_cursor = g_keep.selection - 61;
        place_slider_buttons();
    }
    redraw_all();
    return false;
}

}  // namespace

// ---------------------------------------------------------------- shared helpers

int line_height_of(int font) {
    // Fonts are a global choice, so the one in use is put back and callers can measure in the
    // middle of drawing.
    const int old = font_get_current();
    font_select(font);
    const int height = font_line_height();
    font_select(old);
    return height;
}

int colour_normal() { return rgb(0, 31, 0); }
int colour_highlight() { return rgb(31, 31, 11); }
int colour_tagged() { return rgb(20, 31, 20); }
int colour_tagged_highlight() { return rgb(31, 31, 31); }
int colour_dim() { return rgb(0, 15, 0); }
int colour_dim_highlight() { return rgb(18, 18, 6); }
int colour_warning() { return rgb(31, 0, 0); }
int colour_label() { return rgb(28, 28, 20); }
int colour_label_dim() { return rgb(14, 14, 8); }
int colour_box() { return rgb(31, 18, 8); }

// Gives an empty string for an unknown number or before the messages are loaded, so callers can
// draw the result without a test.
const char* msg(int number) {
    MessageListItem item {};
    item.number = number;
    if (!g_visit.messages_loaded || !message_search(&g_visit.messages, &item)) return "";
    return item.text;
}

void sound(const char* name) { gsound_play_sfx_file(name); }

// Clips pixel by pixel against both source and window: at x = -3 with width 10, source columns 3
// to 9 land in window columns 0 to 6. Every pixel in range is copied, colour 0 included, so
// nothing is transparent.
void blit(int32_t window, const uint8_t* pixels, int src_width, int src_height, int sx, int sy,
          int width, int height, int x, int y) {
    uint8_t* buffer = win_get_buf(window);
    const int pitch = win_get_width(window);
    const int rows = win_get_height(window);
    if (buffer == nullptr || pixels == nullptr) return;
    for (int row = 0; row < height; ++row) {
        const int from_y = sy + row;
        const int to_y = y + row;
        if (from_y < 0 || from_y >= src_height || to_y < 0 || to_y >= rows) continue;
        for (int col = 0; col < width; ++col) {
            const int from_x = sx + col;
            const int to_x = x + col;
            if (from_x < 0 || from_x >= src_width || to_x < 0 || to_x >= pitch) continue;
            buffer[to_y * pitch + to_x] = pixels[from_y * src_width + from_x];
        }
    }
}

// Takes the private copy where there is one, so that labels drawn on the picture show.
void blit_picture(int32_t window, const Picture& picture, int x, int y) {
    const uint8_t* pixels = picture.copy.empty() ? picture.pixels : picture.copy.data();
    blit(window, pixels, picture.width, picture.height, 0, 0, picture.width, picture.height, x, y);
}

// Uses the font selected by the caller. A line that would cross the lower edge is dropped whole,
// while one too wide is limited to the pixels left in the row, as a longer one would run on into
// the next row.
void draw_text(int32_t window, const char* text, int x, int y, int colour) {
    uint8_t* buffer = win_get_buf(window);
    const int pitch = win_get_width(window);
    const int rows = win_get_height(window);
    if (buffer == nullptr || text == nullptr || x < 0 || y < 0 || x >= pitch ||
        y + font_line_height() > rows) {
        return;
    }
    font_draw(buffer + y * pitch + x, text, pitch - x, pitch, colour);
}

// Source and target have the same coordinates because the background lies at 0, 0 in the window.
// Call it before drawing text again, or the new text lies over the old.
void restore_background(int x, int y, int width, int height) {
    const Picture& background = g_visit.background;
    blit(g_visit.window, background.pixels, background.width, background.height, x, y, width,
         height, x, y);
}

void refresh_sheet() { win_refresh(g_visit.window); }

void pace(uint32_t start, uint32_t ms) {
    const uint32_t spent = time_elapsed_since(start);
    // The test also protects the unsigned subtraction, which would otherwise wrap to a huge wait
    // after a slow pass. With 41 allowed and 15 spent it waits 26.
    if (spent < ms) input_idle_wait(ms - spent);
}

// Counts empty slots from the end and stops at the first used one, so tags must be packed to the
// front. In creation one of the four slots is held back: tags 2, 5, -1, -1 leave 2 - 1 = 1 to
// choose. With all four used the result would be -1, hence the floor at zero.
void count_tags_left() {
    Visit& v = g_visit;
    int free = 0;
    for (int slot = 3; slot >= 0 && v.tags[slot] == -1; --slot) ++free;
    if (v.creating) free -= 1;
    v.tags_left = std::max(0, free);
}

// The same count from the end without a slot held back: traits 4, -1 leave one free.
void count_free_traits() {
    int free = 0;
    for (int slot = 1; slot >= 0 && g_keep.traits[slot] == -1; --slot) ++free;
    g_visit.free_traits = free;
}

// The card of the current selection.
void card_for_selection(Card* card) {
    // Folder lines and traits have no text here: their card is the record already stored in
    // g_visit, which must be up to date before the card is drawn.
    const int s = g_keep.selection;
    const bool creating = g_visit.creating;
    *card = Card {};
    // Turns a null text into an empty one, since building a std::string from null is undefined.
    auto set = [&](int picture, const char* title, const char* description) {
        card->picture = picture;
        card->title = title != nullptr ? title : "";
        card->description = description != nullptr ? description : "";
    };
    if (s >= 0 && s <= 6) {
        set(stat_image_num(s), stat_name_str(s), stat_desc_str(s));
    } else if (s == 7) {
        if (creating) {
            set(7, msg(120), msg(121));
        } else {
            set(7, stat_pc_name_str(PC_STAT_LEVEL), stat_pc_desc_str(PC_STAT_LEVEL));
        }
    } else if (s == 8) {
        set(8, stat_pc_name_str(PC_STAT_EXPERIENCE), stat_pc_desc_str(PC_STAT_EXPERIENCE));
    } else if (s == 9) {
        set(9, msg(122), msg(123));
    } else if ((s >= 10 && s <= 42) || (s >= 82 && s <= 97)) {
        *card = g_visit.record;
    } else if (s == 43) {
        set(stat_image_num(STAT_MAX_HIT_POINTS), msg(300), stat_desc_str(STAT_MAX_HIT_POINTS));
    } else if (s >= 44 && s <= 50) {
        set(11 + (s - 44), msg(312 + (s - 44)), msg(400 + (s - 44)));
    } else if (s >= 51 && s <= 60) {
        const int stat = kDerivedStats[s - 51];
        set(kDerivedPictures[s - 51], stat_name_str(stat), stat_desc_str(stat));
    } else if (s >= 61 && s <= 78) {
        const int skill = s - 61;
        set(skill_image_num(skill), skill_name_str(skill), skill_desc_str(skill));
        char suffix[128];
        // The skill's starting value and the stats it depends on, shown in small type beside the
        // title.
        std::snprintf(suffix, sizeof suffix, "%s %d%% %s", msg(137), skill_base(skill),
                      skill_attr_str(skill));
        card->suffix = suffix;
    } else if (s == 79) {
        set(27, msg(creating ? 144 : 130), msg(creating ? 145 : 131));
    } else if (s == 80) {
        set(27, msg(150), msg(151));
    } else if (s == 81) {
        set(27, msg(146), msg(147));
    }
}

// Lets the text run over the light left part of a picture. Columns are searched from the left for
// the first pixel darker than intensity 2, and the text stops 8 pixels before it: base 136 and
// column 60 give 188. Without a dark pixel, or without the picture, column 150 is assumed, giving
// 278.
int card_wrap_width(int picture, int base) {
    CacheEntry* handle = nullptr;
    int width = 0;
    int height = 0;
    const unsigned char* pixels =
        art_lock_first_frame(art_fid_make(kArtSkilldex, picture, 0, 0, 0), &handle, &width, &height);
    int column = 150;
    if (pixels != nullptr) {
        for (int x = 0; x < width && column == 150; ++x) {
            for (int y = 0; y < height; ++y) {
                if (color_index_intensity(pixels[y * width + x]) < 2) {
                    column = x;
                    break;
                }
            }
        }
        art_unlock_handle(handle);
    }
    return base + std::max(0, column - 8);
}

// The last_* values and shown belong to the caller, so each place that shows cards remembers its
// own. The sound marks a change of card; the first card is silent, and so is drawing the same one
// again.
void draw_card_at(const CardPlace& place, const Card& card, int* last_picture,
                  std::string* last_title, bool* shown, int* wrap_out) {
    if ((card.picture != *last_picture || card.title != *last_title) && *shown) {
        sound("isdxxxx1");
    }
    *last_picture = card.picture;
    *last_title = card.title;
    *shown = true;
    // The picture.
    CacheEntry* handle = nullptr;
    int width = 0;
    int height = 0;
    const unsigned char* pixels = art_lock_first_frame(
        art_fid_make(kArtSkilldex, card.picture, 0, 0, 0), &handle, &width, &height);
    if (pixels != nullptr) {
        blit(place.window, pixels, width, height, 0, 0, width, height, place.picture_x,
             place.picture_y);
        art_unlock_handle(handle);
    }
    const int colour = colour_normal();
    font_select(102);
    draw_text(place.window, card.title.c_str(), place.x, place.title_y, colour);
    // Height and width are measured while the title font is still selected, because the suffix
    // switches to the smaller one.
    const int title_height = font_line_height();
    const int title_width = font_string_width(card.title.c_str());
    if (!card.suffix.empty()) {
        font_select(101);
        // Shifted down by the difference in font heights, so the suffix ends level with the
        // title's lower edge.
        draw_text(place.window, card.suffix.c_str(), place.x + title_width + 8,
                  place.title_y + title_height - font_line_height(), colour);
    }
    const int rule_y = place.title_y + title_height + 1;
    win_draw_line(place.window, place.x, rule_y, place.rule_end, rule_y, colour);
    win_draw_line(place.window, place.x, rule_y + 2, place.rule_end, rule_y + 2, colour);
    // The description, word-wrapped.
    font_select(101);
    const int wrap = card_wrap_width(card.picture, place.base_wrap);
    if (wrap_out != nullptr) *wrap_out = wrap;
    const int step = font_line_height() + 1;
    int y = place.text_y;
    std::string line;
    std::string word;
    const std::string& text = card.description;
    // Draws the collected line and moves down by one step; it reads line and y by reference.
    auto flush = [&] {
        draw_text(place.window, line.c_str(), place.x, y, colour);
        y += step;
        line.clear();
    };
    // Goes one place past the end and treats it as a space, so the last word is finished like the
    // others.
    for (size_t n = 0; n <= text.size(); ++n) {
        const char c = n < text.size() ? text[n] : ' ';
        if (c != ' ' && c != '\n') {
            word += c;
            continue;
        }
        if (!word.empty()) {
            const std::string joined = line.empty() ? word : line + " " + word;
            // Breaks only when the line already holds something. A single word wider than the
            // limit therefore gets a line of its own instead of an empty line before it.
            if (!line.empty() && font_string_width(joined.c_str()) > wrap) {
                flush();
                line = word;
            } else {
                line = joined;
            }
            word.clear();
        }
        // A line break with nothing collected adds no height, so blank lines in the text are
        // dropped.
        if (c == '\n' && !line.empty()) flush();
    }
    if (!line.empty()) flush();
}

// Erases the whole card area first, as a shorter text would leave parts of the last one standing.
void draw_card() {
    Visit& v = g_visit;
    restore_background(348, 272, 640 - 348, 450 - 272);
    Card card;
    card_for_selection(&card);
    const CardPlace place {v.window, 348, 613, 272, 315, 484, 309, 136};
    draw_card_at(place, card, &v.last_card_picture, &v.last_card_title, &v.card_shown,
                 &v.card_wrap);
}

}  // namespace char_edit

using namespace char_edit;

// ---------------------------------------------------------------- entry points

void CharEditInit() {
    char_edit_unspent_points = 5;
    char_edit_last_level = 1;
    char_edit_perk_pending = 0;
    g_keep = Persistent {};
    // An empty trait slot is -1; the zero of a cleared snapshot would mean trait 0.
    g_visit.snapshot.traits[0] = -1;
    g_visit.snapshot.traits[1] = -1;
}

// Sets back the creation points and the processed level, and leaves the folder and selection kept
// in g_keep alone.
void CharEditResetPlayer() {
    char_edit_unspent_points = 5;
    char_edit_last_level = 1;
}

// Returns 0 when the sheet was accepted, 1 when it was cancelled or ended by a quit request, and
// -1 when it could not be opened. After -1 there is nothing to close, since set_up has cleaned up
// after itself.
int32_t CharEditRun(bool creating) {
    if (obj_dude == nullptr || !set_up(creating)) {
        debug_printf("\n ** Error loading character editor data! **\n");
        return -1;
    }
    if (!creating) process_levels();
    int32_t result = 1;
    for (;;) {
        const uint32_t start = time_now();
        const int32_t code = input_get_event();
        // With a quit request the handler is called even without input, otherwise the loop would
        // wait for a key before ending.
        if (code != -1 || QuitRequest != 0) {
            if (handle(code, &result)) break;
        }
        // Holds the loop to about 24 passes a second.
        pace(start, 41);
    }
    close_sheet(result == 1);
    return result;
}

// An integer, then a byte; CharEditLoad reads them in the same order, so a change here needs the
// same change there.
int CharEditSave(File* file) {
    if (db_write_int(file, char_edit_last_level) == -1) return -1;
    if (db_write_byte(file, char_edit_perk_pending) == -1) return -1;
    return 0;
}

int CharEditLoad(File* file) {
    int32_t level = 0;
    uint8_t pending = 0;
    // Reads into locals first, so a short file or a bad level leaves the current values as they
    // were.
    if (db_read_int(file, &level) == -1 || db_read_byte(file, &pending) == -1) return -1;
    if (level < 1 || level > 99) {
        debug_printf("\nCharEditLoad: bad last processed level %d\n", level);
        return -1;
    }
    char_edit_last_level = level;
    // Any non-zero byte becomes 1, so the flag compares equal in snapshots.
    char_edit_perk_pending = pending != 0 ? 1 : 0;
    return 0;
}

// Cuts the name at its first dot: "a.b.txt" with "gcd" gives "a.gcd". The result always ends
// within size, and a long name is shortened rather than its extension.
char* CharEditReplaceExt(char* destination, size_t size, const char* name, const char* extension) {
    if (destination == nullptr || size == 0) return destination;
    const char* dot = std::strchr(name, '.');
    size_t length = dot != nullptr ? static_cast<size_t>(dot - name) : std::strlen(name);
    const size_t tail = std::strlen(extension) + 1;  // '.' and the extension
    // Room is needed for the dot, the extension and the end mark. If even those do not fit, the
    // result is an empty string.
    if (tail + 1 > size) {
        destination[0] = '\0';
        return destination;
    }
    // With size 8 and "txt" the tail is 4, so 3 characters of the name remain: 3 + 1 + 3 and the
    // end mark fill 8 bytes.
    length = std::min(length, size - 1 - tail);
    // memmove, because destination and name may be the same buffer.
    std::memmove(destination, name, length);
    destination[length] = '.';
    std::memcpy(destination + length + 1, extension, tail);  // with its end
    return destination;
}

bool CharEditIsNameChar(int c) {
    // std::isalnum is undefined for values outside the unsigned char range other than EOF, so
    // those are turned away first.
    if (c < 0 || c > 255) return false;
    if (std::isalnum(c) != 0) return true;
    // The test for 0 is needed because strchr also finds the end mark of its string.
    return c != 0 && std::strchr("#@!$`'~^&()-_=[]{}", c) != nullptr;
}

// The buffer must hold 13 bytes: the largest value gives "2147,483,647" and its end mark. A
// negative value gives an empty string.
char* CharEditFormatThousands(int32_t value, char* buffer) {
    buffer[0] = '\0';
    if (value < 0) return buffer;
    // Handled apart, as the loop below skips leading zeros and would write nothing.
    if (value == 0) {
        std::strcpy(buffer, "0");
        return buffer;
    }
    // Values of ten million and more keep the leading quotient whole.
    static constexpr int32_t kDivisors[] = {1000000, 100000, 10000, 1000, 100, 10, 1};
    bool started = false;
    char* out = buffer;
    for (int32_t divisor : kDivisors) {
        const int32_t quotient = value / divisor;
        // Once a digit is out, zeros count too: 1005 gives "1," and then "005". 12345 starts at
        // the divisor 10000 and becomes "12,345".
        if (quotient != 0 || started) {
            out += std::sprintf(out, "%d", quotient);
            started = true;
            if (divisor == 1000000 || divisor == 1000) *out++ = ',';
        }
        value -= quotient * divisor;
    }
    *out = '\0';
    return buffer;
}

// ---------------------------------------------------------------- snapshot

bool CharEditSnapshot::operator==(const CharEditSnapshot& other) const {
    // The record is compared as raw bytes, the name only up to its end mark. Skill values take
    // part here although restoring does not write them back.
    return std::memcmp(&block, &other.block, sizeof block) == 0 &&
           hit_points == other.hit_points && std::strcmp(name, other.name) == 0 &&
           last_level == other.last_level &&
           std::equal(std::begin(perks), std::end(perks), std::begin(other.perks)) &&
           perk_pending == other.perk_pending &&
           unspent_skill_points == other.unspent_skill_points &&
           std::equal(std::begin(tags), std::end(tags), std::begin(other.tags)) &&
           std::equal(std::begin(traits), std::end(traits), std::begin(other.traits)) &&
           std::equal(std::begin(skills), std::end(skills), std::begin(other.skills));
}

// Starts from zeros, so without a player the record, hit points and skills stay zero instead of
// undefined.
CharEditSnapshot char_edit_take_snapshot() {
    CharEditSnapshot s {};
    if (const CritterProtoData* block = dude_block()) s.block = *block;
    s.hit_points = obj_dude != nullptr ? critter_hp(obj_dude) : 0;
    // Cuts a name that is too long and still ends it properly.
    std::snprintf(s.name, sizeof s.name, "%s", critter_get_pc_name());
    s.last_level = char_edit_last_level;
    for (int p = 0; p < kPerkCount; ++p) s.perks[p] = perk_get_rank(obj_dude, p);
    s.perk_pending = char_edit_perk_pending;
    s.unspent_skill_points = stat_pc_value(PC_STAT_UNSPENT_SKILL_POINTS);
    skill_get_tags(s.tags, 4);
    trait_get_pair(&s.traits[0], &s.traits[1]);
    for (int k = 0; k < 18; ++k) s.skills[k] = obj_dude != nullptr ? skill_value(obj_dude, k) : 0;
    return s;
}

// Perks are brought back first and the record copied after them, so the saved stats have the last
// word over anything the perk calls changed. Hit points come last, once the secondary stats are
// worked out again.
void char_edit_restore_snapshot(const CharEditSnapshot& s) {
    for (int p = 0; p < kPerkCount; ++p) {
        while (perk_get_rank(obj_dude, p) > s.perks[p]) {
            // Stops when the rank cannot be changed; without this the loop would never end.
            if (perk_sub(obj_dude, p) != 0) break;
        }
        while (perk_get_rank(obj_dude, p) < s.perks[p]) {
            if (perk_add_checked(obj_dude, p) != 0) break;
        }
    }
    if (CritterProtoData* block = dude_block()) critter_copy_pc_block(block, &s.block);
    critter_set_pc_name(s.name);
    char_edit_last_level = s.last_level;
    char_edit_perk_pending = s.perk_pending;
    stat_pc_set(PC_STAT_UNSPENT_SKILL_POINTS, s.unspent_skill_points);
    skill_set_tags(s.tags, 4);
    trait_set_pair(s.traits[0], s.traits[1]);
    // During a visit the sheet has its own tags and traits, which must follow, or it would show
    // and later store the undone ones.
    if (g_visit.running) {
        std::copy(std::begin(s.tags), std::end(s.tags), g_visit.tags);
        count_tags_left();
        g_keep.traits[0] = s.traits[0];
        g_keep.traits[1] = s.traits[1];
        count_free_traits();
    }
    if (obj_dude != nullptr) {
        stat_derive_secondary(obj_dude);
        // Hit points are changed by a difference: 30 saved and 42 now gives -12.
        critter_hp_change(obj_dude, s.hit_points - critter_hp(obj_dude));
    }
}

// ---------------------------------------------------------------- rules

int char_edit_level_points(int points, int intelligence, int perk18_rank, bool trait14,
                           bool trait15) {
    // Adds one level to the points carried over. Intelligence 6, rank 2 and trait 14 give 5 + 12 +
    // 4 + 5 = 26.
    points += 5 + 2 * intelligence + 2 * perk18_rank;
    if (trait14) points += 5;
    // Follows the other trait, so with both the two fives cancel out. The floor keeps the total
    // from going negative.
    if (trait15) points = std::max(0, points - 5);
    return std::min(points, 99);
}

// Level 12 gives a perk with either step, level 6 only without trait 14. With 37 different perks
// held there are no more.
bool char_edit_level_gives_perk(int level, int perks_held, bool trait14) {
    if (perks_held >= 37) return false;
    return level % (trait14 ? 4 : 3) == 0;
}

int char_edit_area_selection(int code, int x, int y, bool creating, int line_height, int current,
                             int* skill_cursor) {
    // Keeps the row steps below positive, whatever the font reports.
    const int h = std::max(1, line_height);
    switch (code) {
        case 525: {
            static constexpr int kTop[7] = {37, 70, 103, 136, 169, 202, 235};
            for (int i = 0; i < 7; ++i) {
                // The tolerance shrinks from 5 pixels at the first row to 3.5 at the last. Row 0
                // takes y 32 to 64 and row 1 starts at 65.25, so y 65 hits neither and the
                // selection stays.
                const double margin = 5 - 0.25 * i;
                if (kTop[i] - margin <= y && y <= kTop[i] + 22 + margin) return i;
            }
            return current;
        }
        case 526:
            return creating ? 7 : 7 + std::min(2, std::max(0, y - 280) / 10);
        case 527:
            // A row is the line height plus one: with height 10, y 389 is 25 / 11 = 2, so
            // selection 12.
            return std::min(42, 10 + std::max(0, y - 364) / (h + 1));
        case 528:
            return std::min(50, 43 + std::max(0, y - 41) / 13);
        case 529:
            // y 305 would give row 10 and selection 61, which is already a skill, so the result is
            // held at 60.
            return std::min(60, 51 + std::max(0, y - 175) / 13);
        case 530:
            return 80;
        case 531: {
            // The factor makes a row about 10.8 pixels high: y 60 gives 33 * 0.0923 = 3.05, skill
            // 3 and selection 64.
            const int cursor = std::min(17, static_cast<int>(std::max(0, y - 27) * 0.092307694));
            if (skill_cursor != nullptr) *skill_cursor = cursor;
            return 61 + cursor;
        }
        case 532:
            return 79;
        case 533:
            return 81;
        case 534: {
            // The row height has a fraction, so it is summed as a double and cut for each row.
            // With height 10 the tops are 353, 366, 380. A click below the last row counts as the
            // last, through the starting value of found.
            double row = 353;
            int found = 7;
            for (int i = 0; i < 8; ++i) {
                const int top = static_cast<int>(row);
                if (top - 4 <= y && y <= top + h) {
                    found = i;
                    break;
                }
                row += h + 3 + 0.56;
            }
            // The right column begins at 90: row 1 is selection 83 on the left and 91 on the
            // right.
            return (x > 168 ? 90 : 82) + found;
        }
        default:
            return current;
    }
}

// In creation the round is stats, traits, hit points, derived stats, skills and back to the stats.
// In play the level lines and then the three folders take the place of the traits; folder is
// changed only on that way.
int char_edit_tab_selection(int selection, bool creating, int* folder) {
    if (selection >= 0 && selection <= 6) return creating ? 82 : 7;
    if (selection >= 7 && selection <= 9) {
        if (creating) return 82;
        *folder = 0;
        return 10;
    }
    if (selection >= 10 && selection <= 42) {
        // The last folder leaves the list; before that each Tab moves one folder on and goes to
        // its first line.
        if (*folder == 2) return 43;
        *folder += 1;
        return 10;
    }
    if (selection >= 43 && selection <= 50) return 51;
    if (selection >= 51 && selection <= 60) return 61;
    if (selection >= 61 && selection <= 81) return 0;
    if (selection >= 82 && selection <= 97) return 43;
    return 0;
}

// Wraps at both ends of a group: from 6 down to 0, from 43 up to 50.
int char_edit_step_selection(int selection, int direction) {
    static constexpr int kGroups[][2] = {{0, 6}, {7, 9}, {43, 50}, {51, 60}, {61, 78}, {82, 97}};
    for (const auto& group : kGroups) {
        if (selection < group[0] || selection > group[1]) continue;
        int next = selection + direction;
        if (next < group[0]) next = group[1];
        if (next > group[1]) next = group[0];
        return next;
    }
    // For selections outside the groups, such as 79 to 81; handle sends the folder lines
    // elsewhere.
    return std::clamp(selection + direction, 0, 97);
}

// Returns the first rule that is broken, so the player hears of one problem at a time; 0 means all
// are met. A null name passes.
int char_edit_done_check(int unspent_points, int tags_left, const int* stats, const char* name) {
    if (unspent_points != 0) return 1;
    if (tags_left > 0) return 2;
    for (int i = 0; i < 7; ++i) {
        if (stats[i] > 10) return 3;
    }
    if (name != nullptr && strcasecmp(name, "None") == 0) return 4;
    return 0;
}

// The first pass acts at once, then nothing happens until pass exceeds threshold, so a short click
// gives one step. After that each pass acts and the rate climbs by one: from 4 to 5 the wait is
// 200 ms, and at the limit of 24 it is 41 ms.
bool char_edit_repeat_pass(CharEditRepeat* repeat, double threshold, uint32_t* wait_ms) {
    ++repeat->pass;
    *wait_ms = 41;
    if (repeat->pass == 1) return true;
    if (repeat->pass <= threshold) return false;
    repeat->rate = std::min(24, repeat->rate + 1);
    *wait_ms = 1000u / static_cast<uint32_t>(repeat->rate);
    return true;
}

// Offsets of 14 per digit: 37 gives 42 and 98. Above 99, in the new or the old value, both digits
// show 9 (offset 126), and a negative value shows as 00.
void char_edit_counter_glyphs(int value, int old_value, int* tens, int* ones) {
    if (value > 99 || old_value > 99) {
        *tens = *ones = 126;
        return;
    }
    value = std::max(0, value);
    *tens = 14 * (value / 10);
    *ones = 14 * (value % 10);
}

// Eleven entries are visible, and top + cursor is the chosen one. Up and down scroll the list
// first and move the cursor only when the list is at its end.
void char_edit_chooser_key(CharEditChooserState* state, int code, int count) {
    int& top = state->top;
    int& cursor = state->cursor;
    auto up = [&] {
        if (top > 0) {
            --top;
        } else if (cursor > 0) {
            --cursor;
        }
    };
    auto down = [&] {
        // Up to 11 entries fit without scrolling, so only the cursor moves. In a longer list top
        // ends at count - 11: with 20 entries that is 9, and cursor 10 reaches entry 19.
        if (count < 12) {
            if (cursor < count - 1) ++cursor;
        } else if (top + 1 <= count - 11) {
            ++top;
        } else if (cursor < 10) {
            ++cursor;
        }
    };
    switch (code) {
        case 327:
            top = 0;
            cursor = 0;
            break;
        case 335:
            if (count < 12) {
                top = 0;
                // An empty list keeps the cursor at 0 instead of -1.
                cursor = std::max(0, count - 1);
            } else {
                top = count - 11;
                cursor = 10;
            }
            break;
        case 328:
            up();
            break;
        case 329:
            // A page is eleven single steps, which stop at the end by themselves.
            for (int n = 0; n < 11; ++n) up();
            break;
        case 336:
            down();
            break;
        case 337:
            for (int n = 0; n < 11; ++n) down();
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------- for tests

int32_t char_edit_window() { return g_visit.running ? g_visit.window : -1; }
int32_t char_edit_perk_window() { return g_visit.perk_window; }
int32_t char_edit_selection() { return g_keep.selection; }
int32_t char_edit_folder() { return g_keep.folder; }
// The clamp keeps the index inside the three folders.
int32_t char_edit_folder_top() { return g_visit.folder_top[std::clamp(g_keep.folder, 0, 2)]; }
int32_t char_edit_folder_lines() { return g_visit.folder_lines; }
// Points at the live array of four, so the values change as the sheet is used.
const int32_t* char_edit_working_tags() { return g_visit.tags; }
const int32_t* char_edit_working_traits() { return g_keep.traits; }
int32_t char_edit_tags_left() { return g_visit.tags_left; }
// The pointer holds until the title next changes; copy the text to keep it.
const char* char_edit_card_title() { return g_visit.last_card_title.c_str(); }
int32_t char_edit_card_wrap_width() { return g_visit.card_wrap; }
