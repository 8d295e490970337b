// The map screen around a game (map.msg and its names), the map's background
// work, and map changes run by the game loop on a running map.
#include <gtest/gtest.h>

#include "game/main.h"
#include "rules/combat.h"
#include "support/debug_capture.h"
#include "support/map_world.h"
#include "world/map.h"
#include "world/object.h"
#include "world/text_object.h"
#include "writers/map_writer.h"
#include "writers/message_writer.h"

namespace {

// Runs the map code inside a MapWorld, which is given a map table and the files each test needs. A
// map change is posted with map_request_transition, which fills a global slot, and is carried out
// when map_process_transition runs; the tests call both by hand so they can look at the state in
// between. The loaded map, the player and the slot are globals shared by these calls, so a map
// file has to be written before the change that loads it is processed. Elevation names exist only
// between map_screen_start and map_screen_stop.
TEST(MapScreen, ElevationNamesComeFromMapMsgWhileTheScreenRuns) {
    MapWorld w(map_table_text(2, {}));
    ASSERT_TRUE(w.ok());
    w.world().write_text("text\\english\\game\\map.msg",
                         message_file_text({{200, "", "Cave, upper"},
                                            {201, "", "Cave, lower"},
                                            {205, "", "Tower, roof"}}));
    EXPECT_EQ(map_elevation_name(0, 0), nullptr) << "no list before the screen starts";
    map_screen_start();
    const struct {
        int map;
        int elevation;
        const char* name;
    } cases[] = {
        {0, 0, "Cave, upper"}, {0, 1, "Cave, lower"}, {1, 2, "Tower, roof"},
        {0, 2, nullptr},  // no text
        {1, 3, nullptr},  {0, -1, nullptr}, {2, 0, nullptr}, {-1, 0, nullptr},
    };
    // The names fit message number 200 + 3 * map + elevation: map 1, elevation 2 gives 205. The
    // table has two maps, so map 2 is out of range, and a number without text gives null, not a
    // substitute string.
    for (const auto& c : cases) {
        const char* name = map_elevation_name(c.map, c.elevation);
        if (c.name == nullptr) {
            EXPECT_EQ(name, nullptr) << c.map << "," << c.elevation;
        } else {
            ASSERT_NE(name, nullptr) << c.map << "," << c.elevation;
            EXPECT_STREQ(name, c.name);
        }
    }
    // The screen starts on an empty map.
    EXPECT_STREQ(map_header()->name, "");
    ASSERT_NE(obj_dude, nullptr);
    EXPECT_EQ(obj_dude->tile, kMapDefaultTile);
    map_screen_stop();
    EXPECT_EQ(map_elevation_name(0, 0), nullptr);
}

TEST(MapScreen, AMissingMapMsgIsLogged) {
    MapWorld w;
    ASSERT_TRUE(w.ok());
    // The capture must exist before the screen starts, because the message is logged during
    // map_screen_start.
    DebugCapture log;
    map_screen_start();
    EXPECT_TRUE(log.contains("\nError loading map_msg_file!"));
    map_screen_stop();
}

// The pause is a flag, not a counter: the call that changes it returns true, a repeated one
// returns false, and a single resume ends it however often it was asked for. Resuming while
// running has no effect.
TEST(MapBackground, PausesOnceAndResumesOnce) {
    MapWorld w;
    ASSERT_TRUE(w.ok());
    EXPECT_FALSE(map_background_paused());
    EXPECT_TRUE(map_pause_background());
    EXPECT_FALSE(map_pause_background());
    EXPECT_TRUE(map_background_paused());
    map_resume_background();
    EXPECT_FALSE(map_background_paused());
    map_resume_background();
    EXPECT_FALSE(map_background_paused());
}

// Puts back the globals a transition test changes. The destructor body runs before w is destroyed,
// so the slot, the combat flags and QuitRequest are reset while the world still exists, even when
// an ASSERT leaves the test early.
struct TransitionWorld {
    MapWorld w{map_table_text(3, {{1, "test"}})};
    int32_t flags = combat_flags;
    ~TransitionWorld() {
        *map_pending_transition() = MapTransition{0, 0, 0, 0};
        combat_flags = flags;
        QuitRequest = 0;
    }
};

TEST(MapTransitionRun, SameMapOtherElevationMovesThePlayerWithoutReading) {
    TransitionWorld t;
    ASSERT_TRUE(t.w.ok());
    MapFixture map;
    map.name = "TEST.MAP";
    map.number = 1;
    map.entry_tile = 20100;
    map.squares[0] = map_empty_squares_words();
    t.w.write_map("TEST.MAP", map);
    ASSERT_EQ(map_load_by_name("TEST.MAP"), 0);
    ASSERT_EQ(map_current_number(), 1);
    ASSERT_EQ(obj_dude->tile, 20100);

    // Started after the first load, so that load's messages cannot upset the checks for "Saving"
    // and "Loading" below.
    DebugCapture log;
    MapTransition change{1, 1, 20104, 4};
    ASSERT_EQ(map_request_transition(&change), 0);

    // While combat runs the change waits.
    combat_flags |= COMBAT_RUNNING;
    map_process_transition();
    EXPECT_EQ(map_pending_transition()->map, 1);
    combat_flags = t.flags;

    // With combat over, the same pending change goes through without being posted again; map 0 in
    // the slot means nothing is waiting.
    map_process_transition();
    EXPECT_EQ(map_pending_transition()->map, 0);
    EXPECT_STREQ(map_header()->name, "TEST.MAP");
    EXPECT_EQ(map_elevation, 1);
    EXPECT_EQ(obj_dude->tile, 20104);
    EXPECT_EQ(obj_dude->elevation, 1);
    EXPECT_EQ(obj_dude->rotation, 4);
    EXPECT_FALSE(log.contains("Saving")) << "no file was written or read";
    EXPECT_FALSE(log.contains("Loading"));

    // The same elevation reloads the map: its state is saved on the way out
    // and the file read again, with the player on its entry point.
    change = MapTransition{1, 1, 0, 0};
    map_request_transition(&change);
    map_process_transition();
    EXPECT_TRUE(log.contains("\n Saving \".SAV\" map."));
    EXPECT_STREQ(map_header()->name, "TEST.MAP");
    EXPECT_EQ(map_elevation, 0);
    EXPECT_EQ(obj_dude->tile, 20100);
}

TEST(MapTransitionRun, TilesZeroAndMinusOneAndMaps19And37KeepThePlayer) {
    TransitionWorld t;
    ASSERT_TRUE(t.w.ok());
    MapFixture map;
    map.name = "TEST.MAP";
    map.number = 1;
    map.entry_tile = 20100;
    map.squares[0] = map_empty_squares_words();
    t.w.write_map("TEST.MAP", map);
    ASSERT_EQ(map_load_by_name("TEST.MAP"), 0);
    // The request asks for elevation 1 while the player is on elevation 0, as in the test above
    // where tile 20104 moved him. With tile 0 or -1 he stays on 20100 and the elevation stays 0.
    for (int tile : {0, -1}) {
        MapTransition change{1, 1, tile, 3};
        map_request_transition(&change);
        map_process_transition();
        EXPECT_EQ(obj_dude->tile, 20100) << tile;
        EXPECT_EQ(map_elevation, 0) << tile;
    }
}

// Maps 19 and 37 keep the player on the arrival point of their file: the
// transition's tile is not applied; any other map moves the player there.
TEST(MapTransitionRun, Maps19And37KeepTheArrivalOfTheirFile) {
    // 38 table entries make 37 the highest valid map number.
    MapWorld w{map_table_text(38, {{1, "test1"}, {19, "test19"}, {37, "test37"}})};
    ASSERT_TRUE(w.ok());
    const struct {
        int32_t map;
        const char* file;
        int32_t tile;
    } cases[] = {{1, "TEST1.MAP", 20104}, {19, "TEST19.MAP", 20100}, {37, "TEST37.MAP", 20100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.map);
        MapFixture map;
        map.name = c.file;
        map.number = c.map;
        // The entry tile differs from the transition's tile 20104, so the player's final tile
        // shows which of the two was applied.
        map.entry_tile = 20100;
        map.squares[0] = map_empty_squares_words();
        w.write_map(c.file, map);
        MapTransition change{c.map, 0, 20104, 2};
        ASSERT_EQ(map_request_transition(&change), 0);
        map_process_transition();
        EXPECT_EQ(map_pending_transition()->map, 0);
        EXPECT_STREQ(map_header()->name, c.file);
        EXPECT_EQ(map_current_number(), c.map);
        EXPECT_EQ(obj_dude->tile, c.tile);
    }
}

}  // namespace
