/*
 * Turns host key events into codes in two stages joined by a ring. The reading stage remaps each
 * scan code to a key, tracks which keys are down and stores each press with the modifiers and
 * locks of that moment, then adds repeats for keys still held. The translating stage takes one
 * entry at a time and looks up its code by key and modifier column, so a modifier released in
 * between does not change the result. keyboard_init_state builds the remap and the code table and
 * must run before either stage.
 */
#include "platform/ui/keyboard.h"

#include <array>

#include "platform/app/entry.h"
#include "platform/host/host_clock.h"
#include "platform/host/host_input.h"
#include "platform/ui/input.h"

namespace {

constexpr int kRingSize = 64;
constexpr uint8_t kIgnored = 255;
constexpr int kColumns = 5;
// The order matches the values in a KeyMapEntry, which these constants index.
enum Column { kPlain, kShift, kLeftAlt, kRightAlt, kCtrl };

struct KeyEvent {
    uint8_t key;
    uint16_t flags;
};

struct KeyRepeat {
    bool held;
    uint32_t tick;  // of the press or the last repeat
    int32_t count;
};

using KeyMapEntry = std::array<int16_t, kColumns>;

std::array<uint8_t, 256> g_remap{};
std::array<uint8_t, 256> g_key_down{};  // 0 up, 1 pressed, 2 held (repeated)
std::array<KeyEvent, kRingSize> g_ring{};
int g_ring_write = 0;
int g_ring_read = 0;
// Indexed by raw scan code, while g_key_down is indexed by the remapped key.
std::array<KeyRepeat, 256> g_repeat{};
std::array<KeyMapEntry, 256> g_key_map{};
int32_t g_lock_states = 0;
int32_t g_layout = 0;
bool g_suspended = false;
bool g_active = false;

void build_remap() {
    // Scan codes not listed below become key 0, which has no codes in the map and so yields -1.
    g_remap.fill(0);
    for (int s = 0; s <= 83; ++s) g_remap[s] = static_cast<uint8_t>(s);
    for (int s : {87, 88, 156, 157, 181, 184, 199, 200, 201, 203, 205, 207, 208, 209, 210, 211}) {
        g_remap[s] = static_cast<uint8_t>(s);
    }
    g_remap[183] = 84;  // Print Screen
    for (int s : {100, 101, 102, 112, 121, 123, 125, 141, 144, 145,
                  146, 147, 148, 149, 150, 151, 179, 219, 220, 221}) {
        g_remap[s] = kIgnored;
    }
}

void set_keys(int key, KeyMapEntry entry) {
    g_key_map[key] = entry;
}

void set_row(const int* keys, const char* plain, const char* shift, int count) {
    for (int i = 0; i < count; ++i) set_keys(keys[i], {plain[i], shift[i], -1, -1, -1});
}

void build_letters() {
    static const char kRows[] = "qwertyuiop\0asdfghjkl\0zxcvbnm";
    static const int kFirst[] = {16, 30, 44};
    const char* row = kRows;
    for (int first : kFirst) {
        for (int i = 0; row[i] != '\0'; ++i) {
            int key = first + i;
            int16_t lower = row[i];
            // For p, the tenth letter of its row, the key is 16 + 9 = 25 and the Alt code 256 + 25
            // = 281, the default pause key. Its Ctrl code is 16, counting from a = 1.
            int16_t alt = static_cast<int16_t>(256 + key);
            set_keys(key, {lower, static_cast<int16_t>(lower - 32), alt, alt,
                           static_cast<int16_t>(lower - 'a' + 1)});
        }
        while (*row != '\0') ++row;
        ++row;
    }
}

void build_cursor_keys() {
    struct CursorKey {
        int keypad, block;
        int16_t plain, shift, alt, ctrl;
    };
    static const CursorKey kKeys[] = {
        {71, 199, 327, 55, 407, 375}, {72, 200, 328, 56, 408, 397}, {73, 201, 329, 57, 409, 388},
        {75, 203, 331, 52, 411, 371}, {76, 0, 332, 53, 9999, 399},  {77, 205, 333, 54, 413, 372},
        {79, 207, 335, 49, 415, 373}, {80, 208, 336, 50, 416, 401}, {81, 209, 337, 51, 417, 374},
        {82, 210, 338, 48, 418, 402}, {83, 211, 339, 46, 419, 403},
    };
    for (const CursorKey& k : kKeys) {
        set_keys(k.keypad, {k.plain, k.shift, k.alt, k.alt, k.ctrl});
        // The separate cursor block gives the plain code with Shift too. A block of 0 means there
        // is no such key; writing it would give codes to key 0, which unlisted scan codes share.
        if (k.block != 0) set_keys(k.block, {k.plain, k.plain, k.alt, k.alt, k.ctrl});
    }
    g_key_map[83][kLeftAlt] = -1;  // keypad Delete has no left-Alt code
}

void build_key_map() {
    for (KeyMapEntry& entry : g_key_map) entry.fill(-1);
    set_keys(1, {27, 27, 27, 27, 27});
    static const int kDigits[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    set_row(kDigits, "1234567890-=", "!@#$%^&*()_+", 12);
    set_keys(14, {8, 8, 8, 8, 127});
    set_keys(15, {9, 9, 9, 9, 9});
    build_letters();
    static const int kPunctuation[] = {26, 27, 39, 40, 41, 43, 51, 52, 53, 55, 74, 78, 156};
    set_row(kPunctuation, "[];'`\\,./*-+\r", "{}:\"~|<>?*-+\r", 13);
    // Must follow set_row, which puts -1 in this column.
    g_key_map[43][kCtrl] = 192;
    set_keys(28, {13, 13, 13, 13, 10});
    set_keys(57, {32, 32, 32, 32, 32});
    set_keys(181, {47, 47, -1, -1, 3});
    for (int i = 0; i < 10; ++i) {
        auto f = static_cast<int16_t>(i);
        set_keys(59 + i, {static_cast<int16_t>(315 + f), static_cast<int16_t>(340 + f),
                          static_cast<int16_t>(360 + f), static_cast<int16_t>(360 + f),
                          static_cast<int16_t>(350 + f)});
    }
    set_keys(87, {389, 391, 395, 395, 393});
    set_keys(88, {390, 392, 396, 396, 394});
    build_cursor_keys();
}

void clear_repeats() {
    for (KeyRepeat& r : g_repeat) r = {false, 0, 0};
}

bool ring_push(KeyEvent event) {
    int next = (g_ring_write + 1) % kRingSize;
    // One slot stays free to tell a full ring from an empty one, so it holds 63 events; when it is
    // full the newest is lost.
    if (next == g_ring_read) return false;
    g_ring[g_ring_write] = event;
    g_ring_write = next;
    return true;
}

uint16_t modifier_flags() {
    uint16_t flags = 0;
    if ((g_lock_states & kLockCaps) != 0) flags |= kKeyFlagCapsLock;
    if ((g_lock_states & kLockNum) != 0) flags |= kKeyFlagNumLock;
    if ((g_lock_states & kLockScroll) != 0) flags |= kKeyFlagScrollLock;
    if (g_key_down[42] != 0) flags |= kKeyFlagLeftShift;
    if (g_key_down[54] != 0) flags |= kKeyFlagRightShift;
    if (g_key_down[56] != 0) flags |= kKeyFlagLeftAlt;
    if (g_key_down[184] != 0) flags |= kKeyFlagRightAlt;
    if (g_key_down[29] != 0) flags |= kKeyFlagLeftCtrl;
    if (g_key_down[157] != 0) flags |= kKeyFlagRightCtrl;
    return flags;
}

// A lock key toggles its state on a fresh press only; holding it down
// (repeats) leaves the state alone.
void toggle_locks(uint8_t key) {
    // With either Ctrl held, the lock keys change nothing.
    if (g_key_down[29] != 0 || g_key_down[157] != 0) return;
    if (key == 58) g_lock_states ^= kLockCaps;
    if (key == 69) g_lock_states ^= kLockNum;
    if (key == 70) g_lock_states ^= kLockScroll;
}

void generate_repeats() {
    uint32_t now = host_ticks();
    for (int s = 0; s < 256; ++s) {
        KeyRepeat& r = g_repeat[s];
        if (!r.held) continue;
        uint32_t limit = r.count == 0 ? kKeyRepeatFirstMs : kKeyRepeatNextMs;
        if (time_diff(now, r.tick) <= limit) continue;
        // keyboard_process_event handles the repeat as a press and clears the count. Unless it is
        // restored below, each repeat would wait kKeyRepeatFirstMs again.
        int32_t count = r.count;
        keyboard_process_event(static_cast<uint8_t>(s), true);
        // Timing restarts from now, so a long gap between polls gives one repeat and not a burst.
        r.tick = now;
        r.count = count + 1;
    }
}

bool is_letter_key(int key) {
    // The ranges must match the rows of build_letters: 10, 9 and 7 keys.
    return (key >= 16 && key <= 25) || (key >= 30 && key <= 38) || (key >= 44 && key <= 50);
}

bool is_keypad_cursor_key(int key) {
    return (key >= 71 && key <= 73) || (key >= 75 && key <= 77) || (key >= 79 && key <= 82);
}

uint16_t swap_shift(uint16_t flags) {
    constexpr uint16_t kShift = kKeyFlagLeftShift | kKeyFlagRightShift;
    // Shift and the lock cancel out, so Caps Lock with Shift gives a small letter. Without Shift,
    // one Shift flag is enough to select the shifted column.
    if ((flags & kShift) != 0) return static_cast<uint16_t>(flags & ~kShift);
    return static_cast<uint16_t>(flags | kKeyFlagLeftShift);
}

Column column_for(uint16_t flags) {
    // Ctrl wins over Alt and Alt over Shift: Ctrl+Alt+Q gives the Ctrl code 17, not the Alt code
    // 272.
    if ((flags & (kKeyFlagLeftCtrl | kKeyFlagRightCtrl)) != 0) return kCtrl;
    if ((flags & kKeyFlagRightAlt) != 0) return kRightAlt;
    if ((flags & kKeyFlagLeftAlt) != 0) return kLeftAlt;
    if ((flags & (kKeyFlagLeftShift | kKeyFlagRightShift)) != 0) return kShift;
    return kPlain;
}

}  // namespace

void keyboard_process_event(uint8_t scan_code, bool down) {
    uint8_t key = g_remap[scan_code];
    KeyRepeat& r = g_repeat[scan_code];
    r.held = down;
    if (down) {
        r.tick = host_ticks();
        r.count = 0;
    }
    if (key == kIgnored) return;
    if (!down) {
        g_key_down[key] = 0;
        return;
    }
    bool fresh = g_key_down[key] == 0;
    g_key_down[key] = fresh ? 1 : 2;
    // Key state and locks change before modifier_flags reads them, so a press of Shift or Caps
    // Lock already carries its own effect.
    if (fresh) toggle_locks(key);
    ring_push({key, modifier_flags()});
}

void keyboard_read_events() {
    // Pumped even without focus, because wait_while_inactive calls this in its loop until the
    // program is active again.
    host_pump_events();
    if (!platform_app_active() || g_suspended) return;
    HostKeyEvent events[kHostKeyBufferSize];
    int count = host_keyboard_read(events, kHostKeyBufferSize);
    for (int i = 0; i < count; ++i) keyboard_process_event(events[i].scan_code, events[i].down);
    // Runs after the batch, so a key released in it does not repeat.
    generate_repeats();
}

// -1 means either an empty ring or a key without a code, such as Shift alone, whose entry is then
// used up.
int32_t keyboard_next_code() {
    if (g_ring_read == g_ring_write) return -1;
    KeyEvent event = g_ring[g_ring_read];
    g_ring_read = (g_ring_read + 1) % kRingSize;
    uint16_t flags = event.flags;
    if ((flags & kKeyFlagCapsLock) != 0 && is_letter_key(event.key)) flags = swap_shift(flags);
    // With Num Lock on, keypad 7 moves from its plain code 327 to the shift column, 55, the digit
    // 7; holding Shift turns it back to 327.
    if (is_keypad_cursor_key(event.key) && (flags & (kKeyFlagLeftAlt | kKeyFlagRightAlt)) == 0 &&
        (flags & kKeyFlagNumLock) != 0) {
        flags = swap_shift(flags);
    }
    return g_key_map[event.key][column_for(flags)];
}

int32_t keyboard_set_active(int32_t active) {
    bool on = active != 0;
    if (on == g_active) return 0;
    host_keyboard_acquire(on);
    // g_active stays false on this path, so the next call tries to acquire the keyboard again.
    if (on && !host_keyboard_acquired()) return -1;
    kb_reset_state();
    g_active = on;
    return 0;
}

// Takes the key after the remap: Print Screen, scan code 183, is found under 84.
bool kb_key_down(uint8_t scan_code) {
    return g_key_down[scan_code] != 0;
}

void kb_suspend() {
    g_suspended = true;
}

void kb_resume() {
    g_suspended = false;
}

void kb_reset_state() {
    g_key_down.fill(0);
    g_ring_write = 0;
    g_ring_read = 0;
    // Events still waiting in the host would otherwise bring back keys from before the reset.
    host_keyboard_flush();
    clear_repeats();
}

void kb_select_layout(int32_t layout) {
    if (layout != 0) return;
    g_layout = 0;
    build_key_map();
}

// Gives -1 for a negative hook code and for the three lock keys, 0 for Alt+Enter, Ctrl+Escape and
// Ctrl+Alt+Delete, and 1 for the rest.
int32_t keyboard_hook_proc(int32_t hook_code, int32_t scan_code, bool alt_down, bool ctrl_down) {
    if (hook_code < 0) return -1;
    switch (scan_code) {
        case 58:
        case 69:
        case 70:
            return -1;
        case 28:
            return alt_down ? 0 : 1;
        case 1:
            return ctrl_down ? 0 : 1;
        case 211:
        case 83:
            return alt_down && ctrl_down ? 0 : 1;
        default:
            return 1;
    }
}

int32_t dinput_init() {
    return 0;
}

void dinput_exit() {
    host_keyboard_acquire(false);
    host_mouse_acquire(false);
    // Without this, a later keyboard_set_active(1) would see no change and return before acquiring
    // the keyboard.
    g_active = false;
}

void keyboard_init_state() {
    g_key_down.fill(0);
    g_ring_write = 0;
    g_ring_read = 0;
    host_keyboard_flush();
    clear_repeats();
    // The starting point comes from the host, since toggle_locks only flips the states from here
    // on.
    g_lock_states = host_keyboard_lock_states();
    g_suspended = false;
    kb_select_layout(0);
    build_remap();
}

int32_t keyboard_lock_states() {
    return g_lock_states;
}

void keyboard_set_lock_states(int32_t states) {
    g_lock_states = states & 0x7;
}
