// Anti-aliased fonts: "font0.aaf" to "font9.aaf", offered as font numbers 100
// to 109 through their font manager. Each glyph pixel is a level that blends
// the text colour into the pixel below through the colour's blend table.
#pragma once

#include <cstdint>

#include "platform/text/font_manager.h"

constexpr int kAafFontCount = 10;
constexpr int kAafFirstFont = 100;
constexpr int kAafLastFont = 110;  // 110 has no font
// Glyph levels select blend rows 0 to 13; higher rows are not filled.
constexpr int kAafMaxLevel = 13;

// Loads the ten files; -1 when none loaded. Game start-up then registers
// font_aaf_manager and selects a font.
int font_aaf_init();
void font_aaf_exit();
int aaf_load(int file_number);

// The manager's operations; all return 0 and draw nothing until font_aaf_init
// has loaded a font.
void aaf_set_font(int font);
void aaf_draw(uint8_t* buffer, const char* text, int limit, int pitch, int color);
int aaf_line_height();
int aaf_string_width(const char* text);
int aaf_char_width(int ch);
int aaf_mono_width(const char* text);
int aaf_spacing();
int aaf_buffer_size(const char* text);
int aaf_max_width();

// The anti-aliased font manager (fonts 100 to 110).
extern const FontManager font_aaf_manager;
