// Hex paths and straight lines over the map. The hex path finder leads an
// object from one hex to another around blocking objects (a best-first search
// in which a hex's cost is fixed when it is first reached); the straight-line
// builder walks the pixel line between two hex centres and returns the hexes
// and pixel offsets along it, optionally stopping at the first blocker. Both
// take the blocking test as a procedure, usually obj_blocker_at_tile.
#pragma once

#include <cstdint>

struct Object;

// Longest path in directions, longest straight line in points.
constexpr int kPathMaxDirections = 800;
constexpr int kPathMaxPoints = 200;
// Size of the open and the closed list of one search.
constexpr int kPathNodeMax = 2000;
// Cost of one step, and of a step that turns (outside combat).
constexpr int kPathStepCost = 50;
constexpr int kPathTurnCost = 60;

// One node of a search: tile, parent tile (-1 for the start), direction 0..5
// taken from the parent, heuristic, cost so far.
struct PathNode {
    int32_t tile;
    int32_t parent;
    int32_t direction;
    int32_t heuristic;
    int32_t cost;
};

// A pixel of a straight line: its hex and the offset from that hex's centre
// (the hex's screen position plus 16, 8).
struct PathPoint {
    int32_t tile;
    int32_t elevation;
    int32_t x;
    int32_t y;
};

// The object that blocks a hex for the mover, or null.
using PathBlockProc = Object* (*)(Object* mover, int tile, int elevation);

// Writes the directions from `from` to `to` into directions (room for
// kPathMaxDirections bytes, or null when only the length is wanted) and
// returns their number; 0 when there is no path: start equal to goal, a tile
// outside the grid, no mover, a blocked goal when goal_test is set, no route,
// or the open or closed list full. A path longer than kPathMaxDirections
// returns its first kPathMaxDirections directions from the start.
int anim_make_path_func(Object* mover, int from, int to, unsigned char* directions, int goal_test,
                        PathBlockProc block);
// The same with obj_blocker_at_tile.
int anim_make_path(Object* mover, int from, int to, unsigned char* directions, int goal_test);

// The points every `spacing` pixels of the line from the centre of `from` to
// the centre of `to` (room for kPathMaxPoints, or null to count only);
// returns their number, 0 when none or when the line needs more than
// kPathMaxPoints. Without blocker_out no hex is tested. With it, *blocker_out
// holds an object to ignore on entry and the first blocker found, or null, on
// return (with spacing 32, objects carrying OBJECT_SHOOT_THRU let the line
// pass).
int anim_make_straight_path_func(Object* mover, int from, int to, PathPoint* points, Object** blocker_out,
                                 int spacing, PathBlockProc block);
// The same with obj_blocker_at_tile.
int anim_make_straight_path(Object* mover, int from, int to, PathPoint* points, Object** blocker_out,
                            int spacing);
