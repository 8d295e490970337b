/*
 * These tests drive the window layer's text functions and its start-up. Text goes in with a pixel
 * width measured from the current font, and the results are read back either as line offsets and
 * strings or as pixels in a window's own buffer. Widths and heights come from the font at run
 * time, so no glyph size is written down here. The start-up cases run in a child process, because
 * a failing start ends the program, and are judged by exit code and by the text sent to stderr.
 */
#include "platform/ui/window.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/video/color.h"
#include "platform/files/db.h"
#include "platform/app/entry.h"
#include "platform/text/font_manager.h"
#include "platform/host/host_clock.h"
#include "platform/host/host_input.h"
#include "platform/host/host_process.h"
#include "platform/ui/input.h"
#include "platform/ui/window_manager.h"
#include "platform/ui/window_title.h"
#include "writers/sample_data.h"
#include "support/debug_capture.h"
#include "support/temp_folder.h"
#include "support/window_session.h"

namespace {

// Text tests use the bitmap font 0 (it writes the colour as it is).
class WindowText : public ::testing::Test {
  protected:
    // The font can be chosen only once the session has started. A failed ASSERT_TRUE leaves SetUp
    // at once, and GoogleTest then skips the test body.
    void SetUp() override {
        ASSERT_TRUE(session_.ok());
        window_set_font(0);
    }
    // Returns just the offsets the call reports: the buffer has room for the maximum and is cut to
    // count afterwards. The status goes out through result, since a failing call can still report
    // offsets.
    static std::vector<int16_t> breaks(const std::string& text, int32_t width, int32_t* result) {
        std::vector<int16_t> offsets(kWindowLineBreaksMax, 99);
        int16_t count = 0;
        *result = window_line_breaks(text.c_str(), width, offsets.data(), &count);
        offsets.resize(count);
        return offsets;
    }
    // Copies the lines into strings before giving the array back to window_free_lines, which needs
    // the same count. Starting count at -1 keeps the loop from running if the call leaves it
    // unset.
    static std::vector<std::string> split(const char* text, int32_t width) {
        int32_t count = -1;
        char** lines = window_split_lines(text, width, 0, &count);
        std::vector<std::string> out;
        for (int32_t i = 0; i < count; ++i) out.emplace_back(lines[i]);
        window_free_lines(lines, count);
        return out;
    }
    WindowSession session_;
};

TEST_F(WindowText, LineBreaks) {
    int32_t result = 0;
    const std::string text = "ab cd ef";
    // Each offset is the start of a line, and the last one is the text length, so a single line of
    // 8 characters gives 0 and 8.
    EXPECT_EQ(breaks(text, font_string_width(text.c_str()) + 1, &result),
              (std::vector<int16_t>{0, 8}));
    EXPECT_EQ(result, 0);
    // Two words a line: breaks just after the blanks.
    EXPECT_EQ(breaks(text, font_string_width("ab cd "), &result), (std::vector<int16_t>{0, 6, 8}));
    EXPECT_EQ(breaks(text, font_string_width("ab "), &result), (std::vector<int16_t>{0, 3, 6, 8}));
    // A hyphen allows a break just as a blank does and stays on the line it ends: "ab-" covers
    // offsets 0 to 2, "cd" starts at 3.
    EXPECT_EQ(breaks("ab-cd", font_string_width("ab-"), &result), (std::vector<int16_t>{0, 3, 5}));
    // A word wider than the line is broken at the character that does not fit.
    EXPECT_EQ(breaks("aaaaaaa", font_string_width("aaa"), &result),
              (std::vector<int16_t>{0, 3, 6, 7}));
    EXPECT_EQ(result, 0);
    // Only the widest character fits: one character a line, never stuck.
    EXPECT_EQ(breaks("MMM", font_max_width(), &result), (std::vector<int16_t>{0, 1, 2, 3}));
    EXPECT_EQ(result, 0);
    // A width below the widest character is refused whatever the text is. The 0 for the first line
    // has already been stored by then.
    EXPECT_EQ(breaks("a", font_max_width() - 1, &result), (std::vector<int16_t>{0}));
    EXPECT_EQ(result, -1);
}

TEST_F(WindowText, SixtyThreeLinesAtMostAndLongTextsRefused) {
    // Joins n copies of "ab" with single blanks. At the width of "ab " each word takes a line of
    // its own, so n is also the number of lines.
    auto words = [](int n) {
        std::string text;
        for (int i = 0; i < n; ++i) text += i == 0 ? "ab" : " ab";
        return text;
    };
    int32_t width = font_string_width("ab ");
    int32_t result = 0;
    // 63 lines need 64 offsets: one start for each line and the end of the text.
    EXPECT_EQ(breaks(words(63), width, &result).size(), 64u);
    EXPECT_EQ(result, 0);
    breaks(words(64), width, &result);
    EXPECT_EQ(result, -1);
    // 40000 characters run past 32767, the largest offset an int16_t can hold.
    std::string long_text(40000, 'a');
    long_text[100] = ' ';
    breaks(long_text, 100000, &result);
    EXPECT_EQ(result, -1) << "offsets are 16-bit";
}

TEST_F(WindowText, SplitLines) {
    // The blank at the break belongs to neither line, unlike in the offsets of window_line_breaks,
    // where it is counted with the line before it.
    EXPECT_EQ(split("hello world foo", font_string_width("hello world") + 1),
              (std::vector<std::string>{"hello world", "foo"}));
    // A newline ends the line even though the width of 1000 has room for all of the text.
    EXPECT_EQ(split("a\nb c", 1000), (std::vector<std::string>{"a", "b c"}));
    EXPECT_EQ(split("one    two", font_string_width("one ")),
              (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(split("abcdefgh", font_string_width("abc")),
              (std::vector<std::string>{"abc", "def", "gh"}));
    // A width too small for one character still yields that character, where window_line_breaks
    // would return -1.
    EXPECT_EQ(split("W", 1), (std::vector<std::string>{"W"}));
    // The 5 shows that the call itself writes the 0 for an empty text.
    int32_t count = 5;
    EXPECT_EQ(window_split_lines("", 100, 0, &count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(window_split_lines(nullptr, 100, 0, &count), nullptr);
}

// Columns of a window row range that hold ink (colour 200).
std::vector<int32_t> ink_columns(int32_t id, int32_t y0, int32_t y1) {
    std::vector<int32_t> columns;
    const uint8_t* b = win_get_buf(id);
    int32_t w = win_get_width(id);
    for (int32_t x = 0; x < w; ++x) {
        for (int32_t y = y0; y <= y1; ++y) {
            if (b[y * w + x] == 200) {
                columns.push_back(x);
                // One inked pixel is enough, so a column is listed once. As x runs upwards the
                // list is sorted, which lets callers compare two lists entry by entry.
                break;
            }
        }
    }
    return columns;
}

// Prints the same text three times in a field 40 wide that starts at x = 10, one line below the
// other, and compares where the ink lands.
TEST_F(WindowText, PrintLineAlignsInItsField) {
    int32_t h = font_line_height();
    int32_t w = font_string_width("II");
    int32_t id = win_add(0, 0, 100, 4 * h, 0, 0);
    window_print_line(id, "II", 255, 40, 4 * h, 10, 0, 200, kWindowAlignLeft);
    window_print_line(id, "II", 255, 40, 4 * h, 10, h, 200, kWindowAlignRight);
    window_print_line(id, "II", 255, 40, 4 * h, 10, 2 * h, 200, kWindowAlignCentre);
    std::vector<int32_t> left = ink_columns(id, 0, h - 1);
    std::vector<int32_t> right = ink_columns(id, h, 2 * h - 1);
    std::vector<int32_t> centre = ink_columns(id, 2 * h, 3 * h - 1);
    ASSERT_FALSE(left.empty());
    EXPECT_EQ(left.front(), 10);
    for (size_t i = 0; i < left.size(); ++i) {
        // The spare room is 40 - w. If w were 10, right alignment would move each column by 30 and
        // centring by 15.
        EXPECT_EQ(right[i], left[i] + 40 - w);
        EXPECT_EQ(centre[i], left[i] + (40 - w) / 2);
    }
    // The bottom limit: a line passing it is not printed.
    window_print_line(id, "II", 255, 40, 4 * h - 1, 10, 3 * h, 200, kWindowAlignLeft);
    // The line would end at 3h + h = 4h, one row past the limit of 4h - 1, so the whole line is
    // left out instead of being cut.
    EXPECT_TRUE(ink_columns(id, 3 * h, 4 * h - 1).empty());
}

// The first line shows the full text and serves as the reference. The two lines below it have half
// the width and must match a slice of it pixel by pixel.
TEST_F(WindowText, WideTextsShowTheirRightEndOrMiddle) {
    int32_t h = font_line_height();
    const char* text = "A.........B";
    int32_t w = font_string_width(text);
    int32_t field = w / 2;
    int32_t id = win_add(0, 0, 100, 3 * h, 0, 0);
    window_print_line(id, text, 255, w, 3 * h, 0, 0, 200, kWindowAlignLeft);
    window_print_line(id, text, 255, field, 3 * h, 0, h, 200, kWindowAlignRight);
    window_print_line(id, text, 255, field, 3 * h, 0, 2 * h, 200, kWindowAlignCentre);
    const uint8_t* b = win_get_buf(id);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < field; ++x) {
            // With w = 40 and field = 20, right alignment shows the reference from column 20 on
            // and centring shows it from column 10. The 100 is the window's width, and so the
            // length of a buffer row.
            EXPECT_EQ(b[(h + y) * 100 + x], b[y * 100 + x + (w - field)]) << x << "," << y;
            EXPECT_EQ(b[(2 * h + y) * 100 + x], b[y * 100 + x + (w - field) / 2]) << x << "," << y;
        }
        // The first column after the field must stay empty, so the cut text does not spill over.
        EXPECT_EQ(b[(h + y) * 100 + field], 0);
    }
}

TEST_F(WindowText, WrappedTextStopsAtTheBottom) {
    int32_t h = font_line_height();
    int32_t id = win_add(0, 0, 100, 10 * h, 0, 0);
    // Each line has room for one "II ", so the four words want four lines, while the height of two
    // and a half lines takes two.
    int32_t width = font_string_width("II ");
    window_print_wrapped(id, "II II II II", width, 2 * h + h / 2, 5, 3, 200, kWindowAlignLeft);
    EXPECT_FALSE(ink_columns(id, 3, 3 + h - 1).empty());
    EXPECT_FALSE(ink_columns(id, 3 + h, 3 + 2 * h - 1).empty());
    EXPECT_TRUE(ink_columns(id, 3 + 2 * h, 10 * h - 1).empty());
    // Printing near the window's edges stays inside its buffer.
    window_print_wrapped(id, "II II II II", width, 100 * h, 95, 9 * h, 200, kWindowAlignRight);
    // Starting at x = -10 and y = -3 covers the left and top edges, as the call before covers the
    // right and bottom ones.
    window_print_line(id, "IIIIII", 255, 30, 1000, -10, -3, 200, kWindowAlignLeft);
}

TEST_F(WindowText, TextColourClampsItsComponents) {
    // Components are limited to 0..1 and scaled to 31: 2.0 gives 31, -1.0 gives 0, and 0.5 gives
    // 15.5, cut to 15.
    EXPECT_EQ(window_set_text_color(2.0f, -1.0f, 0.5f), 1);
    EXPECT_EQ(window_get_text_color(), color_rgb555_to_index((31 << 10) | 15));
    // NaN fails every ordered comparison, so limits alone may let it through. It has to count as
    // 0, which leaves pure green.
    window_set_text_color(std::nanf(""), 1.0f, 0.0f);
    EXPECT_EQ(window_get_text_color(), color_rgb555_to_index(31 << 5));
    EXPECT_EQ(window_set_font(101), 1);
    EXPECT_EQ(window_get_font(), 101);
    EXPECT_EQ(font_get_current(), 101);
}

TEST_F(WindowText, StartedWindowSystemServices) {
    EXPECT_EQ(window_refresh_current(), 0);
    EXPECT_EQ(window_movie_step(), 1);
    EXPECT_EQ(win_menu_bar_filter_key(97), 97);
    EXPECT_EQ(std::string(win_get_title()), "VANTREL II window tests");
}

// ---------------------------------------------------------------- start failures

void box_to_stderr(HostMessageBoxKind, const char*, const char* text) {
    // EXPECT_EXIT matches its pattern against the child's stderr, so the text of the box has to be
    // sent there.
    std::fputs(text, stderr);
}

void start_with_title(const char* title, bool held_elsewhere) {
    host_set_message_box_capture(box_to_stderr);
    HostGuard* guard = nullptr;
    // The guard is taken before win_set_title, because setting the title is what tries it. It is
    // held until the process ends.
    if (held_elsewhere) host_guard_acquire(title, &guard);
    if (title != nullptr) win_set_title(title);
    window_start(1, 0);
}

TEST(WindowStartDeathTest, SecondCopyStopsWithProgramAlreadyRunning) {
    EXPECT_EXIT(start_with_title("VANTREL II second copy", true), ::testing::ExitedWithCode(1),
                "Program already running.");
}

TEST(WindowStartDeathTest, NoTitleStops) {
    EXPECT_EXIT(start_with_title(nullptr, false), ::testing::ExitedWithCode(1),
                "Program title not set.");
}

TEST(WindowStartDeathTest, AFailingVideoModeStops) {
    // This start must get as far as the video mode, so unlike the two cases above it needs the
    // sample data, a running host and a title that is free.
    auto start = [] {
        TempFolder folder;
        sample_data_write_all(folder.path());
        // db_init is given relative names, so the working directory must change first.
        ScopedCwd cwd(folder.path());
        db_init("master.dat", nullptr, "data", 1);
        host_start();
        host_set_message_box_capture(box_to_stderr);
        win_set_title("VANTREL II bad mode");
        window_start(2, 0);
    };
    EXPECT_EXIT(start(), ::testing::ExitedWithCode(1), "Error initializing video mode 640x240");
}

}  // namespace
