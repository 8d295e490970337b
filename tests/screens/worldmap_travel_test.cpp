#include "screens/worldmap_travel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "game/game.h"
#include "platform/host/host_clock.h"
#include "rules/party_member.h"
#include "rules/perk.h"
#include "rules/stat.h"
#include "screens/worldmap_data.h"
#include "screens/worldmap_query.h"
#include "script/scripts.h"
#include "support/debug_capture.h"
#include "support/dice_queue.h"
#include "support/worldmap_world.h"
#include "world/gconfig.h"
#include "world/object.h"

namespace {

class WorldMapTravelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(w.ok());
        std::string vars = "GAME_GLOBAL_VARS:\n";
        for (int i = 0; i < 460; ++i) vars += "0;\n";
        w.world().write_text("data\\cellar7.gam", vars);
        ASSERT_EQ(game_load_info(), 0);
        manual_ = host_clock_is_manual();
        host_clock_set_manual(true);
        ASSERT_EQ(w.read(), 0);
        wmStateReset();
        wmState()->view_max_x = 250;
        wmState()->view_max_y = 157;
    }
    void TearDown() override {
        host_clock_set_manual(manual_);
        w.world().write_text("data\\cellar7.gam", "GAME_GLOBAL_VARS:\n");
        game_load_info();
        if (obj_dude != nullptr) perkGetLevelData(obj_dude)[kPerkSureFooting] = 0;
    }
    // Reads the tables again after a change.
    void reread() {
        ASSERT_EQ(w.read(), 0);
        wmStateReset();
    }
    static void place(int x, int y) {
        wmState()->x = x;
        wmState()->y = y;
    }
    static std::pair<int, int> marker() { return {wmState()->x, wmState()->y}; }
    // Sets the terrain list: the given terrains first, then the sample
    // tiles' ridge, crag and peaks at difficulty 1 (every subtile's terrain
    // must be known).
    void set_terrains(const std::string& first) {
        wm_table_section(w.tiles, "data")->set("terrain_types", first + ", ridge:1, crag:1, peaks:1");
    }
    WorldMapWorld w;
    bool manual_ = false;
};

TEST_F(WorldMapTravelTest, WalkFollowsTheLine) {
    place(173, 122);
    wmStartWalk(180, 125);
    EXPECT_EQ(wmState()->area, -1);
    EXPECT_TRUE(wmState()->walking);
    // dx 7, dy 3: error -1, straight +6, diagonal -8.
    const std::vector<std::pair<int, int>> expected = {{174, 122}, {175, 123}, {176, 123},
                                                       {177, 124}, {178, 124}, {179, 125},
                                                       {180, 125}};
    for (const auto& point : expected) {
        wmTravelStep();
        EXPECT_EQ(marker(), point);
    }
    EXPECT_FALSE(wmState()->walking);
    EXPECT_EQ(wmState()->dest_x, 0);
    wmTravelStep();
    EXPECT_EQ(marker(), std::make_pair(180, 125));

    // Up and to the left, y the major axis: dx 2, dy 5.
    place(100, 100);
    wmStartWalk(98, 95);
    const std::vector<std::pair<int, int>> up = {{100, 99}, {99, 98}, {99, 97}, {98, 96}, {98, 95}};
    for (const auto& point : up) {
        wmTravelStep();
        EXPECT_EQ(marker(), point);
    }
}

TEST_F(WorldMapTravelTest, TerrainDifficultySetsTheSpeed) {
    struct Case {
        int difficulty, sure_footing, moves;
    };
    const Case cases[] = {{1, 0, 8}, {2, 0, 6}, {3, 0, 4}, {4, 0, 2}, {5, 0, 0},
                          {9, 0, 0}, {3, 1, 6}, {2, 3, 8}, {-4, 0, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.difficulty);
        set_terrains("meadow:" + std::to_string(c.difficulty) + ", fen:2");
        reread();
        perkGetLevelData(obj_dude)[kPerkSureFooting] = c.sure_footing;
        place(20, 20);
        wmStartWalk(100, 20);
        for (int i = 0; i < 8; ++i) wmTravelStep();
        EXPECT_EQ(wmState()->x - 20, c.moves);
    }
}

TEST_F(WorldMapTravelTest, UnmatchedTerrainWalksAtFullSpeed) {
    wm_table_section(w.tiles, "data")->set("terrain_types", "meadow:4, fen:2, ridge:3, crag:4, peaks:5");
    reread();
    wmTileRecord(0)->subtiles[0][0].terrain = -1;
    place(10, 10);
    wmStartWalk(30, 10);
    for (int i = 0; i < 4; ++i) wmTravelStep();
    EXPECT_EQ(wmState()->x, 14);
}

TEST_F(WorldMapTravelTest, WalkMaskBits) {
    struct Case {
        int x, y;
        bool blocked;
    };
    const Case cases[] = {
        {240, 150, true},  {239, 150, false}, {255, 199, true},  {256, 160, false},
        {247, 149, false}, {248, 205, false}, {250, 299, true},  {590, 160, false},  // tile 1: no mask
        {-1, 10, true},    {700, 10, true},   {10, 600, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wmWalkMaskBlocks(c.x, c.y), c.blocked) << c.x << "," << c.y;
    }
    // Only bit (x / 8) mod 4 of a byte counts: byte 30 with bit 2 set.
    ASSERT_NE(wmTileRecord(0)->walk_mask, nullptr);
    EXPECT_EQ(wmTileRecord(0)->walk_mask[160 * 44 + 30], 1 << 2);
    EXPECT_EQ(wmTileRecord(0)->walk_mask[160 * 44 + 31], 1 << 3);
}

TEST_F(WorldMapTravelTest, BlockedWalkStopsAtTheRiver) {
    place(230, 160);
    wmStartWalk(270, 160);
    for (int i = 0; i < 40; ++i) wmTravelStep();
    EXPECT_EQ(marker(), std::make_pair(239, 160));
    EXPECT_FALSE(wmState()->walking);
    EXPECT_EQ(wmState()->steps_left, 0);
    EXPECT_EQ(wmState()->dest_x, 0);
    // Through the ford.
    place(230, 210);
    wmStartWalk(270, 210);
    for (int i = 0; i < 40; ++i) wmTravelStep();
    EXPECT_EQ(marker(), std::make_pair(270, 210));
}

TEST_F(WorldMapTravelTest, StepsFollowTheBorderTheRiverAndTablesReadMidWalk) {
    // West from the fens of tile 1 (difficulty 2: 6 moves in 8 calls).
    place(360, 160);
    wmStartWalk(200, 160);
    for (int i = 0; i < 8; ++i) wmTravelStep();
    EXPECT_EQ(marker(), std::make_pair(354, 160));
    // The tables read again (masks freed and records made anew): the fens
    // now take 4 calls a move.
    set_terrains("meadow:1, fen:4");
    ASSERT_EQ(w.read(), 0);
    for (int i = 0; i < 4; ++i) wmTravelStep();
    EXPECT_EQ(marker(), std::make_pair(353, 160));
    // Over the border onto the meadows of tile 0 until its river (x 240-255).
    for (int i = 0; i < 200; ++i) wmTravelStep();
    EXPECT_EQ(marker(), std::make_pair(256, 160));
    EXPECT_FALSE(wmState()->walking);
}

TEST_F(WorldMapTravelTest, StepsSeeTerrainAndPhaseChangedBetweenThem) {
    // Meadow (1), then fen (2: no move at phase 1), then unmatched (1), all in
    // the same subtile; a phase out of 1..4 starts again at 1.
    struct Change {
        int terrain, phase, calls, x_after;
    };
    const Change changes[] = {{0, -1, 4, 24}, {1, -1, 4, 27}, {-1, -1, 4, 31},
                              {1, 9, 1, 31},  {1, -1, 1, 32}, {0, 0, 1, 33}};
    place(20, 20);
    wmStartWalk(100, 20);
    WmSubTile* subtile = wmSubTileAt(20, 20, nullptr, nullptr, nullptr);
    ASSERT_NE(subtile, nullptr);
    for (const Change& c : changes) {
        SCOPED_TRACE(c.x_after);
        subtile->terrain = c.terrain;
        if (c.phase != -1) wmState()->speed_phase = c.phase;
        for (int i = 0; i < c.calls; ++i) wmTravelStep();
        EXPECT_EQ(wmState()->x, c.x_after);
    }
}

TEST_F(WorldMapTravelTest, ViewFollowsWithinItsLimits) {
    // The limits are 250 x 157.
    struct Case {
        int from_x, from_y, to_x, to_y, view_x, view_y, calls, end_view_x, end_view_y;
    };
    const Case cases[] = {
        {20, 20, 30, 20, 248, 5, 4, 250, 5},   // stops at the right limit
        {40, 40, 30, 30, 2, 1, 4, 0, 0},       // and at 0, on both axes
        {20, 20, 30, 30, 300, 200, 1, 250, 157},  // brought back from beyond
        {20, 20, 30, 30, 100, 50, 3, 103, 53},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view_x);
        place(c.from_x, c.from_y);
        wmStartWalk(c.to_x, c.to_y);
        wmState()->view_x = c.view_x;
        wmState()->view_y = c.view_y;
        for (int i = 0; i < c.calls; ++i) wmTravelStep();
        EXPECT_EQ(wmState()->view_x, c.end_view_x);
        EXPECT_EQ(wmState()->view_y, c.end_view_y);
    }
}

TEST_F(WorldMapTravelTest, StepBatchesMatchSingleSteps) {
    // Each walk is made twice from the same start, with the tables read anew
    // each time: `calls` single step calls, then the same calls in batches of
    // `batch`. After the first `batch` calls the marker's subtile gets
    // `terrain` (unless kKeep), and the speed phase and the view are set. Both
    // ways leave the same state and find the walk going as often.
    constexpr int kKeep = -100;
    const char* const kSample = "meadow:1, fen:2";
    struct Case {
        const char* what;
        const char* terrains;
        int from_x, from_y, to_x, to_y;
        int terrain, phase, view_x, view_y, sure_footing, calls, batch;
    };
    const Case cases[] = {
        {"meadows, over subtile borders", kSample, 20, 20, 180, 120, kKeep, 1, 0, 0, 0, 200, 9},
        {"fens, then meadows to the river", kSample, 360, 160, 200, 160, kKeep, 1, 0, 0, 0, 400, 9},
        {"meadows into the fens", kSample, 300, 120, 420, 150, kKeep, 1, 0, 0, 0, 200, 9},
        {"blocked mid-batch", kSample, 230, 160, 270, 160, kKeep, 1, 0, 0, 0, 40, 9},
        {"fens with sure footing", kSample, 600, 100, 400, 250, kKeep, 1, 0, 0, 1, 150, 4},
        {"slow terrains", "meadow:3, fen:4", 20, 20, 120, 70, kKeep, 1, 0, 0, 0, 150, 7},
        {"slow terrains, sure footing", "meadow:3, fen:4", 640, 20, 500, 90, kKeep, 3, 0, 0, 2, 150, 9},
        {"an unmatched terrain", "meadow:4, fen:4", 40, 20, 140, 20, -1, 1, 0, 0, 0, 60, 9},
        {"a terrain index past the table", "meadow:4, fen:4", 40, 20, 140, 20, 7, 1, 0, 0, 0, 60, 9},
        {"a slower terrain", kSample, 40, 20, 140, 20, 1, 1, 0, 0, 0, 60, 9},
        {"a faster terrain, westward", "meadow:4, fen:1", 140, 20, 20, 20, 1, 1, 0, 0, 0, 60, 9},
        {"a negative difficulty", "meadow:-4, fen:2", 20, 20, 120, 20, kKeep, 1, 0, 0, 0, 60, 9},
        {"no move at all", "meadow:9, fen:2", 20, 20, 120, 20, kKeep, 1, 0, 0, 0, 30, 9},
        {"phase past 4", kSample, 400, 20, 500, 60, kKeep, 9, 0, 0, 0, 30, 9},
        {"phase 4 wraps", kSample, 400, 20, 500, 60, kKeep, 4, 0, 0, 0, 30, 4},
        {"phase below 0", kSample, 400, 20, 500, 60, kKeep, -3, 0, 0, 0, 30, 9},
        {"view to its right limit", kSample, 20, 20, 40, 20, kKeep, 1, 245, 5, 0, 20, 9},
        {"view to 0 on both axes", kSample, 40, 40, 20, 20, kKeep, 1, 3, 1, 0, 20, 4},
        {"view right of its limit", kSample, 20, 20, 5, 35, kKeep, 1, 300, 5, 0, 20, 4},
        {"view below its limit", kSample, 20, 40, 5, 25, kKeep, 1, 5, 200, 0, 20, 4},
        {"view left of 0", kSample, 20, 20, 40, 30, kKeep, 1, -5, 5, 0, 20, 4},
        {"view above 0", kSample, 20, 20, 40, 30, kKeep, 1, 5, -5, 0, 20, 4},
        {"walk ends mid-batch", kSample, 20, 20, 25, 22, kKeep, 1, 0, 0, 0, 9, 9},
        {"off the world's edge", kSample, 6, 3, -10, 3, kKeep, 1, 0, 0, 0, 20, 4},
        {"into the next tile row", kSample, 100, 280, 110, 330, kKeep, 1, 0, 0, 0, 60, 9},
    };
    const auto walk = [&](const Case& c, bool batched) {
        set_terrains(c.terrains);
        EXPECT_EQ(w.read(), 0);
        perkGetLevelData(obj_dude)[kPerkSureFooting] = c.sure_footing;
        place(c.from_x, c.from_y);
        wmStartWalk(c.to_x, c.to_y);
        WmWorldState* state = wmState();
        state->speed_phase = 0;
        state->view_x = 10;
        state->view_y = 10;
        int going = 0;
        for (int left = c.calls; left > 0; left -= c.batch) {
            const int calls = std::min(left, c.batch);
            if (batched) {
                going += wmTravelSteps(calls);
            } else {
                for (int i = 0; i < calls; ++i) {
                    going += state->steps_left > 0 ? 1 : 0;
                    wmTravelStep();
                }
            }
            if (left != c.calls) continue;
            WmSubTile* subtile = wmSubTileAt(state->x, state->y, nullptr, nullptr, nullptr);
            if (c.terrain != kKeep && subtile != nullptr) subtile->terrain = c.terrain;
            state->speed_phase = c.phase;
            state->view_x = c.view_x;
            state->view_y = c.view_y;
        }
        return std::vector<int>{going, state->x, state->y, state->error, state->steps_left,
                                state->speed_phase, state->walking, state->dest_x, state->dest_y,
                                state->view_x, state->view_y, state->area};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<int> single = walk(c, false);
        EXPECT_EQ(walk(c, true), single);
        EXPECT_NE(single[0], 0);
    }
    EXPECT_EQ(wmTravelSteps(0), 0);
}

TEST_F(WorldMapTravelTest, StepBatchesAfterStepsInAnotherTileStillSeeTheMask) {
    // A batch west of the river, single steps in the unmasked tile 1, then a
    // batch from the first spot again: the river still stops it.
    place(230, 160);
    wmStartWalk(270, 160);
    EXPECT_EQ(wmTravelSteps(4), 4);
    place(600, 100);
    wmStartWalk(620, 100);
    wmTravelStep();
    wmTravelStep();
    place(234, 160);
    wmStartWalk(270, 160);
    wmTravelSteps(9);
    wmTravelSteps(9);
    EXPECT_EQ(marker(), std::make_pair(239, 160));
    EXPECT_FALSE(wmState()->walking);
}

TEST_F(WorldMapTravelTest, MissingMaskFileBlocksNothing) {
    wm_table_section(w.tiles, "Tile 1")->set("walk_mask_name", "nomask");
    reread();
    EXPECT_FALSE(wmWalkMaskBlocks(600, 100));
}

TEST_F(WorldMapTravelTest, CarGlobalsSetStepsAndFuel) {
    struct Case {
        bool g439, g453, g455, g456;
        int calls, cost;
    };
    const Case cases[] = {
        {false, false, false, false, 4, 100}, {true, false, false, false, 5, 100},
        {false, false, true, false, 5, 90},   {false, true, false, false, 4, 50},
        {false, true, true, false, 5, 45},    {false, false, false, true, 7, 10},
        {false, false, true, true, 8, 9},     {false, true, true, true, 8, 4},
        {true, true, true, true, 9, 4},
    };
    for (const Case& c : cases) {
        game_set_global_var(439, c.g439);
        game_set_global_var(453, c.g453);
        game_set_global_var(455, c.g455);
        game_set_global_var(456, c.g456);
        wmStateReset();
        place(20, 100);
        wmState()->in_car = 1;
        wmStartWalk(200, 100);
        EXPECT_EQ(wmCarFrame(), c.calls);
        EXPECT_EQ(80000 - wmCarFuel(), c.cost);
        EXPECT_EQ(wmState()->x, 20 + c.calls);
    }
}

TEST_F(WorldMapTravelTest, EmptyTankLeavesTheCar) {
    ASSERT_TRUE(wmAreaSetStartState(21, 0, 1));
    place(300, 200);
    wmState()->in_car = 1;
    wmState()->car_fuel = 50;
    wmStartWalk(340, 200);
    DebugCapture log;
    wmCarFrame();
    EXPECT_EQ(wmCarFuel(), 0);
    EXPECT_FALSE(wmState()->walking);
    EXPECT_EQ(wmState()->in_car, 0);
    EXPECT_EQ(wmState()->car_area, 21);
    EXPECT_EQ(wmState()->area, 21);
    // Area 21 (large, 56 x 56) comes to the marker (14 x 14).
    EXPECT_EQ(wmAreaRecord(21)->x, 304 + 28 + 7);
    EXPECT_EQ(wmAreaRecord(21)->y, 200 + 28 + 7);
    EXPECT_EQ(wmAreaRecord(21)->start_state, 1);
    EXPECT_EQ(wmAreaRecord(21)->known_state, kWmStateKnown);
    EXPECT_TRUE(log.contains("Ran outta gas!"));

    // Inside an area the car stays there.
    place(kWmSampleStartX, kWmSampleStartY);
    wmState()->in_car = 1;
    wmState()->car_fuel = 100;
    wmStartWalk(kWmSampleStartX + 2, kWmSampleStartY);
    wmCarFrame();
    EXPECT_EQ(wmState()->car_area, 0);
}

TEST_F(WorldMapTravelTest, ConditionsEvaluateTermByTerm) {
    game_set_global_var(5, 3);
    // 8:24 on day 0 (the rules world's clock), player level 1.
    auto term = [](int kind, int op, int argument, int value) {
        return WmConditionTerm{kind, op, argument, value};
    };
    struct Case {
        const char* what;
        WmCondition condition;
        int group_size;
        bool holds;
    };
    const WmConditionTerm yes = term(kWmCondGlobal, kWmOpEqual, 5, 3);
    const WmConditionTerm no = term(kWmCondGlobal, kWmOpNotEqual, 5, 3);
    const Case cases[] = {
        {"no terms", {0, {}, {}}, -1, true},
        {"global ==", {1, {yes}, {}}, -1, true},
        {"global !=", {1, {no}, {}}, -1, false},
        {"global <", {1, {term(kWmCondGlobal, kWmOpLess, 5, 4)}, {}}, -1, true},
        {"global >", {1, {term(kWmCondGlobal, kWmOpGreater, 5, 3)}, {}}, -1, false},
        {"operator none", {1, {term(kWmCondGlobal, kWmOpNone, 5, 3)}, {}}, -1, false},
        {"empty term", {1, {term(kWmCondNone, kWmOpNone, 0, 0)}, {}}, -1, true},
        {"hour", {1, {term(kWmCondTimeOfDay, kWmOpEqual, 0, 8)}, {}}, -1, true},
        {"days", {1, {term(kWmCondDaysPlayed, kWmOpLess, 0, 1)}, {}}, -1, true},
        {"level", {1, {term(kWmCondPlayerLevel, kWmOpEqual, 0, 1)}, {}}, -1, true},
        {"group size", {1, {term(kWmCondCritterCount, kWmOpGreater, 0, 2)}, {}}, 3, true},
        {"group size small", {1, {term(kWmCondCritterCount, kWmOpGreater, 0, 2)}, {}}, 2, false},
        {"group size without group", {1, {term(kWmCondCritterCount, kWmOpGreater, 0, 9)}, {}},
         -1, true},
        {"no and yes", {2, {no, yes}, {kWmLinkAnd}}, -1, false},
        {"yes and no", {2, {yes, no}, {kWmLinkAnd}}, -1, false},
        {"no or yes", {2, {no, yes}, {kWmLinkOr}}, -1, true},
        {"yes or no is the last", {2, {yes, no}, {kWmLinkOr}}, -1, false},
        {"no or yes and no", {3, {no, yes, no}, {kWmLinkOr, kWmLinkAnd}}, -1, false},
        {"yes and no or yes", {3, {yes, no, yes}, {kWmLinkAnd, kWmLinkOr}}, -1, true},
        {"yes or no and yes", {3, {yes, no, yes}, {kWmLinkOr, kWmLinkAnd}}, -1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wmConditionHolds(&c.condition, c.group_size), c.holds) << c.what;
    }
    // A random term holds while the roll does not exceed its percent.
    DiceQueue dice;
    const WmCondition chance{1, {term(kWmCondRandom, kWmOpNone, 40, 0)}, {}};
    dice.range(0, 100, 40).range(0, 100, 41);
    EXPECT_TRUE(wmConditionHolds(&chance, -1));
    EXPECT_FALSE(wmConditionHolds(&chance, -1));
}

TEST_F(WorldMapTravelTest, PickingAnEntryWeighsChancesAndCounters) {
    wm_table_section(w.tiles, "Encounter Table 0")->set("enc_00", "chance:40, counter:3, enc:drovers");
    reread();
    place(300, 250);
    DiceQueue dice;
    // Candidates: entry 0 (40, counter 3) and entry 2 (10); entries 1 and 3 fail
    // their conditions. Luck 5: n is the roll.
    for (int i = 0; i < 3; ++i) {
        dice.range(0, 50, 39).range(0, 1, 1);
        ASSERT_EQ(wmPickEncounter(), 0);
        EXPECT_EQ(wmState()->pending_table, 0);
        EXPECT_EQ(wmState()->pending_entry, 0);
        EXPECT_EQ(wmState()->pending_map, 11);
    }
    EXPECT_EQ(wmEncTableRecord(0)->entries[0].counter, 0);
    dice.range(0, 10, 0);
    ASSERT_EQ(wmPickEncounter(), 0);
    EXPECT_EQ(wmState()->pending_entry, 2);
    EXPECT_EQ(wmState()->pending_map, 2);
    // A roll past every chance takes the last candidate.
    dice.range(0, 10, 10);
    ASSERT_EQ(wmPickEncounter(), 0);
    EXPECT_EQ(wmState()->pending_entry, 2);
}

TEST_F(WorldMapTravelTest, PickingWithoutCandidatesOrMapsGivesNothing) {
    // Tile 1 uses the fen table: entry 0 fails its condition by day, entry 1 is spent.
    place(500, 100);
    EXPECT_EQ(wmPickEncounter(), -1);
    EXPECT_EQ(wmState()->pending_map, -1);
    // An entry without a map in a table without maps on a terrain without maps.
    wm_table_section(w.tiles, "Encounter Table 1")->set("enc_01", "chance:20, enc:drovers");
    reread();
    place(500, 400);  // tile 3: crag has no random maps
    {
        DiceQueue dice;
        dice.range(0, 20, 0);
        EXPECT_EQ(wmPickEncounter(), -1);
    }
    EXPECT_EQ(wmState()->pending_entry, -1);
    // Outside the world, or on an unmatched table, there is no table.
    place(-5, 100);
    EXPECT_EQ(wmPickEncounter(), -1);
}

class WorldMapEncounterCheckTest : public WorldMapTravelTest {
  protected:
    void SetUp() override {
        WorldMapTravelTest::SetUp();
        place(300, 250);
        ASSERT_TRUE(wmMessagesLoad());
    }
};

TEST_F(WorldMapEncounterCheckTest, UnspottedEncounterLoads) {
    DiceQueue dice;
    // Morning on tile 0: "common", 20 percent. Roll 10, then entry 2 (special).
    dice.range(0, 100, 10).range(0, 50, 45).d100(100);
    EXPECT_EQ(wmRndEncounterCheck(5000), 1);
    EXPECT_EQ(wmState()->pending_table, 0);
    EXPECT_EQ(wmState()->pending_entry, 2);
    EXPECT_EQ(wmState()->pending_map, 2);
    EXPECT_EQ(wmState()->encounter_shown, 1);
    EXPECT_EQ(wmState()->icon, 1);  // special: 2, then 1, 2, ... 1
    EXPECT_EQ(wmState()->last_check_x, 300);
    EXPECT_EQ(wmState()->last_check_y, 250);
    // The special entry's area (area 1, medium: 40 x 40) comes next to the
    // marker (14 x 14).
    EXPECT_EQ(wmAreaRecord(1)->x, 300 + 20 + 7);
    EXPECT_EQ(wmAreaRecord(1)->y, 250 + 20 + 7);
}

// Past day 35 the special meeting comes first; its map (149) is not here,
// so it stays to come: the flag is set only once its map is entered.
TEST_F(WorldMapEncounterCheckTest, TheSpecialMeetingWaitsForItsMapToLoad) {
    const int32_t saved = scr_time_ticks();
    scr_time_set(36 * 864000);
    DebugCapture log;
    EXPECT_EQ(wmRndEncounterCheck(5000), 0);
    EXPECT_EQ(wmState()->special_done, 0);
    EXPECT_EQ(wmState()->pending_map, -1);
    EXPECT_TRUE(log.contains("couldn't load map 149")) << log.text();
    // Not before the 36th day.
    scr_time_set(35 * 864000 + 863999);
    log.clear();
    {
        DiceQueue dice;
        dice.range(0, 100, 20);
        EXPECT_EQ(wmRndEncounterCheck(9000), 0);
    }
    EXPECT_FALSE(log.contains("couldn't load map 149")) << log.text();
    scr_time_set(saved);
}

TEST_F(WorldMapEncounterCheckTest, ThrottlesAndMisses) {
    {
        DiceQueue dice;
        dice.range(0, 100, 20);  // not below 20
        EXPECT_EQ(wmRndEncounterCheck(5000), 0);
        EXPECT_EQ(wmState()->pending_map, -1);
    }
    // Within 1500 ms of the last check: no roll.
    EXPECT_EQ(wmRndEncounterCheck(6000), 0);
    // Less than 3 pixels from the last check position on one axis.
    wmState()->last_check_x = 302;
    wmState()->last_check_y = 100;
    EXPECT_EQ(wmRndEncounterCheck(9000), 0);
    // Inside an area's circle (Thornwick's).
    wmState()->last_check_x = 0;
    place(kWmSampleStartX, kWmSampleStartY);
    EXPECT_EQ(wmRndEncounterCheck(12000), 0);
    // A frequency of 0 never gives an encounter.
    wm_table_section(w.tiles, "data")->set("common", "0");
    reread();
    ASSERT_TRUE(wmMessagesLoad());
    place(300, 250);
    {
        DiceQueue dice;
        dice.range(0, 100, 0);
        EXPECT_EQ(wmRndEncounterCheck(20000), 0);
    }
}

TEST_F(WorldMapEncounterCheckTest, DifficultyChangesTheFrequency) {
    struct Case {
        int difficulty, roll, result;
    };
    // 20 percent: easy 19, hard 21.
    const Case cases[] = {{0, 18, 1}, {0, 19, 0}, {2, 20, 1}, {2, 21, 0}};
    for (const Case& c : cases) {
        config_set_int(&game_config, "preferences", "game_difficulty", c.difficulty);
        wmStateReset();
        place(300, 250);
        DiceQueue dice;
        dice.range(0, 100, c.roll);
        if (c.result == 1) dice.range(0, 50, 0).range(0, 1, 0).d100(100);
        EXPECT_EQ(wmRndEncounterCheck(5000), c.result) << c.difficulty << " " << c.roll;
    }
    config_set_int(&game_config, "preferences", "game_difficulty", 1);
}

}  // namespace
