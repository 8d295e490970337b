/*
 * Turns hand-drawn pixel glyphs into the bytes of bitmap and anti-aliased font files, and supplies
 * the helpers for testing the code that loads and draws them. A pixel font is first converted to
 * an art structure, scaled and optionally emboldened for the anti-aliased kind, and then
 * serialised as header, glyph table and pixel data. The scoped classes install hooks in the font
 * manager and take them out again on destruction. Their state lives in globals of this unit,
 * because the hooks are plain functions, so two live instances of one class would share it.
 */
#include "writers/font_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

#include "platform/text/font_manager.h"
#include "writers/sample_data.h"
#include "platform/files/byte_order.h"

namespace {

// Rows start on a byte boundary: a glyph 9 wide has a stride of 2, and its pixel x = 8 becomes bit
// 0x80 of the second byte. If height exceeds the drawn rows, ink() answers false there and the
// extra rows stay blank.
std::vector<uint8_t> pack_bitmap_glyph(const PixelGlyph& glyph, int32_t height) {
    const int stride = (glyph.width + 7) / 8;
    std::vector<uint8_t> bytes(static_cast<size_t>(stride) * height, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < glyph.width; ++x) {
            if (glyph.ink(x, y)) bytes[y * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
    }
    return bytes;
}

// A column is inked when the source has ink there or one to the left, so "#.#" becomes "####". A
// glyph of width 0 is returned unchanged; widening it would turn a missing character into a blank
// one pixel wide.
PixelGlyph embolden(const PixelGlyph& glyph) {
    if (glyph.width == 0) return glyph;
    PixelGlyph bold;
    bold.width = glyph.width + 1;
    bold.rows.assign(glyph.rows.size(), std::string(static_cast<size_t>(bold.width), '.'));
    for (int y = 0; y < static_cast<int>(glyph.rows.size()); ++y) {
        for (int x = 0; x < bold.width; ++x) {
            if (glyph.ink(x, y) || glyph.ink(x - 1, y)) bold.rows[y][x] = '#';
        }
    }
    return bold;
}

// Length shared by two intervals, 0 when they are apart. At scale 1.5 source pixel 1 spans 1.5 to
// 3, so it shares 0.5 with output pixel 1, which spans 1 to 2.
double overlap(double a0, double a1, double b0, double b1) {
    return std::max(0.0, std::min(a1, b1) - std::max(a0, b0));
}

// How much ink a source pixel carries: full for ink, a little in the inner
// corner of two inked neighbours, which rounds off diagonal strokes.
double ink_weight(const PixelGlyph& glyph, int x, int y) {
    if (glyph.ink(x, y)) return 1.0;
    const bool across = glyph.ink(x - 1, y) || glyph.ink(x + 1, y);
    const bool down = glyph.ink(x, y - 1) || glyph.ink(x, y + 1);
    return across && down ? 0.35 : 0.0;
}

// Area coverage of each output pixel by the scaled source pixels, as levels 0-7.
AafGlyphArt render_glyph(const PixelGlyph& glyph, double scale, int cell_height) {
    AafGlyphArt out;
    if (glyph.width == 0) return out;
    // The small subtraction keeps a rounding error just above a whole number from adding an empty
    // column; 5 * 1.5 = 7.5 still gives 8.
    const int width = static_cast<int>(std::ceil(glyph.width * scale - 1e-9));
    std::vector<uint8_t> levels(static_cast<size_t>(width) * cell_height, 0);
    // Starts one past the last row, meaning no ink found yet.
    int top = cell_height;
    for (int j = 0; j < cell_height; ++j) {
        for (int i = 0; i < width; ++i) {
            double cover = 0;
            for (int y = 0; y < kPixelFontHeight; ++y) {
                const double dy = overlap(y * scale, (y + 1) * scale, j, j + 1);
                if (dy == 0) continue;
                for (int x = 0; x < glyph.width; ++x) {
                    const double dx = overlap(x * scale, (x + 1) * scale, i, i + 1);
                    cover += dy * dx * ink_weight(glyph, x, y);
                }
            }
            // Full cover gives 7 and half cover 3.5, which lround takes up to 4. The corner weight
            // can't push the level beyond 7 because of the min.
            const int level = std::min(7, static_cast<int>(std::lround(cover * 7)));
            levels[j * width + i] = static_cast<uint8_t>(level);
            if (level > 0) top = std::min(top, j);
        }
    }
    // Bottom-aligned: keep every row from the first inked one to the cell's foot.
    out.width = width;
    out.height = top < cell_height ? cell_height - top : 0;
    // With no inked row, top equals cell_height and this range is empty: the glyph keeps its width
    // but has height 0 and no levels.
    out.levels.assign(levels.begin() + static_cast<ptrdiff_t>(top) * width, levels.end());
    return out;
}

// ---------------------------------------------------------------- in-memory files

std::map<std::string, std::vector<uint8_t>>* g_served = nullptr;

// Fails both when no file set is installed and when the name isn't in it; out is left untouched in
// either case.
bool serve_font_file(const char* name, std::vector<uint8_t>* out) {
    if (g_served == nullptr) return false;
    auto it = g_served->find(name);
    if (it == g_served->end()) return false;
    *out = it->second;
    return true;
}

// ---------------------------------------------------------------- test colours

std::array<std::array<uint8_t, 16 * 256>, 256> g_blend_tables;
// Marks the colours whose table is already filled. The flags outlive a ScopedTestFontColors, which
// is fine as test_blend depends on its arguments alone.
std::array<bool, 256> g_blend_built{};
int g_acquired = 0;
int g_released = 0;

int test_black() {
    return kTestBlack;
}

// The count goes up before the cached table is returned, so repeated requests for one colour are
// counted too. A table has 16 rows of 256 bytes, indexed by level * 256 + background, and lies in
// static storage, so the pointer stays valid after release.
const uint8_t* test_acquire(int color) {
    ++g_acquired;
    auto& table = g_blend_tables[color & 0xFF];
    if (g_blend_built[color & 0xFF]) return table.data();
    g_blend_built[color & 0xFF] = true;
    for (int level = 0; level < 16; ++level) {
        for (int background = 0; background < 256; ++background) {
            table[level * 256 + background] = test_blend(level, color & 0xFF, background);
        }
    }
    return table.data();
}

void test_release(int) {
    ++g_released;
}

}  // namespace

// Only the first row sets the width, and ink() indexes the others up to it, so a shorter later row
// would be read past its end. No rows at all give width 0.
PixelGlyph pixel_glyph(const std::vector<std::string>& rows) {
    PixelGlyph glyph;
    glyph.width = rows.empty() ? 0 : static_cast<int>(rows.front().size());
    glyph.rows = rows;
    return glyph;
}

std::vector<uint8_t> fon_file_bytes(const FonFontArt& font) {
    std::vector<uint8_t> header;
    std::vector<uint8_t> pixels;
    append_le32(header, static_cast<int32_t>(font.glyphs.size()));
    append_le32(header, font.height);
    append_le32(header, font.spacing);
    append_le32(header, 0);
    append_le32(header, 0);
    for (const PixelGlyph& glyph : font.glyphs) {
        append_le32(header, glyph.width);
        // The offset counts from the start of the pixel data, not of the file, and must be taken
        // before this glyph's bytes are appended. With height 9, a first glyph 5 wide takes 9
        // bytes, so the second gets offset 9.
        append_le32(header, static_cast<int32_t>(pixels.size()));
        std::vector<uint8_t> bytes = pack_bitmap_glyph(glyph, font.height);
        pixels.insert(pixels.end(), bytes.begin(), bytes.end());
    }
    header.insert(header.end(), pixels.begin(), pixels.end());
    return header;
}

// The height keeps its default, kPixelFontHeight, which is how tall the source glyphs are.
FonFontArt fon_from_pixel_font(const PixelFont& font, int32_t spacing) {
    FonFontArt art;
    art.spacing = spacing;
    art.glyphs = font.glyphs;
    return art;
}

std::vector<uint8_t> aaf_file_bytes(const AafFontArt& font) {
    std::vector<uint8_t> out = {'A', 'A', 'F', 'F'};
    append_be16(out, font.max_height);
    append_be16(out, font.spacing);
    append_be16(out, font.space_width);
    append_be16(out, font.line_gap);
    std::vector<uint8_t> pixels;
    // The table has 256 entries whatever the font holds: absent glyphs are written with zero size
    // and glyphs past 255 are dropped. Offsets are relative to the level data, as in the bitmap
    // format.
    for (size_t c = 0; c < 256; ++c) {
        const AafGlyphArt glyph = c < font.glyphs.size() ? font.glyphs[c] : AafGlyphArt{};
        append_be16(out, static_cast<uint16_t>(glyph.width));
        append_be16(out, static_cast<uint16_t>(glyph.height));
        append_be32(out, static_cast<uint32_t>(pixels.size()));
        pixels.insert(pixels.end(), glyph.levels.begin(), glyph.levels.end());
    }
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

AafFontArt aaf_from_pixel_font(const PixelFont& font, double scale, bool bold) {
    const int cell_height = static_cast<int>(std::ceil(kPixelFontHeight * scale - 1e-9));
    AafFontArt art;
    art.max_height = static_cast<uint16_t>(cell_height);
    art.spacing = static_cast<uint16_t>(std::max(1L, std::lround(scale)));
    art.space_width = static_cast<uint16_t>(std::lround(3 * scale));
    art.line_gap = 1;
    for (size_t c = 0; c < font.glyphs.size() && c < 256; ++c) {
        if (c == ' ') continue;  // the blank advances by the space width
        const PixelGlyph glyph = bold ? embolden(font.glyphs[c]) : font.glyphs[c];
        art.glyphs[c] = render_glyph(glyph, scale, cell_height);
    }
    return art;
}

std::map<std::string, std::vector<uint8_t>> sample_font_files() {
    const PixelFont pixel_font = sample_pixel_font();
    std::map<std::string, std::vector<uint8_t>> files;
    files["font0.fon"] = fon_file_bytes(fon_from_pixel_font(pixel_font, 1));
    // Text fonts 100 to 104: body, interface, bold interface, buttons, menu.
    struct Style {
        double scale;
        bool bold;
    };
    // The menu font leaves the main menu's names (centred on x 126) clear of
    // their buttons (which end at x 55).
    constexpr Style kStyles[] = {{1.5, false}, {1.0, false}, {1.0, true}, {1.5, true}, {2.0, true}};
    for (size_t n = 0; n < std::size(kStyles); ++n) {
        files["font" + std::to_string(n) + ".aaf"] =
            aaf_file_bytes(aaf_from_pixel_font(pixel_font, kStyles[n].scale, kStyles[n].bold));
    }
    return files;
}

// Loose files in the data folder, searched before the master archive.
SAMPLE_DATA_STEP("40-fonts", [](const std::filesystem::path& root) {
    for (const auto& [name, bytes] : sample_font_files()) {
        // The first failed write ends the step with false; files written before it remain.
        if (!sample_data_write_file(root, "data/" + name, bytes)) return false;
    }
    return true;
});

ScopedFontFiles::ScopedFontFiles(std::map<std::string, std::vector<uint8_t>> files) {
    // Drops a set left by an earlier instance, so instances replace each other rather than nest:
    // whichever is destroyed first ends the serving for both.
    delete g_served;
    g_served = new std::map<std::string, std::vector<uint8_t>>(std::move(files));
    font_set_file_reader(serve_font_file);
}

ScopedFontFiles::~ScopedFontFiles() {
    // The reader is unhooked before the map it looks in is deleted.
    font_set_file_reader(nullptr);
    delete g_served;
    g_served = nullptr;
}

// Level 3 of colour 70 on background 0 gives 70 * 3 / 7 = 30. Level 10 of colour 250 would be 274
// and is capped at 255.
uint8_t test_blend(int level, int color, int background) {
    if (level == 0) return static_cast<uint8_t>(background);
    if (level <= 7) return static_cast<uint8_t>((background * (7 - level) + color * level) / 7);
    if (level <= 13) return static_cast<uint8_t>(std::min(255, color + 8 * (level - 7)));
    return kTestUnfilledRow;
}

ScopedTestFontColors::ScopedTestFontColors() {
    // Counting restarts with each instance, so the totals cover what happened since the latest one
    // was built.
    g_acquired = 0;
    g_released = 0;
    const FontColorProcs procs = {test_black, test_acquire, test_release};
    font_set_color_procs(&procs);
}

ScopedTestFontColors::~ScopedTestFontColors() {
    font_set_color_procs(nullptr);
}

int ScopedTestFontColors::acquired() const {
    return g_acquired;
}

int ScopedTestFontColors::released() const {
    return g_released;
}

GuardedCanvas::GuardedCanvas(int width, int height, uint8_t background, int margin)
    : width_(width), height_(height), margin_(margin), background_(background) {
    // pitch() and origin() rely on the members set above. A 10 x 4 canvas with margin 16 has a
    // pitch of 42 and 36 rows, 1512 bytes; the whole block is filled with guards first, then the
    // inside is painted over.
    bytes_.assign(static_cast<size_t>(pitch()) * (height + 2 * margin), kGuard);
    for (int y = 0; y < height; ++y) std::fill_n(origin() + y * pitch(), width, background);
}

bool GuardedCanvas::guards_intact() const {
    for (int y = 0; y < height_ + 2 * margin_; ++y) {
        for (int x = 0; x < pitch(); ++x) {
            const bool inside =
                y >= margin_ && y < margin_ + height_ && x >= margin_ && x < margin_ + width_;
            if (!inside && bytes_[y * pitch() + x] != kGuard) return false;
        }
    }
    return true;
}

std::vector<std::string> GuardedCanvas::rows(uint8_t ink,
                                             const std::map<uint8_t, char>& legend) const {
    std::vector<std::string> out;
    for (int y = 0; y < height_; ++y) {
        std::string row;
        for (int x = 0; x < width_; ++x) {
            const uint8_t v = at(x, y);
            auto it = legend.find(v);
            // The legend is asked first, so it can give even the ink or background value its own
            // character.
            if (it != legend.end()) {
                row += it->second;
            } else {
                row += v == ink ? '#' : v == background_ ? '.' : '?';
            }
        }
        out.push_back(row);
    }
    return out;
}
