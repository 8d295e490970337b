#include "screens/worldmap_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

#include "game/gmovie.h"
#include "game/main.h"
#include "platform/files/config.h"
#include "platform/files/db.h"
#include "world/gconfig.h"
#include "platform/host/host_input.h"
#include "platform/ui/input.h"
#include "platform/ui/mouse.h"
#include "platform/video/color.h"
#include "screens/worldmap_data.h"
#include "screens/worldmap_query.h"
#include "screens/worldmap_travel.h"
#include "script/scripts.h"
#include "support/debug_capture.h"
#include "support/window_session.h"
#include "world/art.h"
#include "writers/interface_art.h"
#include "writers/worldmap_writer.h"

namespace {

// The window system over the sample data set with the art lists and the
// world map started on the sample world.
class WorldMapScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(session.ok());
        ASSERT_TRUE(config_init(&game_config));
        config_ready = true;
        config_set_string(&game_config, "system", "language", "english");
        // The critter art lists live in the second archive.
        ASSERT_EQ(db_init("critter.dat", nullptr, nullptr, 1), 0);
        ASSERT_EQ(art_init(), 0);
        art_ready = true;
        saved_ticks = scr_time_ticks();
        DebugCapture log;
        ASSERT_EQ(wmWorldMap_init(), 0) << log.text();
    }
    void TearDown() override {
        wmInterfaceExit();
        wmWorldMap_exit();
        if (art_ready) art_exit();
        if (config_ready) config_exit(&game_config);
        scr_time_set(saved_ticks);
        QuitRequest = 0;
    }
    static uint8_t tile_colour(int tile) { return interface_art_colour(kWmSampleTileArt + tile); }

    WindowSession session;
    bool art_ready = false;
    bool config_ready = false;
    int32_t saved_ticks = 0;
};

TEST_F(WorldMapScreenTest, ViewShowsTilesFogAndMarker) {
    ASSERT_EQ(wmInterfaceInit(), 0);
    ASSERT_TRUE(wmInterfaceReady());
    const WindowSession::Shot shot = WindowSession::shot();
    // The start surroundings of (173, 122) are revealed: the visited subtile
    // (150..199, 100..149) shows tile 0's art (left of Thornwick's circle, which
    // lies on the start point); a known one (100..149, 50..99) is shaded; an
    // unknown one (300..349, 250..299) is black.
    const int x0 = kWmViewX;
    const int y0 = kWmViewY;
    EXPECT_EQ(shot.at(x0 + 150, y0 + 110), tile_colour(0));
    const uint8_t shaded = shot.at(x0 + 110, y0 + 90);
    EXPECT_NE(shaded, tile_colour(0));
    EXPECT_NE(shaded, 0);
    EXPECT_EQ(shot.at(x0 + 320, y0 + 280), 0);
    // The marker (14 x 14) is centred on the party.
    EXPECT_EQ(shot.at(x0 + 173, y0 + 122), interface_art_colour(168));
    // On foot: the panel without the car.
    EXPECT_EQ(shot.at(495 + 60, 330 + 70), interface_art_colour(366));
}

// A circle and its name blend over the tiles before the fog: over a known
// subtile the blended pixel is shaded too, over an unknown one it is black;
// the rest of the known subtile is the tile's art shaded.
TEST_F(WorldMapScreenTest, FogCoversCirclesAsTheyLieOnTheTiles) {
    // Known: (100..149, 50..99); unknown: (300..349, 250..299). Circles take
    // window coordinates.
    struct Case {
        int area, wx, wy;
        bool known;
    };
    const Case cases[] = {{0, kWmViewX + 110, kWmViewY + 55, true},
                          {2, kWmViewX + 310, kWmViewY + 255, false}};
    for (const Case& c : cases) {
        WmArea* area = wmAreaRecord(c.area);
        ASSERT_NE(area, nullptr);
        area->start_state = 1;
        area->size = 0;
        area->x = c.wx;
        area->y = c.wy;
    }
    ASSERT_EQ(wmInterfaceInit(), 0);
    const WindowSession::Shot shot = WindowSession::shot();
    const uint8_t* shades = color_intensity_table();
    const auto shade = [&](uint8_t index) { return shades[index * 256 + 75]; };
    const int circle = color_rgb555_to_index(31 << 5);
    const uint8_t* blend = color_blend_table_acquire(circle);
    ASSERT_NE(blend, nullptr);
    const uint8_t ring = interface_art_colour(336);
    const int level = std::clamp(color_index_intensity(ring) / 2, 0, 15);
    const uint8_t tile = tile_colour(0);
    for (const Case& c : cases) {
        const uint8_t inside = shot.at(c.wx + 12, c.wy + 12);
        EXPECT_EQ(inside, c.known ? shade(blend[level * 256 + tile]) : 0) << c.area;
    }
    EXPECT_EQ(shot.at(kWmViewX + 145, kWmViewY + 95), shade(tile));
    color_blend_table_release(circle);
}

// Each redraw shows the fog and the circles as they are now: a circle across
// the border of tiles 0 and 1 blends over each tile's own art, and after it
// moved away or the fog changed the ground shows again.
TEST_F(WorldMapScreenTest, RedrawsFollowCirclesAndFogAsTheyChange) {
    // World (300..399, 0..99) visited: subtile columns 6 of tile 0 and 0 of tile 1.
    for (int x : {300, 350}) {
        for (int y : {0, 50}) wmSubTileAt(x, y, nullptr, nullptr, nullptr)->state = kWmStateVisited;
    }
    WmArea* area = wmAreaRecord(0);
    ASSERT_NE(area, nullptr);
    area->start_state = 1;
    area->size = 0;
    // The small circle (24 x 24) at window (360, 51) shows world (338..361, 30..53).
    area->x = 360;
    area->y = 51;
    const int circle = color_rgb555_to_index(31 << 5);
    const uint8_t* blend = color_blend_table_acquire(circle);
    ASSERT_NE(blend, nullptr);
    const int level = std::clamp(color_index_intensity(interface_art_colour(336)) / 2, 0, 15);
    const uint8_t* shades = color_intensity_table();
    const auto blended = [&](int tile) { return blend[level * 256 + tile_colour(tile)]; };
    const int west_x = 360 + 5, east_x = 360 + 18, y = 51 + 10;  // world x 343 and 356

    struct Step {
        const char* what;
        std::function<void()> change;
        uint8_t west, east;
    };
    const Step steps[] = {
        {"circle across the border", [] {}, blended(0), blended(1)},
        {"circle gone", [&] { area->x = 100; }, tile_colour(0), tile_colour(1)},
        {"east unknown",
         [&] { wmSubTileAt(350, 0, nullptr, nullptr, nullptr)->state = kWmStateUnknown; },
         tile_colour(0), 0},
        {"east known, circle back",
         [&] {
             wmSubTileAt(350, 0, nullptr, nullptr, nullptr)->state = kWmStateKnown;
             area->x = 360;
         },
         blended(0), shades[blended(1) * 256 + 75]},
    };
    ASSERT_EQ(wmInterfaceInit(), 0);
    for (const Step& step : steps) {
        step.change();
        ASSERT_EQ(wmInterfaceRefresh(), 0);
        const WindowSession::Shot shot = WindowSession::shot();
        EXPECT_EQ(shot.at(west_x, y), step.west) << step.what;
        EXPECT_EQ(shot.at(east_x, y), step.east) << step.what;
    }
    color_blend_table_release(circle);
}

// A circle at the window's left or top edge lies over the frame's border
// and the frame between it and the view, which the panel's drawing puts
// back over it: nothing shows outside the view.
TEST_F(WorldMapScreenTest, FrameBorderStaysOverCirclesAtTheEdge) {
    WmArea* area = wmAreaRecord(0);
    ASSERT_NE(area, nullptr);
    area->start_state = 0;
    // The ground under the circles visited.
    for (const auto& [x, y] : {std::pair{0, 50}, std::pair{0, 100}, std::pair{50, 0}, std::pair{100, 0}}) {
        wmSubTileAt(x, y, nullptr, nullptr, nullptr)->state = kWmStateVisited;
    }
    ASSERT_EQ(wmInterfaceInit(), 0);
    const WindowSession::Shot before = WindowSession::shot();
    struct Case {
        int x, y;          // the large circle's corner (56 x 56) in the window
        int border_x, border_y;  // a frame border pixel under it
        int inside_x, inside_y;  // a view pixel under it
    };
    const Case cases[] = {{0, 100, 1, 120, 30, 120}, {100, 0, 120, 1, 120, 30}};
    for (const Case& c : cases) {
        area->start_state = 1;
        area->size = 2;
        area->x = c.x;
        area->y = c.y;
        ASSERT_EQ(wmInterfaceRefresh(), 0);
        const WindowSession::Shot shot = WindowSession::shot();
        EXPECT_NE(shot.at(c.inside_x, c.inside_y), before.at(c.inside_x, c.inside_y)) << c.x;
        for (int edge : {0, 1, 10, 20}) {
            const int bx = c.border_x == 1 ? edge : c.border_x;
            const int by = c.border_y == 1 ? edge : c.border_y;
            EXPECT_EQ(shot.at(bx, by), before.at(bx, by)) << c.x << " " << bx << "," << by;
        }
    }
}

TEST_F(WorldMapScreenTest, FuelGaugeFillsByTheTank) {
    struct Case {
        int fuel, filled;
    };
    const Case cases[] = {{80000, 35}, {1142, 0}, {40000, 17}};
    for (const Case& c : cases) {
        wmState()->in_car = 1;
        wmState()->car_fuel = c.fuel;
        ASSERT_EQ(wmInterfaceInit(), 0);
        const WindowSession::Shot shot = WindowSession::shot();
        int lit = 0;
        for (int row = 0; row < 70; ++row) lit += shot.at(500, 339 + row) == 196;
        EXPECT_EQ(lit, c.filled) << c.fuel;
        // Empty rows on top, then pairs of a lit and a dark row.
        EXPECT_EQ(shot.at(500, 339), c.filled == 35 ? 196 : 14) << c.fuel;
        wmInterfaceExit();
    }
}

TEST_F(WorldMapScreenTest, CityListHoldsKnownCitiesByName) {
    wmAreaSetKnownState(2, kWmStateKnown);
    wmAreaSetKnownState(0, kWmStateKnown);
    wmAreaSetKnownState(3, kWmStateKnown);  // off, and without a label
    ASSERT_EQ(wmInterfaceInit(), 0);
    ASSERT_EQ(wmCityListCount(), 2);
    EXPECT_EQ(wmCityListArea(0), 2);  // Thornstead before Thornwick
    EXPECT_EQ(wmCityListArea(1), 0);
    EXPECT_EQ(wmCityListArea(2), -1);
    // A strip no more than 230 pixels taller than the scroll does not scroll down.
    wmCityListScrollStart(27);
    wmCityListScrollStep();
    EXPECT_EQ(wmCityListScroll(), 0);
}

// Runs the travel loop with a procedure called on every input poll (the
// loop's own passes), which plays the user.
int run_loop(const std::function<void()>& each_poll) {
    static const std::function<void()>* current = nullptr;
    current = &each_poll;
    TaskProc task = [] { (*current)(); };
    task_add(task);
    const int result = wmWorldMap();
    task_remove(task);
    current = nullptr;
    return result;
}

TEST_F(WorldMapScreenTest, TravelByClickWalksToTheSpot) {
    const int32_t start = scr_time_ticks();
    int polls = 0;
    int step = 0;
    const int result = run_loop([&] {
        ++polls;
        if (!wmInterfaceReady()) return;
        if (step == 0) {
            // The destination (230, 122) is at screen (252, 143).
            int32_t x = 0, y = 0;
            mouse_read_position(&x, &y);
            host_test_inject_mouse_motion(252 - x, 143 - y);
            host_test_inject_mouse_button(1, true);
            step = 1;
        } else if (step == 1) {
            host_test_inject_mouse_button(1, false);
            step = 2;
        } else if (!wmState()->walking && wmState()->x == 230) {
            QuitRequest = 1;
        } else if (polls > 5000) {
            QuitRequest = 1;
        }
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(wmState()->x, 230);
    EXPECT_EQ(wmState()->y, 122);
    EXPECT_FALSE(wmInterfaceReady());
    // Every pass costs half an hour; the path is revealed.
    EXPECT_GE(scr_time_ticks() - start, 57 * 18000);
    EXPECT_EQ(wmGetSubTileState(230, 122), kWmStateVisited);
    EXPECT_EQ(wmGetSubTileState(280, 172), kWmStateKnown);
}

// A click on the marker in a place whose map does not load (the data has no
// file for it) keeps the screen open and the party in its car: closing it
// would leave the party on the emptied map it came from.
TEST_F(WorldMapScreenTest, PlaceWhoseMapDoesNotLoadKeepsTheScreen) {
    // Thornford's one entrance, turned to map 3, which has no map file.
    WmArea* ford = wmAreaRecord(1);
    ASSERT_NE(ford, nullptr);
    ford->entrances[0].map = 3;
    wmState()->x = ford->x;
    wmState()->y = ford->y;
    wmState()->in_car = 1;
    wmState()->car_area = 0;
    DebugCapture log;
    int step = 0;
    const int result = run_loop([&] {
        if (!wmInterfaceReady()) return;
        if (step == 0) {
            int32_t x = 0, y = 0;
            mouse_read_position(&x, &y);
            host_test_inject_mouse_motion(ford->x - wmState()->view_x + kWmViewX - x,
                                          ford->y - wmState()->view_y + kWmViewY - y);
            host_test_inject_mouse_button(1, true);
        } else if (step == 1) {
            host_test_inject_mouse_button(1, false);
        } else if (step == 10) {
            QuitRequest = 1;
        }
        ++step;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(step, 11) << "the screen closed after the click";
    EXPECT_TRUE(log.contains("couldn't load map 3")) << log.text();
    EXPECT_EQ(wmState()->area, 1);
    EXPECT_EQ(wmState()->in_car, 1);
    EXPECT_EQ(wmState()->car_area, 0);
}

// Presses the left button on the screen point (the mouse moved there) and
// releases it on the next call: false while the click goes on.
bool click_step(int* step, int x, int y) {
    if (*step == 0) {
        int32_t mx = 0, my = 0;
        mouse_read_position(&mx, &my);
        host_test_inject_mouse_motion(x - mx, y - my);
        host_test_inject_mouse_button(1, true);
        *step = 1;
        return false;
    }
    if (*step == 1) {
        host_test_inject_mouse_button(1, false);
        *step = 2;
        return false;
    }
    return true;
}

// Game time runs on the world map only while the party travels: standing
// over the map for many frames of the clock spends none, and every frame of
// a walk spends half an hour (a walk of ten pixels over the meadow, inside
// Thornwick's circle where nobody is met, takes ten frames).
TEST_F(WorldMapScreenTest, TimePassesOnlyWhileThePartyTravels) {
    const int32_t start = scr_time_ticks();
    constexpr int kStandingPolls = 400;
    int polls = 0;
    int click = 0;
    uint32_t clock_before = 0;
    uint32_t clock_standing = 0;
    int32_t before_walk = -1;
    int32_t after_walk = -1;
    int after_polls = 0;
    const int result = run_loop([&] {
        if (!wmInterfaceReady()) return;
        if (++polls > 6000) QuitRequest = 1;
        if (polls == 1) clock_before = time_now();
        if (polls < kStandingPolls) return;
        if (polls == kStandingPolls) {
            clock_standing = time_now();
            before_walk = scr_time_ticks();
        }
        if (!click_step(&click, 183 - wmState()->view_x + kWmViewX, 122 - wmState()->view_y + kWmViewY)) {
            return;
        }
        if (wmState()->walking || wmState()->x != 183) return;
        if (after_walk == -1) after_walk = scr_time_ticks();
        if (++after_polls >= 200) QuitRequest = 1;
    });
    EXPECT_EQ(result, 0);
    EXPECT_GE(clock_standing - clock_before, 5000u) << "the clock ran while the party stood";
    EXPECT_EQ(before_walk, start) << "game time passed while the party stood";
    EXPECT_EQ(wmState()->x, 183);
    EXPECT_EQ(after_walk - start, 10 * 18000);
    EXPECT_EQ(scr_time_ticks(), after_walk) << "time passed after the walk";
}

// Travel passes game time: the story movie of day 90 comes due on the way
// (no movie file here: it counts as seen all the same).
TEST_F(WorldMapScreenTest, TravelTimeBringsTheDatedMovies) {
    gmovie_reset();
    scr_time_set(90 * 864000 - 2 * 18000);
    int click = 0;
    int polls = 0;
    const int result = run_loop([&] {
        if (!wmInterfaceReady()) return;
        if (++polls > 3000) QuitRequest = 1;
        // Ten pixels east of the marker: ten frames of walking.
        if (!click_step(&click, 183 - wmState()->view_x + kWmViewX, 122 - wmState()->view_y + kWmViewY)) {
            return;
        }
        if (!wmState()->walking && wmState()->x == 183) QuitRequest = 1;
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(gmovie_has_been_played(12));
    EXPECT_FALSE(gmovie_has_been_played(13));
    gmovie_reset();
}

}  // namespace
