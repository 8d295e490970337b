/*
 * Spreads the light of single objects over the hex grid and compares the stored level of each hex
 * with known numbers. After light_reset a hex holds the base level 655, so a higher raw level
 * means that light arrived and exactly 655 means shadow or out of reach. Objects are placed unlit
 * and given their light afterwards, which leaves the spreading to the call under test. The last
 * test rebuilds large random maps in two ways and also pins the result with a hash.
 */
#include "world/light.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "rules/perk.h"
#include "support/view_world.h"
#include "world/art.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/proto.h"
#include "world/tile.h"
#include "writers/proto_writer.h"

namespace {

// Row 100, column 100 of a grid 200 hexes wide, far enough from the edges for a light of radius 8
// to fit.
constexpr int kCentre = 100 * 200 + 100;

// The hex of position p (l steps toward d + 1, then m toward d) of sextant d.
int position_hex(int tile, int d, int l, int m) {
    // The modulo takes sextant 5 round to direction 0. With l = 1 and m = 2 in sextant 3 the hex
    // lies one step toward 4 and two toward 3, at distance 3.
    return tile_step(tile_step(tile, (d + 1) % 6, l), d, m);
}

class Light : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(world_.ok());
        light_reset();
    }

    // An object placed first and lit afterwards, so that only this test's
    // call spreads its light.
    Object* place(Fid fid, Pid pid, int tile, int elevation = 0) {
        Object* obj = nullptr;
        EXPECT_EQ(obj_create(&obj, fid, pid), 0);
        // The flag and the intensity are cleared before the object goes on the map, because
        // placing a lit object could already add its light and the test's own call would then
        // count twice.
        obj->flags &= ~OBJECT_LIGHTING;
        obj->light_intensity = 0;
        ViewWorld::put(obj, tile, elevation);
        return obj;
    }
    Object* lamp(int tile, int radius, int intensity, int elevation = 0) {
        // Pid -1 stands for no prototype here. The fields set below do not spread anything by
        // themselves; a test still has to call obj_adjust_light or obj_relight_all.
        Object* obj = place(art_fid_make(kArtScenery, 1, 0, 0, 0), -1, tile, elevation);
        obj->flags |= OBJECT_LIGHTING | OBJECT_LIGHT_THRU;
        obj->light_radius = radius;
        obj->light_intensity = intensity;
        return obj;
    }
    Object* wall(Pid pid, int tile) {
        Object* obj = place(art_fid_make(kArtWalls, 1, 0, 0, 0), pid, tile);
        // Without these two flags the wall is upright and stops light, the case that the
        // orientation rules apply to.
        obj->flags &= ~(OBJECT_LIGHT_THRU | OBJECT_FLAT);
        return obj;
    }
    Object* critter(int tile) {
        Object* obj = place(art_fid_make(kArtCritters, 0, 0, 0, 0), -1, tile);
        obj->flags &= ~OBJECT_LIGHT_THRU;
        return obj;
    }
    static std::vector<int32_t> levels_around(int tile, int radius) {
        std::vector<int32_t> out;
        // Scans the whole grid in tile order, so two snapshots with the same arguments line up
        // entry by entry and can be compared directly.
        for (int t = 0; t < kTileGridSize; ++t) {
            if (tile_hex_distance(tile, t) <= radius) out.push_back(light_get_tile_raw(0, t));
        }
        return out;
    }

    ViewWorld world_;
};

TEST_F(Light, LevelsFallByDistance) {
    Object* obj = lamp(kCentre, 2, 0x10000);
    ASSERT_EQ(obj_adjust_light(obj, false, nullptr), 0);
    // The light loses (65536 - 655) / (2 + 1) = 21627 per hex: 65536, 43909, 22282. One more step
    // would leave 655, but distance 3 is outside the radius and gets nothing.
    const int32_t by_distance[] = {65536, 43909, 22282, 0, 0};
    for (int t = 0; t < kTileGridSize; ++t) {
        const int distance = tile_hex_distance(kCentre, t);
        if (distance > 4) continue;
        EXPECT_EQ(light_get_tile_raw(0, t), 655 + by_distance[distance]) << "distance " << distance;
    }
    // The raw level is 655 + 65536 = 66191, and the plain read stops at 65536.
    EXPECT_EQ(light_get_tile(0, kCentre), 0x10000) << "capped";
    EXPECT_EQ(light_get_tile_raw(1, kCentre), 655) << "another elevation";
}

TEST_F(Light, RadiusZeroAndBelowLightOnlyTheirOwnHex) {
    for (int radius : {0, -1, -50}) {
        light_reset();
        Object* obj = lamp(kCentre, radius, 0x8000);
        ASSERT_EQ(obj_adjust_light(obj, false, nullptr), 0) << radius;
        // A negative radius is written back to the object as 0, so adding and removing later use
        // the same radius.
        EXPECT_EQ(obj->light_radius, 0) << "the word is clamped too";
        EXPECT_EQ(light_get_tile_raw(0, kCentre), 655 + 0x8000);
        for (int d = 0; d < 6; ++d) EXPECT_EQ(light_get_tile_raw(0, tile_step(kCentre, d, 1)), 655);
        obj_destroy(obj, nullptr);
    }
}

TEST_F(Light, RefusedWithoutALightToSpread) {
    Object* obj = lamp(kCentre, 3, 0x10000);
    EXPECT_EQ(obj_adjust_light(nullptr, false, nullptr), -1);
    obj->flags &= ~OBJECT_LIGHTING;
    EXPECT_EQ(obj_adjust_light(obj, false, nullptr), -1);
    // Each refusal is set up alone: the lighting flag comes back before the object is hidden, and
    // the object is shown again before its intensity drops to 0.
    obj->flags |= OBJECT_LIGHTING | OBJECT_HIDDEN;
    EXPECT_EQ(obj_adjust_light(obj, false, nullptr), -1);
    obj->flags &= ~OBJECT_HIDDEN;
    obj->light_intensity = 0;
    EXPECT_EQ(obj_adjust_light(obj, false, nullptr), -1);
    EXPECT_EQ(light_get_tile_raw(0, kCentre), 655);
}

TEST_F(Light, AddingThenRemovingLeavesTheMapAsItWas) {
    wall(kSampleWallPid, tile_step(kCentre, 0, 1));
    wall(kSampleWallPid + 1, tile_step(kCentre, 2, 2));
    critter(tile_step(kCentre, 4, 1));
    critter(position_hex(kCentre, 3, 1, 2));
    Object* light = lamp(kCentre, 8, 0xC000);
    // Removal must subtract exactly what was added. A removal that reset the hexes to the base
    // level would lose these 1234.
    light_add_tile(0, kCentre + 3, 1234);  // something already there
    // Radius 9 takes in one ring beyond the light, so light spilling past its radius would be
    // noticed too.
    const std::vector<int32_t> before = levels_around(kCentre, 9);
    Rect area{};
    ASSERT_EQ(obj_adjust_light(light, false, &area), 0);
    EXPECT_NE(levels_around(kCentre, 9), before);
    // Walls and critters must not move between adding and removing: the shadows are worked out
    // again, and different ones would leave light behind or take away too much.
    ASSERT_EQ(obj_adjust_light(light, true, nullptr), 0);
    EXPECT_EQ(levels_around(kCentre, 9), before);

    // The rectangle holds at least the light's area of radius 8.
    int x = 0, y = 0;
    tile_to_screen(kCentre, &x, &y, 0);
    // In numbers, the left edge lies at x - 288 or further left and the right edge at x + 320 or
    // further right.
    EXPECT_LE(area.x0, x - 608 / 2 + 16);
    EXPECT_GE(area.x1, x - 608 / 2 + 16 + 608);
    EXPECT_LE(area.y0, y - 298 / 2 + 8);
}

// Which sextants light the hex of an upright wall next to the light, by the
// wall's extended flags (the sample walls 1..4), and that the hex behind it
// along the spoke stays dark.
TEST_F(Light, WallsLetLightInByTheirOrientation) {
    // The flags in a row only label a failure; the light rule reads them from the sample prototype
    // that pid names.
    struct Row {
        Pid pid;
        int32_t extended;
        std::set<int> lit_sextants;  // position 0
    };
    const Row rows[] = {
        {kSampleWallPid, 0, {0, 1}},
        {kSampleWallPid + 1, 0x08000000, {0, 4, 5}},
        {kSampleWallPid + 2, 0x10000000, {0, 5}},
        {kSampleWallPid + 3, 0x20000000, {0, 1, 4, 5}},
    };
    for (const Row& row : rows) {
        for (int d = 0; d < 6; ++d) {
            light_reset();
            const int wall_hex = position_hex(kCentre, d, 0, 1);
            Object* w = wall(row.pid, wall_hex);
            Object* light = lamp(kCentre, 8, 0x10000);
            ASSERT_EQ(obj_adjust_light(light, false, nullptr), 0);
            const bool lit = light_get_tile_raw(0, wall_hex) > 655;
            EXPECT_EQ(lit, row.lit_sextants.count(d) == 1)
                << "extended " << std::hex << row.extended << std::dec << " sextant " << d;
            EXPECT_EQ(light_get_tile_raw(0, position_hex(kCentre, d, 0, 2)), 655)
                << "behind the wall, sextant " << d;
            // The opposite spoke, for sextant 4 that is (4 + 3) % 6 = 1, shows that the light did
            // spread and the dark hex is really a shadow.
            EXPECT_GT(light_get_tile_raw(0, position_hex(kCentre, (d + 3) % 6, 0, 2)), 655)
                << "the open side, sextant " << d;
            obj_destroy(light, nullptr);
            obj_destroy(w, nullptr);
        }
    }
}

// The wall rule at nearer and farther positions: which sextants light a
// lone upright wall, by its prototype's extended flags.
TEST_F(Light, WallRuleBySextantAndPosition) {
    Proto* proto = nullptr;
    ASSERT_EQ(proto_ptr(kSampleWallPid, &proto), 0);
    // The prototype is shared by all walls of this pid, so its flags are kept here and put back
    // after the last row.
    const int32_t saved = proto->common.extended_flags;
    struct Row {
        uint32_t extended;
        std::set<int> lit[3];  // positions 0, 8 and 16
    };
    const Row rows[] = {
        {0x00000000, {{0, 1}, {0, 1, 5}, {0, 1, 5}}},
        {0x40000000, {{0, 4, 5}, {4, 5}, {3, 4, 5}}},
        {0x08000000, {{0, 4, 5}, {4, 5}, {3, 4, 5}}},
        {0x10000000, {{0, 5}, {0, 5}, {0, 5}}},
        {0x20000000, {{0, 1, 4, 5}, {0, 1, 4, 5}, {0, 1, 3, 4, 5}}},
        {0x50000000, {{0, 4, 5}, {4, 5}, {3, 4, 5}}},  // the first row wins
        {0x30000000, {{0, 5}, {0, 5}, {0, 5}}},
    };
    // The three hexes lie at distances 1, 2 and 4, well within the radius of 8, so a dark one is
    // due to the wall rule and not to reach.
    const int places[3][2] = {{0, 1}, {1, 1}, {2, 2}};  // (l, m) of positions 0, 8, 16
    for (const Row& row : rows) {
        // Written before the wall is created and the light spread, so that both see this row's
        // orientation. 0x50000000 combines 0x40000000 and 0x10000000 and behaves like the former;
        // 0x30000000 behaves like 0x10000000.
        proto->common.extended_flags = static_cast<int32_t>(row.extended);
        for (int p = 0; p < 3; ++p) {
            for (int d = 0; d < 6; ++d) {
                light_reset();
                const int wall_hex = position_hex(kCentre, d, places[p][0], places[p][1]);
                Object* w = wall(kSampleWallPid, wall_hex);
                Object* light = lamp(kCentre, 8, 0x10000);
                ASSERT_EQ(obj_adjust_light(light, false, nullptr), 0);
                EXPECT_EQ(light_get_tile_raw(0, wall_hex) > 655, row.lit[p].count(d) == 1)
                    << std::hex << row.extended << std::dec << " position " << p * 8 << " sextant " << d;
                obj_destroy(light, nullptr);
                obj_destroy(w, nullptr);
            }
        }
    }
    proto->common.extended_flags = saved;
}

TEST_F(Light, CrittersCastShadowsAndAreLitOnlyFromSomeSides) {
    for (int d : {0, 2}) {
        light_reset();
        const int hex = position_hex(kCentre, d, 0, 1);
        Object* c = critter(hex);
        Object* light = lamp(kCentre, 4, 0x10000);
        ASSERT_EQ(obj_adjust_light(light, false, nullptr), 0);
        // Whether the critter's own hex is lit depends on the sextant, but the hex behind it is
        // dark from both.
        EXPECT_EQ(light_get_tile_raw(0, hex) > 655, d == 0) << "sextant " << d;
        EXPECT_EQ(light_get_tile_raw(0, position_hex(kCentre, d, 0, 2)), 655) << "sextant " << d;
        // A critter that lets light through casts no shadow.
        obj_destroy(light, nullptr);
        // Shadows are decided while light spreads, so changing the critter's flag has no effect on
        // levels already stored. The map is cleared and a new lamp spread for the second case.
        light_reset();
        c->flags |= OBJECT_LIGHT_THRU;
        light = lamp(kCentre, 4, 0x10000);
        ASSERT_EQ(obj_adjust_light(light, false, nullptr), 0);
        EXPECT_GT(light_get_tile_raw(0, position_hex(kCentre, d, 0, 2)), 655) << "sextant " << d;
        obj_destroy(light, nullptr);
        obj_destroy(c, nullptr);
    }
}

TEST_F(Light, HexesOffTheGridGetNothing) {
    // The four corners and a hex on the first row. Much of a radius 8 circle falls outside the
    // grid there, and removal has to leave out the same hexes as adding did.
    for (int tile : {0, 199, 39800, 39999, 100}) {
        light_reset();
        Object* light = lamp(tile, 8, 0x10000);
        const std::vector<int32_t> before = levels_around(tile, 9);
        ASSERT_EQ(obj_adjust_light(light, false, nullptr), 0) << tile;
        EXPECT_EQ(light_get_tile_raw(0, tile), 655 + 0x10000);
        ASSERT_EQ(obj_adjust_light(light, true, nullptr), 0);
        EXPECT_EQ(levels_around(tile, 9), before);
        obj_destroy(light, nullptr);
    }
}

TEST_F(Light, MapReadsAndChangesOutsideTheGridDoNothing) {
    light_add_tile(0, 5, 0x20000);
    EXPECT_EQ(light_get_tile(0, 5), 0x10000);
    // The sum is stored uncapped, so a later subtraction still gives the right level.
    EXPECT_EQ(light_get_tile_raw(0, 5), 655 + 0x20000);
    // One step outside each limit: elevations run from 0 to 2 and tiles from 0 to 39999. Reads
    // there give 0, not the base level 655.
    for (auto [e, t] : {std::pair{-1, 5}, {3, 5}, {0, -1}, {0, 40000}}) {
        light_add_tile(e, t, 99);
        light_subtract_tile(e, t, 99);
        EXPECT_EQ(light_get_tile(e, t), 0);
        EXPECT_EQ(light_get_tile_raw(e, t), 0);
    }
}

TEST_F(Light, AmbientIsClamped) {
    light_ambient_set(0x1000, false);
    EXPECT_EQ(light_ambient_level(), 0x4000);
    light_ambient_set(0x20000, false);
    EXPECT_EQ(light_ambient_level(), 0x10000);
    light_ambient_set(0x9000, false);
    EXPECT_EQ(light_ambient_level(), 0x9000);

    // Each rank of the player's perk 9 adds 13107.
    ASSERT_EQ(perk_add_force(obj_dude, 9), 0);
    light_ambient_set(0x1000, false);
    // The perk is added before the limits apply: 4096 + 13107 = 17203 is above the lower limit of
    // 16384 and stays. Raising to the limit first would have given 29491.
    EXPECT_EQ(light_ambient_level(), 0x1000 + 13107);
    light_ambient_set(0xF000, false);
    // 61440 + 13107 = 74547 is over the upper limit, so the perk cannot lift the level past 65536.
    EXPECT_EQ(light_ambient_level(), 0x10000);
    perk_sub(obj_dude, 9);
    light_ambient_set(0x1000, false);
    EXPECT_EQ(light_ambient_level(), 0x4000);
}

TEST_F(Light, RelightAllAddsEveryLight) {
    Object* a = lamp(kCentre, 1, 0x8000);
    Object* b = lamp(kCentre + 10, 1, 0x8000);
    (void)a;
    (void)b;
    light_add_tile(0, kCentre, 777);
    // The rebuild starts from the base level, so the 777 added by hand disappears. The lamps are
    // ten hexes apart with radius 1 and do not reach each other.
    obj_relight_all();
    EXPECT_EQ(light_get_tile_raw(0, kCentre), 655 + 0x8000);
    EXPECT_EQ(light_get_tile_raw(0, kCentre + 10), 655 + 0x8000);
}

// The rebuild of the whole map gives every hex of every elevation the same
// level as adding each object's light on its own, over dense layouts of
// lights, walls of each orientation (upright or flat), critters and scenery,
// letting light through or not, hidden or not, stacked on the three
// elevations, in the middle of the map and at its edges. The levels also
// keep the hash they had when every light was spread by walking the lists,
// so the spreading itself (shadow rules included) stays as it was.
TEST_F(Light, RelightAllMatchesEachLightAddedOnItsOwn) {
    struct Layout {
        unsigned seed;
        int objects;
        uint32_t levels_hash;  // FNV-1a over the levels of elevations 0..2
    };
    const Layout layouts[] = {{1, 40, 1263868634u}, {2, 300, 2048592826u}, {3, 900, 4000104260u}};
    // The middle, a spot near either end of the grid, and spots close to the left and right edges,
    // so that many lights are cut off.
    const int centres[] = {kCentre, 3 * 200 + 3, 39999 - 3 * 200 - 3, 100 * 200 + 2, 60 * 200 + 197};
    // Includes a negative value, zero, one just above the base level of 655 and one beyond the
    // full level of 0x10000.
    const int32_t intensities[] = {-100, 0, 0x300, 0x8000, 0x10000, 0x14000};
    const auto snapshot = [] {
        std::vector<int32_t> out;
        for (int e = 0; e < 3; ++e) {
            for (int t = 0; t < kTileGridSize; ++t) out.push_back(light_get_tile_raw(e, t));
        }
        return out;
    };
    for (const Layout& layout : layouts) {
        // The standard fixes the numbers mt19937 yields for a seed, while its distributions may
        // differ between libraries, so the draws use plain remainders. Adding, dropping or
        // reordering a draw changes the layout and with it the expected hash.
        std::mt19937 draw(layout.seed);
        const auto chance = [&](int percent) { return static_cast<int>(draw() % 100) < percent; };
        std::vector<Object*> placed;
        for (int i = 0; i < layout.objects; ++i) {
            const int centre = centres[draw() % std::size(centres)];
            const int dx = static_cast<int>(draw() % 13) - 6;
            const int dy = static_cast<int>(draw() % 13) - 6;
            // Only the ends of the grid are checked. A dx past a row's edge lands on the
            // neighbouring row: 20002 - 6 = 19996 is row 99, column 196.
            const int tile = centre + dy * 200 + dx;
            if (tile < 0 || tile >= kTileGridSize) continue;
            const int elevation = static_cast<int>(draw() % 3);
            Object* obj = nullptr;
            switch (draw() % 4) {
                case 0: {
                    // Gives -1 to 10, so clamped radii occur as well.
                    const int radius = static_cast<int>(draw() % 12) - 1;
                    const int32_t intensity = intensities[draw() % std::size(intensities)];
                    obj = lamp(tile, radius, intensity, elevation);
                    break;
                }
                case 1:
                    obj = place(art_fid_make(kArtWalls, 1, 0, 0, 0), kSampleWallPid + static_cast<Pid>(draw() % 4),
                                tile, elevation);
                    break;
                case 2:
                    obj = place(art_fid_make(kArtCritters, 0, 0, 0, 0), -1, tile, elevation);
                    break;
                default:
                    obj = place(art_fid_make(kArtScenery, 1, 0, 0, 0), -1, tile, elevation);
                    break;
            }
            // Starts from none of the three flags, whatever the kind of object set, so the chances
            // below alone decide. This also takes the light-through flag from the lamps.
            obj->flags &= ~(OBJECT_LIGHT_THRU | OBJECT_FLAT | OBJECT_HIDDEN);
            if (chance(40)) obj->flags |= OBJECT_LIGHT_THRU;
            if (chance(25)) obj->flags |= OBJECT_FLAT;
            if (chance(15)) obj->flags |= OBJECT_HIDDEN;
            ViewWorld::put(obj, tile, elevation);  // the flat ones first in their elevation
            placed.push_back(obj);
        }
        light_add_tile(1, kCentre, 4321);  // left from before
        obj_relight_all();
        const std::vector<int32_t> rebuilt = snapshot();

        light_reset();
        for (int t = 0; t < kTileGridSize; ++t) {
            // A tile's list holds its objects of all three elevations, so one pass over the tiles
            // reaches them all.
            for (ObjectListNode* node = obj_tile_list(t); node != nullptr; node = node->next) {
                // The result is ignored because walls, critters, hidden lamps and lamps of zero
                // intensity are refused with -1.
                obj_adjust_light(node->obj, false, nullptr);
            }
        }
        const std::vector<int32_t> each = snapshot();
        ASSERT_EQ(rebuilt.size(), each.size());
        int differing = 0;
        for (size_t i = 0; i < each.size(); ++i) {
            if (rebuilt[i] == each[i]) continue;
            // Reports the first five differences in full and only counts the rest. The index
            // splits back into its parts: 60100 is elevation 1, tile 20100.
            if (++differing <= 5) {
                ADD_FAILURE() << "seed " << layout.seed << " elevation " << i / kTileGridSize << " tile "
                              << i % kTileGridSize << ": rebuilt " << rebuilt[i] << ", each on its own "
                              << each[i];
            }
        }
        EXPECT_EQ(differing, 0) << "seed " << layout.seed;
        uint32_t hash = 2166136261u;
        for (int32_t level : each) {
            // Takes the bytes from the lowest up by shifting, so the hash does not depend on the
            // machine's byte order.
            for (int shift = 0; shift < 32; shift += 8) {
                hash = (hash ^ ((static_cast<uint32_t>(level) >> shift) & 0xFF)) * 16777619u;
            }
        }
        EXPECT_EQ(hash, layout.levels_hash) << "seed " << layout.seed;
        // Clears the map for the next layout, which would otherwise include these objects and miss
        // its hash.
        for (Object* obj : placed) obj_destroy(obj, nullptr);
    }
}

}  // namespace
