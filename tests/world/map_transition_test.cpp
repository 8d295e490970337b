// Posting a map change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/main.h"
#include "rules/combat.h"
#include "screens/worldmap_data.h"
#include "screens/worldmap_screen.h"
#include "support/game_session.h"
#include "world/map.h"
#include "world/object.h"

namespace {

struct TransitionReset {
    int32_t flags = combat_flags;
    ~TransitionReset() {
        *map_pending_transition() = MapTransition{0, 0, 0, 0};
        combat_flags = flags;
        QuitRequest = 0;
    }
};

TEST(MapTransition, RequestCopiesAndEndsCombat) {
    TransitionReset reset;
    EXPECT_EQ(map_request_transition(nullptr), -1);
    MapTransition t{5, 1, 20100, 3};
    ASSERT_EQ(map_request_transition(&t), 0);
    EXPECT_EQ(map_pending_transition()->map, 5);
    EXPECT_EQ(map_pending_transition()->tile, 20100);
    EXPECT_EQ(QuitRequest, 0);

    t.map = 0;
    combat_flags |= COMBAT_RUNNING;
    ASSERT_EQ(map_request_transition(&t), 0);
    EXPECT_EQ(map_pending_transition()->map, -2);
    EXPECT_EQ(QuitRequest, 1);
}

// In a running game: the world map (-1) and the town map (-2, asked as map 0)
// open their screen from the game loop; entering the place under the party's
// marker (put where no area lies: map 0) loads that map. A jump to a map
// makes its area the world map's current area.
TEST(MapTransitionRun, WorldMapOpensFromTheGameLoopAndJumpsFollowTheMap) {
    GameSession session;
    ASSERT_TRUE(session.ok());
    const int result = session.run_in_new_game([&](GameDriver& game) {
        for (int32_t map : {-1, 0}) {
            SCOPED_TRACE(map);
            wmState()->x = 300;
            wmState()->y = 200;
            MapTransition change{map, 0, 0, 0};
            ASSERT_EQ(map_request_transition(&change), 0);
            ASSERT_TRUE(game.wait_until([] { return wmInterfaceReady(); }, 500, "the world map"));
            EXPECT_EQ(map_pending_transition()->map, 0) << "taken by the game loop";
            const WmWorldState* state = wmState();
            const int x = state->x - state->view_x + kWmViewX;
            const int y = state->y - state->view_y + kWmViewY;
            game.move(x, y);
            game.poll(3);
            session.clear_log();
            game.click(x, y);
            ASSERT_TRUE(game.wait_until([] { return !wmInterfaceReady(); }, 500, "the map"));
            // Map 0 was entered (its load ran, whatever the map file holds).
            EXPECT_TRUE(std::string(map_header()->name) == "TEST.MAP" ||
                        session.log_has("while loading map."));
            EXPECT_EQ(QuitRequest, 0);
        }

        // Map 1 lies in area 0.
        wmState()->area = -1;
        MapTransition jump{1, 0, 0, 0};
        ASSERT_EQ(map_request_transition(&jump), 0);
        ASSERT_TRUE(game.wait_until([] { return map_pending_transition()->map == 0; }, 500,
                                    "the jump"));
        EXPECT_EQ(map_current_number(), 1);
        EXPECT_EQ(wmState()->area, 0);
        EXPECT_EQ(wmState()->x, wmAreaRecord(0)->x);
        EXPECT_EQ(wmState()->y, wmAreaRecord(0)->y);
        EXPECT_FALSE(session.log_has("couldn't make jump on worldmap"));
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(GameSession::failures(), std::vector<std::string>{});
}

}  // namespace
