/*
 * Checks the calls that ask about and change the world map (areas, entrances, fog, car fuel, map
 * sounds) against a small sample world. The fixture reads that world and resets the travel state
 * before its tests; they then go through the wm calls or write records directly, and compare
 * return values with the records. State outside the sample world has to be put back: the fixture
 * does it for the current map number and one perk level, while a test that moves the clock or
 * leaves a map transition does it itself. The last test builds its own world, because area names
 * need a running map screen.
 */
#include "screens/worldmap_query.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "rules/perk.h"
#include "screens/worldmap_data.h"
#include "script/scripts.h"
#include "support/debug_capture.h"
#include "support/map_world.h"
#include "support/scope_exit.h"
#include "support/worldmap_world.h"
#include "world/map.h"
#include "world/object.h"
#include "writers/message_writer.h"

namespace {

// Index into the dude's perk levels; one level there widens the reveal radius from 1 to 2.
constexpr int kExplorer = 45;

class WorldMapQueryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(w.ok());
        ASSERT_EQ(w.read(), 0);
        wmStateReset();
        // Kept because the sound test writes other numbers into the shared map header to choose
        // which map the calls look at.
        saved_map_ = map_header()->number;
    }
    void TearDown() override {
        map_header()->number = saved_map_;
        // GoogleTest runs TearDown even after a failed ASSERT in SetUp, so the dude may not exist
        // yet. The level goes back to 0 so that later tests see the base radius.
        if (obj_dude != nullptr) perkGetLevelData(obj_dude)[kExplorer] = 0;
    }
    // Subtile states of a tile row by row ("0120...").
    static std::string fog(int tile) {
        // Six rows of seven digits, each row closed by a slash; 0 is unknown, 1 known and 2
        // visited. One string comparison thus covers the whole tile, including subtiles that
        // should have stayed as they were.
        std::string text;
        for (const auto& row : wmTileRecord(tile)->subtiles) {
            for (const WmSubTile& subtile : row) text += static_cast<char>('0' + subtile.state);
            text += '/';
        }
        return text;
    }
    WorldMapWorld w;
    int saved_map_ = 0;
};

TEST_F(WorldMapQueryTest, AreaStatesFollowTheirRules) {
    // Area 3 is off, area 1 on, area 2 on and locked.
    EXPECT_EQ(wmAreaIsKnown(1), 0);
    // The state climbs one step at a time: the first request for visited only makes the area
    // known, the second one makes it visited.
    EXPECT_TRUE(wmAreaSetKnownState(1, kWmStateVisited));
    EXPECT_EQ(wmAreaRecord(1)->known_state, kWmStateKnown);  // 2 on unknown gives 1
    EXPECT_EQ(wmAreaIsKnown(1), 1);
    EXPECT_TRUE(wmAreaSetKnownState(1, kWmStateVisited));
    EXPECT_EQ(wmAreaKnownState(1), kWmStateVisited);

    // The call succeeds and the record keeps the state, but both getters report 0 for as long as
    // the area is switched off.
    EXPECT_TRUE(wmAreaSetKnownState(3, kWmStateKnown));
    EXPECT_EQ(wmAreaIsKnown(3), 0);       // switched off
    EXPECT_EQ(wmAreaKnownState(3), 0);
    EXPECT_EQ(wmAreaRecord(3)->known_state, kWmStateKnown);

    // The third argument overrides the lock: without it the locked area 2 refuses the change and
    // keeps its state. Area 3 below has no lock and takes the change without it.
    EXPECT_FALSE(wmAreaSetStartState(2, 0, 0));
    EXPECT_EQ(wmAreaRecord(2)->start_state, 1);
    EXPECT_TRUE(wmAreaSetStartState(2, 0, 1));
    EXPECT_EQ(wmAreaRecord(2)->start_state, 0);
    EXPECT_TRUE(wmAreaSetStartState(3, 1, 0));

    // The nearest bad index on each side of the table. Setters and getters answer with 0 or false,
    // position and jump calls with -1.
    for (int bad : {-1, kWmAreaCount}) {
        EXPECT_EQ(wmAreaIsKnown(bad), 0);
        EXPECT_FALSE(wmAreaSetKnownState(bad, 1));
        EXPECT_FALSE(wmAreaSetStartState(bad, 1, 1));
        EXPECT_EQ(wmAreaKnownState(bad), 0);
        EXPECT_EQ(wmAreaSetPos(bad, 10, 10), -1);
        EXPECT_EQ(wmJumpToArea(bad), -1);
    }
    // One above visited, the highest state, so it is refused.
    EXPECT_FALSE(wmAreaSetKnownState(1, 3));
}

TEST_F(WorldMapQueryTest, KnownAreaRevealsAndKeepsVisitedSubtile) {
    // Area 1 sits at (125, 30): tile 0, column 2, row 0.
    wmTileRecord(0)->subtiles[0][2].state = kWmStateVisited;
    // Area 3 (315, 30) is off: no reveal, but its own subtile becomes known.
    ASSERT_TRUE(wmAreaSetKnownState(3, kWmStateKnown));
    // Column 6 is area 3's own subtile (315 / 50 = 6). Its neighbours stay 0 because nothing is
    // revealed around an area that is off.
    EXPECT_EQ(fog(0), "0020001/0000000/0000000/0000000/0000000/0000000/");
    ASSERT_TRUE(wmAreaSetKnownState(1, kWmStateKnown));
    // Area 1 is on, so the square of radius 1 around column 2, row 0 becomes known: columns 1 to 3
    // in rows 0 and 1, the row above being outside the world. The 2 in the middle is not lowered
    // to 1.
    EXPECT_EQ(fog(0), "0121001/0111000/0000000/0000000/0000000/0000000/");
    EXPECT_EQ(wmGetSubTileState(125, 30), kWmStateVisited);
}

TEST_F(WorldMapQueryTest, AreaNameNeedsItsText) {
    // Without map.msg (no map screen running) there is no name.
    char name[kWmMapNameSize] = "old";
    // The buffer starts as "old" to show that a failed lookup empties it and leaves no stale name
    // behind.
    EXPECT_EQ(wmGetAreaName(0, name), -1);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(wmGetAreaName(kWmAreaCount, name), -1);
    EXPECT_EQ(wmGetAreaName(0, nullptr), -1);
}

TEST_F(WorldMapQueryTest, AreaPositionStaysInsideTheWorld) {
    // The last valid point: the sample world is 700 x 600 pixels, counted from 0.
    EXPECT_EQ(wmAreaSetPos(4, 699, 599), 0);
    EXPECT_EQ(wmAreaRecord(4)->x, 699);
    for (auto [x, y] : {std::pair{700, 10}, {10, 600}, {-1, 10}, {10, -1}}) {
        EXPECT_EQ(wmAreaSetPos(4, x, y), -1);
    }
    // The four refused positions left the earlier x in place.
    EXPECT_EQ(wmAreaRecord(4)->x, 699);
}

TEST_F(WorldMapQueryTest, FindsAreasByMapAndPosition) {
    int area = 7;
    EXPECT_EQ(wmFindAreaByMap(1, &area), 0);
    EXPECT_EQ(area, 0);
    EXPECT_EQ(wmFindAreaByMap(149, &area), 0);
    EXPECT_EQ(area, 21);
    // A failed search by map writes 0 to the output, while the search by position below writes -1.
    // The return value is what tells a miss from area 0.
    EXPECT_EQ(wmFindAreaByMap(10, &area), -1);
    EXPECT_EQ(area, 0);

    // Area 0 (large, 56 x 56) at (173, 122): marker points (x + 22, y + 21).
    int width = 0, height = 0;
    ASSERT_EQ(wmCircleSize(2, &width, &height), 0);
    EXPECT_EQ(width, 56);
    struct Case {
        int x, y, area;
    };
    // Both edges of a circle count as inside. For area 0, 151 + 22 = 173 is its left edge and 207
    // + 22 = 229 = 173 + 56 its right one; 150 and 208 fall one pixel outside.
    const Case cases[] = {
        {151, 101, 0}, {207, 157, 0}, {150, 101, -1}, {208, 101, -1}, {151, 158, -1},
        {103, 9, 1},  {143, 49, 1}, {144, 9, -1},  // area 1 medium: 125..165
        {198, 9, 2},  {222, 33, 2}, {197, 9, -1},  // area 2 small, locked but on: 220..244
        {293, 9, -1},                              // area 3 is off
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wmFindAreaByPos(c.x, c.y, &area), c.area == -1 ? -1 : 0) << c.x << "," << c.y;
        EXPECT_EQ(area, c.area) << c.x << "," << c.y;
    }
}

TEST_F(WorldMapQueryTest, EntrancesAndVisits) {
    EXPECT_EQ(wmMapIsKnown(0), 1);
    EXPECT_EQ(wmMapIsKnown(1), 0);
    EXPECT_EQ(wmMapIsKnown(10), 0);
    // Entrance 1 (map 1) has elevation -1: any elevation matches.
    EXPECT_EQ(wmMapSetEntranceState(1, 2, 1), 0);
    EXPECT_EQ(wmMapIsKnown(1), 1);
    // Map 0's entrance is tied to elevation 0, so elevation 1 finds nothing. Passing -1 on the
    // next line matches it whatever its elevation.
    EXPECT_EQ(wmMapSetEntranceState(0, 1, 0), -1);  // elevation 0 only
    EXPECT_EQ(wmMapSetEntranceState(0, -1, 0), 0);
    EXPECT_EQ(wmMapIsKnown(0), 0);
    EXPECT_EQ(wmMapSetEntranceState(10, 0, 1), -1);   // not kept
    EXPECT_EQ(wmMapSetEntranceState(5, 0, 1), -1);    // in no area
    EXPECT_EQ(wmMapSetEntranceState(160, 0, 1), -1);  // outside the table
    EXPECT_EQ(wmMapSetEntranceState(-1, 0, 1), -1);

    // Map 2 belongs to area 1, which starts unknown. Each visit raises it one step, so it takes
    // two calls to reach visited.
    EXPECT_EQ(wmMapMarkAreaVisited(2), 0);
    EXPECT_EQ(wmAreaRecord(1)->known_state, kWmStateKnown);
    EXPECT_EQ(wmMapMarkAreaVisited(2), 0);
    EXPECT_EQ(wmAreaRecord(1)->known_state, kWmStateVisited);
    EXPECT_EQ(wmMapMarkAreaVisited(5), -1);
    EXPECT_EQ(wmMapMarkAreaVisited(-3), -1);
}

TEST_F(WorldMapQueryTest, SwapOnLoadAndJump) {
    wmAreaSwapOnLoad();
    EXPECT_EQ(wmAreaRecord(45)->start_state, 1);
    // The jump moves the party as well: current area and position follow area 45 and walking
    // stops. With the party there, the next swap turns 45 off and makes 46 on and known.
    ASSERT_EQ(wmJumpToArea(45), 0);
    int area = 0, x = 0, y = 0;
    ASSERT_EQ(wmGetCurrentArea(&area), 0);
    EXPECT_EQ(area, 45);
    ASSERT_EQ(wmGetPos(&x, &y), 0);
    EXPECT_EQ(x, wmAreaRecord(45)->x);
    EXPECT_EQ(y, wmAreaRecord(45)->y);
    EXPECT_FALSE(wmState()->walking);
    wmAreaSwapOnLoad();
    EXPECT_EQ(wmAreaRecord(45)->start_state, 0);
    EXPECT_EQ(wmAreaRecord(46)->start_state, 1);
    EXPECT_EQ(wmAreaRecord(46)->known_state, kWmStateKnown);
    EXPECT_EQ(wmGetCurrentArea(nullptr), -1);
    EXPECT_EQ(wmGetPos(nullptr, &y), -1);
}

TEST_F(WorldMapQueryTest, FuelStaysInTheTank) {
    struct Case {
        int fuel, amount, after, result;
    };
    // The tank holds 0 to 80000. If the amount does not fit, the call returns the room there was:
    // 80000 - 79000 = 1000. If it fits, the result is 0. The last row would overflow an int if
    // fuel and amount were simply added, yet it must fill the tank and return 79500.
    const Case cases[] = {
        {79000, 5000, 80000, 1000}, {1000, 5000, 6000, 0}, {80000, 1, 80000, 0},
        {100, -500, 0, 0},          {0, 0, 0, 0},          {500, 2147483647, 80000, 79500},
    };
    for (const Case& c : cases) {
        wmState()->car_fuel = c.fuel;
        EXPECT_EQ(wmCarAddFuel(c.amount), c.result) << c.fuel << "+" << c.amount;
        EXPECT_EQ(wmCarFuel(), c.after) << c.fuel << "+" << c.amount;
    }
    wmState()->car_fuel = 0;
    EXPECT_TRUE(wmCarIsOutOfGas());
    wmState()->car_area = 21;
    EXPECT_EQ(wmCarArea(), 21);
}

TEST_F(WorldMapQueryTest, CarEnterNeedsFuel) {
    ASSERT_TRUE(wmMessagesLoad());
    wmState()->car_fuel = 0;
    // An empty tank refuses the party and must leave in_car untouched.
    EXPECT_EQ(wmCarEnter(), -1);
    EXPECT_EQ(wmState()->in_car, 0);
    wmState()->car_fuel = 10;
    EXPECT_EQ(wmCarEnter(), 0);
    EXPECT_EQ(wmState()->in_car, 1);
    // Entering the car leaves a transition pending. It is cleared at the end of the test, as
    // TearDown does not do so.
    EXPECT_EQ(map_pending_transition()->map, -2);
    EXPECT_EQ(wmAreaRecord(21)->start_state, 0);
    EXPECT_EQ(wmAreaRecord(21)->known_state, 0);
    *map_pending_transition() = MapTransition{};
}

TEST_F(WorldMapQueryTest, MapMusicAndAmbientSounds) {
    map_header()->number = 1;
    EXPECT_EQ(wmSfxCount(), 3);
    const char* name = nullptr;
    struct Case {
        int clock_ticks;  // game time of day in ticks
        int n;
        const char* name;
    };
    // 10:00 is 360000 ticks; 22:00 is 792000.
    const int32_t saved = scr_time_ticks();
    // An hour is 36000 ticks. Sound 0 depends on the hour, a bird at 10:00 and a cricket at 22:00,
    // so the clock has to be set before each lookup.
    const Case cases[] = {{360000, 0, "brdchir1"}, {792000, 0, "cricket"},
                          {792000, 2, "cricket1"}, {792000, 1, "wind1"}};
    for (const Case& c : cases) {
        scr_time_set(c.clock_ticks);
        ASSERT_EQ(wmSfxName(c.n, &name), 0);
        EXPECT_STREQ(name, c.name);
    }
    // The clock is not part of the fixture's clean-up.
    scr_time_set(saved);
    EXPECT_EQ(wmSfxName(3, &name), -1);
    EXPECT_EQ(wmSfxName(-1, &name), -1);

    // A current map number outside the map table makes all three sound calls fail.
    map_header()->number = 500;
    EXPECT_EQ(wmSfxCount(), -1);
    EXPECT_EQ(wmSfxName(0, &name), -1);
    EXPECT_EQ(wmSfxPickRandom(), -1);

    for (int bad : {-2, -1, 160}) EXPECT_EQ(wmSetMapMusic(bad, "10tune"), -1);
    EXPECT_EQ(wmSetMapMusic(4, nullptr), -1);
    // A name that is too long is cut, not refused: the 40 byte field keeps 39 characters and the
    // terminator.
    EXPECT_EQ(wmSetMapMusic(4, "a-name-longer-than-the-forty-bytes-of-the-record"), 0);
    EXPECT_EQ(std::strlen(wmMapRecord(4)->music), 39u);

    wmMapRecord(7)->music[0] = '\0';
    map_header()->number = 7;
    // The capture must exist before the call whose message it is to catch.
    DebugCapture log;
    EXPECT_EQ(wmMapMusicStart(), -1);
    EXPECT_TRUE(log.contains("Couldn't start map Music!"));
}

TEST_F(WorldMapQueryTest, RevealMarksASquareAndStopsAtTheEdge) {
    wmRevealAround(10, 10, 2);  // tile 0, column 0, row 0 at the west edge
    // Radius 2 around column 0, row 0 leaves a 3 x 3 corner, as the parts west and north of the
    // world are dropped. The centre is visited, the rest known.
    EXPECT_EQ(fog(0), "2110000/1110000/1110000/0000000/0000000/0000000/");
    // Across a tile seam: column 6 of tile 0 reaches tile 1's column 0.
    wmRevealAround(340, 290, 1);
    // The centre is column 6, row 5 of tile 0 (340 / 50 and 290 / 50), so its square touches all
    // four tiles: rows 4 and 5 here, and row 0 of the two tiles below.
    EXPECT_EQ(fog(1), "0000000/0000000/0000000/0000000/1000000/1000000/");
    EXPECT_EQ(fog(2).substr(0, 8), "0000011/");
    EXPECT_EQ(fog(3).substr(0, 8), "1000000/");
    // Known never lowers a visited subtile.
    wmRevealAround(60, 10, 1);
    EXPECT_EQ(wmGetSubTileState(10, 10), kWmStateVisited);
    // Outside the world nothing happens.
    wmRevealAround(-5, 10, 1);
    wmRevealAround(700, 10, 1);
    EXPECT_EQ(wmGetSubTileState(-5, 10), 0);
}

TEST_F(WorldMapQueryTest, FillRulesVisitRowsAndColumns) {
    // Tile 0 (3, 3) fills south: rows 0..2 of its column become visited.
    wmRevealAround(3 * 50 + 5, 3 * 50 + 5, 0);
    // Radius 0 marks just the centre, so the other visited subtiles come from the fill rule alone.
    EXPECT_EQ(fog(0), "0002000/0002000/0002000/0002000/0000000/0000000/");
    // Tile 1 (1, 2) fills west: column 0 of its row and all of tile 0's row 2.
    wmRevealAround(350 + 50 + 5, 2 * 50 + 5, 0);
    EXPECT_EQ(fog(1), "0000000/0000000/2200000/0000000/0000000/0000000/");
    EXPECT_EQ(fog(0), "0002000/0002000/2222222/0002000/0000000/0000000/");
}

TEST_F(WorldMapQueryTest, RevealRadiusGrowsWithTheExplorerPerk) {
    EXPECT_EQ(wmRevealRadius(), 1);
    perkGetLevelData(obj_dude)[kExplorer] = 1;
    EXPECT_EQ(wmRevealRadius(), 2);
}

}  // namespace

namespace {

// Area names come from map.msg, which the map screen holds while a game runs.
TEST(WorldMapAreaName, ComesFromMapMsgCutToItsBuffer) {
    MapWorld w(wm_table_text(wm_sample_maps()));
    ASSERT_TRUE(w.ok());
    w.world().write_text("data\\city.txt", wm_table_text(wm_sample_areas()));
    ASSERT_EQ(wmAreaInit(), 0);
    // Scope guards run in reverse order: the map screen stops first, then the world map tables are
    // dropped, and the sample world goes last.
    ScopeExit forget(wmConfigExit);
    const std::string long_name(60, 'n');
    // Area names are looked up at 1500 plus the area number. There is no 1501, so area 1 has no
    // name below. The file must be in place before the map screen starts.
    w.world().write_text("text\\english\\game\\map.msg",
                         message_file_text({{1500, "", "Thornwick"}, {1502, "", long_name}}));
    map_screen_start();
    ScopeExit stop(map_screen_stop);
    char name[kWmMapNameSize];
    ASSERT_EQ(wmGetAreaName(0, name), 0);
    EXPECT_STREQ(name, "Thornwick");
    ASSERT_EQ(wmGetAreaName(2, name), 0);
    // Sixty letters exceed the buffer; the copy keeps one place for the terminator.
    EXPECT_EQ(std::string(name), long_name.substr(0, kWmMapNameSize - 1));
    EXPECT_EQ(wmGetAreaName(1, name), -1);
    EXPECT_EQ(map_area_message(-1), nullptr);
}

}  // namespace
