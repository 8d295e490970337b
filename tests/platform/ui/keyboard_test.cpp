/*
 * Injects key presses and releases into the host and checks the key codes that come out, along
 * with repeat timing, lock keys, ring capacity and the switches that stop reading. In the usual
 * path keyboard_read_events moves host events into the module's ring and drain empties it through
 * keyboard_next_code. A manual clock decides when repeats fall due. The hook function is checked
 * by return value alone, without the fixture.
 */
#include "platform/ui/keyboard.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/app/entry.h"
#include "platform/host/host_clock.h"
#include "platform/host/host_input.h"

namespace {

// Scan codes used below.
constexpr uint8_t kEsc = 1, kDigit1 = 2, kBackspace = 14, kP = 25, kEnter = 28, kLeftCtrl = 29,
                  kA = 30, kLeftShift = 42, kBackslash = 43, kC = 46, kRightShift = 54,
                  kLeftAlt = 56, kCapsLock = 58, kF1 = 59, kNumLock = 69, kPad7 = 71, kPad5 = 76,
                  kPadDelete = 83, kF12 = 88, kRightCtrl = 157, kPadSlash = 181, kPrintScreen = 183,
                  kRightAlt = 184, kHome = 199, kUp = 200, kLogo = 219;

using Events = std::vector<std::pair<uint8_t, bool>>;

// A press and release of each key in turn.
Events taps(std::initializer_list<uint8_t> keys) {
    Events events;
    for (uint8_t key : keys) {
        events.push_back({key, true});
        events.push_back({key, false});
    }
    return events;
}

// Holds the modifiers while the key is tapped.
Events with(std::initializer_list<uint8_t> modifiers, uint8_t key) {
    // Modifiers go down before the key and come up after it, in the same order: Shift with A gives
    // Shift down, A down, A up, Shift up.
    Events events;
    for (uint8_t m : modifiers) events.push_back({m, true});
    events.push_back({key, true});
    events.push_back({key, false});
    for (uint8_t m : modifiers) events.push_back({m, false});
    return events;
}

class Keyboard : public ::testing::Test {
  protected:
    // Keyboard state sits outside the fixture object, so each test starts from a known condition:
    // clock at 1000, application active, keyboard on, no locks.
    void SetUp() override {
        host_clock_set_manual(true);
        host_clock_set(1000);
        platform_set_app_active(true);
        keyboard_init_state();
        ASSERT_EQ(keyboard_set_active(1), 0);
        keyboard_set_lock_states(0);
    }
    void TearDown() override {
        keyboard_set_active(0);
        host_input_reset();
        platform_set_app_active(false);
        host_clock_set_manual(false);
    }

    // Types the events through the host and returns the code of every ring entry.
    static std::vector<int32_t> type(const Events& events) {
        for (const auto& [scan, down] : events) EXPECT_TRUE(host_test_inject_key(scan, down));
        keyboard_read_events();
        return drain();
    }

    // A -1 before or between real codes survives, so expected lists must include it. The 64 reads
    // are one more than the 63 entries the ring is found to hold, so it is empty afterwards.
    static std::vector<int32_t> drain() {
        std::vector<int32_t> codes;
        // Each entry gives one code (-1 included); an empty ring gives -1 too,
        // so stop after 64 reads at most and drop the trailing empties.
        for (int i = 0; i < 64; ++i) codes.push_back(keyboard_next_code());
        while (!codes.empty() && codes.back() == -1) codes.pop_back();
        return codes;
    }
};

struct KeyCase {
    const char* name;
    int32_t locks;
    Events events;
    std::vector<int32_t> codes;  // trailing -1 entries (modifier releases) dropped
};

TEST_F(Keyboard, ScanCodesAndLockStatesGiveKeyCodes) {
    // A modifier press takes an entry of its own with code -1. Shift A therefore reads -1, 65 and
    // a trailing -1 that drain drops. Left Alt with keypad Delete leaves an empty list because
    // none of its entries has a code.
    const KeyCase cases[] = {
        {"plain A", 0, taps({kA}), {97}},
        {"Shift A", 0, with({kLeftShift}, kA), {-1, 65}},
        {"Caps A", kLockCaps, taps({kA}), {65}},
        {"Caps Shift A", kLockCaps, with({kRightShift}, kA), {-1, 97}},
        {"Caps digit", kLockCaps, taps({kDigit1}), {49}},
        {"Caps Shift digit", kLockCaps, with({kLeftShift}, kDigit1), {-1, 33}},
        {"keypad 7", 0, taps({kPad7}), {327}},
        {"Num keypad 7", kLockNum, taps({kPad7}), {55}},
        {"Num Shift keypad 7", kLockNum, with({kLeftShift}, kPad7), {-1, 327}},
        {"Num Alt keypad 7", kLockNum, with({kLeftAlt}, kPad7), {-1, 407}},
        {"keypad Delete", 0, taps({kPadDelete}), {339}},
        {"Num keypad Delete", kLockNum, taps({kPadDelete}), {339}},
        {"Shift keypad Delete", 0, with({kLeftShift}, kPadDelete), {-1, 46}},
        {"Ctrl Shift A", 0, with({kLeftCtrl, kLeftShift}, kA), {-1, -1, 1}},
        {"right Ctrl Alt A", 0, with({kRightCtrl, kLeftAlt}, kA), {-1, -1, 1}},
        {"left Alt keypad Delete", 0, with({kLeftAlt}, kPadDelete), {}},
        {"both Alts keypad Delete", 0, with({kLeftAlt, kRightAlt}, kPadDelete), {-1, -1, 419}},
        {"right Alt F1", 0, with({kRightAlt}, kF1), {-1, 360}},
        {"F12", 0, taps({kF12}), {390}},
        {"Alt P", 0, with({kLeftAlt}, kP), {-1, 281}},
        {"Alt c", 0, with({kLeftAlt}, kC), {-1, 302}},
        {"Alt keypad 5", 0, with({kLeftAlt}, kPad5), {-1, 9999}},
        {"Esc", 0, taps({kEsc}), {27}},
        {"Ctrl Enter", 0, with({kLeftCtrl}, kEnter), {-1, 10}},
        {"Ctrl Backspace", 0, with({kLeftCtrl}, kBackspace), {-1, 127}},
        {"Ctrl backslash", 0, with({kLeftCtrl}, kBackslash), {-1, 192}},
        {"Ctrl keypad slash", 0, with({kLeftCtrl}, kPadSlash), {-1, 3}},
        {"Shift Home block", kLockNum, with({kLeftShift}, kHome), {-1, 327}},
        {"Ctrl Up block", 0, with({kLeftCtrl}, kUp), {-1, 397}},
        {"logo key", 0, taps({kLogo, kA}), {97}},
        {"Print Screen", 0, taps({kPrintScreen, kA}), {-1, 97}},
        {"Caps Lock press", 0, taps({kCapsLock, kA}), {-1, 65}},
        {"Ctrl Caps Lock",
         0,
         Events{{kLeftCtrl, true},
                {kCapsLock, true},
                {kCapsLock, false},
                {kLeftCtrl, false},
                {kA, true},
                {kA, false}},
         {-1, -1, 97}},
        {"Num Lock press", 0, taps({kNumLock, kPad7}), {-1, 55}},
    };
    for (const KeyCase& c : cases) {
        // Clears what the last case left, such as a Caps Lock it turned on. The locks come second
        // so that the case's own value stands.
        kb_reset_state();
        keyboard_set_lock_states(c.locks);
        EXPECT_EQ(type(c.events), c.codes) << c.name;
    }
}

TEST_F(Keyboard, HeldKeyRepeatsAfter500ThenEvery80Ms) {
    EXPECT_TRUE(host_test_inject_key(kA, true));
    keyboard_read_events();
    EXPECT_EQ(drain(), std::vector<int32_t>{97});
    // Milliseconds to advance, then repeats expected. The limits must be exceeded, not just
    // reached: 500 ms after the press gives nothing, 501 gives one; 80 ms after that repeat gives
    // nothing, 81 gives the next.
    const std::pair<uint32_t, int> steps[] = {{500, 0}, {1, 1}, {80, 0}, {1, 1}, {81, 1}, {40, 0}};
    for (const auto& [advance, repeats] : steps) {
        host_clock_advance(advance);
        keyboard_read_events();
        EXPECT_EQ(drain(), std::vector<int32_t>(static_cast<size_t>(repeats), 97)) << advance;
    }
    // The release is read only 40 ms after the last repeat, before another is due. The second that
    // follows would expose a key still counted as held.
    EXPECT_TRUE(host_test_inject_key(kA, false));
    keyboard_read_events();
    host_clock_advance(1000);
    keyboard_read_events();
    EXPECT_TRUE(drain().empty());
}

TEST_F(Keyboard, HoldingCapsLockTogglesItOnce) {
    EXPECT_TRUE(host_test_inject_key(kCapsLock, true));
    keyboard_read_events();
    // Each 501 ms step allows a repeat. If the press and five repeats all toggled, six toggles
    // would leave Caps Lock off and A at 97 instead of the 65 expected below.
    for (int i = 0; i < 5; ++i) {
        host_clock_advance(501);
        keyboard_read_events();
    }
    EXPECT_EQ(drain(), std::vector<int32_t>{});  // six entries without a code
    EXPECT_TRUE(host_test_inject_key(kCapsLock, false));
    EXPECT_EQ(type(taps({kA})), std::vector<int32_t>{65});
    EXPECT_EQ(keyboard_lock_states(), kLockCaps);
    EXPECT_EQ(type(taps({kCapsLock, kA})), (std::vector<int32_t>{-1, 97}));
}

TEST_F(Keyboard, RingHoldsSixtyThreeEntries) {
    // These presses bypass the host queue, and seven of the 70 find no room. Digit 1 is never
    // released, but the clock stands still, so it adds no repeats to the later tap.
    for (int i = 0; i < 70; ++i) keyboard_process_event(kDigit1, true);
    EXPECT_EQ(drain(), std::vector<int32_t>(63, 49));
    EXPECT_EQ(type(taps({kA})), std::vector<int32_t>{97});
}

TEST_F(Keyboard, NothingIsReadWhileInactiveOrSuspended) {
    platform_set_app_active(false);
    EXPECT_TRUE(type(taps({kA})).empty());
    platform_set_app_active(true);
    kb_suspend();
    EXPECT_TRUE(type(taps({kA})).empty());
    kb_resume();
    // The host kept the keys meanwhile (losing focus releases the keyboard,
    // which is what drops them).
    EXPECT_EQ(type(taps({kA})), (std::vector<int32_t>{97, 97, 97}));
}

TEST_F(Keyboard, TurningOffForgetsHeldKeys) {
    EXPECT_TRUE(host_test_inject_key(kLeftShift, true));
    keyboard_read_events();
    // Shift is never released, so only turning the keyboard off can clear it; left set, it would
    // turn the later 97 into 65.
    EXPECT_EQ(keyboard_set_active(0), 0);
    EXPECT_FALSE(host_keyboard_acquired());
    EXPECT_EQ(keyboard_set_active(0), 0);
    EXPECT_EQ(keyboard_set_active(1), 0);
    EXPECT_TRUE(host_keyboard_acquired());
    host_clock_advance(600);
    EXPECT_EQ(type(taps({kA})), std::vector<int32_t>{97});  // no Shift, no repeat
}

TEST_F(Keyboard, OnlyLayoutZeroIsAccepted) {
    kb_select_layout(2);
    EXPECT_EQ(type(with({kLeftShift}, kDigit1)), (std::vector<int32_t>{-1, 33}));
    kb_select_layout(0);
    EXPECT_EQ(type(taps({kDigit1})), std::vector<int32_t>{49});
}

TEST(KeyboardHook, LetsThroughOnlySystemCombinations) {
    struct HookCase {
        int32_t hook_code, scan;
        bool alt, ctrl;
        int32_t result;
    };
    // Expected results are -1 for a negative hook code or a lock key, 0 for Alt Enter, Ctrl Esc
    // and scan code 211 with both modifiers, and 1 otherwise. Alt alone with 211 gives 1.
    const HookCase cases[] = {
        {-1, kA, false, false, -1},      {0, kCapsLock, false, false, -1},
        {0, kNumLock, false, false, -1}, {0, kEnter, true, false, 0},
        {0, kEnter, false, false, 1},    {0, kEsc, false, true, 0},
        {0, kEsc, false, false, 1},      {0, 211, true, true, 0},
        {0, 211, true, false, 1},        {0, kA, true, true, 1},
    };
    for (const HookCase& c : cases) {
        EXPECT_EQ(keyboard_hook_proc(c.hook_code, c.scan, c.alt, c.ctrl), c.result) << c.scan;
    }
}

}  // namespace
