// Mouse: relative motion and two buttons from the host, scaled by the
// sensitivity, move a software cursor that stays on the screen; the button
// flags of each poll tell press (repeated every 250 ms while held), held and
// release. The cursor is drawn by composing the windows under it into a save
// buffer, laying its image over that and blitting the buffer to the screen.
#pragma once

#include <cstdint>

#include "platform/video/rect.h"

// Button flags of a poll.
constexpr int32_t kMouseLeftPressed = 0x01;
constexpr int32_t kMouseRightPressed = 0x02;
constexpr int32_t kMouseLeftHeld = 0x04;
constexpr int32_t kMouseRightHeld = 0x08;
constexpr int32_t kMouseLeftReleased = 0x10;
constexpr int32_t kMouseRightReleased = 0x20;

// Host buttons: 0x1 left, 0x2 right.
constexpr int32_t kMouseButtonLeft = 0x1;
constexpr int32_t kMouseButtonRight = 0x2;

// A held button is pressed again after this long.
constexpr uint32_t kMouseRepeatMs = 250;

// Reads the host and updates cursor and flags; only while the mouse is usable
// and the cursor shown.
void mouse_poll();
void mouse_apply_motion(int32_t dx, int32_t dy, int32_t buttons);
int32_t mouse_button_flags();
// The hotspot position.
void mouse_read_position(int32_t* x, int32_t* y);
// Puts the hotspot at x, y, clamped to the screen; does not redraw.
void mouse_move_to(int32_t x, int32_t y);
// Hotspot inside the inclusive rectangle; false while the mouse is not usable.
bool mouse_in_rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// The cursor image's rectangle meets the inclusive rectangle; false while not usable.
bool mouse_cursor_overlaps_rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// The image's inclusive screen rectangle.
void mouse_get_cursor_rect(Rect* rect);
void mouse_cursor_on();
void mouse_cursor_off();
bool mouse_is_hidden();
// The pixels stay the caller's. Null pixels install the built-in cursor. The
// hotspot keeps its screen position. -1 when no save buffer can be had.
int32_t mouse_set_cursor_image(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch,
                               int32_t hotspot_x, int32_t hotspot_y, int32_t transparent);
// Accepted only when 0 < factor < 2.
void mouse_set_speed_factor(double factor);
// For the movie player: unscaled motion added to a raw position, buttons 1
// left, 2 right; the cursor does not move.
void mouse_read_raw(int32_t* x, int32_t* y, int32_t* buttons);

// Input start and end (the mouse's part of input_init and input_exit).
// mouse_init: not usable and hidden, built-in cursor installed, host mouse
// acquired, then usable with the hotspot in the middle of the screen.
int32_t mouse_init();
void mouse_exit();
// Acquires (1) or releases (0) the host mouse.
void mouse_set_acquired(int32_t acquired);
