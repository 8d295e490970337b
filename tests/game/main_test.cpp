#include "game/main.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "game/game.h"
#include "platform/ui/input.h"
#include "support/game_session.h"
#include "writers/interface_art.h"

namespace {

constexpr int32_t kEsc = 27;

class MainRun : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(session_.ok()); }
    void TearDown() override { EXPECT_EQ(GameSession::failures(), std::vector<std::string>{}); }

    static bool wait_for_menu(GameDriver& game) {
        return game.wait_until([] { return main_menu_is_shown(); }, 2000, "the menu");
    }

    GameSession session_;
};

TEST_F(MainRun, StartsShowsTheMenuAndLeavesOnEsc) {
    bool menu_seen = false;
    int result = session_.run_main([&](GameDriver& game) {
        if (!wait_for_menu(game)) return;
        // The menu's background art fills the screen around the buttons.
        menu_seen = GameDriver::pixel(320, 300) == interface_art_colour(140);
        EXPECT_EQ(GameDriver::pixel(33, 22), interface_art_colour(299)) << "first button, up";
        EXPECT_EQ(main_selfrun_count(), 1) << "the sample set's demo file is listed";
        game.key(kEsc);
        game.poll(5);
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(menu_seen) << session_.log();
    EXPECT_EQ(main_menu_window(), -1) << "the menu is gone";
    EXPECT_TRUE(session_.log_has(">message_load\t"));
    EXPECT_TRUE(session_.log_has("\nGame Exit\n"));
    // The configuration is written back at exit with the splash counter advanced.
    EXPECT_TRUE(std::filesystem::exists(session_.folder().path() / "vantrel2.cfg"));
    const std::vector<unsigned char> cfg = session_.folder().read("vantrel2.cfg");
    EXPECT_NE(std::string(cfg.begin(), cfg.end()).find("splash=1"), std::string::npos);
}

TEST_F(MainRun, StartUpStepsRunInTheirOrder) {
    int result = session_.run_main([&](GameDriver& game) {
        if (!wait_for_menu(game)) return;
        game.key('e');
        game.poll(5);
    });
    EXPECT_EQ(result, 0);
    const char* const steps[] = {">initMovie\t\t",  ">moviefx_init\t", ">art_init\t\t",
                                 ">tile_init\t\t",  ">obj_init\t\t",   ">cycle_init\t\t",
                                 ">intface_init\t\t", ">iso_init\t",    ">gmouse_init\t",
                                 ">proto_init\t",   ">anim_init\t",    ">scr_init\t",
                                 ">game_load_info\t",
                                 ">scr_game_init\t", ">tbx_init\t\t",  ">gdialog_init\t",
                                 ">message_init\t", ">message_load\t", ">scr_disable\t"};
    size_t at = 0;
    for (const char* step : steps) {
        size_t found = session_.log().find(step, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << step << session_.log();
        at = found;
    }
}

// A required file removed from the data: its "Failed on" line and main_run 1.
TEST(MainRunFailures, AMissingRequiredFileEndsStartUp) {
    const struct {
        const char* file;
        const char* line;
    } cases[] = {
        {"data\\cellar7.gam", "Failed on game_load_info\n"},
        {"text\\english\\game\\misc.msg", "Failed on message_load\n"},
        {"art\\intrface\\intrface.lst", "Failed on iso_init\n"},
    };
    for (const auto& c : cases) {
        GameSession session;
        ASSERT_TRUE(session.ok());
        ASSERT_TRUE(session.remove_archive_entry("master.dat", c.file)) << c.file;
        int result = session.run_main([](GameDriver&) {});
        EXPECT_EQ(result, 1) << c.file;
        EXPECT_TRUE(session.log_has(c.line)) << c.file << "\n" << session.log();
    }
}

TEST(MainRunFailures, AMissingMasterArchiveShowsTheBoxAndKeepsTheConfiguration) {
    GameSession session;
    ASSERT_TRUE(session.ok());
    std::filesystem::remove(session.folder().path() / "master.dat");
    const std::vector<unsigned char> before = session.folder().read("vantrel2.cfg");
    int result = session.run_main([](GameDriver&) {});
    EXPECT_EQ(result, 1);
    ASSERT_EQ(GameSession::boxes().size(), 1u);
    EXPECT_EQ(GameSession::boxes()[0].text,
              "Could not find the master datafile. Please make sure the VANTREL CD is in the "
              "drive and that you are running VANTREL from the directory you installed it to.");
    EXPECT_EQ(session.folder().read("vantrel2.cfg"), before) << "not written back";
}

TEST_F(MainRun, AnIdleMenuTimesOutAndStartsItsNextPass) {
    int result = session_.run_main([&](GameDriver& game) {
        if (!wait_for_menu(game)) return;
        // The menu's idle waits advance the manual clock a frame at a time.
        game.wait_until([&] { return session_.log_has("Main menu timed-out\n"); }, 9000,
                        "the time-out");
        game.key(kEsc);
        game.poll(5);
    });
    EXPECT_EQ(result, 0);
}

TEST_F(MainRun, AStaleQuitRequestIsClearedByTheMenu) {
    int result = session_.run_main([&](GameDriver& game) {
        if (!wait_for_menu(game)) return;
        QuitRequest = 2;
        game.poll(3);
        EXPECT_EQ(QuitRequest, 0);
        game.key(kEsc);
        game.poll(5);
    });
    EXPECT_EQ(result, 0);
}

TEST_F(MainRun, NewGameQuitYesReturnsToTheMenu) {
    int result = session_.run_main([&](GameDriver& game) {
        if (!wait_for_menu(game)) return;
        game.key('n');
        if (!game.wait_until([] { return main_menu_window() == -1; }, 200, "the game")) return;
        game.key(17);  // Ctrl+Q: the quit question
        game.poll(10);
        game.key('y');
        if (!wait_for_menu(game)) return;
        EXPECT_EQ(QuitRequest, 0) << "the reset clears the request";
        game.key(kEsc);
        game.poll(5);
    });
    EXPECT_EQ(result, 0);
}

TEST_F(MainRun, ClickingTheExitButtonLeaves) {
    int result = session_.run_main([&](GameDriver& game) {
        if (!wait_for_menu(game)) return;
        game.click(43, 19 + 41 * 5 + 13);
        game.poll(10);
    });
    EXPECT_EQ(result, 0);
}

TEST_F(MainRun, TheDeathScreenWaitsForItsTimeLimitWithoutNarration) {
    int result = session_.run_main([&](GameDriver& game) {
        if (!wait_for_menu(game)) return;
        // Run from the script's side while the engine waits in its pump.
        const uint32_t start = time_now();
        ShowDeath();
        EXPECT_GE(time_elapsed_since(start), 3000u + 500u) << "time limit, then 500 ms more";
        EXPECT_LT(time_elapsed_since(start), 3000u + 500u + 100u);
        game.key(kEsc);
        game.poll(5);
    });
    EXPECT_EQ(result, 0);
}

}  // namespace
