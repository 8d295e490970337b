// Game keys with a visible effect in a running game: the build line and the
// date line on the message monitor, the player turned by comma and period.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/display.h"
#include "game/game.h"
#include "game/gmouse.h"
#include "game/gsound.h"
#include "game/intface.h"
#include "platform/app/entry.h"
#include "rules/combat.h"
#include "script/scripts.h"
#include "support/game_session.h"
#include "support/scope_exit.h"
#include "world/cycle.h"
#include "world/map.h"
#include "world/art.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/tile.h"
#include "writers/interface_art.h"

namespace {

// 40 days and 14:05 into the game: the 3rd of the ninth month.
constexpr int32_t kGameTime = 864000 * 40 + 36000 * 14 + 600 * 5;

// The monitor's newest lines, without the bullet that starts a message.
std::vector<std::string> newest_lines(size_t count) {
    std::vector<std::string> lines = GameSession::monitor_lines();
    if (lines.size() > count) lines.erase(lines.begin(), lines.end() - static_cast<long>(count));
    for (std::string& line : lines) {
        if (!line.empty() && static_cast<unsigned char>(line[0]) == 149) line.erase(0, 1);
    }
    return lines;
}

TEST(GameKeys, MonitorLinesAndTurns) {
    GameSession session;
    ASSERT_TRUE(session.ok());
    char version[64] = {};
    version_get_text(version);
    const std::string date = "SEP: 3/2241 14:05";
    struct Case {
        int code;
        std::vector<std::string> lines;  // the monitor's newest lines afterwards
        int turn;                        // facings the player turns clockwise
    };
    const Case cases[] = {
        {22, {version, "Dec 11 1998 16:54:30"}, 0},
        {'/', {date}, 0},
        {'?', {date}, 0},
        {'.', {}, 1},
        {'>', {}, 1},
        {',', {}, -1},
        {'<', {}, -1},
    };
    const int result = session.run_in_new_game([&](GameDriver& game) {
        const int32_t kept_time = scr_time_ticks();
        ScopeExit restore([&] { scr_time_set(kept_time); });
        scr_time_set(kGameTime);
        game.move(320, 200);
        game.poll(2);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.code);
            ASSERT_NE(obj_dude, nullptr);
            const int facing = obj_dude->rotation;
            const size_t monitor_before = GameSession::monitor_lines().size();
            if (!c.lines.empty()) {
                // A marker line first, so that a repeated line shows it is new.
                std::vector<std::string> wanted = {"--"};
                wanted.insert(wanted.end(), c.lines.begin(), c.lines.end());
                display_print("--");
                ASSERT_TRUE(game.key(c.code));
                EXPECT_TRUE(game.wait_until([&] { return newest_lines(wanted.size()) == wanted; },
                                            200, "the monitor lines"));
            } else {
                ASSERT_TRUE(game.key(c.code));
                const int wanted = (facing + c.turn + 6) % 6;
                EXPECT_TRUE(game.wait_until(
                    [&] {
                        game.advance(50);
                        return obj_dude->rotation == wanted;
                    },
                    200, "the turn"));
                EXPECT_EQ(GameSession::monitor_lines().size(), monitor_before);
            }
        }

        // With the mouse on a screen edge (scrolling) keys do nothing.
        game.advance(50);
        game.move(0, 200);
        game.poll(3);
        ASSERT_TRUE(gmouse_is_scrolling());
        const std::vector<std::string> before = GameSession::monitor_lines();
        const int facing = obj_dude->rotation;
        game.key(22);
        game.key('.');
        for (int i = 0; i < 10; ++i) {
            game.advance(50);
            game.poll();
        }
        EXPECT_EQ(GameSession::monitor_lines(), before);
        EXPECT_EQ(obj_dude->rotation, facing);
        game.move(320, 200);
        game.poll(3);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(GameSession::failures(), std::vector<std::string>{});
}

// Without the editor's messages (month names) the date key prints nothing.
TEST(GameKeys, DateLineNeedsTheMonthNames) {
    GameSession session;
    ASSERT_TRUE(session.ok());
    ASSERT_TRUE(session.remove_archive_entry("master.dat", "text\\english\\game\\editor.msg"));
    const int result = session.run_in_new_game([&](GameDriver& game) {
        game.move(320, 200);
        game.poll(2);
        const std::vector<std::string> before = GameSession::monitor_lines();
        game.key('/');
        game.key(22);  // a line after the date's, so the date key has been handled
        ASSERT_TRUE(game.wait_until([] { return GameSession::monitor_has("Dec 11 1998 16:54:30"); },
                                    200, "Ctrl+V"));
        std::vector<std::string> after = GameSession::monitor_lines();
        ASSERT_EQ(after.size(), before.size() + 2);
        after.resize(before.size());
        EXPECT_EQ(after, before);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(GameSession::failures(), std::vector<std::string>{});
}

// The master volume keys step by 2047 and stay within 0..0x7FFF.
TEST(GameKeys, VolumeKeysStayInRange) {
    GameSession session;
    ASSERT_TRUE(session.ok());
    struct Case {
        int start;
        int code;
        int volume;
    };
    const Case cases[] = {
        {10000, 316, 10000 - 2047},
        {10000, 317, 10000 + 2047},
        {1000, 316, 0},
        {0x7FFF - 100, 317, 0x7FFF},
        {0, 316, 0},
    };
    const int result = session.run_in_new_game([&](GameDriver& game) {
        const int kept = gsound_master_volume_get();
        ScopeExit restore([&] { gsound_master_volume_set(kept); });
        game.move(320, 200);
        game.poll(2);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.start) + " " + std::to_string(c.code));
            ASSERT_EQ(gsound_master_volume_set(c.start), 0);
            ASSERT_TRUE(game.key(c.code));
            EXPECT_TRUE(game.wait_until([&] { return gsound_master_volume_get() == c.volume; }, 50,
                                        "the volume"));
        }
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(GameSession::failures(), std::vector<std::string>{});
}

// The cursor keys move the view one step each way; Home brings it back onto
// the player.
TEST(GameKeys, CursorKeysScrollAndHomeCentres) {
    GameSession session;
    ASSERT_TRUE(session.ok());
    struct Case {
        int code;
        int back;  // the opposite key
    };
    const Case cases[] = {{328, 336}, {336, 328}, {331, 333}, {333, 331}};
    const int result = session.run_in_new_game([&](GameDriver& game) {
        game.move(320, 200);
        game.poll(2);
        ASSERT_NE(obj_dude, nullptr);
        // The sample map is smaller than the view's limits allow to scroll.
        tile_scroll_limit_off();
        tile_scroll_blocking_off();
        ScopeExit limits([] {
            tile_scroll_limit_on();
            tile_scroll_blocking_on();
        });
        const int start = tile_center_tile;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.code);
            game.advance(100);
            ASSERT_TRUE(game.key(c.code));
            EXPECT_TRUE(game.wait_until([&] { return tile_center_tile != start; }, 50, "a scroll"));
            game.advance(100);
            ASSERT_TRUE(game.key(c.back));
            EXPECT_TRUE(game.wait_until([&] { return tile_center_tile == start; }, 50, "back"));
        }
        // Away from the player and then Home.
        for (int i = 0; i < 3; ++i) {
            game.advance(100);
            ASSERT_TRUE(game.key(328));
            game.poll(2);
        }
        ASSERT_NE(tile_center_tile, obj_dude->tile);
        ASSERT_TRUE(game.key(327));
        EXPECT_TRUE(game.wait_until([] { return tile_center_tile == obj_dude->tile; }, 50, "Home"));
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(GameSession::failures(), std::vector<std::string>{});
}

// As the game runs them (the view's limit and scroll blocking on), the cursor
// keys and Home move the view over the start map; only a scroll blocker on the
// tile the view would centre on refuses the step.
TEST(GameKeys, OnlyAScrollBlockerStopsTheView) {
    GameSession session;
    ASSERT_TRUE(session.ok());
    const int result = session.run_in_new_game([&](GameDriver& game) {
        game.move(320, 200);
        game.poll(2);
        ASSERT_NE(obj_dude, nullptr);
        ASSERT_TRUE(tile_scroll_limit_enabled());
        ASSERT_TRUE(tile_scroll_blocking_enabled());
        ASSERT_EQ(tile_center_tile, obj_dude->tile);
        game.advance(100);
        ASSERT_TRUE(game.key(328));
        ASSERT_TRUE(game.wait_until([&] { return tile_center_tile != obj_dude->tile; }, 50, "Up"));
        const int up = tile_center_tile;
        game.advance(100);
        ASSERT_TRUE(game.key(327));
        ASSERT_TRUE(game.wait_until([] { return tile_center_tile == obj_dude->tile; }, 50, "Home"));

        Object* blocker = nullptr;
        ASSERT_EQ(obj_create(&blocker, art_fid_make(kArtMisc, 0, 0, 0, 0), kPidScrollBlocker), 0);
        ScopeExit gone([&] { obj_destroy(blocker, nullptr); });
        ASSERT_EQ(obj_move_to_tile(blocker, up, map_elevation, nullptr), 0);
        game.advance(100);
        ASSERT_TRUE(game.key(328));
        game.poll(3);
        EXPECT_EQ(tile_center_tile, obj_dude->tile) << "the blocker refuses the centre";
        game.advance(100);
        ASSERT_TRUE(game.key(336));
        EXPECT_TRUE(game.wait_until([&] { return tile_center_tile != obj_dude->tile; }, 50, "Down"));
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(GameSession::failures(), std::vector<std::string>{});
}

// F1 shows the help picture in its own palette until a key, which it takes
// for itself; the map's background work and colour cycling come back.
TEST(GameKeys, HelpScreenWaitsForAKey) {
    GameSession session;
    ASSERT_TRUE(session.ok());
    const int result = session.run_in_new_game([&](GameDriver& game) {
        game.move(320, 200);
        game.poll(2);
        ASSERT_FALSE(map_background_paused());
        const bool cycling = cycle_is_enabled();
        const uint8_t help = interface_art_colour(297);
        ASSERT_TRUE(game.key(315));
        ASSERT_TRUE(game.wait_until([&] { return GameDriver::pixel(100, 100) == help; }, 50,
                                    "the help picture"));
        EXPECT_TRUE(map_background_paused());
        EXPECT_FALSE(cycle_is_enabled());
        game.advance(5000);
        game.poll(5);
        EXPECT_EQ(GameDriver::pixel(100, 100), help) << "it waits for a key";
        // The key closes the picture and goes no further: 'a' would start a fight.
        ASSERT_TRUE(game.type('a'));
        EXPECT_TRUE(game.wait_until([&] { return GameDriver::pixel(100, 100) != help; }, 50,
                                    "the map again"));
        game.poll(5);
        EXPECT_FALSE(combat_is_running());
        EXPECT_FALSE(map_background_paused());
        EXPECT_EQ(cycle_is_enabled(), cycling);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(GameSession::failures(), std::vector<std::string>{});
}

// The item button's code reaches the bar only while the interface is on.
TEST(GameKeys, ItemButtonCodeNeedsTheInterface) {
    GameSession session;
    ASSERT_TRUE(session.ok());
    const int result = session.run_in_new_game([&](GameDriver& game) {
        game.move(320, 200);
        game.poll(2);
        // Empty hands attack: the code puts the mouse into the attack mode.
        intface_disable();
        game.run_on_engine([] { game_handle_input(kInterfaceItemCode, 0); });
        game.poll(3);
        EXPECT_NE(gmouse_get_mode(), kMouseModeAttack);
        EXPECT_FALSE(combat_is_running());
        intface_enable();
        game.run_on_engine([] { game_handle_input(kInterfaceItemCode, 0); });
        EXPECT_TRUE(game.wait_until([] { return gmouse_get_mode() == kMouseModeAttack; }, 50,
                                    "the attack mode"));
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(GameSession::failures(), std::vector<std::string>{});
}

// F12 writes a screenshot beside the game and says so on the monitor.
TEST(GameKeys, ScreenshotKeySaysSoOnTheMonitor) {
    GameSession session;
    ASSERT_TRUE(session.ok());
    const int result = session.run_in_new_game([&](GameDriver& game) {
        game.move(320, 200);
        game.poll(2);
        ASSERT_FALSE(GameSession::monitor_has("Screenshot saved."));
        ASSERT_TRUE(game.key(390));
        EXPECT_TRUE(game.wait_until([] { return GameSession::monitor_has("Screenshot saved."); },
                                    50, "the monitor line"));
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(std::filesystem::exists(session.folder().path() / "scr00000.bmp"));
    EXPECT_EQ(GameSession::failures(), std::vector<std::string>{});
}

}  // namespace
