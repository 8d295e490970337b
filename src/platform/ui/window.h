// The window system's start and end as the game uses them, and wrapped text:
// measuring and breaking text with the current font and printing it into
// window buffers left, right or centre aligned. A small text state (colour and
// font) serves the movie subtitles.
#pragma once

#include <cstdint>

constexpr int32_t kWindowLineBreaksMax = 64;
constexpr int32_t kWindowTextFont = 100;

constexpr int32_t kWindowAlignLeft = 0;
constexpr int32_t kWindowAlignRight = 1;
constexpr int32_t kWindowAlignCentre = 2;

// Starts the window system in a mode of the video mode table, or shows the
// reason in an error box and ends the process with exit code 1.
void window_start(int32_t mode, int32_t flags);
void window_exit();
int32_t window_get_width();
int32_t window_get_height();
// Plays the next step of the current movie; always 1.
int32_t window_movie_step();
// The interpreter's screen-update hook: -1 before the window system starts.
int32_t window_refresh_current();
// Components 0..1 (clamped) into the text colour; returns 1.
int32_t window_set_text_color(float red, float green, float blue);
// The palette index of the text colour.
int32_t window_get_text_color();
int32_t window_set_font(int32_t font);
int32_t window_get_font();

// Fills offsets (64 entries) with where each line of text starts, the text's
// length last; count is the number of entries set. -1 when the width is below
// the widest character, more than 63 lines would be needed or the text is too
// long for 16-bit offsets.
int32_t window_line_breaks(const char* text, int32_t width, int16_t* offsets, int16_t* count);
// Splits text into lines of at most width pixels (the first line starts at
// start_width); a word wider than a line is broken inside. The array and
// every line come from the exit-on-failure layer (free them with
// window_free_lines). Null and count 0 for a null or empty text.
char** window_split_lines(const char* text, int32_t width, int32_t start_width, int32_t* count);
void window_free_lines(char** lines, int32_t count);
void window_print_line(int32_t window_id, const char* text, int32_t max_chars, int32_t field_width,
                       int32_t bottom, int32_t x, int32_t y, int32_t flags, int32_t alignment);
void window_print_wrapped(int32_t window_id, const char* text, int32_t width, int32_t height,
                          int32_t x, int32_t y, int32_t flags, int32_t alignment);
