/*
 * Holds the player's preferences as one array of numbers and puts three windows over the game: the
 * options menu, the preferences screen opened from it, and the pause window. Values start as table
 * defaults, are overwritten by the configuration or a saved game, and are clamped and handed to
 * sound, text, mouse and palette by preferences_apply. init_options_menu has to run first, because
 * it gives the values their start. The preferences screen edits the shared array in place and
 * keeps a snapshot for cancelling, so a moved slider can be heard or seen before the player
 * confirms. It reads its texts from the message list that the options menu loads, and each window
 * runs its own input loop until a key, a button or QuitRequest ends it.
 */
#include "game/options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "game/game.h"
#include "game/gmouse.h"
#include "game/gsound.h"
#include "game/loadsave_screen.h"
#include "game/main.h"
#include "platform/files/config.h"
#include "platform/memory/debug.h"
#include "platform/text/font_manager.h"
#include "platform/ui/button.h"
#include "platform/ui/input.h"
#include "platform/ui/mouse.h"
#include "platform/ui/window_manager.h"
#include "platform/video/color.h"
#include "platform/video/draw.h"
#include "platform/video/grayscale.h"
#include "rules/ai_packet.h"
#include "rules/combat.h"
#include "script/scripts.h"
#include "world/art.h"
#include "world/cycle.h"
#include "world/gconfig.h"
#include "world/map.h"
#include "world/message.h"
#include "world/text_object.h"
#include "world/tile.h"

namespace {

// ---- the values

enum Pref {
    // The order here is the row order of kPrefs and the index into g_values and g_saved. A new
    // entry needs its row at the same place there, a place in kSavedOrder, and must stand before
    // kPrefCount, which sizes the arrays.
    kGameDifficulty,
    kCombatDifficulty,
    kViolenceLevel,
    kTargetHighlight,
    kCombatMessages,
    kCombatLooks,
    kCombatTaunts,
    kLanguageFilter,
    kRunning,
    kSubtitles,
    kItemHighlight,
    kCombatSpeed,
    kPlayerSpeedup,
    kTextBaseDelay,
    kMasterVolume,
    kMusicVolume,
    kSfxVolume,
    kSpeechVolume,
    kBrightness,
    kMouseSensitivity,
    kPrefCount
};

// The kind decides how a value is clamped, which configuration call reads and writes it, and
// whether a saved game stores it as an integer or as the bits of a float.
enum PrefKind { kRange, kSwitch, kDouble };

// One row per preference. clamp_value uses low for kDouble rows alone; a kRange value has a fixed
// floor of 0, and a kSwitch value looks at neither limit.
struct PrefDef {
    const char* section;
    const char* key;
    PrefKind kind;
    double fallback;
    double low;
    double high;
};

constexpr double kBrightnessMin = 1.0;
// This is exactly 1 + 11796/65536, so it survives the conversion to float in options_save without
// rounding past the limit.
constexpr double kBrightnessMax = 1.17999267578125;
// A sixteenth of the range: sixteen steps lead from 1.0 to the maximum.
constexpr double kBrightnessStep = 0.01124954223632812;

// Indexed by Pref, so the rows must keep the order of that enum; nothing checks this at compile
// time beyond the row limit.
const PrefDef kPrefs[kPrefCount] = {
    {"preferences", "game_difficulty", kRange, 1, 0, 2},
    {"preferences", "combat_difficulty", kRange, 1, 0, 2},
    {"preferences", "violence_level", kRange, 3, 0, 3},
    {"preferences", "target_highlight", kRange, 2, 0, 2},
    {"preferences", "combat_messages", kSwitch, 1, 0, 1},
    {"preferences", "combat_looks", kSwitch, 0, 0, 1},
    {"preferences", "combat_taunts", kSwitch, 1, 0, 1},
    {"preferences", "language_filter", kSwitch, 0, 0, 1},
    {"preferences", "running", kSwitch, 0, 0, 1},
    {"preferences", "subtitles", kSwitch, 0, 0, 1},
    {"preferences", "item_highlight", kSwitch, 1, 0, 1},
    {"preferences", "combat_speed", kRange, 0, 0, 50},
    {"preferences", "player_speedup", kSwitch, 0, 0, 1},
    {"preferences", "text_base_delay", kDouble, 3.5, 1.0, 6.0},
    {"sound", "master_volume", kRange, 22281, 0, 0x7FFF},
    {"sound", "music_volume", kRange, 22281, 0, 0x7FFF},
    {"sound", "sndfx_volume", kRange, 22281, 0, 0x7FFF},
    {"sound", "speech_volume", kRange, 22281, 0, 0x7FFF},
    {"preferences", "brightness", kDouble, 1.0, kBrightnessMin, kBrightnessMax},
    {"preferences", "mouse_sensitivity", kDouble, 1.0, 1.0, 2.5},
};

// The saved-game section's order.
const Pref kSavedOrder[kPrefCount] = {
    kGameDifficulty, kCombatDifficulty, kViolenceLevel, kTargetHighlight, kCombatLooks,
    kCombatMessages, kCombatTaunts,     kLanguageFilter, kRunning,        kSubtitles,
    kItemHighlight,  kCombatSpeed,      kPlayerSpeedup,  kTextBaseDelay,  kMasterVolume,
    kMusicVolume,    kSfxVolume,        kSpeechVolume,   kBrightness,     kMouseSensitivity,
};

// Whole numbers and switches are kept as doubles too, which hold them exactly; int_value turns
// them back.
double g_values[kPrefCount];
double g_saved[kPrefCount];  // taken when the preferences screen opens
// Set by a click on a control and by the Default button, cleared on opening and on cancelling. It
// decides whether leaving the screen writes the configuration.
bool g_changed = false;

// Brings a raw value into the form the rest of the code relies on. A violence level of 7 becomes
// 3, -5 becomes 0 and 2.7 becomes 2; a switch holding 5 becomes 1 and one holding -1 becomes 0.
double clamp_value(Pref pref, double value) {
    const PrefDef& def = kPrefs[pref];
    // NaN has to be caught first: fmin and fmax would pass over it and return a limit instead of
    // the fallback.
    if (std::isnan(value)) return def.fallback;
    switch (def.kind) {
        case kRange: {
            // The limits are applied while the value is still a double, since converting a double
            // outside the range of int is undefined. A volume of 1e12 is thus cut to 32767 before
            // the cast.
            const int v = static_cast<int>(std::fmax(std::fmin(value, def.high), -1.0));
            return v < 1 ? 0 : v;
        }
        case kSwitch:
            return value > 0 ? 1 : 0;
        case kDouble:
            return std::fmin(std::fmax(value, def.low), def.high);
    }
    return value;
}

int int_value(Pref pref) { return static_cast<int>(g_values[pref]); }

// Derives the extra delay per line from the base delay, stretching 1.0-6.0 onto 0.0-2.0. The
// default 3.5 gives 2.5 * 0.2 * 2.0 = 1.0 and the maximum 6.0 gives 2.0.
double text_line_delay() {
    const double delay = (g_values[kTextBaseDelay] - 1.0) * 0.2 * 2.0;
    return std::fmin(std::fmax(delay, 0.0), 2.0);
}

// A key that cannot be read leaves its value as it is, so callers run set_defaults first. Nothing
// is clamped here; preferences_apply must follow.
void read_config() {
    for (int i = 0; i < kPrefCount; ++i) {
        const PrefDef& def = kPrefs[i];
        if (def.kind == kDouble) {
            double value = 0;
            if (config_get_double(&game_config, def.section, def.key, &value)) g_values[i] = value;
        } else {
            int value = 0;
            if (config_get_int(&game_config, def.section, def.key, &value)) g_values[i] = value;
        }
    }
}

void set_defaults() {
    for (int i = 0; i < kPrefCount; ++i) g_values[i] = kPrefs[i].fallback;
}

// ---- the screens' shared pieces

constexpr int32_t kTextColour = 0x4A23;
// Colours are RGB555 words that draw_text maps to palette indexes. This one is 14, 12, 3 in red,
// green and blue, darker than the 18, 17, 3 of kTextColour.
constexpr int32_t kPressedColour = 0x3983;
constexpr int32_t kWindowColour = 256;
constexpr int32_t kScreenFlags = kWindowDontMoveTop | kWindowModal;
constexpr int kFontScreen = 101;
constexpr int kFontLabel = 103;
constexpr int kFontTitle = 104;

// Keys and button codes arrive through the same input_get_event result. The buttons use 500 and
// up, above the highest key listed here, so the two cannot be confused.
constexpr int32_t kEsc = 27;
constexpr int32_t kEnter = 13;
constexpr int32_t kCtrlQ = 17;
constexpr int32_t kCtrlX = 24;
constexpr int32_t kF10 = 324;
constexpr int32_t kF12 = 390;
// Shared by the three windows. In the options menu it is also the code of the fifth button, 500 +
// 4.
constexpr int32_t kDoneCode = 504;

Fid interface_fid(int number) { return art_fid_make(kArtInterface, number, 0, 0, 0); }

// Holds one piece of art locked in the cache. There is no destructor, so each way out of a
// function must call unlock, and a copy would leave two owners of one handle. The size and pixel
// calls need a successful lock before them.
struct LockedArt {
    CacheEntry* handle = nullptr;
    ArtFile* art = nullptr;
    bool lock(int number) {
        art = art_lock_fid(interface_fid(number), &handle);
        return art != nullptr;
    }
    // Looks at the handle and clears it, so it may be called on an entry that was never locked or
    // is already released. The cleanup loops depend on this.
    void unlock() {
        if (handle != nullptr) art_unlock_handle(handle);
        handle = nullptr;
        art = nullptr;
    }
    int width(int frame = 0) const { return art_get_frame_width(art, frame, 0); }
    int height(int frame = 0) const { return art_get_frame_height(art, frame, 0); }
    uint8_t* pixels(int frame = 0) const { return art_get_frame_pixels(art, frame, 0); }
    int frames() const { return art_get_frame_count(art); }
};

MessageList g_messages;
// Guards both directions: a second load does nothing, and freeing a list that is not loaded does
// nothing either.
bool g_messages_loaded = false;

// A missing message gives an empty text, never null, so callers can measure and draw the result
// without a test.
const char* message_text(int number) {
    MessageListItem item;
    item.number = number;
    if (!message_search(&g_messages, &item)) return "";
    return item.text;
}

bool load_messages() {
    if (g_messages_loaded) return true;
    if (!message_init(&g_messages)) return false;
    if (!message_load(&g_messages, "game\\options.msg")) {
        // The list was already initialised, so a failed load has to release it; the flag stays
        // false and a later call starts afresh.
        message_exit(&g_messages);
        return false;
    }
    g_messages_loaded = true;
    return true;
}

void free_messages() {
    if (g_messages_loaded) message_exit(&g_messages);
    g_messages_loaded = false;
}

bool is_quit_key(int32_t code) { return code == kCtrlQ || code == kCtrlX || code == kF10; }

// Returns true when the key was used up, which lets the input loops put it in a condition with an
// empty branch. Both characters of each key count, so Shift makes no difference on a US keyboard.
bool brightness_key(int32_t code) {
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

// Text into a buffer of the given width (its pitch) and height at x, y: cut
// at the right edge; a line that does not fit between the top and the
// bottom is not drawn.
void draw_text(uint8_t* buffer, int pitch, int height, int x, int y, const char* text,
               int32_t colour) {
    // The height test uses the line height of the selected font, so the caller must select the
    // font before calling.
    if (buffer == nullptr || x < 0 || x >= pitch || y < 0 || y + font_line_height() > height) {
        return;
    }
    font_draw(buffer + static_cast<size_t>(y) * pitch + x, text, pitch - x, pitch,
              color_rgb555_to_index(colour));
}

// A frame into a buffer of the given width (its pitch) and height at x, y,
// clipped to the buffer.
void blit(const LockedArt& art, int frame, uint8_t* buffer, int pitch, int height, int x, int y,
          bool trans) {
    const uint8_t* pixels = art.pixels(frame);
    if (pixels == nullptr || buffer == nullptr) return;
    const int w = art.width(frame);
    const int h = art.height(frame);
    // The visible part is worked out in the frame's own coordinates. A frame 20 wide at x = -5
    // gets left = 5 and right = 20, so its last 15 columns land at column 0 of the buffer.
    const int left = std::max(0, -x);
    const int top = std::max(0, -y);
    const int right = std::min(w, pitch - x);
    const int bottom = std::min(h, height - y);
    // A frame that lies wholly outside leaves an empty or negative span, which must not reach the
    // copy calls.
    if (left >= right || top >= bottom) return;
    const uint8_t* from = pixels + static_cast<size_t>(top) * w + left;
    uint8_t* to = buffer + static_cast<size_t>(y + top) * pitch + (x + left);
    if (trans) {
        draw_blit_trans(from, right - left, bottom - top, w, to, pitch);
    } else {
        draw_blit(from, right - left, bottom - top, w, to, pitch);
    }
}

// ---- the preferences screen

enum ControlKind { kKnob, kToggle, kSlider };

// One row of the preferences screen. The first fields are fixed layout; left_end, right_end and
// direction change while the program runs.
struct Control {
    int32_t code;
    Pref pref;
    ControlKind kind;
    int x;
    int y;
    // Message numbers; the first count entries are used. For knobs and for toggles other than the
    // combat messages one, the position in this list is also the value it stands for.
    int labels[4];
    int count;
    // Used by sliders alone: the values at the two ends of the track. For the text delay the ends
    // are swapped, so the low value is on the right.
    double low;
    double high;
    // The outer edges of the drawn labels, filled in by preferences_draw_control for knobs and
    // toggles. The buttons and the mouse tests take their extent from them, so drawing must come
    // first.
    int left_end;
    int right_end;
    int direction;  // knobs: 1 while moving down
};

// The order matters: five knobs, then six toggles, then the sliders. preferences_draw_control
// turns a row's position into an index for the restore tables below, and the codes 505 to 523 are
// the range that run_preferences passes on.
Control g_controls[] = {
    {505, kGameDifficulty, kKnob, 76, 71, {203, 204, 205}, 3, 0, 0, 0, 0, 0},
    {506, kCombatDifficulty, kKnob, 76, 149, {206, 204, 208}, 3, 0, 0, 0, 0, 0},
    {507, kViolenceLevel, kKnob, 76, 226, {214, 215, 204, 216}, 4, 0, 0, 0, 0, 0},
    {508, kTargetHighlight, kKnob, 76, 309, {202, 201, 213}, 3, 0, 0, 0, 0, 0},
    {509, kCombatLooks, kKnob, 76, 387, {202, 201}, 2, 0, 0, 0, 0, 0},
    {510, kCombatMessages, kToggle, 299, 74, {211, 212}, 2, 0, 0, 0, 0, 0},
    {511, kCombatTaunts, kToggle, 299, 141, {202, 201}, 2, 0, 0, 0, 0, 0},
    {512, kLanguageFilter, kToggle, 299, 207, {202, 201}, 2, 0, 0, 0, 0, 0},
    {513, kRunning, kToggle, 299, 271, {209, 219}, 2, 0, 0, 0, 0, 0},
    {514, kSubtitles, kToggle, 299, 338, {202, 201}, 2, 0, 0, 0, 0, 0},
    {515, kItemHighlight, kToggle, 299, 404, {202, 201}, 2, 0, 0, 0, 0, 0},
    {516, kCombatSpeed, kSlider, 374, 50, {207, 210}, 2, 0, 50, 0, 0, 0},
    {517, kTextBaseDelay, kSlider, 374, 125, {217, 209, 218}, 3, 1, 6, 0, 0, 0},
    {518, kMasterVolume, kSlider, 374, 196, {202, 221, 209, 222}, 4, 0, 32767, 0, 0, 0},
    {519, kMusicVolume, kSlider, 374, 247, {202, 221, 209, 222}, 4, 0, 32767, 0, 0, 0},
    {520, kSfxVolume, kSlider, 374, 298, {202, 221, 209, 222}, 4, 0, 32767, 0, 0, 0},
    {521, kSpeechVolume, kSlider, 374, 349, {202, 221, 209, 222}, 4, 0, 32767, 0, 0, 0},
    {522, kBrightness, kSlider, 374, 400, {207, 223}, 2, kBrightnessMin, kBrightnessMax, 0, 0, 0},
    {523, kMouseSensitivity, kSlider, 374, 451, {207, 218}, 2, 1.0, 2.5, 0, 0, 0},
};
// Tops of the background strips put back before a redraw. Their distance from the control's own y
// varies by a pixel or so (71 - 66 = 5, but 149 - 143 = 6), so they cannot be computed from it.
constexpr int kKnobRestoreY[5] = {66, 143, 222, 304, 382};
constexpr int kToggleRestoreY[6] = {66, 133, 200, 264, 331, 397};
// The track is 240 pixels wide, but the left edge of the thumb travels just 219 of them, from 384
// to 603; the factors in slider_thumb_x and slider_value rest on that.
constexpr int kSliderLeft = 384;
constexpr int kSliderRight = 624;
constexpr int kSpeedupCode = 524;
// run_preferences has no branch for this code, so such events pass without effect.
constexpr int kSliderEnterExitCode = 526;
constexpr int kDefaultCode = 527;
constexpr int kCancelCode = 528;

// Indexes both kPrefArtNumbers and g_pref_art, so the two lists must keep the same order.
enum PrefArt { kPrefBackground, kPrefThumb, kPrefKnob, kPrefSwitch, kPrefTicked, kPrefClear,
               kPref246, kPref247, kPrefSmallUp, kPrefSmallDown, kPrefArtCount };
constexpr int kPrefArtNumbers[kPrefArtCount] = {240, 241, 242, 243, 244, 245, 246, 247, 8, 9};

// -1 while the screen is closed; preferences_set_defaults uses this to tell whether there is
// anything to redraw.
int32_t g_pref_window = -1;
LockedArt g_pref_art[kPrefArtCount];
// This switch is not in g_controls: it is a real toggle button with its own two pictures, so a
// change of its value from elsewhere must be passed on with win_set_button_checked.
int32_t g_speedup_button = -1;

uint8_t* pref_buffer() { return win_get_buf(g_pref_window); }

// Erases an area by copying the same rectangle from the background art. Labels and thumbs are
// drawn over what is there, so without this call first the old ones would remain visible.
void restore_background(int x, int y, int width, int height) {
    const LockedArt& bg = g_pref_art[kPrefBackground];
    const uint8_t* pixels = bg.pixels();
    if (pixels == nullptr) return;
    const int bw = bg.width();
    const int bh = bg.height();
    if (x < 0 || y < 0 || x >= bw || y >= bh) return;
    // The size is cut to the smaller of the art and the 640 by 480 window, so a strip near the
    // edge neither reads nor writes beyond its row.
    width = std::min(width, std::min(bw, 640) - x);
    height = std::min(height, std::min(bh, 480) - y);
    draw_blit(pixels + static_cast<size_t>(y) * bw + x, width, height, bw,
              pref_buffer() + static_cast<size_t>(y) * 640 + x, 640);
}

// A label in up to two lines (split at its first blank); align 0 ends at x,
// 1 is centred on x, 2 starts at x. The widest line's left and right edges.
void draw_label(int number, int x, int y, int align, int* left, int* right) {
    // A copy is needed because splitting the label writes a zero into it. Only the first blank
    // splits, so a text of three words keeps the last two together on the second line.
    char text[160];
    std::snprintf(text, sizeof(text), "%s", message_text(number));
    char* second = std::strchr(text, ' ');
    if (second != nullptr) *second++ = '\0';
    const char* lines[2] = {text, second};
    *left = x;
    *right = x;
    for (int i = 0; i < 2 && lines[i] != nullptr; ++i) {
        const int width = font_string_width(lines[i]);
        int at = x;
        if (align == 0) at = x - width;
        if (align == 1) at = x - width / 2;
        // A line that would leave the window is pushed back inside, and the edges reported to the
        // caller are those after the push, matching what is on the screen.
        if (at < 0) at = 0;
        if (at + width > 640) at = 640 - width;
        draw_text(pref_buffer(), 640, 480, at, y + i * font_line_height(), lines[i], kTextColour);
        *left = std::min(*left, at);
        *right = std::max(*right, at + width);
    }
}

// Turns a value into the left edge of the thumb, dropping fractions. The default volume 22281
// gives 22281 * 219 / 32767 = 148.9, so 384 + 148 = 532.
int slider_thumb_x(const Control& control) {
    const double value = g_values[control.pref];
    // The text delay runs backwards, long delays on the left: 6.0 gives 384, 3.5 gives 384 + 109 =
    // 493 and 1.0 gives 603.
    if (control.pref == kTextBaseDelay) return kSliderLeft + static_cast<int>((6.0 - value) * 43.8);
    return kSliderLeft + static_cast<int>((value - control.low) * 219.0 / (control.high - control.low));
}

// Hands the value of one slider to the part of the game that uses it. Combat speed (516) has no
// case and falls to the default, as there is nothing to notify here.
void apply_slider(const Control& control) {
    switch (control.code) {
        // The line delay is derived from the base delay, so the two are always set together.
        case 517:
            text_object_set_base_delay(g_values[kTextBaseDelay]);
            text_object_set_line_delay(text_line_delay());
            break;
        case 518:
            gsound_master_volume_set(int_value(kMasterVolume));
            break;
        case 519:
            gsound_background_volume_set(int_value(kMusicVolume));
            break;
        case 520:
            gsound_sfx_volume_set(int_value(kSfxVolume));
            break;
        case 521:
            gsound_speech_volume_set(int_value(kSpeechVolume));
            break;
        case 522:
            color_apply_gamma(g_values[kBrightness]);
            break;
        case 523:
            mouse_set_speed_factor(g_values[kMouseSensitivity]);
            break;
        default:
            break;
    }
}

// Places the labels by their number: two go to the ends, three add one centred at 502, four add
// two inner ones. The caller has the screen font selected and has restored the background.
void draw_slider_labels(Control& control) {
    const int y = control.y - 12;
    int left = 0;
    int right = 0;
    draw_label(control.labels[0], kSliderLeft, y, 2, &left, &right);
    if (control.count == 2) {
        draw_label(control.labels[1], kSliderRight, y, 0, &left, &right);
    } else if (control.count == 3) {
        draw_label(control.labels[1], 502, y, 1, &left, &right);
        draw_label(control.labels[2], kSliderRight, y, 0, &left, &right);
    } else if (control.count == 4) {
        // The second of four labels starts further right the wider it is: a text 40 pixels wide
        // starts at 456.
        const int width = font_string_width(message_text(control.labels[1]));
        draw_label(control.labels[1], 436 + width / 2, y, 2, &left, &right);
        draw_label(control.labels[2], 560, y, 0, &left, &right);
        draw_label(control.labels[3], kSliderRight, y, 0, &left, &right);
    }
}

// Redraws one control from its value and, for a slider, also puts that value into effect. Opening
// the screen and restoring the defaults therefore apply the sliders as well.
void preferences_draw_control(Control& control) {
    // Clamping comes first because the value selects a picture frame or a thumb position below.
    g_values[control.pref] = clamp_value(control.pref, g_values[control.pref]);
    font_select(kFontScreen);
    // The position in the table is found by pointer difference, so the argument must be an element
    // of g_controls itself, not a copy.
    const int index = static_cast<int>(&control - g_controls);
    if (control.kind == kKnob) {
        restore_background(23, kKnobRestoreY[index], 160, 54);
        // Offsets and alignment of the labels around a knob: the first ends to its left, the
        // second is centred above it, the third and fourth start to its right, one below the
        // other.
        static const int kDx[4] = {2, 25, 46, 46};
        static const int kDy[4] = {10, -4, 10, 31};
        static const int kAlign[4] = {0, 1, 2, 2};
        control.left_end = control.x;
        control.right_end = control.x;
        for (int i = 0; i < control.count; ++i) {
            int left = 0;
            int right = 0;
            draw_label(control.labels[i], control.x + kDx[i], control.y + kDy[i], kAlign[i], &left,
                       &right);
            if (i == 0) control.left_end = left;
            if (i >= 2) control.right_end = std::max(control.right_end, right);
        }
        const LockedArt& knob = g_pref_art[kPrefKnob];
        // Values count from 0 as the frames do; the limit keeps art with fewer frames from being
        // read past its end.
        const int frame = std::min(int_value(control.pref), knob.frames() - 1);
        blit(knob, frame, pref_buffer(), 640, 480, control.x, control.y, true);
    } else if (control.kind == kToggle) {
        // The five knobs come first in the table, so the first toggle has index 5 and takes entry
        // 0.
        restore_background(251, kToggleRestoreY[index - 5], 113, 34);
        int left = 0;
        int right = 0;
        draw_label(control.labels[0], control.x + 4, control.y - 5, 0, &left, &right);
        control.left_end = left;
        draw_label(control.labels[1], control.x + 21, control.y - 5, 2, &left, &right);
        control.right_end = right;
        int frame = int_value(control.pref);
        // The combat messages switch shows its frames the other way round: value 1 is drawn with
        // frame 0, towards the left label. handle_toggle swaps its labels to match.
        if (control.pref == kCombatMessages) frame = 1 - frame;
        const LockedArt& toggle = g_pref_art[kPrefSwitch];
        frame = std::min(std::max(frame, 0), toggle.frames() - 1);
        blit(toggle, frame, pref_buffer(), 640, 480, control.x, control.y, true);
    } else {
        restore_background(kSliderLeft, control.y - 12, 240, 24);
        blit(g_pref_art[kPrefThumb], 0, pref_buffer(), 640, 480, slider_thumb_x(control), control.y, true);
        draw_slider_labels(control);
        apply_slider(control);
    }
}

void draw_all_controls() {
    for (Control& control : g_controls) preferences_draw_control(control);
}

// Null for a code without a row, which the caller must test.
Control* control_of(int32_t code) {
    for (Control& control : g_controls) {
        if (control.code == code) return &control;
    }
    return nullptr;
}

// The busy wait of 70 ms separates the two sounds, which would otherwise start together. The
// screen takes no input meanwhile.
void click_sounds(const char* press, const char* release) {
    gsound_play_sfx_file(press);
    time_wait_busy(70);
    gsound_play_sfx_file(release);
}

// The button tells that the knob area was clicked; the mouse position tells which part. The dial
// moves one position and turns back at the ends, while a label jumps straight to its value. A
// click elsewhere in the area changes nothing.
void handle_knob(Control& control, int mx, int my) {
    const int cx = control.x + 23;
    const int cy = control.y + 21;
    const int dx = mx - cx;
    const int dy = my - cy;
    int value = int_value(control.pref);
    const int line = font_line_height();
    bool changed = true;
    // Squared distances avoid a square root: the dial is a circle of radius 16 around its centre.
    if (dx * dx + dy * dy <= 16 * 16) {
        // The direction is remembered between clicks, so a knob with three positions goes 0, 1, 2,
        // 1, 0, 1. At an end the direction flips and the step is taken the other way in the same
        // click.
        if (control.direction == 0) {
            if (value + 1 >= control.count) {
                control.direction = 1;
                value -= 1;
            } else {
                value += 1;
            }
        } else {
            if (value <= 0) {
                control.direction = 0;
                value += 1;
            } else {
                value -= 1;
            }
        }
        if (value < 0) value = 0;
    } else if (my >= control.y + 10 && my <= control.y + 10 + line && mx >= control.left_end &&
               mx <= control.x) {
        value = 0;
        // The knob stands at its lowest position, so the next click on the dial must go up.
        control.direction = 0;
    } else if (my >= control.y + 10 && my <= control.y + 10 + line && mx >= control.x + 46 &&
               mx <= control.right_end && control.count >= 3) {
        value = 2;
        // With three positions this is the top end, and the next dial click turns round by itself;
        // with four it goes on to 3.
        control.direction = 0;
    } else if (my < control.y && mx >= control.x + 9 && mx <= control.x + 37) {
        // The direction must be set from the old value, before the next line replaces it. Coming
        // from 0 the knob keeps moving up, coming from a higher position it keeps moving down.
        control.direction = value != 0 ? 1 : 0;
        value = 1;
    } else if (control.count == 4 && my >= control.y + 31 && my <= control.y + 31 + 2 * line &&
               mx >= control.x + 46 && mx <= control.right_end) {
        value = 3;
        control.direction = 1;
    } else {
        changed = false;
    }
    if (!changed) return;
    g_values[control.pref] = value;
    click_sounds("ib3p1xx1", "ib3lu1x1");
    preferences_draw_control(control);
    win_refresh(g_pref_window);
}

// A click within 10 pixels of the switch's centre flips it, a click on a label selects that side,
// and anything else returns without a sound or a redraw.
void handle_toggle(Control& control, int mx, int my) {
    const int dx = mx - (control.x + 11);
    const int dy = my - (control.y + 12);
    const bool inverted = control.pref == kCombatMessages;
    int value = int_value(control.pref);
    const int line = font_line_height();
    if (dx * dx + dy * dy <= 10 * 10) {
        value = 1 - value;
    } else if (my >= control.y - 5 && my <= control.y - 3 + line && mx >= control.left_end &&
               mx <= control.x) {
        // The left label means 0, except for the combat messages switch, where it means 1.
        value = inverted ? 1 : 0;
    } else if (my >= control.y - 5 && my <= control.y - 3 + line && mx >= control.x + 22 &&
               mx <= control.right_end) {
        value = inverted ? 0 : 1;
    } else {
        return;
    }
    g_values[control.pref] = value;
    click_sounds("ib2p1xx1", "ib2lu1x1");
    preferences_draw_control(control);
    win_refresh(g_pref_window);
}

// The reverse of slider_thumb_x: 384 gives the low value and 603 the high one. Both directions
// drop fractions for volumes, so 22281 sits at 532 but 532 reads back as 22143.
double slider_value(const Control& control, int p) {
    const double value = control.low + (p - kSliderLeft) / (219.0 / (control.high - control.low));
    // Mirrors the value within 1 to 6: the left end, computed as 1, becomes 6, and the right end
    // becomes 1.
    if (control.pref == kTextBaseDelay) return 7.0 - value;
    if (kPrefs[control.pref].kind == kDouble) return value;
    return static_cast<int>(value);
}

// Takes over the input from the press until the left button is released or QuitRequest is set. The
// thumb follows the mouse, the value follows the thumb, and a final redraw applies the result.
void handle_slider(Control& control) {
    gsound_play_sfx_file("ib1p1xx1");
    int p = slider_thumb_x(control);
    int steps = 0;
    bool speech_started = false;
    // Set 35 ms back so that the first pass of the loop is not held up by the time test.
    uint32_t last = time_now() - 35;
    for (;;) {
        // Called to keep the input running while the button is held; its result is dropped, so
        // keys pressed during a drag have no effect.
        input_get_event();
        if ((mouse_button_flags() & (kMouseLeftHeld | kMouseLeftPressed)) == 0 || QuitRequest != 0) {
            break;
        }
        // Limits the work to one update in 35 ms, about 28 a second. The button is still tested on
        // each pass, before this wait.
        if (time_elapsed_since(last) < 35) {
            input_idle_wait(35 - time_elapsed_since(last));
            continue;
        }
        last = time_now();
        int mx = 0;
        int my = 0;
        mouse_read_position(&mx, &my);
        const int before = p;
        // A pointer from p + 6 to p + 13 leaves the thumb where it is; beyond that the thumb
        // follows 6 pixels behind. With p = 500, a pointer at 514 gives 508, one at 505 gives 499.
        if (mx >= p + 14) {
            p = std::min(mx - 6, 603);
        } else if (mx < p + 6) {
            p = mx < 390 ? kSliderLeft : mx - 6;
        }
        // Pressing without moving must not recompute the value, because the pixel position is
        // coarser than the value: the default 22281 would turn into 22143.
        if (p == before) continue;
        g_values[control.pref] = clamp_value(control.pref, slider_value(control, p));
        ++steps;
        // The sound effects slider has nothing to listen to by itself, so a sample plays on each
        // eighth movement.
        if (control.code == 520 && steps % 8 == 0) gsound_play_sfx_file("butin1");
        // The speech sample starts with the first movement and again on each 41st, counted in
        // movements, not in time.
        if (control.code == 521 && (!speech_started || steps % 41 == 0)) {
            speech_started = true;
            gsound_speech_play("narrator\\options", 12, 13, 15);
        }
        restore_background(kSliderLeft, control.y - 12, 240, 24);
        // Drawn at p, not at the position computed from the value, so that rounding cannot make
        // the thumb lag behind the pointer.
        blit(g_pref_art[kPrefThumb], 0, pref_buffer(), 640, 480, p, control.y, true);
        // The four volumes take effect during the drag, as does brightness below. The other
        // sliders wait for the redraw after the loop, so the mouse speed does not change while the
        // mouse is dragging its own slider.
        if (control.code >= 518 && control.code <= 521) {
            font_select(kFontScreen);
            draw_slider_labels(control);
            apply_slider(control);
        } else {
            draw_slider_labels(control);
            if (control.code == 522) color_apply_gamma(g_values[kBrightness]);
        }
        win_refresh(g_pref_window);
    }
    gsound_play_sfx_file("ib1lu1x1");
    // Places the thumb by its stored value and applies the slider, which also covers those skipped
    // during the drag.
    preferences_draw_control(control);
    win_refresh(g_pref_window);
}

// Passes a button code on by the kind of its control. The mouse is read here, once, because knobs
// and toggles need to know where in their area the click fell.
void preferences_handle_control(int32_t code) {
    int mx = 0;
    int my = 0;
    mouse_read_position(&mx, &my);
    // The screen fills the whole screen: its positions are the screen's.
    g_changed = true;
    if (code == kSpeedupCode) {
        // No redraw is needed: the toggle button changes its own picture, and the value flips
        // along with it.
        g_values[kPlayerSpeedup] = 1 - int_value(kPlayerSpeedup);
        return;
    }
    Control* control = control_of(code);
    if (control == nullptr) return;
    if (control->kind == kKnob) {
        handle_knob(*control, mx, my);
    } else if (control->kind == kToggle) {
        handle_toggle(*control, mx, my);
    } else {
        handle_slider(*control);
    }
}

void unlock_pref_art() {
    for (LockedArt& art : g_pref_art) art.unlock();
}

// Builds the screen in a fixed order: art, window, background, titles, controls, buttons. On
// failure it returns -1 with the art unlocked and no window left. The message list must already be
// loaded, which the options menu sees to.
int preferences_window_open() {
    // The snapshot has to come before the controls are drawn, since drawing may already clamp
    // values.
    std::memcpy(g_saved, g_values, sizeof(g_values));
    for (int i = 0; i < kPrefArtCount; ++i) {
        if (!g_pref_art[i].lock(kPrefArtNumbers[i])) {
            unlock_pref_art();
            return -1;
        }
    }
    g_changed = false;
    g_pref_window = win_add(0, 0, 640, 480, kWindowColour, kScreenFlags);
    if (g_pref_window == -1) {
        unlock_pref_art();
        return -1;
    }
    restore_background(0, 0, 640, 480);
    uint8_t* buffer = pref_buffer();
    font_select(kFontTitle);
    draw_text(buffer, 640, 480, 74, 10, message_text(100), kTextColour);
    font_select(kFontLabel);
    static const int kKnobTitles[5] = {48, 125, 203, 286, 363};
    for (int i = 0; i < 5; ++i) {
        const char* text = message_text(101 + i);
        // Titles are centred on column 99; one 80 pixels wide starts at 59, and a very wide one at
        // 0.
        draw_text(buffer, 640, 480, std::max(0, 99 - font_string_width(text) / 2), kKnobTitles[i], text,
                  kTextColour);
    }
    static const int kToggleTitles[6] = {49, 116, 181, 247, 313, 380};
    for (int i = 0; i < 6; ++i) {
        draw_text(buffer, 640, 480, 206, kToggleTitles[i], message_text(106 + i), kTextColour);
    }
    static const int kSliderTitles[8] = {19, 94, 165, 216, 268, 319, 369, 420};
    for (int i = 0; i < 8; ++i) {
        draw_text(buffer, 640, 480, 384, kSliderTitles[i], message_text(112 + i), kTextColour);
    }
    draw_text(buffer, 640, 480, 43, 449, message_text(120), kTextColour);
    draw_text(buffer, 640, 480, 169, 449, message_text(4), kTextColour);
    draw_text(buffer, 640, 480, 283, 449, message_text(121), kTextColour);
    draw_text(buffer, 640, 480, 405, 72, message_text(122), kTextColour);
    // Must come before the buttons are added: it computes the left_end and right_end that give
    // knobs and toggles their button areas.
    draw_all_controls();

    for (Control& control : g_controls) {
        int32_t button = -1;
        if (control.kind == kKnob) {
            button = win_add_button(g_pref_window, control.left_end, control.y - 4,
                                    control.right_end - control.left_end, 48, -1, -1, -1,
                                    control.code, nullptr, nullptr, nullptr, 0);
        } else if (control.kind == kToggle) {
            button = win_add_button(g_pref_window, control.left_end, control.y - 5,
                                    control.right_end - control.left_end, 28, -1, -1, -1,
                                    control.code, nullptr, nullptr, nullptr, 0);
        } else {
            // Unlike the other controls, a slider sends its code on the press, because
            // handle_slider runs while the button is held down.
            button = win_add_button(g_pref_window, kSliderLeft, control.y - 12, 240, 23,
                                    kSliderEnterExitCode, kSliderEnterExitCode, control.code,
                                    kSliderEnterExitCode, nullptr, nullptr, nullptr, 0);
        }
        (void)button;
    }
    const LockedArt& ticked = g_pref_art[kPrefTicked];
    // The same code is given for both changes of state, so preferences_handle_control flips the
    // value each time.
    g_speedup_button = win_add_button(g_pref_window, 383, 68, ticked.width(), ticked.height(), -1,
                                      -1, kSpeedupCode, kSpeedupCode, g_pref_art[kPrefClear].pixels(),
                                      ticked.pixels(), nullptr, kButtonToggle);
    if (g_speedup_button != -1) {
        // The button starts out unchecked in the code's eyes, so its picture has to be matched to
        // the stored value.
        win_set_button_checked(g_speedup_button, int_value(kPlayerSpeedup), 0);
        win_set_button_sounds(g_speedup_button, [](int32_t, int32_t) { gsound_toggle_sound(); },
                              [](int32_t, int32_t) { gsound_toggle_sound(); });
    }
    const LockedArt& up = g_pref_art[kPrefSmallUp];
    static const struct {
        int x;
        int code;
    } kSmall[3] = {{23, kDefaultCode}, {148, kDoneCode}, {263, kCancelCode}};
    for (const auto& small : kSmall) {
        const int32_t button = win_add_button(g_pref_window, small.x, 450, up.width(), up.height(), -1,
                                              -1, -1, small.code, up.pixels(),
                                              g_pref_art[kPrefSmallDown].pixels(), nullptr, 0);
        if (button != -1) {
            win_set_button_sounds(button, [](int32_t, int32_t) { gsound_button1_press(); },
                                  [](int32_t, int32_t) { gsound_button1_release(); });
        }
    }
    // handle_knob and handle_toggle measure the label height with the selected font, so the font
    // of the labels must be the current one when input begins.
    font_select(kFontScreen);
    win_refresh(g_pref_window);
    return 0;
}

// The window goes before the art, because its buttons were given pointers into the locked
// pictures. Calling it with nothing open does no harm to the state.
void preferences_window_close() {
    if (g_pref_window != -1) win_remove(g_pref_window);
    g_pref_window = -1;
    g_speedup_button = -1;
    unlock_pref_art();
}

// Runs the preferences screen until it is confirmed or cancelled. Controls change g_values
// directly, so confirming just leaves them there, while cancelling has to undo them.
void run_preferences() {
    if (preferences_window_open() == -1) {
        debug_printf("\nPREFERENCE MENU: Error loading preference dialog data!\n");
        return;
    }
    for (bool done = false; !done;) {
        const int32_t code = input_get_event();
        if (code == kEnter || code == 'P' || code == 'p') {
            // The key has no button to make the click, so the sound is played here; the Done
            // button has its own.
            gsound_play_sfx_file("ib1p1xx1");
            done = true;
        } else if (code == kDoneCode) {
            done = true;
        } else if (code == kEsc || code == kCancelCode || QuitRequest != 0) {
            // Moved sliders are already in effect, so putting the old values back is not enough:
            // they must be applied again. Clearing g_changed then keeps the save below from
            // running. A set QuitRequest also cancels.
            std::memcpy(g_values, g_saved, sizeof(g_values));
            preferences_apply();
            g_changed = false;
            done = true;
        } else if (code == kDefaultCode) {
            preferences_set_defaults(true);
        } else if (code >= 505 && code <= kSpeedupCode) {
            preferences_handle_control(code);
        } else if (brightness_key(code)) {
        } else if (is_quit_key(code)) {
            game_quit_with_confirm();
        } else if (code == kF12) {
            screendump_take();
        } else if (code == -1) {
            input_idle_wait(kInputIdleFrameMs);
        }
    }
    // The file is written and the settings applied just when a control or the Default button was
    // used, so looking at the screen leaves the configuration alone.
    if (g_changed) {
        preferences_save_config(true);
        preferences_apply();
        combat_reapply_highlight();
    }
    preferences_window_close();
}

// ---- the options menu

constexpr int kOptionsButtons = 5;
int32_t g_options_window = -1;
LockedArt g_options_background;
LockedArt g_options_up;
LockedArt g_options_down;
// Entry k * 2 is the normal face of button k and k * 2 + 1 the pressed one. The buttons get raw
// pointers to them, so the images must live until the window is removed.
std::unique_ptr<uint8_t[]> g_button_images[kOptionsButtons * 2];

// Releases what options_window_open gathered, apart from the window. Each step accepts something
// not yet acquired, so the failure paths can call it at any stage.
void options_window_close_parts() {
    for (auto& image : g_button_images) image.reset();
    g_options_background.unlock();
    g_options_up.unlock();
    g_options_down.unlock();
    free_messages();
}

// Remembers what was active before a window opened, so that closing it restarts that and nothing
// else.
struct PausedView {
    bool background_running = false;
    bool hex_cursor_shown = false;
};
PausedView g_options_view;

// Loads texts and art, paints the button faces, then creates the window and pauses the map. The
// font in use is handed back so that options_window_close can restore it.
int options_window_open(int* previous_font) {
    *previous_font = font_get_current();
    if (!load_messages()) return -1;
    if (!g_options_background.lock(220) || !g_options_up.lock(221) || !g_options_down.lock(222)) {
        options_window_close_parts();
        return -1;
    }
    const int fw = g_options_up.width();
    const int fh = g_options_up.height();
    font_select(kFontLabel);
    for (int k = 0; k < kOptionsButtons; ++k) {
        for (int pressed = 0; pressed < 2; ++pressed) {
            const LockedArt& face = pressed ? g_options_down : g_options_up;
            const size_t size = static_cast<size_t>(fw) * fh;
            std::unique_ptr<uint8_t[]> image(new (std::nothrow) uint8_t[size]);
            // The buffer is sized from the normal face, so a pressed face of another size would be
            // read wrongly or past its end; such art is refused.
            if (!image || face.pixels() == nullptr || face.width() != fw || face.height() != fh) {
                options_window_close_parts();
                return -1;
            }
            // The text is drawn on a private copy, because the pixels of locked art belong to the
            // cache and are shared with its other users.
            std::memcpy(image.get(), face.pixels(), size);
            const char* text = message_text(k);
            const int x = std::max(0, (fw - font_string_width(text)) / 2);
            const int y = std::max(0, (fh - font_line_height()) / 2 + 1);
            draw_text(image.get(), fw, fh, x, y, text, pressed ? kPressedColour : kTextColour);
            g_button_images[k * 2 + pressed] = std::move(image);
        }
    }
    const int w = g_options_background.width();
    const int h = g_options_background.height();
    // Centred, then raised by 60 pixels: a window 300 high starts at (480 - 300) / 2 - 60 = 30.
    g_options_window = win_add((640 - w) / 2, (480 - h) / 2 - 60, w, h, kWindowColour, kScreenFlags);
    if (g_options_window == -1) {
        options_window_close_parts();
        return -1;
    }
    // The map is paused only once the window exists, so none of the failure returns above has to
    // resume it.
    g_options_view.background_running = map_pause_background();
    g_options_view.hex_cursor_shown = gmouse_hex_cursor_is_shown();
    if (g_options_view.hex_cursor_shown) gmouse_hex_cursor_hide();
    gmouse_set_cursor(1);
    blit(g_options_background, 0, win_get_buf(g_options_window), w, h, 0, 0, false);
    for (int k = 0; k < kOptionsButtons; ++k) {
        // Button k sends 500 + k and stands one face height plus 3 pixels below the one before it.
        const int32_t button = win_add_button(
            g_options_window, 13, 17 + k * (fh + 3), fw, fh, -1, -1, -1, 500 + k,
            g_button_images[k * 2].get(), g_button_images[k * 2 + 1].get(), nullptr, 0);
        if (button != -1) {
            win_set_button_sounds(button, [](int32_t, int32_t) { gsound_button3_press(); },
                                  [](int32_t, int32_t) { gsound_button3_release(); });
        }
    }
    font_select(kFontScreen);
    win_refresh(g_options_window);
    return 0;
}

// The window is removed first, while the button images still exist; the cursor and the map
// background come back last, and only if they were on before.
void options_window_close(int previous_font) {
    if (g_options_window != -1) win_remove(g_options_window);
    g_options_window = -1;
    font_select(previous_font);
    options_window_close_parts();
    if (g_options_view.hex_cursor_shown) gmouse_hex_cursor_show();
    if (g_options_view.background_running) map_resume_background();
}

}  // namespace

// ---- values, configuration and the saved-game section

int init_options_menu() {
    // The direction outlives the screen, so it is reset here and not at each opening.
    for (Control& control : g_controls) control.direction = 0;
    // Defaults first, then the configuration on top, so a key missing there keeps its default.
    set_defaults();
    read_config();
    preferences_apply();
    grayscale_build_table(0, 255);
    return 0;
}

// Without redraw, or with the screen closed, just the numbers change and the caller has to run
// preferences_apply. With the screen open, redrawing the sliders applies them at once, and
// g_changed makes confirming write the rest.
void preferences_set_defaults(bool redraw) {
    set_defaults();
    if (!redraw || g_pref_window == -1) return;
    draw_all_controls();
    if (g_speedup_button != -1) {
        win_set_button_checked(g_speedup_button, int_value(kPlayerSpeedup), 0);
    }
    win_refresh(g_pref_window);
    g_changed = true;
}

void preferences_apply() {
    // Clamps the whole array before anything is passed on, so the calls below get values in range
    // whether they came from the configuration or a saved game.
    for (int i = 0; i < kPrefCount; ++i) g_values[i] = clamp_value(static_cast<Pref>(i), g_values[i]);
    text_object_set_base_delay(g_values[kTextBaseDelay]);
    gmouse_read_item_highlight();
    text_object_set_line_delay(text_line_delay());
    ai_check_language_filter();
    scr_message_free();
    gsound_master_volume_set(int_value(kMasterVolume));
    gsound_background_volume_set(int_value(kMusicVolume));
    gsound_sfx_volume_set(int_value(kSfxVolume));
    gsound_speech_volume_set(int_value(kSpeechVolume));
    mouse_set_speed_factor(g_values[kMouseSensitivity]);
    // The palette goes out again (and the screen with it) only for a new
    // brightness: a game reset and a load apply the preferences twice.
    if (g_values[kBrightness] != color_gamma()) color_apply_gamma(g_values[kBrightness]);
}

// Copies the values into the configuration in memory; with write false the file on disk is left
// alone.
void preferences_save_config(bool write) {
    for (int i = 0; i < kPrefCount; ++i) {
        const PrefDef& def = kPrefs[i];
        if (def.kind == kDouble) {
            config_set_double(&game_config, def.section, def.key, g_values[i]);
        } else {
            config_set_int(&game_config, def.section, def.key, int_value(static_cast<Pref>(i)));
        }
    }
    // A derived value with no row in kPrefs: it is written out but not read back by read_config.
    config_set_double(&game_config, "preferences", "text_line_delay", text_line_delay());
    if (write) gconfig_save();
}

// Looks through the keys without their section, which works because no key occurs twice in kPrefs.
// A null or unknown key gives NaN, which callers must test with isnan, as it does not compare
// equal even to itself.
double preferences_value(const char* key) {
    for (int i = 0; i < kPrefCount; ++i) {
        if (key != nullptr && std::strcmp(kPrefs[i].key, key) == 0) return g_values[i];
    }
    return std::nan("");
}

// Writes twenty 32-bit words in the order of kSavedOrder, with no keys or count. Changing that
// order or the number of entries makes existing saved games unreadable.
int options_save(File* file) {
    for (Pref pref : kSavedOrder) {
        int32_t word = int_value(pref);
        if (kPrefs[pref].kind == kDouble) {
            const float single = static_cast<float>(g_values[pref]);
            // The word takes the bits of the float, not its rounded value: 3.5 is stored as
            // 0x40600000. options_load reverses this by the same kind test.
            std::memcpy(&word, &single, sizeof(word));
        }
        if (db_write_int(file, word) != 0) {
            debug_printf("\nOPTION MENU: Error save option data!\n");
            return -1;
        }
    }
    return 0;
}

// Reads the words in the order options_save wrote them. They are collected in a local array, so a
// read that fails halfway never mixes two sets of settings in g_values.
int options_load(File* file) {
    double loaded[kPrefCount];
    for (int i = 0; i < kPrefCount; ++i) loaded[i] = kPrefs[i].fallback;
    for (Pref pref : kSavedOrder) {
        int32_t word = 0;
        if (db_read_int(file, &word) != 0) {
            // A damaged section keeps the player's own settings: the values
            // are taken from the configuration again, which stays as it was.
            debug_printf("\nOPTION MENU: Error loading option data!, using defaults.\n");
            set_defaults();
            read_config();
            preferences_apply();
            return -1;
        }
        if (kPrefs[pref].kind == kDouble) {
            float single = 0;
            std::memcpy(&single, &word, sizeof(single));
            loaded[pref] = single;
        } else {
            loaded[pref] = word;
        }
    }
    std::memcpy(g_values, loaded, sizeof(g_values));
    // Applying comes before the configuration is updated, because it clamps what the saved game
    // held. The file on disk is not written.
    preferences_apply();
    preferences_save_config(false);
    return 0;
}

// ---- brightness

namespace {

// One brightness step from the configured value, within the range; applied
// and written to the configuration file at once.
void brightness_step(double step) {
    // The minimum stands in when the configuration has no such key.
    double value = kBrightnessMin;
    config_get_double(&game_config, "preferences", "brightness", &value);
    // Written as negations so that a NaN from the configuration returns too, as does a value
    // already at the limit in the direction asked. At 1.0 a step down stops here without writing
    // the file.
    if (step > 0 ? !(value < kBrightnessMax) : !(value > kBrightnessMin)) return;
    value = std::fmin(std::fmax(value + step, kBrightnessMin), kBrightnessMax);
    // Keeps the array in step with the configuration; otherwise the next preferences_save_config
    // would write the old brightness back.
    g_values[kBrightness] = value;
    color_apply_gamma(value);
    config_set_double(&game_config, "preferences", "brightness", value);
    gconfig_save();
}

}  // namespace

void brightness_increase() { brightness_step(kBrightnessStep); }

void brightness_decrease() { brightness_step(-kBrightnessStep); }

// ---- the menus

int options_menu_open() { return options_menu_run(-1); }

// Runs the menu, or a single command of it when first_key is not -1. It returns -1 when the window
// could not be opened and 0 when the menu was simply closed.
int options_menu_run(int first_key) {
    int previous_font = 0;
    if (options_window_open(&previous_font) == -1) {
        debug_printf("\nOPTION MENU: Error loading option dialog data!\n");
        return -1;
    }
    int result = -1;
    while (result == -1) {
        int32_t code = input_get_event();
        // The given key replaces the first event, and the preset result ends the loop after this
        // one pass. With 'P' the preferences screen opens at once, and leaving it closes the menu
        // with 1.
        if (first_key != -1) {
            code = first_key;
            first_key = -1;
            result = 1;
        }
        if (code == kEsc || code == kDoneCode || QuitRequest != 0) {
            result = 0;
        } else if (code == kEnter || code == 'D' || code == 'd' || code == 'O' || code == 'o') {
            gsound_play_sfx_file("ib1p1xx1");
            result = 0;
        } else if (code == 'S' || code == 's' || code == 500) {
            if (SaveGame(1) != 1) result = 1;
        } else if (code == 'L' || code == 'l' || code == 501) {
            // A LoadGame result other than 1 leads back to the menu.
            if (LoadGame(1) == 1) result = 1;
        } else if (code == 'P' || code == 'p' || code == 502) {
            // Button 502 makes its own click, so the sound is added just for the letter keys.
            if (code != 502) gsound_play_sfx_file("ib1p1xx1");
            run_preferences();
        } else if (brightness_key(code)) {
        } else if (code == 'E' || code == 'e' || is_quit_key(code) || code == 503) {
            // The answer is not looked at here; if QuitRequest has become non-zero, the next pass
            // ends the loop.
            game_quit_with_confirm();
        } else if (code == kF12) {
            screendump_take();
        } else if (code == -1) {
            input_idle_wait(kInputIdleFrameMs);
        }
    }
    options_window_close(previous_font);
    return result;
}

// Shows the pause window until a key or its button is used. During a game the map is also stopped
// and turned grey; with outside_game true there is no map to deal with, and those steps are
// skipped both here and on closing.
int pause_window_run(bool outside_game) {
    PausedView view;
    if (!outside_game) {
        view.background_running = map_pause_background();
        cycle_disable();
        view.hex_cursor_shown = gmouse_hex_cursor_is_shown();
        if (view.hex_cursor_shown) {
            gmouse_hex_cursor_hide();
            gmouse_set_cursor(1);
        }
        // The cursor is taken off and the map redrawn before greying, so that the grey picture is
        // made from a fresh map without the cursor in it.
        mouse_cursor_off();
        tile_redraw_all();
        if (map_window != -1) {
            grayscale_apply_rect(win_get_buf(map_window), win_get_width(map_window),
                                 win_get_height(map_window), win_get_width(map_window));
            win_refresh(map_window);
        }
    } else {
        gmouse_set_cursor(1);
        mouse_cursor_off();
    }
    mouse_cursor_on();
    // Undoes the steps above for the normal exit and for each failure return alike. It does not
    // redraw the map, so callers do that first.
    auto restore_view = [&]() {
        if (outside_game) return;
        if (view.hex_cursor_shown) gmouse_hex_cursor_show();
        if (view.background_running) map_resume_background();
        cycle_enable();
        gmouse_set_cursor(1);
    };

    LockedArt art[4];
    const int numbers[4] = {208, 209, 8, 9};
    for (int i = 0; i < 4; ++i) {
        if (!art[i].lock(numbers[i])) {
            // All four are unlocked although some may not have been locked yet; unlock skips
            // those.
            for (LockedArt& a : art) a.unlock();
            debug_printf("\n** Error loading pause window graphics! **\n");
            if (!outside_game) tile_redraw_all();
            restore_view();
            return -1;
        }
    }
    if (!load_messages()) {
        for (LockedArt& a : art) a.unlock();
        if (!outside_game) tile_redraw_all();
        restore_view();
        return -1;
    }
    const int previous_font = font_get_current();
    const int w = art[0].width();
    const int h = art[0].height();
    // Centred and then shifted. A window of 200 by 100 stands at 220, 136 during a game, and at
    // 155, 166 outside one.
    int x = (640 - w) / 2;
    int y = (480 - h) / 2 - 54;
    if (outside_game) {
        x -= 65;
        y = (480 - h) / 2 - 24;
    }
    const int32_t window = win_add(x, y, w, h, kWindowColour, kScreenFlags);
    if (window == -1) {
        debug_printf("\n** Error opening pause window! **\n");
        for (LockedArt& a : art) a.unlock();
        free_messages();
        if (!outside_game) tile_redraw_all();
        restore_view();
        return -1;
    }
    uint8_t* buffer = win_get_buf(window);
    blit(art[0], 0, buffer, w, h, 0, 0, false);
    blit(art[1], 0, buffer, w, h, 13, 42, true);
    font_select(kFontLabel);
    draw_text(buffer, w, h, 52, 45, message_text(300), kTextColour);
    font_select(kFontTitle);
    const char* title = message_text(301);
    draw_text(buffer, w, h, std::max(0, (w - font_string_width(title)) / 2 + 2), 10, title, kTextColour);
    const int32_t button = win_add_button(window, 26, 46, art[2].width(), art[2].height(), -1, -1,
                                          -1, kDoneCode, art[2].pixels(), art[3].pixels(), nullptr, 0);
    if (button != -1) {
        win_set_button_sounds(button, [](int32_t, int32_t) { gsound_button1_press(); },
                              [](int32_t, int32_t) { gsound_button1_release(); });
    }
    win_refresh(window);
    for (;;) {
        const int32_t code = input_get_event();
        // Brightness keys are used up here, so they do not close the window.
        if (brightness_key(code)) continue;
        // Codes -1 and -2 keep the window waiting; any other code closes it, whichever key or
        // button it came from.
        if ((code != -1 && code != -2) || QuitRequest != 0) break;
        input_idle_wait(kInputIdleFrameMs);
    }
    // The map gets its colours back before the window is removed, so the area uncovered by it does
    // not show the grey picture.
    if (!outside_game) tile_redraw_all();
    win_remove(window);
    // The button was given pointers into this art, so the unlocking waits until the window is
    // gone.
    for (LockedArt& a : art) a.unlock();
    free_messages();
    restore_view();
    font_select(previous_font);
    return 0;
}
