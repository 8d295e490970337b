/*
 * Turns SDL events, and events that tests inject, into a key buffer, mouse sums and window
 * messages. Both sources pass through one dispatcher during a pump, so injected input takes the
 * same path as real input. The state is kept in file-level variables without locks, so pumping,
 * reading and acquiring belong on one thread. Keys and mouse input count only while their device
 * is acquired, and the read functions hand over what has gathered since the previous read.
 */
#include "platform/host/host_input.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/host/host_clock.h"
#include "platform/host/host_display.h"

namespace {

// Pairs a physical key with its scan code. The table is searched in both directions, so keys and
// codes must each stay unique, and code 0 must stay unused because it stands for no key.
struct ScanPair {
    SDL_Scancode system;
    uint8_t set1;
};

// Physical keys and their PC set-1 scan codes (extended keys + 128).
constexpr ScanPair kScanPairs[] = {
    {SDL_SCANCODE_ESCAPE, 1},
    {SDL_SCANCODE_1, 2},
    {SDL_SCANCODE_2, 3},
    {SDL_SCANCODE_3, 4},
    {SDL_SCANCODE_4, 5},
    {SDL_SCANCODE_5, 6},
    {SDL_SCANCODE_6, 7},
    {SDL_SCANCODE_7, 8},
    {SDL_SCANCODE_8, 9},
    {SDL_SCANCODE_9, 10},
    {SDL_SCANCODE_0, 11},
    {SDL_SCANCODE_MINUS, 12},
    {SDL_SCANCODE_EQUALS, 13},
    {SDL_SCANCODE_BACKSPACE, 14},
    {SDL_SCANCODE_TAB, 15},
    {SDL_SCANCODE_Q, 16},
    {SDL_SCANCODE_W, 17},
    {SDL_SCANCODE_E, 18},
    {SDL_SCANCODE_R, 19},
    {SDL_SCANCODE_T, 20},
    {SDL_SCANCODE_Y, 21},
    {SDL_SCANCODE_U, 22},
    {SDL_SCANCODE_I, 23},
    {SDL_SCANCODE_O, 24},
    {SDL_SCANCODE_P, 25},
    {SDL_SCANCODE_LEFTBRACKET, 26},
    {SDL_SCANCODE_RIGHTBRACKET, 27},
    {SDL_SCANCODE_RETURN, 28},
    {SDL_SCANCODE_LCTRL, 29},
    {SDL_SCANCODE_A, 30},
    {SDL_SCANCODE_S, 31},
    {SDL_SCANCODE_D, 32},
    {SDL_SCANCODE_F, 33},
    {SDL_SCANCODE_G, 34},
    {SDL_SCANCODE_H, 35},
    {SDL_SCANCODE_J, 36},
    {SDL_SCANCODE_K, 37},
    {SDL_SCANCODE_L, 38},
    {SDL_SCANCODE_SEMICOLON, 39},
    {SDL_SCANCODE_APOSTROPHE, 40},
    {SDL_SCANCODE_GRAVE, 41},
    {SDL_SCANCODE_LSHIFT, 42},
    {SDL_SCANCODE_BACKSLASH, 43},
    {SDL_SCANCODE_Z, 44},
    {SDL_SCANCODE_X, 45},
    {SDL_SCANCODE_C, 46},
    {SDL_SCANCODE_V, 47},
    {SDL_SCANCODE_B, 48},
    {SDL_SCANCODE_N, 49},
    {SDL_SCANCODE_M, 50},
    {SDL_SCANCODE_COMMA, 51},
    {SDL_SCANCODE_PERIOD, 52},
    {SDL_SCANCODE_SLASH, 53},
    {SDL_SCANCODE_RSHIFT, 54},
    {SDL_SCANCODE_KP_MULTIPLY, 55},
    {SDL_SCANCODE_LALT, 56},
    {SDL_SCANCODE_SPACE, 57},
    {SDL_SCANCODE_CAPSLOCK, 58},
    {SDL_SCANCODE_F1, 59},
    {SDL_SCANCODE_F2, 60},
    {SDL_SCANCODE_F3, 61},
    {SDL_SCANCODE_F4, 62},
    {SDL_SCANCODE_F5, 63},
    {SDL_SCANCODE_F6, 64},
    {SDL_SCANCODE_F7, 65},
    {SDL_SCANCODE_F8, 66},
    {SDL_SCANCODE_F9, 67},
    {SDL_SCANCODE_F10, 68},
    {SDL_SCANCODE_NUMLOCKCLEAR, 69},
    {SDL_SCANCODE_SCROLLLOCK, 70},
    {SDL_SCANCODE_KP_7, 71},
    {SDL_SCANCODE_KP_8, 72},
    {SDL_SCANCODE_KP_9, 73},
    {SDL_SCANCODE_KP_MINUS, 74},
    {SDL_SCANCODE_KP_4, 75},
    {SDL_SCANCODE_KP_5, 76},
    {SDL_SCANCODE_KP_6, 77},
    {SDL_SCANCODE_KP_PLUS, 78},
    {SDL_SCANCODE_KP_1, 79},
    {SDL_SCANCODE_KP_2, 80},
    {SDL_SCANCODE_KP_3, 81},
    {SDL_SCANCODE_KP_0, 82},
    {SDL_SCANCODE_KP_PERIOD, 83},
    {SDL_SCANCODE_NONUSBACKSLASH, 86},
    {SDL_SCANCODE_F11, 87},
    {SDL_SCANCODE_F12, 88},
    {SDL_SCANCODE_F13, 100},
    {SDL_SCANCODE_F14, 101},
    {SDL_SCANCODE_F15, 102},
    {SDL_SCANCODE_INTERNATIONAL2, 112},
    {SDL_SCANCODE_INTERNATIONAL1, 115},
    {SDL_SCANCODE_INTERNATIONAL4, 121},
    {SDL_SCANCODE_INTERNATIONAL5, 123},
    {SDL_SCANCODE_INTERNATIONAL3, 125},
    {SDL_SCANCODE_KP_EQUALS, 141},
    {SDL_SCANCODE_KP_ENTER, 156},
    {SDL_SCANCODE_RCTRL, 157},
    {SDL_SCANCODE_KP_COMMA, 179},
    {SDL_SCANCODE_KP_DIVIDE, 181},
    {SDL_SCANCODE_PRINTSCREEN, 183},
    {SDL_SCANCODE_RALT, 184},
    {SDL_SCANCODE_PAUSE, 197},
    {SDL_SCANCODE_HOME, 199},
    {SDL_SCANCODE_UP, 200},
    {SDL_SCANCODE_PAGEUP, 201},
    {SDL_SCANCODE_LEFT, 203},
    {SDL_SCANCODE_RIGHT, 205},
    {SDL_SCANCODE_END, 207},
    {SDL_SCANCODE_DOWN, 208},
    {SDL_SCANCODE_PAGEDOWN, 209},
    {SDL_SCANCODE_INSERT, 210},
    {SDL_SCANCODE_DELETE, 211},
    {SDL_SCANCODE_LGUI, 219},
    {SDL_SCANCODE_RGUI, 220},
    {SDL_SCANCODE_APPLICATION, 221},
};

// Events injected by tests, taken by the next pump before the system's.
std::vector<SDL_Event> g_injected;
HostPumpHook g_pump_hook = nullptr;

// While this is false key events are dropped, so nothing typed earlier turns up after acquiring.
bool g_keyboard_acquired = false;
// Oldest event in front; on_key keeps the size within kHostKeyBufferSize.
std::deque<HostKeyEvent> g_keys;

bool g_mouse_acquired = false;
// Sum of relative motion since the last read: moves of 3 and 4 are read as 7, and the next sum
// starts from 0.
int32_t g_mouse_dx = 0;
int32_t g_mouse_dy = 0;
// Records what was last asked of SDL, not whether SDL granted it.
bool g_pointer_captured = false;
bool g_pointer_moved = false;  // the pointer moved since the last read
// The latest position, not a sum; host_mouse_read passes it on only when g_pointer_moved is set.
int32_t g_pointer_x = 0;
int32_t g_pointer_y = 0;
int32_t g_mouse_down = 0;     // buttons down now
// Keeps a quick click visible: a left press and release before a read leaves g_mouse_down at 0 and
// this at 0x1, so that read gives 0x1 and the following one 0.
int32_t g_mouse_latched = 0;  // buttons pressed since the last read

// Inverts kScanPairs into an array indexed by SDL scan code, built once on the first call. Keys
// without a row keep the 0 of the zero-initialised array. The caller must check the index range.
const std::array<uint8_t, SDL_NUM_SCANCODES>& system_to_set1() {
    static const auto table = [] {
        std::array<uint8_t, SDL_NUM_SCANCODES> t{};
        for (const ScanPair& pair : kScanPairs) t[pair.system] = pair.set1;
        return t;
    }();
    return table;
}

// Searches the table from the start. Codes without a row, such as 0 or 84, give
// SDL_SCANCODE_UNKNOWN.
SDL_Scancode set1_to_system(uint8_t set1) {
    for (const ScanPair& pair : kScanPairs) {
        if (pair.set1 == set1) return pair.system;
    }
    return SDL_SCANCODE_UNKNOWN;
}

// Other buttons map to 0, which makes the mask operations in on_mouse_button do nothing for them.
int32_t button_bit(uint8_t sdl_button) {
    if (sdl_button == SDL_BUTTON_LEFT) return 0x1;
    if (sdl_button == SDL_BUTTON_RIGHT) return 0x2;
    return 0;
}

// Repeats are dropped before anything else, so a key held down gives one press and later one
// release.
void on_key(const SDL_KeyboardEvent& key) {
    if (key.repeat != 0 || !g_keyboard_acquired) return;
    uint8_t scan = host_scan_code_from_system(key.keysym.scancode);
    if (scan == 0) return;
    // A full buffer refuses the new event, which keeps the earlier ones intact and in order.
    if (g_keys.size() >= static_cast<size_t>(kHostKeyBufferSize)) return;
    g_keys.push_back({scan, key.state == SDL_PRESSED});
}

// A press sets the bit in both masks; a release clears it only in g_mouse_down and leaves the
// latch for host_mouse_read to clear.
void on_mouse_button(const SDL_MouseButtonEvent& button) {
    if (!g_mouse_acquired) return;
    int32_t bit = button_bit(button.button);
    if (button.state == SDL_PRESSED) {
        g_mouse_down |= bit;
        g_mouse_latched |= bit;
    } else {
        g_mouse_down &= ~bit;
    }
}

HostWindowProc g_window_proc = nullptr;

// Calls the procedure directly, from inside the pump. The edges are inclusive: a mode of 640 by
// 480 gives 0, 0, 639, 479.
void send_window_message(HostWindowEvent event) {
    if (g_window_proc == nullptr) return;
    int32_t right = host_display_width() - 1;
    int32_t bottom = host_display_height() - 1;
    g_window_proc(event, 0, 0, right, bottom);
}

void on_window(const SDL_WindowEvent& window) {
    switch (window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            send_window_message(HostWindowEvent::kFocusGained);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            send_window_message(HostWindowEvent::kFocusLost);
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            // The rectangle comes from the mode's size, so without a mode there is no area to
            // report. Focus and close messages do not have this condition.
            if (host_display_has_mode()) send_window_message(HostWindowEvent::kExposed);
            // The window lost its picture: show the whole screen again.
            host_display_show_again();
            break;
        case SDL_WINDOWEVENT_CLOSE:
            send_window_message(HostWindowEvent::kClose);
            break;
        default:
            break;
    }
}

void handle_event(const SDL_Event& event) {
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            on_key(event.key);
            break;
        case SDL_MOUSEMOTION:
            // Motion is ignored as a whole while the mouse is released, position included, so
            // acquiring does not begin with a jump.
            if (g_mouse_acquired) {
                g_pointer_moved = true;
                g_pointer_x = event.motion.x;
                g_pointer_y = event.motion.y;
                g_mouse_dx += event.motion.xrel;
                g_mouse_dy += event.motion.yrel;
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            on_mouse_button(event.button);
            break;
        case SDL_WINDOWEVENT:
            on_window(event.window);
            break;
        case SDL_QUIT:
            // A quit request reaches the procedure as the same message as closing the window;
            // nothing here ends the program itself.
            send_window_message(HostWindowEvent::kClose);
            break;
        default:
            break;
    }
}

void inject(const SDL_Event& event) {
    g_injected.push_back(event);
}

}  // namespace

// Runs in a fixed order: hook, injected events, system events, picture. The hook comes first so
// that what it injects is handled in this same pump, and the picture last so that drawing done by
// handlers is shown.
void host_pump_events() {
    if (g_pump_hook != nullptr) g_pump_hook();
    // Handlers may inject again (a window procedure that reacts to focus):
    // those events wait for the next pump.
    std::vector<SDL_Event> injected;
    // Taking the whole list also keeps the loop valid: an injection from a handler would otherwise
    // grow the vector being walked.
    injected.swap(g_injected);
    for (const SDL_Event& event : injected) handle_event(event);
    // Without SDL's event subsystem the pump still works and handles only injected events.
    if (SDL_WasInit(SDL_INIT_EVENTS) != 0) {
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) handle_event(event);
    }
    host_display_present();
}

bool host_wait_event(uint32_t timeout_ms) {
    host_display_present();
    // Injected events are not in SDL's queue, so a wait on SDL would not notice them.
    if (!g_injected.empty()) return true;
    if (host_clock_is_manual()) {
        host_clock_advance(timeout_ms);
        return false;
    }
    // No system event can arrive to end the wait early, so it is a plain delay.
    if (SDL_WasInit(SDL_INIT_EVENTS) == 0) {
        host_delay(timeout_ms);
        return false;
    }
    // SDL takes a signed int: a timeout of 0xFFFFFFFF is cut to 2147483647 instead of turning into
    // -1.
    const int timeout = static_cast<int>(std::min<uint32_t>(timeout_ms, INT32_MAX));
    // With no event structure the event stays queued for the next pump.
    return SDL_WaitEventTimeout(nullptr, timeout) != 0;
}

// Acquiring again while already acquired keeps the buffered events.
void host_keyboard_acquire(bool acquire) {
    g_keyboard_acquired = acquire;
    if (!acquire) g_keys.clear();
}

bool host_keyboard_acquired() {
    return g_keyboard_acquired;
}

// The array needs room for max entries. What does not fit stays buffered: with 5 events and a max
// of 3, successive calls return 3, 2 and 0.
int host_keyboard_read(HostKeyEvent* events, int max) {
    int count = 0;
    while (count < max && !g_keys.empty()) {
        events[count++] = g_keys.front();
        g_keys.pop_front();
    }
    return count;
}

void host_keyboard_flush() {
    g_keys.clear();
}

int32_t host_keyboard_lock_states() {
    if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return 0;
    SDL_Keymod mod = SDL_GetModState();
    int32_t states = 0;
    if ((mod & KMOD_NUM) != 0) states |= 0x1;
    if ((mod & KMOD_CAPS) != 0) states |= 0x2;
    if ((mod & KMOD_SCROLL) != 0) states |= 0x4;
    return states;
}

// SDL is asked only when the wanted capture differs from the recorded one and a window exists. An
// acquire made before the window leaves the pointer free until a later call. Every call, acquiring
// or not, restarts motion and buttons from zero.
void host_mouse_acquire(bool acquire) {
    // Only a full screen takes the pointer: a window leaves it to the desktop.
    const bool capture = acquire && !host_display_windowed();
    if (capture != g_pointer_captured && SDL_WasInit(SDL_INIT_VIDEO) != 0 &&
        host_display_has_window()) {
        // Not every system can capture the pointer; motion events come either way.
        SDL_SetRelativeMouseMode(capture ? SDL_TRUE : SDL_FALSE);
        g_pointer_captured = capture;
    }
    // Clears the flag even when the block above was skipped because SDL or the window is already
    // gone.
    if (!acquire) g_pointer_captured = false;
    g_mouse_acquired = acquire;
    g_mouse_dx = g_mouse_dy = 0;
    g_pointer_moved = false;
    g_mouse_down = g_mouse_latched = 0;
}

bool host_mouse_acquired() {
    return g_mouse_acquired;
}

bool host_mouse_captures_pointer() {
    return g_pointer_captured;
}

// Hands over the sums and resets them. g_mouse_down is not reset, so a held button shows in each
// read until its release is pumped.
bool host_mouse_read(HostMouseState* state) {
    if (!g_mouse_acquired) {
        *state = HostMouseState{0, 0, 0, false, 0, 0};
        return false;
    }
    *state = HostMouseState{g_mouse_dx, g_mouse_dy, g_mouse_down | g_mouse_latched, false, 0, 0};
    if (g_pointer_moved && host_display_windowed()) {
        state->at_pointer = true;
        state->x = g_pointer_x;
        state->y = g_pointer_y;
    }
    g_mouse_dx = g_mouse_dy = 0;
    g_pointer_moved = false;
    g_mouse_latched = 0;
    return true;
}

// The range check must come before the lookup, because the array is indexed without a check of its
// own.
uint8_t host_scan_code_from_system(int32_t system_scan_code) {
    if (system_scan_code < 0 || system_scan_code >= SDL_NUM_SCANCODES) return 0;
    return system_to_set1()[static_cast<size_t>(system_scan_code)];
}

// True means the event was queued; the pump may still drop it, for instance when the keyboard is
// not acquired.
bool host_test_inject_key(uint8_t scan_code, bool down, bool repeat) {
    SDL_Scancode system = set1_to_system(scan_code);
    if (system == SDL_SCANCODE_UNKNOWN) return false;
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.scancode = system;
    inject(event);
    return true;
}

// The position stays 0, so in a window the next read reports the pointer at 0, 0.
void host_test_inject_mouse_motion(int32_t dx, int32_t dy) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.xrel = dx;
    event.motion.yrel = dy;
    inject(event);
}

void host_test_inject_pointer_motion(int32_t x, int32_t y, int32_t dx, int32_t dy) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = x;
    event.motion.y = y;
    event.motion.xrel = dx;
    event.motion.yrel = dy;
    inject(event);
}

// Any number other than 2 counts as the left button.
void host_test_inject_mouse_button(int32_t button, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.button = button == 2 ? SDL_BUTTON_RIGHT : SDL_BUTTON_LEFT;
    inject(event);
}

void host_test_set_pump_hook(HostPumpHook hook) {
    g_pump_hook = hook;
}

// A new HostWindowEvent value needs a case both here and in on_window.
void host_test_inject_window_event(HostWindowEvent window_event) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    switch (window_event) {
        case HostWindowEvent::kFocusGained:
            event.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
            break;
        case HostWindowEvent::kFocusLost:
            event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
            break;
        case HostWindowEvent::kExposed:
            event.window.event = SDL_WINDOWEVENT_EXPOSED;
            break;
        case HostWindowEvent::kClose:
            event.window.event = SDL_WINDOWEVENT_CLOSE;
            break;
    }
    inject(event);
}

void host_set_window_proc(HostWindowProc procedure) {
    g_window_proc = procedure;
}

// The pump hook and the window procedure stay set. A captured pointer is given back only if SDL
// and the window still exist at this point.
void host_input_reset() {
    g_injected.clear();
    host_keyboard_acquire(false);
    host_mouse_acquire(false);
}
