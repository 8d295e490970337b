// Font managers, the current-font operations and the bitmap fonts.
//
// A font manager owns a range of font numbers and supplies nine operations for
// its fonts. font_select finds the manager of a number and makes its operations
// the current-font operations (font_draw, font_line_height, ...), through which
// all text of the engine is drawn and measured. The bitmap fonts "font0.fon" to
// "font9.fon" are numbers 0 to 9.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

using FontSetFontProc = void (*)(int font);
// Draws text into an 8-bit buffer: at most limit pixels wide, rows pitch bytes
// apart; the low byte of color is the palette index, the bits above are flags.
using FontDrawProc = void (*)(uint8_t* buffer, const char* text, int limit, int pitch, int color);
using FontLineHeightProc = int (*)();
using FontStringWidthProc = int (*)(const char* text);
using FontCharWidthProc = int (*)(int ch);
using FontMonoWidthProc = int (*)(const char* text);
using FontSpacingProc = int (*)();
using FontBufferSizeProc = int (*)(const char* text);
using FontMaxWidthProc = int (*)();

struct FontManager {
    int32_t first_font;
    int32_t last_font;  // inclusive
    FontSetFontProc set_font;
    FontDrawProc draw;
    FontLineHeightProc line_height;
    FontStringWidthProc string_width;
    FontCharWidthProc char_width;
    FontMonoWidthProc mono_width;
    FontSpacingProc spacing;
    FontBufferSizeProc buffer_size;
    FontMaxWidthProc max_width;
};

// Draw flags, above the colour's low byte.
constexpr int kFontShadow = 0x10000;
constexpr int kFontUnderline = 0x20000;
constexpr int kFontMonospaced = 0x40000;

constexpr int kFontManagersMax = 10;
constexpr int kBitmapFontCount = 10;

// Registry of managers.
int font_add_manager(const FontManager* manager);
void font_select(int font);
int font_get_current();

// The current-font operations: they run the operation of the selected font's
// manager; before any font is selected they draw nothing and measure 0.
void font_draw(uint8_t* buffer, const char* text, int limit, int pitch, int color);
int font_line_height();
int font_string_width(const char* text);
int font_char_width(int ch);
int font_mono_width(const char* text);
int font_spacing();
int font_buffer_size(const char* text);
int font_max_width();

// Bitmap fonts: loaded by the window-system start, freed at its shutdown.
int fon_init();
void fon_exit();

// The bitmap manager's operations (font numbers 0 to 9).
void fon_set_font(int font);
void fon_draw(uint8_t* buffer, const char* text, int limit, int pitch, int color);
int fon_line_height();
int fon_string_width(const char* text);
int fon_char_width(int ch);
int fon_mono_width(const char* text);
int fon_spacing();
int fon_buffer_size(const char* text);
int fon_max_width();

// ---------------------------------------------------------------- shared by the font kinds

// One pass of a text: the destination is limit columns by the line height
// rows, rows pitch bytes apart; the shadow pass is moved by (dx, dy). Every
// pixel is clipped to the destination.
struct FontTextTarget {
    uint8_t* buffer;
    int64_t pitch;
    int64_t columns;
    int64_t rows;
    int64_t dx;
    int64_t dy;
};
// Fills length pixels of a row of the pass from its start (the underline).
void font_fill_underline(const FontTextTarget& target, int64_t row, int64_t length, uint8_t color);
// A measure computed wide, saturated to the int range.
int font_clamp_measure(int64_t value);

// ---------------------------------------------------------------- seams
// Where both font kinds read their files and colours. By default files come
// from the data-file layer and colours from the colour tables; tests, fuzz
// targets and benchmarks install their own.

// Reads the whole file of that name into out; false when it cannot be read.
using FontFileReader = bool (*)(const char* name, std::vector<uint8_t>* out);
// Null restores the data-file layer.
void font_set_file_reader(FontFileReader reader);
bool font_read_file(const char* name, std::vector<uint8_t>* out);

struct FontColorProcs {
    // Palette index nearest to black (the shadow colour).
    int (*nearest_black)();
    // The colour's blend table: 16 rows of 256 bytes (rows 0 to 13 filled).
    const uint8_t* (*blend_acquire)(int color);
    void (*blend_release)(int color);
};
// Null restores the colour tables.
void font_set_color_procs(const FontColorProcs* procs);
const FontColorProcs& font_color_procs();

// Forgets every registered manager and the current font (tests only: the
// managers otherwise stay registered for the run).
void font_managers_clear();
