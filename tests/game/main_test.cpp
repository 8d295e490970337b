#include "game/main.h"

#include <gtest/gtest.h>

#include "game/game.h"
#include "support/game_session.h"
#include "writers/interface_art.h"

namespace {

constexpr int32_t kEsc = 27;

class MainRun : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(session_.ok()); }
    void TearDown() override { EXPECT_EQ(GameSession::failures(), std::vector<std::string>{}); }
    GameSession session_;
};

TEST_F(MainRun, StartsShowsTheMenuAndLeavesOnEsc) {
    bool menu_seen = false;
    int result = session_.run_main([&](GameDriver& game) {
        if (!game.wait_until([] { return main_menu_is_shown(); }, 2000, "the menu")) return;
        // The menu's background art fills the screen around the buttons.
        menu_seen = GameDriver::pixel(320, 300) == interface_art_colour(140);
        EXPECT_EQ(GameDriver::pixel(33, 22), interface_art_colour(299)) << "first button, up";
        game.key(kEsc);
        game.poll(5);
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(menu_seen) << session_.log();
    EXPECT_TRUE(session_.log_has(">message_load\t"));
    EXPECT_TRUE(session_.log_has("\nGame Exit\n"));
}

}  // namespace
