// Host input: the event pump, keyboard events by PC set-1 scan code, the
// mouse's relative motion and buttons, and window notifications.
//
// host_pump_events takes every waiting event of the system (and every event a
// test injected): key presses and releases are buffered in order while the
// keyboard is acquired (the system's own key repeat is dropped), mouse motion
// and buttons are summed while the mouse is acquired, and focus, expose and
// close go to the registered window procedure. The pump then shows the screen if it
// changed.
#pragma once

#include <cstdint>

// Scan codes are the PC set-1 codes, 128 added for the extended keys (156
// keypad Enter, 157 right Ctrl, 181 keypad slash, 183 Print Screen, 184 right
// Alt, 199 Home, 200 Up, 201 Page Up, 203 Left, 205 Right, 207 End, 208 Down,
// 209 Page Down, 210 Insert, 211 Delete, 219/220 the logo keys, 221 the menu key).
struct HostKeyEvent {
    uint8_t scan_code;
    bool down;
};

// Relative motion since the last read and the buttons (0x1 left, 0x2 right).
// A button pressed and released between two reads shows as down once. In a
// window the pointer is the system's: when it moved over the window since
// the last read, at_pointer is set and x, y are where it is now (screen
// coordinates of the game).
struct HostMouseState {
    int32_t dx;
    int32_t dy;
    int32_t buttons;
    bool at_pointer = false;
    int32_t x = 0;
    int32_t y = 0;
};

void host_pump_events();

// Sleeps until an event of the system (or one a test injected) is waiting, or
// until timeout_ms have passed; true when an event is waiting. The waiting
// event stays for the next pump. What was drawn is shown first. On the manual
// clock it never blocks: with nothing injected the clock advances by the
// timeout.
bool host_wait_event(uint32_t timeout_ms);

// What the system says about the window.
enum class HostWindowEvent { kFocusGained, kFocusLost, kExposed, kClose };
// Window notifications of the pump go to the one procedure the layer above
// registers, with the screen's inclusive rectangle; none set: dropped.
using HostWindowProc = void (*)(HostWindowEvent event, int left, int top, int right, int bottom);
void host_set_window_proc(HostWindowProc procedure);

// The key buffer holds this many events; later ones are lost until it is read.
constexpr int kHostKeyBufferSize = 128;

// Starts and stops key delivery; stopping empties the buffer.
void host_keyboard_acquire(bool acquire);
bool host_keyboard_acquired();
// Takes up to max buffered events, oldest first; returns how many.
int host_keyboard_read(HostKeyEvent* events, int max);
void host_keyboard_flush();
// Lock keys as the system has them: 0x1 Num Lock, 0x2 Caps Lock, 0x4 Scroll Lock.
int32_t host_keyboard_lock_states();

// Starts and stops mouse delivery; stopping forgets motion and buttons. In
// full screen the pointer is captured while acquired (where the system
// allows); in a window it never is: the system pointer stays free, hidden
// over the window, and reads report where it is.
void host_mouse_acquire(bool acquire);
bool host_mouse_acquired();
// Whether the host has asked the system to capture the pointer.
bool host_mouse_captures_pointer();
// False (and no motion, no buttons) while the mouse is not acquired.
bool host_mouse_read(HostMouseState* state);

// The set-1 scan code of one of the system's physical key codes (0 = none).
uint8_t host_scan_code_from_system(int32_t system_scan_code);

// Test seam: events taken by the next pump, in the order given.
// False when no physical key has the scan code. A repeat is the system's own
// key repeat (dropped by the pump).
bool host_test_inject_key(uint8_t scan_code, bool down, bool repeat = false);
void host_test_inject_mouse_motion(int32_t dx, int32_t dy);
// The system pointer moved to x, y over the window (by dx, dy).
void host_test_inject_pointer_motion(int32_t x, int32_t y, int32_t dx, int32_t dy);
// button: 1 left, 2 right.
void host_test_inject_mouse_button(int32_t button, bool down);
void host_test_inject_window_event(HostWindowEvent event);
// A procedure the pump calls first, before it takes the injected events, so
// that a test driving the engine from inside its loops can inject and look at
// the state once per pump. Null removes it.
using HostPumpHook = void (*)();
void host_test_set_pump_hook(HostPumpHook hook);
// Forgets injected events not yet pumped, buffered keys and mouse sums, and
// releases both devices.
void host_input_reset();
