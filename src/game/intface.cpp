/*
 * Draws and runs the bar at the bottom of the screen: its buttons, the item button for two hands,
 * the action point lights, two rolling counters, the ammunition column, the combat panel and the
 * row of indicator boxes above it. All of it shares one State, g, whose window id of -1 means that
 * there is no bar. Updates write pixels into the window's buffer and then refresh the rectangle
 * they touched. intface_init comes first, and intface_exit puts g back to its starting values.
 * Changed hands go through intface_update_items, which refills the hand records and then redraws
 * the item button or plays the hand change, which redraws it midway.
 */
#include "game/intface.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "game/display.h"
#include "game/game.h"
#include "game/gmouse.h"
#include "game/gsound.h"
#include "game/main.h"
#include "platform/files/db.h"
#include "platform/memory/debug.h"
#include "platform/text/font_manager.h"
#include "platform/ui/button.h"
#include "platform/ui/input.h"
#include "platform/ui/mouse.h"
#include "platform/ui/window_manager.h"
#include "platform/video/color.h"
#include "rules/combat.h"
#include "rules/critter.h"
#include "rules/item.h"
#include "rules/item_weapon.h"
#include "rules/skill.h"
#include "rules/stat.h"
#include "screens/inven.h"
#include "world/anim.h"
#include "world/art.h"
#include "world/map.h"
#include "world/message.h"
#include "world/object.h"
#include "world/object_draw.h"
#include "world/object_place.h"
#include "world/object_use.h"
#include "world/proto.h"

namespace {

constexpr int kBarX = 0;
constexpr int kBarY = 379;
constexpr int kBarWidth = 640;
constexpr int kBarHeight = 100;
constexpr int kBackgroundArt = 16;
// One row less than the bar, so the last row keeps the window's fill colour.
constexpr int kBackgroundRows = 99;

constexpr int kItemWidth = 188;
constexpr int kItemHeight = 67;

// Ten lights 9 pixels apart take 9 * 9 + 5 = 86 columns, which fits the 90 of the strip.
constexpr int kStripX = 316;
constexpr int kStripY = 14;
constexpr int kStripWidth = 90;
constexpr int kStripHeight = 5;
constexpr int kLightCount = 10;
constexpr int kLightSize = 5;
constexpr int kLightStep = 9;

// A counter is a sign of 6 pixels and three digits of 9, so 33 columns.
constexpr int kCounterX = 473;
constexpr int kHitPointsY = 40;
constexpr int kArmourClassY = 75;
constexpr int kCounterWidth = 33;
constexpr int kCounterHeight = 17;
constexpr int kDigitWidth = 9;
constexpr int kSignWidth = 6;
// Columns inside one set of the digit art: the digits 0 to 9 fill 0 to 89, then come the two
// rolling cells, the minus and the blank sign. A set ends at 114 + 6 = 120, which is the distance
// between the values hp_section returns.
constexpr int kRollUp = 90;
constexpr int kRollDown = 99;
constexpr int kMinusCell = 108;
constexpr int kBlankCell = 114;

constexpr int kAmmoX = 463;
constexpr int kAmmoTop = 26;
constexpr int kAmmoHeight = 70;
constexpr uint8_t kAmmoDark = 14;
constexpr uint8_t kAmmoLit = 196;

constexpr int kPanelX = 580;
constexpr int kPanelY = 38;
constexpr int kPanelWidth = 57;
constexpr int kPanelHeight = 58;

constexpr int kIndicatorCount = 5;
constexpr int kIndicatorSlots = 6;
constexpr int kBoxWidth = 130;
constexpr int kBoxHeight = 21;
// Three less than the width of a box, so neighbouring boxes overlap by three columns.
constexpr int kBoxStep = 127;
// 358 + 21 = 379: the boxes stand directly on the top edge of the bar.
constexpr int kIndicatorY = 358;

constexpr int kStatStrength = 0;
constexpr int kStatAgility = 5;
constexpr int kStatMaxHitPoints = 7;
constexpr int kStatArmourClass = 9;
constexpr int kPcStatLevel = 1;
constexpr int kSkillUnarmed = 3;

constexpr int kItemKindWeapon = 3;
constexpr int kItemKindMisc = 5;

// Hand actions: 0 use, 1-4 the attacks, 5 reload.
constexpr int kHandActionReload = 5;
// The pressed item button's overlays go through the light table at this
// intensity.
constexpr int32_t kItemDownLight = 59641;
// The item button's marks: aim, "AP", the cost digits (10-pixel cells).
constexpr int kArtAimMark = 288;
constexpr int kArtCostMark = 289;
constexpr int kArtCostDigits = 290;
constexpr int kArtReloadLabel = 291;
constexpr int kArtUseLabel = 292;
constexpr int kArtUseOnLabel = 294;
constexpr int kCostDigitWidth = 10;
// The critter animation of putting a weapon away.
constexpr int kAnimPutAway = 39;
// Where they go in the 188 x 67 images: the label's top right corner, the
// aim mark's bottom right, the "AP" mark's bottom left.
constexpr int kLabelRight = 181;
constexpr int kLabelTop = 7;
constexpr int kMarksBottom = 60;
constexpr int kCostLeft = 7;

// An interface art's first frame copied into a buffer of the module.
struct Image {
    // Palette indexes row by row without padding: pixel (x, y) is at y * width + x. Empty means
    // that nothing is loaded.
    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;
    // The pointer holds only until the vector is assigned a new size or freed.
    uint8_t* data() { return pixels.empty() ? nullptr : pixels.data(); }
};

// The art's first frame at its own size; false when missing.
bool load_image(int number, Image* image) {
    CacheEntry* handle = nullptr;
    int width = 0;
    int height = 0;
    const unsigned char* pixels = art_lock_first_frame(art_fid_make(kArtInterface, number, 0, 0, 0),
                                                       &handle, &width, &height);
    // On failure *image keeps what it held before.
    if (pixels == nullptr) return false;
    // A negative size would turn into a huge count in the size_t product below.
    image->width = std::max(width, 0);
    image->height = std::max(height, 0);
    // The pixels belong to the art cache, so they are copied before the handle is given back.
    image->pixels.assign(pixels, pixels + static_cast<size_t>(image->width) * image->height);
    art_unlock_handle(handle);
    return true;
}

// The art's first frame in a width × height buffer: the art's size is data,
// so what it lacks stays 0 and what it has beyond is left out.
bool load_image_sized(int number, int width, int height, Image* image) {
    Image art;
    if (!load_image(number, &art)) return false;
    image->width = width;
    image->height = height;
    image->pixels.assign(static_cast<size_t>(width) * height, 0);
    for (int y = 0; y < std::min(height, art.height); ++y) {
        // Source and target rows have different lengths, so each is found with its own width. In a
        // buffer 32 wide, an art 40 wide gives 32 bytes a row, and one 20 wide gives 20 and leaves
        // 12 zeros.
        std::memcpy(image->pixels.data() + static_cast<size_t>(y) * width,
                    art.pixels.data() + static_cast<size_t>(y) * art.width,
                    static_cast<size_t>(std::min(width, art.width)));
    }
    return true;
}

// Copies the source rectangle (sx, sy, w, h) of an image to (x, y) of a
// buffer, clipped to both; with transparent, pixels of index 0 are left out.
void blit_part(const Image& source, int sx, int sy, int w, int h, uint8_t* buffer, int pitch,
               int buffer_height, int x, int y, bool transparent) {
    // bar_buffer gives null without a window, so drawing then does nothing.
    if (buffer == nullptr || source.pixels.empty()) return;
    for (int row = 0; row < h; ++row) {
        const int from_y = sy + row;
        const int to_y = y + row;
        if (from_y < 0 || from_y >= source.height || to_y < 0 || to_y >= buffer_height) continue;
        for (int column = 0; column < w; ++column) {
            const int from_x = sx + column;
            const int to_x = x + column;
            // The pitch also counts as the buffer's width: a pixel beyond it is dropped and does
            // not land at the start of the next row. Callers may therefore pass positions and
            // sizes that stick out on any side.
            if (from_x < 0 || from_x >= source.width || to_x < 0 || to_x >= pitch) continue;
            const uint8_t pixel =
                source.pixels[static_cast<size_t>(from_y) * source.width + from_x];
            if (transparent && pixel == 0) continue;
            buffer[static_cast<size_t>(to_y) * pitch + to_x] = pixel;
        }
    }
}

void blit(const Image& source, uint8_t* buffer, int pitch, int buffer_height, int x, int y,
          bool transparent) {
    blit_part(source, 0, 0, source.width, source.height, buffer, pitch, buffer_height, x, y,
              transparent);
}

// As blit with transparency, through the light table at an intensity.
void blit_lit(const Image& source, uint8_t* buffer, int pitch, int buffer_height, int x, int y,
              int32_t light) {
    if (buffer == nullptr || source.pixels.empty()) return;
    // The rectangle is clipped before the call, because obj_blit_lit_block gets a plain block and
    // knows only the pitch of the target.
    const int x0 = std::max(x, 0);
    const int y0 = std::max(y, 0);
    const int x1 = std::min(x + source.width, pitch);
    const int y1 = std::min(y + source.height, buffer_height);
    if (x1 <= x0 || y1 <= y0) return;
    // The source start moves by what was cut off at the top and left: with x = -4, x0 is 0 and the
    // first four source columns are skipped.
    const uint8_t* from =
        source.pixels.data() + static_cast<size_t>(y0 - y) * source.width + (x0 - x);
    obj_blit_lit_block(from, x1 - x0, y1 - y0, source.width, buffer, x0, y0, pitch, light);
}

// Place and size inside the bar, then the arts of the two button states and of the mask (-1 for no
// mask). The code and flags go unchanged to win_add_button.
struct ButtonSpec {
    int x, y, width, height;
    int up_art, down_art, mask_art;
    int32_t code;
    int32_t flags;
};

// Indexes both kButtons and g.buttons, so the order must match the table. The first eight are made
// with the bar; the last two exist only while the combat panel is open.
enum ButtonSlot {
    kInventoryButton,
    kOptionsButton,
    kSkilldexButton,
    kAutomapButton,
    kWristButton,
    kCharacterButton,
    kItemButton,
    kChangeHandButton,
    kEndTurnButton,
    kEndCombatButton,
    kButtonCount
};

// One row for each ButtonSlot, in that order: x, y, width, height, up art, down art, mask art,
// code, flags.
constexpr ButtonSpec kButtons[kButtonCount] = {
    {211, 41, 32, 21, 47, 46, -1, 105, 0},
    {210, 62, 34, 34, 18, 17, -1, 111, 0},
    {523, 6, 22, 21, 6, 7, 6, 115, kButtonTransparent},
    {526, 40, 41, 19, 13, 10, 13, 9, kButtonTransparent},
    {526, 78, 41, 19, 59, 58, 13, 112, 0},
    {526, 59, 41, 19, 57, 56, 13, 99, 0},
    {267, 26, kItemWidth, kItemHeight, 32, 31, -1, kInterfaceItemCode, kButtonTransparent},
    {218, 6, 22, 21, 6, 7, 6, 98, kButtonTransparent},
    {590, 43, 38, 22, 105, 106, -1, 32, 0},
    {590, 65, 38, 22, 107, 108, -1, 13, 0},
};

// The button's window id, -1 for none, and the images it was given, which must stay in place as
// long as the button does. In the item button's slot up and down stay empty, as its images are
// g.item_up and g.item_down.
struct ButtonImages {
    int32_t id = -1;
    Image up;
    Image down;
    Image mask;
};

// Indicator boxes: the order they are tested in, their conditions' texts
// and colours.
struct IndicatorSpec {
    int message;
    // Five bits each of red, green and blue: 0x7C00 is full red and 0x03E0 full green.
    int32_t colour;
};
// The index in this table is the box number used by indicator_holds, g.boxes and g.slots.
constexpr IndicatorSpec kIndicators[kIndicatorCount] = {
    {102, 0x7C00}, {100, 0x03E0}, {101, 0x03E0}, {103, 0x7C00}, {104, 0x7C00},
};
// intface_update_indicators sorts the boxes by number after testing them, so this order does not
// show in the row.
constexpr int kIndicatorOrder[kIndicatorCount] = {1, 2, 0, 3, 4};

// The initial values describe a state without a bar; intface_exit relies on that when it assigns a
// fresh State.
struct State {
    int32_t window = -1;
    // True while intface_init runs: refresh then does nothing and counters do not roll.
    bool building = false;
    bool hidden = true;
    // Whether the bar takes input. intface_enable and intface_disable return at once when it
    // already has the value they would set.
    bool enabled = false;
    int current_hand = 0;
    bool panel_open = false;
    // Index 0 is the left hand and 1 the right; current_hand picks one of them.
    InterfaceHand hands[2] = {};
    ButtonImages buttons[kButtonCount];
    Image item_up;    // the item button's images, drawn from the arts
    Image item_down;
    Image item_plain;  // art 73
    Image item_face_up;    // art 32, the face the labels are drawn on
    Image item_face_down;  // art 31
    Image digits;      // art 82
    Image light;       // art 83
    Image bonus_light;  // art 84
    Image all_lights;   // art 85
    Image strip;        // the bar under the lights
    // What each counter showed last; the next animated update rolls from here.
    int last_ac = 0;
    int last_hp = 0;
    int last_hp_section = 0;
    int32_t indicator_window = -1;
    bool indicators_on = true;
    // Box numbers to show; only the first slot_count entries count.
    int slots[kIndicatorSlots] = {};
    int slot_count = 0;
    // The boxes with their texts already drawn, made once by intface_init_indicators.
    Image boxes[kIndicatorCount];
    bool boxes_ready = false;
    bool hand_wait = false;            // set while the hand change plays
    std::map<int, Image> button_arts;  // the item button's marks and labels
};

State g;

uint8_t* bar_buffer() { return g.window != -1 ? win_get_buf(g.window) : nullptr; }

// The corners are inclusive, so callers pass start + size - 1.
void refresh(int x0, int y0, int x1, int y1) {
    if (g.window == -1 || g.building) return;
    const Rect area = {x0, y0, x1, y1};
    win_refresh_rect(g.window, &area);
}

void draw_into_bar(const Image& image, int x, int y, bool transparent) {
    blit(image, bar_buffer(), kBarWidth, kBarHeight, x, y, transparent);
}

// Loads the images, creates the button and then attaches its mask and sounds. On false, images may
// already be loaded in the slot; intface_init then clears everything through intface_exit.
bool add_button(ButtonSlot slot) {
    const ButtonSpec& spec = kButtons[slot];
    ButtonImages& images = g.buttons[slot];
    if (slot == kItemButton) {
        if (!load_image_sized(spec.up_art, spec.width, spec.height, &g.item_up) ||
            !load_image_sized(spec.down_art, spec.width, spec.height, &g.item_down) ||
            !load_image_sized(73, spec.width, spec.height, &g.item_plain)) {
            return false;
        }
        // The clean faces are kept apart, because labels and the item's picture get drawn over
        // item_up and item_down. Each redraw starts again from these copies.
        g.item_face_up = g.item_up;
        g.item_face_down = g.item_down;
    } else if (!load_image_sized(spec.up_art, spec.width, spec.height, &images.up) ||
               !load_image_sized(spec.down_art, spec.width, spec.height, &images.down)) {
        return false;
    }
    if (spec.mask_art != -1 &&
        !load_image_sized(spec.mask_art, spec.width, spec.height, &images.mask)) {
        return false;
    }
    // Taken only after loading, which gives the vectors new memory.
    uint8_t* up = slot == kItemButton ? g.item_up.data() : images.up.data();
    uint8_t* down = slot == kItemButton ? g.item_down.data() : images.down.data();
    images.id = win_add_button(g.window, spec.x, spec.y, spec.width, spec.height, -1, -1, -1,
                               spec.code, up, down, nullptr, spec.flags);
    if (images.id == -1) return false;
    if (spec.mask_art != -1) win_set_button_mask(images.id, images.mask.data());
    // The window passes two arguments that the sound functions do not take, so the lambdas drop
    // them.
    if (slot == kItemButton) {
        win_set_button_sounds(images.id, [](int32_t, int32_t) { gsound_button3_press(); },
                              [](int32_t, int32_t) { gsound_button3_release(); });
    } else {
        win_set_button_sounds(images.id, [](int32_t, int32_t) { gsound_button2_press(); },
                              [](int32_t, int32_t) { gsound_button2_release(); });
    }
    // Only the item button answers the right mouse button as well, with its own code.
    if (slot == kItemButton) win_set_button_right(images.id, -1, 110, nullptr, nullptr);
    // While disabled the two combat buttons keep their up image, so only the panel's lights change
    // when they are turned on or off.
    if (slot == kEndTurnButton || slot == kEndCombatButton) {
        win_set_button_disabled_images(images.id, images.up.data(), images.up.data(),
                                       images.up.data());
    }
    return true;
}

// The button goes before its images, since it was given their addresses. A slot without a button
// is merely cleared, so intface_exit can call this for every slot.
void remove_button(ButtonSlot slot) {
    ButtonImages& images = g.buttons[slot];
    if (images.id != -1) win_remove_button(images.id);
    images = ButtonImages{};
}

void set_button_enabled(ButtonSlot slot, bool enabled) {
    const int32_t id = g.buttons[slot].id;
    // The combat buttons may be named while the panel is closed; they are then skipped.
    if (id == -1) return;
    if (enabled) {
        win_set_button_enabled(id);
    } else {
        win_set_button_disabled(id);
    }
}

// The first column of the digit set for these hit points: 240 below a quarter of the maximum, 120
// below half, else 0. The limits are cut to whole numbers: with a maximum of 30 they are 7 and 15,
// so 6 gives 240, 7 gives 120 and 15 gives 0.
int hp_section(int hp, int max) {
    if (hp < static_cast<int>(max * 0.25)) return 240;
    if (hp < static_cast<int>(max * 0.5)) return 120;
    return 0;
}

// One frame of a rolling counter: pauses and shows it.
void counter_frame(int x, int y, int delay) {
    // A roll holds up its caller until it is done, so the mouse is served here once per frame.
    mouse_poll();
    gmouse_bk_process();
    time_wait_busy(static_cast<uint32_t>(delay));
    refresh(x, y, x + kCounterWidth - 1, y + kCounterHeight - 1);
}

// Copies one cell without refreshing. The digit 7 in section 120 starts at column 120 + 9 * 7 =
// 183.
void draw_cell(int section, int cell, int width, int x, int y) {
    blit_part(g.digits, section + cell, 0, width, kCounterHeight, bar_buffer(), kBarWidth,
              kBarHeight, x, y, false);
}

// Draws sign, hundreds, tens and units: -47 gives a minus at x, 0 at x + 6, 4 at x + 15 and 7 at x
// + 24. The value must lie within -999 to 999, as 1000 would pick column 90, a rolling cell, for
// the hundreds. intface_draw_counter clamps it first.
void draw_counter_value(int x, int y, int value, int section) {
    const int magnitude = value < 0 ? -value : value;
    draw_cell(section, value < 0 ? kMinusCell : kBlankCell, kSignWidth, x, y);
    draw_cell(section, kDigitWidth * (magnitude / 100), kDigitWidth, x + 6, y);
    draw_cell(section, kDigitWidth * (magnitude / 10 % 10), kDigitWidth, x + 15, y);
    draw_cell(section, kDigitWidth * (magnitude % 10), kDigitWidth, x + 24, y);
}

// Setting the id to -1 lets this be called again at any time without effect.
void remove_indicator_window() {
    if (g.indicator_window != -1) win_remove(g.indicator_window);
    g.indicator_window = -1;
}

// Tests one box's condition for the player as it stands now. Box 3 shows for any poison level
// above 0, box 4 for a radiation level from 66 up; both are off without a player.
bool indicator_holds(int box) {
    switch (box) {
        case 0: return critter_pc_flag_test(4);
        case 1: return critter_pc_flag_test(0);
        case 2: return critter_pc_flag_test(3);
        case 3: return obj_dude != nullptr && critter_poison_level(obj_dude) > 0;
        case 4: return obj_dude != nullptr && critter_rads_level(obj_dude) > 65;
        default: return false;
    }
}

void add_indicator(int box) {
    // slot_count is set to 0 before each pass over the boxes; this check keeps the write inside
    // the array.
    if (g.slot_count >= kIndicatorSlots) {
        debug_printf("\nINTRFACE: no free bar box slots!\n");
        return;
    }
    g.slots[g.slot_count++] = box;
}

// ---------------------------------------------------------------- item button parts

// One piece drawn on the item button: columns sx.. of an image at (x, y).
struct Overlay {
    // Points into g.button_arts. A std::map leaves its elements where they are, so arts added
    // later do not disturb it.
    const Image* image;
    int sx;
    int width;
    int x;
    int y;
};

// The label art of an attack by its animation (and, for punches and kicks,
// the hit mode); -1 for none.
int attack_label_art(int anim, int hit_mode) {
    switch (anim) {
        case kAnimThrowPunch:
            switch (hit_mode) {
                case HIT_MODE_STRONG_PUNCH:
                    return 432;
                case HIT_MODE_HAMMER_PUNCH:
                    return 425;
                case HIT_MODE_HAYMAKER:
                    return 428;
                case HIT_MODE_JAB:
                    return 421;
                case HIT_MODE_PALM_STRIKE:
                    return 423;
                case HIT_MODE_PIERCING_STRIKE:
                    return 424;
                // A plain punch and any hit mode not named above share this label; kicks do the
                // same with 41 below.
                default:
                    return 42;
            }
        case kAnimKick:
            switch (hit_mode) {
                case HIT_MODE_STRONG_KICK:
                    return 430;
                case HIT_MODE_SNAP_KICK:
                    return 431;
                case HIT_MODE_POWER_KICK:
                    return 429;
                case HIT_MODE_HIP_KICK:
                    return 426;
                case HIT_MODE_HOOK_KICK:
                    return 427;
                case HIT_MODE_PIERCING_KICK:
                    return 422;
                default:
                    return 41;
            }
        case kAnimThrowAnim:
            return 117;
        case kAnimThrust:
            return 45;
        case kAnimSwing:
            return 44;
        case kAnimFireSingle:
            return 43;
        case kAnimFireBurst:
        case kAnimFireContinuous:
            return 40;
        default:
            return -1;
    }
}

// A mark or label of the item button, read once per bar; null when missing.
const Image* button_art(int number) {
    auto found = g.button_arts.find(number);
    if (found == g.button_arts.end()) {
        Image image;
        // A missing art is stored as an empty image, so it is looked for once and not again at
        // each redraw.
        if (!load_image(number, &image)) image = Image{};
        found = g.button_arts.emplace(number, std::move(image)).first;
    }
    return found->second.pixels.empty() ? nullptr : &found->second;
}

// The reload hit mode of the current hand.
int reload_hit_mode() {
    return g.current_hand == kInterfaceHandRight ? HIT_MODE_RIGHT_WEAPON_RELOAD
                                                 : HIT_MODE_LEFT_WEAPON_RELOAD;
}

// The pieces drawn on the face of the item button for a hand; false when the
// button shows the plain background (no attack or use to show, or a cost
// beyond one digit). Missing arts are left out.
bool item_button_overlays(const InterfaceHand& hand, std::vector<Overlay>* overlays) {
    int label = -1;
    bool aimed = false;
    int cost = 0;
    if (hand.is_attack) {
        int mode = -1;
        // Actions 1 and 2 use the first hit mode, 3 and 4 the second; the even ones are aimed.
        switch (hand.action) {
            case 1:
                mode = hand.primary_hit_mode;
                break;
            case 2:
                mode = hand.primary_hit_mode;
                aimed = true;
                break;
            case 3:
                mode = hand.secondary_hit_mode;
                break;
            case 4:
                mode = hand.secondary_hit_mode;
                aimed = true;
                break;
            case kHandActionReload:
                label = kArtReloadLabel;
                cost = item_hand_ap_cost(obj_dude, reload_hit_mode(), false);
                break;
            default:
                return false;
        }
        // A reload leaves mode at -1, so the label and cost set for it above are kept.
        if (mode != -1) {
            cost = item_attack_ap_cost(obj_dude, mode, aimed);
            label = attack_label_art(item_attack_anim(obj_dude, mode), mode);
        }
    } else {
        // An item that can be used on something gets that label even when it can also be used by
        // itself.
        if (hand.item == nullptr) return false;
        if (proto_allows_use_on(hand.item->pid)) {
            label = kArtUseOnLabel;
        } else if (obj_can_be_used(hand.item)) {
            label = kArtUseLabel;
        } else {
            return false;
        }
        cost = item_hand_ap_cost(obj_dude, hand.primary_hit_mode, false);
    }
    // The cost art has one cell per digit, so a cost of 10 or more cannot be drawn.
    if (cost < 0 || cost > 9) return false;

    // Aligned to the right edge: a label 60 wide starts at 181 - 60 = 121.
    if (const Image* art = label != -1 ? button_art(label) : nullptr) {
        overlays->push_back({art, 0, art->width, kLabelRight - art->width, kLabelTop});
    }
    if (const Image* art = aimed ? button_art(kArtAimMark) : nullptr) {
        overlays->push_back(
            {art, 0, art->width, kLabelRight - art->width, kMarksBottom - art->height});
    }
    // The digit follows the cost mark. With a mark 20 wide it is drawn at 7 + 20 + 7 = 34; without
    // the mark's art it moves left to 14.
    int digit_x = kCostLeft;
    if (const Image* art = button_art(kArtCostMark)) {
        overlays->push_back({art, 0, art->width, kCostLeft, kMarksBottom - art->height});
        digit_x += art->width;
    }
    // Cuts one digit out of the strip: a cost of 5 takes columns 50 to 59.
    if (const Image* art = button_art(kArtCostDigits)) {
        overlays->push_back({art, kCostDigitWidth * cost, kCostDigitWidth, digit_x + 7,
                             kMarksBottom - art->height});
    }
    return true;
}

// Whether a hand may take an attack action (1-5).
bool action_allowed(const InterfaceHand& hand, int action) {
    // A plain punch or kick in second place means that the hand has no second attack;
    // intface_unarmed_hit_mode falls back to a basic mode when no better move is earned.
    const bool secondary =
        hand.secondary_hit_mode != HIT_MODE_PUNCH && hand.secondary_hit_mode != HIT_MODE_KICK &&
        item_weapon_attack_class(hand.item, hand.secondary_hit_mode) != ATTACK_CLASS_NONE;
    switch (action) {
        case 1:
            // The first attack is allowed in any case, so next_allowed_action can always find
            // something.
            return true;
        case 2:
            return item_attack_can_call_shot(obj_dude, hand.primary_hit_mode) != 0;
        case 3:
            return secondary;
        case 4:
            return secondary && item_attack_can_call_shot(obj_dude, hand.secondary_hit_mode) != 0;
        case kHandActionReload:
            // Reloading is offered only while the count differs from the capacity, so a full
            // weapon skips it.
            return hand.item != nullptr &&
                   item_ammo_count(hand.item) != item_ammo_capacity(hand.item);
        default:
            return false;
    }
}

// The first allowed action from start on (1-5, wrapping 5 to 1).
int next_allowed_action(const InterfaceHand& hand, int start) {
    // An action outside 1 to 5 starts the search at 1.
    int action = start < 1 || start > kHandActionReload ? 1 : start;
    // Five tries visit each action once. For a full weapon without aimed or second attacks, a
    // start at 2 passes over 2, 3, 4 and 5 and ends at 1.
    for (int tries = 0; tries < kHandActionReload; ++tries) {
        if (action_allowed(hand, action)) return action;
        action = action >= kHandActionReload ? 1 : action + 1;
    }
    return 1;
}

// Takes a cost from the player's action points (never below 0) and shows
// what is left.
void take_action_points(int cost) {
    // A reference, so the player's own points change. The callers have made sure that there is a
    // player.
    int32_t& points = obj_dude->data.critter.ap;
    points = std::max(points - cost, 0);
    intface_update_move_points(points, combat_free_move);
}

// The weapon code in the player's art id.
int player_weapon_code() {
    // Bits 12 to 15 of the art id: 0x4005 gives 4. The cast to unsigned makes the shift bring in
    // zeros. 0 stands for no weapon in hand.
    return obj_dude != nullptr
               ? static_cast<int>((static_cast<uint32_t>(obj_dude->fid) >> 12) & 0xF)
               : 0;
}

// The weapon animation code of a hand's item when it is a weapon, else 0.
int hand_weapon_code(const InterfaceHand& hand) {
    if (hand.item == nullptr || item_kind_of(hand.item) != kItemKindWeapon) return 0;
    // A negative code becomes 0, which intface_change_hand_anim takes as nothing to draw.
    return std::max(item_weapon_anim_code(hand.item), 0);
}

// Queued between putting the old weapon away and taking the new one out, so the button changes in
// the middle of the movement.
int intface_hand_anim_redraw(void*, Object*) {
    intface_redraw_item_button();
    return 0;
}

// Ends the waiting loop in intface_change_hand_anim.
int intface_hand_anim_done(void*, Object*) {
    g.hand_wait = false;
    return 0;
}

}  // namespace

// ---------------------------------------------------------------- start-up, reset, exit

int intface_init() {
    // A bar that already exists is left as it is and reported as a failure.
    if (g.window != -1) return -1;
    // Set before anything is drawn, so no half-built bar is refreshed. After a failure
    // intface_exit clears it along with the rest of g.
    g.building = true;
    g.window = win_add(kBarX, kBarY, kBarWidth, kBarHeight, color_rgb555_to_index(0x0000),
                       kWindowHidden);
    if (g.window == -1) {
        intface_exit();
        return -1;
    }
    Image background;
    if (!load_image(kBackgroundArt, &background)) {
        intface_exit();
        return -1;
    }
    blit_part(background, 0, 0, kBarWidth, kBackgroundRows, bar_buffer(), kBarWidth, kBarHeight,
              0, 0, false);

    // The two combat buttons are left out; intface_begin_combat_panel adds them.
    for (int slot = kInventoryButton; slot <= kChangeHandButton; ++slot) {
        if (!add_button(static_cast<ButtonSlot>(slot))) {
            intface_exit();
            return -1;
        }
    }
    if (!load_image(82, &g.digits) || !load_image(83, &g.light) ||
        !load_image(84, &g.bonus_light) || !load_image(85, &g.all_lights)) {
        intface_exit();
        return -1;
    }

    // Saves the background under the action point lights. This has to come after the background is
    // drawn and before the first light, as intface_update_move_points draws it back to wipe old
    // lights.
    g.strip.width = kStripWidth;
    g.strip.height = kStripHeight;
    g.strip.pixels.assign(kStripWidth * kStripHeight, 0);
    for (int y = 0; y < kStripHeight; ++y) {
        std::memcpy(g.strip.pixels.data() + y * kStripWidth,
                    bar_buffer() + static_cast<size_t>(kStripY + y) * kBarWidth + kStripX,
                    kStripWidth);
    }

    // Without indicator boxes the bar still works.
    intface_init_indicators();
    g.current_hand = 0;
    for (InterfaceHand& hand : g.hands) {
        hand = InterfaceHand{};
        // -1 means that there is no item picture to draw.
        hand.inven_fid = -1;
    }
    if (display_init() != 0) {
        intface_exit();
        return -1;
    }
    // The buttons exist and work from here on, but the window stays hidden until intface_show.
    g.enabled = true;
    g.building = false;
    g.hidden = true;
    return 0;
}

// Also clears up after an intface_init that failed halfway, so each step has to cope with parts
// that were not made. The buttons go before their window, and the images are freed last, when no
// button uses them.
void intface_exit() {
    display_exit();
    if (g.panel_open) {
        remove_button(kEndTurnButton);
        remove_button(kEndCombatButton);
    }
    for (int slot = 0; slot < kButtonCount; ++slot) remove_button(static_cast<ButtonSlot>(slot));
    remove_indicator_window();
    if (g.window != -1) win_remove(g.window);
    g = State{};
}

void intface_reset() {
    intface_enable();
    // Hiding comes before the indicator update, which therefore removes the row of boxes and does
    // not draw it.
    intface_hide();
    intface_update_indicators();
    display_reset();
    remove_indicator_window();
    g.current_hand = 0;
    g.indicators_on = true;
}

void intface_show() {
    if (g.window != -1 && g.hidden) {
        // The item button and both counters are brought up to date before the window is raised, so
        // it does not appear with old values.
        intface_update_items(0, -1, -1);
        intface_update_hit_points(0);
        g.last_ac = obj_dude != nullptr ? stat_value(obj_dude, kStatArmourClass) : 0;
        // Old and new value are the same and the delay is 0, so the counter does not roll.
        intface_draw_counter(kCounterX, kArmourClassY, g.last_ac, g.last_ac, 0, 0);
        win_show_and_raise(g.window);
        // Must be set before the indicator update below, which shows no boxes while the bar is
        // hidden.
        g.hidden = false;
    }
    intface_update_indicators();
}

// The indicator row is a window of its own and goes only at the next intface_update_indicators.
void intface_hide() {
    if (g.window == -1 || g.hidden) return;
    win_set_hidden(g.window);
    g.hidden = true;
}

void intface_redraw() {
    if (g.window == -1) return;
    intface_update_items(0, -1, -1);
    intface_update_hit_points(0);
    intface_update_ac(0);
    intface_update_indicators();
    win_refresh(g.window);
}

int32_t intface_get_window() { return g.window; }

void intface_disable() {
    if (g.window == -1 || !g.enabled) return;
    display_disable();
    for (ButtonSlot slot : {kInventoryButton, kOptionsButton, kSkilldexButton, kAutomapButton,
                            kWristButton, kCharacterButton}) {
        set_button_enabled(slot, false);
    }
    // A blocked hand's button is already off. It is passed over here and in intface_enable too, so
    // enabling the bar does not switch a blocked weapon on.
    if (!g.hands[g.current_hand].blocked) set_button_enabled(kItemButton, false);
    set_button_enabled(kEndTurnButton, false);
    set_button_enabled(kEndCombatButton, false);
    g.enabled = false;
}

void intface_enable() {
    if (g.window == -1 || g.enabled) return;
    set_button_enabled(kEndTurnButton, true);
    set_button_enabled(kEndCombatButton, true);
    if (!g.hands[g.current_hand].blocked) set_button_enabled(kItemButton, true);
    for (ButtonSlot slot : {kCharacterButton, kWristButton, kAutomapButton, kSkilldexButton,
                            kOptionsButton, kInventoryButton}) {
        set_button_enabled(slot, true);
    }
    display_enable();
    g.enabled = true;
}

bool intface_is_enabled() { return g.enabled; }

// ---------------------------------------------------------------- hands

int intface_unarmed_hit_mode(int hand, bool secondary, int u, int a, int s, int l) {
    // Each list runs from the most demanding move to the least, so the first match is the best one
    // earned. For the left hand's first attack, skill 80, agility 6, strength 5 and level 6 fail
    // the test for 10 on the skill and give 9.
    if (hand == kInterfaceHandLeft) {
        if (!secondary) {
            if (u >= 100 && a >= 7 && s >= 5 && l >= 9) return 10;
            if (u >= 75 && a >= 6 && s >= 5 && l >= 6) return 9;
            if (u >= 55 && a >= 6) return 8;
            return 4;
        }
        if (u >= 130 && a >= 7 && s >= 5 && l >= 16) return 13;
        if (u >= 115 && a >= 7 && s >= 5 && l >= 12) return 12;
        if (u >= 75 && a >= 7 && s >= 5 && l >= 5) return 11;
        return 4;
    }
    if (!secondary) {
        if (u >= 80 && a >= 6 && s >= 6 && l >= 9) return 16;
        if (u >= 60 && a >= 6 && l >= 6) return 15;
        if (u >= 40 && a >= 6) return 14;
        return 5;
    }
    if (u >= 125 && a >= 8 && s >= 6 && l >= 15) return 19;
    if (u >= 100 && a >= 7 && s >= 6 && l >= 12) return 18;
    if (u >= 60 && a >= 7 && s >= 6 && l >= 6) return 17;
    return 5;
}

int intface_update_items(int animate, int left_action, int right_action) {
    // A hand change waits in a loop for its animation to run, so while the map's background work
    // is paused the new state is shown at once.
    if (map_background_paused()) animate = 0;
    if (g.window == -1) return -1;
    // Remembered before the records are refilled, to tell below whether the current hand's item
    // has changed.
    Object* const old_current = g.hands[g.current_hand].item;
    for (int n = 0; n < 2; ++n) {
        InterfaceHand& hand = g.hands[n];
        Object* item = nullptr;
        if (obj_dude != nullptr) {
            item = n == kInterfaceHandLeft ? inven_left_hand(obj_dude) : inven_right_hand(obj_dude);
        }
        const int action = n == kInterfaceHandLeft ? left_action : right_action;
        // The same item keeps its chosen action and hit modes, and the action arguments are
        // ignored for it. Only what can change while it is held, the block and the picture, is
        // read again.
        if (item != nullptr && item == hand.item) {
            hand.blocked = item_weapon_blocked_by_arms(item) ? 1 : 0;
            hand.inven_fid = item_inven_fid(item);
            continue;
        }
        hand.item = item;
        if (item != nullptr) {
            hand.blocked = item_weapon_blocked_by_arms(item) ? 1 : 0;
            hand.primary_hit_mode = n == kInterfaceHandLeft ? HIT_MODE_LEFT_WEAPON_PRIMARY
                                                            : HIT_MODE_RIGHT_WEAPON_PRIMARY;
            hand.secondary_hit_mode = n == kInterfaceHandLeft ? HIT_MODE_LEFT_WEAPON_SECONDARY
                                                              : HIT_MODE_RIGHT_WEAPON_SECONDARY;
            hand.is_attack = item_kind_of(item) == kItemKindWeapon ? 1 : 0;
            // -1 asks for the default: the first attack for a weapon, use for anything else.
            hand.action = action != -1 ? action : (hand.is_attack ? 1 : 0);
            hand.inven_fid = item_inven_fid(item);
        } else {
            // An empty hand fights unarmed. It does not pass the test for an unchanged item above,
            // so it is set up again at each update: a raised skill or level brings its new moves,
            // and the chosen action goes back to 1.
            hand.blocked = 0;
            hand.is_attack = 1;
            hand.action = 1;
            hand.inven_fid = -1;
            int u = 0, a = 0, s = 0, l = 0;
            if (obj_dude != nullptr) {
                u = skill_value(obj_dude, kSkillUnarmed);
                a = stat_value(obj_dude, kStatAgility);
                s = stat_value(obj_dude, kStatStrength);
                l = stat_pc_value(kPcStatLevel);
            }
            hand.primary_hit_mode = intface_unarmed_hit_mode(n, false, u, a, s, l);
            hand.secondary_hit_mode = intface_unarmed_hit_mode(n, true, u, a, s, l);
        }
    }
    const InterfaceHand& current = g.hands[g.current_hand];
    // The hand change redraws the button through its own callback. The player's art still shows
    // the old weapon here, which gives the code of the one to put away.
    if (animate && current.item != old_current) {
        intface_change_hand_anim(player_weapon_code(), hand_weapon_code(current));
        return 0;
    }
    return intface_redraw_item_button();
}

int intface_redraw_item_button() {
    if (g.window == -1) return -1;
    set_button_enabled(kItemButton, true);
    const InterfaceHand& hand = g.hands[g.current_hand];
    std::vector<Overlay> overlays;
    // A blocked weapon, or a hand with nothing to offer, shows the plain background without
    // labels.
    bool plain = hand.blocked != 0 || !item_button_overlays(hand, &overlays);
    if (plain) {
        // The pixels are overwritten in place, because the button was given these buffers'
        // addresses in add_button. Assigning new vectors could leave it with the old memory.
        std::copy(g.item_plain.pixels.begin(), g.item_plain.pixels.end(), g.item_up.pixels.begin());
        std::copy(g.item_plain.pixels.begin(), g.item_plain.pixels.end(),
                  g.item_down.pixels.begin());
    } else {
        std::copy(g.item_face_up.pixels.begin(), g.item_face_up.pixels.end(),
                  g.item_up.pixels.begin());
        std::copy(g.item_face_down.pixels.begin(), g.item_face_down.pixels.end(),
                  g.item_down.pixels.begin());
        for (const Overlay& overlay : overlays) {
            blit_part(*overlay.image, overlay.sx, 0, overlay.width, overlay.image->height,
                      g.item_up.data(), kItemWidth, kItemHeight, overlay.x, overlay.y, true);
            // blit_lit draws whole images, so the wanted columns, such as one digit of the cost
            // strip, are first cut into an image of their own.
            Image part;
            part.width = overlay.width;
            part.height = overlay.image->height;
            part.pixels.assign(static_cast<size_t>(part.width) * part.height, 0);
            blit_part(*overlay.image, overlay.sx, 0, overlay.width, part.height, part.data(),
                      part.width, part.height, 0, 0, false);
            // The labels shift like the item's picture below, so the whole face moves when
            // pressed.
            blit_lit(part, g.item_down.data(), kItemWidth, kItemHeight, overlay.x + 1,
                     overlay.y - 2, kItemDownLight);
        }
    }
    // Drawn after the labels, so the picture lies over them where they meet; it is drawn on the
    // plain background too.
    if (hand.inven_fid != -1) {
        CacheEntry* handle = nullptr;
        int width = 0;
        int height = 0;
        unsigned char* pixels = art_lock_first_frame(hand.inven_fid, &handle, &width, &height);
        if (pixels != nullptr) {
            Image art;
            art.width = width;
            art.height = height;
            art.pixels.assign(pixels, pixels + static_cast<size_t>(width) * height);
            art_unlock_handle(handle);
            // Centred: a picture 100 wide starts at 44. One wider than the button gets a negative
            // start and is clipped on both sides.
            const int x = (kItemWidth - width) / 2;
            const int y = (kItemHeight - height) / 2;
            blit(art, g.item_up.data(), kItemWidth, kItemHeight, x, y, true);
            // The pressed image one pixel right and two higher, a little darker.
            blit_lit(art, g.item_down.data(), kItemWidth, kItemHeight, x + 1, y - 2, 63571);
        }
    }
    if (!g.building) {
        intface_update_ammo_bar();
        const ButtonSpec& spec = kButtons[kItemButton];
        // The corners are inclusive. button_draw_all puts the changed images into the bar, and the
        // refresh then shows them.
        Rect area = {spec.x, spec.y, spec.x + spec.width - 1, spec.y + spec.height - 1};
        button_draw_all(win_window(g.window), &area);
        refresh(area.x0, area.y0, area.x1, area.y1);
        // A blocked weapon's button ends up off; it was switched on at the top for the drawing.
        set_button_enabled(kItemButton, !hand.blocked);
    }
    return 0;
}

int intface_ammo_bar_height(int count, int capacity) {
    // Without a capacity there is no bar, and no division by zero.
    if (capacity < 1) return 0;
    int h = static_cast<int>(static_cast<double>(count) / capacity * kAmmoHeight);
    // Counts come from maps and saves: the bar never leaves its column.
    h = std::clamp(h, 0, kAmmoHeight);
    // Clears the lowest bit to make the height even: 5 of 12 gives 29.17, cut to 29 and then 28. A
    // very small share, such as 1 of 100, gives 0.
    return h & ~1;
}

int intface_update_ammo_bar() {
    if (g.window == -1) return -1;
    const InterfaceHand& hand = g.hands[g.current_hand];
    int h = 0;
    if (hand.item != nullptr) {
        // Weapons show their ammunition and miscellaneous items their charges. Other items and an
        // empty hand leave the column dark.
        if (hand.is_attack) {
            h = intface_ammo_bar_height(item_ammo_count(hand.item), item_ammo_capacity(hand.item));
        } else if (item_kind_of(hand.item) == kItemKindMisc) {
            h = intface_ammo_bar_height(item_charges(hand.item), item_max_charges(hand.item));
        }
    }
    uint8_t* buffer = bar_buffer();
    // The whole column is painted each time, which also removes a taller bar drawn before.
    for (int row = 0; row < kAmmoHeight; ++row) {
        uint8_t colour = kAmmoDark;
        // Every second row of the bar is lit, from its top down: a height of 28 starts at row 42
        // and lights 42, 44 and so on to 68, 14 rows in all.
        if (row >= kAmmoHeight - h && (row - (kAmmoHeight - h)) % 2 == 0) colour = kAmmoLit;
        buffer[static_cast<size_t>(kAmmoTop + row) * kBarWidth + kAmmoX] = colour;
    }
    refresh(kAmmoX, kAmmoTop, kAmmoX + 1, kAmmoTop + kAmmoHeight);
    return 0;
}

int intface_toggle_hand(int animate) {
    if (g.window == -1) return -1;
    g.current_hand = 1 - g.current_hand;
    if (animate) {
        // The current hand has already changed, but the player's art still holds the other hand's
        // weapon, so it gives the old code.
        intface_change_hand_anim(player_weapon_code(), hand_weapon_code(g.hands[g.current_hand]));
    } else {
        intface_redraw_item_button();
    }
    const int mode = gmouse_get_mode();
    // Attack and use-on modes were chosen for the item of the other hand, so they are dropped.
    if (mode == kMouseModeAttack || mode == kMouseModeUseOn) gmouse_set_mode(kMouseModeMove);
    return 0;
}

int intface_toggle_item_action() {
    if (g.window == -1) return -1;
    InterfaceHand& hand = g.hands[g.current_hand];
    if (!hand.is_attack) return -1;
    const int old_action = hand.action;
    // The search starts one after the current action and may come round to it again, in which case
    // nothing is redrawn.
    hand.action = next_allowed_action(hand, old_action >= kHandActionReload ? 1 : old_action + 1);
    if (hand.action != old_action) intface_redraw_item_button();
    return 0;
}

void intface_use_item() {
    if (g.window == -1 || obj_dude == nullptr) return;
    InterfaceHand& hand = g.hands[g.current_hand];
    const bool in_combat = combat_is_running();
    if (hand.is_attack) {
        if (hand.action != kHandActionReload) {
            // No blow is struck here: the mouse goes into attack mode, and outside combat a fight
            // is started.
            gmouse_set_cursor(kCursorAttack);
            gmouse_set_mode(kMouseModeAttack);
            if (!in_combat) combat_run(nullptr);
            return;
        }
        // Outside combat a reload costs no action points.
        if (!in_combat) {
            intface_reload_weapon();
            return;
        }
        const int cost = item_hand_ap_cost(obj_dude, reload_hit_mode(), false);
        // Too few points stop it before anything is loaded, and the points are taken only once the
        // reload has worked.
        if (obj_dude->data.critter.ap < cost || intface_reload_weapon() == -1) return;
        take_action_points(cost);
        return;
    }
    Object* item = hand.item;
    if (item == nullptr) return;
    // Such an item needs a target, so only the mouse mode changes here.
    if (proto_allows_use_on(item->pid)) {
        gmouse_set_cursor(kCursorUseOn);
        gmouse_set_mode(kMouseModeUseOn);
    } else if (obj_can_be_used(item)) {
        if (!in_combat) {
            obj_use_item_in_hand(obj_dude, item);
            // Using the item may change what the hand holds, so the records are read again.
            intface_update_items(0, -1, -1);
            return;
        }
        const int cost = item_hand_ap_cost(obj_dude, hand.secondary_hit_mode, false);
        // Checked before the use, so an item that cannot be paid for stays untouched.
        if (obj_dude->data.critter.ap < cost) return;
        obj_use_item_in_hand(obj_dude, item);
        intface_update_items(0, -1, -1);
        take_action_points(cost);
    }
}

int intface_reload_weapon() {
    if (g.window == -1 || obj_dude == nullptr) return -1;
    InterfaceHand& hand = g.hands[g.current_hand];
    Object* weapon = hand.item;
    if (weapon == nullptr) return -1;
    // The reload call is repeated until it returns -1; a single success is enough to count as
    // loaded.
    bool loaded = false;
    while (item_weapon_reload_from_inven(obj_dude, weapon) != -1) loaded = true;
    // Once the weapon is full, reload is no longer allowed and the action moves on from 5 to 1;
    // while it is not full, reload stays chosen.
    if (hand.is_attack) hand.action = next_allowed_action(hand, hand.action);
    intface_update_items(0, -1, -1);
    if (!loaded) return -1;
    // Action 0 is the first of the weapon action letters. The name lies in the builders' shared
    // buffer, so it is played before another one is built.
    const char* sound = gsound_build_weapon_sfx_name(0, weapon, 2, nullptr);
    if (sound != nullptr) gsound_play_sfx_file(sound);
    return 0;
}

int intface_get_current_hand() { return g.current_hand; }

// An empty hand is no failure: it gives 0 with *item set to null.
int intface_get_current_item(Object** item) {
    if (g.window == -1 || item == nullptr) return -1;
    *item = g.hands[g.current_hand].item;
    return 0;
}

int intface_get_attack(int* hit_mode, int* aimed) {
    if (g.window == -1) return -1;
    const InterfaceHand& hand = g.hands[g.current_hand];
    int mode = -1;
    int is_aimed = 0;
    switch (hand.action) {
        case 1: mode = hand.primary_hit_mode; break;
        case 2: mode = hand.primary_hit_mode; is_aimed = 1; break;
        case 3: mode = hand.secondary_hit_mode; break;
        case 4: mode = hand.secondary_hit_mode; is_aimed = 1; break;
        // Use (0) and reload (5) are not attacks; the output arguments are then left untouched.
        default: return -1;
    }
    if (hit_mode != nullptr) *hit_mode = mode;
    if (aimed != nullptr) *aimed = is_aimed;
    return 0;
}

void intface_get_item_states(int* left_action, int* right_action) {
    if (left_action != nullptr) *left_action = g.hands[0].action;
    if (right_action != nullptr) *right_action = g.hands[1].action;
}

// The pointer leads into the live state, so what it shows changes with the next update. Any hand
// but 0 and 1 gives null.
const InterfaceHand* intface_hand(int hand) {
    if (hand < 0 || hand > 1) return nullptr;
    return &g.hands[hand];
}

// ---------------------------------------------------------------- hand change

void intface_change_hand_anim(int old_weapon, int new_weapon) {
    if (obj_dude == nullptr) return;
    // Set before the sequence is registered, since its last callback clears it and may do so
    // before the loop below is reached.
    g.hand_wait = true;
    anim_clear(obj_dude);
    anim_begin(2);
    // The player's light goes to radius 4 while the hands change, then up to the new item's radius
    // when that is larger.
    anim_reg_set_light(obj_dude, 4, 0);
    if (old_weapon != 0) {
        const char* sound = gsound_build_character_sfx_name(obj_dude, kAnimPutAway, 0);
        if (sound != nullptr) anim_reg_play_sfx(obj_dude, sound, 0);
        anim_reg_animate(obj_dude, kAnimPutAway, 0);
    }
    anim_reg_callback(nullptr, nullptr, intface_hand_anim_redraw, -1);
    Object* item = g.hands[g.current_hand].item;
    if (item != nullptr && item->light_radius > 4) {
        anim_reg_set_light(obj_dude, item->light_radius, 0);
    }
    if (new_weapon != 0) {
        anim_reg_take_out_weapon(obj_dude, new_weapon, -1);
    } else {
        // With no weapon to take out, the player gets his own critter art, the low 12 bits of the
        // id, with no weapon code in it.
        const Fid fid =
            art_fid_make(kArtCritters, obj_dude->fid & 0xFFF, 0, 0, obj_dude->rotation + 1);
        anim_reg_set_fid(obj_dude, fid, -1);
    }
    anim_reg_callback(nullptr, nullptr, intface_hand_anim_done, -1);
    if (anim_end() == -1) {
        // Nothing plays: the button still shows the new hand.
        g.hand_wait = false;
        intface_redraw_item_button();
        return;
    }
    // A bar that was already disabled by the caller stays disabled after the change.
    const bool was_enabled = g.enabled;
    intface_disable();
    gmouse_disable(0);
    gmouse_set_cursor(kCursorWait);
    // Holds up the caller until the last callback has run. Input events are read and dropped
    // meanwhile, and a quit request ends the wait early.
    while (g.hand_wait && QuitRequest == 0) {
        if (input_get_event() == -1) input_idle_wait(kInputIdleFrameMs);
    }
    g.hand_wait = false;
    gmouse_set_cursor(kCursorMap);
    gmouse_enable();
    if (was_enabled) intface_enable();
}

// ---------------------------------------------------------------- counters and lights

void intface_update_move_points(int points, int bonus) {
    if (g.window == -1) return;
    // Wipes the old lights with the saved background, so fewer points leave none behind.
    draw_into_bar(g.strip, kStripX, kStripY, false);
    // -1 does not stand for a count: all ten places get the light of art 85.
    if (points == -1) {
        for (int i = 0; i < kLightCount; ++i) {
            blit_part(g.all_lights, 0, 0, kLightSize, kLightSize, bar_buffer(), kBarWidth,
                      kBarHeight, kStripX + kLightStep * i, kStripY, false);
        }
    } else {
        // Ordinary points come first and bonus points fill what is left of the ten places: 7
        // points with a bonus of 5 give 7 and 3 lights, 12 points give 10 and no bonus light.
        const int lit = std::clamp(points, 0, kLightCount);
        const int extra = std::clamp(bonus, 0, kLightCount - lit);
        for (int i = 0; i < lit + extra; ++i) {
            const Image& light = i < lit ? g.light : g.bonus_light;
            blit_part(light, 0, 0, kLightSize, kLightSize, bar_buffer(), kBarWidth, kBarHeight,
                      kStripX + kLightStep * i, kStripY, false);
        }
    }
    refresh(kStripX, kStripY, kStripX + kStripWidth - 1, kStripY + kStripHeight - 1);
}

void intface_draw_counter(int x, int y, int old_value, int new_value, int section, int delay) {
    if (g.window == -1) return;
    // Three digits are all that the counter can show, and the cell arithmetic in
    // draw_counter_value depends on this range.
    old_value = std::clamp(old_value, -999, 999);
    new_value = std::clamp(new_value, -999, 999);
    // Without a delay, or while the bar is being built, the new value appears at once.
    if (delay <= 0 || g.building) {
        draw_counter_value(x, y, new_value, section);
        refresh(x, y, x + kCounterWidth - 1, y + kCounterHeight - 1);
        return;
    }
    int value = old_value;
    draw_counter_value(x, y, value, section);
    counter_frame(x, y, delay);
    const int step = new_value > old_value ? 1 : -1;
    while (value != new_value) {
        const int next = value + step;
        // The digits show the size of the number without its sign, so the direction of the roll
        // follows that: from -3 to -2 the value rises but the digits count down.
        const int from = value < 0 ? -value : value;
        const int to = next < 0 ? -next : next;
        const bool up = to > from;
        draw_cell(section, kRollDown, kDigitWidth, x + 24, y);
        counter_frame(x, y, delay);
        // The tens roll too when the units pass between 9 and 0, as from 19 to 20 or from 20 to
        // 19. The same test on the tens brings in the hundreds, as from 99 to 100.
        const bool carry = up ? from % 10 == 9 : from % 10 == 0;
        if (carry) {
            draw_cell(section, kRollDown, kDigitWidth, x + 15, y);
            counter_frame(x, y, delay);
            const bool further = up ? from / 10 % 10 == 9 : from / 10 % 10 == 0;
            if (further) {
                draw_cell(section, kRollDown, kDigitWidth, x + 6, y);
                counter_frame(x, y, delay);
                draw_cell(section, kRollUp, kDigitWidth, x + 6, y);
                counter_frame(x, y, delay);
            }
            draw_cell(section, kRollUp, kDigitWidth, x + 15, y);
            counter_frame(x, y, delay);
        }
        // The rolling cells close in reverse order, units last. A plain step takes three frames,
        // one with a carry five, and one that reaches the hundreds seven.
        draw_cell(section, kRollUp, kDigitWidth, x + 24, y);
        counter_frame(x, y, delay);
        value = next;
        draw_counter_value(x, y, value, section);
        counter_frame(x, y, delay);
    }
}

void intface_update_hit_points(int animate) {
    if (g.window == -1 || obj_dude == nullptr) return;
    const int hp = critter_hp(obj_dude);
    const int max = stat_value(obj_dude, kStatMaxHitPoints);
    const int section = hp_section(hp, max);
    if (!animate) {
        intface_draw_counter(kCounterX, kHitPointsY, hp, hp, section, 0);
    } else {
        const int old_hp = std::clamp(g.last_hp, -999, 999);
        const int new_hp = std::clamp(hp, -999, 999);
        // Greater changes roll faster: a change of 9 gives 250 / 10 = 25 for each frame. From a
        // change of 250 on the result is 0, and intface_draw_counter shows the new value at once.
        const int delay = 250 / (std::abs(old_hp - new_hp) + 1);
        const int step = new_hp > old_hp ? 1 : -1;
        int value = old_hp;
        // Each stretch between two thresholds rolls in the section it passes through.
        while (value != new_hp) {
            // The section is that of the value after the next step. With a maximum of 30, a fall
            // from 16 to 5 rolls 16 to 15 in section 0, 15 to 7 in section 120 and 7 to 5 in
            // section 240.
            const int stretch = hp_section(value + step, max);
            int end = value + step;
            while (end != new_hp && hp_section(end + step, max) == stretch) end += step;
            intface_draw_counter(kCounterX, kHitPointsY, value, end, stretch, delay);
            value = end;
        }
        // The loop above did not run, but the section may have changed with the maximum, so the
        // counter is still drawn once.
        if (old_hp == new_hp) intface_draw_counter(kCounterX, kHitPointsY, hp, hp, section, 0);
    }
    g.last_hp = hp;
    g.last_hp_section = section;
}

void intface_update_ac(int animate) {
    if (g.window == -1 || obj_dude == nullptr) return;
    const int ac = stat_value(obj_dude, kStatArmourClass);
    // The same timing as for hit points: the frame time shrinks as the change grows, and 0 means
    // no roll.
    const int delay = animate ? 250 / (std::abs(g.last_ac - ac) + 1) : 0;
    intface_draw_counter(kCounterX, kArmourClassY, g.last_ac, ac, 0, delay);
    g.last_ac = ac;
}

// ---------------------------------------------------------------- combat panel

namespace {

// Shows frame n of the panel art (art 104) in the panel's place.
void draw_panel_frame(ArtFile* art, int frame) {
    int width = 0;
    int height = 0;
    unsigned char* pixels = art_get_frame_pixels(art, frame, 0);
    if (pixels == nullptr || art_get_frame_size(art, frame, 0, &width, &height) != 0) return;
    // Wrapped in an Image so that blit_part can clip it to the panel's 57 x 58 pixels, whatever
    // size the frame has.
    Image image;
    image.width = width;
    image.height = height;
    image.pixels.assign(pixels, pixels + static_cast<size_t>(width) * height);
    blit_part(image, 0, 0, kPanelWidth, kPanelHeight, bar_buffer(), kBarWidth, kBarHeight,
              kPanelX, kPanelY, false);
    refresh(kPanelX, kPanelY, kPanelX + kPanelWidth - 1, kPanelY + kPanelHeight - 1);
}

// Plays the panel's frames from first to last (either way), each after its
// time, keeping the mouse alive; without animation only the last one.
void play_panel(int first, int last, bool animate) {
    CacheEntry* handle = nullptr;
    ArtFile* art = art_lock_fid(art_fid_make(kArtInterface, 104, 0, 0, 0), &handle);
    if (art == nullptr) return;
    const int count = art_get_frame_count(art);
    // Callers pass 1 << 16 for the last frame without knowing the count; the clamp turns it into
    // the real index.
    first = std::clamp(first, 0, std::max(count - 1, 0));
    last = std::clamp(last, 0, std::max(count - 1, 0));
    if (!animate) {
        draw_panel_frame(art, last);
    } else {
        // An art without a usable rate plays at 10 frames a second, 100 milliseconds each.
        const int fps = art_get_fps(art) > 0 ? art_get_fps(art) : 10;
        const uint32_t gap = 1000u / static_cast<uint32_t>(fps);
        const int step = last >= first ? 1 : -1;
        // The end is tested after drawing, so the last frame is shown in either direction and a
        // single frame is drawn once.
        for (int frame = first;; frame += step) {
            const uint32_t start = input_get_poll_time();
            // A quit request cuts the waits short; the remaining frames are then drawn without a
            // pause.
            while (time_elapsed_since(start) < gap && QuitRequest == 0) {
                mouse_poll();
                gmouse_bk_process();
                input_idle_wait(gap - time_elapsed_since(start));
            }
            draw_panel_frame(art, frame);
            if (frame == last) break;
        }
    }
    // Released only after the last frame has been copied, since the frames' pixels lie in the
    // locked art.
    art_unlock_handle(handle);
}

void draw_panel_lights(int art_number) {
    Image lights;
    if (!load_image(art_number, &lights)) return;
    // Pixels of index 0 are left out, so the panel stays visible around the lights.
    blit_part(lights, 0, 0, kPanelWidth, kPanelHeight, bar_buffer(), kBarWidth, kBarHeight,
              kPanelX, kPanelY, true);
    refresh(kPanelX, kPanelY, kPanelX + kPanelWidth - 1, kPanelY + kPanelHeight - 1);
}

}  // namespace

void intface_begin_combat_panel(int animate) {
    if (g.window == -1 || g.panel_open) return;
    gsound_play_sfx_file("iciboxx1");
    play_panel(0, 1 << 16, animate != 0);
    // Must be true before the lights are set below, as that call does nothing while the panel
    // counts as closed. The new buttons start out disabled through it.
    g.panel_open = true;
    add_button(kEndTurnButton);
    add_button(kEndCombatButton);
    intface_combat_lights_other();
}

void intface_end_combat_panel(int animate) {
    if (g.window == -1 || !g.panel_open) return;
    // The buttons go first, so that the closing frames, played from last to first, are not covered
    // by them.
    remove_button(kEndTurnButton);
    remove_button(kEndCombatButton);
    gsound_play_sfx_file("icibcxx1");
    play_panel(1 << 16, 0, animate != 0);
    g.panel_open = false;
}

// Turns the two combat buttons on together with its lights; intface_combat_lights_other turns them
// off again.
void intface_combat_lights_player() {
    if (!g.panel_open) return;
    set_button_enabled(kEndTurnButton, true);
    set_button_enabled(kEndCombatButton, true);
    draw_panel_lights(109);
    gsound_play_sfx_file("icombat2");
}

void intface_combat_lights_other() {
    if (!g.panel_open) return;
    set_button_enabled(kEndTurnButton, false);
    set_button_enabled(kEndCombatButton, false);
    draw_panel_lights(110);
    gsound_play_sfx_file("icombat1");
}

bool intface_combat_panel_is_open() { return g.panel_open; }

// ---------------------------------------------------------------- indicator boxes

int intface_init_indicators() {
    // The boxes are made once and kept until intface_exit.
    if (g.boxes_ready) return 0;
    MessageList messages;
    if (!message_init(&messages)) return -1;
    char path[64];
    std::snprintf(path, sizeof path, "%s%s", "game\\", "intrface.msg");
    if (!message_load(&messages, path)) {
        debug_printf("\nINTRFACE: Error indicator box messages! **\n");
        message_exit(&messages);
        return -1;
    }
    Image box;
    if (!load_image_sized(126, kBoxWidth, kBoxHeight, &box)) {
        debug_printf("\nINTRFACE: Error initializing indicator box graphics! **\n");
        message_exit(&messages);
        return -1;
    }
    // The font is a global setting, so the caller's is put back at the end.
    const int previous_font = font_get_current();
    font_select(101);
    for (int n = 0; n < kIndicatorCount; ++n) {
        Image& image = g.boxes[n];
        // Each box starts from its own copy of the empty box art.
        image = box;
        MessageListItem item;
        item.number = kIndicators[n].message;
        const char* text = message_search(&messages, &item) ? item.text : "Error";
        const int x = (kBoxWidth - font_string_width(text)) / 2;
        const int y = (24 - font_line_height()) / 2;
        // A text too wide or too high for the box would be written outside the image, so that box
        // stays without a text. A line height of 10 gives y = 7 and ends at row 17, inside the 21.
        if (x >= 0 && y >= 0 && y + font_line_height() <= kBoxHeight) {
            font_draw(image.data() + static_cast<size_t>(y) * kBoxWidth + x, text,
                      kBoxWidth - x, kBoxWidth, color_rgb555_to_index(kIndicators[n].colour));
        }
    }
    g.boxes_ready = true;
    g.indicators_on = true;
    intface_update_indicators();
    // Only now, since the texts drawn above come from this list.
    message_exit(&messages);
    font_select(previous_font);
    return 0;
}

int intface_update_indicators() {
    // A row still on screen is taken away when the boxes are switched off, the bar is hidden or
    // the images are not made.
    if (g.window == -1 || !g.indicators_on || g.hidden || !g.boxes_ready) {
        remove_indicator_window();
        return 0;
    }
    g.slot_count = 0;
    for (int box : kIndicatorOrder) {
        if (indicator_holds(box)) add_indicator(box);
    }
    // Box numbers decide the places from left to right.
    std::sort(g.slots, g.slots + g.slot_count);
    // The window's width depends on the number of boxes, so it is made anew each time.
    remove_indicator_window();
    const int count = g.slot_count;
    if (count > 0) {
        g.indicator_window = win_add(0, kIndicatorY, count * kBoxStep, kBoxHeight,
                                     color_rgb555_to_index(0x0000), 0);
        uint8_t* buffer =
            g.indicator_window != -1 ? win_get_buf(g.indicator_window) : nullptr;
        if (buffer != nullptr) {
            const int width = count * kBoxStep;
            // The first box loses its three left columns and fills columns 0 to 126. Box k starts
            // at 127 * k - 3, over the end of its neighbour, and its pixels of index 0 let that
            // one show through. With two boxes the second covers 124 to 253, just filling the
            // width of 254.
            blit_part(g.boxes[g.slots[0]], 3, 0, kBoxWidth - 3, kBoxHeight, buffer, width,
                      kBoxHeight, 0, 0, false);
            for (int k = 1; k < count; ++k) {
                blit(g.boxes[g.slots[k]], buffer, width, kBoxHeight, kBoxStep * k - 3, 0, true);
            }
            win_refresh(g.indicator_window);
        }
    }
    return count;
}

// Returns the earlier setting, as intface_indicators_off does, so a caller can put it back
// afterwards.
bool intface_indicators_on() {
    const bool old = g.indicators_on;
    g.indicators_on = true;
    intface_update_indicators();
    return old;
}

bool intface_indicators_off() {
    const bool old = g.indicators_on;
    g.indicators_on = false;
    intface_update_indicators();
    return old;
}

int32_t intface_indicator_window() { return g.indicator_window; }

// ---------------------------------------------------------------- saved games

int intface_save(File* file) {
    // Four integers in the order in which intface_load reads them. The hands' items and actions
    // are not written; a load reads the items from the player again.
    if (db_write_int(file, g.enabled ? 1 : 0) == -1) return -1;
    if (db_write_int(file, g.hidden ? 1 : 0) == -1) return -1;
    if (db_write_int(file, g.current_hand) == -1) return -1;
    if (db_write_int(file, g.panel_open ? 1 : 0) == -1) return -1;
    return 0;
}

int intface_load(File* file) {
    if (g.window == -1 && intface_init() == -1) return -1;
    InterfaceSaveState state;
    // All four values are read and the hand is checked before any is applied, so a short or bad
    // record changes none of these settings.
    if (db_read_int(file, &state.buttons_enabled) == -1 || db_read_int(file, &state.hidden) == -1 ||
        db_read_int(file, &state.current_hand) == -1 ||
        db_read_int(file, &state.combat_panel_open) == -1) {
        return -1;
    }
    // The hand indexes the two hand records: nothing else is a hand.
    if (state.current_hand != 0 && state.current_hand != 1) {
        debug_printf("intface_load: bad current hand %d\n", state.current_hand);
        return -1;
    }
    // The bar is first enabled whatever was saved; a saved disabled state is applied near the end.
    intface_enable();
    if (state.hidden) {
        intface_hide();
    } else {
        intface_show();
    }
    intface_update_indicators();
    intface_update_hit_points(0);
    intface_update_ac(0);
    // Set before the update below, which draws the item button for the current hand.
    g.current_hand = state.current_hand;
    intface_update_items(0, -1, -1);
    // Acts only when the saved panel state differs from the present one, and without animation.
    if ((state.combat_panel_open != 0) != g.panel_open) {
        if (state.combat_panel_open != 0) {
            intface_begin_combat_panel(0);
        } else {
            intface_end_combat_panel(0);
        }
    }
    // Comes after the panel is restored, so that its two buttons, if there are any, are turned off
    // too.
    if (state.buttons_enabled == 0) intface_disable();
    intface_update_indicators();
    win_refresh(g.window);
    return 0;
}
