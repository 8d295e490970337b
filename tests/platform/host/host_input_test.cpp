/*
 * Feeds made-up keyboard, mouse and window events to the host and checks what the program side
 * receives. An injected event waits until the pump runs; keys and mouse input then have to be
 * read, and reach the reader only while that device is acquired, whereas window events call the
 * installed hooks from within the pump. The last test covers waiting for an event, on the manual
 * clock and on the real one.
 */
#include "platform/host/host_input.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/app/entry.h"
#include "platform/host/host_clock.h"
#include "platform/host/host_display.h"
#include "platform/host/host_process.h"

namespace {

class HostInput : public ::testing::Test {
  protected:
    // The order matters: the host must be running before its events can be pumped, and the pump
    // clears out system events that would otherwise mix with the injected ones.
    void SetUp() override {
        ASSERT_TRUE(host_start());
        host_input_reset();
        host_pump_events();  // whatever the system had queued
    }
    void TearDown() override {
        host_input_reset();
        host_shutdown();
    }
};

// Reading removes the events, so a second call returns only what arrived since. The array has 8
// places more than the key buffer, so a buffer that grew past its bound would be noticed.
std::vector<HostKeyEvent> read_keys() {
    HostKeyEvent events[kHostKeyBufferSize + 8];
    int count = host_keyboard_read(events, kHostKeyBufferSize + 8);
    return std::vector<HostKeyEvent>(events, events + count);
}

TEST(HostScanCodes, SystemKeysMapToSetOneCodes) {
    // Extended keys carry their base code plus 128: keypad Enter is 28 + 128 = 156 and Up is 72 +
    // 128 = 200. Zero means no mapping, which also covers system codes below and beyond SDL's
    // range.
    const struct {
        int32_t system;
        uint8_t set1;
    } cases[] = {
        {SDL_SCANCODE_ESCAPE, 1},
        {SDL_SCANCODE_Q, 16},
        {SDL_SCANCODE_A, 30},
        {SDL_SCANCODE_M, 50},
        {SDL_SCANCODE_F10, 68},
        {SDL_SCANCODE_KP_PERIOD, 83},
        {SDL_SCANCODE_F12, 88},
        {SDL_SCANCODE_KP_ENTER, 156},
        {SDL_SCANCODE_RCTRL, 157},
        {SDL_SCANCODE_KP_DIVIDE, 181},
        {SDL_SCANCODE_PRINTSCREEN, 183},
        {SDL_SCANCODE_RALT, 184},
        {SDL_SCANCODE_HOME, 199},
        {SDL_SCANCODE_UP, 200},
        {SDL_SCANCODE_DELETE, 211},
        {SDL_SCANCODE_LGUI, 219},
        {SDL_SCANCODE_UNKNOWN, 0},
        {SDL_SCANCODE_MUTE, 0},
        {-1, 0},
        {SDL_NUM_SCANCODES, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host_scan_code_from_system(c.system), c.set1) << "system code " << c.system;
    }
}

TEST_F(HostInput, KeysArriveInOrderAndRepeatsAreDropped) {
    host_keyboard_acquire(true);
    ASSERT_TRUE(host_test_inject_key(42, true));        // left Shift
    ASSERT_TRUE(host_test_inject_key(30, true));        // A
    ASSERT_TRUE(host_test_inject_key(30, true, true));  // the system's repeat
    ASSERT_TRUE(host_test_inject_key(30, false));
    ASSERT_TRUE(host_test_inject_key(200, true));  // Up (extended)
    ASSERT_TRUE(host_test_inject_key(42, false));
    EXPECT_TRUE(read_keys().empty()) << "nothing before the pump";
    host_pump_events();
    std::vector<HostKeyEvent> keys = read_keys();
    const HostKeyEvent expected[] = {{42, true}, {30, true}, {30, false}, {200, true}, {42, false}};
    // Fatal, because the loop below indexes both arrays by the same count.
    ASSERT_EQ(keys.size(), std::size(expected));
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i].scan_code, expected[i].scan_code) << i;
        EXPECT_EQ(keys[i].down, expected[i].down) << i;
    }
    EXPECT_TRUE(read_keys().empty());
}

TEST_F(HostInput, EveryMappedScanCodeComesBackUnchanged) {
    host_keyboard_acquire(true);
    int mapped = 0;
    for (int scan = 1; scan < 256; ++scan) {
        // Injection reports false for a code that no system key maps to, and such codes are
        // skipped.
        if (!host_test_inject_key(static_cast<uint8_t>(scan), true)) continue;
        ++mapped;
        // Pumping and reading after each key keeps the bounded buffer from filling during the
        // loop.
        host_pump_events();
        std::vector<HostKeyEvent> keys = read_keys();
        ASSERT_EQ(keys.size(), 1u) << scan;
        EXPECT_EQ(keys[0].scan_code, scan);
    }
    // Without this lower bound the test would pass even if every injection were refused.
    EXPECT_GE(mapped, 100);
    EXPECT_FALSE(host_test_inject_key(84, true)) << "no physical key has code 84";
}

TEST_F(HostInput, KeysWaitOnlyWhileAcquiredAndTheBufferIsBounded) {
    host_test_inject_key(30, true);
    host_pump_events();
    EXPECT_TRUE(read_keys().empty()) << "not acquired";

    host_keyboard_acquire(true);
    // Alternating down and up makes each event a real change of the key. Five more are sent than
    // fit, and the excess is dropped.
    for (int i = 0; i < kHostKeyBufferSize + 5; ++i) host_test_inject_key(2, i % 2 == 0);
    host_pump_events();
    EXPECT_EQ(read_keys().size(), static_cast<size_t>(kHostKeyBufferSize));

    host_test_inject_key(3, true);
    host_pump_events();
    // The pump has already moved the key into the buffer, so this shows that flushing discards
    // events ready to be read.
    host_keyboard_flush();
    EXPECT_TRUE(read_keys().empty());

    host_test_inject_key(3, true);
    host_pump_events();
    host_keyboard_acquire(false);
    host_keyboard_acquire(true);
    EXPECT_TRUE(read_keys().empty()) << "releasing empties the buffer";
}

TEST_F(HostInput, MouseSumsMotionAndKeepsAShortClick) {
    HostMouseState state{};
    host_test_inject_mouse_motion(5, 5);
    host_pump_events();
    // The refused read leaves the zeroed state alone. The motion of 5, 5 must not turn up later
    // either: the next sums are 3 + 4 = 7 and -2 + 10 = 8.
    EXPECT_FALSE(host_mouse_read(&state)) << "not acquired";
    EXPECT_EQ(state.dx, 0);

    host_mouse_acquire(true);
    host_test_inject_mouse_motion(3, -2);
    host_test_inject_mouse_motion(4, 10);
    host_test_inject_mouse_button(2, true);
    host_pump_events();
    ASSERT_TRUE(host_mouse_read(&state));
    EXPECT_EQ(state.dx, 7);
    EXPECT_EQ(state.dy, 8);
    EXPECT_EQ(state.buttons, 0x2);

    ASSERT_TRUE(host_mouse_read(&state));
    // Motion is relative and starts again from zero after each read; buttons report their current
    // state.
    EXPECT_EQ(state.dx, 0);
    EXPECT_EQ(state.buttons, 0x2) << "still held";

    // Pressed and released between two reads: down once, then up.
    host_test_inject_mouse_button(1, true);
    host_test_inject_mouse_button(1, false);
    host_test_inject_mouse_button(2, false);
    host_pump_events();
    ASSERT_TRUE(host_mouse_read(&state));
    // Button 1 is already up but is reported once, so a click shorter than the reading interval is
    // not lost. Button 2 was seen down by earlier reads, so its release shows at once.
    EXPECT_EQ(state.buttons, 0x1);
    ASSERT_TRUE(host_mouse_read(&state));
    EXPECT_EQ(state.buttons, 0);

    host_test_inject_mouse_button(1, true);
    host_pump_events();
    // No release event for button 1 ever arrives, so giving up the mouse has to clear it;
    // otherwise it would appear stuck.
    host_mouse_acquire(false);
    host_mouse_acquire(true);
    ASSERT_TRUE(host_mouse_read(&state));
    EXPECT_EQ(state.buttons, 0) << "releasing forgets the buttons";
}

// Records what the hooks receive: activation values in order, each repaint rectangle as
// "left,top,right,bottom", and the number of quit requests.
struct WindowLog {
    std::vector<int> active;
    std::vector<std::string> paints;
    int quits = 0;
};
// The hook lambdas capture nothing and find the log through this pointer, so it must be set before
// an event can reach them.
WindowLog* g_log = nullptr;

TEST_F(HostInput, WindowEventsReachTheWindowProcedureFromThePump) {
    WindowLog log;
    g_log = &log;
    PlatformWindowHooks hooks{};
    hooks.set_input_active = [](int active) { g_log->active.push_back(active); };
    hooks.refresh_screen_rect = [](int l, int t, int r, int b) {
        g_log->paints.push_back(std::to_string(l) + "," + std::to_string(t) + "," +
                                std::to_string(r) + "," + std::to_string(b));
    };
    hooks.request_quit = [] { ++g_log->quits; };
    platform_set_window_hooks(hooks);
    bool was_active = platform_app_active();
    ASSERT_TRUE(host_display_set_mode(640, 480));
    host_pump_events();
    // Setting the mode may itself cause window events; they are pumped and forgotten here. The
    // assignment empties the same object, so the pointer stays valid.
    log = WindowLog{};

    host_test_inject_window_event(HostWindowEvent::kFocusLost);
    EXPECT_TRUE(log.active.empty()) << "nothing before the pump";
    host_pump_events();
    EXPECT_FALSE(platform_app_active());
    host_test_inject_window_event(HostWindowEvent::kFocusGained);
    host_test_inject_window_event(HostWindowEvent::kExposed);
    host_test_inject_window_event(HostWindowEvent::kClose);
    // Taken before the pump, so the comparison below covers exactly the three events queued above.
    uint32_t presents = host_display_present_count();
    host_pump_events();
    EXPECT_TRUE(platform_app_active());
    EXPECT_EQ(log.active, (std::vector<int>{0, 1}));
    // The right and bottom edges are inclusive: a 640 by 480 screen ends at 639, 479.
    EXPECT_EQ(log.paints, (std::vector<std::string>{"0,0,639,479", "0,0,639,479"}));
    EXPECT_EQ(log.quits, 1);
    EXPECT_EQ(host_display_present_count(), presents + 1) << "an expose shows the screen again";

    // The hooks write to a local log, so they are replaced before it goes out of scope. The
    // activity flag is put back for later tests.
    platform_set_window_hooks(PlatformWindowHooks{});
    platform_set_app_active(was_active);
    g_log = nullptr;
}

}  // namespace

TEST_F(HostInput, WaitEndsAtAnEventOrAdvancesTheManualClock) {
    host_clock_set_manual(true);
    host_clock_set(5000);
    // With nothing queued the wait uses up its full time: 5000 + 16 = 5016.
    EXPECT_FALSE(host_wait_event(16)) << "nothing waiting";
    EXPECT_EQ(host_ticks(), 5016u) << "the manual clock advances instead of sleeping";

    host_test_inject_key(30, true);
    EXPECT_TRUE(host_wait_event(16));
    EXPECT_EQ(host_ticks(), 5016u) << "an injected event ends the wait at once";
    host_clock_set_manual(false);

    // On the real clock a system event ends the wait and stays for the pump.
    host_input_reset();
    host_keyboard_acquire(true);
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.scancode = SDL_SCANCODE_A;
    // SDL_PushEvent returns 1 when the event was queued. This goes through SDL's own queue rather
    // than the injection calls, as a real key press would.
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    // The 5000 is just an upper limit. The wait must leave the event queued, since the pump below
    // still has to deliver it as scan code 30.
    EXPECT_TRUE(host_wait_event(5000));
    host_pump_events();
    std::vector<HostKeyEvent> keys = read_keys();
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].scan_code, 30);
}
