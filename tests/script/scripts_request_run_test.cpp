// Requests served by the running game loop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/main.h"
#include "screens/elevator.h"
#include "screens/worldmap_screen.h"
#include "script/scripts.h"
#include "support/game_session.h"
#include "world/map.h"
#include "world/object.h"

namespace {

// The elevator panel opens from the loop; Esc leaves the player where it
// was, a level of the same map moves the player to the level's elevation.
// A world-map request opens the world map.
TEST(ScriptRequestRun, ElevatorAndWorldMapFromTheGameLoop) {
    GameSession session;
    ASSERT_TRUE(session.ok());
    const int result = session.run_in_new_game([&](GameDriver& game) {
        const int32_t saved_number = map_header()->number;
        // Kind 9 rides between the three levels of map 9.
        map_header()->number = 9;
        const ElevatorDesc* desc = elevator_desc(9);
        ASSERT_NE(desc, nullptr);
        const int start_elevation = obj_dude->elevation;
        const int start_tile = obj_dude->tile;
        for (bool choose : {false, true}) {
            SCOPED_TRACE(choose);
            ASSERT_EQ(scripts_request_elevator(obj_dude, 9), 0);
            ASSERT_TRUE(game.wait_until([] { return elevator_window() != -1; }, 500, "the panel"));
            EXPECT_EQ(scr_request_word() & kRequestElevator, 0);
            game.key(choose ? desc->keys[1] : 27);
            ASSERT_TRUE(game.wait_until([] { return elevator_window() == -1; }, 2000, "the ride"));
            game.poll(2);
            if (choose) {
                EXPECT_EQ(obj_dude->elevation, desc->destinations[1].elevation);
                EXPECT_NE(obj_dude->tile, -1);
                EXPECT_EQ(obj_dude->rotation, 2);
                EXPECT_TRUE(session.log_has("Couldn't find old elevator doors!"));
            } else {
                EXPECT_EQ(obj_dude->elevation, start_elevation);
                EXPECT_EQ(obj_dude->tile, start_tile);
            }
            EXPECT_EQ(map_pending_transition()->map, 0);
        }
        map_header()->number = saved_number;

        ASSERT_EQ(scr_request_world_map(), 0);
        ASSERT_TRUE(game.wait_until([] { return wmInterfaceReady(); }, 500, "the world map"));
        EXPECT_EQ(scr_request_word() & kRequestWorldMap, 0);
        QuitRequest = 1;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(GameSession::failures(), std::vector<std::string>{});
}

}  // namespace
