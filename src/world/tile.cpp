/*
 * Converts between tiles, squares and screen pixels for one movable view, and walks, measures and
 * draws lines on the hex grid. tile_init must run first: it fills the grid sizes, the neighbour
 * offsets and the hex mask, then centres the view and derives the limits from it. tile_set_center
 * is the one place that changes the view, and the conversions read it, so a screen position holds
 * only until the next successful centring. Redraw requests pass the switch and the hold count
 * before they reach the refresh procedure chosen by tile_init.
 */
#include "world/tile.h"

#include <strings.h>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "world/gconfig.h"
#include "world/tile_draw.h"

int tile_neighbour_offsets[2][6];
uint8_t tile_hex_mask[16][32];
int tile_center_tile = 0;

namespace {

// Grid parameters, set once by tile_init.
struct Grid {
    int32_t* squares[kElevationCount] = {};
    int square_width = kSquareGridWidth;
    int square_height = kSquareGridHeight;
    int square_size = kSquareGridSize;
    int hex_width = kTileGridWidth;
    int hex_height = kTileGridHeight;
    int hex_size = kTileGridSize;
    unsigned char* buffer = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
    TileBlitProc blit = nullptr;
    // Both corners are inclusive, so this start value is an empty rectangle.
    Rect rect = {0, 0, -1, -1};
};

// The view: which tile sits where in the map window.
struct View {
    int cr = 0;  // centre row
    int cc = 0;  // even reversed column of the centre
    int cx = 0;  // screen position of the reference point
    int cy = 0;
    int sc = 0;   // reversed square column of the square origin
    int sr = 0;   // square row of the square origin
    int sqx = 0;  // screen position of the square reference point
    int sqy = 0;
};

// All four bounds are exclusive. left and right are reversed columns (hex_width - 1 - column), top
// and bottom are rows.
struct Limits {
    bool set = false;
    int left = 0, right = 0, top = 0, bottom = 0;
};

Grid grid;
View view;
Limits limits;
bool scroll_limit = true;
bool scroll_blocking = true;
bool redraw = true;
// While above 0 no redraw happens, whatever the switch says.
int redraw_holds = 0;
// Null until tile_init has chosen one; redraw requests do nothing before that.
TileRefreshProc refresh_proc = nullptr;
TileWorldProcs world;

// Division rounding toward minus infinity.
int64_t floor_div(int64_t a, int64_t b) {
    int64_t q = a / b;
    // -1 / 12 truncates to 0 with remainder -1, so q becomes -1. Plain division would give points
    // above or left of the reference a negative remainder, which tile_screen_to_row_column would
    // then use as a mask index.
    if (a % b != 0 && ((a < 0) != (b < 0))) --q;
    return q;
}

int sign(int value) {
    return (value > 0) - (value < 0);
}

bool on_grid(int tile) {
    return tile >= 0 && tile < grid.hex_size;
}

int tile_row(int tile) {
    return tile / grid.hex_width;
}
int tile_column(int tile) {
    return tile % grid.hex_width;
}

// The outermost ring of tiles. Walks stop here because a further offset could leave the grid or
// wrap into the next row.
bool on_border(int tile) {
    int row = tile_row(tile);
    int column = tile_column(tile);
    return row == 0 || row == grid.hex_height - 1 || column == 0 || column == grid.hex_width - 1;
}

// Neighbouring columns are staggered, so one direction needs two offsets. With 200 columns,
// direction 0 is -1 from an even column and -201 from an odd one; both move 16 pixels right and 12
// up on screen.
void build_neighbour_offsets() {
    const int w = grid.hex_width;
    const int even[6] = {-1, w - 1, w, w + 1, 1, -w};
    const int odd[6] = {-w - 1, -1, w, 1, 1 - w, -w};
    for (int d = 0; d < 6; ++d) {
        tile_neighbour_offsets[0][d] = even[d];
        tile_neighbour_offsets[1][d] = odd[d];
    }
}

// Cuts the corners off the box. In row 0 only column 16 stays with the hex, in row 1 columns 12 to
// 20, and rows 4 to 11 belong to it whole.
uint8_t hex_mask_value(int r, int c) {
    if (r <= 3 && c < 16 - 4 * r) return 1;
    if (r <= 3 && c >= 16 && 4 * (c - 16) > 16 * r) return 2;
    if (r >= 12 && c < 16 && 4 * c <= 16 * (r - 12)) return 3;
    if (r >= 12 && c >= 16 && 64 - 4 * (c - 16) <= 16 * (r - 12)) return 4;
    return 0;
}

void build_hex_mask() {
    for (int r = 0; r < 16; ++r) {
        for (int c = 0; c < 32; ++c) tile_hex_mask[r][c] = hex_mask_value(r, c);
    }
}

int current_elevation() {
    return world.current_elevation ? world.current_elevation() : 0;
}

// Centre of a tile's box; the origin's box centre for a tile off the grid.
void tile_centre(int tile, int* x, int* y) {
    int tx = 0;
    int ty = 0;
    tile_to_screen(tile, &tx, &ty, 0);
    *x = tx + 16;
    *y = ty + 8;
}

// Steps a Bresenham line from (x, y) toward (x1, y1), calling visit(x, y) at
// every point until it returns true; with stop_at_end the walk also ends at
// the end point, otherwise it goes on along the same slope.
template <typename Visit>
void walk_line(int x, int y, int x1, int y1, bool stop_at_end, Visit visit) {
    const int sx = sign(x1 - x);
    const int sy = sign(y1 - y);
    const int ax = 2 * std::abs(x1 - x);
    const int ay = 2 * std::abs(y1 - y);
    // The longer axis advances on every step, and d decides when the shorter one follows. From (0,
    // 0) to (4, 2), d starts at 0 and the points are (0, 0), (1, 1), (2, 1), (3, 2), (4, 2).
    if (ax > ay) {
        int d = ay - ax / 2;
        for (;;) {
            if (visit(x, y)) return;
            if (stop_at_end && x == x1) return;
            if (d >= 0) {
                y += sy;
                d -= ax;
            }
            x += sx;
            d += ay;
        }
    }
    // Equal points also come here with both signs 0: the walk then ends after one visit if
    // stop_at_end is set, and otherwise ends only when visit returns true.
    int d = ax - ay / 2;
    for (;;) {
        if (visit(x, y)) return;
        if (stop_at_end && y == y1) return;
        if (d >= 0) {
            x += sx;
            d -= ay;
        }
        y += sy;
        d += ax;
    }
}

bool scroll_limit_refuses(int tile) {
    if (world.player_tile == nullptr) return false;
    int px = 0, py = 0, nx = 0, ny = 0;
    if (tile_to_screen(world.player_tile(), &px, &py, 0) != 0) return false;
    tile_to_screen(tile, &nx, &ny, 0);
    const int far_x = std::abs(px - nx);
    const int far_y = std::abs(py - ny);
    // A tile beyond 480 or 400 pixels is refused only if it is farther from the player than the
    // present view on some axis. A view that is already too far away can therefore still move
    // back.
    const bool farther = far_x > std::abs(px - view.cx) || far_y > std::abs(py - view.cy);
    return farther && (far_x >= 480 || far_y >= 400);
}

bool scroll_blocked(int tile) {
    return world.scroll_blocker_at != nullptr && world.scroll_blocker_at(tile, current_elevation());
}

bool outside_limits(int row, int v) {
    // Before compute_limits has run, every tile passes.
    if (!limits.set) return false;
    return !(limits.left < v && v < limits.right && limits.top < row && row < limits.bottom);
}

// Reads the view, so it must follow the first centring. Probing 320 pixels left of the window and
// 240 above and below it gives the margins: a 200 x 200 grid in a 640 x 380 window yields left 42,
// right 156, top 44, bottom 155, so reversed columns 43 to 155 and rows 45 to 154 can be centred.
void compute_limits() {
    const int t1 = tile_from_screen(-320, grid.height + 240, 0);
    const int t2 = tile_from_screen(-320, -240, 0);
    int left = std::abs(grid.hex_width - 1 - t1 % grid.hex_width - view.cc) + 6;
    const int right = grid.hex_width - left - 1;
    const int top = std::abs(view.cr - t2 / grid.hex_width) + 7;
    const int bottom = grid.hex_height - top - 1;
    if (left % 2 == 0) left += 1;
    if (right % 2 == 0) left -= 1;
    limits = {true, left, right, top, bottom};
}

}  // namespace

// ------------------------------------------------------------- conversions

int tile_to_screen(int tile, int* x, int* y, int elevation) {
    // x and y stay untouched for a tile off the grid; several callers preset them to 0 and rely on
    // that.
    if (!on_grid(tile)) return -1;
    const int row = tile_row(tile);
    const int v = grid.hex_width - 1 - tile_column(tile);
    // view.cc is even, so the odd term depends on v alone. One row moves (16, 12) and two reversed
    // columns move (48, -12), while an odd column lies 32 pixels right of the even one before it,
    // at the same height.
    const int dv = v - view.cc;
    const int odd = v & 1;
    *x = view.cx + 24 * dv + 16 * (row - view.cr) + 8 * odd;
    *y = view.cy - 6 * dv + 12 * (row - view.cr) + 6 * odd;
    return 0;
}

void tile_screen_to_row_column(int x, int y, int elevation, int* row_out, int* column_out) {
    // q counts rows of 12 pixels, and each shifts the hexes 16 pixels sideways, which dx takes
    // back. The point 10 left of and 3 above the reference gives q = -1, dy = 9 and dx = 6: row cr
    // - 1, column cc.
    const int64_t q = floor_div(int64_t{y} - view.cy, 12);
    const int64_t dy = int64_t{y} - view.cy - 12 * q;
    const int64_t dx = int64_t{x} - 16 * q - view.cx;
    // 64 pixels to the right at one height are two reversed columns and one row further, so p
    // counts in both.
    const int64_t p = floor_div(dx, 64);
    int64_t e = dx - 64 * p;
    int64_t row = view.cr + p + q;
    int64_t v = view.cc + 2 * p;
    if (e >= 32) {
        v += 1;
        e -= 32;
    }
    switch (tile_hex_mask[dy][e]) {
        case 1:
            row -= 1;
            break;
        case 2:
            v += 1;
            // The hex up-right of an even reversed column lies one row less; from an odd one it is
            // in the same row. v has already moved on here, so the test sees the new parity.
            if (v % 2 != 0) row -= 1;
            break;
        case 3:
            v -= 1;
            if (v % 2 == 0) row += 1;
            break;
        case 4:
            row += 1;
            break;
        default:
            break;
    }
    const int64_t column = grid.hex_width - 1 - v;
    *row_out = static_cast<int>(std::clamp<int64_t>(row, INT32_MIN / 2, INT32_MAX / 2));
    *column_out = static_cast<int>(std::clamp<int64_t>(column, INT32_MIN / 2, INT32_MAX / 2));
}

int tile_from_screen(int x, int y, int elevation) {
    int row = 0;
    int column = 0;
    tile_screen_to_row_column(x, y, elevation, &row, &column);
    // The column needs its own test: row 5, column 200 would otherwise become tile 1200, which is
    // row 6, column 0.
    if (column < 0 || column >= grid.hex_width || row < 0 || row >= grid.hex_height) return -1;
    return row * grid.hex_width + column;
}

// Gives the place of the square's roof; its floor is drawn 96 pixels lower.
int tile_square_to_screen(int square, int* x, int* y) {
    if (square < 0 || square >= grid.square_size) return -1;
    const int u = grid.square_width - 1 - square % grid.square_width - view.sc;
    const int r = square / grid.square_width - view.sr;
    *x = view.sqx + 48 * u + 32 * r;
    *y = view.sqy - 12 * u + 24 * r - 96;
    return 0;
}

namespace {

void screen_to_square(int x, int y, int64_t b_offset, int* column, int* row) {
    const int64_t sx = int64_t{x} - view.sqx;
    const int64_t b = 4 * (int64_t{y} - view.sqy) + b_offset;
    // Solves the two equations of tile_square_to_screen. With x = 48u + 32r and y = -12u + 24r, 3x
    // - 4y is 192u and x + 4y is 128r, so each division isolates one coordinate.
    const int64_t p = floor_div(3 * sx - b, 192);
    const int64_t q = floor_div(sx + b, 128);
    *column = static_cast<int>(grid.square_width - 1 - (p + view.sc));
    *row = static_cast<int>(q + view.sr);
}

}  // namespace

void tile_screen_to_floor_square(int x, int y, int elevation, int* column, int* row) {
    screen_to_square(x, y, -48, column, row);
}

void tile_screen_to_roof_square(int x, int y, int elevation, int* column, int* row) {
    // 336 is the floor's -48 plus 4 * 96, for the height of the roof above the floor.
    screen_to_square(x, y, 336, column, row);
}

int tile_screen_to_square(int x, int y, int elevation) {
    int column = 0;
    int row = 0;
    tile_screen_to_floor_square(x, y, elevation, &column, &row);
    if (column < 0 || column >= grid.square_width || row < 0 || row >= grid.square_height) {
        return -1;
    }
    return row * grid.square_width + column;
}

// ---------------------------------------------------------- hex operations

int tile_step(int tile, int direction, int n) {
    // An unknown direction has no neighbour offset: the tile stays.
    if (direction < 0 || direction >= kRotationCount) return tile;
    for (int i = 0; i < n; ++i) {
        // The border is tested before the step, so a walk ends on the border tile, and one that
        // starts there does not move.
        if (on_grid(tile) && on_border(tile)) break;
        // Each step changes parity in most directions, so it is read again every time: from 20100,
        // two steps in direction 0 go to 20099 and then 19898.
        tile += tile_neighbour_offsets[tile_column(tile) & 1][direction];
    }
    return tile;
}

int tile_direction_to(int from, int to) {
    int fx = 0, fy = 0, tx = 0, ty = 0;
    tile_to_screen(from, &fx, &fy, 0);
    tile_to_screen(to, &tx, &ty, 0);
    // Straight up counts as 0 and straight down as 2; equal tiles also give 2.
    if (tx == fx) return ty < fy ? 0 : 2;
    const int angle = static_cast<int>(std::atan2(fy - ty, tx - fx) * 180.0 / M_PI);
    // Turns the counterclockwise angle into a clockwise heading from straight up, 60 degrees per
    // direction. 16 right and 12 up is 36 degrees, heading 54, direction 0; straight left is 180,
    // heading 270, direction 4.
    int heading = 90 - angle;
    if (heading < 0) heading += 360;
    const int direction = heading / 60;
    return direction > 5 ? 5 : direction;
}

// The greedy walk toward b (one neighbour per step in the direction of b on
// screen) takes the shortest hex path on an unbounded grid; near the grid's
// edge it could step off the grid. The same count comes from the hexes' axial
// coordinates (column q, s = row - ceil(q / 2)), read without leaving the grid.
int tile_hex_distance(int a, int b) {
    if (!on_grid(a) || !on_grid(b)) return 9999;
    const int qa = tile_column(a);
    const int qb = tile_column(b);
    // Adding 1 before halving rounds up. From row 100, column 100 to row 100, column 102, s goes
    // from 50 to 49, so dq = 2, ds = -1 and the distance is (2 + 1 + 1) / 2 = 2.
    const int sa = tile_row(a) - (qa + 1) / 2;
    const int sb = tile_row(b) - (qb + 1) / 2;
    const int dq = qb - qa;
    const int ds = sb - sa;
    return (std::abs(dq) + std::abs(ds) + std::abs(dq + ds)) / 2;
}

// Fills tiles with the hexes under the line between the two centres, a first, and returns how many
// entries count. If n runs out before b, the result is n and b is missing; equal tiles on the grid
// give two entries.
int tile_hex_line(int a, int b, int* tiles, int n) {
    if (n <= 1) return 0;
    tiles[0] = a;
    int k = 1;
    int x = 0, y = 0, x1 = 0, y1 = 0;
    tile_centre(a, &x, &y);
    tile_centre(b, &x1, &y1);
    int result = 0;
    walk_line(x, y, x1, y1, true, [&](int px, int py) {
        const int t = tile_from_screen(px, py, 0);
        // Written before it is known whether the tile counts; k moves on only for a new one, and
        // stays below n while the walk runs.
        tiles[k] = t;
        if (t == b) {
            result = k + 1;
            return true;
        }
        // Comparing with the last two entries keeps a line along the edge between two hexes from
        // listing them in turn again and again.
        if (t != tiles[k - 1] && (k == 1 || t != tiles[k - 2])) {
            ++k;
            if (k == n) {
                result = n;
                return true;
            }
        }
        result = k;
        return false;
    });
    return result;
}

int tile_along_line(int a, int b, int n) {
    if (n < 1 || a == b) return a;
    // Without two tiles on the grid there is no line to walk.
    if (!on_grid(a) || !on_grid(b)) return a;
    int x = 0, y = 0, x1 = 0, y1 = 0;
    tile_centre(a, &x, &y);
    tile_centre(b, &x1, &y1);
    int previous = a;
    int count = 0;
    // The line runs on past b, and ends after n new tiles or at the first border tile it enters.
    walk_line(x, y, x1, y1, false, [&](int px, int py) {
        const int t = tile_from_screen(px, py, 0);
        // The pixels of a itself return here, so a start on the border does not end the walk at
        // once.
        if (t == previous) return false;
        if (t == -1) return true;  // left the grid: the last tile on it is the end
        previous = t;
        ++count;
        return count >= n || on_border(t);
    });
    return previous;
}

bool tile_is_above_x_line(int a, int b) {
    int xa = 0, ya = 0, xb = 0, yb = 0;
    tile_to_screen(a, &xa, &ya, 0);
    tile_to_screen(b, &xb, &yb, 0);
    // True when b lies on or above the line through a that rises 1 pixel for every 4 to the right,
    // the direction of a row of squares: 48 right and 12 up gives 48 >= 48.
    return static_cast<double>(yb - ya) * -4.0 >= static_cast<double>(xb - xa);
}

bool tile_is_left_of_y_line(int a, int b) {
    int xa = 0, ya = 0, xb = 0, yb = 0;
    tile_to_screen(a, &xa, &ya, 0);
    tile_to_screen(b, &xb, &yb, 0);
    // The same test for the other square axis, which falls 3 pixels for every 4 to the right: 32
    // right and 24 down gives 32 >= 32. True when b is on that line or left of it.
    return static_cast<double>(yb - ya) * 4.0 / 3.0 >= static_cast<double>(xb - xa);
}

// -------------------------------------------------------------------- view

int tile_init(int32_t* squares[kElevationCount], int square_width, int square_height, int hex_width,
              int hex_height, unsigned char* buffer, int width, int height, int pitch,
              TileBlitProc blit, const TileWorldProcs* procs) {
    // Only the pointers are kept, so the caller's square arrays must outlive their use here.
    for (int e = 0; e < kElevationCount; ++e) grid.squares[e] = squares ? squares[e] : nullptr;
    grid.square_width = square_width;
    grid.square_height = square_height;
    grid.square_size = square_width * square_height;
    grid.hex_width = hex_width;
    grid.hex_height = hex_height;
    grid.hex_size = hex_width * hex_height;
    grid.buffer = buffer;
    grid.width = width;
    grid.height = height;
    grid.pitch = pitch;
    grid.blit = blit;
    grid.rect = {0, 0, width - 1, height - 1};
    world = procs ? *procs : TileWorldProcs{};
    build_neighbour_offsets();
    build_hex_mask();

    // Limits from an earlier call would judge the first centring, so they are switched off until
    // the new view is there to compute them from.
    limits.set = false;
    tile_set_center(grid.hex_width * (grid.hex_height / 2) + grid.hex_width / 2,
                    kTileCenterIgnoreLimits);
    compute_limits();
    refresh_proc = tile_refresh_game;
    char* executable = nullptr;
    if (config_get_string(&game_config, "system", "executable", &executable) &&
        strcasecmp(executable, "mapper") == 0) {
        refresh_proc = tile_refresh_mapper;
    }
    return 0;
}

// Every test comes before the first write, so a refused call returns -1 with the view unchanged.
int tile_set_center(int tile, int flags) {
    if (!on_grid(tile)) return -1;
    const bool checks = (flags & kTileCenterIgnoreLimits) == 0;
    if (checks && scroll_limit && scroll_limit_refuses(tile)) return -1;
    if (checks && scroll_blocking && scroll_blocked(tile)) return -1;

    const int row = tile_row(tile);
    const int v = grid.hex_width - 1 - tile_column(tile);
    // kTileCenterIgnoreLimits does not skip this test, only the two above.
    if (outside_limits(row, v)) return -1;

    view.cr = row;
    view.cc = v;
    view.cx = (grid.width - 32) / 2;
    view.cy = (grid.height - 16) / 2;
    // The reference column must be even. For v = 99 in a window 640 wide, cc becomes 98 and cx
    // goes from 304 to 272; tile_to_screen adds 24 + 8 and puts the tile back at 304.
    if (v & 1) {
        view.cc = v - 1;
        view.cx -= 32;
    }
    view.sqx = view.cx - 16;
    view.sqy = view.cy - 2;
    view.sc = view.cc / 2;
    view.sr = view.cr / 2;
    // A square spans two hex rows, so for an odd row the square origin belongs to the row before,
    // 16 pixels left and 12 up.
    if (view.cr & 1) {
        view.sqx = view.cx - 32;
        view.sqy = view.cy - 14;
    }

    tile_center_tile = tile;
    if (flags & kTileCenterRedraw) tile_redraw_all();
    return 0;
}

int tile_scroll_center_to(int tile, int flags) {
    if (tile == tile_center_tile) return -1;
    const int old_center = tile_center_tile;
    int line[200];
    const int count = tile_hex_line(old_center, tile, line, 200);
    if (count == 0) return -1;
    // Entry 0 is the old centre. Each further tile is centred with flags 0, so all the scroll
    // tests apply on the way and nothing is drawn.
    int i = 1;
    while (i < count && tile_set_center(line[i], 0) == 0) ++i;
    // Without the flag the view stays at the last accepted tile, and the result is 0 even if the
    // first step was refused.
    if ((flags & kTileScrollAllOrNothing) && i < count) {
        tile_set_center(old_center, 0);
        return -1;
    }
    if (flags & kTileScrollRedraw) tile_redraw_all();
    return 0;
}

void tile_scroll_limit_on() {
    scroll_limit = true;
}
void tile_scroll_limit_off() {
    scroll_limit = false;
}
bool tile_scroll_limit_enabled() {
    return scroll_limit;
}
void tile_scroll_blocking_on() {
    scroll_blocking = true;
}
void tile_scroll_blocking_off() {
    scroll_blocking = false;
}
bool tile_scroll_blocking_enabled() {
    return scroll_blocking;
}

// ------------------------------------------------------------ map window

unsigned char* tile_window_buffer() {
    return grid.buffer;
}
int tile_window_width() {
    return grid.width;
}
int tile_window_height() {
    return grid.height;
}
int tile_window_pitch() {
    return grid.pitch;
}
const Rect* tile_window_rect() {
    return &grid.rect;
}
void tile_window_blit(const Rect* rect) {
    if (grid.blit != nullptr) grid.blit(rect);
}
int32_t* tile_squares(int elevation) {
    if (elevation < 0 || elevation >= kElevationCount) return nullptr;
    return grid.squares[elevation];
}
int tile_current_elevation() {
    return current_elevation();
}

// ------------------------------------------------------------------ redraw

void tile_redraw_on() {
    redraw = true;
}
void tile_redraw_off() {
    redraw = false;
}

void tile_redraw_hold() {
    ++redraw_holds;
}

void tile_redraw_release() {
    // An unmatched release is ignored, so it cannot cancel a later hold.
    if (redraw_holds > 0) --redraw_holds;
}

void tile_redraw_all() {
    if (redraw && redraw_holds == 0 && refresh_proc != nullptr) {
        refresh_proc(&grid.rect, current_elevation());
    }
}

void tile_redraw_rect(const Rect* rect, int elevation) {
    if (!redraw || redraw_holds > 0 || refresh_proc == nullptr || rect == nullptr) return;
    // A change on an elevation that is not shown needs no drawing.
    if (elevation != current_elevation()) return;
    refresh_proc(rect, elevation);
}
