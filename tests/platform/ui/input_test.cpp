/*
 * Checks what the input system makes of keys and mouse events injected at the host level. A call
 * to input_get_event takes in that input, runs the background tasks and returns one code, or -1
 * for none; codes can also be queued directly. A fixture keeps a window session running for the
 * tests that need one, while tick arithmetic and the BMP writer are tested without it. Pause, dump
 * and task callbacks are plain functions, so they report through globals and statics that the
 * tests reset.
 */
#include "platform/ui/input.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ui/button.h"
#include "platform/video/color.h"
#include "platform/app/entry.h"
#include "platform/text/font_manager.h"
#include "platform/host/host_clock.h"
#include "platform/host/host_input.h"
#include "platform/host/host_process.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/mouse.h"
#include "platform/video/video.h"
#include "platform/ui/window_manager.h"
#include "support/temp_folder.h"
#include "support/window_session.h"
#include "platform/files/byte_order.h"

namespace {

// Scan codes go in and key codes come out: scan 30 arrives as 97, and with left Alt held, scan 45
// arrives as 301 and 25 as 281.
constexpr uint8_t kEscScan = 1, kPScan = 25, kAScan = 30, kCScan = 46, kXScan = 45,
                  kLeftAltScan = 56;

// A running window system (which starts input).
class Input : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(session_.ok()); }
    WindowSession session_;

    static void tap(uint8_t scan) {
        host_test_inject_key(scan, true);
        host_test_inject_key(scan, false);
    }
    static void alt_tap(uint8_t scan) {
        host_test_inject_key(kLeftAltScan, true);
        tap(scan);
        host_test_inject_key(kLeftAltScan, false);
    }
    // Polls until a code other than -1 comes (at most 20 polls).
    static int32_t next_event() {
        // A single -1 does not prove that the input is used up, since a poll that swallows a key
        // gives no code either. The bound ends the search when nothing comes.
        for (int i = 0; i < 20; ++i) {
            int32_t code = input_get_event();
            if (code != -1) return code;
        }
        return -1;
    }
};

TEST_F(Input, TypedKeysArriveAsKeyCodes) {
    tap(kAScan);
    alt_tap(kXScan);
    tap(kEscScan);
    EXPECT_EQ(next_event(), 97);
    EXPECT_EQ(next_event(), 301);
    EXPECT_EQ(next_event(), 27);
    EXPECT_EQ(next_event(), -1);
}

TEST_F(Input, MouseMovementAloneIsNoEventAPressIs) {
    mouse_cursor_on();
    host_test_inject_mouse_motion(5, 5);
    EXPECT_EQ(input_get_event(), -1);
    host_test_inject_mouse_button(1, true);
    EXPECT_EQ(input_get_event(), -2);
    EXPECT_EQ(input_get_event(), -1);  // held
    host_test_inject_mouse_button(1, false);
    EXPECT_EQ(input_get_event(), -2);  // released
    EXPECT_EQ(input_get_event(), -1);
}

TEST_F(Input, AButtonCodeGoesBeforeTheNextKey) {
    int32_t window = win_add(100, 100, 50, 50, 5, 0);
    ASSERT_NE(window, -1);
    // A button may have no images at all; it is then just a hit area, here the whole window.
    ASSERT_NE(win_add_button(window, 0, 0, 50, 50, -1, -1, 500, 501, nullptr, nullptr, nullptr, 0),
              -1);
    win_refresh(window);
    EXPECT_EQ(session_.poll(110, 110, 0), -1);
    // Key and press are both pending at the next poll. The button's 500 comes first and the key is
    // kept for the poll after it.
    tap(kAScan);
    EXPECT_EQ(session_.poll(110, 110, 1), 500);
    EXPECT_EQ(input_get_event(), 97);
    EXPECT_EQ(session_.poll(110, 110, 0), 501);
}

TEST_F(Input, QueueHoldsFortyCodesWithTheirPosition) {
    mouse_move_to(12, 34);
    // 41 codes go into a queue for 40, so the last one, 1040, is dropped and the others come out
    // in order.
    for (int32_t code = 1000; code < 1041; ++code) input_dispatch_code(code);
    for (int32_t code = 1000; code < 1040; ++code) EXPECT_EQ(input_get_event(), code);
    EXPECT_EQ(input_get_event(), -1);
    input_dispatch_code(7);
    input_dispatch_code(-1);
    input_clear_queue();
    EXPECT_EQ(input_get_event(), -1);
    input_dispatch_code(8);
    EXPECT_EQ(input_get_event(), 8);
}

int g_pause_windows = 0;
int32_t g_pause_window = -1;
int g_red_pixels = 0;
int g_dumps = 0;
// The default pause window, checked on the screen while it is open.
int32_t checked_pause_window() {
    ++g_pause_windows;
    g_pause_window = pause_window_default();
    Rect r{};
    if (win_get_rect(g_pause_window, &r) != 0) return g_pause_window;
    // The anti-aliased text blends red into the background: count reddish pixels.
    std::vector<uint8_t> screen = WindowSession::screen();
    const uint8_t* palette = color_get_palette();
    g_red_pixels = 0;
    for (int32_t y = r.y0; y <= r.y1; ++y) {
        for (int32_t x = r.x0; x <= r.x1; ++x) {
            const uint8_t* rgb = palette + 3 * screen[static_cast<size_t>(y) * 640 + x];
            // Red has to exceed twice green plus 4 and twice blue plus 4: (20, 5, 5) counts
            // because 20 is above 14, while (6, 1, 1) does not. The margin keeps near-black
            // colours out.
            g_red_pixels += rgb[0] > 2 * rgb[1] + 4 && rgb[0] > 2 * rgb[2] + 4;
        }
    }
    input_dispatch_code(kDefaultPauseKey);  // swallowed: the window is open
    return g_pause_window;
}
int32_t counting_writer(int32_t, int32_t, const uint8_t*, const uint8_t*) {
    ++g_dumps;
    return 0;
}

TEST_F(Input, PauseKeyWaitsForEscAndSwallowsWhatIsTyped) {
    g_pause_windows = 0;
    g_dumps = 0;
    input_set_pause_key(kDefaultPauseKey, checked_pause_window);
    input_set_screendump_key(kDefaultScreendumpKey, counting_writer);
    int runs = 0;
    static int* counter;
    // A lambda used as a function pointer cannot capture, so it reaches the local count through a
    // static pointer.
    counter = &runs;
    task_add([] { ++*counter; });
    // All keys are injected beforehand because the poll that meets Alt+P stays in the pause until
    // Esc. The A is lost, and the X typed after Esc is the first key to arrive, as 120.
    alt_tap(kPScan);
    tap(kAScan);
    alt_tap(kCScan);  // the screendump key works while paused
    tap(kEscScan);
    tap(kXScan);
    EXPECT_EQ(next_event(), 120);
    EXPECT_EQ(g_pause_windows, 1);
    ASSERT_NE(g_pause_window, -1);
    EXPECT_GT(g_red_pixels, 0);  // "Paused" in red
    Rect gone{};
    EXPECT_EQ(win_get_rect(g_pause_window, &gone), -1);  // closed by Esc
    EXPECT_EQ(g_dumps, 1);
    int runs_before = runs;
    input_get_event();
    EXPECT_EQ(runs, runs_before + 1);

    // -1 switches the pause key off, so Alt+P is delivered like other keys, as 281.
    input_set_pause_key(-1, nullptr);
    alt_tap(kPScan);
    EXPECT_EQ(next_event(), 281);
    EXPECT_EQ(g_pause_windows, 1);
}

TEST_F(Input, PauseWindowIsCentredOnTopAndModal) {
    int32_t id = pause_window_default();
    ASSERT_NE(id, -1);
    Rect r{};
    ASSERT_EQ(win_get_rect(id, &r), 0);
    int32_t width = font_string_width("Paused") + 32;
    int32_t height = 3 * font_line_height() + 16;
    // Rect corners are inclusive, hence the + 1.
    EXPECT_EQ(r.x1 - r.x0 + 1, width);
    EXPECT_EQ(r.y1 - r.y0 + 1, height);
    EXPECT_EQ(r.x0, (640 - width) / 2);
    EXPECT_EQ(r.y0, (480 - height) / 2);
    win_remove(id);
}

std::vector<char> g_order;
void task_a() {
    g_order.push_back('a');
}
void task_b() {
    g_order.push_back('b');
}
void task_c() {
    g_order.push_back('c');
}
// Adds a task in the middle of a walk. New tasks go to the front, which the walk has already
// passed.
void task_adds_c() {
    g_order.push_back('+');
    task_add(task_c);
}
void task_removes_itself_and_polls();
void task_removes_itself_and_polls() {
    g_order.push_back('r');
    task_remove(task_removes_itself_and_polls);
    input_get_event();  // walks the tasks again while the outer walk holds this entry
}

std::string run_once() {
    g_order.clear();
    task_run_all();
    return {g_order.begin(), g_order.end()};
}

TEST_F(Input, TasksRunNewestFirstAndOnlyOnce) {
    task_add(task_a);
    BackgroundTask* b = task_add(task_b);
    EXPECT_EQ(task_add(task_b), b);  // already a task: not added again
    EXPECT_EQ(run_once(), "ba");
    // The removed task's entry is still there, as no walk has come in between, so adding the task
    // again returns the same pointer.
    task_remove(task_b);
    EXPECT_EQ(task_add(task_b), b);  // revived in its place
    EXPECT_EQ(run_once(), "ba");
    task_remove(task_a);
    EXPECT_EQ(run_once(), "b");
    task_add(task_adds_c);
    EXPECT_EQ(run_once(), "+b");  // c runs from the next pass on
    // The adder asks for c again, but c is already a task by now and so runs once.
    EXPECT_EQ(run_once(), "c+b");
    task_pause_all();
    EXPECT_EQ(run_once(), "");
    task_resume_all();
    host_clock_advance(7);
    EXPECT_EQ(run_once(), "c+b");
    EXPECT_EQ(input_get_poll_time(), host_ticks());
}

TEST_F(Input, ATaskThatPollsKeepsTheOuterWalkIntact) {
    task_add(task_a);
    // This task is newest and runs first. Its nested poll skips the entry just removed and runs a,
    // then the outer walk goes on to a as well, which gives "raa".
    task_add(task_removes_itself_and_polls);
    // The nested walk must not free the entry the outer walk stands on; the
    // sanitizer build catches a use after free.
    EXPECT_EQ(run_once(), "raa");
    EXPECT_EQ(run_once(), "a");
    // The new entry is directly in front of a, so the removed one is no longer in the list.
    EXPECT_EQ(task_add(task_removes_itself_and_polls)->next->procedure, task_a);
}

TEST(Timing, DiffAndWrap) {
    // When a is behind b the result is 2147483647 instead of a wrapped difference: for 2 and
    // 0xFFFFFFF0, plain unsigned subtraction would give 18.
    struct Case {
        uint32_t a, b, diff;
    };
    const Case cases[] = {
        {10, 3, 7},
        {5, 5, 0},
        {3, 10, 2147483647u},
        {0xFFFFFFFFu, 0, 0xFFFFFFFFu},
        {2, 0xFFFFFFF0u, 2147483647u},
    };
    for (const Case& c : cases) EXPECT_EQ(time_diff(c.a, c.b), c.diff) << c.a << " " << c.b;
    host_clock_set_manual(true);
    host_clock_set(0xFFFFFFF0u);
    EXPECT_EQ(time_elapsed_since(0xFFFFFFE0u), 16u);
    // 40 ticks from 0xFFFFFFF0 run past the end of the counter to about 24, so the busy wait
    // itself has to finish across the wrap.
    time_wait_busy(40);
    EXPECT_EQ(time_elapsed_since(0xFFFFFFF0u), 2147483647u);  // the counter wrapped
    host_clock_set_manual(false);
}

TEST_F(Input, WaitWithInputRunsTasksAndQueuesCodes) {
    static int runs;
    runs = 0;
    task_add([] { ++runs; });
    tap(kAScan);
    // The key is read before the wait starts. The wait queues a code it comes across instead of
    // losing it, so 97 is still there afterwards.
    keyboard_read_events();
    uint32_t start = host_ticks();
    time_wait_with_input(20);
    EXPECT_GE(time_elapsed_since(start), 20u);
    EXPECT_GE(runs, 2);
    EXPECT_EQ(input_get_event(), 97);
}

TEST_F(Input, FocusChangesSwitchTheDevices) {
    host_test_inject_window_event(HostWindowEvent::kFocusLost);
    host_test_inject_window_event(HostWindowEvent::kFocusGained);
    host_pump_events();
    EXPECT_TRUE(platform_app_active());
    EXPECT_TRUE(host_keyboard_acquired());
    EXPECT_TRUE(host_mouse_acquired());
    input_set_active(0);
    EXPECT_FALSE(host_keyboard_acquired());
    EXPECT_FALSE(host_mouse_acquired());
    input_set_active(1);
    EXPECT_TRUE(host_keyboard_acquired());
    EXPECT_TRUE(host_mouse_acquired());
    EXPECT_EQ(input_init(0), -1);  // already started
    EXPECT_EQ(input_get_record_mode(), 2);
}

TEST(InputLifecycle, SetActiveBeforeInitDoesNothing) {
    input_set_active(1);
    EXPECT_FALSE(host_keyboard_acquired());
    EXPECT_FALSE(host_mouse_acquired());
}

// Screendumps.

std::vector<uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t u32_at(const std::vector<uint8_t>& bytes, size_t offset) {
    return load_le32(bytes.data() + offset);
}

std::vector<uint8_t> test_palette() {
    std::vector<uint8_t> palette(768);
    // 256 colours of three components from 0 to 63. Neighbouring components differ, so swapped red
    // and blue would be noticed.
    for (size_t i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(i % 64);
    return palette;
}

TEST(Screendump, NamesSkipExistingFilesAndNeverOverwrite) {
    TempFolder folder;
    // Dumps go to the current directory. cwd is declared after folder and is therefore destroyed
    // before it.
    ScopedCwd cwd(folder.path());
    folder.write_text("scr00000.bmp", "keep");
    folder.write_text("scr00001.bmp", "keep");
    std::vector<uint8_t> pixels(8 * 2, 1);
    std::vector<uint8_t> palette = test_palette();
    EXPECT_EQ(screendump_write_bmp(8, 2, pixels.data(), palette.data()), 0);
    EXPECT_EQ(screendump_write_bmp(8, 2, pixels.data(), palette.data()), 0);
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "scr00002.bmp"));
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "scr00003.bmp"));
    std::vector<uint8_t> kept = folder.read("scr00000.bmp");
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "keep");
}

TEST(Screendump, WritesAnEightBitBmpWithPaddedRows) {
    TempFolder folder;
    ScopedCwd cwd(folder.path());
    const int32_t width = 6, height = 3;
    std::vector<uint8_t> pixels(width * height);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(10 + i);
    std::vector<uint8_t> palette = test_palette();
    ASSERT_EQ(screendump_write_bmp(width, height, pixels.data(), palette.data()), 0);
    std::vector<uint8_t> bmp = read_file(folder.path() / "scr00000.bmp");
    // Rows are padded to a multiple of 4, so 6 pixels take 8 bytes. Pixels start at 1078, after 14
    // + 40 bytes of headers and 256 × 4 of palette, which makes 1102 bytes in all.
    const size_t stride = 8;
    ASSERT_EQ(bmp.size(), 1078 + stride * height);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(u32_at(bmp, 2), bmp.size());
    EXPECT_EQ(u32_at(bmp, 10), 1078u);
    EXPECT_EQ(u32_at(bmp, 14), 40u);
    EXPECT_EQ(u32_at(bmp, 18), static_cast<uint32_t>(width));
    EXPECT_EQ(u32_at(bmp, 22), static_cast<uint32_t>(height));
    EXPECT_EQ(load_le16(bmp.data() + 26), 1);
    EXPECT_EQ(load_le16(bmp.data() + 28), 8);
    for (size_t offset = 30; offset < 54; offset += 4) EXPECT_EQ(u32_at(bmp, offset), 0u);
    for (size_t i = 0; i < 256; ++i) {
        // Colours are stored as blue, green, red and a zero byte, with components scaled by 4:
        // palette entry 0 is (0, 1, 2) and becomes 8, 4, 0, 0.
        const uint8_t* entry = &bmp[54 + i * 4];
        EXPECT_EQ(entry[0], palette[i * 3 + 2] << 2);
        EXPECT_EQ(entry[1], palette[i * 3 + 1] << 2);
        EXPECT_EQ(entry[2], palette[i * 3] << 2);
        EXPECT_EQ(entry[3], 0);
    }
    for (int32_t row = 0; row < height; ++row) {
        const uint8_t* stored = &bmp[1078 + row * stride];
        // BMP rows run bottom up, so stored row 0 is source row 2.
        const uint8_t* source = &pixels[(height - 1 - row) * width];
        EXPECT_EQ(std::memcmp(stored, source, width), 0) << row;
        EXPECT_EQ(stored[6], 0);
        EXPECT_EQ(stored[7], 0);
    }
}

TEST(Screendump, AFileThatCannotBeWrittenWholeIsDeleted) {
    TempFolder folder;
    ScopedCwd cwd(folder.path());
    std::vector<uint8_t> pixels(100 * 100, 3);
    std::vector<uint8_t> palette = test_palette();
    // A file size limit makes the writes fail part way (as a full disk would).
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the limit raises SIGXFSZ, which by default ends the process; when ignored, the
    // write just fails. The whole file needs 11078 bytes, so 4000 is reached part way.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, because an unprivileged process could not raise the hard
    // limit again.
    small.rlim_cur = 4000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int32_t result = screendump_write_bmp(100, 100, pixels.data(), palette.data());
    // Limit and handler are restored before the checks, so output written from here on is not cut
    // short.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(result, -1);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "scr00000.bmp"));
}

std::vector<uint8_t> g_dumped;
int32_t keep_dump(int32_t width, int32_t height, const uint8_t* pixels, const uint8_t*) {
    g_dumped.assign(pixels, pixels + width * height);
    return 0;
}

TEST_F(Input, ScreendumpDrawsTheWindowsAndCursorIntoABuffer) {
    int32_t window = win_add(10, 20, 30, 40, 5, 0);
    ASSERT_NE(window, -1);
    win_refresh(window);
    input_set_screendump_key(kDefaultScreendumpKey, keep_dump);
    // Kept to check at the end that the dump leaves the screen's blit procedure as it was.
    VideoBlitProc blit = video_screen_procs().window_blit;
    g_dumped.clear();
    alt_tap(kCScan);
    EXPECT_EQ(next_event(), -1);  // the key is swallowed
    ASSERT_EQ(g_dumped.size(), 640u * 480u);
    EXPECT_EQ(g_dumped[20 * 640 + 10], 5);
    EXPECT_TRUE(g_dumped == WindowSession::screen());
    EXPECT_EQ(video_screen_procs().window_blit, blit);
}

TEST_F(Input, F12WritesTheScreenAsABmpFile) {
    constexpr uint8_t kF12Scan = 88;
    int32_t window = win_add(0, 0, 7, 5, 9, 0);
    ASSERT_NE(window, -1);
    win_refresh(window);
    // 390 is the key code that F12 arrives as. With a null writer the dump goes to a BMP file.
    input_set_screendump_key(390, nullptr);
    tap(kF12Scan);
    EXPECT_EQ(next_event(), -1);
    std::vector<uint8_t> bmp = read_file(session_.folder().path() / "scr00000.bmp");
    ASSERT_EQ(bmp.size(), 1078u + 640u * 480u);
    std::vector<uint8_t> screen = WindowSession::screen();
    // Visits just rows 0 and 479. Screen row y is stored at 479 - y, and 640 is a multiple of 4,
    // so there is no padding.
    for (int32_t y = 0; y < 480; y += 479) {
        EXPECT_EQ(
            std::memcmp(&bmp[1078 + static_cast<size_t>(479 - y) * 640], &screen[y * 640], 640), 0)
            << y;
    }
    // The window is 7 pixels wide, so column 6 of the top row is the last one showing its colour.
    EXPECT_EQ(bmp[1078 + 479 * 640 + 6], 9);
}

}  // namespace

TEST_F(Input, IdleWaitSleepsOnlyWhenNothingIsQueued) {
    uint32_t start = host_ticks();
    input_idle_wait(kInputIdleFrameMs);
    EXPECT_EQ(time_elapsed_since(start), kInputIdleFrameMs) << "one frame on the manual clock";

    input_dispatch_code(97);
    start = host_ticks();
    input_idle_wait(kInputIdleFrameMs);
    EXPECT_EQ(host_ticks(), start) << "a queued code ends the wait at once";
    EXPECT_EQ(input_get_event(), 97);

    // The queued 97 has been taken, so only the injected key can end this wait. The clock has not
    // moved since start was read, which lets the same value serve again.
    tap(kAScan);
    input_idle_wait(1000);
    EXPECT_EQ(host_ticks(), start) << "an injected key ends the wait at once";
    EXPECT_EQ(next_event(), 97) << "and is handled by the next poll";
}
