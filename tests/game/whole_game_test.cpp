// The sample adventure played through the engine's own main loop, headless:
// the main menu, a new game on the start map, and what a player does there,
// by mouse and keys through the input queue and the host's manual clock.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "game/gmouse.h"
#include "game/loadsave.h"
#include "game/loadsave_screen.h"
#include "screens/inven_screen.h"
#include "screens/worldmap.h"
#include "screens/worldmap_data.h"
#include "screens/worldmap_screen.h"
#include "support/scope_exit.h"
#include "world/object_draw.h"
#include "platform/video/color.h"
#include "platform/video/palette.h"
#include "support/game_session.h"
#include "world/anim.h"
#include "world/map.h"
#include "world/object.h"
#include "world/tile.h"
#include "writers/map_writer.h"
#include "writers/proto_writer.h"

namespace {

// Tile of column c, row r.
constexpr int tile_at(int c, int r) {
    return c + 200 * r;
}

// The object of the pid on the tile of the current map, or null.
Object* object_at(int tile, Pid pid) {
    for (Object* obj = obj_iter_all_first(); obj != nullptr; obj = obj_iter_all_next()) {
        if (obj->tile == tile && obj->pid == pid) return obj;
    }
    return nullptr;
}

// The screen point in the middle of the tile's hex.
void tile_point(int tile, int* x, int* y) {
    tile_to_screen(tile, x, y, map_elevation);
    *x += 16;
    *y += 8;
}

// Runs the script in a new game started from the main menu; every harness
// failure fails the test.
void play(const std::function<void(GameSession&, GameDriver&)>& script) {
    GameSession session;
    ASSERT_TRUE(session.ok());
    const int result = session.run_in_new_game([&](GameDriver& game) {
        game.poll(2);
        script(session, game);
        gmouse_set_mode(kMouseModeMove);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(GameSession::failures(), std::vector<std::string>{});
}

// Lets the animations run until the player stands still.
bool settle(GameDriver& game) {
    return game.wait_until(
        [&] {
            game.advance(50);
            return anim_busy(obj_dude) == 0;
        },
        2000, "the player to stand still");
}

// A new game loads the start map whole: the player on its entry tile and
// facing, the things of the map in their places, the map drawn in the game's
// colours.
TEST(WholeGame, NewGameStartsOnTheStartMap) {
    play([](GameSession& session, GameDriver&) {
        EXPECT_FALSE(session.log_has("while loading map.")) << session.log();
        EXPECT_STREQ(map_header()->name, "TEST.MAP");
        EXPECT_EQ(map_current_number(), kMapSampleTestNumber);
        ASSERT_NE(obj_dude, nullptr);
        EXPECT_EQ(obj_dude->tile, kMapSampleEntryTile);
        EXPECT_EQ(obj_dude->elevation, 0);
        EXPECT_EQ(obj_dude->rotation, 0);

        for (const SampleMapObject& row : map_sample_objects()) {
            if (row.map != kMapSampleTestNumber) continue;
            Object* obj = object_at(row.object.tile, row.object.pid);
            ASSERT_NE(obj, nullptr) << row.what;
            EXPECT_EQ(obj->elevation, row.elevation) << row.what;
            EXPECT_EQ(obj->inventory.length, static_cast<int>(row.object.inventory.size()))
                << row.what;
        }

        // The palette faded in is the game's own, not the white of the fade out.
        EXPECT_NE(std::memcmp(color_get_palette(), palette_white(), 768), 0);

        // The map window shows the floor and the things on it, not one colour.
        const std::vector<uint8_t> screen = GameDriver::screen();
        ASSERT_GE(screen.size(), 640u * 380u);
        const std::set<uint8_t> colours(screen.begin(), screen.begin() + 640 * 380);
        EXPECT_GT(colours.size(), 8u);
    });
}

// A click on the floor walks the player there.
TEST(WholeGame, ClickOnTheFloorWalksThere) {
    play([](GameSession&, GameDriver& game) {
        const int target = tile_at(100, 104);
        int x = 0;
        int y = 0;
        tile_point(target, &x, &y);
        game.move(x, y);
        game.poll(3);
        game.click(x, y);
        ASSERT_TRUE(game.wait_until(
            [&] {
                game.advance(50);
                return obj_dude->tile == target;
            },
            2000, "the walk"));
        EXPECT_TRUE(settle(game));
        EXPECT_EQ(obj_dude->tile, target);
    });
}

// The player's count of the pid (0 when it carries none).
int carried(Pid pid) {
    int count = 0;
    for (int i = 0; i < obj_dude->inventory.length; ++i) {
        const InventoryItem& entry = obj_dude->inventory.items[i];
        if (entry.item != nullptr && entry.item->pid == pid) count += entry.quantity;
    }
    return count;
}

// Moves the mouse over the point, lets the game mouse see it, clicks.
void click_at(GameDriver& game, int x, int y) {
    game.move(x, y);
    game.poll(3);
    game.click(x, y);
}

void click_tile(GameDriver& game, int tile) {
    int x = 0;
    int y = 0;
    tile_point(tile, &x, &y);
    click_at(game, x, y);
}

// Clicks in the middle of the object's picture.
void click_object(GameDriver& game, Object* obj) {
    Rect rect{};
    obj_screen_rect(obj, &rect);
    click_at(game, (rect.x0 + rect.x1) / 2, (rect.y0 + rect.y1) / 2);
}

// Keys 'm' until the game mouse is in the mode.
bool mouse_mode(GameDriver& game, int mode) {
    for (int i = 0; i < 12 && gmouse_get_mode() != mode; ++i) {
        game.key('m');
        game.poll(2);
    }
    return gmouse_get_mode() == mode;
}

// Advances the clock in steps until the condition holds.
bool run_until(GameDriver& game, const std::function<bool()>& condition, const char* what,
               int max_pumps = 3000) {
    return game.wait_until(
        [&] {
            game.advance(50);
            return condition();
        },
        max_pumps, what);
}

// Walks from the start map onto the exit grids that lead to the second map.
void walk_to_test2(GameDriver& game) {
    click_tile(game, tile_at(111, 102));
    ASSERT_TRUE(run_until(game, [] { return std::string(map_header()->name) == "TEST2.MAP"; },
                          "the second map"));
    ASSERT_TRUE(settle(game));
}

// In act mode a click on the pistol picks it up; a click on the chest opens
// it and its loot screen, where A takes everything.
TEST(WholeGame, PickUpAnItemAndLootTheChest) {
    play([](GameSession&, GameDriver& game) {
        Object* pistol = object_at(tile_at(103, 102), kSampleWeaponPid);
        Object* chest = object_at(tile_at(96, 97), kSampleContainerPid);
        ASSERT_NE(pistol, nullptr);
        ASSERT_NE(chest, nullptr);
        ASSERT_TRUE(mouse_mode(game, kMouseModeAct));

        click_object(game, pistol);
        ASSERT_TRUE(run_until(game, [] { return carried(kSampleWeaponPid) == 1; }, "the pickup"));
        EXPECT_EQ(object_at(tile_at(103, 102), kSampleWeaponPid), nullptr);
        ASSERT_TRUE(settle(game));

        ASSERT_TRUE(mouse_mode(game, kMouseModeAct));
        click_object(game, chest);
        ASSERT_TRUE(run_until(game, [] { return inven_window() != -1; }, "the loot screen"));
        game.key('A');
        ASSERT_TRUE(game.wait_until([&] { return chest->inventory.length == 0; }, 500, "take all"));
        game.key(27);
        ASSERT_TRUE(game.wait_until([] { return inven_window() == -1; }, 500, "the map again"));
        EXPECT_EQ(carried(kSampleKeyPid), 1);
        EXPECT_EQ(carried(kSampleDrugPid), 2);
    });
}

// The exit grids lead to the second map; its own lead out to the world map,
// whose town map enters the start map again.
TEST(WholeGame, TravelThroughExitGridsAndTheWorldMap) {
    play([](GameSession& session, GameDriver& game) {
        walk_to_test2(game);
        EXPECT_FALSE(session.log_has("while loading map.")) << session.log();
        EXPECT_EQ(map_current_number(), kMapSampleTest2Number);
        EXPECT_EQ(obj_dude->tile, kMapSampleEntryTile);
        EXPECT_EQ(obj_dude->elevation, 0);
        EXPECT_NE(object_at(tile_at(104, 96), kSampleCritterPid), nullptr);

        click_tile(game, tile_at(94, 100));
        ASSERT_TRUE(run_until(game, [] { return wmInterfaceReady(); }, "the world map"));
        // T opens the town map of the area the party is in; 1 enters its
        // first entrance, the start map.
        game.key('t');
        game.poll(5);
        game.key('1');
        ASSERT_TRUE(game.wait_until([] { return !wmInterfaceReady(); }, 500, "a map"));
        ASSERT_TRUE(run_until(game, [] { return std::string(map_header()->name) == "TEST.MAP"; },
                              "the start map"));
        EXPECT_FALSE(session.log_has("while loading map.")) << session.log();
        // The start map was left as it was: the pistol still lies there.
        EXPECT_NE(object_at(tile_at(103, 102), kSampleWeaponPid), nullptr);
    });
}

// A quick save and a quick load: the player's place and pack come back as
// they were saved.
TEST(WholeGame, QuickSaveAndLoadBringTheGameBack) {
    play([](GameSession&, GameDriver& game) {
        ScopeExit slot([] { loadsave_set_current_slot(0); });
        const int saved_tile = tile_at(100, 104);
        click_tile(game, saved_tile);
        ASSERT_TRUE(run_until(game, [&] { return obj_dude->tile == saved_tile; }, "the walk"));
        ASSERT_TRUE(settle(game));

        // The first quick save asks for the slot (the first) and a comment.
        game.key(320);
        ASSERT_TRUE(game.wait_until([] { return loadsave_screen_window() != -1; }, 500,
                                    "the quick-save screen"));
        game.key(13);
        game.poll(10);
        game.key(13);
        ASSERT_TRUE(game.wait_until([] { return loadsave_screen_window() == -1; }, 500, "saved"));
        EXPECT_TRUE(GameSession::monitor_has("Quick save done."));

        ASSERT_TRUE(mouse_mode(game, kMouseModeAct));
        click_object(game, object_at(tile_at(103, 102), kSampleWeaponPid));
        ASSERT_TRUE(run_until(game, [] { return carried(kSampleWeaponPid) == 1; }, "the pickup"));
        ASSERT_TRUE(settle(game));
        EXPECT_NE(obj_dude->tile, saved_tile);

        // Quick load goes straight to the slot the quick save chose.
        game.key(321);
        ASSERT_TRUE(game.wait_until([] { return GameSession::monitor_has("Quick load done."); },
                                    500, "the quick load"));
        EXPECT_TRUE(GameSession::monitor_has("Quick load done."));
        EXPECT_STREQ(map_header()->name, "TEST.MAP");
        EXPECT_EQ(obj_dude->tile, saved_tile);
        EXPECT_EQ(carried(kSampleWeaponPid), 0);
        EXPECT_NE(object_at(tile_at(103, 102), kSampleWeaponPid), nullptr);
    });
}

}  // namespace
