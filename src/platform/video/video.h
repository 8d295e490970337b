// Video modes and screen output over the host display: the mode table, the
// 8-bit mode with its palette, and the screen procedures that everything above
// draws through. Nothing is drawn while the application is inactive.
#pragma once

#include <cstdint>

#include "platform/video/rect.h"

// Window blit and cursor blit: copies a width × height block from source
// (pitch bytes per row; source height unused by 8-bit modes), starting at
// (source x, source y), to the screen at (destination x, destination y).
using VideoBlitProc = int32_t (*)(const uint8_t* source, int32_t source_pitch,
                                  int32_t source_height, int32_t source_x, int32_t source_y,
                                  int32_t width, int32_t height, int32_t destination_x,
                                  int32_t destination_y);
// As VideoBlitProc, leaving out pixels of the transparent colour.
using VideoBlitTransProc = int32_t (*)(const uint8_t* source, int32_t source_pitch,
                                       int32_t source_height, int32_t source_x, int32_t source_y,
                                       int32_t width, int32_t height, int32_t destination_x,
                                       int32_t destination_y, uint8_t transparent);
using VideoClearProc = void (*)();

// The screen procedures of the current mode (null before the first mode).
struct VideoScreenProcs {
    VideoBlitProc window_blit;
    VideoBlitProc cursor_blit;
    VideoBlitTransProc cursor_blit_trans;  // null for 8-bit modes
    VideoClearProc clear;
};
const VideoScreenProcs& video_screen_procs();
// Redirects them (the screendump draws the screen into a buffer this way).
void video_set_screen_procs(const VideoScreenProcs& procs);

// {0, 0, width − 1, height − 1} of the current mode.
const Rect& video_screen_rect();

// The mode table, indexed by mode number; starting modes 2, 4, 6, 8 and 10 fails.
struct VideoMode {
    int32_t (*start)();
    int32_t width;
    int32_t height;
};
constexpr int32_t kVideoModeCount = 12;
// Null for an index outside the table.
const VideoMode* video_mode(int32_t index);

int32_t video_start(int32_t width, int32_t height, int32_t bits);
int32_t video_set_mode(int32_t width, int32_t height, int32_t bits);
void video_release();
// Six-bit components, 256 × {red, green, blue}.
void video_set_palette(const uint8_t* palette);
void video_set_palette_range(const uint8_t* colours, int32_t first, int32_t count);
void video_clear_screen();
int32_t video_blit_8(const uint8_t* source, int32_t source_pitch, int32_t source_height,
                     int32_t source_x, int32_t source_y, int32_t width, int32_t height,
                     int32_t destination_x, int32_t destination_y);
void video_clear_8();
