/*
 * Keeps a table of font managers, sends text drawing and measuring to the one that owns the
 * selected font, and supplies the manager for 1-bit bitmap fonts. Start-up goes through fon_init,
 * which loads and checks the files, registers the bitmap manager and selects the lowest loaded
 * number. font_select copies the matching manager into the current operations, and font_draw and
 * the measuring calls forward to that copy. Bitmap text goes from fon_draw to one pass per string,
 * or two with a shadow, and then to a clipped copy per glyph. File reading and colour lookup go
 * through replaceable function pointers.
 */
#include "platform/text/font_manager.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/video/color.h"
#include "platform/files/db.h"
#include "platform/memory/debug.h"
#include "platform/files/byte_order.h"

namespace {

// ---------------------------------------------------------------- registry

std::array<FontManager, kFontManagersMax> g_managers{};
// Entries 0 to g_manager_count - 1 are in use; only font_managers_clear lowers the count.
int g_manager_count = 0;
// The number last accepted by font_select, -1 before that. It is the number asked for, even if the
// manager's set_font kept another font.
int g_current_font = -1;
// The current-font operations (set_font and the range unused).
FontManager g_current{};

// ---------------------------------------------------------------- seams

// No font comes near this; a longer file is refused before it is read.
constexpr long kMaxFontFileSize = 64L << 20;

// Whole font files through the data-file layer; each font kind decodes its
// own byte order from the bytes read.
bool read_with_data_files(const char* name, std::vector<uint8_t>* out) {
    File* file = db_open(name, "rb");
    if (file == nullptr) return false;
    const long length = db_filelength(file);
    // A negative length must be refused here, before the cast to size_t would turn it into a huge
    // size.
    bool ok = length >= 0 && length <= kMaxFontFileSize;
    if (!ok) debug_printf("FONT: %s: unusable length %ld\n", name, length);
    // An empty file counts as read and leaves out as it came, so out must arrive empty;
    // font_read_file sees to that.
    if (ok && length > 0) {
        out->resize(static_cast<size_t>(length));
        ok = db_read(out->data(), 1, out->size(), file) == out->size();
    }
    db_close(file);
    return ok;
}

// The shadow colour: the palette index nearest to black.
int nearest_black() {
    return color_rgb555_to_index(0);
}
const uint8_t* blend_table_acquire(int color) {
    return color_blend_table_acquire(color);
}
void blend_table_release(int color) {
    color_blend_table_release(color);
}

// Cannot become null: font_set_file_reader replaces null with the default, so font_read_file calls
// it unchecked.
FontFileReader g_file_reader = read_with_data_files;
constexpr FontColorProcs kDefaultColorProcs = {nearest_black, blend_table_acquire,
                                               blend_table_release};
FontColorProcs g_color_procs = kDefaultColorProcs;

// ---------------------------------------------------------------- bitmap fonts

// .fon layout: 20-byte header, 8-byte glyph records, then the pixel data.
constexpr size_t kFonHeaderSize = 20;
constexpr size_t kFonGlyphRecordSize = 8;
// Character codes are bytes: more glyphs could never be drawn.
constexpr int32_t kFonMaxGlyphs = 256;

// Width in pixels, and the byte offset of the glyph's first row from the start of the pixel data.
struct BitmapGlyph {
    int32_t width;
    int32_t offset;
};

// A count above 0 means parse_fon accepted the file, so every glyph's rows lie inside pixels and
// drawing only has to clip against the destination.
struct BitmapFont {
    int32_t count = 0;  // 0: not loaded
    int32_t height = 0;
    int32_t spacing = 0;
    // Also the cell width of monospaced text. Held in 64 bits because the sum of two 32-bit values
    // may not fit in 32.
    int64_t max_width = 0;  // widest glyph + spacing
    std::vector<BitmapGlyph> glyphs;
    std::vector<uint8_t> pixels;
};

// Font number n stays in slot n; a missing or refused file leaves its slot with count 0.
std::array<BitmapFont, kBitmapFontCount> g_fonts;
int g_current_bitmap = -1;

int32_t le32s(const uint8_t* p) {
    return static_cast<int32_t>(load_le32(p));
}

// Rows are padded to whole bytes: a width of 10 gives (10 + 7) / 8 = 2. Widening first keeps width
// + 7 from overflowing near the 32-bit limit.
int64_t row_bytes(int32_t width) {
    return (static_cast<int64_t>(width) + 7) / 8;
}

// Checks the whole file before anything of it is used: the glyph count within
// what a byte can select, the glyph table and the pixel data inside the file,
// and every glyph's rows inside the pixel data.
const char* parse_fon(const std::vector<uint8_t>& file, BitmapFont* font) {
    if (file.size() < kFonHeaderSize) return "shorter than its header";
    const int32_t count = le32s(file.data());
    const int32_t height = le32s(file.data() + 4);
    if (count <= 0 || count > kFonMaxGlyphs) return "glyph count out of range";
    if (height < 0) return "negative height";
    const size_t table_end = kFonHeaderSize + kFonGlyphRecordSize * static_cast<size_t>(count);
    if (file.size() < table_end) return "glyph table cut short";

    std::vector<BitmapGlyph> glyphs(static_cast<size_t>(count));
    for (int32_t g = 0; g < count; ++g) {
        const uint8_t* record = file.data() + kFonHeaderSize + kFonGlyphRecordSize * g;
        glyphs[g] = {le32s(record), le32s(record + 4)};
        // With negatives refused, the sizes computed below cannot be negative and need only an
        // upper bound.
        if (glyphs[g].width < 0 || glyphs[g].offset < 0) return "negative glyph width or offset";
    }
    // The pixel data ends where the last glyph ends.
    const BitmapGlyph& last = glyphs.back();
    // For a last glyph 10 pixels wide at offset 300 and a height of 12, this is 2 * 12 + 300 = 324
    // bytes. The largest product, about 2^28 row bytes times 2^31 rows, still fits in 64 bits.
    const int64_t pixel_size = row_bytes(last.width) * height + last.offset;
    if (pixel_size > static_cast<int64_t>(file.size() - table_end)) return "pixel data cut short";
    for (const BitmapGlyph& glyph : glyphs) {
        const int64_t size = row_bytes(glyph.width) * height;
        // A glyph without width or height may carry any offset, since none of its bytes is ever
        // read.
        if (size > 0 && glyph.offset + size > pixel_size) return "glyph outside the pixel data";
    }

    int32_t widest = 0;
    for (const BitmapGlyph& glyph : glyphs) widest = std::max(widest, glyph.width);

    // Nothing can be refused from here on, so a faulty file leaves the font unchanged.
    font->count = count;
    font->height = height;
    font->spacing = le32s(file.data() + 8);
    font->max_width = static_cast<int64_t>(widest) + font->spacing;
    font->glyphs = std::move(glyphs);
    font->pixels.assign(file.begin() + static_cast<ptrdiff_t>(table_end),
                        file.begin() + static_cast<ptrdiff_t>(table_end + pixel_size));
    return nullptr;
}

// Null means that there is nothing to draw or measure; the fon_ operations turn that into 0 or no
// drawing.
const BitmapFont* current_bitmap() {
    if (g_current_bitmap < 0) return nullptr;
    const BitmapFont& font = g_fonts[g_current_bitmap];
    return font.count > 0 ? &font : nullptr;
}

void draw_bitmap_glyph(const BitmapFont& font, const BitmapGlyph& glyph,
                       const FontTextTarget& target, int64_t x, uint8_t color) {
    const int64_t stride = row_bytes(glyph.width);
    // The ranges are in glyph coordinates. With x = -3 drawing starts at glyph column 3; with x =
    // 60 and 64 columns only glyph columns 0 to 3 remain.
    const int64_t x0 = std::max<int64_t>(0, -x);
    const int64_t x1 = std::min<int64_t>(glyph.width, target.columns - x);
    const int64_t y0 = std::max<int64_t>(0, -target.dy);
    const int64_t y1 = std::min<int64_t>(font.height, target.rows - target.dy);
    if (x0 >= x1 || y0 >= y1) return;
    for (int64_t y = y0; y < y1; ++y) {
        const uint8_t* src = font.pixels.data() + glyph.offset + y * stride;
        uint8_t* row = target.buffer + (y + target.dy) * target.pitch;
        for (int64_t col = x0; col < x1; ++col) {
            // The highest bit is the leftmost pixel: column 10 is in byte 1 under mask 0x80 >> 2 =
            // 0x20. Clear bits leave the destination as it was.
            if (src[col >> 3] & (0x80 >> (col & 7))) row[x + col] = color;
        }
    }
}

void draw_bitmap_pass(const BitmapFont& font, const FontTextTarget& target, const char* text,
                      int limit, int color, int flags) {
    const bool mono = (flags & kFontMonospaced) != 0;
    const int64_t cell = font.max_width;
    int64_t pen = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        const uint8_t c = static_cast<uint8_t>(*p);
        // A byte without a glyph takes no room; fon_string_width skips it in the same way.
        if (c >= font.count) continue;
        const BitmapGlyph& glyph = font.glyphs[c];
        const int64_t advance = mono ? cell : static_cast<int64_t>(glyph.width) + font.spacing;
        // The whole advance, spacing included, must fit, so the text ends before the first glyph
        // that would pass limit.
        if (pen + advance > limit) break;
        // Centres the glyph in its cell without the spacing: widest 8, spacing 1 and a glyph 4
        // wide give (9 - 1 - 4) / 2 = 2 pixels of lead.
        const int64_t x = mono ? pen + (cell - font.spacing - glyph.width) / 2 : pen;
        draw_bitmap_glyph(font, glyph, target, target.dx + x, static_cast<uint8_t>(color));
        pen += advance;
    }
    // The line covers the distance the pen moved, including the spacing after the last glyph, in
    // the font's bottom row.
    if (flags & kFontUnderline) {
        font_fill_underline(target, font.height - 1, pen, static_cast<uint8_t>(color));
    }
}

constexpr FontManager kBitmapManager = {
    0,
    9,
    fon_set_font,
    fon_draw,
    fon_line_height,
    fon_string_width,
    fon_char_width,
    fon_mono_width,
    fon_spacing,
    fon_buffer_size,
    fon_max_width,
};

}  // namespace

// ---------------------------------------------------------------- registry

int font_add_manager(const FontManager* manager) {
    if (manager == nullptr || g_manager_count >= kFontManagersMax) return -1;
    // Numbers first .. last - 1 of the new range must belong to no other manager.
    const int64_t first = manager->first_font;
    const int64_t last = static_cast<int64_t>(manager->last_font) - 1;
    for (int i = 0; i < g_manager_count; ++i) {
        // Two ranges overlap when the larger start is not above the smaller end. A new range 100
        // to 110 against 0 to 9 gives low = 100 and high = 9, so it is accepted.
        const int64_t low = std::max<int64_t>(first, g_managers[i].first_font);
        const int64_t high = std::min<int64_t>(last, g_managers[i].last_font);
        if (low <= high) return -1;
    }
    // The table holds a copy, so the caller's structure need not stay alive.
    g_managers[g_manager_count++] = *manager;
    return 0;
}

// The first registered manager whose range holds the number wins. A number that no range holds
// changes nothing, so the previous font stays in use.
void font_select(int font) {
    for (int i = 0; i < g_manager_count; ++i) {
        const FontManager& manager = g_managers[i];
        if (font < manager.first_font || font > manager.last_font) continue;
        g_current = manager;
        g_current_font = font;
        if (manager.set_font != nullptr) manager.set_font(font);
        return;
    }
}

int font_get_current() {
    return g_current_font;
}

void font_managers_clear() {
    g_managers = {};
    g_manager_count = 0;
    g_current = {};
    g_current_font = -1;
}

void font_draw(uint8_t* buffer, const char* text, int limit, int pitch, int color) {
    if (g_current.draw != nullptr) g_current.draw(buffer, text, limit, pitch, color);
}

int font_line_height() {
    return g_current.line_height ? g_current.line_height() : 0;
}

int font_string_width(const char* text) {
    return g_current.string_width ? g_current.string_width(text) : 0;
}

int font_char_width(int ch) {
    return g_current.char_width ? g_current.char_width(ch) : 0;
}

int font_mono_width(const char* text) {
    return g_current.mono_width ? g_current.mono_width(text) : 0;
}

int font_spacing() {
    return g_current.spacing ? g_current.spacing() : 0;
}

int font_buffer_size(const char* text) {
    return g_current.buffer_size ? g_current.buffer_size(text) : 0;
}

int font_max_width() {
    return g_current.max_width ? g_current.max_width() : 0;
}

// ---------------------------------------------------------------- shared by the font kinds

void font_fill_underline(const FontTextTarget& target, int64_t row, int64_t length, uint8_t color) {
    const int64_t y = row + target.dy;
    if (y < 0 || y >= target.rows) return;
    // The start is clipped to column 0 and the end, which is exclusive, to the last column; a
    // length of 0 or less fills nothing.
    const int64_t x0 = std::max<int64_t>(0, target.dx);
    const int64_t x1 = std::min<int64_t>(target.columns, target.dx + length);
    if (x1 > x0) std::memset(target.buffer + y * target.pitch + x0, color, x1 - x0);
}

int font_clamp_measure(int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

// ---------------------------------------------------------------- seams

void font_set_file_reader(FontFileReader reader) {
    g_file_reader = reader != nullptr ? reader : read_with_data_files;
}

bool font_read_file(const char* name, std::vector<uint8_t>* out) {
    // Callers such as fon_init reuse one buffer, so the bytes of the previous file must go before
    // a reader that may add none.
    out->clear();
    return g_file_reader(name, out);
}

void font_set_color_procs(const FontColorProcs* procs) {
    g_color_procs = procs != nullptr ? *procs : kDefaultColorProcs;
}

const FontColorProcs& font_color_procs() {
    return g_color_procs;
}

// ---------------------------------------------------------------- bitmap fonts

int fon_init() {
    // Empties all slots first, so a file that is missing this time does not leave an older font in
    // its slot.
    fon_exit();
    int lowest = -1;
    std::vector<uint8_t> file;
    for (int n = 0; n < kBitmapFontCount; ++n) {
        char name[32];
        std::snprintf(name, sizeof(name), "font%d.fon", n);
        if (!font_read_file(name, &file)) continue;
        if (const char* fault = parse_fon(file, &g_fonts[n])) {
            debug_printf("FONT: %s not loaded: %s\n", name, fault);
            g_fonts[n] = {};
            continue;
        }
        if (lowest < 0) lowest = n;
    }
    // One loaded font is enough for success; the others may be missing.
    if (lowest < 0) return -1;
    if (font_add_manager(&kBitmapManager) != 0) {
        debug_printf("FONT: bitmap font manager refused\n");
        return -1;
    }
    font_select(lowest);
    return 0;
}

void fon_exit() {
    for (BitmapFont& font : g_fonts) font = {};
    g_current_bitmap = -1;
}

// A number whose font is not loaded keeps the earlier bitmap font current.
void fon_set_font(int font) {
    if (font < 0 || font >= kBitmapFontCount) return;
    if (g_fonts[font].count > 0) g_current_bitmap = font;
}

void fon_draw(uint8_t* buffer, const char* text, int limit, int pitch, int color) {
    const BitmapFont* font = current_bitmap();
    if (font == nullptr || buffer == nullptr || text == nullptr) return;
    FontTextTarget target = {buffer, pitch, limit, font->height, 0, 0};
    if (color & kFontShadow) {
        target.rows += 1;  // the caller's buffer holds the shadow's extra row
        FontTextTarget shadow = target;
        shadow.dx = 1;
        shadow.dy = 1;
        // The shadow goes first, one pixel right and down, so that the text drawn next covers it.
        draw_bitmap_pass(*font, shadow, text, limit, g_color_procs.nearest_black(), 0);
        color &= ~kFontShadow;
    }
    // The low byte becomes the palette index, while the whole value goes along as flags for
    // underline and monospacing.
    draw_bitmap_pass(*font, target, text, limit, color & 0xFF, color);
}

int fon_line_height() {
    const BitmapFont* font = current_bitmap();
    return font != nullptr ? font->height : 0;
}

// Spacing follows every glyph, the last one too: widths 5 and 7 with spacing 1 give 6 + 8 = 14,
// which is how far the pen moves in a proportional pass.
int fon_string_width(const char* text) {
    const BitmapFont* font = current_bitmap();
    if (font == nullptr || text == nullptr) return 0;
    int64_t width = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        const uint8_t c = static_cast<uint8_t>(*p);
        if (c < font->count) width += static_cast<int64_t>(font->glyphs[c].width) + font->spacing;
    }
    return font_clamp_measure(width);
}

int fon_char_width(int ch) {
    const BitmapFont* font = current_bitmap();
    // Only the low byte of ch counts, so 321 measures the same glyph as 65. The result leaves out
    // the spacing.
    const uint8_t c = static_cast<uint8_t>(ch);
    if (font == nullptr || c >= font->count) return 0;
    return font->glyphs[c].width;
}

int fon_mono_width(const char* text) {
    const BitmapFont* font = current_bitmap();
    if (font == nullptr || text == nullptr) return 0;
    return font_clamp_measure(static_cast<int64_t>(std::strlen(text)) * font->max_width);
}

int fon_spacing() {
    const BitmapFont* font = current_bitmap();
    return font != nullptr ? font->spacing : 0;
}

int fon_buffer_size(const char* text) {
    // Multiplied in 64 bits, since the product of two int measures may pass the int range before
    // it is clamped.
    return font_clamp_measure(static_cast<int64_t>(fon_string_width(text)) * fon_line_height());
}

int fon_max_width() {
    const BitmapFont* font = current_bitmap();
    return font != nullptr ? font_clamp_measure(font->max_width) : 0;
}
