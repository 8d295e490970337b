// Hex and square grid geometry: tile, square and screen conversions in the
// map window, neighbours, directions, distances and lines on the hex grid, and
// the view centre with its scroll limit, scroll blocking and limit rectangle.
//
// Tiles are row * 200 + column on a 200 x 200 hex grid (-1 is no tile);
// hex columns grow toward the left of the screen. Squares are row * 100 +
// column on the 100 x 100 floor/roof grid. Directions 0..5 run clockwise from
// up-right. A hex's screen box is 32 x 16 pixels.
#pragma once

#include <cstdint>

#include "platform/video/rect.h"

// Copies a rectangle of the map window to the screen.
using TileBlitProc = void (*)(const Rect* rect);
// Redraws a rectangle of the map window for an elevation (the tile drawing).
using TileRefreshProc = void (*)(const Rect* rect, int elevation);

// What the view needs from the modules that build on it: the player object's
// tile, the object layer's scroll-blocker test and the current elevation of
// the map. A null entry means the module is not there: there is no player
// (the scroll limit test is skipped), no tile blocks scrolling, elevation is 0.
struct TileWorldProcs {
    int (*player_tile)() = nullptr;
    bool (*scroll_blocker_at)(int tile, int elevation) = nullptr;
    int (*current_elevation)() = nullptr;
};

constexpr int kTileGridWidth = 200;
constexpr int kTileGridHeight = 200;
constexpr int kTileGridSize = kTileGridWidth * kTileGridHeight;
constexpr int kSquareGridWidth = 100;
constexpr int kSquareGridHeight = 100;
constexpr int kSquareGridSize = kSquareGridWidth * kSquareGridHeight;
constexpr int kElevationCount = 3;
constexpr int kRotationCount = 6;

// tile_set_center flags.
constexpr int kTileCenterRedraw = 0x1;
constexpr int kTileCenterIgnoreLimits = 0x2;
// tile_scroll_center_to flags.
constexpr int kTileScrollAllOrNothing = 0x1;
constexpr int kTileScrollRedraw = 0x2;

// Neighbour offsets by column parity (even, odd) and direction.
extern int tile_neighbour_offsets[2][6];
// Which part of a hex's 32 x 16 box belongs to a neighbour: 0 the hex itself,
// 1 up-left, 2 up-right, 3 down-left, 4 down-right.
extern uint8_t tile_hex_mask[16][32];
// The tile in the middle of the map window.
extern int tile_center_tile;

// Conversions (the elevation is accepted for symmetry; all elevations share
// one screen geometry).
int tile_to_screen(int tile, int* x, int* y, int elevation);
int tile_from_screen(int x, int y, int elevation);
// The hex row and column under a screen point, also where they lie off the
// grid (outside 0..199).
void tile_screen_to_row_column(int x, int y, int elevation, int* row, int* column);
int tile_square_to_screen(int square, int* x, int* y);
void tile_screen_to_floor_square(int x, int y, int elevation, int* column, int* row);
void tile_screen_to_roof_square(int x, int y, int elevation, int* column, int* row);
int tile_screen_to_square(int x, int y, int elevation);

// Hex operations.
int tile_step(int tile, int direction, int n);
int tile_direction_to(int from, int to);
int tile_hex_distance(int a, int b);
int tile_hex_line(int a, int b, int* tiles, int n);
int tile_along_line(int a, int b, int n);
bool tile_is_above_x_line(int a, int b);
bool tile_is_left_of_y_line(int a, int b);

// View.
int tile_init(int32_t* squares[kElevationCount], int square_width, int square_height, int hex_width,
              int hex_height, unsigned char* buffer, int width, int height, int pitch,
              TileBlitProc blit, const TileWorldProcs* procs = nullptr);
int tile_set_center(int tile, int flags);
int tile_scroll_center_to(int tile, int flags);
void tile_scroll_limit_on();
void tile_scroll_limit_off();
bool tile_scroll_limit_enabled();
void tile_scroll_blocking_on();
void tile_scroll_blocking_off();
bool tile_scroll_blocking_enabled();

// The map window and square arrays given to tile_init, for the tile drawing.
unsigned char* tile_window_buffer();
int tile_window_width();
int tile_window_height();
int tile_window_pitch();
const Rect* tile_window_rect();
// Passes a rectangle to the window's blit procedure (nothing without one).
void tile_window_blit(const Rect* rect);
// The square words of an elevation (null outside 0..2 or before tile_init).
int32_t* tile_squares(int elevation);
// The current elevation of the map.
int tile_current_elevation();

// Redraw switch and refresh requests of the map window. The refresh procedure
// is tile_refresh_game, or tile_refresh_mapper when the configuration's
// system executable is "mapper".
void tile_redraw_on();
void tile_redraw_off();
void tile_redraw_all();
// Holds back every redraw until the matching release, leaving the switch as
// it is: for work that ends with a redraw of its own. Holds nest.
void tile_redraw_hold();
void tile_redraw_release();
void tile_redraw_rect(const Rect* rect, int elevation);
