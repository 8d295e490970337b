// Keyboard: turns the host's key events (PC set-1 scan codes, extended keys +
// 128) into the engine's key codes. Keeps the key-down table, the lock states
// and the modifiers, generates its own key repeat, stores each press in a
// 64-entry ring and translates one ring entry at a time through a five-column
// key map (plain, Shift, left Alt, right Alt, Ctrl).
//
// Key codes: characters as ASCII, codes from 256 up for function and cursor
// keys (256 + the BIOS scan code of the key and modifier combination), -1 for
// a key with no code.
#pragma once

#include <cstdint>

// Modifier flags of a ring entry.
constexpr uint16_t kKeyFlagCapsLock = 0x1;
constexpr uint16_t kKeyFlagNumLock = 0x2;
constexpr uint16_t kKeyFlagScrollLock = 0x4;
constexpr uint16_t kKeyFlagLeftShift = 0x8;
constexpr uint16_t kKeyFlagRightShift = 0x10;
constexpr uint16_t kKeyFlagLeftAlt = 0x20;
constexpr uint16_t kKeyFlagRightAlt = 0x40;
constexpr uint16_t kKeyFlagLeftCtrl = 0x80;
constexpr uint16_t kKeyFlagRightCtrl = 0x100;

// Lock states (as the host reports them): 0x1 Num Lock, 0x2 Caps Lock, 0x4 Scroll Lock.
constexpr int32_t kLockNum = 0x1;
constexpr int32_t kLockCaps = 0x2;
constexpr int32_t kLockScroll = 0x4;

// Holding a key repeats it after this long, then at the shorter interval.
constexpr uint32_t kKeyRepeatFirstMs = 500;
constexpr uint32_t kKeyRepeatNextMs = 80;

// Reads the host's buffered key events and generates repeats (only while the
// application is active and reading is not suspended). Pumps the host's
// events first, so that keys that arrived since the last call are read now.
void keyboard_read_events();
// Translates the oldest ring entry (consumed even when it has no code); -1
// when the ring is empty or the key has no code.
int32_t keyboard_next_code();
// 1 starts key delivery and resets the state, 0 stops it and resets the
// state; nothing when already so. -1 when the keyboard cannot be acquired.
int32_t keyboard_set_active(int32_t active);
void kb_suspend();
void kb_resume();
// Forgets all held keys: key-down table, ring, host buffer and repeats.
void kb_reset_state();
// Whether the key of that scan code is held now (the key-down table).
bool kb_key_down(uint8_t scan_code);
// Only layout 0 exists: selects its reader and rebuilds its key map; other
// values change nothing.
void kb_select_layout(int32_t layout);

// Which system key combinations would reach the system rather than the game:
// -1 passed on (the lock keys), 0 let through (Alt+Enter, Ctrl+Esc,
// Ctrl+Alt+Delete), 1 swallowed. A negative hook code is passed on. The host
// keeps system keys away from the game itself; this is the policy.
int32_t keyboard_hook_proc(int32_t hook_code, int32_t scan_code, bool alt_down, bool ctrl_down);

// Key input start and end (the keyboard's part of input_init and input_exit).
// 0 on success, -1 when the host has no input.
int32_t dinput_init();
void dinput_exit();
// Input start: state cleared, lock states read from the host, layout 0 with
// its key map and scan-code remap.
void keyboard_init_state();

// Test seam: lock states (kLock* flags) as this module keeps them, and a
// press or release fed in as if the host had delivered it.
int32_t keyboard_lock_states();
void keyboard_set_lock_states(int32_t states);
void keyboard_process_event(uint8_t scan_code, bool down);
