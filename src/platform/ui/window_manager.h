// Window manager: up to 50 windows, each with its own 8-bit buffer, in one
// bottom-to-top stacking order, addressed by id. Redrawing an area asks each
// window, bottom first, to copy only the parts that no window above it (and
// not the mouse cursor) covers; the cursor is drawn last. Also the start and
// end of the whole window system.
#pragma once

#include <cstdint>

#include "platform/video/rect.h"

struct Button;

constexpr int32_t kWindowMax = 50;

// Window flags.
constexpr uint32_t kWindowUseDefaults = 0x1;
constexpr uint32_t kWindowDontMoveTop = 0x2;
constexpr uint32_t kWindowOnTop = 0x4;
constexpr uint32_t kWindowHidden = 0x8;
constexpr uint32_t kWindowModal = 0x10;
constexpr uint32_t kWindowTransparent = 0x20;
constexpr uint32_t kWindowNoRaiseOnClick = 0x40;
constexpr uint32_t kWindowRaiseOnPress = 0x80;
constexpr uint32_t kWindowAlignX4 = 0x100;

// Colour words: below 256 a palette index; 256 the background colour in
// win_add and win_fill_rect; n × 256 system colour n.
constexpr int32_t kWindowBackgroundColour = 256;
constexpr int32_t kSystemColourCount = 6;

// Text flags of win_print_text above the font's own flags.
constexpr int32_t kWindowTextRedraw = 0x1000000;
constexpr int32_t kWindowTextNoFill = 0x2000000;
constexpr int32_t kWindowTextCutWidth = 0x4000000;

using WindowBlitProc = void (*)(const uint8_t* source, int32_t width, int32_t height,
                                int32_t source_pitch, uint8_t* destination,
                                int32_t destination_pitch);
using WindowSystemProc = int32_t (*)();
using WindowExitProc = void (*)();

// A window record; owned by the window manager, callers hold ids.
struct Window {
    int32_t id;
    uint32_t flags;
    Rect rect;
    int32_t width;
    int32_t height;
    int32_t colour;
    uint8_t* buffer;
    Button* buttons;
    Button* hovered_button;
    Button* pressed_button;
    void* menu_bar;
    WindowBlitProc blit;
};

// Results of win_init, and the other codes window_start has a message for
// (5, 6 and 7 are never produced by win_init; 8 ends the program silently).
constexpr int32_t kWinInitOk = 0;
constexpr int32_t kWinInitVideo = 1;
constexpr int32_t kWinInitMemory = 2;
constexpr int32_t kWinInitFonts = 3;
constexpr int32_t kWinInitTwice = 4;
constexpr int32_t kWinNotInitialised = 5;
constexpr int32_t kWinTooBigForMode = 6;
constexpr int32_t kWinDatabase = 7;
constexpr int32_t kWinQuietExit = 8;
constexpr int32_t kWinInitAnotherInstance = 9;
constexpr int32_t kWinInitNoTitle = 10;
constexpr int32_t kWinInitInput = 11;

int32_t win_init(WindowSystemProc video_start, WindowExitProc video_exit, int32_t flags);
void win_exit();

int32_t win_add(int32_t x, int32_t y, int32_t width, int32_t height, int32_t colour, int32_t flags);
void win_remove(int32_t id);
void win_move(int32_t id, int32_t x, int32_t y);
void win_show_and_raise(int32_t id);
void win_set_hidden(int32_t id);

void win_refresh(int32_t id);
// rect in window coordinates.
void win_refresh_rect(int32_t id, const Rect* rect);
// rect in screen coordinates: every window in the area, then the cursor.
void win_refresh_screen_rect(const Rect* rect);
// Draws the part of window that rect (screen coordinates) shows and no window
// above covers: to the screen when destination is null, else into
// destination, whose top-left is rect's top-left and pitch rect's width.
void win_draw_rect(Window* window, const Rect* rect, uint8_t* destination);
// Composes every window under the cursor rectangle into destination (pitch =
// the cursor rectangle's width), without the cursor.
void win_render_rect_to_buffer(uint8_t* destination);

uint8_t* win_get_buf(int32_t id);
int32_t win_get_width(int32_t id);
int32_t win_get_height(int32_t id);
int32_t win_get_rect(int32_t id, Rect* rect);
int32_t win_at_point(int32_t x, int32_t y);

// Drawing into a window's buffer, clipped to it.
void win_fill_rect(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, int32_t colour);
void win_draw_line(int32_t id, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t colour);
void win_print_text(int32_t id, const char* text, int32_t width, int32_t x, int32_t y,
                    int32_t flags);
void win_draw_frame(int32_t id);

// ---------------------------------------------------------------- for the window-system modules

bool win_initialised();
// The window with that id, or null.
Window* win_window(int32_t id);
// The stacking order: index 0 (window 0) at the bottom.
int32_t win_window_count();
Window* win_window_at(int32_t index);
// A colour word resolved to a palette index (bits above 0xFFFF kept).
int32_t win_resolve_colour(int32_t colour);
