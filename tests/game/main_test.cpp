#include "game/main.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/gmovie.h"
#include "game/gsound.h"
#include "platform/host/host_display.h"
#include "platform/host/host_input.h"
#include "platform/text/font_manager.h"
#include "platform/ui/mouse.h"
#include "platform/ui/window_manager.h"
#include "platform/ui/input.h"
#include "platform/video/color.h"
#include "rules/party_member.h"
#include "screens/charselect.h"
#include "screens/endgame.h"
#include "support/game_session.h"
#include "support/scope_exit.h"
#include "writers/dat_writer.h"
#include "writers/interface_art.h"
#include "writers/movie_sample.h"
#include "writers/proto_writer.h"
#include "world/map.h"
#include "world/object.h"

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

// The buttons' names stand clear of the buttons: beside each button (x 30
// to 55) a gap of the background's colour before the name begins.
TEST_F(MainRun, TheMenuNamesStandClearOfTheButtons) {
    int result = session_.run_main([&](GameDriver& game) {
        if (!wait_for_menu(game)) return;
        const std::vector<uint8_t> shot = GameDriver::screen();
        ASSERT_GE(shot.size(), 640u * 480u);
        const uint8_t background = interface_art_colour(140);
        for (int n = 0; n < 6; ++n) {
            int ink = 0;
            for (int y = 19 + 41 * n; y < 19 + 41 * n + 26; ++y) {
                for (int x = 56; x < 60; ++x) ink += shot[static_cast<size_t>(y) * 640 + x] != background;
            }
            EXPECT_EQ(ink, 0) << "button " << n;
        }
        game.key(kEsc);
        game.poll(5);
    });
    EXPECT_EQ(result, 0);
}

TEST_F(MainRun, StartUpStepsRunInTheirOrder) {
    int result = session_.run_main([&](GameDriver& game) {
        if (!wait_for_menu(game)) return;
        game.key('e');
        game.poll(5);
    });
    EXPECT_EQ(result, 0);
    const char* const steps[] = {">gsound_init\t", ">initMovie\t\t",  ">moviefx_init\t", ">art_init\t\t",
                                 ">tile_init\t\t",  ">obj_init\t\t",   ">cycle_init\t\t",
                                 ">intface_init\t\t", ">iso_init\t",    ">gmouse_init\t",
                                 ">proto_init\t",   ">anim_init\t",    ">scr_init\t",
                                 ">game_load_info\t",
                                 ">scr_game_init\t", ">wmWorldMap_init\t", ">tbx_init\t\t",
                                 ">gdialog_init\t", ">combat_init\t", ">automap_init\t",
                                 ">message_init\t", ">message_load\t", ">scr_disable\t",
                                 ">endgameDeathEndingInit\n"};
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
        {"text\\english\\game\\worldmap.msg", "Failed on wmWorldMap_init\n"},
        {"data\\enddeath.txt", "Failed on endgameDeathEndingInit"},
    };
    for (const auto& c : cases) {
        GameSession session;
        ASSERT_TRUE(session.ok());
        ASSERT_TRUE(session.remove_archive_entry("master.dat", c.file)) << c.file;
        int result = session.run_main([](GameDriver&) {});
        EXPECT_EQ(result, 1) << c.file;
        EXPECT_TRUE(session.log_has(c.line)) << c.file << "\n" << session.log();
        // A box names the step and the data files.
        ASSERT_EQ(GameSession::boxes().size(), 1u) << c.file;
        const std::string& box = GameSession::boxes()[0].text;
        const std::string step = std::string(c.line).substr(10, std::string(c.line).find('\n') - 10);
        EXPECT_NE(box.find(step + " failed"), std::string::npos) << box;
        EXPECT_NE(box.find("master.dat"), std::string::npos) << box;
    }
}

// The program's exit status: 0 after a normal run, 1 when the start fails,
// also when master.dat is damaged in the middle (its entries garbled); every
// failed start shows a box.
TEST(MainRunFailures, TheExitStatusSaysWhetherTheRunWasNormal) {
    {
        GameSession session;
        ASSERT_TRUE(session.ok());
        const int status = session.run_program([](GameDriver& game) {
            if (!game.wait_until([] { return main_menu_is_shown(); }, 2000, "the menu")) return;
            game.key(kEsc);
            game.poll(5);
        });
        EXPECT_EQ(status, 0);
        EXPECT_EQ(GameSession::boxes().size(), 0u);
    }
    {
        GameSession session;
        ASSERT_TRUE(session.ok());
        std::filesystem::remove(session.folder().path() / "master.dat");
        EXPECT_EQ(session.run_program([](GameDriver&) {}), 1);
        EXPECT_EQ(GameSession::boxes().size(), 1u);
    }
    {
        GameSession session;
        ASSERT_TRUE(session.ok());
        // The stored bytes of the interface art garbled in their middle.
        DatWriter master = sample_archive_build("master.dat");
        for (DatWriterEntry& entry : master.entries()) {
            if (entry.name.rfind("art\\intrface\\", 0) != 0) continue;
            const size_t size = entry.data.size();
            for (size_t i = size / 4; i < size - size / 4; ++i) entry.data[i] ^= 0x5A;
        }
        ASSERT_TRUE(master.write(session.folder().path() / "master.dat"));
        EXPECT_EQ(session.run_program([](GameDriver&) {}), 1) << session.log();
        ASSERT_EQ(GameSession::boxes().size(), 1u) << session.log();
        EXPECT_NE(GameSession::boxes()[0].text.find("master.dat"), std::string::npos)
            << GameSession::boxes()[0].text;
        EXPECT_EQ(GameSession::failures(), std::vector<std::string>{});
    }
}

// A step whose result start-up does not test: without the AI packets the
// program still reaches its menu.
TEST(MainRunFailures, MissingAiPacketsDoNotEndStartUp) {
    GameSession session;
    ASSERT_TRUE(session.ok());
    ASSERT_TRUE(session.remove_archive_entry("master.dat", "data\\ai.txt"));
    bool menu = false;
    int result = session.run_main([&](GameDriver& game) {
        menu = game.wait_until([] { return main_menu_is_shown(); }, 2000, "the menu");
        game.key(kEsc);
        game.poll(5);
    });
    EXPECT_EQ(result, 0) << session.log();
    EXPECT_TRUE(menu);
    EXPECT_FALSE(session.log_has("Failed on")) << session.log();
    EXPECT_EQ(GameSession::failures(), std::vector<std::string>{});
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

// What a run or a test leaves behind does not reach the next run: a run
// abandoned because the engine did not end (left at the menu, or in a game's
// loop with a party member) is ended as the engine ends one, and a quit
// request left set (which would end the premade selector as it opens) is
// gone. The next run shows the menu, opens the selector and goes back.
TEST(MainRunLeftovers, TheNextRunStartsClean) {
    const auto abandon = [](bool in_game) {
        GameSession session;
        ASSERT_TRUE(session.ok());
        const int result = session.run_main(
            [&](GameDriver& game) {
                if (!game.wait_until([] { return main_menu_is_shown(); }, 2000, "the menu") || !in_game) {
                    return;
                }
                game.key('n');
                if (!game.wait_until([] { return char_select_window() != -1; }, 500, "the selector")) return;
                game.key('t');
                if (!game.wait_until([] { return main_game_loop_is_running(); }, 2000, "the game")) return;
                Object* ally = nullptr;
                ASSERT_EQ(obj_create_from_pid(&ally, kSamplePartyMemberPid), 0);
                ASSERT_EQ(partyMemberAdd(ally), 0);
            },
            {}, 50);
        EXPECT_EQ(result, GameSession::kStuck);
        EXPECT_EQ(GameSession::failures().size(), 1u);
        EXPECT_FALSE(main_game_loop_is_running());
        EXPECT_EQ(main_menu_window(), -1);
    };
    const struct {
        const char* left;
        std::function<void()> leave;
    } cases[] = {
        {"a run stuck at the menu", [&] { abandon(false); }},
        {"a run stuck in a game", [&] { abandon(true); }},
        {"a quit request", [] { QuitRequest = 1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.left);
        c.leave();
        GameSession session;
        ASSERT_TRUE(session.ok());
        const int result = session.run_main([](GameDriver& game) {
            if (!game.wait_until([] { return main_menu_is_shown(); }, 2000, "the menu")) return;
            game.key('n');
            if (!game.wait_until([] { return char_select_window() != -1; }, 500, "the premade selector")) return;
            game.key(kEsc);
            if (!game.wait_until([] { return main_menu_is_shown(); }, 2000, "the menu again")) return;
            game.key(kEsc);
            game.poll(5);
        });
        EXPECT_EQ(result, 0);
        EXPECT_EQ(GameSession::failures(), std::vector<std::string>{});
        EXPECT_EQ(QuitRequest, 0);
    }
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
        if (!game.wait_until([] { return char_select_window() != -1; }, 500, "the selector")) {
            return;
        }
        game.key('t');
        if (!game.wait_until([] { return main_game_loop_is_running(); }, 2000, "the game")) return;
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

// The configuration's "start_map" of "system" names the map a new game
// starts on (here from the command line); without it the built-in one.
TEST(MainStartMap, TheConfigurationNamesTheStartMap) {
    const struct {
        std::vector<std::string> arguments;
        const char* map;
    } cases[] = {{{}, "TEST.MAP"}, {{"[system]start_map=test2.map"}, "TEST2.MAP"}};
    for (const auto& c : cases) {
        GameSession session;
        ASSERT_TRUE(session.ok());
        std::string map;
        const int result = session.run_in_new_game(
            [&](GameDriver& game) {
                game.poll(2);
                map = map_header()->name;
            },
            GameSession::kDefaultPumpCap, c.arguments);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(map, c.map);
        EXPECT_EQ(GameSession::failures(), std::vector<std::string>{});
    }
}

// The window's close button asks in a game, as Ctrl+Q does; from the menu it
// leaves through the normal exit, which writes the configuration.
TEST_F(MainRun, ClosingTheWindowAsksInAGameAndLeavesFromTheMenu) {
    bool asked = false;
    int result = session_.run_main([&](GameDriver& game) {
        if (!wait_for_menu(game)) return;
        game.key('n');
        if (!game.wait_until([] { return char_select_window() != -1; }, 500, "the selector")) {
            return;
        }
        game.key('t');
        if (!game.wait_until([] { return main_game_loop_is_running(); }, 2000, "the game")) return;
        const int32_t plain = win_at_point(320, 200);
        host_test_inject_window_event(HostWindowEvent::kClose);
        asked = game.wait_until([&] { return win_at_point(320, 200) != plain; }, 200,
                                "the quit question");
        EXPECT_TRUE(main_game_loop_is_running());
        game.key('n');
        game.poll(10);
        EXPECT_TRUE(main_game_loop_is_running()) << "no: the game goes on";
        host_test_inject_window_event(HostWindowEvent::kClose);
        game.poll(10);
        game.key('y');
        if (!wait_for_menu(game)) return;
        host_test_inject_window_event(HostWindowEvent::kClose);
        game.poll(10);
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(asked);
    EXPECT_EQ(main_menu_window(), -1) << "the menu is gone";
    EXPECT_TRUE(session_.log_has("\nGame Exit\n"));
    const std::vector<unsigned char> cfg = session_.folder().read("vantrel2.cfg");
    EXPECT_NE(std::string(cfg.begin(), cfg.end()).find("splash=1"), std::string::npos);
}

// An idle menu and an idle game show nothing new: no picture is presented
// while nothing on the screen changes.
TEST_F(MainRun, IdleScreensPresentNothing) {
    std::vector<uint32_t> presents;
    auto idle = [&](GameDriver& game) {
        game.poll(20);
        const uint32_t start = host_display_present_count();
        for (int i = 0; i < 100; ++i) {
            game.advance(16);
            game.poll();
        }
        presents.push_back(host_display_present_count() - start);
    };
    int result = session_.run_main([&](GameDriver& game) {
        if (!wait_for_menu(game)) return;
        idle(game);
        game.key(kEsc);
        game.poll(5);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(presents, std::vector<uint32_t>{0});
}

std::vector<std::string> g_effects;

// A click on a menu button sounds twice: the press, then the selection its
// release makes.
TEST_F(MainRun, ClickingTheExitButtonLeaves) {
    g_effects.clear();
    gsound_set_sfx_played_proc([](const char* name) { g_effects.emplace_back(name); });
    ScopeExit quiet([] { gsound_set_sfx_played_proc(nullptr); });
    int result = session_.run_main([&](GameDriver& game) {
        if (!wait_for_menu(game)) return;
        g_effects.clear();
        game.click(43, 19 + 41 * 5 + 13);
        game.poll(10);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(g_effects, (std::vector<std::string>{"nmselec0", "nmselec1"}));
}

// The menu buttons are the size of their images: 34 x 30 ones are drawn
// whole and a click near their bottom right corner still hits.
TEST_F(MainRun, TheMenuButtonsTakeTheirImagesSize) {
    for (int number : {299, 300}) {
        InterfaceArtRow row = *interface_art_row(number);
        row.width = 34;
        row.height = 30;
        session_.folder().write("data/art/intrface/" + std::string(row.file),
                                interface_art_frame_file(row));
    }
    bool menu = false;
    int result = session_.run_main([&](GameDriver& game) {
        menu = wait_for_menu(game);
        if (!menu) return;
        EXPECT_EQ(GameDriver::pixel(30 + 31, 19 + 27), interface_art_colour(299));
        game.click(30 + 32, 19 + 41 * 5 + 28);
        game.poll(10);
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(menu) << session_.log();
    EXPECT_EQ(main_menu_window(), -1);
}

// The pointer is captured only in full screen. In a window the system's
// pointer stays free and the game's cursor goes where it is; in full screen
// the cursor moves by the motion.
TEST(MainPointer, CapturedOnlyInFullScreenAndFollowedInAWindow) {
    for (const bool windowed : {true, false}) {
        SCOPED_TRACE(windowed);
        if (windowed) {
            ::setenv("VANTREL2_WINDOWED", "1", 1);
        } else {
            ::unsetenv("VANTREL2_WINDOWED");
        }
        ScopeExit restore([] { ::unsetenv("VANTREL2_WINDOWED"); });
        GameSession session;
        ASSERT_TRUE(session.ok());
        const int result = session.run_main([&](GameDriver& game) {
            if (!game.wait_until([] { return main_menu_is_shown(); }, 2000, "the menu")) return;
            EXPECT_EQ(host_mouse_captures_pointer(), !windowed);
            int32_t x0 = 0;
            int32_t y0 = 0;
            mouse_read_position(&x0, &y0);
            // The system pointer at (200, 150), having moved 7 and 5 since
            // its last report.
            host_test_inject_pointer_motion(200, 150, 7, 5);
            game.poll(3);
            int32_t x = 0;
            int32_t y = 0;
            mouse_read_position(&x, &y);
            if (windowed) {
                EXPECT_EQ(x, 200);
                EXPECT_EQ(y, 150);
            } else {
                EXPECT_EQ(x, x0 + 7);
                EXPECT_EQ(y, y0 + 5);
            }
            game.key(kEsc);
            game.poll(5);
        });
        EXPECT_EQ(result, 0);
        EXPECT_EQ(GameSession::failures(), std::vector<std::string>{});
    }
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

// The start-up movies play in their order before the menu: the logo, the
// intro and the credits movie, each on the screen in its own colour. A key
// ends the movie it arrives in and goes no further.
TEST_F(MainRun, OpeningMoviesPlayAndAKeyEndsOne) {
    const std::vector<SampleMovie>& movies = sample_movies();
    std::vector<int> colours_seen;
    int result = session_.run_main([&](GameDriver& game) {
        for (int row : {0, 1}) {
            const uint8_t colour = movies[static_cast<size_t>(row)].colour;
            if (!game.wait_until(
                    [&] { return gmovie_is_playing() && GameDriver::pixel(320, 240) == colour; },
                    500, "the movie")) {
                return;
            }
            colours_seen.push_back(colour);
        }
        // 'e' would leave the menu at once: the intro takes it.
        game.key('e');
        if (!game.wait_until([&] { return GameDriver::pixel(320, 240) == movies[3].colour; }, 500,
                             "the credits movie")) {
            return;
        }
        colours_seen.push_back(movies[3].colour);
        if (!wait_for_menu(game)) return;
        EXPECT_TRUE(gmovie_has_been_played(0));
        EXPECT_TRUE(gmovie_has_been_played(1));
        EXPECT_TRUE(gmovie_has_been_played(16));
        EXPECT_FALSE(gmovie_has_been_played(2));
        game.key(kEsc);
        game.poll(5);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(colours_seen,
              (std::vector<int>{movies[0].colour, movies[1].colour, movies[3].colour}));
    const size_t logo = session_.log().find("\nPlaying movie: bqlogo.mve\n");
    const size_t intro = session_.log().find("\nPlaying movie: intro.mve\n");
    const size_t credits = session_.log().find("\nPlaying movie: credits.mve\n");
    ASSERT_NE(logo, std::string::npos);
    EXPECT_LT(logo, intro);
    EXPECT_LT(intro, credits);
    EXPECT_NE(credits, std::string::npos);
}

// The intro choice plays the intro and the credits movie again and comes
// back to the menu; a new game opens with its own movie.
TEST_F(MainRun, IntroChoiceAndNewGameMovies) {
    int result = session_.run_main([&](GameDriver& game) {
        if (!wait_for_menu(game)) return;
        session_.clear_log();
        game.key('i');
        if (!game.wait_until([] { return !main_menu_is_shown(); }, 200, "the intro")) return;
        if (!wait_for_menu(game)) return;
        EXPECT_TRUE(session_.log_has("\nPlaying movie: intro.mve\n"));
        EXPECT_TRUE(session_.log_has("\nPlaying movie: credits.mve\n"));
        EXPECT_FALSE(session_.log_has("opening.mve"));

        game.key('n');
        if (!game.wait_until([] { return char_select_window() != -1; }, 500, "the selector")) {
            return;
        }
        EXPECT_FALSE(session_.log_has("opening.mve")) << "the movie follows the choice";
        game.key('t');
        if (!game.wait_until([] { return main_game_loop_is_running(); }, 2000, "the game")) return;
        EXPECT_TRUE(session_.log_has("\nPlaying movie: opening.mve\n"));
        EXPECT_TRUE(gmovie_has_been_played(2));
        game.key(17);
        game.poll(10);
        game.key('y');
        if (!wait_for_menu(game)) return;
        EXPECT_FALSE(gmovie_has_been_played(2)) << "the reset forgets it";
        game.key(kEsc);
        game.poll(5);
    });
    EXPECT_EQ(result, 0);
}

// With the subtitles preference on, the intro reads its subtitle file of the
// player's language; the logo has none and plays without.
TEST_F(MainRun, TheIntroShowsItsSubtitles) {
    int result = session_.run_main(
        [&](GameDriver& game) {
            if (!wait_for_menu(game)) return;
            game.key(kEsc);
            game.poll(5);
        },
        {"[preferences]subtitles=1"});
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(session_.log_has("Opening subtitle file text\\english\\cuts\\intro.SVE\n"))
        << session_.log();
    EXPECT_TRUE(session_.log_has("Read 2 subtitles"));
    EXPECT_FALSE(session_.log_has("bqlogo.SVE"));
}

// The death subtitle's colons: each one and the character before it become
// blanks, unless the text begins with a colon.
TEST(MainDeathSubtitle, ColonsAndTheCharacterBeforeThem) {
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"1:The river took you.", "  The river took you."},
        {"12:x", "1  x"},
        {"a:b:c", "    c"},
        {":keeps: every colon", ":keeps: every colon"},
        {"no colon", "no colon"},
        {"", ""},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        main_death_subtitle_clean(text.data());
        EXPECT_EQ(text, c.shown) << c.text;
    }
}

// With subtitles on, the death screen shows the ending's text on a black band
// under the picture, one line per 560 pixels.
TEST_F(MainRun, TheDeathScreenShowsItsSubtitle) {
    int result = session_.run_main(
        [&](GameDriver& game) {
            if (!wait_for_menu(game)) return;
            const std::string name = endgameGetDeathEndingFileName();
            const std::string base = name.substr(name.rfind('\\') + 1);
            session_.folder().write_text("data/text/english/cuts/" + base + ".TXT",
                                         "1:The river\ntook you.");
            const int height = font_line_height();
            const uint8_t white = color_rgb555_to_index(0x7FFF);
            const uint8_t picture = interface_art_colour(309);
            game.run_on_engine([] { ShowDeath(); });
            if (!game.wait_until([&] { return GameDriver::pixel(320, 100) == picture; }, 200,
                                 "the death screen")) {
                return;
            }
            const std::vector<uint8_t> shot = GameDriver::screen();
            EXPECT_EQ(shot[static_cast<size_t>(471 - height) * 640 + 39], 0) << "the band";
            EXPECT_EQ(shot[static_cast<size_t>(471 - height - 2) * 640 + 39], picture)
                << "one line high";
            int text_pixels = 0;
            for (int y = 471 - height; y < 473; ++y) {
                for (int x = 40; x < 600; ++x) {
                    text_pixels += shot[static_cast<size_t>(y) * 640 + x] == white ? 1 : 0;
                }
            }
            EXPECT_GT(text_pixels, 0);
            game.key(' ');
            game.wait_until([] { return main_menu_is_shown(); }, 2000, "the menu");
            game.key(kEsc);
            game.poll(5);
        },
        {"[preferences]subtitles=1"});
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(session_.log_has("\n((ShowDeath)): 1:The river took you.\n")) << session_.log();
}

}  // namespace
