#include "world/anim_path.h"

#include <cstdlib>
#include <cstring>

#include "rules/combat.h"
#include "rules/critter.h"
#include "world/anim.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/tile.h"

namespace {

// Hexes whose objects make a critter avoid them (fire, goo and the like).
constexpr Pid kCostlyPidFirst = 0x20003D9;
constexpr Pid kCostlyPidLast = 0x20003DC;
constexpr int kCostlyHexCost = 400;
constexpr int kCostlyHexCostKillType15 = 100;
constexpr int kKillTypeNoDoors = 15;

// One search at a time reuses this storage. The open list is the 2000 slots
// of the literal search (a node goes into the lowest free slot, the pick takes
// the smallest cost + heuristic and on a tie the lowest slot), kept as a heap
// keyed by (cost + heuristic, slot) so a pick costs a logarithm instead of a
// scan of every slot; the free slots are a heap of their own.
struct Search {
    PathNode open[kPathNodeMax];
    int open_parent[kPathNodeMax];  // closed index of each open node's parent
    uint64_t heap[kPathNodeMax];    // (cost + heuristic) << 16 | slot, smallest first
    int heap_count;
    int free_heap[kPathNodeMax];  // freed slots below next_slot
    int free_count;
    int next_slot;  // slots from here on were never used in this search
    PathNode closed[kPathNodeMax];
    int closed_parent[kPathNodeMax];
    int closed_count;
    uint8_t visited[kTileGridSize / 8];
};

Search g_search;

bool tile_on_grid(int tile) { return tile >= 0 && tile < kTileGridSize; }

uint64_t open_key(int slot) {
    const PathNode& node = g_search.open[slot];
    return (static_cast<uint64_t>(static_cast<uint32_t>(node.cost + node.heuristic)) << 16) |
           static_cast<uint64_t>(slot);
}

void heap_push(uint64_t key) {
    uint64_t* h = g_search.heap;
    int i = g_search.heap_count++;
    while (i > 0) {
        int parent = (i - 1) / 2;
        if (h[parent] <= key) break;
        h[i] = h[parent];
        i = parent;
    }
    h[i] = key;
}

int heap_pop() {
    uint64_t* h = g_search.heap;
    const int top = static_cast<int>(h[0] & 0xFFFF);
    const uint64_t last = h[--g_search.heap_count];
    const int n = g_search.heap_count;
    int i = 0;
    for (;;) {
        int child = 2 * i + 1;
        if (child >= n) break;
        if (child + 1 < n && h[child + 1] < h[child]) ++child;
        if (h[child] >= last) break;
        h[i] = h[child];
        i = child;
    }
    if (n > 0) h[i] = last;
    return top;
}

void free_push(int slot) {
    int* h = g_search.free_heap;
    int i = g_search.free_count++;
    while (i > 0) {
        int parent = (i - 1) / 2;
        if (h[parent] <= slot) break;
        h[i] = h[parent];
        i = parent;
    }
    h[i] = slot;
}

// The lowest free slot.
int free_take() {
    if (g_search.free_count == 0) return g_search.next_slot++;
    int* h = g_search.free_heap;
    int top = h[0];
    int last = h[--g_search.free_count];
    int n = g_search.free_count;
    int i = 0;
    for (;;) {
        int child = 2 * i + 1;
        if (child >= n) break;
        if (child + 1 < n && h[child + 1] < h[child]) ++child;
        if (h[child] >= last) break;
        h[i] = h[child];
        i = child;
    }
    if (n > 0) h[i] = last;
    return top;
}

bool visited(int tile) { return (g_search.visited[tile >> 3] & (1u << (tile & 7))) != 0; }
void mark_visited(int tile) { g_search.visited[tile >> 3] |= static_cast<uint8_t>(1u << (tile & 7)); }

// Screen positions of every hex relative to hex 0, from tile_to_screen
// (differences do not depend on the view), read by the heuristic.
struct ScreenTable {
    int32_t x[kTileGridSize];
    int32_t y[kTileGridSize];
    ScreenTable() {
        int x0 = 0;
        int y0 = 0;
        tile_to_screen(0, &x0, &y0, 0);
        for (int t = 0; t < kTileGridSize; ++t) {
            int tx = 0;
            int ty = 0;
            tile_to_screen(t, &tx, &ty, 0);
            x[t] = tx - x0;
            y[t] = ty - y0;
        }
    }
};

const ScreenTable& screen_table() {
    static const ScreenTable table;
    return table;
}

// Estimated remaining cost in screen pixels: dx + dy - min(dx, dy) / 2.
int heuristic(const ScreenTable& screen, int tile, int goal_x, int goal_y) {
    int dx = std::abs(goal_x - screen.x[tile]);
    int dy = std::abs(goal_y - screen.y[tile]);
    return dx + dy - (dx < dy ? dx : dy) / 2;
}

// The extra cost of a hex a critter would rather not cross.
int costly_hex(int tile, int elevation, int kill_type) {
    for (ObjectListNode* node = obj_tile_list(tile); node != nullptr; node = node->next) {
        const Object* obj = node->obj;
        if (obj->elevation != elevation) continue;
        if (obj->pid >= kCostlyPidFirst && obj->pid <= kCostlyPidLast) {
            return kill_type == kKillTypeNoDoors ? kCostlyHexCostKillType15 : kCostlyHexCost;
        }
    }
    return 0;
}

}  // namespace

int anim_make_path_func(Object* mover, int from, int to, unsigned char* directions, int goal_test,
                        PathBlockProc block) {
    // A held object has tile -1 and scripts pass any tile: a tile off the
    // grid has no visited bit and no screen position.
    if (mover == nullptr || block == nullptr || !tile_on_grid(from) || !tile_on_grid(to)) return 0;
    const int elevation = mover->elevation;
    if (goal_test != 0 && block(mover, to, elevation) != nullptr) return 0;

    const bool critter = (mover->pid >> 24) == kProtoCritter;
    const int kill_type = critter ? critter_kill_kind(mover) : 0;
    const bool in_combat = combat_is_running();

    Search& s = g_search;
    std::memset(s.visited, 0, sizeof s.visited);
    s.heap_count = 0;
    s.free_count = 0;
    s.next_slot = 0;
    s.closed_count = 0;

    const ScreenTable& screen = screen_table();
    const int goal_x = screen.x[to];
    const int goal_y = screen.y[to];

    int slot = free_take();
    s.open[slot] = {from, -1, 0, heuristic(screen, from, goal_x, goal_y), 0};
    s.open_parent[slot] = -1;
    heap_push(open_key(slot));
    mark_visited(from);

    PathNode goal{};
    int goal_parent = -1;
    for (;;) {
        if (s.heap_count == 0) return 0;
        slot = heap_pop();
        PathNode node = s.open[slot];
        int node_parent = s.open_parent[slot];
        free_push(slot);
        if (node.tile == to) {
            goal = node;
            goal_parent = node_parent;
            break;
        }
        int closed_index = s.closed_count++;
        s.closed[closed_index] = node;
        s.closed_parent[closed_index] = node_parent;
        if (s.closed_count == kPathNodeMax) return 0;

        // A hex on the grid's border has no neighbours (tile_step stays).
        const int row = node.tile / kTileGridWidth;
        const int column = node.tile % kTileGridWidth;
        if (row == 0 || row == kTileGridHeight - 1 || column == 0 || column == kTileGridWidth - 1) continue;
        const int* offsets = tile_neighbour_offsets[column & 1];
        for (int direction = 0; direction < kRotationCount; ++direction) {
            int t = node.tile + offsets[direction];
            if (visited(t)) continue;
            if (t != to) {
                Object* blocker = block(mover, t, elevation);
                if (blocker != nullptr && !anim_can_open_door(mover, blocker)) continue;
            }
            if (s.heap_count + 1 >= kPathNodeMax) return 0;
            int cost = node.cost + kPathStepCost;
            if (!in_combat && direction != node.direction) cost = node.cost + kPathTurnCost;
            if (critter) cost += costly_hex(t, elevation, kill_type);
            int child = free_take();
            s.open[child] = {t, node.tile, direction, heuristic(screen, t, goal_x, goal_y), cost};
            s.open_parent[child] = closed_index;
            heap_push(open_key(child));
            mark_visited(t);
        }
    }

    // Rebuild from the goal back to the start, then hand out the directions
    // from the start (at most kPathMaxDirections of them).
    unsigned char reversed[kPathNodeMax + 1];
    int length = 0;
    PathNode at = goal;
    int parent = goal_parent;
    while (at.tile != from && parent >= 0) {
        reversed[length++] = static_cast<unsigned char>(at.direction);
        at = s.closed[parent];
        parent = s.closed_parent[parent];
    }
    int count = length < kPathMaxDirections ? length : kPathMaxDirections;
    if (directions != nullptr) {
        for (int i = 0; i < count; ++i) directions[i] = reversed[length - 1 - i];
    }
    return count;
}

int anim_make_path(Object* mover, int from, int to, unsigned char* directions, int goal_test) {
    return anim_make_path_func(mover, from, to, directions, goal_test, obj_blocker_at_tile);
}

namespace {

// The blocker a line stops at: an object other than the held one (with
// spacing 32 a line of fire also passes objects carrying OBJECT_SHOOT_THRU).
bool stops_line(const Object* obj, const Object* held, int spacing) {
    if (obj == nullptr || obj == held) return false;
    return !(spacing == 32 && (obj->flags & OBJECT_SHOOT_THRU) != 0);
}

}  // namespace

int anim_make_straight_path_func(Object* mover, int from, int to, PathPoint* points, Object** blocker_out,
                                 int spacing, PathBlockProc block) {
    if (mover == nullptr || block == nullptr || !tile_on_grid(from) || !tile_on_grid(to)) return 0;
    const int elevation = mover->elevation;
    Object* const held = blocker_out != nullptr ? *blocker_out : nullptr;
    if (blocker_out != nullptr) {
        Object* obj = block(mover, from, elevation);
        if (stops_line(obj, held, spacing)) {
            *blocker_out = obj;
            return 0;
        }
    }

    int x = 0;
    int y = 0;
    int end_x = 0;
    int end_y = 0;
    tile_to_screen(from, &x, &y, elevation);
    tile_to_screen(to, &end_x, &end_y, elevation);
    x += 16;
    y += 8;
    end_x += 16;
    end_y += 8;

    const int dx = end_x - x;
    const int dy = end_y - y;
    const int ax = 2 * std::abs(dx);
    const int ay = 2 * std::abs(dy);
    const int sx = dx < 0 ? -1 : 1;
    const int sy = dy < 0 ? -1 : 1;
    const bool x_major = ay < ax;
    // Bresenham, one pixel per iteration along the major axis.
    int err = x_major ? ay - ax / 2 : ax - ay / 2;

    if (from == to) {
        if (blocker_out != nullptr) *blocker_out = nullptr;
        return 0;
    }

    int count = 0;
    int n = 0;
    int previous = from;
    int t = from;
    int t_x = x;  // the pixel t was taken from
    int t_y = y;
    auto record = [&](int tile, int px, int py) -> bool {
        if (n >= kPathMaxPoints) return false;
        int hx = 0;
        int hy = 0;
        tile_to_screen(tile, &hx, &hy, elevation);
        if (points != nullptr) points[n] = {tile, elevation, px - hx - 16, py - hy - 8};
        ++n;
        return true;
    };
    for (;;) {
        ++count;
        t = tile_from_screen(x, y, elevation);
        t_x = x;
        t_y = y;
        // The line runs between two hexes of the grid; a pixel at its border
        // may still lie beside it.
        if (!tile_on_grid(t)) return 0;
        if (count == spacing) {
            if (!record(t, x, y)) return 0;
            count = 0;
        }
        if (x_major ? x == end_x : y == end_y) {
            if (blocker_out != nullptr) *blocker_out = nullptr;
            break;
        }
        if (x_major) {
            if (err >= 0) {
                y += sy;
                err -= ax;
            }
            err += ay;
            x += sx;
        } else {
            if (err >= 0) {
                x += sx;
                err -= ay;
            }
            err += ax;
            y += sy;
        }
        if (blocker_out != nullptr && t != previous) {
            Object* obj = block(mover, t, elevation);
            if (stops_line(obj, held, spacing)) {
                *blocker_out = obj;
                break;
            }
        }
        previous = t;
    }
    if (count != 0 && !record(t, t_x, t_y)) return 0;
    return n;
}

int anim_make_straight_path(Object* mover, int from, int to, PathPoint* points, Object** blocker_out,
                            int spacing) {
    return anim_make_straight_path_func(mover, from, to, points, blocker_out, spacing, obj_blocker_at_tile);
}
