/*
 * Checks the hex path search and the straight line builder. AnimPathTest answers block queries
 * from the bit set g_walls through wall_at, compares paths with a slow literal search, and
 * measures routes with a breadth-first search. AnimPathMapTest puts real walls, a door and
 * critters on the object lists to see which movers may pass. The path search depends on the combat
 * flag, so tests set it before asking for a path and the fixture puts it back.
 */
#include "world/anim_path.h"

#include <gtest/gtest.h>

#include <bitset>
#include <cstdlib>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "rules/combat.h"
#include "support/rules_world.h"
#include "support/scope_exit.h"
#include "world/door.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/proto.h"
#include "world/tile.h"
#include "writers/proto_writer.h"

namespace {

// A map of blocked hexes, read by a blocking procedure that returns one wall.
std::bitset<kTileGridSize> g_walls;
Object g_wall{};

// A negative tile counts as free: cast to size_t it would be a huge position, and bitset::test
// throws for a position past the end.
Object* wall_at(Object*, int tile, int) { return tile >= 0 && g_walls.test(static_cast<size_t>(tile)) ? &g_wall : nullptr; }

int hex(int row, int column) { return row * kTileGridWidth + column; }

// The search as it reads literally: the open list scanned slot by slot for
// the smallest cost + heuristic (lower slot on a tie), new nodes in the first
// free slot, the parent found by scanning the closed list.
int literal_path(Object* mover, int from, int to, unsigned char* out, bool goal_test, PathBlockProc block,
                 bool combat) {
    if (from < 0 || from >= kTileGridSize || to < 0 || to >= kTileGridSize) return 0;
    // Only the goal test makes a blocked goal fail. Without it the goal is exempt from blocking
    // further down, so a path can end on a wall or a door.
    if (goal_test && block(mover, to, mover->elevation) != nullptr) return 0;
    // Static, so both lists keep their contents between calls. The open list is wiped below; the
    // closed list needs no wiping, because only its first closed_count entries are read.
    static PathNode open[kPathNodeMax];
    static PathNode closed[kPathNodeMax];
    std::vector<bool> seen(kTileGridSize);
    for (PathNode& n : open) n.tile = -1;
    // Screen distance in whole pixels: the longer side plus about half the shorter. For 16 across
    // and 12 down it is 16 + 12 - 12 / 2 = 22.
    auto h = [&](int t) {
        int x = 0, y = 0, gx = 0, gy = 0;
        tile_to_screen(t, &x, &y, 0);
        tile_to_screen(to, &gx, &gy, 0);
        int dx = std::abs(gx - x), dy = std::abs(gy - y);
        return dx + dy - std::min(dx, dy) / 2;
    };
    // The start counts as facing direction 0, so out of combat a first step in another direction
    // already costs kPathTurnCost. The parent of -1 is never looked up, as the walk back stops at
    // the start.
    open[0] = {from, -1, 0, h(from), 0};
    seen[static_cast<size_t>(from)] = true;
    int open_count = 1;
    int closed_count = 0;
    PathNode node{};
    for (;;) {
        int best = -1;
        for (int i = 0; i < kPathNodeMax; ++i) {
            if (open[i].tile == -1) continue;
            if (best == -1 || open[i].cost + open[i].heuristic < open[best].cost + open[best].heuristic) best = i;
        }
        if (best == -1) return 0;
        node = open[best];
        open[best].tile = -1;
        --open_count;
        if (node.tile == to) break;
        closed[closed_count++] = node;
        if (closed_count == kPathNodeMax) return 0;
        for (int d = 0; d < 6; ++d) {
            int t = tile_step(node.tile, d, 1);
            // A hex is marked when it is added, so it keeps its first parent and cost even if a
            // cheaper way turns up later. The result can therefore be longer than the shortest
            // route.
            if (seen[static_cast<size_t>(t)]) continue;
            if (t != to && block(mover, t, mover->elevation) != nullptr) continue;
            // Gives up while one slot is still free, so the scan below is sure to find a -1 before
            // the end of the array.
            if (open_count + 1 >= kPathNodeMax) return 0;
            int slot = 0;
            while (open[slot].tile != -1) ++slot;
            // Out of combat a change of direction has its own cost; in combat every step costs the
            // same, so turns do not matter.
            int cost = node.cost + ((!combat && d != node.direction) ? kPathTurnCost : kPathStepCost);
            open[slot] = {t, node.tile, d, h(t), cost};
            ++open_count;
            seen[static_cast<size_t>(t)] = true;
        }
    }
    std::vector<unsigned char> reversed;
    // Goes from the goal back to the start. A node is opened only after its parent was closed, so
    // the scan finds each parent. When the start is the goal, the loop does not run and the path
    // has no steps.
    while (node.tile != from) {
        reversed.push_back(static_cast<unsigned char>(node.direction));
        for (int i = 0; i < closed_count; ++i) {
            if (closed[i].tile == node.parent) {
                node = closed[i];
                break;
            }
        }
    }
    // A longer route is cut at its far end: reversed holds the last step first, so out gets the
    // steps nearest the start.
    int count = std::min<int>(static_cast<int>(reversed.size()), kPathMaxDirections);
    for (int i = 0; i < count; ++i) out[i] = reversed[reversed.size() - 1 - static_cast<size_t>(i)];
    return count;
}

// Hex distance around the walls (goal may be blocked), -1 when unreachable.
int bfs_distance(int from, int to) {
    std::vector<int> dist(kTileGridSize, -1);
    std::deque<int> queue{from};
    dist[static_cast<size_t>(from)] = 0;
    while (!queue.empty()) {
        int t = queue.front();
        queue.pop_front();
        if (t == to) return dist[static_cast<size_t>(t)];
        for (int d = 0; d < 6; ++d) {
            int n = tile_step(t, d, 1);
            if (dist[static_cast<size_t>(n)] != -1) continue;
            if (n != to && g_walls.test(static_cast<size_t>(n))) continue;
            dist[static_cast<size_t>(n)] = dist[static_cast<size_t>(t)] + 1;
            queue.push_back(n);
        }
    }
    return -1;
}

std::string as_text(const unsigned char* directions, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += static_cast<char>('0' + directions[i]);
    return out;
}

class AnimPathTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(world_.ok());
        g_walls.reset();
        mover_.pid = 0x05000001;  // not a critter: no prototype is read
        mover_.elevation = 0;
        mover_.tile = -1;
        g_wall.pid = 0x03000001;
        g_wall.fid = art_fid_make(kArtWalls, 1, 0, 0, 0);
    }
    void TearDown() override {
        g_walls.reset();
        combat_flags = saved_combat_;
    }
    // Blocks the six neighbours and leaves the centre free, so a failure to get there comes from
    // the ring and not from the goal.
    void ring(int centre) {
        for (int d = 0; d < 6; ++d) {
            int t = tile_step(centre, d, 1);
            g_walls.set(static_cast<size_t>(t));
        }
    }
    // Both searches over the walls; they must agree.
    std::string path(int from, int to, bool goal_test = false) {
        unsigned char ours[kPathMaxDirections];
        unsigned char theirs[kPathMaxDirections];
        int n = anim_make_path_func(&mover_, from, to, ours, goal_test ? 1 : 0, wall_at);
        int m = literal_path(&mover_, from, to, theirs, goal_test, wall_at, combat_is_running());
        EXPECT_EQ(as_text(ours, n), as_text(theirs, m));
        EXPECT_EQ(anim_make_path_func(&mover_, from, to, nullptr, goal_test ? 1 : 0, wall_at), n);
        return as_text(ours, n);
    }
    RulesWorld world_;
    Object mover_{};
    // Initialised after world_, in the order of declaration, so it holds the combat flags as they
    // were once the rules world was built.
    int32_t saved_combat_ = combat_flags;
};

// Follows directions from a tile.
int follow(int tile, const std::string& directions) {
    for (char c : directions) tile = tile_step(tile, c - '0', 1);
    return tile;
}

TEST_F(AnimPathTest, DirectionStringsOverWalls) {
    const int start = hex(100, 100);
    struct Case {
        const char* name;
        void (*setup)(int start);
        int to;
        bool goal_test;
        bool combat;
        const char* expected;
    };
    // Directions are written as digits: here 4 leads to the next column and 2 to the next row.
    // Both diagonal routes have six steps, but out of combat 333223 turns twice on the way, while
    // in combat, where turns cost nothing extra, 332323 turns four times.
    const Case cases[] = {
        {"start is goal", [](int) {}, hex(100, 100), false, false, ""},
        {"adjacent", [](int) {}, hex(100, 101), false, false, "4"},
        {"blocked goal, no test", [](int) { g_walls.set(static_cast<size_t>(hex(100, 103))); }, hex(100, 103), false,
         false, "443"},
        {"blocked goal, test", [](int) { g_walls.set(static_cast<size_t>(hex(100, 103))); }, hex(100, 103), true,
         false, ""},
        {"straight out of combat", [](int) {}, hex(104, 100), false, false, "2222"},
        {"diagonal out of combat", [](int) {}, hex(104, 104), false, false, "333223"},
        {"diagonal in combat", [](int) {}, hex(104, 104), false, true, "332323"},
        {"wall across the way",
         [](int s) {
             // Closes nine hexes of row 102, so the goal four rows down takes eleven steps around
             // the end of the wall instead of the four of the straight case.
             for (int c = 96; c <= 104; ++c) g_walls.set(static_cast<size_t>(hex(102, c)));
             (void)s;
         },
         hex(104, 100), false, false, "33433211110"},
        {"goal inside a ring", [](int) { g_walls.reset(); }, hex(120, 120), false, false, ""},
        {"start off the grid", [](int) {}, -1, false, false, ""},
        {"goal off the grid", [](int) {}, kTileGridSize, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_walls.reset();
        c.setup(start);
        if (std::string(c.name) == "goal inside a ring") ring(c.to);
        combat_flags = c.combat ? (saved_combat_ | COMBAT_RUNNING) : (saved_combat_ & ~COMBAT_RUNNING);
        std::string got = path(std::string(c.name) == "start off the grid" ? -1 : start, c.to, c.goal_test);
        EXPECT_EQ(got, c.expected);
        if (!got.empty()) {
            EXPECT_EQ(follow(start, got), c.to);
        }
    }
}

TEST_F(AnimPathTest, PathOverTheCapGivesItsFirstStepsFromTheStart) {
    // A serpentine corridor of five rows of 181 hexes joined at alternate
    // ends: 904 steps from one end to the other.
    g_walls.set();
    for (int r = 0; r < 5; ++r) {
        int row = 10 + 2 * r;
        for (int c = 10; c <= 190; ++c) g_walls.reset(static_cast<size_t>(hex(row, c)));
        // Row 10 opens into row 12 at column 190, row 12 into row 14 at column 10, and so on. The
        // fifth row is the last and gets no opening.
        if (r < 4) g_walls.reset(static_cast<size_t>(hex(row + 1, r % 2 == 0 ? 190 : 10)));
    }
    const int from = hex(10, 10);
    const int to = hex(18, 190);
    ASSERT_EQ(bfs_distance(from, to), 904);
    unsigned char directions[kPathMaxDirections];
    int n = anim_make_path_func(&mover_, from, to, directions, 0, wall_at);
    ASSERT_EQ(n, kPathMaxDirections);
    int t = from;
    for (int i = 0; i < n; ++i) {
        t = tile_step(t, directions[i], 1);
        ASSERT_FALSE(g_walls.test(static_cast<size_t>(t))) << "step " << i;
    }
    // 904 steps less the 800 that were kept leaves 104, so the cut path follows a shortest route
    // from its very start.
    EXPECT_EQ(bfs_distance(t, to), 104);
}

TEST_F(AnimPathTest, SeededRandomMapsMatchTheLiteralSearchAndAreNoShorterThanBfs) {
    std::mt19937 rng(2112);
    int found = 0;
    for (int round = 0; round < 60; ++round) {
        g_walls.reset();
        std::uniform_int_distribution<int> coord(60, 140);
        std::uniform_int_distribution<int> percent(0, 99);
        // Gives 15, 25, 35 and 45 percent walls in turn; round 5, for instance, has 15 + 1 * 10 =
        // 25.
        int density = 15 + round % 4 * 10;
        for (int r = 60; r <= 140; ++r)
            for (int c = 60; c <= 140; ++c)
                if (percent(rng) < density) g_walls.set(static_cast<size_t>(hex(r, c)));
        int from = hex(coord(rng), coord(rng));
        int to = hex(coord(rng), coord(rng));
        // Only the start is cleared. The goal may stay a wall, which is why the check of the steps
        // below leaves out the last one.
        g_walls.reset(static_cast<size_t>(from));
        combat_flags = round % 2 ? (saved_combat_ | COMBAT_RUNNING) : (saved_combat_ & ~COMBAT_RUNNING);
        SCOPED_TRACE(round);
        std::string got = path(from, to);
        int bfs = bfs_distance(from, to);
        if (got.empty()) {
            if (bfs > 0) {
                // Only the node cap may stop a search that has a route.
                int closed_cap_hit = anim_make_path_func(&mover_, from, to, nullptr, 0, wall_at);
                EXPECT_EQ(closed_cap_hit, 0);
                EXPECT_GT(bfs, 10);
            }
            continue;
        }
        ++found;
        // Turn costs and the first parent kept for a hex can lengthen a path, so it is compared as
        // no shorter, not as equal.
        EXPECT_GE(static_cast<int>(got.size()), bfs);
        int t = from;
        for (size_t i = 0; i < got.size(); ++i) {
            t = tile_step(t, got[i] - '0', 1);
            if (i + 1 < got.size()) {
                EXPECT_FALSE(g_walls.test(static_cast<size_t>(t)));
            }
        }
        EXPECT_EQ(t, to);
    }
    EXPECT_GT(found, 20);
}

TEST_F(AnimPathTest, StraightLines) {
    const int from = hex(100, 100);
    const int diagonal = tile_step(from, 2, 1);  // 16 pixels across, 12 down
    PathPoint points[kPathMaxPoints];
    Object* blocker = nullptr;

    // Adjacent hexes at spacing 16: the 16th pixel and the rest of the line.
    EXPECT_EQ(anim_make_straight_path_func(&mover_, from, diagonal, points, nullptr, 16, wall_at), 2);
    EXPECT_EQ(points[1].tile, diagonal);
    EXPECT_EQ(points[1].x, 0);
    EXPECT_EQ(points[1].y, 0);
    // Counting only, and no point for a line of zero length.
    EXPECT_EQ(anim_make_straight_path_func(&mover_, from, diagonal, nullptr, nullptr, 16, wall_at), 2);
    EXPECT_EQ(anim_make_straight_path_func(&mover_, from, from, points, nullptr, 16, wall_at), 0);
    // More than 200 points.
    const int far = hex(100, 110);
    EXPECT_EQ(anim_make_straight_path_func(&mover_, from, far, points, nullptr, 1, wall_at), 0);
    // Off the grid.
    EXPECT_EQ(anim_make_straight_path_func(&mover_, -1, far, points, nullptr, 16, wall_at), 0);

    // A wall on the way: without blocker out the line passes, with it the
    // line stops there and returns the wall.
    int middle = tile_step(from, 2, 2);
    int end = tile_step(from, 2, 4);
    g_walls.set(static_cast<size_t>(middle));
    int whole = anim_make_straight_path_func(&mover_, from, end, points, nullptr, 4, wall_at);
    EXPECT_EQ(points[whole - 1].tile, end);
    blocker = nullptr;
    // Passing a blocker out turns the wall test on. It must hold null or an object to ignore on
    // entry, as the call reads it.
    int cut = anim_make_straight_path_func(&mover_, from, end, points, &blocker, 4, wall_at);
    EXPECT_EQ(blocker, &g_wall);
    EXPECT_GT(cut, 0);
    EXPECT_LT(cut, whole);
    // The held object is ignored; a clear line leaves null in blocker out.
    blocker = &g_wall;
    EXPECT_EQ(anim_make_straight_path_func(&mover_, from, end, points, &blocker, 4, wall_at), whole);
    EXPECT_EQ(blocker, nullptr);
    // A line of fire passes what can be shot through.
    g_wall.flags |= OBJECT_SHOOT_THRU;
    blocker = nullptr;
    EXPECT_GT(anim_make_straight_path_func(&mover_, from, end, points, &blocker, 32, wall_at), 0);
    EXPECT_EQ(blocker, nullptr);
    blocker = nullptr;
    // The same flagged wall at spacing 16 stops the line that passed at 32: here the spacing alone
    // tells a line of fire from other lines.
    anim_make_straight_path_func(&mover_, from, end, points, &blocker, 16, wall_at);
    EXPECT_EQ(blocker, &g_wall);
    g_wall.flags &= ~OBJECT_SHOOT_THRU;
    // A blocker on the start hex stops the line at once.
    g_walls.set(static_cast<size_t>(from));
    blocker = nullptr;
    // Zero points can also mean a line that is too long or empty; only the blocker tells this case
    // apart.
    EXPECT_EQ(anim_make_straight_path_func(&mover_, from, end, points, &blocker, 16, wall_at), 0);
    EXPECT_EQ(blocker, &g_wall);
}

// A corridor along row 100 from column 95 to 105 with a door at column 100,
// on the object lists, searched with obj_blocker_at_tile.
class AnimPathMapTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(world_.ok());
        // Walls above and below and at both ends leave row 100 free from column 95 to 105, so the
        // door is the only way through.
        for (int c = 94; c <= 106; ++c) {
            wall(hex(99, c));
            wall(hex(101, c));
        }
        wall(hex(100, 94));
        wall(hex(100, 106));
        ASSERT_EQ(obj_create(&door_, art_fid_make(kArtScenery, 0, 0, 0, 0), kSampleDoorPid), 0);
        ASSERT_EQ(obj_move_to_tile(door_, hex(100, 100), 0, nullptr), 0);
        walker_ = world_.critter();
        ASSERT_NE(walker_, nullptr);
        ASSERT_EQ(obj_move_to_tile(walker_, hex(100, 96), 0, nullptr), 0);
        saved_block_ = *RulesWorld::block(walker_);
        Proto* proto = nullptr;
        ASSERT_EQ(proto_ptr(kSampleDoorPid, &proto), 0);
        saved_door_word_ = proto->scenery.data.door.open_flags;
    }
    void TearDown() override {
        *RulesWorld::block(walker_) = saved_block_;
        Proto* proto = nullptr;
        if (proto_ptr(kSampleDoorPid, &proto) == 0) proto->scenery.data.door.open_flags = saved_door_word_;
    }
    void wall(int tile) {
        Object* obj = nullptr;
        ASSERT_EQ(obj_create(&obj, art_fid_make(kArtWalls, 1, 0, 0, 0), kSampleWallPid), 0);
        ASSERT_EQ(obj_move_to_tile(obj, tile, 0, nullptr), 0);
    }
    // Eight steps lead from column 96 to 104 through the door; 0 means it stopped the mover, as
    // there is no way round.
    int through(Object* mover) {
        int from = hex(100, 96);
        int to = hex(100, 104);
        return anim_make_path(mover, from, to, nullptr, 0);
    }
    RulesWorld world_;
    Object* door_ = nullptr;
    Object* walker_ = nullptr;
    CritterProtoData saved_block_{};
    int32_t saved_door_word_ = 0;
};

TEST_F(AnimPathMapTest, ClosedDoorsOnTheWay) {
    struct Case {
        const char* name;
        int body_type;
        int kill_type;
        bool locked;
        int expected;
    };
    const Case cases[] = {
        {"biped", 0, 2, false, 8},
        {"body type 2", 2, 2, false, 8},
        {"body type 1", 1, 2, false, 0},
        {"kill type 15", 0, 15, false, 0},
        {"locked", 0, 2, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RulesWorld::block(walker_)->body_type = c.body_type;
        RulesWorld::block(walker_)->kill_type = c.kill_type;
        door_->data.door.open_flags = c.locked ? (door_->data.door.open_flags | kLockLocked)
                                               : (door_->data.door.open_flags & ~kLockLocked);
        EXPECT_EQ(through(walker_), c.expected);
    }
}

TEST_F(AnimPathMapTest, ThePlayerPassesOnlyDoorsMarkedForIt) {
    ASSERT_NE(obj_dude, nullptr);
    Proto* proto = nullptr;
    ASSERT_EQ(proto_ptr(kSampleDoorPid, &proto), 0);
    // This bit is in the door's prototype, unlike the lock bit, which is in the door object. The
    // rest of the word stays, so the bit alone decides.
    proto->scenery.data.door.open_flags &= ~0x4;
    EXPECT_EQ(through(obj_dude), 0);
    ASSERT_EQ(proto_ptr(kSampleDoorPid, &proto), 0);
    proto->scenery.data.door.open_flags |= 0x4;
    EXPECT_EQ(through(obj_dude), 8);
}

TEST_F(AnimPathMapTest, CritterAvoidsCostlyScenery) {
    // Open ground below the corridor: a costly hex on the straight way.
    const int from = hex(110, 100);
    const int to = hex(114, 100);
    Object* goo = nullptr;
    ASSERT_EQ(obj_create(&goo, art_fid_make(kArtScenery, 0, 0, 0, 0), kSampleLampPid), 0);
    goo->pid = 0x20003D9;
    // The hex must stay free to enter, so that going around it comes from its cost and not from a
    // block.
    goo->flags |= OBJECT_NO_BLOCK;
    ASSERT_EQ(obj_move_to_tile(goo, hex(112, 100), 0, nullptr), 0);
    unsigned char directions[kPathMaxDirections];
    int n = anim_make_path(walker_, from, to, directions, 0);
    // The straight way has four steps and crosses row 112, so a path around it must have more.
    ASSERT_GT(n, 4);
    int t = from;
    for (int i = 0; i < n; ++i) {
        t = tile_step(t, directions[i], 1);
        EXPECT_NE(t, hex(112, 100));
    }
    // Only critters mind it.
    Object other{};
    other.pid = kSampleMarkerPid;
    EXPECT_EQ(anim_make_path(&other, from, to, nullptr, 0), 4);
}

}  // namespace
