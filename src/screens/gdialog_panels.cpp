/*
 * Runs the two panels with which the player directs a party member from the dialogue screen: one
 * for gear, condition and disposition, the other for finer combat settings picked from a pop-up
 * list. Opening gets a window from the dialogue screen and builds the arts and buttons into a
 * shared state, whose window of -1 means closed. The loops turn input codes into calls on the
 * member and into events for the dialogue screen; once its pending request is no longer theirs,
 * they stop and close the panel. Buttons must go before the window and the arts they show.
 */
#include "screens/gdialog_panels.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "game/game.h"
#include "game/gsound.h"
#include "game/main.h"
#include "platform/text/font_manager.h"
#include "platform/ui/button.h"
#include "platform/ui/input.h"
#include "platform/ui/mouse.h"
#include "platform/ui/window_manager.h"
#include "platform/video/color.h"
#include "rules/ai_packet.h"
#include "rules/combat.h"
#include "rules/combat_ai.h"
#include "rules/critter.h"
#include "rules/item.h"
#include "rules/party_member.h"
#include "rules/roll.h"
#include "rules/skill.h"
#include "rules/stat.h"
#include "screens/gdialog.h"
#include "screens/inven.h"
#include "world/art.h"
#include "world/message.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/proto.h"

namespace {

constexpr uint32_t kFrameMs = 41;
constexpr uint32_t kDoubleClickMs = 250;
constexpr int kCritterFlagBarter = 0x2;
constexpr int kListRows = 6;

// The member kind that cannot change its armour, and the three that answer
// in their own words.
constexpr int kLineFixedArmour = 161;
constexpr int kLinesOwnWords[3] = {136, 342, 384};

int rgb(int r, int g, int b) { return color_rgb555_to_index((r << 10) | (g << 5) | b); }
int green() { return rgb(0, 31, 0); }

// The pixels belong to the cache entry and are good only while handle stays locked. Copying an
// Image does not lock again, so just one of the copies may be released.
struct Image {
    CacheEntry* handle = nullptr;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
};

void release_image(Image& image) {
    if (image.handle != nullptr) art_unlock_handle(image.handle);
    image = Image {};
}

// Gives back what the image held before, so one variable can be reused; on failure it is left
// empty, not half filled.
bool lock_interface(Image& image, int number) {
    release_image(image);
    image.pixels = art_lock_first_frame(art_fid_make(kArtInterface, number, 0, 0, 0), &image.handle,
                                        &image.width, &image.height);
    if (image.pixels == nullptr) {
        image = Image {};
        return false;
    }
    return true;
}

// Copies an area of an image to the same place of a window, clipped to both.
void restore(int32_t window, const Image& image, int x, int y, int width, int height) {
    uint8_t* buffer = win_get_buf(window);
    if (buffer == nullptr || image.pixels == nullptr) return;
    const int pitch = win_get_width(window);
    const int rows = win_get_height(window);
    // x and y mean the same spot in the window and the image. The right and bottom limits are
    // exclusive: x -5 with width 20 copies columns 0 to 14.
    const int x0 = std::max(0, x);
    const int y0 = std::max(0, y);
    const int x1 = std::min({x + width, pitch, image.width});
    const int y1 = std::min({y + height, rows, image.height});
    for (int row = y0; row < y1; ++row) {
        if (x1 > x0) {
            std::memcpy(buffer + row * pitch + x0, image.pixels + row * image.width + x0,
                        static_cast<size_t>(x1 - x0));
        }
    }
}

void print(int32_t window, const char* text, int x, int y, int width, int colour) {
    uint8_t* buffer = win_get_buf(window);
    if (buffer == nullptr || text == nullptr) return;
    const int pitch = win_get_width(window);
    const int rows = win_get_height(window);
    // Text can be cut at the right edge but not at the bottom, so a line that does not fully fit
    // in height is dropped.
    if (x < 0 || y < 0 || x >= pitch || y + font_line_height() > rows) return;
    font_draw(buffer + y * pitch + x, text, std::min(width, pitch - x), pitch, colour);
}

void press_sound(int32_t, int32_t) { gsound_button2_press(); }
void release_sound(int32_t, int32_t) { gsound_button2_release(); }

// A missing text gives an empty string, which can be printed as it is. custom_text gives null
// instead, because there a missing row has a meaning.
const char* proto_text(int number) {
    MessageListItem item {};
    item.number = number;
    if (!message_search(&proto_main_message_list, &item)) return "";
    return item.text;
}

bool is_line(Object* critter, int line) {
    return critter != nullptr && pid_kind(critter->pid) == kProtoCritter && pid_line(critter->pid) == line;
}

// A panel's buttons and the arts they show.
struct Built {
    // The window is borrowed: remove forgets it without closing it. -1 means nothing is built, and
    // the loops and close calls test for that.
    int32_t window = -1;
    std::vector<int32_t> buttons;
    // The buttons get raw pixel pointers into these arts, so the arts stay locked until the
    // buttons are gone.
    std::vector<Image> arts;
    Image background;

    // Order matters: buttons first, then the arts whose pixels they use. With nothing built it
    // changes nothing, so the build steps can call it both at their start and on failure.
    void remove() {
        for (int32_t button : buttons) win_remove_button(button);
        buttons.clear();
        for (Image& image : arts) release_image(image);
        arts.clear();
        release_image(background);
        window = -1;
    }

    // A button with up and down arts; -1 when an art is missing or the
    // button cannot be made.
    int32_t add(int x, int y, int up_art, int down_art, int down_code, int up_code, int32_t flags,
                bool sounds = true) {
        Image up;
        Image down;
        if (!lock_interface(up, up_art) || !lock_interface(down, down_art)) {
            release_image(up);
            release_image(down);
            return -1;
        }
        // The arts are stored before the button is made, so if that fails they are still released
        // by remove.
        arts.push_back(up);
        arts.push_back(down);
        const int32_t button = win_add_button(window, x, y, up.width, up.height, -1, -1, down_code, up_code,
                                              up.pixels, down.pixels, nullptr, flags);
        if (button == -1) return -1;
        buttons.push_back(button);
        if (sounds) win_set_button_sounds(button, press_sound, release_sound);
        return button;
    }
};

// ---------------------------------------------------------------- control panel state

struct DispositionRow {
    int x;
    int y;
    int up;
    int down;
    int disabled;
    int code;
    int disposition;
};
// Rows run from the top button down, with dispositions 4 to 0, in the order of Control's button
// handles. up, down and disabled are interface art numbers; code is the input event, so 2103 on
// the second row stands for disposition 3.
constexpr DispositionRow kDispositions[5] = {
    {438, 37, 397, 395, 396, 2098, 4},  {438, 67, 394, 392, 393, 2103, 3},
    {438, 96, 406, 404, 405, 2102, 2},  {438, 126, 400, 398, 399, 2111, 1},
    {438, 156, 403, 401, 402, 2099, 0},
};

struct Control {
    Built built;
    Object* member = nullptr;
    int32_t dispositions[5] = {-1, -1, -1, -1, -1};
} control;

// ---------------------------------------------------------------- custom panel state

struct CategoryRow {
    int x;
    int y;
    int up;
    int down;
    int value_y;
};
// The position in this table is the category number and also the code its button sends, so the
// rows must keep the order of the kCustom constants.
constexpr CategoryRow kCategories[kCustomCategories] = {
    {95, 9, 410, 409, 20},  {96, 38, 416, 415, 48},  {96, 68, 418, 417, 78},
    {96, 98, 414, 413, 108}, {96, 127, 408, 407, 137}, {96, 157, 412, 411, 166},
};

struct Custom {
    Built built;
    Object* member = nullptr;
    MessageList messages {};
    bool messages_loaded = false;
    // What the panel shows: the row number picked in each category, read from the AI packet when
    // the panel is built and changed along with the packet by gdialogCustomList.
    int values[kCustomCategories] = {};
} custom;

const char* custom_text(int number) {
    MessageListItem item {};
    item.number = number;
    if (!custom.messages_loaded || !message_search(&custom.messages, &item)) return nullptr;
    return item.text;
}

// The custom.msg number of a category's row.
int row_message(int category, int row) { return 100 * (category + 1) + row; }

// Whether the member may be given this row. A new category needs a case here and in apply_value,
// and a value read in gdialogCustomBuild; without a case here all its rows are refused.
bool row_allowed(Object* member, int category, int value) {
    switch (category) {
        case kCustomAreaAttack: return partyMemberAllowsAreaAttackMode(member, value);
        case kCustomRunAway: return partyMemberAllowsRunAwayMode(member, value);
        case kCustomBestWeapon: return partyMemberAllowsBestWeapon(member, value);
        case kCustomDistance: return partyMemberAllowsDistance(member, value);
        case kCustomAttackWho: return partyMemberAllowsAttackWho(member, value);
        case kCustomChemUse: return partyMemberAllowsChemUse(member, value);
        default: return false;
    }
}

void apply_value(Object* member, int category, int value) {
    switch (category) {
        case kCustomAreaAttack: ai_packet_set_area_attack_mode(member, value); break;
        case kCustomRunAway: ai_packet_set_run_away_mode(member, value); break;
        case kCustomBestWeapon: ai_packet_set_best_weapon(member, value); break;
        case kCustomDistance: ai_packet_set_distance(member, value); break;
        case kCustomAttackWho: ai_packet_set_attack_who(member, value); break;
        case kCustomChemUse: ai_packet_set_chem_use(member, value); break;
        default: break;
    }
}

}  // namespace

// ---------------------------------------------------------------- control panel

int gdialogControlBuild(int32_t window, Object* member) {
    // Anything built earlier goes first, so a second build does not pile up buttons or locked
    // arts, and a refused one leaves the panel empty.
    gdialogControlRemove();
    if (win_get_buf(window) == nullptr || member == nullptr) return -1;
    control.built.window = window;
    control.member = member;
    bool ok = lock_interface(control.built.background, 390);
    const struct {
        int x;
        int y;
        int code;
    } small[4] = {{593, 41, 27}, {593, 97, 'd'}, {236, 15, 'w'}, {235, 46, 'a'}};
    for (const auto& button : small) {
        // These send their code on release, while the disposition buttons below send theirs on
        // press. After the first failure ok stops further adds, and the common exit below clears
        // what was made.
        ok = ok && control.built.add(button.x, button.y, 96, 95, -1, button.code, kButtonTransparent) != -1;
    }
    const int current = ai_packet_disposition(member);
    for (int row = 0; ok && row < 5; ++row) {
        const DispositionRow& place = kDispositions[row];
        const int32_t button = control.built.add(place.x, place.y, place.up, place.down, place.code, -1, 0x27);
        if (button == -1) {
            ok = false;
            break;
        }
        control.dispositions[row] = button;
        Image disabled;
        // The disabled picture is optional: without it the build still goes on. Once locked it
        // joins the panel's arts so that it is released with them.
        if (lock_interface(disabled, place.disabled)) {
            win_set_button_disabled_images(button, disabled.pixels, disabled.pixels, disabled.pixels);
            control.built.arts.push_back(disabled);
        }
        if (!partyMemberAllowsDisposition(member, place.disposition)) win_set_button_disabled(button);
    }
    if (ok) {
        win_make_radio_group(5, control.dispositions);
        // A packet with no disposition (or an unknown word) turns none on.
        for (int row = 0; row < 5; ++row) {
            if (kDispositions[row].disposition == current) win_set_button_checked(control.dispositions[row], 1, 0);
        }
    }
    if (!ok) {
        gdialogControlRemove();
        return -1;
    }
    gdialogControlDrawInfo();
    return 0;
}

void gdialogControlRemove() {
    control.built.remove();
    std::fill(std::begin(control.dispositions), std::end(control.dispositions), -1);
    control.member = nullptr;
}

int32_t gdialogControlDispositionButton(int row) {
    if (row < 0 || row >= 5) return -1;
    return control.dispositions[row];
}

void gdialogControlDrawInfo() {
    const int32_t window = control.built.window;
    Object* member = control.member;
    if (win_get_buf(window) == nullptr || member == nullptr) return;
    const int old_font = font_get_current();
    font_select(101);
    const int line = font_line_height();
    const Image& art = control.built.background;
    char text[64];

    // The gear.
    restore(window, art, 112, 20, 110, line);
    restore(window, art, 112, 49, 110, line);
    Object* hand = inven_right_hand(member);
    Object* armour = inven_worn(member);
    print(window, hand != nullptr ? obj_display_name(hand) : proto_text(10), 112, 20, 110, green());
    print(window, armour != nullptr ? obj_display_name(armour) : proto_text(10), 112, 49, 110, green());

    // The member itself, facing the viewer, centred on 39,132.
    restore(window, art, 0, 82, 79, 101);
    // Keeps the kind (bits 24 to 27), the list index (low 12 bits) and bits 12 to 15 of the
    // member's fid but asks for animation 0, so its current animation does not matter. Fid
    // 0x1004005 gives kind 1, index 5 and 4 for the middle part.
    const Fid look = art_fid_make((member->fid >> 24) & 0xF, member->fid & 0xFFF, 0, (member->fid >> 12) & 0xF, 0);
    CacheEntry* handle = nullptr;
    if (ArtFile* file = art_lock_fid(look, &handle)) {
        int width = 0;
        int height = 0;
        unsigned char* pixels = art_get_frame_pixels(file, 0, 3);
        if (pixels != nullptr && art_get_frame_size(file, 0, 3, &width, &height) == 0) {
            uint8_t* buffer = win_get_buf(window);
            const int pitch = win_get_width(window);
            const int rows = win_get_height(window);
            // Centres the picture: one 50 wide and 80 high starts at 14, 92.
            const int left = 39 - width / 2;
            const int top = 132 - height / 2;
            for (int y = 0; y < height; ++y) {
                const int ty = top + y;
                if (ty < 0 || ty >= rows) continue;
                for (int x = 0; x < width; ++x) {
                    const int tx = left + x;
                    const unsigned char pixel = pixels[y * width + x];
                    if (tx < 0 || tx >= pitch || pixel == 0) continue;
                    buffer[ty * pitch + tx] = pixel;
                }
            }
        }
        art_unlock_handle(handle);
    }

    // The condition.
    restore(window, art, 240, 96, 115, 167 + line - 96);
    std::snprintf(text, sizeof text, "%d/%d", stat_value(member, STAT_CURRENT_HIT_POINTS),
                  stat_value(member, STAT_MAX_HIT_POINTS));
    print(window, text, 240, 96, 115, green());
    const char* skill = skill_name_str(partyMemberTopSkill(member));
    print(window, skill != nullptr ? skill : "", 240, 113, 115, green());
    const int carried = item_inven_weight(member);
    const int carry = stat_value(member, STAT_CARRY_WEIGHT);
    std::snprintf(text, sizeof text, "%d/%d ", carried, carry);
    // Red starts one above the limit: 150 of 150 is still green.
    print(window, text, 240, 131, 115, carried > carry ? rgb(31, 0, 0) : green());
    std::snprintf(text, sizeof text, "%d", stat_value(member, STAT_MELEE_DAMAGE));
    print(window, text, 240, 148, 115, green());
    const int most = stat_value(member, STAT_MAX_ACTION_POINTS);
    // The stored action points are read only while combat runs; outside it the member shows the
    // full amount.
    const int left = combat_is_running() ? member->data.critter.ap : most;
    std::snprintf(text, sizeof text, "%d/%d ", left, most);
    print(window, text, 240, 167, 115, green());

    font_select(old_font);
    win_refresh(window);
}

// The old weapon is put away before the search, so when none is found or wielding fails the member
// may be left with an empty hand. That is why the control loop redraws the panel even on false.
// Ammunition is filled only after the weapon is in hand.
bool gdialogControlWieldBest(Object* member) {
    if (member == nullptr) return false;
    if (inven_right_hand(member) != nullptr) inven_unwield_anim(member, 1);
    Object* weapon = ai_find_best_weapon(member, 0, nullptr);
    if (weapon == nullptr || inven_wield_anim(member, weapon, 1) != 0) return false;
    ai_refill_weapon_ammo(member, 0);
    return true;
}

// Leaves the armour alone when none is found, or when the member is of the line that cannot change
// it.
void gdialogControlWearBest(Object* member) {
    if (member == nullptr || is_line(member, kLineFixedArmour)) return;
    Object* armour = ai_find_best_armor(member);
    if (armour != nullptr) inven_wield(member, armour, 0, 0);
}

// Members of the three listed lines pick from the texts starting at 677, all others, null
// included, from those starting at 670.
const char* gdialogControlPhrase(Object* member) {
    for (int line : kLinesOwnWords) {
        if (is_line(member, line)) return proto_text(677 + roll_random(2));
    }
    return proto_text(670 + roll_random(5));
}

bool gdialogMayTrade(Object* critter) {
    // Objects other than critters may trade without a further check; a critter needs the barter
    // flag in its prototype.
    if (critter == nullptr) return false;
    return pid_kind(critter->pid) != kProtoCritter || critter_proto_flag(critter->pid, kCritterFlagBarter) != 0;
}

// ---------------------------------------------------------------- custom panel

int gdialogCustomBuild(int32_t window, Object* member) {
    gdialogCustomRemove();
    if (win_get_buf(window) == nullptr || member == nullptr) return -1;
    if (!message_init(&custom.messages)) return -1;
    if (!message_load(&custom.messages, "game\\custom.msg")) {
        // messages_loaded is still false here, so gdialogCustomRemove would skip the list; it has
        // to be closed on the spot.
        message_exit(&custom.messages);
        return -1;
    }
    custom.messages_loaded = true;
    custom.member = member;
    custom.built.window = window;
    bool ok = lock_interface(custom.built.background, 391);
    ok = ok && custom.built.add(593, 101, 96, 95, -1, 13, kButtonTransparent) != -1;
    for (int category = 0; ok && category < kCustomCategories; ++category) {
        const CategoryRow& place = kCategories[category];
        ok = custom.built.add(place.x, place.y, place.up, place.down, -1, category, kButtonTransparent) != -1;
    }
    if (!ok) {
        gdialogCustomRemove();
        return -1;
    }
    custom.values[kCustomAreaAttack] = ai_packet_area_attack_mode(member);
    custom.values[kCustomRunAway] = ai_packet_run_away_mode(member);
    custom.values[kCustomBestWeapon] = ai_packet_best_weapon(member);
    custom.values[kCustomDistance] = ai_packet_distance(member);
    custom.values[kCustomAttackWho] = ai_packet_attack_who(member);
    custom.values[kCustomChemUse] = ai_packet_chem_use(member);
    gdialogCustomDrawValues();
    return 0;
}

void gdialogCustomRemove() {
    custom.built.remove();
    if (custom.messages_loaded) message_exit(&custom.messages);
    custom.messages_loaded = false;
    custom.member = nullptr;
}

int gdialogCustomValue(int category) {
    if (category < 0 || category >= kCustomCategories) return -1;
    return custom.values[category];
}

void gdialogCustomDrawValues() {
    const int32_t window = custom.built.window;
    if (win_get_buf(window) == nullptr) return;
    const Image& art = custom.built.background;
    restore(window, art, 0, 0, art.width, art.height);
    const int old_font = font_get_current();
    font_select(101);
    for (int category = 0; category < kCustomCategories; ++category) {
        const int value = custom.values[category];
        const char* text = nullptr;
        // An unset area attack mode is -1 and has its own text, 99. Any other value outside 0 to 5
        // leaves its line blank.
        if (category == kCustomAreaAttack && value == -1) {
            text = custom_text(99);
        } else if (value >= 0 && value < kListRows) {
            // Category 2 with value 3 reads text 303.
            text = custom_text(row_message(category, value));
        }
        if (text != nullptr) print(window, text, 232, kCategories[category].value_y, 248, green());
    }
    font_select(old_font);
    win_refresh(window);
}

namespace {

struct ListWindow {
    int32_t window = -1;
    Image art;
    std::vector<Image> arts;
    int category = 0;
    int selected = -1;
};

// A row exists when custom.msg has a text for it, so a category may have fewer than six.
bool row_exists(int category, int row) {
    return row >= 0 && row < kListRows && custom_text(row_message(category, row)) != nullptr;
}

void draw_list(ListWindow& list) {
    const int width = win_get_width(list.window);
    const int height = win_get_height(list.window);
    const int line = font_line_height();
    restore(list.window, list.art, 42, 42, width - 84, height - 84);
    for (int row = 0; row < kListRows; ++row) {
        const char* text = custom_text(row_message(list.category, row));
        // A missing row leaves a gap instead of moving later rows up, so the row number worked out
        // from a click still fits.
        if (text == nullptr) continue;
        int colour = green();
        // The check for a forbidden row comes first, so a stored value the member may not have is
        // shown grey even when selected.
        if (!row_allowed(custom.member, list.category, row)) {
            colour = rgb(15, 15, 15);
        } else if (row == list.selected) {
            colour = rgb(31, 31, 11);
        }
        print(list.window, text, 42, 42 + row * line, width - 84, colour);
    }
    win_refresh(list.window);
}

}  // namespace

// Opens the list of choices over the panel and waits for an answer. Returns the row and stores it
// in both the shown values and the member's AI packet; cancelling, quitting or confirming with
// nothing selected returns -1 and changes neither.
int gdialogCustomList(int category) {
    if (category < 0 || category >= kCustomCategories || custom.member == nullptr) return -1;
    const int old_font = font_get_current();
    ListWindow list;
    list.category = category;
    if (!lock_interface(list.art, 419)) return -1;
    const int width = list.art.width;
    const int height = list.art.height;
    list.window = win_add((640 - width) / 2, (480 - height) / 2, width, height, 256, kWindowModal | kWindowOnTop);
    if (list.window == -1) {
        release_image(list.art);
        return -1;
    }
    restore(list.window, list.art, 0, 0, width, height);
    Built buttons;
    buttons.window = list.window;
    // The results are not checked: a button that cannot be made is left out and the list still
    // opens.
    buttons.add(70, 164, 96, 95, -1, 13, kButtonTransparent, false);
    buttons.add(176, 163, 96, 95, -1, 27, kButtonTransparent, false);

    font_select(103);
    const int title_colour = green();
    const char* title = custom_text(category);
    print(list.window, title != nullptr ? title : "", 40, 15, width - 40, title_colour);
    const char* done = custom_text(10);
    print(list.window, done != nullptr ? done : "", 88, 163, width - 88, title_colour);
    const char* cancel = custom_text(11);
    print(list.window, cancel != nullptr ? cancel : "", 193, 162, width - 193, title_colour);

    font_select(101);
    // Clicks are divided by this height, so it must be at least 1 and taken with font 101, in
    // which the rows are drawn.
    const int line = std::max(1, font_line_height());
    // A value outside the rows (unset, or beyond the list) selects nothing.
    const int current = custom.values[category];
    list.selected = row_exists(category, current) ? current : -1;
    draw_list(list);

    Rect place {};
    win_get_rect(list.window, &place);
    int result = -1;
    bool clicked = false;
    uint32_t last_click = 0;
    for (;;) {
        const uint32_t start = time_now();
        const int32_t code = input_get_event();
        if (code == 17 || code == 24 || code == 324) game_quit_with_confirm();
        if (QuitRequest != 0 || code == 27) break;
        if (code == 13) {
            if (list.selected != -1) result = list.selected;
            break;
        }
        if (code == -2 && (mouse_button_flags() & 0x10) != 0 &&
            mouse_in_rect(place.x0 + 42, place.y0 + 42, place.x1 - 42, place.y1 - 42)) {
            int mouse_x = 0;
            int mouse_y = 0;
            mouse_read_position(&mouse_x, &mouse_y);
            const int row = (mouse_y - (place.y0 + 42)) / line;
            const bool quick = clicked && time_elapsed_since(last_click) < kDoubleClickMs;
            clicked = true;
            last_click = time_now();
            if (row < kListRows) {
                // A double click confirms only the row already selected: on another allowed row
                // the first click selects it and the second, within 250 ms, confirms.
                if (row == list.selected && quick) {
                    result = row;
                    break;
                }
                if (row != list.selected && row_exists(category, row) && row_allowed(custom.member, category, row)) {
                    list.selected = row;
                    draw_list(list);
                }
            }
        }
        // Fills the round up to 41 ms: after 15 ms of work it waits 26, and a longer round does
        // not wait.
        const uint32_t spent = time_elapsed_since(start);
        if (spent < kFrameMs) input_idle_wait(kFrameMs - spent);
    }
    if (result != -1) {
        custom.values[category] = result;
        apply_value(custom.member, category, result);
    }
    buttons.remove();
    win_remove(list.window);
    release_image(list.art);
    font_select(old_font);
    return result;
}

// ---------------------------------------------------------------- the panels in the dialogue screen

namespace {

void show_phrase(Object* member) { gdialogShowMessage(gdialogControlPhrase(member)); }

}  // namespace

int gdialogControlOpen() {
    Object* member = gdialog_talk_target();
    const int32_t window = gdialog_panel_open(390);
    if (window == -1) return -1;
    if (gdialogControlBuild(window, member) != 0) {
        // After a failed build control.built.window is -1, so gdialogControlClose would do
        // nothing; the panel window has to be closed here.
        gdialog_panel_close();
        return -1;
    }
    return 0;
}

// Buttons and arts go before the window they belong to. The test makes a second call do nothing.
void gdialogControlClose() {
    if (control.built.window == -1) return;
    gdialogControlRemove();
    gdialog_panel_close();
}

void gdialogControlLoop() {
    // A panel that could not be built leaves the player back at talking.
    if (control.built.window == -1) {
        gdialog_panel_event(GdPanelEvent::Back);
        return;
    }
    Object* member = control.member;
    while (control.built.window != -1) {
        const uint32_t start = time_now();
        const int32_t code = input_get_event();
        // When the dialogue screen's request is no longer for this panel, the loop ends without
        // handling the input it just read.
        if (QuitRequest != 0 || gdialog_pending_request() != kGdRequestControlRunning) break;
        if (code == 'w') {
            if (gdialogControlWieldBest(member)) show_phrase(member);
            gdialogControlDrawInfo();
        } else if (code == 'a') {
            gdialogControlWearBest(member);
            // The phrase comes whether or not the armour changed, as gdialogControlWearBest
            // reports nothing back.
            show_phrase(member);
            gdialogControlDrawInfo();
        } else if (code == 2098 || code == 2103 || code == 2102 || code == 2111) {
            for (const DispositionRow& row : kDispositions) {
                if (row.code == code) ai_change_disposition(member, row.disposition);
            }
        } else if (code == 2099 || (code == -2 && mouse_in_rect(441, 451, 540, 470))) {
            // The last disposition is kept out of the table search above because it does more: it
            // sets disposition 0 and asks for the custom panel. A click in the screen rectangle
            // does the same as its button.
            ai_change_disposition(member, 0);
            gdialog_panel_event(GdPanelEvent::Custom);
        } else if (code == 'd') {
            if (gdialogMayTrade(member)) {
                gdialog_panel_event(GdPanelEvent::Barter);
            } else {
                gdialogShowMessage(proto_text(partyMemberIsMember(member) ? 913 : 903));
            }
        } else if (code == 27) {
            gdialog_panel_event(GdPanelEvent::Back);
        }
        if (gdialog_pending_request() != kGdRequestControlRunning) break;
        const uint32_t spent = time_elapsed_since(start);
        if (spent < kFrameMs) input_idle_wait(kFrameMs - spent);
    }
    gdialogControlClose();
}

int gdialogCustomOpen() {
    Object* member = gdialog_talk_target();
    const int32_t window = gdialog_panel_open(391);
    if (window == -1) return -1;
    if (gdialogCustomBuild(window, member) != 0) {
        gdialog_panel_close();
        return -1;
    }
    return 0;
}

void gdialogCustomClose() {
    if (custom.built.window == -1) return;
    gdialogCustomRemove();
    gdialog_panel_close();
}

void gdialogCustomLoop() {
    if (custom.built.window == -1) {
        // Reports the panel as done even though it was not built, so the dialogue screen can move
        // on.
        gdialog_panel_event(GdPanelEvent::CustomDone);
        return;
    }
    while (custom.built.window != -1) {
        const uint32_t start = time_now();
        const int32_t code = input_get_event();
        if (QuitRequest != 0 || gdialog_pending_request() != kGdRequestCustomRunning) break;
        if (code >= 0 && code < kCustomCategories) {
            gdialogCustomList(code);
            gdialogCustomDrawValues();
        } else if (code == 13 || code == 27) {
            gdialog_panel_event(GdPanelEvent::CustomDone);
            break;
        }
        const uint32_t spent = time_elapsed_since(start);
        if (spent < kFrameMs) input_idle_wait(kFrameMs - spent);
    }
    // Every way out of the loop comes here, and nothing happens if the panel is already closed.
    gdialogCustomClose();
}
