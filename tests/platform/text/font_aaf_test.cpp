/*
 * Checks AAF font loading, measuring and drawing against values worked out by hand. A test
 * describes a font as AafFontArt, turns it into file bytes, serves those during font_aaf_init,
 * then measures through the aaf_ calls or draws into a GuardedCanvas whose pixels are read back as
 * text rows. Loaded fonts and the selected one are global state, so the fixture unloads them
 * before and after each of its tests. The tests outside the fixture work with real colour tables
 * or the generated sample data set, and undo their setup through scope guards.
 */
#include "platform/text/font_aaf.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/video/color.h"
#include "platform/files/db.h"
#include "writers/color_pal_writer.h"
#include "support/debug_capture.h"
#include "writers/font_writer.h"
#include "writers/sample_data.h"
#include "support/temp_folder.h"
#include "support/scope_exit.h"
#include "platform/files/byte_order.h"

namespace {

using Rows = std::vector<std::string>;

// Both are palette indexes that fit in a byte; the drawing flags are ORed onto the colour in the
// same int argument.
constexpr uint8_t kColor = 200;
constexpr uint8_t kBackground = 100;

// Level 7 draws as the plain text colour whatever lies beneath, so glyphs built with the default
// can be compared as '#' pixels.
AafGlyphArt solid(int width, int height, uint8_t level = 7) {
    return {width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height, level)};
}

// Maximum height 4, spacing 1, space width 3, line gap 1: 'a' is 2 × 2,
// 'b' 3 × 4, both fully inked.
AafFontArt fixture_art() {
    AafFontArt art;
    art.max_height = 4;
    art.spacing = 1;
    art.space_width = 3;
    art.line_gap = 1;
    art.glyphs['a'] = solid(2, 2);
    art.glyphs['b'] = solid(3, 4);
    return art;
}

class AafFont : public ::testing::Test {
  protected:
    void SetUp() override { font_aaf_exit(); }
    void TearDown() override { font_aaf_exit(); }
    // The served files go away when this returns, so font_aaf_init has to read all it needs before
    // then; later draws work from memory.
    int init(std::map<std::string, std::vector<uint8_t>> files) {
        ScopedFontFiles served(std::move(files));
        return font_aaf_init();
    }
    // ASSERT_EQ leaves only this helper, not the calling test, so after a failed load the test
    // body still runs and reports further failures.
    void init_art(const AafFontArt& art) {
        ASSERT_EQ(init({{"font0.aaf", aaf_file_bytes(art)}}), 0);
    }
    // Returns one string per canvas row: '#' for the text colour, 'k' for the black of a shadow,
    // '.' for untouched background. The guard check catches writes that the returned rows would
    // not show.
    Rows draw(const char* text, int width, int limit, int flags) {
        // A shadowed text needs one row more than the line.
        GuardedCanvas canvas(width, aaf_line_height() + ((flags & kFontShadow) ? 1 : 0),
                             kBackground);
        aaf_draw(canvas.origin(), text, limit, canvas.pitch(), kColor | flags);
        EXPECT_TRUE(canvas.guards_intact());
        return canvas.rows(kColor, {{kTestBlack, 'k'}});
    }
    // Lives as long as the fixture object, so it is in place before SetUp and until after
    // TearDown. Its two counters let tests check that a draw gives back each colour table it
    // takes.
    ScopedTestFontColors colors_;
};

TEST_F(AafFont, MeasuresOfTheFixture) {
    init_art(fixture_art());
    // Line height is the maximum height plus the line gap, 4 + 1.
    EXPECT_EQ(aaf_line_height(), 5);
    EXPECT_EQ(aaf_spacing(), 1);
    EXPECT_EQ(aaf_char_width(' '), 3);
    EXPECT_EQ(aaf_char_width('a'), 2);
    EXPECT_EQ(aaf_char_width('z'), 0);
    // Each character adds the spacing, the last one too: (2 + 1) + (3 + 1) + (3 + 1) = 11.
    EXPECT_EQ(aaf_string_width("a b"), 2 + 3 + 3 + 3 * 1);
    EXPECT_EQ(aaf_max_width(), 4 + 1);  // maximum height + spacing
    // Three characters, the blank included, times the cell of 5.
    EXPECT_EQ(aaf_mono_width("a b"), 15);
    EXPECT_EQ(aaf_buffer_size("a b"), 11 * 5);

    font_aaf_exit();
    AafFontArt no_space = fixture_art();
    // With space width 0 and gap 2, against 3 and 1 before, the amount added to the maximum height
    // is the line gap and no longer the spacing.
    no_space.space_width = 0;
    no_space.line_gap = 2;
    init_art(no_space);
    EXPECT_EQ(aaf_max_width(), 4 + 2);  // maximum height + line gap
}

TEST_F(AafFont, EverythingIsZeroUntilInitialised) {
    // An init that finds no font file fails, and with nothing selected the measures must come back
    // as 0 and the draw must leave the canvas alone.
    EXPECT_EQ(init({}), -1);
    EXPECT_EQ(aaf_line_height(), 0);
    EXPECT_EQ(aaf_string_width("ab"), 0);
    EXPECT_EQ(aaf_char_width(' '), 0);
    EXPECT_EQ(aaf_max_width(), 0);
    EXPECT_EQ(aaf_mono_width("ab"), 0);
    EXPECT_EQ(aaf_spacing(), 0);
    EXPECT_EQ(aaf_buffer_size("ab"), 0);
    GuardedCanvas canvas(8, 4, kBackground);
    aaf_draw(canvas.origin(), "ab", 8, canvas.pitch(), kColor);
    EXPECT_EQ(canvas.rows(kColor), Rows(4, "........"));
}

TEST_F(AafFont, GlyphsAreBottomAlignedSideBySide) {
    init_art(fixture_art());
    // 'b' starts at column 2 + 1 = 3. 'a' is two rows high in a font of four, so it fills rows 2
    // and 3; row 4 is the line gap and stays blank.
    EXPECT_EQ(draw("ab", 9, 9, 0),
              (Rows{"...###...", "...###...", "##.###...", "##.###...", "........."}));
    // A glyph 5 high in a font of maximum height 12 starts on the eighth row.
    font_aaf_exit();
    AafFontArt tall = fixture_art();
    tall.max_height = 12;
    tall.glyphs['x'] = solid(1, 5);
    init_art(tall);
    const Rows rows = draw("x", 2, 2, 0);
    // The glyph starts at row 12 - 5 = 7 and ends at row 11; row 12 is the line gap.
    for (int y = 0; y < 13; ++y) EXPECT_EQ(rows[y][0], y >= 7 && y < 12 ? '#' : '.') << y;
}

TEST_F(AafFont, LevelsBlendTheColourIntoTheBackground) {
    AafFontArt art = fixture_art();
    // One pixel per level in a single row, so bottom alignment puts them all on canvas row 4 - 1 =
    // 3.
    art.glyphs['g'] = {6, 1, {0, 1, 4, 7, 8, 13}};
    init_art(art);
    for (int background : {0, 37, 255}) {
        GuardedCanvas canvas(8, 5, static_cast<uint8_t>(background));
        aaf_draw(canvas.origin(), "g", 8, canvas.pitch(), kColor);
        // Levels up to 7 mix the colour with what is on the canvas. For 8 and 13 the expected
        // value is computed with background 0 on each pass, which shows that the canvas value
        // plays no part there.
        const uint8_t expected[] = {
            static_cast<uint8_t>(background),   // 0 leaves the background
            test_blend(1, kColor, background),  // 1: one seventh of the colour
            test_blend(4, kColor, background),  //
            kColor,                             // 7: the colour whatever the background
            test_blend(8, kColor, 0),           // 8-13: brightened colour rows
            test_blend(13, kColor, 0),
        };
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(canvas.at(x, 3), expected[x]) << background << " " << x;
        // Column 6 is the spacing after the glyph, which the pen passes over without writing.
        EXPECT_EQ(canvas.at(6, 3), background);
    }
    EXPECT_EQ(colors_.acquired(), colors_.released());
}

TEST_F(AafFont, CutsBeforeTheCharacterThatPassesTheLimit) {
    init_art(fixture_art());
    // "ab" needs 3 + 4 = 7 pixels.
    EXPECT_EQ(draw("ab", 7, 6, 0)[3], "##.....");
    EXPECT_EQ(draw("ab", 7, 7, 0)[3], "##.###.");
}

TEST_F(AafFont, MonospacedCentresGlyphsInTheirCells) {
    init_art(fixture_art());
    // Cell 5: 'a' (2 wide) at (5 - 1 - 2) / 2 = 1, 'b' (3 wide) at 0; the blank advances a cell.
    EXPECT_EQ(draw("a b", 15, 15, kFontMonospaced)[3], ".##.......###..");
}

TEST_F(AafFont, UnderlineAndShadow) {
    init_art(fixture_art());
    // The underline takes the bottom glyph row, not the gap row, and runs to the final pen at 3 +
    // 4 = 7, so it also covers the spacing after each glyph.
    EXPECT_EQ(draw("ab", 9, 9, kFontUnderline)[3], "#######..");
    // With no characters the pen stays at 0, which gives an underline of no length.
    EXPECT_EQ(draw("", 9, 9, kFontUnderline)[3], ".........");
    // The shadow keeps the other flags: the underline is drawn twice, once in
    // black one pixel lower right.
    EXPECT_EQ(draw("ab", 9, 9, kFontShadow | kFontUnderline),
              (Rows{"...###...", "...###k..", "##.###k..", "#######..", ".kkkkkkk.", "........."}));
    EXPECT_EQ(colors_.acquired(), colors_.released());
    // With no line gap the shadow's bottom row and its underline lie below the
    // line, in the extra row the caller gives a shadowed text.
    AafFontArt tight = fixture_art();
    tight.line_gap = 0;
    init_art(tight);
    // 'b' moves the pen to 3 + 1 = 4. The underline covers columns 0 to 3 of row 3, and its shadow
    // columns 1 to 4 of row 4, the extra row.
    EXPECT_EQ(draw("b", 5, 5, kFontShadow | kFontUnderline),
              (Rows{"###..", "###k.", "###k.", "####.", ".kkkk"}));
}

TEST_F(AafFont, SetFontChangesOnlyToLoadedFonts) {
    AafFontArt other = fixture_art();
    other.max_height = 9;
    ASSERT_EQ(
        init({{"font0.aaf", aaf_file_bytes(fixture_art())}, {"font2.aaf", aaf_file_bytes(other)}}),
        0);
    // Init selects font0, the lowest one loaded, which answers to number 100; font2 is number 102.
    EXPECT_EQ(aaf_line_height(), 5);
    // No font is loaded under any of these numbers: 101 lies between the two loaded fonts, 99
    // below them, 110 and 111 above. The current font must stay as it is.
    for (int unloaded : {101, 110, 99, 111}) {
        aaf_set_font(unloaded);
        EXPECT_EQ(aaf_line_height(), 5) << unloaded;
    }
    aaf_set_font(102);
    EXPECT_EQ(aaf_line_height(), 10);
}

TEST_F(AafFont, RegisteredManagerServesFonts100Up) {
    // The registry outlives a test, so it is emptied first to keep earlier ranges from clashing,
    // and emptied at the end because TearDown only unloads the fonts.
    font_managers_clear();
    init_art(fixture_art());
    ASSERT_EQ(font_add_manager(&font_aaf_manager), 0);
    font_select(100);
    EXPECT_EQ(font_get_current(), 100);
    // The same widths and heights as through the aaf_ calls, now reached by way of the selected
    // manager.
    EXPECT_EQ(font_string_width("a b"), 11);
    EXPECT_EQ(font_line_height(), 5);
    font_managers_clear();
}

TEST_F(AafFont, NeverWritesOutsideTheDestination) {
    AafFontArt art = fixture_art();
    art.line_gap = 0;                // the shadow's extra row is the only row below the line
    // Centring gives a negative offset here, (5 - 1 - 10) / 2 = -3, so a 'W' in the first cell
    // would start left of the destination.
    art.glyphs['W'] = solid(10, 4);  // wider than a monospaced cell of 5
    art.glyphs[' '] = solid(8, 1);   // a blank glyph wider than its advance
    init_art(art);
    struct Case {
        const char* text;
        int limit;
        int flags;
    };
    // The cases press on different edges. In "b b" the advances add up to 4 + 4 + 4 = 12, one more
    // than the limit, so the last 'b' is dropped; limits 0 and -3 leave no column to write at all.
    const Case cases[] = {
        {"WbW", 20, kFontMonospaced | kFontShadow | kFontUnderline},
        {"b b", 11, kFontShadow | kFontUnderline},
        {"  ", 4, kFontShadow},
        {"Wa", 0, kFontShadow | kFontUnderline},
        {"Wa", -3, kFontMonospaced | kFontUnderline},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const int rows = aaf_line_height() + ((c.flags & kFontShadow) ? 1 : 0);
        // A canvas cannot have a negative width, so that case gets one of width 0 while aaf_draw
        // still receives the raw limit.
        GuardedCanvas canvas(std::max(c.limit, 0), rows, kBackground);
        aaf_draw(canvas.origin(), c.text, c.limit, canvas.pitch(), kColor | c.flags);
        EXPECT_TRUE(canvas.guards_intact());
    }
}

TEST_F(AafFont, MalformedFilesAreRefused) {
    AafFontArt art = fixture_art();
    art.glyphs['c'] = solid(2, 3, 13);
    const std::vector<uint8_t> good = aaf_file_bytes(art);
    // Start of a character's record: 12 header bytes, then 8 bytes per code, so 'a' (97) is at 12
    // + 776 = 788. Width is the 16-bit big-endian value at +0 and the pixel offset the 32-bit one
    // at +4. With 256 records the table ends at 12 + 2048 = 2060, where the pixels begin.
    auto record = [](int c) { return static_cast<size_t>(12 + 8 * c); };
    using Edit = std::function<void(std::vector<uint8_t>&)>;
    struct Case {
        const char* name;
        Edit edit;
    };
    // Each edit breaks one rule. 2059 bytes is one short of the full table, and 2060 is the table
    // with no pixels after it. The overflowing offset 0xFFFFFFF0, plus the 12 pixels of 'b' and
    // the 2060 bytes before the pixels, wraps in 32 bits to 2056, which would look like a position
    // inside the file.
    const Case cases[] = {
        {"empty", [](auto& b) { b.clear(); }},
        {"shorter than the glyph table", [](auto& b) { b.resize(2059); }},
        {"wrong signature", [](auto& b) { b[3] = 'X'; }},
        {"no pixel data", [](auto& b) { b.resize(2060); }},
        {"glyph offset beyond the data", [&](auto& b) { store_be32(b.data() + record('a') + 4, 9000); }},
        {"offset overflowing 32 bits", [&](auto& b) { store_be32(b.data() + record('b') + 4, 0xFFFFFFF0u); }},
        {"last glyph cut short", [](auto& b) { b.pop_back(); }},
        {"glyph wider than the data", [&](auto& b) { store_be16(b.data() + record('a'), 0xFFFF); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Edits work on a copy, so each case starts from the intact file.
        std::vector<uint8_t> bytes = good;
        c.edit(bytes);
        DebugCapture capture;
        EXPECT_EQ(init({{"font0.aaf", bytes}}), -1);
        EXPECT_TRUE(capture.contains("font0.aaf not loaded"));
        EXPECT_EQ(aaf_line_height(), 0);
    }
    // A refused font leaves the others usable.
    std::vector<uint8_t> bad = good;
    bad[0] = 'X';
    ASSERT_EQ(init({{"font0.aaf", bad}, {"font1.aaf", good}}), 0);
    // With font0 refused, init falls to font1 as the lowest loaded, and selecting 100 afterwards
    // keeps it.
    EXPECT_EQ(aaf_line_height(), 5);
    aaf_set_font(100);
    EXPECT_EQ(aaf_char_width('b'), 3);
    EXPECT_EQ(aaf_load(0), -1);
    EXPECT_EQ(aaf_load(10), -1);
}

// One odd glyph does not cost the font: a glyph higher than the font loses
// its top rows, levels above the filled blend rows draw as the highest one.
TEST_F(AafFont, TallGlyphsAreCutAndHighLevelsClamped) {
    AafFontArt art = fixture_art();
    // Six rows against a maximum of four: the first two levels, 7 and 7, are cut, and 0, 7, 0, 7
    // remain for rows 0 to 3.
    art.glyphs['t'] = {1, 6, {7, 7, 0, 7, 0, 7}};  // two rows higher than the font
    art.glyphs['h'] = {3, 1, {13, 14, 0xFF}};
    DebugCapture capture;
    init_art(art);
    EXPECT_FALSE(capture.contains("not loaded"));
    EXPECT_EQ(draw("t", 2, 2, 0), (Rows{"..", "#.", "..", "#.", ".."}));
    GuardedCanvas canvas(4, aaf_line_height(), kBackground);
    aaf_draw(canvas.origin(), "h", 4, canvas.pitch(), kColor);
    EXPECT_TRUE(canvas.guards_intact());
    const uint8_t top = test_blend(13, kColor, kBackground);
    EXPECT_EQ(canvas.at(0, 3), top);
    EXPECT_EQ(canvas.at(1, 3), top);
    EXPECT_EQ(canvas.at(2, 3), top);
}

TEST(AafFontColors, BlendThroughTheColourTablesBlendRows) {
    // Guards run in reverse order, so the fonts are unloaded before the colour tables.
    ScopeExit end_colours(color_exit);
    ScopeExit end_aaf(font_aaf_exit);
    const std::vector<uint8_t> table = color_pal_file(color_pal_sample_palette());
    ASSERT_TRUE(color_read_table_bytes(table.data(), table.size()));
    AafFontArt art = fixture_art();
    art.glyphs['g'] = {3, 1, {0, 4, 7}};
    {
        ScopedFontFiles served({{"font0.aaf", aaf_file_bytes(art)}});
        ASSERT_EQ(font_aaf_init(), 0);
    }
    const uint8_t color = 30;
    const uint8_t black = color_rgb555_to_index(0);
    // A full-strength pixel passes through RGB555 and back, so it may come out as another index
    // than 30 if the palette holds that colour more than once.
    const uint8_t nearest = color_rgb555_to_index(color_index_to_rgb555(color));
    for (uint8_t background : {1, 100, 215}) {
        GuardedCanvas canvas(5, aaf_line_height() + 1, background);
        aaf_draw(canvas.origin(), "g", 5, canvas.pitch(), color | kFontShadow);
        EXPECT_TRUE(canvas.guards_intact());
        // The table holds 256 bytes per level, indexed by the background: level 4 over background
        // 100 is entry 4 * 256 + 100 = 1124.
        const uint8_t* rows = color_blend_table_acquire(color);
        EXPECT_EQ(canvas.at(0, 3), background);                  // level 0
        EXPECT_EQ(canvas.at(1, 3), rows[4 * 256 + background]);  // level 4 over the background
        EXPECT_EQ(canvas.at(2, 3), nearest);                     // level 7
        EXPECT_EQ(canvas.at(3, 4), black);                       // shadow of the level 7 pixel
        color_blend_table_release(color);
        // The draw keeps no reference beyond the cache's own.
        EXPECT_EQ(color_blend_table_references(color), 1);
    }
}

// ---------------------------------------------------------------- sample fonts

TEST(SampleFonts, LoadFromTheSampleDataSetAndDrawInBothKinds) {
    TempFolder folder;
    ASSERT_TRUE(sample_data_write_all(folder.path()));
    // The names below are relative, so the working directory must be the sample folder. Being
    // declared after the folder, this guard is undone before the folder is removed.
    ScopedCwd cwd(folder.path());
    ASSERT_EQ(db_init("master.dat", nullptr, "data", 1), 0);
    ScopeExit end_db(db_exit);
    ScopeExit end_colours(color_exit);
    font_managers_clear();
    ScopeExit end_managers(font_managers_clear);
    ASSERT_TRUE(color_read_table_file("color.pal"));
    // The bitmap fonts register their own manager during init, while the AAF manager has to be
    // added by hand further down.
    ASSERT_EQ(fon_init(), 0);
    ScopeExit end_fon(fon_exit);
    ASSERT_EQ(font_aaf_init(), 0);
    ScopeExit end_aaf(font_aaf_exit);
    ASSERT_EQ(font_add_manager(&font_aaf_manager), 0);
    for (int font : {0, 100, 101, 102, 103, 104}) {
        SCOPED_TRACE(font);
        font_select(font);
        const char* text = "Hello, World! 0123456789";
        const int width = font_string_width(text);
        EXPECT_GT(width, 60);
        EXPECT_GT(font_line_height(), 8);
        GuardedCanvas canvas(width, font_line_height(), kBackground);
        font_draw(canvas.origin(), text, width, canvas.pitch(), kColor | kFontShadow);
        EXPECT_TRUE(canvas.guards_intact());
        int inked = 0;
        for (const std::string& row : canvas.rows(kColor)) {
            inked += static_cast<int>(row.size() - std::count(row.begin(), row.end(), '.'));
        }
        // Asks for more than two inked pixels per column on average, which a font that loads but
        // draws mostly blanks would not reach.
        EXPECT_GT(inked, 2 * width);
    }
}

TEST(SampleFonts, PixelFontCoversPrintableAscii) {
    const PixelFont font = sample_pixel_font();
    // Starts at 33 because the blank has no ink to find; only its width is checked, below.
    for (int c = 33; c < 127; ++c) {
        const PixelGlyph& glyph = font.glyphs[c];
        bool inked = false;
        for (int y = 0; y < kPixelFontHeight; ++y) {
            for (int x = 0; x < glyph.width; ++x) inked = inked || glyph.ink(x, y);
        }
        EXPECT_TRUE(inked) << static_cast<char>(c);
    }
    EXPECT_EQ(font.glyphs[' '].width, 3);
}

}  // namespace
