// Writers of our own font files: bitmap ".fon" and anti-aliased ".aaf" fonts
// made from a hand-made pixel font, an in-memory file source for the font
// loaders, and a small test palette model with its blend tables.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

constexpr int kPixelFontHeight = 9;

struct PixelGlyph {
    int width = 0;
    std::vector<std::string> rows;  // kPixelFontHeight rows of width characters, '#' is ink
    bool ink(int x, int y) const {
        return y >= 0 && y < static_cast<int>(rows.size()) && x >= 0 && x < width &&
               rows[y][x] == '#';
    }
};

struct PixelFont {
    std::vector<PixelGlyph> glyphs;  // 256, by character code; width 0 where none
};

// A glyph from its rows ('#' ink, anything else blank); all rows as wide as the first.
PixelGlyph pixel_glyph(const std::vector<std::string>& rows);

// The hand-made font (printable ASCII and the bullet, code 149).
PixelFont sample_pixel_font();

// ---------------------------------------------------------------- .fon

struct FonFontArt {
    int32_t height = kPixelFontHeight;
    int32_t spacing = 1;
    std::vector<PixelGlyph> glyphs;  // the glyph count is its size
};

// Packs the glyphs (rows of (width + 7) / 8 bytes, leftmost pixel in the top
// bit) after the little-endian header and glyph table.
std::vector<uint8_t> fon_file_bytes(const FonFontArt& font);
FonFontArt fon_from_pixel_font(const PixelFont& font, int32_t spacing);

// ---------------------------------------------------------------- .aaf

struct AafGlyphArt {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> levels;  // width × height, row by row
};

struct AafFontArt {
    uint16_t max_height = 0;
    uint16_t spacing = 0;
    uint16_t space_width = 0;
    uint16_t line_gap = 0;
    std::vector<AafGlyphArt> glyphs = std::vector<AafGlyphArt>(256);
};

// "AAFF", the big-endian header and glyph table, then the levels.
std::vector<uint8_t> aaf_file_bytes(const AafFontArt& font);
// Renders the pixel font scaled by scale with area coverage as levels 0-7;
// bold widens every stroke by one source pixel.
AafFontArt aaf_from_pixel_font(const PixelFont& font, double scale, bool bold);

// The sample data set's fonts: file name -> bytes ("font0.fon", "font0.aaf" ...).
std::map<std::string, std::vector<uint8_t>> sample_font_files();

// ---------------------------------------------------------------- test seams

// Serves font files from memory to the font loaders while it lives.
class ScopedFontFiles {
  public:
    explicit ScopedFontFiles(std::map<std::string, std::vector<uint8_t>> files);
    ~ScopedFontFiles();
    ScopedFontFiles(const ScopedFontFiles&) = delete;
    ScopedFontFiles& operator=(const ScopedFontFiles&) = delete;
};

// A test palette where every index is a grey level: blend row t (1-7) mixes
// background and colour (7 - t) : t, rows 8-13 hold the colour brightened by
// 8 per row, rows 14 and 15 hold kTestUnfilledRow. Black is kTestBlack.
constexpr uint8_t kTestBlack = 3;
constexpr uint8_t kTestUnfilledRow = 0xEE;
uint8_t test_blend(int level, int color, int background);

// Installs the test colours for the fonts while it lives; counts the blend
// tables acquired and released.
class ScopedTestFontColors {
  public:
    ScopedTestFontColors();
    ~ScopedTestFontColors();
    ScopedTestFontColors(const ScopedTestFontColors&) = delete;
    ScopedTestFontColors& operator=(const ScopedTestFontColors&) = delete;
    int acquired() const;
    int released() const;
};

// An 8-bit destination of width × height pixels inside a margin of guard
// bytes, for checking that drawing stays inside its destination.
class GuardedCanvas {
  public:
    static constexpr uint8_t kGuard = 0xA5;
    GuardedCanvas(int width, int height, uint8_t background = 0, int margin = 16);
    uint8_t* origin() { return bytes_.data() + margin_ * pitch() + margin_; }
    int pitch() const { return width_ + 2 * margin_; }
    uint8_t at(int x, int y) const { return bytes_[(margin_ + y) * pitch() + margin_ + x]; }
    bool guards_intact() const;
    // The inside as text, one string per row: '.' for the background, '#' for
    // ink, other values from the legend, '?' for anything else.
    std::vector<std::string> rows(uint8_t ink, const std::map<uint8_t, char>& legend = {}) const;

  private:
    int width_;
    int height_;
    int margin_;
    uint8_t background_;
    std::vector<uint8_t> bytes_;
};
