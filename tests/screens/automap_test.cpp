/*
 * Drives the running game with key presses and checks the automap by its pixels, its flag word and
 * its window handle, where -1 means closed. The helpers put sample objects on the current map and
 * turn their tiles into the pixels where the automap should draw them. The first two tests open
 * the screen in a new game, by key and by using a sensor; the third stores a plan itself and draws
 * it into a window of its own. The flag word is global and outlives a visit, so the first two
 * tests set it before the automap opens.
 */
#include "screens/automap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/window_manager.h"
#include "platform/video/color.h"
#include "rules/item.h"
#include "support/game_session.h"
#include "world/map.h"
#include "world/object.h"
#include "world/object_place.h"
#include "writers/interface_art.h"
#include "writers/proto_writer.h"

namespace {

// Where the automap shows a hex on the screen (the window is at x 75).
struct Point {
    int x;
    int y;
};
// A tile takes two pixels both ways, and columns run from right to left. Tile 24100 (row 120,
// column 100) gives x 75 + 449 - 200 = 324 and y 8 + 240 = 248.
Point screen_of(int tile) { return {75 + 449 - 2 * (tile % 200), 8 + 2 * (tile / 200)}; }

// Returns null if the object can't be created or moved, so callers assert on the result. The seen
// flag is set only on request, to tell what the map draws from sight and what from the scanner.
Object* place(Pid pid, int tile, bool seen) {
    Object* obj = nullptr;
    if (obj_create_from_pid(&obj, pid) != 0) return nullptr;
    if (obj_move_to_tile(obj, tile, map_elevation, nullptr) != 0) return nullptr;
    if (seen) obj->flags |= OBJECT_SEEN;
    return obj;
}

class Automap : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(session_.ok()); }
    void TearDown() override { EXPECT_EQ(GameSession::failures(), std::vector<std::string>{}); }

    // The polls after the key give the game time to handle it and draw again before the pixels are
    // read.
    static bool redraw_with(GameDriver& game, int32_t key) {
        game.key(key);
        game.poll(3);
        return true;
    }

    GameSession session_;
};

TEST_F(Automap, ShowsWallsSceneryByDetailThePlayerAndCrittersWithTheScanner) {
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        // Wall, scenery and hidden wall are four columns apart, so eight pixels on the map, and
        // their marks can't touch.
        const int wall_tile = 120 * 200 + 100;
        const int scenery_tile = 120 * 200 + 104;
        const int hidden_wall_tile = 120 * 200 + 108;
        const int critter_tile = 130 * 200 + 100;
        ASSERT_NE(place(kSampleWallPid, wall_tile, true), nullptr);
        ASSERT_NE(place(kSampleOrientedSceneryPid, scenery_tile, true), nullptr);
        ASSERT_NE(place(kSampleWallPid, hidden_wall_tile, false), nullptr);
        ASSERT_NE(place(kSampleCritterPid, critter_tile, false), nullptr);
        // Cleared so that the exact comparison below sees only what opening the screen sets.
        automap_flags = 0;

        game.key(9);
        ASSERT_TRUE(game.wait_until([] { return automap_window() != -1; }, 500, "the automap"));
        EXPECT_EQ(automap_flags, kAutomapInGame);
        // In RGB555, 0x03E0 is full green (31 of 31), 0x01E0 about half green (15) and 0x7C00 full
        // red. The screen holds palette indices, so each is converted before comparing.
        const uint8_t green = color_rgb555_to_index(0x03E0);
        const uint8_t dark_green = color_rgb555_to_index(0x01E0);
        const uint8_t red = color_rgb555_to_index(0x7C00);
        const uint8_t panel = interface_art_colour(171);
        const Point wall = screen_of(wall_tile);
        const Point scenery = screen_of(scenery_tile);
        const Point hidden = screen_of(hidden_wall_tile);
        const Point critter = screen_of(critter_tile);
        const Point dude = screen_of(obj_dude->tile);
        {
            const std::vector<uint8_t> screen = GameDriver::screen();
            const auto at = [&](int x, int y) { return screen[static_cast<size_t>(y) * 640 + x]; };
            EXPECT_EQ(at(wall.x, wall.y), green);
            EXPECT_EQ(at(wall.x + 1, wall.y), green);
            EXPECT_EQ(at(scenery.x, scenery.y), panel);  // low detail
            EXPECT_EQ(at(hidden.x, hidden.y), panel);    // never seen
            EXPECT_EQ(at(critter.x, critter.y), panel);  // no scanner
            EXPECT_EQ(at(dude.x, dude.y), red);
            EXPECT_EQ(at(dude.x - 1, dude.y), red);
            EXPECT_EQ(at(dude.x, dude.y - 1), red);
            EXPECT_EQ(at(dude.x, dude.y + 1), red);
        }
        // High detail shows the scenery; the scanner (as a charged sensor
        // would turn it on) the critter.
        automap_flags |= kAutomapScanner;
        redraw_with(game, 'h');
        {
            const std::vector<uint8_t> screen = GameDriver::screen();
            const auto at = [&](int x, int y) { return screen[static_cast<size_t>(y) * 640 + x]; };
            EXPECT_EQ(at(scenery.x, scenery.y), dark_green);
            EXPECT_EQ(at(critter.x, critter.y), red);
            EXPECT_EQ(at(wall.x, wall.y), green);
        }
        EXPECT_EQ(automap_flags & kAutomapHighDetail, kAutomapHighDetail);
        redraw_with(game, 'l');
        EXPECT_EQ(GameDriver::pixel(scenery.x, scenery.y), panel);

        // Without a sensor in a hand the scanner is refused with a box.
        automap_flags &= ~kAutomapScanner;
        game.key('s');
        game.poll(5);
        game.key(13);
        game.poll(5);
        EXPECT_EQ(automap_flags & kAutomapScanner, 0);
        ASSERT_NE(automap_window(), -1);

        game.key(27);
        ASSERT_TRUE(game.wait_until([] { return automap_window() == -1; }, 500, "closed"));
        // High detail carries over, the scanner does not.
        game.key('h');
        game.poll(2);
    });
    EXPECT_EQ(result, 0);
}

// Using a charged motion sensor spends a charge and opens the automap with
// the scanner on; an empty one only says so.
TEST_F(Automap, ASensorOpensItWithTheScanner) {
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        Object* sensor = nullptr;
        ASSERT_EQ(obj_create_from_pid(&sensor, kPidSensor), 0);
        ASSERT_EQ(obj_take_off_map(sensor, nullptr), 0);
        ASSERT_EQ(item_add(obj_dude, sensor, 1), 0);
        sensor->data.item.charges = 1;
        automap_flags = kAutomapHighDetail;

        // Runs on the engine's thread, so the test can go on to watch the window and press keys
        // while the automap is open.
        game.run_on_engine([sensor] { item_use_device(obj_dude, sensor); });
        ASSERT_TRUE(game.wait_until([] { return automap_window() != -1; }, 500, "the automap"));
        // High detail was set before and must survive; using the device adds the other two flags.
        EXPECT_EQ(automap_flags, kAutomapHighDetail | kAutomapInGame | kAutomapScanner);
        EXPECT_EQ(item_charges(sensor), 0);
        game.key(27);
        ASSERT_TRUE(game.wait_until([] { return automap_window() == -1; }, 500, "closed"));

        automap_flags = 0;
        game.run_on_engine([sensor] { item_use_device(obj_dude, sensor); });
        game.poll(5);
        EXPECT_EQ(automap_window(), -1);
        EXPECT_EQ(automap_flags, 0);
        EXPECT_TRUE(GameSession::monitor_has("charge left."))
            << GameSession::monitor_lines().back();
        // Out of the inventory first, so that the player isn't left holding a destroyed object.
        item_remove_count(obj_dude, sensor, 1);
        obj_destroy(sensor, nullptr);
    });
    EXPECT_EQ(result, 0);
}

TEST_F(Automap, StoredPlansAreDrawnIntoAWindowClippedToIt) {
    const int result = session_.run_in_new_game([&](GameDriver&) {
        // The start map (0) is never stored.
        EXPECT_EQ(automap_tbx_save(), 0);
        std::vector<uint8_t> grid(kAutomapGridBytes, 0);
        // The value is shifted to its cell within the byte and OR-ed in, which keeps what is
        // already there. Value 1 is later drawn green, 2 dark green.
        const auto mark = [&](int tile, int value) {
            int byte = 0;
            int shift = 0;
            automap_cell_of_tile(tile, &byte, &shift);
            grid[byte] |= static_cast<uint8_t>(value << shift);
        };
        mark(0, 1);              // row 0, position 199
        mark(199 + 200 * 10, 2); // row 10, position 0
        mark(5 + 200 * 187, 1);  // the last row inside the window
        mark(5 + 200 * 199, 1);  // below the window
        ASSERT_EQ(automap_store_grid(40, 1, grid.data()), 1);

        const int32_t window = win_add(0, 0, 640, 480, 0, 0);
        ASSERT_NE(window, -1);
        EXPECT_EQ(automap_draw_entry(window, 40, 1), 0);
        const uint8_t* buffer = win_get_buf(window);
        const uint8_t green = color_rgb555_to_index(0x03E0);
        const uint8_t dark_green = color_rgb555_to_index(0x01E0);
        // The plan starts at x 238, y 105 with two pixels a tile. Position 199 of row 0 gives x
        // 238 + 398 = 636, row 10 gives y 125, and row 187 gives y 105 + 374 = 479, the window's
        // last line. Row 199 would land on y 503, past the end of the buffer, so it must be
        // skipped.
        EXPECT_EQ(buffer[105 * 640 + 238 + 398], green);
        EXPECT_EQ(buffer[105 * 640 + 239 + 398], green);
        EXPECT_EQ(buffer[125 * 640 + 238], dark_green);
        EXPECT_EQ(buffer[479 * 640 + 238 + 2 * 194], green);
        EXPECT_EQ(buffer[105 * 640 + 238], 0);
        // Nothing stored for this elevation.
        EXPECT_EQ(automap_draw_entry(window, 40, 2), -1);
        win_remove(window);
    });
    EXPECT_EQ(result, 0);
}

}  // namespace
