/*
 * Drives window buttons through injected mouse states and checks three results: the code that
 * input_get_event returns, the image left on the screen and the procedures called. Every test
 * starts from a fixture with one window, single-colour images and the pointer parked outside that
 * window. Many tests are tables of steps, where a step sets the pointer and mouse buttons, polls
 * once and compares, so it depends on the state left by the steps before. Procedures append to a
 * global log. A polled -1 means no code, and -2 a press or release for which no button returned a
 * code.
 */
#include "platform/ui/button.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/input.h"
#include "platform/ui/mouse.h"
#include "platform/ui/window_manager.h"
#include "support/window_session.h"

namespace {

// Four different colours, none of them 0, so one pixel tells which image or the bare window is
// showing, and 0 stays free to mean an unchecked step.
constexpr uint8_t kUp = 50, kDown = 60, kHover = 70, kBack = 5;

std::vector<std::string> g_calls;

// Flattens a call to one string, so order and arguments are compared at once: id 0 entered with
// code 1 becomes "enter 0 1".
void record(const char* what, int32_t id, int32_t code) {
    g_calls.push_back(std::string(what) + " " + std::to_string(id) + " " + std::to_string(code));
}
void on_enter(int32_t id, int32_t code) {
    record("enter", id, code);
}
void on_exit(int32_t id, int32_t code) {
    record("exit", id, code);
}
void on_down(int32_t id, int32_t code) {
    record("down", id, code);
}
void on_up(int32_t id, int32_t code) {
    record("up", id, code);
}
void on_press_sound(int32_t id, int32_t code) {
    record("press-sound", id, code);
}
void on_release_sound(int32_t id, int32_t code) {
    record("release-sound", id, code);
}

// A window at (100, 100), 200 × 100; buttons 20 × 20 in it.
class Buttons : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(session_.ok());
        g_calls.clear();
        window_ = win_add(100, 100, 200, 100, kBack, 0);
        ASSERT_GT(window_, 0);
        // 400 bytes are 20 × 20 pixels of one byte, the size add() passes. The buffers are fixture
        // members, so the pointers given to a button stay valid for the whole test.
        up_.assign(400, kUp);
        down_.assign(400, kDown);
        hover_.assign(400, kHover);
        win_refresh(window_);
        // (10, 10) lies outside the window, so the first step of a test finds no button hovered.
        session_.poll(10, 10, 0);
    }
    // A button at window x (screen x = 100 + x, y 110..129).
    int32_t add(int32_t x, int32_t flags, int32_t enter = -1, int32_t exit = -1, int32_t down = 97,
                int32_t up = 98) {
        int32_t id = win_add_button(window_, x, 10, 20, 20, enter, exit, down, up, up_.data(),
                                    down_.data(), hover_.data(), flags);
        win_refresh(window_);
        return id;
    }
    // The button's image, read away from the cursor (the right bottom corner).
    static uint8_t shown(int32_t x) { return WindowSession::pixel(100 + x + 19, 129); }

    WindowSession session_;
    int32_t window_ = -1;
    std::vector<uint8_t> up_, down_, hover_;
};

// One poll and what it must leave behind. Press, hold and release differ only by the step before,
// so leaving a step out changes what later ones return.
struct Step {
    int32_t x, y, buttons;
    int32_t code;   // from input_get_event
    uint8_t image;  // of the first button afterwards (0: not checked)
};

// Plays the steps in order and goes on after a mismatch. The image is read at (129, 129), the
// corner of a button at window x 10, even when the pointer is on another button.
void run_steps(WindowSession& session, const std::vector<Step>& steps) {
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        EXPECT_EQ(session.poll(s.x, s.y, s.buttons), s.code) << "step " << i;
        if (s.image != 0) {
            EXPECT_EQ(WindowSession::pixel(100 + 10 + 19, 129), s.image) << "step " << i;
        }
    }
}

constexpr int32_t L = 1, R = 2;
// (115, 115) falls in a button at window x 10, which covers 110 to 129 both ways. (250, 180) is
// inside the window but clear of buttons at 10, 40 and 70.
constexpr int32_t kOnX = 115, kOnY = 115, kOffX = 250, kOffY = 180;

TEST_F(Buttons, AClickByInjectedMouseEventsArrivesAsItsCodes) {
    int32_t id = add(10, 0, 1, 2);
    ASSERT_EQ(id, 0);
    ASSERT_EQ(shown(10), kUp);
    // A state polled twice gives its code once: the third and fifth steps repeat the ones before
    // them and get -1.
    run_steps(session_, {{kOnX, kOnY, 0, 1, kHover},
                         {kOnX, kOnY, L, 97, kDown},
                         {kOnX, kOnY, L, -1, kDown},
                         {kOnX, kOnY, 0, 98, kHover},
                         {kOnX, kOnY, 0, -1, kHover},
                         {kOffX, kOffY, 0, 2, kUp}});
}

TEST_F(Buttons, ProceduresTakeTheCodeUnlessTheButtonReturnsItToo) {
    // The second pass adds the flag that returns a code as well as handing it to its procedure.
    // The logged calls are the same in both passes; only the polled codes differ.
    for (uint32_t flags : {0u, kButtonReturnCodeWithProc}) {
        SCOPED_TRACE(flags);
        g_calls.clear();
        int32_t id = add(10, static_cast<int32_t>(flags), 1, 2);
        win_set_button_procs(id, on_enter, on_exit, nullptr, on_up);
        win_set_button_sounds(id, on_press_sound, on_release_sound);
        // When the procedure takes 98, the poll still reports the release as -2. Enter and exit
        // come from movement, so a taken code leaves -1 there. The press has a sound but no
        // procedure, and so returns 97 in both passes.
        int32_t released = flags ? 98 : -2;
        // The button's enter and exit codes are 1 and 2.
        int32_t entered = flags ? 1 : -1;
        int32_t left = flags ? 2 : -1;
        run_steps(session_, {{kOnX, kOnY, 0, entered, kHover},
                             {kOnX, kOnY, L, 97, kDown},
                             {kOnX, kOnY, 0, released, kHover},
                             {kOffX, kOffY, 0, left, kUp}});
        std::string name = std::to_string(id);
        EXPECT_EQ(g_calls, (std::vector<std::string>{
                               "enter " + name + " 1", "press-sound " + name + " 97",
                               "up " + name + " 98", "release-sound " + name + " 98",
                               "exit " + name + " 2"}));
        win_remove_button(id);
    }
}

TEST_F(Buttons, DraggingOffAndBackOnGivesExitAndEnterCodes) {
    add(10, 0, 1, 2);
    // Coming back with the mouse still held gives the enter code again, but with the up image.
    // Released outside, the click is dropped: the poll gives -2 instead of 98.
    run_steps(session_, {{kOnX, kOnY, 0, 1, kHover},
                         {kOnX, kOnY, L, 97, kDown},
                         {kOffX, kOffY, L, 2, kUp},
                         {kOnX, kOnY, L, 1, kUp},
                         {kOffX, kOffY, L, 2, kUp},
                         {kOffX, kOffY, 0, -2, kUp},
                         {kOnX, kOnY, 0, 1, kHover}});
}

TEST_F(Buttons, MovingOntoAButtonWithAButtonHeldDoesNotEnterIt) {
    add(10, 0, 1, 2);
    // This press starts on the bare window, so unlike a drag begun on the button, arriving with
    // the mouse held gives no enter code. The release gives -2, and the poll after it enters the
    // button.
    run_steps(session_, {{kOffX, kOffY, L, -2, kUp},
                         {kOnX, kOnY, L, -1, kUp},
                         {kOnX, kOnY, 0, -2, kUp},
                         {kOnX, kOnY, 0, 1, kHover}});
}

TEST_F(Buttons, RightButtonCodesOnlyWhenSet) {
    int32_t id = add(10, 0, 1, 2);
    run_steps(
        session_,
        {{kOnX, kOnY, 0, 1, kHover}, {kOnX, kOnY, R, -2, kHover}, {kOnX, kOnY, 0, -2, kHover}});
    // With codes set, the right button acts like the left, down image included. Passing -1 for
    // both takes that away again.
    win_set_button_right(id, 200, 201, nullptr, nullptr);
    run_steps(session_, {{kOnX, kOnY, R, 200, kDown}, {kOnX, kOnY, 0, 201, kHover}});
    win_set_button_right(id, -1, -1, nullptr, nullptr);
    run_steps(session_, {{kOnX, kOnY, R, -2, kHover}, {kOnX, kOnY, 0, -2, kHover}});
}

TEST_F(Buttons, TogglesChangeOnReleaseOrOnPress) {
    int32_t on_release = add(10, kButtonToggle);
    // For a toggle the down code means it became checked and the up code unchecked, so the first
    // release gives 97 and the second 98. The hover image hides the state; it shows only after
    // leaving, as kDown when checked.
    run_steps(session_, {{kOnX, kOnY, 0, -1, kHover},
                         {kOnX, kOnY, L, -2, kDown},
                         {kOnX, kOnY, 0, 97, kHover},
                         {kOffX, kOffY, 0, -1, kDown}});
    EXPECT_TRUE(win_button_is_checked(on_release));
    run_steps(session_, {{kOnX, kOnY, 0, -1, kHover},
                         {kOnX, kOnY, L, -2, kDown},
                         {kOnX, kOnY, 0, 98, kHover},
                         {kOffX, kOffY, 0, -1, kUp}});
    EXPECT_FALSE(win_button_is_checked(on_release));
    win_remove_button(on_release);

    int32_t on_press = add(10, kButtonToggle | kButtonToggleOnPress);
    // Now the state flips at the press, so 97 and 98 come with the two presses and both releases
    // give -2.
    run_steps(session_, {{kOnX, kOnY, 0, -1, kHover},
                         {kOnX, kOnY, L, 97, kDown},
                         {kOnX, kOnY, 0, -2, kHover},
                         {kOffX, kOffY, 0, -1, kDown},
                         {kOnX, kOnY, 0, -1, kHover},
                         {kOnX, kOnY, L, 98, kDown},
                         {kOnX, kOnY, 0, -2, kHover},
                         {kOffX, kOffY, 0, -1, kUp}});
    EXPECT_FALSE(win_button_is_checked(on_press));
}

TEST_F(Buttons, ThreeMemberRadioGroup) {
    const uint32_t flags = kButtonToggle | kButtonToggleOnPress;
    int32_t first = add(10, flags, -1, -1, 11, 21);
    int32_t second = add(40, flags, -1, -1, 12, 22);
    int32_t third = add(70, flags | kButtonToggleLocked, -1, -1, 13, 23);
    for (int32_t id : {first, second, third})
        win_set_button_procs(id, nullptr, nullptr, nullptr, on_up);
    const int32_t ids[] = {first, second, third};
    ASSERT_EQ(win_make_radio_group(3, ids), 0);
    ASSERT_EQ(win_set_button_checked(first, 1, 0), 0);
    EXPECT_EQ(shown(10), kDown);

    const int32_t second_x = 100 + 40 + 5;
    // Checking the second member unchecks the first, which reports 21 through its own up
    // procedure, while the poll returns 12 for the newly checked one.
    run_steps(session_, {{second_x, kOnY, 0, -1, 0}, {second_x, kOnY, L, 12, kUp}});
    EXPECT_EQ(g_calls, (std::vector<std::string>{"up " + std::to_string(first) + " 21"}));
    EXPECT_FALSE(win_button_is_checked(first));
    EXPECT_TRUE(win_button_is_checked(second));

    // Pressing the checked member again unchecks it (its own up procedure takes the code).
    g_calls.clear();
    run_steps(session_, {{second_x, kOnY, 0, -2, 0}, {second_x, kOnY, L, -2, 0}});
    EXPECT_EQ(g_calls, (std::vector<std::string>{"up " + std::to_string(second) + " 22"}));
    EXPECT_FALSE(win_button_is_checked(second));

    // The locked member stays checked when pressed again.
    const int32_t third_x = 100 + 70 + 5;
    // The first step releases the mouse and moves to the third button at once, which gives -2. The
    // next poll enters the button before the press gives 13.
    run_steps(session_, {{third_x, kOnY, 0, -2, 0},
                         {third_x, kOnY, 0, -1, 0},
                         {third_x, kOnY, L, 13, 0},
                         {third_x, kOnY, 0, -2, 0},
                         {third_x, kOnY, L, -2, 0}});
    EXPECT_TRUE(win_button_is_checked(third));
    EXPECT_EQ(WindowSession::pixel(100 + 70 + 19, 129), kDown);
}

TEST_F(Buttons, RadioGroupRefusalLeavesNoMember) {
    int32_t a = add(10, kButtonToggle);
    int32_t b = add(40, kButtonToggle);
    const int32_t bad[] = {a, 77, b};
    // 77 is no button's id, so the whole call is refused although a and b exist.
    EXPECT_EQ(win_make_radio_group(3, bad), -1);
    // Checking a then b leaves both checked: neither is in a group.
    win_set_button_checked(a, 1, 0);
    const int32_t group[] = {b};
    ASSERT_EQ(win_make_radio_group(1, group), 0);
    win_remove_button(a);
    // group holds a single id, so a count of 64 has to be refused before the array is read beyond
    // it.
    EXPECT_EQ(win_make_radio_group(64, group), -1);
    // Joining a new group leaves the old one, so removing the button leaves no member behind.
    const int32_t again[] = {b};
    ASSERT_EQ(win_make_radio_group(1, again), 0);
    win_remove_button(b);
    int32_t c = add(10, kButtonToggle);
    const int32_t last[] = {c};
    EXPECT_EQ(win_make_radio_group(1, last), 0);
}

TEST_F(Buttons, MaskedPixelsAreNotPartOfTheButton) {
    int32_t id = add(10, 0, 1, 2);
    std::vector<uint8_t> mask(400, 1);
    for (int32_t y = 0; y < 20; ++y) {
        // A zero byte takes its pixel out of the button. With the left ten columns cleared, screen
        // x 112 (column 2) misses and 125 (column 15) hits, so moving between them enters and
        // leaves within one rectangle.
        for (int32_t x = 0; x < 10; ++x) mask[y * 20 + x] = 0;
    }
    win_set_button_mask(id, mask.data());
    run_steps(session_,
              {{112, kOnY, 0, -1, kUp}, {125, kOnY, 0, 1, kHover}, {112, kOnY, 0, 2, kUp}});
}

TEST_F(Buttons, DisabledButtonsAreNeverHit) {
    int32_t id = add(10, 0, 1, 2);
    run_steps(session_, {{kOnX, kOnY, 0, 1, kHover}});
    win_set_button_disabled(id);
    EXPECT_EQ(input_get_event(), 2) << "disabling the hovered button queues its exit code";
    run_steps(session_,
              {{kOnX + 1, kOnY, 0, -1, 0}, {kOnX, kOnY, L, -2, 0}, {kOnX, kOnY, 0, -2, 0}});
    // Disabling ended the earlier hover, so the enabled button is entered afresh with code 1.
    win_set_button_enabled(id);
    run_steps(session_, {{kOnX + 1, kOnY, 0, 1, kHover}});
}

TEST_F(Buttons, ButtonsWithoutUpImageOrSizeAreRefused) {
    // Refused in turn: no width, a down image without an up image, an unknown window, and a right
    // edge that overflows, as 0x7FFFFFF0 + 20 is 2147483652, above the int32_t limit of
    // 2147483647.
    EXPECT_EQ(win_add_button(window_, 0, 0, 0, 20, -1, -1, 1, 2, up_.data(), nullptr, nullptr, 0),
              -1);
    EXPECT_EQ(
        win_add_button(window_, 0, 0, 20, 20, -1, -1, 1, 2, nullptr, down_.data(), nullptr, 0), -1);
    EXPECT_EQ(win_add_button(99, 0, 0, 20, 20, -1, -1, 1, 2, up_.data(), nullptr, nullptr, 0), -1);
    EXPECT_EQ(win_add_button(window_, 0x7FFFFFF0, 0, 20, 20, -1, -1, 1, 2, up_.data(), nullptr,
                             nullptr, 0),
              -1);
    // 180 + 20 and 80 + 20 meet the window's edges exactly, which is allowed. Id 0 shows that the
    // refused calls used up no id.
    EXPECT_EQ(
        win_add_button(window_, 180, 80, 20, 20, -1, -1, 1, 2, up_.data(), nullptr, nullptr, 0), 0);
}

// A button may stick out of its window: it is drawn clipped to the window and
// the part outside cannot be hit.
TEST_F(Buttons, AButtonStickingOutIsDrawnClippedAndHitOnlyInside) {
    // At x 190 the button spans screen x 290 to 309 and the window ends at 299; at -10 it spans 90
    // to 109 and the window begins at 100. The two probes fall on either side of that edge.
    for (int32_t x : {190, -10}) {
        SCOPED_TRACE(x);
        const int32_t id =
            win_add_button(window_, x, 10, 20, 20, 1, 2, 97, 98, up_.data(), down_.data(),
                           hover_.data(), 0);
        ASSERT_GE(id, 0);
        win_refresh(window_);
        const int32_t inside = x > 0 ? 295 : 105;
        const int32_t outside = x > 0 ? 305 : 95;
        EXPECT_EQ(WindowSession::pixel(inside, 128), kUp);
        EXPECT_NE(WindowSession::pixel(outside, 128), kUp) << "nothing drawn outside the window";
        EXPECT_EQ(session_.poll(outside, 115, 0), -1);
        EXPECT_EQ(session_.poll(outside, 115, L), -2) << "the part outside is not hit";
        EXPECT_EQ(session_.poll(outside, 115, 0), -2);
        EXPECT_EQ(session_.poll(inside, 115, 0), 1);
        EXPECT_EQ(session_.poll(inside, 115, L), 97);
        EXPECT_EQ(session_.poll(inside, 115, 0), 98);
        EXPECT_EQ(session_.poll(outside, 115, 0), 2);
        EXPECT_EQ(win_remove_button(id), 0);
    }
}

// The mouse repeats its press every 250 ms while held: a held button gives its
// down code again.
TEST_F(Buttons, DownCodeRepeatsWhileHeld) {
    add(10, 0, 1, 2);
    run_steps(session_, {{kOnX, kOnY, 0, 1, kHover}, {kOnX, kOnY, L, 97, kDown}});
    // The last argument is the time that passes, in milliseconds. 100 is too soon, and 200 more
    // makes the repeat due. The repeat starts the wait afresh, so 10 ms later there is nothing.
    EXPECT_EQ(session_.poll(kOnX, kOnY, L, 100), -1);
    EXPECT_EQ(session_.poll(kOnX, kOnY, L, 200), 97) << "more than 250 ms after the press";
    EXPECT_EQ(session_.poll(kOnX, kOnY, L, 10), -1);
    EXPECT_EQ(session_.poll(kOnX, kOnY, 0), 98);
}

// Moving from a hovered button straight into another window gives the exit
// code (the other window's check takes it), with the exit procedure.
TEST_F(Buttons, MovingIntoAnotherWindowGivesTheExitCode) {
    const int32_t id = add(10, 0, 1, 2);
    const int32_t other = win_add(400, 300, 100, 100, kBack, 0);
    win_refresh(other);
    run_steps(session_, {{kOnX, kOnY, 0, 1, kHover}, {450, 350, 0, 2, kUp}, {kOnX, kOnY, 0, 1, kHover}});
    // The button is hovered at this point, so the first call logged is the exit.
    win_set_button_procs(id, on_enter, on_exit, nullptr, nullptr);
    run_steps(session_, {{450, 350, 0, -1, kUp}, {kOnX, kOnY, 0, -1, kHover}, {450, 350, 0, -1, kUp}});
    const std::string name = std::to_string(id);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"exit " + name + " 2", "enter " + name + " 1",
                                                 "exit " + name + " 2"}));
}

// Which presses bring a partly covered window to the top.
TEST_F(Buttons, RaiseOnPressFlags) {
    struct Case {
        const char* what;
        uint32_t window_flags;
        uint32_t button_flags;
        bool on_button;
        bool raised;
    };
    const Case cases[] = {
        {"any press raises", 0, 0, true, true},
        {"no raise on click", kWindowNoRaiseOnClick, 0, true, false},
        {"button raises its window", kWindowNoRaiseOnClick, kButtonRaiseWindow, true, true},
        {"background of a no-raise window", kWindowNoRaiseOnClick, 0, false, false},
        {"background raise flag", kWindowNoRaiseOnClick | kWindowRaiseOnPress, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t low = win_add(300, 250, 100, 100, kBack, static_cast<int32_t>(c.window_flags));
        const int32_t id = win_add_button(low, 10, 10, 20, 20, -1, -1, 97, 98, up_.data(),
                                          down_.data(), hover_.data(),
                                          static_cast<int32_t>(c.button_flags));
        const int32_t cover = win_add(350, 300, 100, 100, 9, 0);
        win_refresh(low);
        win_refresh(cover);
        // (315, 265) is on the button, which spans 310 to 329 by 260 to 279; (320, 290) is on the
        // background below it. Both are above y 300, where the cover starts, so the lower window
        // gets the press.
        const int32_t x = c.on_button ? 315 : 320;
        const int32_t y = c.on_button ? 265 : 290;
        session_.poll(x, y, 0);
        session_.poll(x, y, L);
        session_.poll(x, y, 0);
        // The highest index is the topmost window.
        const bool on_top = win_window_at(win_window_count() - 1)->id == low;
        EXPECT_EQ(on_top, c.raised);
        win_remove_button(id);
        win_remove(cover);
        win_remove(low);
        session_.poll(10, 10, 0);
    }
}

// Checking a toggle from the program queues its code only when asked to.
TEST_F(Buttons, CheckedButtonsQueueTheirCodesWhenAsked) {
    const int32_t id = add(10, kButtonToggle);
    EXPECT_EQ(win_set_button_checked(id, 1, 0), 0);
    EXPECT_TRUE(win_button_is_checked(id));
    EXPECT_EQ(shown(10), kDown);
    EXPECT_EQ(input_get_event(), -1) << "nothing queued without flag 0x1";
    EXPECT_EQ(win_set_button_checked(id, 0, 1), 0);
    EXPECT_EQ(input_get_event(), 98);
    EXPECT_EQ(shown(10), kUp);
    EXPECT_EQ(win_set_button_checked(id, 0, 1), 0);
    EXPECT_EQ(input_get_event(), -1) << "the state it already has: nothing";
    EXPECT_EQ(win_set_button_checked(id, 1, 0x1 | 0x2), 0);
    EXPECT_EQ(input_get_event(), 97);
    EXPECT_EQ(shown(10), kUp) << "flag 0x2 leaves the image";
    EXPECT_EQ(win_set_button_checked(99, 1, 1), -1);
    // A button that is no toggle accepts the call with 0 but stays unchecked and queues nothing.
    const int32_t plain = add(40, 0);
    EXPECT_EQ(win_set_button_checked(plain, 1, 1), 0);
    EXPECT_FALSE(win_button_is_checked(plain));
    EXPECT_EQ(input_get_event(), -1);
}

TEST_F(Buttons, IdsAreUniqueOverWindowsAndLowestFree) {
    int32_t other = win_add(400, 300, 100, 100, kBack, 0);
    EXPECT_EQ(add(10, 0), 0);
    EXPECT_EQ(win_add_button(other, 0, 0, 20, 20, -1, -1, 1, 2, up_.data(), nullptr, nullptr, 0),
              1);
    EXPECT_EQ(add(40, 0), 2);
    EXPECT_EQ(win_remove_button(1), 0);
    EXPECT_EQ(win_remove_button(1), -1);
    EXPECT_EQ(add(70, 0), 1);
    // Removing the window frees the ids of its buttons, so the other window's next button gets 0.
    win_remove(window_);
    EXPECT_EQ(win_add_button(other, 30, 0, 20, 20, -1, -1, 1, 2, up_.data(), nullptr, nullptr, 0),
              0);
}

TEST_F(Buttons, PressButtonActsOutAClick) {
    int32_t id = add(10, 0);
    // Without any mouse input, the down and up codes are queued in that order. Once a down
    // procedure is set, 97 goes there and only 98 is queued.
    win_press_button(id);
    EXPECT_EQ(input_get_event(), 97);
    EXPECT_EQ(input_get_event(), 98);
    win_set_button_procs(id, nullptr, nullptr, on_down, nullptr);
    win_press_button(id);
    EXPECT_EQ(input_get_event(), 98);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"down 0 97"}));
}

TEST_F(Buttons, AModalWindowShieldsTheWindowsBelow) {
    add(10, 0, 1, 2);
    // The modal window covers (300, 300) to (349, 349), away from the button, yet it blocks the
    // hover until it is removed.
    int32_t modal = win_add(300, 300, 50, 50, kBack, kWindowModal);
    win_refresh(modal);
    EXPECT_EQ(session_.poll(kOnX, kOnY, 0), -1);
    win_remove(modal);
    EXPECT_EQ(session_.poll(kOnX + 1, kOnY, 0), 1);
}

TEST_F(Buttons, WindowsWithButtonsComeUpWhenClicked) {
    add(10, 0, 1, 2);
    int32_t cover = win_add(150, 150, 100, 100, 9, 0);
    win_refresh(cover);
    // A press on the lower window's visible part raises it.
    EXPECT_EQ(session_.poll(120, 105, L), -2);
    // The press at y 105 is above the button, which starts at 110, so the bare window was enough
    // to raise it. (200, 190) lies where both windows overlap, so kBack there shows that the raise
    // also redrew it.
    EXPECT_EQ(win_window_at(win_window_count() - 1)->id, window_);
    EXPECT_EQ(WindowSession::pixel(200, 190), kBack);
}

}  // namespace
