/*
 * Checks the font manager registry and the bitmap font code behind it. The registry tests use
 * small fake managers that record selections and return fixed heights, so they need no font files.
 * The bitmap tests build .fon files in memory, load them with fon_init, which also registers and
 * selects the font, and then measure and draw through the general font_ calls. Registry, loaded
 * fonts and current font are global, so both fixtures reset what they use around each test.
 */
#include "platform/text/font_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "support/debug_capture.h"
#include "writers/font_writer.h"
#include "platform/files/byte_order.h"

namespace {

// ---------------------------------------------------------------- registry

int g_set_font_calls = 0;
// Not reset between tests, unlike the call count, so it means something only after a select in the
// same test.
int g_set_font_last = 0;

void record_set_font(int font) {
    ++g_set_font_calls;
    g_set_font_last = font;
}
// Two different heights let a test tell from font_line_height which manager's operations are in
// force.
int height_seven() {
    return 7;
}
int height_eleven() {
    return 11;
}

// Fills in the range and two operations; the rest is value-initialised, so tests that select such
// a manager keep to font_line_height.
FontManager manager(int first, int last, FontLineHeightProc line_height = height_seven) {
    FontManager m{};
    m.first_font = first;
    m.last_font = last;
    m.set_font = record_set_font;
    m.line_height = line_height;
    return m;
}

class FontRegistry : public ::testing::Test {
  protected:
    void SetUp() override {
        font_managers_clear();
        g_set_font_calls = 0;
    }
    void TearDown() override { font_managers_clear(); }
};

TEST_F(FontRegistry, EmptySlotsDrawNothingAndMeasureZero) {
    // The destination is a single byte, so whatever an empty registry drew at the start of the
    // text would change it.
    uint8_t pixel = 5;
    font_draw(&pixel, "text", 10, 1, 9);
    EXPECT_EQ(pixel, 5);
    EXPECT_EQ(font_line_height(), 0);
    EXPECT_EQ(font_string_width("text"), 0);
    EXPECT_EQ(font_char_width('t'), 0);
    EXPECT_EQ(font_mono_width("text"), 0);
    EXPECT_EQ(font_spacing(), 0);
    EXPECT_EQ(font_buffer_size("text"), 0);
    EXPECT_EQ(font_max_width(), 0);
}

TEST_F(FontRegistry, RangesRefusedWhenTheyMeetARegisteredOne) {
    const FontManager bitmap = manager(0, 9);
    ASSERT_EQ(font_add_manager(&bitmap), 0);
    struct Case {
        int first;
        int last;
        int result;
    };
    // Only first .. last - 1 of a new range is checked against the others.
    const Case cases[] = {{5, 20, -1}, {9, 12, -1}, {-3, 1, -1}, {10, 20, 0}, {-5, 0, 0}};
    for (const Case& c : cases) {
        // Starts over with the bitmap range alone, so that a range accepted in one case cannot
        // block the next.
        font_managers_clear();
        ASSERT_EQ(font_add_manager(&bitmap), 0);
        const FontManager other = manager(c.first, c.last);
        EXPECT_EQ(font_add_manager(&other), c.result) << c.first << ".." << c.last;
    }
    EXPECT_EQ(font_add_manager(nullptr), -1);
}

TEST_F(FontRegistry, HoldsTenManagers) {
    for (int i = 0; i < kFontManagersMax; ++i) {
        // Ranges 0..9, 10..19 and so on do not meet, so each registration depends only on a free
        // slot.
        const FontManager m = manager(i * 10, i * 10 + 9);
        ASSERT_EQ(font_add_manager(&m), 0) << i;
    }
    // This range is clear of the others, so the refusal can only come from the full registry.
    const FontManager extra = manager(500, 509);
    EXPECT_EQ(font_add_manager(&extra), -1);
}

TEST_F(FontRegistry, SelectCopiesTheFirstHoldingManagersOperations) {
    const FontManager low = manager(0, 9, height_seven);
    const FontManager high = manager(100, 110, height_eleven);
    ASSERT_EQ(font_add_manager(&low), 0);
    ASSERT_EQ(font_add_manager(&high), 0);

    font_select(101);
    EXPECT_EQ(font_get_current(), 101);
    EXPECT_EQ(font_line_height(), 11);
    EXPECT_EQ(g_set_font_calls, 1);
    EXPECT_EQ(g_set_font_last, 101);

    font_select(50);  // no manager holds it
    // A number outside the registered ranges changes nothing: the current font, its operations and
    // the count of set_font calls all stay.
    EXPECT_EQ(font_get_current(), 101);
    EXPECT_EQ(font_line_height(), 11);
    EXPECT_EQ(g_set_font_calls, 1);

    // 9 is the last number of the low range, so selection treats the end as included.
    font_select(9);
    EXPECT_EQ(font_get_current(), 9);
    EXPECT_EQ(font_line_height(), 7);
    EXPECT_EQ(g_set_font_last, 9);
}

// ---------------------------------------------------------------- bitmap fonts

constexpr uint8_t kInk = 9;

// Height 3, spacing 1, 100 glyphs: 'a' 2 wide, 'b' 3 wide, 'c' 1 wide, 'M' 7
// wide (the widest); 'd' (100) and above have no glyph.
FonFontArt fixture_art(int32_t spacing = 1) {
    FonFontArt art;
    art.height = 3;
    art.spacing = spacing;
    // Codes 0 to 99 have a place in the table, which makes 'c' (99) the last glyph and 'd' (100)
    // the first code without one.
    art.glyphs.resize(100);
    art.glyphs['a'] = pixel_glyph({"##", "#.", "##"});
    art.glyphs['b'] = pixel_glyph({"#.#", ".#.", "#.#"});
    art.glyphs['c'] = pixel_glyph({"#", "#", "#"});
    art.glyphs['M'] = pixel_glyph({"#######", "#.....#", "#######"});
    return art;
}

// Starts and ends with no fonts loaded and an empty registry, because fon_init fails when another
// manager already holds its numbers.
class BitmapFont : public ::testing::Test {
  protected:
    void SetUp() override {
        font_managers_clear();
        fon_exit();
    }
    void TearDown() override {
        fon_exit();
        font_managers_clear();
    }
    // Loads the files given as font files and selects the lowest.
    int init(std::map<std::string, std::vector<uint8_t>> files) {
        ScopedFontFiles served(std::move(files));
        return fon_init();
    }
    void init_fixture(int32_t spacing = 1) {
        ASSERT_EQ(init({{"font0.fon", fon_file_bytes(fixture_art(spacing))}}), 0);
    }
    // Rows come back with '#' for ink, 'k' for the shadow's black and '.' for pixels left alone.
    std::vector<std::string> draw(const char* text, int width, int limit, int flags) {
        // A shadowed text needs one row more than the line.
        GuardedCanvas canvas(width, font_line_height() + ((flags & kFontShadow) ? 1 : 0));
        font_draw(canvas.origin(), text, limit, canvas.pitch(), kInk | flags);
        EXPECT_TRUE(canvas.guards_intact());
        return canvas.rows(kInk, {{kTestBlack, 'k'}});
    }
    ScopedTestFontColors colors_;
};

using Rows = std::vector<std::string>;

TEST_F(BitmapFont, MeasuresOfTheFixture) {
    init_fixture();
    // Nothing here calls font_add_manager or font_select; fon_init alone has made font 0 current.
    EXPECT_EQ(font_get_current(), 0);
    EXPECT_EQ(font_line_height(), 3);
    EXPECT_EQ(font_spacing(), 1);
    EXPECT_EQ(font_char_width('b'), 3);
    EXPECT_EQ(font_char_width('d'), 0);  // at or above the glyph count
    EXPECT_EQ(font_string_width("ab"), 7);
    // A code without a glyph adds nothing, not even the spacing: (2 + 1) + (3 + 1) + 0 = 7.
    EXPECT_EQ(font_string_width("abd"), 7);
    EXPECT_EQ(font_max_width(), 8);
    // In monospaced measure 'd' does take a cell: 3 * (7 + 1) = 24.
    EXPECT_EQ(font_mono_width("abd"), 24);
    // Width times line height, 7 * 3.
    EXPECT_EQ(font_buffer_size("ab"), 21);
    EXPECT_EQ(font_string_width(""), 0);
}

TEST_F(BitmapFont, DrawsGlyphsSideBySide) {
    init_fixture();
    EXPECT_EQ(draw("abd", 10, 10, 0), (Rows{"##.#.#....", "#...#.....", "##.#.#...."}));
}

TEST_F(BitmapFont, CutsBeforeTheCharacterThatPassesTheLimit) {
    init_fixture();
    // 'c' needs 2 pixels (1 + spacing) after the 7 of "ab".
    EXPECT_EQ(draw("abc", 10, 8, 0), (Rows{"##.#.#....", "#...#.....", "##.#.#...."}));
    EXPECT_EQ(draw("abc", 10, 9, 0), (Rows{"##.#.#.#..", "#...#..#..", "##.#.#.#.."}));
}

TEST_F(BitmapFont, MonospacedCentresGlyphsInTheirCells) {
    init_fixture();
    // Cell 8 (widest 7 + spacing 1): 'b' is drawn (8 - 1 - 3) / 2 = 2 pixels in.
    EXPECT_EQ(draw("bb", 16, 16, kFontMonospaced),
              (Rows{"..#.#.....#.#...", "...#.......#....", "..#.#.....#.#..."}));
}

TEST_F(BitmapFont, UnderlineRunsToTheFinalPen) {
    init_fixture();
    // The underline replaces the bottom row of the glyphs and covers columns 0 to 6, since the pen
    // ends at 3 + 4 = 7 with the trailing spacing counted.
    EXPECT_EQ(draw("ab", 10, 10, kFontUnderline), (Rows{"##.#.#....", "#...#.....", "#######..."}));
    EXPECT_EQ(draw("", 10, 10, kFontUnderline), (Rows{"..........", "..........", ".........."}));
}

TEST_F(BitmapFont, ShadowIsBlackOnePixelDownRightAndStaysInside) {
    init_fixture();
    // The shadow's bottom row lies below the line, in the extra row.
    EXPECT_EQ(draw("a", 4, 4, kFontShadow), (Rows{"##..", "#kk.", "##..", ".kk."}));
    // The shadow pass draws without flags: only the colour underlines.
    EXPECT_EQ(draw("a", 4, 4, kFontShadow | kFontUnderline),
              (Rows{"##..", "#kk.", "###.", ".kk."}));
}

TEST_F(BitmapFont, NeverWritesOutsideTheDestination) {
    struct Case {
        const char* name;
        int32_t spacing;
        const char* text;
        int limit;
        int flags;
    };
    // With spacing 0, "aMa" is exactly 2 + 7 + 2 = 11 wide, so its shadow would reach column 11,
    // one past the edge. With spacing -3 each 'c' moves the pen by 1 - 3 = -2, to -8 before the
    // 'M'. In cells of 7 - 3 = 4 the third 'M' starts at column 8 and would run to 14, past the
    // limit of 12.
    const Case cases[] = {
        {"shadow at the right edge", 0, "aMa", 11, kFontShadow | kFontUnderline},
        {"negative spacing runs left", -3, "ccccM", 12, kFontUnderline},
        {"cell narrower than the glyph", -3, "MMMb", 12, kFontMonospaced | kFontShadow},
        {"limit 0", 1, "abc", 0, kFontShadow | kFontUnderline},
        {"negative limit", 1, "abc", -4, kFontShadow | kFontUnderline | kFontMonospaced},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The spacing is part of the font file, so each case loads a new font, and the earlier
        // font and its registration have to go first.
        fon_exit();
        font_managers_clear();
        init_fixture(c.spacing);
        const int rows = font_line_height() + ((c.flags & kFontShadow) ? 1 : 0);
        GuardedCanvas canvas(std::max(c.limit, 0), rows);
        font_draw(canvas.origin(), c.text, c.limit, canvas.pitch(), kInk | c.flags);
        EXPECT_TRUE(canvas.guards_intact());
    }
}

TEST_F(BitmapFont, SelectsTheLowestLoadedFontAndKeepsItForUnloadedNumbers) {
    FonFontArt tall = fixture_art();
    tall.height = 5;
    // The glyph rows must match the new height, so each glyph is padded with blank rows at the
    // bottom.
    for (auto& glyph : tall.glyphs) glyph.rows.resize(5, std::string(glyph.width, '.'));
    ASSERT_EQ(
        init({{"font3.fon", fon_file_bytes(fixture_art())}, {"font5.fon", fon_file_bytes(tall)}}),
        0);
    EXPECT_EQ(font_get_current(), 3);
    EXPECT_EQ(font_line_height(), 3);
    // The number becomes current because the manager's range holds it, even though no font is
    // loaded there; only the glyphs and measures stay those of font 3.
    font_select(4);  // nothing loaded there: the bitmap font stays
    EXPECT_EQ(font_get_current(), 4);
    EXPECT_EQ(font_line_height(), 3);
    font_select(5);
    EXPECT_EQ(font_line_height(), 5);
    // Called directly, without the registry's range check in front, a number that has no font must
    // still leave font 5 in place.
    fon_set_font(12);
    EXPECT_EQ(fon_line_height(), 5);
}

TEST_F(BitmapFont, NoFontOrRefusedRegistrationFailsInit) {
    EXPECT_EQ(init({}), -1);
    // The file served next is valid, so the failure comes from this range, which already holds
    // font 0.
    const FontManager taken = manager(0, 3);
    ASSERT_EQ(font_add_manager(&taken), 0);
    EXPECT_EQ(init({{"font0.fon", fon_file_bytes(fixture_art())}}), -1);
}

TEST_F(BitmapFont, ExitUnloadsTheFonts) {
    init_fixture();
    // The registry is not cleared after this, so the calls below check that unloading alone brings
    // the measures to 0 and stops the drawing.
    fon_exit();
    EXPECT_EQ(font_line_height(), 0);
    EXPECT_EQ(font_string_width("ab"), 0);
    GuardedCanvas canvas(4, 3);
    font_draw(canvas.origin(), "ab", 4, canvas.pitch(), kInk);
    EXPECT_EQ(canvas.rows(kInk), (Rows{"....", "....", "...."}));
}

// Overwrites four bytes at the given position, which must all lie inside the vector. A negative
// value is stored in two's complement, so -1 becomes four 0xFF bytes.
void put_le32(std::vector<uint8_t>& bytes, size_t at, int32_t value) {
    store_le32(bytes.data() + at, static_cast<uint32_t>(value));
}

TEST_F(BitmapFont, MalformedFilesAreRefused) {
    const std::vector<uint8_t> good = fon_file_bytes(fixture_art());
    // The file has a 20-byte header with the glyph count at 0 and the height at 4, then 8 bytes
    // per glyph: width at +0, pixel offset at +4. With 100 glyphs the pixels begin at 20 + 800 =
    // 820.
    const size_t table = 20;
    const size_t pixels = table + 8 * 100;
    using Edit = std::function<void(std::vector<uint8_t>&)>;
    struct Case {
        const char* name;
        Edit edit;
    };
    // The count must be 1 to 256, one glyph per byte value. The "middle glyph" cases spoil 'M' and
    // 'a' while the last glyph, 'c', stays valid, so comparing only the last glyph's end with the
    // file size would miss them. The largest height would overflow a 32-bit product of height and
    // row size.
    const Case cases[] = {
        {"empty", [](auto& b) { b.clear(); }},
        {"shorter than the header", [](auto& b) { b.resize(19); }},
        {"no glyphs", [](auto& b) { put_le32(b, 0, 0); }},
        {"negative glyph count", [](auto& b) { put_le32(b, 0, -1); }},
        {"more glyphs than codes", [](auto& b) { put_le32(b, 0, 257); }},
        {"negative height", [](auto& b) { put_le32(b, 4, -3); }},
        {"glyph table cut short", [&](auto& b) { b.resize(table + 8 * 60); }},
        {"negative width", [&](auto& b) { put_le32(b, table + 8 * 'a', -2); }},
        {"negative offset", [&](auto& b) { put_le32(b, table + 8 * 'b' + 4, -1); }},
        {"pixel data cut short", [](auto& b) { b.pop_back(); }},
        {"middle glyph beyond the last", [&](auto& b) { put_le32(b, table + 8 * 'M' + 4, 4000); }},
        {"middle glyph too wide", [&](auto& b) { put_le32(b, table + 8 * 'a', 900); }},
        {"height beyond the data", [](auto& b) { put_le32(b, 4, 0x7FFFFFFF); }},
    };
    // Without pixel bytes after the table, dropping the last byte would cut the table and not the
    // pixel data.
    ASSERT_GT(good.size(), pixels);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fon_exit();
        font_managers_clear();
        std::vector<uint8_t> bytes = good;
        c.edit(bytes);
        DebugCapture capture;
        EXPECT_EQ(init({{"font0.fon", bytes}}), -1);
        // For the empty file the message is optional; the failed init and the zero height are
        // still required.
        EXPECT_TRUE(capture.contains("font0.fon not loaded") || bytes.empty());
        EXPECT_EQ(font_line_height(), 0);
    }
}

TEST_F(BitmapFont, AcceptsFullGlyphSetAndTrailingBytes) {
    FonFontArt art = fixture_art();
    // 256 is the largest count accepted. The codes added between the fixture's glyphs and 255 get
    // no pixels of their own.
    art.glyphs.resize(256);
    art.glyphs[255] = pixel_glyph({"#", "#", "#"});
    std::vector<uint8_t> bytes = fon_file_bytes(art);
    // Seven bytes that belong to no glyph follow the pixel data; the loader has to ignore them and
    // not ask for an exact file size.
    bytes.insert(bytes.end(), 7, 0xFF);
    ASSERT_EQ(init({{"font0.fon", bytes}}), 0);
    EXPECT_EQ(font_char_width(255), 1);
    EXPECT_EQ(font_char_width(-1), 1);  // a signed char is the same byte
}

}  // namespace
