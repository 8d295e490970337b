/*
 * Loads bitmap fonts from numbered files, draws text into an 8-bit buffer through a blend table,
 * and measures text. font_aaf_init tries every file number through aaf_load, which parses and
 * checks a file before it replaces an entry of g_fonts. Drawing and measuring work on the one font
 * picked by g_current, which aaf_set_font changes. Until initialisation has loaded at least one
 * font, drawing does nothing and the measures return 0.
 */
#include "platform/text/font_aaf.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/memory/debug.h"
#include "platform/memory/memory.h"
#include "platform/files/byte_order.h"

const FontManager font_aaf_manager = {
    kAafFirstFont,   kAafLastFont,     aaf_set_font,   aaf_draw,
    aaf_line_height, aaf_string_width, aaf_char_width, aaf_mono_width,
    aaf_spacing,     aaf_buffer_size,  aaf_max_width,
};

namespace {

// .aaf layout (big-endian): "AAFF", four 16-bit header values, 256 glyph
// records of 8 bytes, then the pixel data to the end of the file.
constexpr size_t kAafHeaderSize = 12;
constexpr size_t kAafGlyphRecordSize = 8;
constexpr int kAafGlyphCount = 256;
constexpr size_t kAafPixelStart = kAafHeaderSize + kAafGlyphRecordSize * kAafGlyphCount;  // 2060

// The offset counts from the first pixel byte, not from the start of the file.
struct AafGlyph {
    int32_t width;
    int32_t height;
    uint32_t offset;
};

// Copying this struct copies only the pixel pointer, so one copy must own the block; the entry in
// g_fonts does, and unload frees it.
struct AafFont {
    int32_t max_height = 0;
    int32_t spacing = 0;
    int32_t space_width = 0;
    int32_t line_gap = 0;
    std::array<AafGlyph, kAafGlyphCount> glyphs{};
    uint8_t* pixels = nullptr;  // null: not loaded
};

bool g_initialised = false;
std::array<AafFont, kAafFontCount> g_fonts;
int g_current = 0;

// Checks that every glyph's pixels lie inside the pixel data. A glyph higher
// than the font is drawn with its top rows cut; levels above the filled blend
// rows are clamped when the pixels are taken.
const char* check_glyphs(const AafFont& font, size_t pixel_size) {
    for (const AafGlyph& glyph : font.glyphs) {
        // Widened before multiplying, because two 16-bit sizes can exceed a 32-bit int.
        const uint64_t size = static_cast<uint64_t>(glyph.width) * glyph.height;
        if (size == 0) continue;
        // The offset is compared first so that the subtraction cannot wrap. With 100 pixel bytes
        // and offset 90, a size of 10 passes and 11 fails.
        if (glyph.offset > pixel_size || size > pixel_size - glyph.offset) {
            return "glyph outside the pixel data";
        }
    }
    return nullptr;
}

const char* parse_aaf(const std::vector<uint8_t>& file, AafFont* font) {
    // Must come first: the signature, header and glyph reads below, and the pixel size
    // subtraction, rely on this length.
    if (file.size() < kAafPixelStart) return "shorter than its header";
    if (std::memcmp(file.data(), "AAFF", 4) != 0) return "not an AAFF file";
    const uint8_t* header = file.data();
    font->max_height = load_be16(header + 4);
    font->spacing = load_be16(header + 6);
    font->space_width = load_be16(header + 8);
    font->line_gap = load_be16(header + 10);
    for (int c = 0; c < kAafGlyphCount; ++c) {
        const uint8_t* record = header + kAafHeaderSize + kAafGlyphRecordSize * c;
        font->glyphs[c] = {load_be16(record), load_be16(record + 2), load_be32(record + 4)};
    }
    const size_t pixel_size = file.size() - kAafPixelStart;
    if (pixel_size == 0) return "no pixel data";
    // Every fault returns before the allocation, so a rejected file leaves nothing to free.
    if (const char* fault = check_glyphs(*font, pixel_size)) return fault;
    font->pixels = static_cast<uint8_t*>(MEM_MALLOC_OR_EXIT(pixel_size));
    std::transform(file.begin() + static_cast<ptrdiff_t>(kAafPixelStart), file.end(), font->pixels,
                   [](uint8_t v) { return std::min<uint8_t>(v, kAafMaxLevel); });
    return nullptr;
}

void unload(AafFont& font) {
    if (font.pixels != nullptr) MEM_FREE_OR_EXIT(font.pixels);
    // Clearing the entry marks it as not loaded and makes a second unload harmless.
    font = {};
}

const AafFont* current_font() {
    if (!g_initialised) return nullptr;
    const AafFont& font = g_fonts[g_current];
    return font.pixels != nullptr ? &font : nullptr;
}

// The monospaced cell is built from the font height, not from glyph widths, so a glyph can be
// wider than its cell.
int64_t max_width_of(const AafFont& font) {
    return font.space_width > 0 ? font.max_height + font.spacing : font.max_height + font.line_gap;
}

int32_t char_width_of(const AafFont& font, uint8_t c) {
    return c == ' ' ? font.space_width : font.glyphs[c].width;
}

void blend_glyph(const AafFont& font, const AafGlyph& glyph, const FontTextTarget& target,
                 int64_t x, const uint8_t* blend) {
    // Glyphs stand on a common bottom row. With max_height 10, a glyph 7 high starts at row 3; one
    // 12 high starts at row -2, and y0 becomes 2.
    const int64_t top = target.dy + font.max_height - glyph.height;
    const int64_t x0 = std::max<int64_t>(0, -x);
    const int64_t x1 = std::min<int64_t>(glyph.width, target.columns - x);
    const int64_t y0 = std::max<int64_t>(0, -top);
    const int64_t y1 = std::min<int64_t>(glyph.height, target.rows - top);
    // Also stops empty glyphs, whose offsets check_glyphs does not test, before a pixel pointer is
    // formed.
    if (x0 >= x1 || y0 >= y1) return;
    for (int64_t y = y0; y < y1; ++y) {
        const uint8_t* src = font.pixels + glyph.offset + y * glyph.width;
        uint8_t* dst = target.buffer + (top + y) * target.pitch + x + x0;
        // The glyph level picks a row of 256 and the pixel already there picks the column: level 3
        // over pixel 40 reads entry 808.
        for (int64_t col = x0; col < x1; ++col, ++dst) *dst = blend[src[col] * 256 + *dst];
    }
}

void draw_pass(const AafFont& font, const FontTextTarget& target, const char* text, int limit,
               int color, int flags) {
    const FontColorProcs& colors = font_color_procs();
    const uint8_t* blend = colors.blend_acquire(color);
    if (blend == nullptr) return;
    const bool mono = (flags & kFontMonospaced) != 0;
    const int64_t cell = max_width_of(font);
    int64_t pen = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        const uint8_t c = static_cast<uint8_t>(*p);
        const int64_t width = char_width_of(font, c);
        const int64_t advance = mono ? cell : width + font.spacing;
        // The advance includes the trailing spacing. With limit 20 and advances of 7, two
        // characters are drawn, since the third would reach 21.
        if (pen + advance > limit) break;
        // Centres the glyph in the cell without its spacing: cell 11, spacing 1 and width 4 give
        // an indent of 3. A negative indent is left to the clipping in blend_glyph.
        const int64_t x = mono ? pen + (cell - font.spacing - width) / 2 : pen;
        blend_glyph(font, font.glyphs[c], target, target.dx + x, blend);
        pen += advance;
    }
    if (flags & kFontUnderline) font_fill_underline(target, font.max_height - 1, pen, color);
    colors.blend_release(color);
}

}  // namespace

int font_aaf_init() {
    int lowest = -1;
    for (int n = 0; n < kAafFontCount; ++n) {
        if (aaf_load(n) != 0) {
            // A failed aaf_load keeps the entry's earlier font, so a repeated initialisation has
            // to drop it here.
            unload(g_fonts[n]);
            continue;
        }
        if (lowest < 0) lowest = n;
    }
    g_initialised = lowest >= 0;
    if (!g_initialised) return -1;
    g_current = lowest;
    return 0;
}

void font_aaf_exit() {
    for (AafFont& font : g_fonts) unload(font);
    g_initialised = false;
    g_current = 0;
}

int aaf_load(int file_number) {
    if (file_number < 0 || file_number >= kAafFontCount) return -1;
    char name[32];
    std::snprintf(name, sizeof(name), "font%d.aaf", file_number);
    std::vector<uint8_t> file;
    if (!font_read_file(name, &file)) return -1;
    AafFont font;
    if (const char* fault = parse_aaf(file, &font)) {
        debug_printf("FONT: %s not loaded: %s\n", name, fault);
        return -1;
    }
    // The old pixels must be freed before the assignment overwrites their only pointer.
    unload(g_fonts[file_number]);
    g_fonts[file_number] = font;
    return 0;
}

void aaf_set_font(int font) {
    if (!g_initialised) return;
    const int n = font - kAafFirstFont;
    // An unknown or unloaded font number leaves the current selection as it was.
    if (n < 0 || n >= kAafFontCount || g_fonts[n].pixels == nullptr) return;
    g_current = n;
}

void aaf_draw(uint8_t* buffer, const char* text, int limit, int pitch, int color) {
    const AafFont* font = current_font();
    if (font == nullptr || buffer == nullptr || text == nullptr) return;
    FontTextTarget target = {buffer, pitch, limit, font->max_height + font->line_gap, 0, 0};
    if (color & kFontShadow) {
        target.rows += 1;  // the caller's buffer holds the shadow's extra row
        FontTextTarget shadow = target;
        shadow.dx = 1;
        shadow.dy = 1;
        // Keeps the style bits, so the shadow pass uses the same spacing and underline as the
        // text.
        const int flags = color & ~(kFontShadow | 0xFF);
        // The shadow goes first so that the text is blended over it.
        draw_pass(*font, shadow, text, limit, font_color_procs().nearest_black() & 0xFF, flags);
        color &= ~kFontShadow;
    }
    draw_pass(*font, target, text, limit, color & 0xFF, color);
}

int aaf_line_height() {
    const AafFont* font = current_font();
    return font != nullptr ? font->max_height + font->line_gap : 0;
}

// Counts spacing after the last character too, matching the pen in draw_pass: widths 6 and 5 with
// spacing 1 give 13.
int aaf_string_width(const char* text) {
    const AafFont* font = current_font();
    if (font == nullptr || text == nullptr) return 0;
    int64_t width = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        width += char_width_of(*font, static_cast<uint8_t>(*p)) + font->spacing;
    }
    return font_clamp_measure(width);
}

int aaf_char_width(int ch) {
    const AafFont* font = current_font();
    // Only the low byte of ch counts, so 321 measures as 65.
    return font != nullptr ? char_width_of(*font, static_cast<uint8_t>(ch)) : 0;
}

int aaf_mono_width(const char* text) {
    const AafFont* font = current_font();
    if (font == nullptr || text == nullptr) return 0;
    return font_clamp_measure(static_cast<int64_t>(std::strlen(text)) * max_width_of(*font));
}

int aaf_spacing() {
    const AafFont* font = current_font();
    return font != nullptr ? font->spacing : 0;
}

int aaf_buffer_size(const char* text) {
    // Multiplied in 64 bits, then clamped; a null text or no current font gives 0.
    return font_clamp_measure(static_cast<int64_t>(aaf_string_width(text)) * aaf_line_height());
}

int aaf_max_width() {
    const AafFont* font = current_font();
    return font != nullptr ? font_clamp_measure(max_width_of(*font)) : 0;
}
