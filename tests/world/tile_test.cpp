/*
 * Exercises the tile module's geometry and view control without a real map: conversions between
 * tiles, squares and screen pixels, steps, distances and lines on the hex grid, limits on the
 * view's centre, and redraw requests. The fixture hands tile_init its own squares, a 640 x 380
 * buffer and a recording blit procedure, so a test can read back both pixels and refreshed
 * rectangles. Player, blocker and elevation come from file-level variables that the callbacks
 * return. The fixture does not reset these, so a test that changes one restores it at its end.
 * Expected distances are computed independently, by a breadth-first search and by a greedy walk.
 */
#include "world/tile.h"

#include "world/gconfig.h"
#include "support/scope_exit.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <queue>
#include <random>
#include <vector>

namespace {

// Window size in pixels. Rectangles are inclusive, so the whole window is 0, 0 to 639, 379.
constexpr int kWidth = 640;
constexpr int kHeight = 380;

// A value of -1 means there is no player or no blocker, since no tile on the grid has that number.
int fake_player_tile = -1;
int fake_blocker_tile = -1;

int fake_elevation = 0;
// Grows across init calls and tests; a test clears it just before the requests it wants to count.
std::vector<std::array<int, 5>> refreshes;  // x0, y0, x1, y1, elevation

int player_tile() {
    return fake_player_tile;
}
int elevation() {
    return fake_elevation;
}
// The blit procedure: what the refresh hands on to the screen.
void record_blit(const Rect* r) {
    // The rectangle carries no elevation, so the fifth number is the one current at the time of
    // the call, not the one requested. A request for the wrong elevation that got through would
    // therefore show up as an extra entry, not as a different fifth number.
    refreshes.push_back({r->x0, r->y0, r->x1, r->y1, fake_elevation});
}
// Ignores the elevation, so the blocker stands on its tile at every level.
bool blocker_at(int tile, int elevation) {
    return tile == fake_blocker_tile;
}

class TileTest : public ::testing::Test {
  protected:
    // Redraws are on as after start-up, whatever a game run left behind.
    void SetUp() override {
        tile_redraw_on();
        init(nullptr);
    }

    void TearDown() override {
        // Replaces the registered squares, buffer and blit procedure with nulls before the
        // fixture's arrays are destroyed, so the tile module is not left pointing into them.
        tile_init(nullptr, 100, 100, 200, 200, nullptr, kWidth, kHeight, kWidth, nullptr);
    }

    void init(const TileWorldProcs* procs) {
        // Limit and blocking are off while tile_init runs and on again afterwards, so a test
        // starts with both checks active and switches them off itself where it needs to.
        tile_scroll_limit_off();
        tile_scroll_blocking_off();
        ASSERT_EQ(tile_init(squares_, 100, 100, 200, 200, buffer_.data(), kWidth, kHeight, kWidth,
                            record_blit, procs),
                  0);
        tile_scroll_limit_on();
        tile_scroll_blocking_on();
    }

    std::array<int32_t, kSquareGridSize> floors_[3]{};
    // Points into floors_, which must stay declared before it because members are initialised in
    // declaration order.
    int32_t* squares_[3] = {floors_[0].data(), floors_[1].data(), floors_[2].data()};
    std::vector<unsigned char> buffer_ = std::vector<unsigned char>(kWidth * kHeight);
};

// The inverse is tile / 200 for the row and tile % 200 for the column: row 100, column 100 is
// 20100.
int make_tile(int row, int column) {
    return row * 200 + column;
}

// Shortest path lengths on the grid from one tile, by breadth-first search.
std::vector<int> bfs_distances(int from) {
    // -1 marks a tile not reached yet. The queue hands tiles out in order of distance, so the
    // first value written to a tile is its shortest and is not revised.
    std::vector<int> dist(kTileGridSize, -1);
    std::queue<int> open;
    dist[from] = 0;
    open.push(from);
    while (!open.empty()) {
        int t = open.front();
        open.pop();
        for (int d = 0; d < 6; ++d) {
            int row = t / 200, column = t % 200;
            // Odd and even columns are staggered against each other, so the offsets are chosen by
            // the column's parity.
            int n = t + tile_neighbour_offsets[column & 1][d];
            // Only real neighbours: the offsets wrap at the grid's sides.
            if (n < 0 || n >= kTileGridSize) continue;
            // Adding 1 to tile 199, for instance, gives 200, which is column 0 of row 1. The
            // columns differ by 199, so it is rejected as a neighbour.
            if (std::abs(n % 200 - column) > 1 || std::abs(n / 200 - row) > 1) continue;
            if (dist[n] != -1) continue;
            dist[n] = dist[t] + 1;
            open.push(n);
        }
    }
    return dist;
}

// The greedy walk toward b, one neighbour per step in the direction of b.
int greedy_walk(int a, int b) {
    int count = 0;
    // The cap ends a walk that never arrives; it then returns 1000, which fails the comparison
    // instead of hanging. There is no bounds check, so callers must keep both ends well inside the
    // grid.
    while (a != b && count < 1000) {
        a += tile_neighbour_offsets[(a % 200) & 1][tile_direction_to(a, b)];
        ++count;
    }
    return count;
}

TEST_F(TileTest, CentreTileSitsInTheMiddleOfTheWindow) {
    // Two even and two odd columns, because the stagger could shift one parity.
    for (int tile : {20100, 20101, 15070, 15071}) {
        ASSERT_EQ(tile_set_center(tile, kTileCenterIgnoreLimits), 0) << tile;
        EXPECT_EQ(tile_center_tile, tile);
        int x = 0, y = 0;
        ASSERT_EQ(tile_to_screen(tile, &x, &y, 0), 0);
        // A hex box is 32 x 16, so its top left corner is at (640 - 32) / 2 = 304 and (380 - 16) /
        // 2 = 182.
        EXPECT_EQ(x, 304) << tile;
        EXPECT_EQ(y, 182) << tile;
    }
}

TEST_F(TileTest, HexMaskRows) {
    std::array<int, 5> row0{}, row15{};
    for (int c = 0; c < 32; ++c) {
        // Counts how often each mask value 0 to 4 occurs in the row; the five counts add up to 32.
        ++row0[tile_hex_mask[0][c]];
        ++row15[tile_hex_mask[15][c]];
    }
    EXPECT_EQ(row0, (std::array<int, 5>{1, 16, 15, 0, 0}));
    EXPECT_EQ(row15, (std::array<int, 5>{7, 0, 0, 13, 12}));
    // Counts alone would not notice a shifted row, so these entries pin down where the values
    // change. In row 0, the single 0 at column 16 is the hex's top tip.
    EXPECT_EQ(tile_hex_mask[0][15], 1);
    EXPECT_EQ(tile_hex_mask[0][16], 0);
    EXPECT_EQ(tile_hex_mask[15][12], 3);
    EXPECT_EQ(tile_hex_mask[15][13], 0);
    EXPECT_EQ(tile_hex_mask[15][20], 4);
}

TEST_F(TileTest, EveryTileRoundTripsThroughItsBoxCentre) {
    for (int centre : {20100, 20101, 9943}) {
        ASSERT_EQ(tile_set_center(centre, kTileCenterIgnoreLimits), 0);
        for (int tile = 0; tile < kTileGridSize; ++tile) {
            int x = 0, y = 0;
            ASSERT_EQ(tile_to_screen(tile, &x, &y, 1), 0);
            // (16, 8) is the middle of the 32 x 16 box and so lies inside the hex itself. Tiles
            // far outside the window are included, so the conversions must not clip to it.
            ASSERT_EQ(tile_from_screen(x + 16, y + 8, 1), tile) << "centre " << centre;
        }
    }
}

TEST_F(TileTest, BoxCornersBelongToTheNeighbourOfTheMask) {
    struct Corner {
        int dx, dy, direction;
    };
    // The corner pixels of the box lie outside the hex: top left belongs to the neighbour in
    // direction 5, top right to 0, bottom left to 3 and bottom right to 2.
    const Corner corners[] = {{0, 0, 5}, {31, 0, 0}, {0, 15, 3}, {31, 15, 2}};
    for (int tile : {make_tile(100, 100), make_tile(100, 101), make_tile(57, 140)}) {
        int x = 0, y = 0;
        ASSERT_EQ(tile_to_screen(tile, &x, &y, 0), 0);
        for (const Corner& c : corners) {
            EXPECT_EQ(tile_from_screen(x + c.dx, y + c.dy, 0), tile_step(tile, c.direction, 1))
                << tile << " corner " << c.dx << "," << c.dy;
        }
    }
}

TEST_F(TileTest, OffGridInputs) {
    // Arbitrary values that a refused conversion must leave untouched.
    int x = 7, y = 9;
    EXPECT_EQ(tile_to_screen(-1, &x, &y, 0), -1);
    EXPECT_EQ(tile_to_screen(kTileGridSize, &x, &y, 0), -1);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 9);
    EXPECT_EQ(tile_square_to_screen(-1, &x, &y), -1);
    EXPECT_EQ(tile_square_to_screen(kSquareGridSize, &x, &y), -1);
    EXPECT_EQ(x, 7);

    // Beyond each corner of the grid.
    int corners[] = {0, 199, make_tile(199, 0), make_tile(199, 199)};
    // Column numbers grow to the left on screen, so tile 0 is the top right corner and its outward
    // offset is (64, -64), while tile 199 is the top left one.
    int outward[][2] = {{64, -64}, {-64, -64}, {64, 64}, {-64, 64}};
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(tile_to_screen(corners[i], &x, &y, 0), 0);
        EXPECT_EQ(tile_from_screen(x + 16 + outward[i][0], y + 8 + outward[i][1], 0), -1) << i;
    }
    // The extreme int values must come out as off the grid, not wrap round to a valid tile. The
    // minimum is written as a subtraction because 2147483648 does not fit an int.
    EXPECT_EQ(tile_from_screen(2147483647, -2147483647 - 1, 0), -1);
    EXPECT_EQ(tile_from_screen(-2147483647 - 1, 2147483647, 0), -1);
}

TEST_F(TileTest, StepsAndDirections) {
    const int t = make_tile(80, 61);
    // A count of zero or below takes no step.
    EXPECT_EQ(tile_step(t, 3, 0), t);
    EXPECT_EQ(tile_step(t, 3, -4), t);
    for (int d = 0; d < 6; ++d) {
        const int n = tile_step(t, d, 1);
        EXPECT_EQ(tile_hex_distance(t, n), 1);
        EXPECT_EQ(tile_direction_to(t, n), d);
        // Adding 3 modulo 6 gives the opposite direction, so the step back must return to the
        // start.
        EXPECT_EQ(tile_step(n, (d + 3) % 6, 1), t);
        EXPECT_EQ(tile_hex_distance(t, tile_step(t, d, 7)), 7);
    }
    // A border tile never moves.
    for (int border : {0, 150, make_tile(70, 0), make_tile(70, 199), make_tile(199, 3)}) {
        for (int d = 0; d < 6; ++d) EXPECT_EQ(tile_step(border, d, 3), border);
    }
    // Walking into the border stops on it.
    EXPECT_EQ(tile_step(make_tile(5, 100), 5, 50), make_tile(0, 100));
    // A direction outside 0..5 has no neighbour.
    EXPECT_EQ(tile_step(t, 6, 1), t);
    EXPECT_EQ(tile_step(t, -1, 1), t);

    // Straight above is direction 0, straight below and the tile itself 2.
    EXPECT_EQ(tile_direction_to(t, t), 2);
    int x = 0, y = 0, ax = 0, ay = 0;
    tile_to_screen(t, &x, &y, 0);
    // Rows are 12 pixels apart and shift sideways by 16 in alternation, so four rows (48 pixels)
    // up gives a tile with the same x. The assertion on ax confirms this before the direction is
    // checked.
    const int above = tile_from_screen(x + 16, y + 8 - 48, 0);
    tile_to_screen(above, &ax, &ay, 0);
    ASSERT_EQ(ax, x);
    EXPECT_EQ(tile_direction_to(t, above), 0);
    EXPECT_EQ(tile_direction_to(above, t), 2);
}

TEST_F(TileTest, DistanceSpecialValues) {
    EXPECT_EQ(tile_hex_distance(4321, 4321), 0);
    // 9999 stands for no distance when either end is off the grid.
    EXPECT_EQ(tile_hex_distance(-1, 4321), 9999);
    EXPECT_EQ(tile_hex_distance(4321, -1), 9999);
    EXPECT_EQ(tile_hex_distance(kTileGridSize, 4321), 9999);
}

TEST_F(TileTest, DistanceIsTheShortestPathOnTheGrid) {
    // The sources include the edge cases where a walk toward the target can
    // step off the grid (30333 to 37000, 5050 to 103) and all four corners.
    for (int from : {30333, 5050, 0, 199, 39800, 39999, 20100, make_tile(0, 77), 12345}) {
        const std::vector<int> dist = bfs_distances(from);
        for (int to = 0; to < kTileGridSize; ++to) {
            ASSERT_EQ(tile_hex_distance(from, to), dist[to]) << from << " -> " << to;
            // One search serves both argument orders, because a shortest path has the same length
            // in either direction.
            ASSERT_EQ(tile_hex_distance(to, from), dist[to]) << to << " -> " << from;
        }
    }
    EXPECT_EQ(tile_hex_distance(30333, 37000), bfs_distances(30333)[37000]);
    EXPECT_EQ(tile_hex_distance(5050, 103), bfs_distances(5050)[103]);
}

TEST_F(TileTest, DistanceEqualsTheGreedyWalkAwayFromTheEdges) {
    std::mt19937 random(11);
    // Rows and columns 40 to 159 keep greedy_walk, which does not check bounds, clear of the
    // sides. The fixed seed makes a failure repeatable.
    std::uniform_int_distribution<int> inner(40, 159);
    for (int i = 0; i < 3000; ++i) {
        const int a = make_tile(inner(random), inner(random));
        const int b = make_tile(inner(random), inner(random));
        ASSERT_EQ(tile_hex_distance(a, b), greedy_walk(a, b)) << a << " -> " << b;
    }
}

TEST_F(TileTest, HexLine) {
    int out[8] = {};
    // A line has at least its two ends, so an output of one entry yields nothing.
    EXPECT_EQ(tile_hex_line(500, 900, out, 1), 0);
    // Equal ends still give two entries, both the same tile.
    EXPECT_EQ(tile_hex_line(20100, 20100, out, 8), 2);
    EXPECT_EQ(out[0], 20100);
    EXPECT_EQ(out[1], 20100);
    EXPECT_LE(tile_hex_line(20100, 20110, out, 2), 2);

    std::mt19937 random(3);
    std::uniform_int_distribution<int> any(0, kTileGridSize - 1);
    // Must be long enough for a whole line between any two tiles, since the last entry is compared
    // with b; a cut-off line would fail there.
    std::vector<int> line(400);
    for (int i = 0; i < 500; ++i) {
        const int a = any(random), b = any(random);
        // Equal ends would give two identical entries and fail the check for distinct neighbours
        // below.
        if (a == b) continue;
        const int count = tile_hex_line(a, b, line.data(), 400);
        ASSERT_GE(count, 2);
        EXPECT_EQ(line[0], a);
        EXPECT_EQ(line[count - 1], b) << a << " -> " << b;
        // Neighbouring entries are distinct tiles close together (a bounce over
        // a hex corner drops the revisited tile, leaving a gap of two).
        for (int k = 1; k < count; ++k) {
            ASSERT_NE(line[k], -1);
            ASSERT_NE(line[k - 1], line[k]);
            ASSERT_LE(tile_hex_distance(line[k - 1], line[k]), 2) << a << " -> " << b << " @" << k;
        }
    }
    // A line longer than the output stops at n entries.
    EXPECT_EQ(tile_hex_line(make_tile(100, 100), make_tile(100, 140), out, 8), 8);
}

TEST_F(TileTest, AlongLine) {
    const int a = make_tile(100, 100);
    // Four steps to the right of a. The count passed to tile_along_line is measured from a, so 4
    // lands on b and 6 carries on two tiles beyond it.
    const int b = tile_step(a, 1, 4);
    EXPECT_EQ(tile_along_line(a, b, 0), a);
    EXPECT_EQ(tile_along_line(a, a, 5), a);
    EXPECT_EQ(tile_along_line(a, b, 1), tile_step(a, 1, 1));
    EXPECT_EQ(tile_along_line(a, b, 4), b);
    EXPECT_EQ(tile_along_line(a, b, 6), tile_step(a, 1, 6));
    // The walk ends on the grid's border.
    const int end = tile_along_line(a, b, 1000);
    // Direction 1 lowers the column number, so the walk runs out at column 0.
    EXPECT_EQ(end % 200, 0);
    // An invalid start is handed back as it is, and an invalid target leaves the walk at its
    // start.
    EXPECT_EQ(tile_along_line(-1, b, 3), -1);
    EXPECT_EQ(tile_along_line(a, -1, 3), a);
}

TEST_F(TileTest, HalfPlaneTests) {
    const int a = make_tile(100, 100);
    // A tile counts as lying in both of its own half planes, so the dividing lines are inclusive.
    EXPECT_TRUE(tile_is_above_x_line(a, a));
    EXPECT_TRUE(tile_is_left_of_y_line(a, a));
    struct Case {
        int direction;
        bool above_x, left_of_y;
    };
    // Right (+32, 0), left (-32, 0), down-right (+16, +12), up-left (-16, -12),
    // up-right (+16, -12), down-left (-16, +12).
    const Case cases[] = {{1, false, false}, {4, true, true},  {2, false, true},
                          {5, true, true},   {0, true, false}, {3, false, true}};
    for (const Case& c : cases) {
        // The result describes b relative to a: for direction 4, b is to the left and both answers
        // are true. Directions 2 and 5 are opposite yet both count as left, which fits a dividing
        // line running through those two tiles.
        const int b = tile_step(a, c.direction, 1);
        EXPECT_EQ(tile_is_above_x_line(a, b), c.above_x) << c.direction;
        EXPECT_EQ(tile_is_left_of_y_line(a, b), c.left_of_y) << c.direction;
    }
}

TEST_F(TileTest, SquaresRoundTrip) {
    for (int centre : {20100, 20301}) {
        ASSERT_EQ(tile_set_center(centre, kTileCenterIgnoreLimits), 0);
        for (int square = 0; square < kSquareGridSize; ++square) {
            int x = 0, y = 0, column = -1, row = -1;
            ASSERT_EQ(tile_square_to_screen(square, &x, &y), 0);
            // A square's picture is 80 x 36, so (40, 18) is its middle. The roof lies at the
            // position tile_square_to_screen gives, and the floor of the same square 96 pixels
            // lower.
            tile_screen_to_roof_square(x + 40, y + 18, 0, &column, &row);
            ASSERT_EQ(row * 100 + column, square);
            tile_screen_to_floor_square(x + 40, y + 96 + 18, 0, &column, &row);
            ASSERT_EQ(row * 100 + column, square);
            ASSERT_EQ(tile_screen_to_square(x + 40, y + 96 + 18, 0), square);
        }
    }
    // A floor square covers the hex centres of columns 2c + 1, 2c + 2 and rows 2r, 2r + 1.
    for (int r : {0, 13, 50, 98}) {
        // Stops at 98 because column 2 * 99 + 2 = 200 would already be in the next hex row. For r
        // = c = 50 the four hexes are in rows 100 and 101, columns 101 and 102.
        for (int c : {0, 21, 50, 98}) {
            for (int hex : {make_tile(2 * r, 2 * c + 1), make_tile(2 * r + 1, 2 * c + 2),
                            make_tile(2 * r + 1, 2 * c + 1), make_tile(2 * r, 2 * c + 2)}) {
                int x = 0, y = 0;
                ASSERT_EQ(tile_to_screen(hex, &x, &y, 0), 0);
                EXPECT_EQ(tile_screen_to_square(x + 16, y + 8, 0), r * 100 + c) << hex;
            }
        }
    }
    // Outside the square grid.
    int x = 0, y = 0, column = 0, row = 0;
    tile_square_to_screen(0, &x, &y);
    // One square column to the right is (+48, -12) on screen. From square 0 that leads to column
    // -1, which must not be folded into a valid square number.
    tile_screen_to_floor_square(x + 40 + 48, y + 96 + 18 - 12, 0, &column, &row);
    EXPECT_EQ(column, -1);
    EXPECT_EQ(tile_screen_to_square(x + 40 + 48, y + 96 + 18 - 12, 0), -1);
}

TEST_F(TileTest, LimitRectangle) {
    // A centre needs 42 < v < 156 and 44 < row < 155, with v = 199 - column.
    struct Case {
        int row, v;
        bool accepted;
    };
    const Case cases[] = {{100, 43, true}, {100, 42, false}, {100, 155, true}, {100, 156, false},
                          {45, 100, true}, {44, 100, false}, {154, 100, true}, {155, 100, false}};
    for (const Case& c : cases) {
        const int tile = make_tile(c.row, 199 - c.v);
        EXPECT_EQ(tile_set_center(tile, kTileCenterIgnoreLimits), c.accepted ? 0 : -1)
            << c.row << "," << c.v;
        // The same answer with and without the flag: kTileCenterIgnoreLimits does not lift this
        // rectangle.
        EXPECT_EQ(tile_set_center(tile, 0), c.accepted ? 0 : -1) << c.row << "," << c.v;
    }
    // A refusal leaves the view as it was.
    ASSERT_EQ(tile_set_center(20100, 0), 0);
    EXPECT_EQ(tile_set_center(make_tile(10, 10), kTileCenterIgnoreLimits), -1);
    EXPECT_EQ(tile_set_center(-1, kTileCenterIgnoreLimits), -1);
    EXPECT_EQ(tile_set_center(kTileGridSize, kTileCenterIgnoreLimits), -1);
    EXPECT_EQ(tile_center_tile, 20100);
    int x = 0, y = 0;
    tile_to_screen(20100, &x, &y, 0);
    EXPECT_EQ(x, 304);
}

TEST_F(TileTest, ScrollLimitAndBlocking) {
    TileWorldProcs procs;
    procs.player_tile = player_tile;
    procs.scroll_blocker_at = blocker_at;
    init(&procs);
    fake_player_tile = 20100;
    fake_blocker_tile = -1;
    ASSERT_EQ(tile_set_center(20100, 0), 0);

    // 15 hexes to the right along a row is 480 pixels: farther than the
    // current centre, so refused without flag 2.
    const int far_right = tile_step(20100, 1, 15);
    // 14 hexes are 448 pixels, just inside the limit.
    const int near_right = tile_step(20100, 1, 14);
    EXPECT_EQ(tile_set_center(far_right, 0), -1);
    EXPECT_EQ(tile_set_center(near_right, 0), 0);
    EXPECT_EQ(tile_set_center(far_right, kTileCenterIgnoreLimits), 0);
    // Coming back toward the player is allowed from there.
    EXPECT_EQ(tile_set_center(near_right, 0), 0);
    // The view is at near_right here, so far_right is again a move away from the player; accepting
    // it shows that the switch took effect.
    tile_scroll_limit_off();
    EXPECT_TRUE(!tile_scroll_limit_enabled());
    EXPECT_EQ(tile_set_center(far_right, 0), 0);
    tile_scroll_limit_on();

    // Vertically the limit is 400 pixels: a tile 408 pixels (rows are 12
    // apart) above or below the player is refused, one 396 pixels away is taken.
    ASSERT_EQ(tile_set_center(20100, 0), 0);
    int px = 0, py = 0;
    ASSERT_EQ(tile_to_screen(20100, &px, &py, 0), 0);
    // 408 has to come first. Its refusal leaves the view in place, so px and py still hold for the
    // search for 396, whose acceptance moves the view.
    for (int distance : {408, 396}) {
        SCOPED_TRACE(distance);
        int found = -1;
        for (int tile = 0; tile < 40000 && found < 0; ++tile) {
            int x = 0, y = 0;
            if (tile_to_screen(tile, &x, &y, 0) != 0) continue;
            // Less than 200 pixels sideways keeps the horizontal limit out of play, so the
            // vertical distance alone decides.
            if (std::abs(y - py) == distance && std::abs(x - px) < 200) found = tile;
        }
        ASSERT_GE(found, 0);
        EXPECT_EQ(tile_set_center(found, 0), distance >= 400 ? -1 : 0);
    }
    ASSERT_EQ(tile_set_center(20100, 0), 0);

    fake_blocker_tile = 20300;
    EXPECT_EQ(tile_set_center(20300, 0), -1);
    // kTileCenterIgnoreLimits overrides the blocker as well as the distance to the player.
    EXPECT_EQ(tile_set_center(20300, kTileCenterIgnoreLimits), 0);
    tile_scroll_blocking_off();
    EXPECT_FALSE(tile_scroll_blocking_enabled());
    EXPECT_EQ(tile_set_center(20300, 0), 0);
    tile_scroll_blocking_on();
    EXPECT_TRUE(tile_scroll_blocking_enabled());
    fake_player_tile = -1;
    fake_blocker_tile = -1;
}

TEST_F(TileTest, ScrollCenterTo) {
    ASSERT_EQ(tile_set_center(20100, 0), 0);
    // Scrolling to the tile that is already the centre counts as a failure, as nothing moves.
    EXPECT_EQ(tile_scroll_center_to(20100, 0), -1);
    EXPECT_EQ(tile_scroll_center_to(20120, 0), 0);
    EXPECT_EQ(tile_center_tile, 20120);
    // Toward a tile beyond the limits: the view stops short, or stays with flag 1.
    const int outside = make_tile(100, 199 - 20);
    EXPECT_EQ(tile_scroll_center_to(outside, 0), 0);
    EXPECT_EQ(tile_center_tile % 200, 199 - 43);
    ASSERT_EQ(tile_set_center(20120, 0), 0);
    EXPECT_EQ(tile_scroll_center_to(outside, kTileScrollAllOrNothing), -1);
    EXPECT_EQ(tile_center_tile, 20120);
}

TEST_F(TileTest, RedrawRequestsReachTheRefreshProcedure) {
    TileWorldProcs procs;
    procs.current_elevation = elevation;
    init(&procs);
    fake_elevation = 1;
    refreshes.clear();

    ASSERT_EQ(tile_set_center(20102, kTileCenterRedraw), 0);
    // Without the redraw flag the centre moves but no refresh is recorded, which is why three
    // entries are expected below.
    ASSERT_EQ(tile_set_center(20104, 0), 0);
    const Rect part = {10, 20, 30, 40};
    tile_redraw_rect(&part, 1);
    tile_redraw_rect(&part, 2);  // not the current elevation
    ASSERT_EQ(tile_scroll_center_to(20110, kTileScrollRedraw), 0);
    using Call = std::array<int, 5>;
    EXPECT_EQ(refreshes,
              (std::vector<Call>{{0, 0, 639, 379, 1}, {10, 20, 30, 40, 1}, {0, 0, 639, 379, 1}}));

    refreshes.clear();
    tile_redraw_off();
    // The move itself succeeds while redraws are off; its refresh is dropped, not queued, so only
    // the later tile_redraw_all is counted once they are back on.
    ASSERT_EQ(tile_set_center(20100, kTileCenterRedraw), 0);
    tile_redraw_all();
    tile_redraw_rect(&part, 1);
    EXPECT_TRUE(refreshes.empty());
    tile_redraw_on();
    tile_redraw_all();
    EXPECT_EQ(refreshes.size(), 1u);

    // Holds nest and keep the switch: nothing until the last release.
    refreshes.clear();
    // Two holds need two releases. Switching redraws off and on in between does not cancel them,
    // and the first release leaves one hold, so the tile_redraw_all after it still draws nothing.
    tile_redraw_hold();
    tile_redraw_hold();
    tile_redraw_off();
    tile_redraw_on();
    tile_redraw_all();
    tile_redraw_rect(&part, 1);
    tile_redraw_release();
    tile_redraw_all();
    EXPECT_TRUE(refreshes.empty());
    tile_redraw_release();
    tile_redraw_release();  // one release too many changes nothing
    tile_redraw_all();
    EXPECT_EQ(refreshes.size(), 1u);
    fake_elevation = 0;
}

// The map editor's refresh clears the rectangle to colour 0 before drawing.
TEST_F(TileTest, MapperRefreshWhenTheExecutableIsTheMapper) {
    ASSERT_TRUE(config_init(&game_config));
    // Frees the configuration when the test body ends, also when an ASSERT returns early.
    ScopeExit end_config([] { config_exit(&game_config); });
    for (const char* executable : {"game", "MAPPER"}) {
        ASSERT_TRUE(config_set_string(&game_config, "system", "executable", executable));
        // Runs after the setting is stored, because the choice of refresh is expected to be made
        // during tile_init.
        init(nullptr);
        std::fill(buffer_.begin(), buffer_.end(), 0xEE);
        refreshes.clear();
        tile_redraw_all();
        ASSERT_EQ(refreshes.size(), 1u);
        // Entry 1000 is the pixel at x 360, y 1. The fill value survives the game's refresh there,
        // while the mapper's leaves colour 0.
        EXPECT_EQ(buffer_[1000], executable[0] == 'M' ? 0 : 0xEE) << executable;
    }
}

}  // namespace
