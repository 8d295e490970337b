#include "screens/tbx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/gmovie.h"
#include "platform/ui/input.h"
#include "rules/critter.h"
#include "rules/stat.h"
#include "screens/automap.h"
#include "script/scripts.h"
#include "support/game_session.h"
#include "platform/ui/window_manager.h"
#include "world/art.h"
#include "support/scope_exit.h"
#include "world/map.h"
#include "screens/worldmap.h"
#include "screens/worldmap_travel.h"
#include "world/object.h"
#include "world/queue.h"
#include "writers/interface_art.h"

namespace {

TEST(TbxRestTable, HoursAndMinutesUpToATargetHour) {
    const struct {
        int clock;
        int target;
        int hours;
        int minutes;
    } cases[] = {
        {730, 8, 0, 30},   {800, 8, 24, 0},   {830, 8, 23, 30},  {900, 8, 23, 0},
        {930, 8, 22, 30},  {600, 8, 2, 0},    {2359, 8, 8, 1},   {0, 8, 8, 0},
        {1145, 12, 0, 15}, {1300, 12, 23, 0}, {1200, 12, 24, 0}, {1759, 18, 0, 1},
        {1810, 18, 23, 50},
        // Midnight.
        {0, 0, 24, 0},     {1500, 0, 9, 0},   {5, 0, 23, 55},    {2330, 0, 0, 30},
        {1015, 0, 13, 45},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.clock) + " to " + std::to_string(c.target));
        int hours = -1;
        int minutes = -1;
        tbx_rest_until(c.clock, c.target, &hours, &minutes);
        EXPECT_EQ(hours, c.hours);
        EXPECT_EQ(minutes, c.minutes);
    }
}

TEST(TbxRestTable, FramesOfARest) {
    const struct {
        int hours;
        int minutes;
        int minute_frames;
        int hour_frames;
        int per_frame;
    } cases[] = {
        {0, 10, 5, 0, 0},    // 0.27 s
        {0, 30, 6, 0, 0},    // 0.32 s
        {6, 0, 0, 22, 16},   // 1.125 s: 22 frames of 16 minutes
        {24, 0, 0, 75, 19},  // a day: 3.75 s
        {1, 0, 0, 7, 8},
        {23, 30, 1, 71, 19},  // 3.68 s, 0.08 of them for the minutes
        {0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.hours) + ":" + std::to_string(c.minutes));
        const TbxRestPlan plan = tbx_rest_plan(c.hours, c.minutes);
        EXPECT_EQ(plan.minute_frames, c.minute_frames);
        EXPECT_EQ(plan.hour_frames, c.hour_frames);
        EXPECT_EQ(plan.minutes_per_hour_frame, c.per_frame);
    }
}

class Tbx : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(session_.ok()); }
    void TearDown() override { EXPECT_EQ(GameSession::failures(), std::vector<std::string>{}); }

    static bool open(GameDriver& game, int32_t key = 'p') {
        gmovie_played_list[3] = 1;
        game.key(key);
        return game.wait_until([] { return tbx_window() != -1; }, 1000, "the wrist computer");
    }
    static void click(GameDriver& game, int x, int y) {
        game.move(x, y);
        game.poll(3);
        game.click(x, y);
        game.poll(3);
    }
    // A code as a button would send it, the mouse at x.
    static void send(GameDriver& game, int32_t code, int x = 300) {
        game.move(x, 200);
        game.poll(2);
        input_dispatch_code(code);
        game.poll(3);
    }
    static void close(GameDriver& game) {
        game.key(27);
        game.wait_until([] { return tbx_window() == -1; }, 1000, "the wrist computer closed");
    }

    GameSession session_;
};

// The clock and the day of the wrist computer's top line are drawn from the
// digit strip (art 82, cells 9 x 17), and the strip's ten cells are ten
// different pictures, so the numbers can be read.
TEST_F(Tbx, ClockAndDayShowReadableDigits) {
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        ASSERT_TRUE(open(game));
        ScopeExit closed([&] { close(game); });
        game.poll(3);
        Rect window{};
        ASSERT_EQ(win_get_rect(tbx_window(), &window), 0);
        const std::vector<uint8_t> screen = GameDriver::screen();
        ASSERT_GE(screen.size(), 640u * 480u);
        CacheEntry* handle = nullptr;
        int width = 0;
        int height = 0;
        const unsigned char* strip =
            art_lock_first_frame(art_fid_make(kArtInterface, 82, 0, 0, 0), &handle, &width, &height);
        ASSERT_NE(strip, nullptr);
        ScopeExit unlock([handle] { art_unlock_handle(handle); });
        ASSERT_GE(width, 90);
        ASSERT_GE(height, 17);
        auto cell = [&](int digit) {
            std::vector<uint8_t> pixels;
            for (int row = 0; row < 17; ++row) {
                pixels.insert(pixels.end(), strip + row * width + 9 * digit, strip + row * width + 9 * digit + 9);
            }
            return pixels;
        };
        for (int a = 0; a < 10; ++a) {
            for (int b = a + 1; b < 10; ++b) EXPECT_NE(cell(a), cell(b)) << a << " and " << b;
        }
        auto shows = [&](int value, int digits, int x, int y) {
            for (int n = digits - 1; n >= 0; --n, value /= 10) {
                std::vector<uint8_t> seen;
                for (int row = 0; row < 17; ++row) {
                    const size_t at = static_cast<size_t>(window.y0 + y + row) * 640 + window.x0 + x + 9 * n;
                    seen.insert(seen.end(), screen.begin() + static_cast<long>(at),
                                screen.begin() + static_cast<long>(at) + 9);
                }
                if (seen != cell(value % 10)) return false;
            }
            return true;
        };
        int month = 0;
        int day = 0;
        int year = 0;
        scr_time_date(&month, &day, &year);
        EXPECT_TRUE(shows(scr_time_clock(), 4, 155, 17)) << scr_time_clock();
        EXPECT_TRUE(shows(day, 2, 20, 17)) << day;
        EXPECT_TRUE(shows(year, 4, 83, 17)) << year;
    });
    EXPECT_EQ(result, 0);
}

TEST_F(Tbx, RefusedBeforeTheThirdMovie) {
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        gmovie_played_list[3] = 0;
        game.key(13);  // answers the box
        EXPECT_EQ(tbx_open(0), 0);
        EXPECT_EQ(tbx_window(), -1);
        EXPECT_EQ(tbx_current_page(), -1);
        EXPECT_EQ(input_get_event(), -1);  // the box took the Enter
        // The key does the same.
        game.key('p');
        game.poll(5);
        game.key(13);
        game.poll(5);
        EXPECT_EQ(tbx_window(), -1);
    });
    EXPECT_EQ(result, 0);
}

TEST_F(Tbx, StatusPageListsPlacesQuestsAndLorechips) {
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        // Ashford's two tasks shown, Thornwick's not yet, Millwick's never;
        // two Lorechips of three.
        for (const auto& [var, value] : std::vector<std::pair<int, int>>{
                 {44, 1}, {45, 0}, {46, 2}, {47, 4}, {40, 1}, {41, 3}, {42, 0}}) {
            game_set_global_var(var, value);
        }
        ASSERT_TRUE(open(game));
        click(game, 60, 349);
        EXPECT_EQ(tbx_current_page(), 0);
        TbxView view = tbx_view();
        EXPECT_EQ(view.places, 1);
        EXPECT_EQ(view.lorechips, 2);
        EXPECT_EQ(view.row_buttons, 4);
        EXPECT_EQ(tbx_quests().size(), 4u);
        EXPECT_EQ(tbx_lorechips().size(), 3u);  // the line with two numbers is skipped

        // Row 2 on the left: no such place, nothing happens.
        send(game, 508, 300);
        EXPECT_FALSE(tbx_view().quest_list);
        // Row 1 on the left: Ashford's tasks, then back.
        send(game, 507, 300);
        view = tbx_view();
        EXPECT_TRUE(view.quest_list);
        EXPECT_TRUE(view.back_button);
        send(game, 528, 300);
        EXPECT_FALSE(tbx_view().quest_list);
        EXPECT_EQ(tbx_view().row_buttons, 4);

        // Lorechip 1 of 35 lines: one page; the back button past it leaves.
        send(game, 507, 500);
        view = tbx_view();
        EXPECT_EQ(view.lorechip_shown, 0);
        EXPECT_EQ(view.lorechip_pages, 1);
        send(game, 337, 500);  // no next page: nothing
        EXPECT_EQ(tbx_view().lorechip_shown, 0);
        send(game, 528, 500);
        EXPECT_EQ(tbx_view().lorechip_shown, -1);

        // Lorechip 2 of 36 lines: two pages.
        send(game, 508, 500);
        view = tbx_view();
        EXPECT_EQ(view.lorechip_shown, 1);
        EXPECT_EQ(view.lorechip_pages, 2);
        send(game, 337, 500);
        EXPECT_EQ(tbx_view().lorechip_page, 1);
        send(game, 337, 500);
        EXPECT_EQ(tbx_view().lorechip_page, 1);
        send(game, 528, 420);  // between 396 and 459: nothing
        EXPECT_EQ(tbx_view().lorechip_page, 1);
        send(game, 329, 500);
        EXPECT_EQ(tbx_view().lorechip_page, 0);
        send(game, 528, 300);  // back from the first page: the list
        EXPECT_EQ(tbx_view().lorechip_shown, -1);
        // Row 3 on the right: only two Lorechips are listed.
        send(game, 509, 500);
        EXPECT_EQ(tbx_view().lorechip_shown, -1);
        close(game);
    });
    EXPECT_EQ(result, 0);
}

TEST_F(Tbx, RestMenuRowButtonsStopAtLine21) {
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        ASSERT_TRUE(open(game, 'z'));
        game.poll(3);
        ASSERT_EQ(tbx_current_page(), 4);
        const TbxView view = tbx_view();
        EXPECT_EQ(view.rest_menu_length, 13);
        EXPECT_EQ(view.last_row_line, 21);
        EXPECT_EQ(view.row_buttons, 9);
        close(game);
    });
    EXPECT_EQ(result, 0);
}

TEST_F(Tbx, ArchivesListThePlayedMovies) {
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        gmovie_played_list[2] = 1;
        gmovie_played_list[9] = 1;
        ASSERT_TRUE(open(game));
        click(game, 60, 430);
        EXPECT_EQ(tbx_current_page(), 2);
        EXPECT_EQ(tbx_view().movies, 3);  // 2, 3 and 9
        EXPECT_EQ(tbx_view().row_buttons, 3);
        close(game);
    });
    EXPECT_EQ(result, 0);
}

TEST_F(Tbx, AutomapsGroupThePlansOfAnArea) {
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        std::vector<uint8_t> grid(kAutomapGridBytes, 0);
        grid[500] = 0x40;
        // Maps 25 and 61 lie in one area, map 30 in another; map 1 is never offered.
        // The world map's tables (a game without them started: read them here).
        const bool started_here = wmMapCount() == 0;
        if (started_here) {
            ASSERT_EQ(wmWorldMap_init(), 0);
        }
        ScopeExit end_world_map([&] {
            if (started_here) wmWorldMap_exit();
        });
        ASSERT_NE(map_common_area(25, 61), -1);
        ASSERT_EQ(map_common_area(25, 30), -1);
        EXPECT_EQ(automap_store_grid(25, 0, grid.data()), 1);
        EXPECT_EQ(automap_store_grid(25, 1, grid.data()), 1);
        EXPECT_EQ(automap_store_grid(61, 0, grid.data()), 1);
        EXPECT_EQ(automap_store_grid(30, 2, grid.data()), 1);
        EXPECT_EQ(automap_store_grid(1, 0, grid.data()), 0);
        ASSERT_TRUE(open(game));
        click(game, 60, 403);
        EXPECT_EQ(tbx_current_page(), 1);
        EXPECT_EQ(tbx_view().areas, 2);
        // Sorted by name: Ashholm (map 30), then Thorngate (maps 25 and 61).
        send(game, 508);
        EXPECT_EQ(tbx_view().plans, 3);
        send(game, 509);  // plan 3 drawn
        EXPECT_EQ(tbx_view().plans, 3);
        send(game, 528);
        EXPECT_EQ(tbx_view().plans, 0);
        send(game, 507);
        EXPECT_EQ(tbx_view().plans, 1);
        close(game);
    });
    EXPECT_EQ(result, 0);
}

TEST_F(Tbx, RestingAdvancesTimeHealsAndStops) {
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        Object* dude = obj_dude;
        ASSERT_NE(dude, nullptr);
        const int max = stat_value(dude, STAT_MAX_HIT_POINTS);
        const int rate = stat_value(dude, STAT_HEALING_RATE);
        ASSERT_GT(rate, 0);

        // Six hours: time exact, one healing (after the twelfth frame).
        dude->data.critter.hp = max - 10;
        tbx_set_rest_minutes(0);
        int32_t start = scr_time_ticks();
        EXPECT_EQ(tbx_rest(6, 0, 0), 0);
        EXPECT_EQ(scr_time_ticks(), start + 6 * 36000);
        EXPECT_EQ(critter_hp(dude), max - 10 + rate);
        EXPECT_EQ(tbx_rest_minutes(), 352 - 192);

        // Ten minutes.
        start = scr_time_ticks();
        EXPECT_EQ(tbx_rest(0, 10, 0), 0);
        EXPECT_EQ(scr_time_ticks(), start + 6000);

        // Esc stops at the first frame's time.
        start = scr_time_ticks();
        game.key(27);
        EXPECT_EQ(tbx_rest(6, 0, 0), 1);
        EXPECT_EQ(scr_time_ticks(), start + 216000 / 22);
        EXPECT_FALSE(tbx_exit_requested());

        // A poison event due in two hours that brings the player to 5 hit
        // points asks to stop: it runs at its time + 1 and the rest ends.
        // The map's ambient sounds (a random 15 to 20 seconds apart) and
        // minute updates are taken out first: one of them falling due the
        // tick before would move the clock to the poison's own time, and the
        // same queue run would take the poison with it there.
        queue_clear_type(EVENT_TYPE_AMBIENT_SOUND, nullptr);
        queue_clear_type(EVENT_TYPE_MAP_UPDATE, nullptr);
        dude->data.critter.hp = 6;
        dude->data.critter.poison = 10;
        start = scr_time_ticks();
        ASSERT_EQ(queue_add(2 * 36000, dude, nullptr, EVENT_TYPE_POISON), 0);
        EXPECT_EQ(tbx_rest(6, 0, 0), 1);
        EXPECT_EQ(scr_time_ticks(), start + 2 * 36000 + 1);
        EXPECT_EQ(critter_hp(dude), 5);
        EXPECT_TRUE(tbx_exit_requested());
        dude->data.critter.poison = 0;

        // Until healed: the three hours the healing rate needs heal nothing
        // yet (169 minutes counted), three more do.
        dude->data.critter.hp = max - rate;
        tbx_set_rest_minutes(0);
        start = scr_time_ticks();
        EXPECT_EQ(tbx_rest(0, 0, 12), 0);
        EXPECT_EQ(critter_hp(dude), max);
        EXPECT_EQ(scr_time_ticks(), start + 6 * 36000);
        // The poison's stop request belonged to that rest, not to this one.
        EXPECT_FALSE(tbx_exit_requested());
        // Healed already: nothing.
        start = scr_time_ticks();
        EXPECT_EQ(tbx_rest(0, 0, 12), 0);
        EXPECT_EQ(scr_time_ticks(), start);
    });
    EXPECT_EQ(result, 0);
}

TEST_F(Tbx, RestingUntilHealedEndsWhenNothingHeals) {
    const int result = session_.run_in_new_game([&](GameDriver&) {
        Object* dude = obj_dude;
        ASSERT_NE(dude, nullptr);
        const int rate = stat_value(dude, STAT_HEALING_RATE);
        stat_bonus_assign(dude, STAT_HEALING_RATE, stat_bonus_value(dude, STAT_HEALING_RATE) - rate);
        ASSERT_EQ(stat_value(dude, STAT_HEALING_RATE), 0);
        const int max = stat_value(dude, STAT_MAX_HIT_POINTS);
        dude->data.critter.hp = max - 2;
        tbx_set_rest_minutes(0);
        const int32_t start = scr_time_ticks();
        // Two missing at rate 0 (taken as 1): six hours, then three more that
        // heal nothing end it.
        EXPECT_EQ(tbx_rest(0, 0, 12), 0);
        EXPECT_EQ(scr_time_ticks(), start + 9 * 36000);
        EXPECT_EQ(critter_hp(dude), max - 2);
        stat_bonus_assign(dude, STAT_HEALING_RATE, stat_bonus_value(dude, STAT_HEALING_RATE) + rate);
    });
    EXPECT_EQ(result, 0);
}

TEST_F(Tbx, IdleAnimationReplaysWithTheSameRollsAndRestoresThePage) {
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        ASSERT_TRUE(open(game));
        game.move(10, 10);
        game.poll(3);
        const auto page_area = [] {
            const std::vector<uint8_t> screen = GameDriver::screen();
            std::vector<uint8_t> area;
            for (int y = 46; y < 456; ++y) {
                area.insert(area.end(), screen.begin() + y * 640 + 254, screen.begin() + y * 640 + 628);
            }
            return area;
        };
        const std::vector<uint8_t> before = page_area();
        std::vector<uint8_t> frames[2];
        for (auto& frame : frames) {
            tbx_seed_idle(4242);
            game.advance(121000);
            game.poll(40);
            frame = page_area();
            game.move(12, 12);  // any move ends it
            game.poll(3);
            EXPECT_EQ(page_area(), before);
            game.move(10, 10);
            game.poll(3);
        }
        EXPECT_EQ(frames[0], frames[1]);
        EXPECT_NE(frames[0], before);
        const uint8_t sprite = interface_art_colour(226);
        EXPECT_NE(std::count(frames[0].begin(), frames[0].end(), sprite), 0);
        close(game);
    });
    EXPECT_EQ(result, 0);
}

}  // namespace
