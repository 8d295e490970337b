// Placement and changes: moving the player (exit grids, roofs, elevation in
// combat), state changes that keep the list order and the light map right,
// and the blocker queries.
#include "world/object_place.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/gmouse.h"
#include "game/main.h"
#include "platform/ui/input.h"
#include "rules/combat.h"
#include "rules/ai_packet.h"
#include "rules/combat_ai.h"
#include "rules/critter.h"
#include "screens/worldmap_data.h"
#include "screens/worldmap_query.h"
#include "support/game_session.h"
#include "support/rules_world.h"
#include "support/scope_exit.h"
#include "support/view_world.h"
#include "support/worldmap_world.h"
#include "world/anim.h"
#include "world/light.h"
#include "world/map.h"
#include "world/tile.h"
#include "writers/ai_sample.h"
#include "writers/message_writer.h"
#include "writers/proto_writer.h"

namespace {

// Bit 28 lies in the upper 16 bits of a square's word, the half that holds the roof, so setting or
// clearing it leaves the floor number in the lower half alone.
constexpr int kRoofHidden = 0x10000000;

// The code under test works on globals: the combat flags, the quit request, the shown elevation,
// the pending transition and the light map. The fixture sets or restores them around each test so
// that no test starts from what another one left.
class ObjectPlaceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Saved ahead of the assertion because gtest runs TearDown even when SetUp fails, and
        // TearDown writes this value back.
        saved_flags_ = combat_flags;
        ASSERT_TRUE(world_.ok());
        // Light outlives a test, so the map starts afresh here; lamps placed by an earlier test
        // would otherwise still count.
        light_reset();
        *map_pending_transition() = MapTransition{0, 0, 0, 0};
    }
    void TearDown() override {
        // ElevationChangeInCombatEndsCombat sets the running flag and leaves QuitRequest at 1;
        // both would mislead the next test.
        combat_flags = saved_flags_;
        QuitRequest = 0;
        map_elevation = 0;
        *map_pending_transition() = MapTransition{0, 0, 0, 0};
    }

    // Returns an object that is already listed on the tile. With pid -1 it has no prototype, so
    // its flags are the ones passed in. Failures are reported with EXPECT because gtest's ASSERT
    // macros return void and cannot be used in a function with a result.
    Object* make(int art_type, int index, Pid pid, int tile, int elevation = 0,
                 int32_t flags = 0) {
        Object* obj = nullptr;
        EXPECT_EQ(obj_create(&obj, art_fid_make(art_type, index, 0, 0, 0), pid), 0);
        // The flags go in before the move, since the place in the tile's list depends on
        // OBJECT_FLAT at the moment of insertion.
        obj->flags |= flags;
        EXPECT_EQ(obj_move_to_tile(obj, tile, elevation, nullptr), 0);
        return obj;
    }

    // The whole light map.
    static std::vector<int32_t> light_map() {
        std::vector<int32_t> levels;
        // Levels are laid out elevation by elevation, so tile t of elevation e is at e *
        // kObjTileCount + t. Two snapshots can therefore be compared directly.
        for (int e = 0; e < 3; ++e) {
            for (int t = 0; t < kObjTileCount; ++t) levels.push_back(light_get_tile_raw(e, t));
        }
        return levels;
    }

    // The light map equals one built afresh from the objects' lights.
    static void expect_light_consistent(const char* what) {
        // The copy has to be taken first, because obj_relight_all overwrites the map it is
        // compared with. Afterwards the rebuilt map stays in place, so a difference found at one
        // step is not carried into the next.
        const std::vector<int32_t> now = light_map();
        obj_relight_all();
        EXPECT_TRUE(now == light_map()) << what;
    }

    // Every tile list is in list order.
    static void expect_lists_ordered(const char* what) {
        for (int tile = 0; tile < kObjTileCount; ++tile) {
            int elevation = 0;
            // True while a flat object may still come. An upright object makes it false, and a
            // higher elevation makes it true again. Flat, upright on elevation 0 and then flat on
            // elevation 1 passes; upright and then flat on the same elevation fails.
            bool flat = true;
            for (ObjectListNode* node = obj_tile_list(tile); node != nullptr; node = node->next) {
                const Object* obj = node->obj;
                ASSERT_EQ(obj->tile, tile) << what;
                ASSERT_GE(obj->elevation, elevation) << what;
                // Compared before the next line stores the new elevation; the other way round the
                // two would be equal and the flat group would never start again.
                if (obj->elevation > elevation) flat = true;
                elevation = obj->elevation;
                const bool is_flat = (obj->flags & OBJECT_FLAT) != 0;
                ASSERT_TRUE(flat || !is_flat) << what << " tile " << tile;
                flat = is_flat;
            }
        }
    }

    ViewWorld world_;
    int32_t saved_flags_ = 0;
};

TEST_F(ObjectPlaceTest, PlaceTakeOffAndMove) {
    Object* obj = nullptr;
    // An object made this way is in no list, which obj_place_on_tile requires. It also means that
    // the test has to free it itself at the end.
    ASSERT_EQ(obj_new_defaults(&obj), 0);
    obj->fid = art_fid_make(kArtScenery, 1, 0, 0, 0);
    // Both bounds are tried one past the end: tiles run to 39999 and elevations to 2. A refusal
    // leaves the object unlisted, so the valid placement below still works.
    EXPECT_EQ(obj_place_on_tile(obj, 40000, 0, nullptr), -1);
    EXPECT_EQ(obj_place_on_tile(obj, 100, 3, nullptr), -1);
    Rect rect{};
    ASSERT_EQ(obj_place_on_tile(obj, 20100, 1, &rect), 0);
    EXPECT_EQ(obj->tile, 20100);
    EXPECT_EQ(obj->elevation, 1);
    EXPECT_LT(rect.x0, rect.x1);
    // Already listed: refused.
    EXPECT_EQ(obj_place_on_tile(obj, 20101, 1, nullptr), -1);

    // Moving takes the object out of its old list as well as putting it in the new one, so tile
    // 20100 must end up empty.
    ASSERT_EQ(obj_move_to_tile(obj, 20102, 2, &rect), 0);
    EXPECT_EQ(obj_tile_list(20100), nullptr);
    EXPECT_EQ(obj_tile_list(20102)->obj, obj);
    EXPECT_EQ(obj_move_to_tile(obj, -1, 0, nullptr), -1);
    EXPECT_EQ(obj_move_to_tile(nullptr, 5, 0, nullptr), -1);

    ASSERT_EQ(obj_take_off_map(obj, nullptr), 0);
    EXPECT_EQ(obj->tile, -1);
    EXPECT_EQ(obj_tile_list(20102), nullptr);
    EXPECT_EQ(obj_take_off_map(obj, nullptr), -1);
    // A move needs an object that is listed somewhere. After being taken off the map it can come
    // back through obj_place_on_tile, but not through obj_move_to_tile.
    EXPECT_EQ(obj_move_to_tile(obj, 20102, 0, nullptr), -1);
    obj_free(obj);
}

TEST_F(ObjectPlaceTest, ExitGridsPostOnlyForThePlayer) {
    Object* grid = make(kArtMisc, 0, pid_make(kProtoMisc, 16), 20104, 0, 0);
    // Written after make, because creation fills the data itself. The last four values are the
    // map, tile, elevation and rotation that the checks below expect in the transition.
    grid->data.exit_grid = ObjectExitGridData{0, 7, 12345, 1, 4};
    Object* critter = make(kArtCritters, 0, -1, 20106);

    // The critter steps on the same grid first, while the transition is still clear, so a map of 0
    // here shows that the grid ignored it.
    ASSERT_EQ(obj_move_to_tile(critter, 20104, 0, nullptr), 0);
    EXPECT_EQ(map_pending_transition()->map, 0);

    // The visited map holds one bit per tile, eight to a byte: 20104 is 8 * 2513, so its mark is
    // bit 0 of byte 2513.
    ASSERT_EQ(obj_move_to_tile(obj_dude, 20104, 0, nullptr), 0);
    const MapTransition* pending = map_pending_transition();
    EXPECT_EQ(pending->map, 7);
    EXPECT_EQ(pending->tile, 12345);
    EXPECT_EQ(pending->elevation, 1);
    EXPECT_EQ(pending->rotation, 4);
    // The tile is marked visited and the mask follows the player.
    EXPECT_NE(obj_visited_tiles()[20104 >> 3] & (1 << (20104 & 7)), 0);
    EXPECT_EQ(obj_dude_mask->tile, 20104);

    // An exit grid on another elevation posts nothing.
    *map_pending_transition() = MapTransition{0, 0, 0, 0};
    // This grid lies on elevation 1 while the player walks onto the same tile number on elevation
    // 0, so only the elevation tells the two apart.
    make(kArtMisc, 0, pid_make(kProtoMisc, 17), 20108, 1, 0)->data.exit_grid.map = 9;
    ASSERT_EQ(obj_move_to_tile(obj_dude, 20108, 0, nullptr), 0);
    EXPECT_EQ(map_pending_transition()->map, 0);
}

// A building of 2 x 2 roofed squares at columns 10-11, rows 10-11 on
// elevation 0: entering hides its roof once, moving inside changes nothing,
// leaving shows it again.
TEST_F(ObjectPlaceTest, RoofOverThePlayer) {
    int32_t* squares = world_.squares(0);
    // The roof number goes in the upper 16 bits and floor 1 in the lower, as one word per square.
    const int32_t roofed = (ViewWorld::kRoofIndex << 16) | 1;
    for (int row = 10; row <= 11; ++row) {
        for (int column = 10; column <= 11; ++column) squares[row * 100 + column] = roofed;
    }
    // A square covers 2 x 2 hexes and a row has 200 hexes, so one row of squares is 400 tiles and
    // one column is 2. Square (10, 10) gives 4000 + 20 = 4020, which is hex column 20 of hex row
    // 20.
    const auto tile_of = [](int column, int row) { return row * 400 + column * 2; };
    const auto roof_hidden = [&](int column, int row) {
        return (squares[row * 100 + column] & kRoofHidden) != 0;
    };

    // The player starts away from the building, so the next move is a real entry and the roof is
    // seen to be shown beforehand.
    ASSERT_EQ(obj_move_to_tile(obj_dude, tile_of(5, 5), 0, nullptr), 0);
    EXPECT_FALSE(roof_hidden(10, 10));

    Rect rect{};
    ASSERT_EQ(obj_move_to_tile(obj_dude, tile_of(10, 10), 0, &rect), 0);
    for (int row = 10; row <= 11; ++row) {
        for (int column = 10; column <= 11; ++column) EXPECT_TRUE(roof_hidden(column, row));
    }
    // Hiding a roof changes more than the player's own picture, so the returned rectangle must
    // reach across the full width of the view.
    EXPECT_LE(rect.x0, 0);
    EXPECT_GE(rect.x1, ViewWorld::kWidth - 1);

    // Inside: another square of the same roof changes nothing.
    squares[10 * 100 + 10] &= ~kRoofHidden;  // a change here would be undone
    // The bit of square (10, 10) was cleared by hand just above. Hiding the roof a second time
    // would set it again, so finding it still clear proves that the step to (11, 11) did no roof
    // work.
    ASSERT_EQ(obj_move_to_tile(obj_dude, tile_of(11, 11), 0, nullptr), 0);
    EXPECT_FALSE(roof_hidden(10, 10));
    // Puts back the state that the entry had left, so that all four squares are hidden when the
    // player walks out.
    squares[10 * 100 + 10] |= kRoofHidden;

    ASSERT_EQ(obj_move_to_tile(obj_dude, tile_of(13, 13), 0, nullptr), 0);
    for (int row = 10; row <= 11; ++row) {
        for (int column = 10; column <= 11; ++column) EXPECT_FALSE(roof_hidden(column, row));
    }

    // After obj_remove_all no square is remembered: obj_show_dude_roof does nothing.
    ASSERT_EQ(obj_move_to_tile(obj_dude, tile_of(10, 10), 0, nullptr), 0);
    obj_remove_all();
    obj_show_dude_roof();
    // The last entry set this bit. Had the player's square still been remembered, showing the roof
    // would have cleared it.
    EXPECT_TRUE(roof_hidden(10, 10));
}

TEST_F(ObjectPlaceTest, ElevationChangeInCombatEndsCombat) {
    ASSERT_EQ(obj_move_to_tile(obj_dude, 20100, 0, nullptr), 0);
    // Outside combat, a change of elevation moves the view with the player: both the centre tile
    // and the shown elevation follow, and no quit is requested.
    ASSERT_EQ(obj_move_to_tile(obj_dude, 20102, 1, nullptr), 0);
    EXPECT_EQ(QuitRequest, 0);
    EXPECT_EQ(tile_center_tile, 20102);
    EXPECT_EQ(map_elevation, 1);
    // The flag alone is set, without starting a fight. That is enough for the next change of
    // elevation to raise QuitRequest from 0 to 1.
    combat_flags |= COMBAT_RUNNING;
    ASSERT_EQ(obj_move_to_tile(obj_dude, 20104, 0, nullptr), 0);
    EXPECT_EQ(QuitRequest, 1);
    EXPECT_EQ(map_elevation, 0);
    EXPECT_EQ(obj_dude_mask->elevation, 0);
}

TEST_F(ObjectPlaceTest, StateChangesKeepOrderAndLight) {
    Object* lamp = make(kArtScenery, 1, kSampleLampPid, 20100);
    Object* flat = make(kArtScenery, 1, -1, 20100, 0, 0);
    // Flipping inserts the object again among the flat ones, so it now comes ahead of the upright
    // lamp although it was made later. The check after the steps relies on this.
    obj_flip_flat(flat, nullptr);
    // The wall stands two columns from the lamp, within its light radius, so the light comparisons
    // cover a tile with a wall on it too.
    make(kArtWalls, 1, kSampleWallPid, 20102);
    // As after a map read: the light map built with everything in place.
    obj_relight_all();
    // Makes sure that the lamp is lit and its light is in the map. With no light at all the
    // comparisons after each step would prove little.
    ASSERT_NE(lamp->flags & OBJECT_LIGHTING, 0);
    ASSERT_GT(light_get_tile_raw(0, 20100), 0x10000);

    // One change and what must hold after it: each bit in flags_set is set and each bit in
    // flags_clear is clear. A mask of 0 checks nothing. The change is a plain function pointer, so
    // the lambdas in the table cannot capture.
    struct Step {
        const char* name;
        int (*apply)(Object*);
        int result;
        int32_t flags_set;
        int32_t flags_clear;
    };
    // The steps run in order on one lamp and each starts from the state the one before left, so
    // they cannot be reordered freely. Hiding keeps OBJECT_LIGHTING set, and hiding twice is
    // refused. "Light on without light" is refused because the intensity was set to 0 two steps
    // earlier. "Light back" then restores a light for the moves that follow.
    const Step steps[] = {
        {"hide", [](Object* o) { return obj_hide(o, nullptr); }, 0, OBJECT_HIDDEN | OBJECT_LIGHTING, 0},
        {"hide again", [](Object* o) { return obj_hide(o, nullptr); }, -1, OBJECT_HIDDEN, 0},
        {"unhide", [](Object* o) { return obj_unhide(o, nullptr); }, 0, OBJECT_LIGHTING, OBJECT_HIDDEN},
        {"unhide again", [](Object* o) { return obj_unhide(o, nullptr); }, -1, 0, OBJECT_HIDDEN},
        {"light off", [](Object* o) { return obj_light_off(o, nullptr); }, 0, 0, OBJECT_LIGHTING},
        {"light on", [](Object* o) { return obj_light_on(o, nullptr); }, 0, OBJECT_LIGHTING, 0},
        {"light params", [](Object* o) { return obj_set_light_params(o, 12, 0x8000, nullptr); }, 0,
         OBJECT_LIGHTING, 0},
        {"light params 0", [](Object* o) { return obj_set_light_params(o, 2, 0, nullptr); }, 0, 0,
         OBJECT_LIGHTING},
        {"light params 0 again", [](Object* o) { return obj_set_light_params(o, 2, 0, nullptr); },
         -1, 0, OBJECT_LIGHTING},
        {"light on without light", [](Object* o) { return obj_light_on(o, nullptr); }, -1, 0,
         OBJECT_LIGHTING},
        {"light back", [](Object* o) { return obj_set_light_params(o, 3, 0x10000, nullptr); }, 0,
         OBJECT_LIGHTING, 0},
        {"rotation 6", [](Object* o) { return obj_set_rotation(o, 6, nullptr); }, -1, 0, 0},
        {"rotation -1", [](Object* o) { return obj_set_rotation(o, -1, nullptr); }, -1, 0, 0},
        {"rotation 5", [](Object* o) { return obj_set_rotation(o, 5, nullptr); }, 0, 0, 0},
        {"rotate", [](Object* o) { return obj_rotate_clockwise(o, nullptr); }, 0, 0, 0},
        {"flat", [](Object* o) { return obj_flip_flat(o, nullptr); }, 0, OBJECT_FLAT, 0},
        {"upright", [](Object* o) { return obj_flip_flat(o, nullptr); }, 0, 0, OBJECT_FLAT},
        {"move", [](Object* o) { return obj_move_to_tile(o, 20300, 0, nullptr); }, 0, 0, 0},
        {"hide moved", [](Object* o) { return obj_hide(o, nullptr); }, 0, OBJECT_HIDDEN, 0},
        {"move hidden", [](Object* o) { return obj_move_to_tile(o, 20100, 0, nullptr); }, 0, 0, 0},
        {"unhide moved", [](Object* o) { return obj_unhide(o, nullptr); }, 0, 0, OBJECT_HIDDEN},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(step.apply(lamp), step.result) << step.name;
        EXPECT_EQ(lamp->flags & step.flags_set, step.flags_set) << step.name;
        EXPECT_EQ(lamp->flags & step.flags_clear, 0) << step.name;
        // Order and light are checked after refused steps too, so a call that returns -1 must not
        // have left a half-made change.
        expect_lists_ordered(step.name);
        expect_light_consistent(step.name);
    }
    // Rotation 5 was followed by one clockwise turn, which wraps to 0; the refused values 6 and -1
    // left no trace.
    EXPECT_EQ(lamp->rotation, 0);
    // The radius set by "light back" has survived the flips, the moves and the hiding.
    EXPECT_EQ(lamp->light_radius, 3);
    // The lamp left this tile and came back, yet the flat object still heads the list, since an
    // upright one is inserted behind it.
    EXPECT_EQ(obj_tile_list(20100)->obj, flat);

    // The radius is capped at 8, and a radius below 0 taken as 0.
    ASSERT_EQ(obj_set_light_params(lamp, 20, 0x4000, nullptr), 0);
    EXPECT_EQ(lamp->light_radius, 8);
    ASSERT_EQ(obj_set_light_params(lamp, -3, 0x4000, nullptr), 0);
    EXPECT_EQ(lamp->light_radius, 0);
    // Radius 0 with intensity 0x4000 is accepted, and the light map must still match a fresh
    // build.
    expect_light_consistent("negative radius");
}

TEST_F(ObjectPlaceTest, Outlines) {
    Object* obj = make(kArtScenery, 1, -1, 20100);
    Rect rect{};
    ASSERT_EQ(obj_outline_set(obj, 2, &rect), 0);
    EXPECT_EQ(obj->outline, 2);
    // An object that already has an outline refuses another one and keeps the old kind; it has to
    // be cleared first.
    EXPECT_EQ(obj_outline_set(obj, 5, nullptr), -1);
    EXPECT_EQ(obj->outline, 2);
    ASSERT_EQ(obj_outline_hide(obj, nullptr), 0);
    // Hiding an outline adds one bit and keeps the kind beside it, so showing it again needs no
    // kind to be passed.
    EXPECT_EQ(obj->outline, 2 | OUTLINE_HIDDEN);
    ASSERT_EQ(obj_outline_show(obj, nullptr), 0);
    EXPECT_EQ(obj->outline, 2);
    ASSERT_EQ(obj_hide(obj, nullptr), 0);
    // Hiding the object hides its outline with the same bit, and unhiding brings it back.
    EXPECT_EQ(obj->outline, 2 | OUTLINE_HIDDEN);
    ASSERT_EQ(obj_unhide(obj, nullptr), 0);
    EXPECT_EQ(obj->outline, 2);
    ASSERT_EQ(obj_outline_clear(obj, nullptr), 0);
    EXPECT_EQ(obj->outline, 0);
    ASSERT_EQ(obj_hide(obj, nullptr), 0);
    ASSERT_EQ(obj_outline_set(obj, 3, nullptr), 0);
    // An outline given to an object that is already hidden starts out hidden as well.
    EXPECT_EQ(obj->outline, 3 | OUTLINE_HIDDEN);
    // Cleared by hand so that the refusal below comes from OBJECT_NO_HIGHLIGHT and not from an
    // outline already there. The object being hidden is no cause either, as the set just above
    // succeeded.
    obj->outline = 0;
    obj->flags |= OBJECT_NO_HIGHLIGHT;
    EXPECT_EQ(obj_outline_set(obj, 3, nullptr), -1);
    EXPECT_EQ(obj_outline_set(nullptr, 3, nullptr), -1);
}

TEST_F(ObjectPlaceTest, Blockers) {
    // A multi-hex critter blocks its neighbours, not the hexes two away.
    const int centre = 20100;
    Object* big = make(kArtCritters, 0, -1, centre, 0, OBJECT_MULTIHEX);
    // Both hexes lie in direction 2 from the centre, so distance is the one thing that differs
    // between them.
    const int one_away = tile_step(centre, 2, 1);
    const int two_away = tile_step(centre, 2, 2);
    EXPECT_EQ(obj_blocker_at_tile(nullptr, centre, 0), big);
    EXPECT_EQ(obj_blocker_at_tile(nullptr, one_away, 0), big);
    EXPECT_EQ(obj_blocker_at_tile(nullptr, two_away, 0), nullptr);
    // The first argument is an object to leave out, so a critter does not block itself on the
    // hexes it reaches.
    EXPECT_EQ(obj_blocker_at_tile(big, one_away, 0), nullptr);
    EXPECT_EQ(obj_blocker_at_tile(nullptr, one_away, 1), nullptr);
    // Tiles outside the grid answer with no blocker instead of failing.
    EXPECT_EQ(obj_blocker_at_tile(nullptr, 40000, 0), nullptr);
    EXPECT_EQ(obj_blocker_at_tile(nullptr, -1, 0), nullptr);

    // Items and hidden or no-block objects do not block; shoot-through needs both flags.
    const int tile = 22000;
    make(kArtItems, 0, -1, tile);
    EXPECT_EQ(obj_blocker_at_tile(nullptr, tile, 0), nullptr);
    Object* glass = make(kArtScenery, 1, -1, tile, 0, OBJECT_NO_BLOCK);
    EXPECT_EQ(obj_blocker_at_tile(nullptr, tile, 0), nullptr);
    // OBJECT_NO_BLOCK lets walkers through but on its own does not let shots through.
    EXPECT_EQ(obj_shoot_blocker_at_tile(nullptr, tile, 0), glass);
    glass->flags |= OBJECT_SHOOT_THRU;
    EXPECT_EQ(obj_shoot_blocker_at_tile(nullptr, tile, 0), nullptr);
    // Now OBJECT_SHOOT_THRU stands alone, and the shot is stopped again.
    glass->flags &= ~OBJECT_NO_BLOCK;
    EXPECT_EQ(obj_shoot_blocker_at_tile(nullptr, tile, 0), glass);
    glass->flags |= OBJECT_HIDDEN;
    EXPECT_EQ(obj_shoot_blocker_at_tile(nullptr, tile, 0), nullptr);

    // Two critters on a hex: the first is let through and remembered.
    const int crowded = 23000;
    // Both are upright and on one elevation, so the list keeps the order in which they were made
    // and the first is met first.
    Object* first = make(kArtCritters, 0, -1, crowded);
    Object* second = make(kArtCritters, 0, -1, crowded);
    // The search reads and writes this global, so it must be null for the first critter to be the
    // one let through.
    obj_passed_critter = nullptr;
    EXPECT_EQ(obj_blocker_passing_critter(nullptr, crowded, 0), second);
    EXPECT_EQ(obj_passed_critter, first);
    // The first critter is now the remembered one and is not let through a second time, so the
    // same call gives a different answer.
    EXPECT_EQ(obj_blocker_passing_critter(nullptr, crowded, 0), first);
    // Drops the pointer so that no later search starts with this critter remembered.
    obj_passed_critter = nullptr;

    // Sight: scenery and walls, not light-through ones, no neighbours.
    const int sight = 24000;
    Object* wall = make(kArtWalls, 1, -1, sight);
    EXPECT_EQ(obj_sight_blocker_at_tile(nullptr, sight, 0), wall);
    EXPECT_EQ(obj_sight_blocker_at_tile(wall, sight, 0), nullptr);
    wall->flags |= OBJECT_LIGHT_THRU;
    EXPECT_EQ(obj_sight_blocker_at_tile(nullptr, sight, 0), nullptr);
    EXPECT_EQ(obj_sight_blocker_at_tile(nullptr, tile_step(sight, 0, 1), 0), nullptr);
    // The wall lets light through by now, so a null answer here means that the critter does not
    // block sight.
    make(kArtCritters, 0, -1, sight);
    EXPECT_EQ(obj_sight_blocker_at_tile(nullptr, sight, 0), nullptr);
}

TEST_F(ObjectPlaceTest, SmallQueries) {
    Object* a = make(kArtCritters, 0, -1, 20100, 0, OBJECT_MULTIHEX);
    Object* b = make(kArtCritters, 0, -1, tile_step(20100, 1, 4), 0);
    // The tiles are 4 apart and each multi-hex object takes 1 off: 4 - 1 = 3 with one of them, 4 -
    // 2 = 2 once both are.
    EXPECT_EQ(obj_hex_distance(a, b), 3);
    b->flags |= OBJECT_MULTIHEX;
    EXPECT_EQ(obj_hex_distance(a, b), 2);
    // On the same tile the two deductions would give -2; the result stops at 0.
    EXPECT_EQ(obj_hex_distance_tiles(a, 20100, b, 20100), 0);
    EXPECT_EQ(obj_hex_distance(a, nullptr), 0);

    Object* blocker = make(kArtMisc, 0, kPidScrollBlocker, 20300, 1);
    // This query answers 0 for found and -1 for not found, so it must not be used as a truth
    // value.
    EXPECT_EQ(obj_tile_has_scroll_blocker(20300, 1), 0);
    EXPECT_EQ(obj_tile_has_scroll_blocker(20300, 0), -1);
    EXPECT_EQ(obj_tile_has_scroll_blocker(0, 1), -1);
    EXPECT_TRUE(obj_tile_occupied_except(20300, 1));
    EXPECT_FALSE(obj_tile_occupied_except(20300, 2));
    (void)blocker;

    Object* outer = nullptr;
    Object* inner = nullptr;
    Object* item = nullptr;
    ASSERT_EQ(obj_new_defaults(&outer), 0);
    ASSERT_EQ(obj_new_defaults(&inner), 0);
    ASSERT_EQ(obj_new_defaults(&item), 0);
    // The owners are linked by hand, without inventories: item in inner, inner in outer. The
    // search follows the links to the top, and the topmost object itself gives null because nobody
    // holds it.
    inner->owner = outer;
    item->owner = inner;
    EXPECT_EQ(obj_outermost_owner(item), outer);
    EXPECT_EQ(obj_outermost_owner(inner), outer);
    EXPECT_EQ(obj_outermost_owner(outer), nullptr);
    // These three were never put in a list, so each is freed here one by one.
    obj_free(outer);
    obj_free(inner);
    obj_free(item);

    Object* door = make(kArtScenery, 1, kSampleDoorPid, 20500);
    EXPECT_TRUE(obj_can_be_used(door));
    EXPECT_TRUE(obj_scenery_data_flag(door));  // the sample door lets the player pass
    EXPECT_FALSE(obj_scenery_data_flag(a));

    // Names and descriptions by art type: items and critters through their
    // rules, the player by its own name, the rest from the prototype.
    Object* pistol = make(kArtItems, 0, kSampleWeaponPid, 20502);
    Object* dockhand = make(kArtCritters, 0, kSampleCritterPid, 20504);
    struct Case {
        Object* obj;
        std::string name;
        std::string description;
    };
    // The player's name is asked from critter_display_name because it is not taken from a sample
    // record. Null is a valid argument and gives "Unknown" for both texts.
    const Case cases[] = {{pistol, "Slug pistol", "You see: Slug pistol."},
                          {dockhand, "Dockhand", "You see: Dockhand."},
                          {door, "Door", "You see: Door."},
                          {obj_dude, critter_display_name(obj_dude), "Unknown"},
                          {nullptr, "Unknown", "Unknown"}};
    for (const Case& c : cases) {
        EXPECT_EQ(obj_display_name(c.obj), c.name);
        EXPECT_EQ(obj_description(c.obj), c.description) << c.name;
    }
}

TEST_F(ObjectPlaceTest, MoveToScreenAndShift) {
    Object* obj = make(kArtScenery, 1, -1, 20100);
    Rect rect{};
    ASSERT_EQ(obj_move_to_screen(obj, 100, 200, 1, &rect), 0);
    EXPECT_EQ(obj->tile, -1);
    EXPECT_EQ(obj->elevation, 1);
    // The point given is the middle of the picture's bottom edge. Half of the width 20 goes off x,
    // giving 90; the top is 200 - 30 + 1 = 171, which puts the last of the 30 rows exactly on 200.
    EXPECT_EQ(obj->sx, 100 - 10);  // the scenery frame is 20 x 30
    EXPECT_EQ(obj->sy, 200 - 30 + 1);
    // Without a tile the object is kept in the off-grid list, and it is found at its head.
    EXPECT_EQ(obj_offgrid_list()->obj, obj);
    EXPECT_EQ(obj_tile_list(20100), nullptr);

    // An object in the off-grid list counts as listed, so an ordinary move can bring it back to a
    // tile.
    ASSERT_EQ(obj_move_to_tile(obj, 20102, 0, nullptr), 0);
    ASSERT_EQ(obj_shift_offset(obj, 3, -2, &rect), 0);
    EXPECT_EQ(obj->x, 3);
    EXPECT_EQ(obj->y, -2);
    // Shifting changes the pixel offset and leaves the object on its tile.
    EXPECT_EQ(obj_tile_list(20102)->obj, obj);
}

// The player stepping on an exit grid also learns the way in: the grid's
// map and elevation become a known entrance on the world map.
TEST(ObjectPlaceExitGrid, ThePlayerOnAnExitGridLearnsTheEntrance) {
    WorldMapWorld w;
    ASSERT_TRUE(w.ok());
    ASSERT_EQ(w.read(), 0);
    wmStateReset();
    // This test has no fixture, and a failed ASSERT returns early; the guard clears the transition
    // and the quit request on that path too.
    ScopeExit clear([] {
        *map_pending_transition() = MapTransition{0, 0, 0, 0};
        QuitRequest = 0;
    });
    // The map has to be unknown at the start, or the last check would pass without the step.
    ASSERT_EQ(wmMapIsKnown(1), 0);
    Object* grid = nullptr;
    ASSERT_EQ(obj_create(&grid, art_fid_make(kArtMisc, 0, 0, 0, 0), pid_make(kProtoMisc, 16)), 0);
    ASSERT_EQ(obj_move_to_tile(grid, 20104, 0, nullptr), 0);
    grid->data.exit_grid = ObjectExitGridData{0, 1, 12345, 0, 2};

    // The first move stops short of the grid, so the entrance can be learned from nothing but the
    // step onto tile 20104.
    ASSERT_EQ(obj_move_to_tile(obj_dude, 20100, 0, nullptr), 0);
    EXPECT_EQ(wmMapIsKnown(1), 0);
    ASSERT_EQ(obj_move_to_tile(obj_dude, 20104, 0, nullptr), 0);
    EXPECT_EQ(map_pending_transition()->map, 1);
    EXPECT_EQ(wmMapIsKnown(1), 1);
}

// A fight on elevation 0 between the player and a critter of another team.
class ObjectPlaceCombat : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(rules_.ok());
        saved_elevation_ = map_elevation;
        map_elevation = 0;
        rules_.world().write_text("data\\ai.txt", ai_sample_text());
        rules_.world().write_text("text\\english\\game\\combatai.msg",
                                  message_file_text(combatai_sample_entries()));
        // Runs after both files are written, since it needs the sample packets and messages to be
        // in place.
        ASSERT_EQ(ai_init(), 0);
        ASSERT_EQ(obj_move_to_tile(obj_dude, 20100, 0, nullptr), 0);
        // The player is created hidden, so it is made visible for the fight; TearDown sets the
        // flag again.
        obj_dude->flags &= ~OBJECT_HIDDEN;
        raider_ = rules_.critter();
        ASSERT_NE(raider_, nullptr);
        // A team other than the player's, so that the two are opponents.
        raider_->data.critter.team = 1;
        ASSERT_EQ(obj_move_to_tile(raider_, 20104, 0, nullptr), 0);
        combat_begin(nullptr);
        ASSERT_TRUE(combat_is_running());
        // The test below counts from 2 down to 1, so the fight must start with exactly these two.
        ASSERT_EQ(combat_total_count(), 2);
    }
    void TearDown() override {
        if (combat_is_running()) combat_end();
        task_remove(anim_idle_tick);
        combat_clear_state();
        ai_exit();
        obj_dude->flags |= OBJECT_HIDDEN;
        map_elevation = saved_elevation_;
        QuitRequest = 0;
    }
    RulesWorld rules_;
    Object* raider_ = nullptr;
    int32_t saved_elevation_ = 0;
};

// A critter moved in combat gets its target outline back at its new place; one
// moved to another elevation than the player's (stairs, a ladder) leaves the
// fight; one moved on the player's elevation stays in it.
TEST_F(ObjectPlaceCombat, AMovedCritterIsOutlinedAndLeavesTheFightOnAnotherElevation) {
    // Starting the fight may have outlined the raider already. With the outline cleared, the one
    // found below can only come from the move.
    obj_outline_clear(raider_, nullptr);
    ASSERT_EQ(obj_move_to_tile(raider_, 20106, 0, nullptr), 0);
    EXPECT_NE(raider_->outline & OUTLINE_KIND_MASK, 0);
    EXPECT_EQ(combat_total_count(), 2);
    EXPECT_NE(raider_->cid, -1);

    // The tile stays the same and only the elevation changes, so nothing else can be the reason
    // for leaving.
    ASSERT_EQ(obj_move_to_tile(raider_, 20106, 1, nullptr), 0);
    EXPECT_EQ(combat_total_count(), 1);
    EXPECT_EQ(raider_->cid, -1);
    EXPECT_EQ(raider_->outline, 0);
    // Unlike the player's own change of elevation in combat, a critter's does not request a quit.
    EXPECT_EQ(QuitRequest, 0);
}

// The hex cursor lying on the hex under the mouse does not occupy it; a thing
// on the map does.
TEST(ObjectPlaceInGame, TheHexCursorOccupiesNoTile) {
    GameSession session;
    ASSERT_TRUE(session.ok());
    // A failed ASSERT inside the lambda returns from the lambda alone, so the result and the
    // session's list of failures are checked after it.
    const int result = session.run_in_new_game([](GameDriver& game) {
        game.poll(2);
        // Column 100 of row 104, at 200 tiles to a row: tile 20900.
        const int empty = 100 + 200 * 104;
        int x = 0;
        int y = 0;
        tile_to_screen(empty, &x, &y, map_elevation);
        // The offset moves the mouse from the hex's screen corner to its inside, so that it does
        // not fall on a border between hexes.
        game.move(x + 16, y + 8);
        game.poll(3);
        // Shows that the cursor really lies on this tile; otherwise finding the tile free would
        // say nothing about the cursor.
        ASSERT_EQ(gmouse_overlay_object()->tile, empty);
        EXPECT_FALSE(obj_tile_occupied_except(empty, map_elevation));
        EXPECT_TRUE(obj_tile_occupied_except(obj_dude->tile, map_elevation));
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(GameSession::failures(), std::vector<std::string>{});
}

}  // namespace
