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
    int heap[kPathNodeMax];         // open slots, ordered by (f, slot)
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

bool open_less(int a, int b) {
    const PathNode& na = g_search.open[a];
    const PathNode& nb = g_search.open[b];
    int fa = na.cost + na.heuristic;
    int fb = nb.cost + nb.heuristic;
    return fa != fb ? fa < fb : a < b;
}

void heap_push(int slot) {
    int* h = g_search.heap;
    int i = g_search.heap_count++;
    while (i > 0) {
        int parent = (i - 1) / 2;
        if (!open_less(slot, h[parent])) break;
        h[i] = h[parent];
        i = parent;
    }
    h[i] = slot;
}

int heap_pop() {
    int* h = g_search.heap;
    int top = h[0];
    int last = h[--g_search.heap_count];
    int n = g_search.heap_count;
    int i = 0;
    for (;;) {
        int child = 2 * i + 1;
        if (child >= n) break;
        if (child + 1 < n && open_less(h[child + 1], h[child])) ++child;
        if (!open_less(h[child], last)) break;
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

// Estimated remaining cost in screen pixels: dx + dy - min(dx, dy) / 2.
int heuristic(int tile, int goal_x, int goal_y) {
    int x = 0;
    int y = 0;
    tile_to_screen(tile, &x, &y, 0);
    int dx = std::abs(goal_x - x);
    int dy = std::abs(goal_y - y);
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

    int goal_x = 0;
    int goal_y = 0;
    tile_to_screen(to, &goal_x, &goal_y, 0);

    int slot = free_take();
    s.open[slot] = {from, -1, 0, heuristic(from, goal_x, goal_y), 0};
    s.open_parent[slot] = -1;
    heap_push(slot);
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

        for (int direction = 0; direction < kRotationCount; ++direction) {
            int t = tile_step(node.tile, direction, 1);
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
            s.open[child] = {t, node.tile, direction, heuristic(t, goal_x, goal_y), cost};
            s.open_parent[child] = closed_index;
            heap_push(child);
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
