// The sample adventure played through the engine's own main loop, headless:
// the main menu, a new game on the start map, and what a player does there,
// by mouse and keys through the input queue and the host's manual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>
#include <strings.h>

#include "game/gmouse.h"
#include "game/intface.h"
#include "game/loadsave.h"
#include "game/loadsave_screen.h"
#include "game/main.h"
#include "game/game.h"
#include "game/gmovie.h"
#include "game/gsound.h"
#include "platform/memory/memory.h"
#include "platform/ui/input.h"
#include "platform/ui/mouse.h"
#include "platform/ui/window_manager.h"
#include "rules/reaction.h"
#include "rules/roll.h"
#include "rules/stat.h"
#include "screens/gdialog.h"
#include "rules/attack.h"
#include "rules/attack_flow.h"
#include "rules/called_shot.h"
#include "rules/combat.h"
#include "rules/critter.h"
#include "rules/item.h"
#include "rules/item_weapon.h"
#include "rules/perk.h"
#include "screens/automap.h"
#include "screens/editor.h"
#include "screens/elevator.h"
#include "screens/inven.h"
#include "screens/inven_screen.h"
#include "screens/tbx.h"
#include "script/scripts.h"
#include "screens/worldmap.h"
#include "screens/worldmap_data.h"
#include "screens/worldmap_query.h"
#include "screens/worldmap_screen.h"
#include "support/scope_exit.h"
#include "world/object_draw.h"
#include "world/object_place.h"
#include "platform/text/font_manager.h"
#include "platform/video/color.h"
#include "platform/video/palette.h"
#include "rules/skill.h"
#include "screens/skilldex.h"
#include "support/game_session.h"
#include "world/art.h"
#include "world/anim.h"
#include "world/door.h"
#include "world/gconfig.h"
#include "world/map.h"
#include "world/object.h"
#include "world/queue.h"
#include "world/tile.h"
#include "writers/ai_sample.h"
#include "writers/dat_writer.h"
#include "writers/interface_art.h"
#include "writers/map_writer.h"
#include "writers/proto_writer.h"
#include "writers/script_sample.h"
#include "writers/sound_sample.h"
#include "writers/story_sample.h"

namespace {

// The seed of the dice on the road of the travel test.
constexpr int kRoadSeed = 1;
// The seed of the dice of the skills' test: First Aid and lockpicking each
// fail a few times before they work.
constexpr int kSkillSeed = 1;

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

// Which effects the session's data keeps. The session's sound device plays
// in real time while a scenario runs many times faster, so effects started
// earlier (birdsong started on a map load, the interface's clicks) can still
// hold the few effect slots when the effect a scenario checks is started.
enum class Effects {
    kAll,
    kNoAmbient,      // without the first maps' ambient effects
    kAdventureOnly,  // without those and without the interface's effects
};

// Takes the effects of the names out of the session's data.
void drop_effects(GameSession& session, const std::vector<const char*>& names) {
    DatWriter master = sample_archive_build("master.dat");
    std::erase_if(master.entries(), [&](const DatWriterEntry& entry) {
        for (const char* name : names) {
            if (strcasecmp(entry.name.c_str(), (std::string("sound\\sfx\\") + name + ".ACM").c_str()) == 0) {
                return true;
            }
        }
        return false;
    });
    ASSERT_TRUE(master.write(session.folder().path() / "master.dat"));
}

// Runs the script in a new game started from the main menu; every harness
// failure fails the test.
void play(const std::function<void(GameSession&, GameDriver&)>& script, Effects effects = Effects::kAll) {
    GameSession session;
    ASSERT_TRUE(session.ok());
    std::vector<const char*> dropped;
    if (effects != Effects::kAll) {
        dropped = {kSoundSampleBirds, kSoundSampleBirdCall, kSoundSampleCrickets,
                   kSoundSampleCricketCall, kSoundSampleWind};
    }
    if (effects == Effects::kAdventureOnly) {
        dropped.insert(dropped.end(),
                       {kSoundSampleButton1Press, kSoundSampleButton1Release, kSoundSampleButton2Press,
                        kSoundSampleButton2Release, kSoundSampleButton3Press, kSoundSampleButton3Release,
                        kSoundSampleToggle, kSoundSampleMenuPress, kSoundSampleMenuSelect, kSoundSampleMonitor,
                        kSoundSampleRefusal, kSoundSampleCombatPanelOpen, kSoundSampleCombatPanelClose,
                        kSoundSampleVolumeTick});
    }
    if (!dropped.empty()) {
        ASSERT_NO_FATAL_FAILURE(drop_effects(session, dropped));
    }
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

// The game mouse over the map window: the pointer on a hex shows the hex
// cursor there, over the interface bar the arrow; a right click over the map
// turns the mode move, act, move (no combat).
TEST(WholeGame, ThePointerOverTheMapShowsTheHexCursorAndARightClickTurnsTheMode) {
    play([](GameSession&, GameDriver& game) {
        Rect rect{};
        ASSERT_EQ(win_get_rect(map_window, &rect), 0);
        EXPECT_EQ(rect.x0, 0);
        EXPECT_EQ(rect.y0, 0);
        EXPECT_EQ(rect.x1, 639);
        EXPECT_EQ(rect.y1, 379);

        const int target = tile_at(100, 104);
        int x = 0;
        int y = 0;
        tile_point(target, &x, &y);
        game.move(x, y);
        game.poll(3);
        EXPECT_EQ(gmouse_get_cursor(), kCursorMap);
        EXPECT_TRUE(gmouse_hex_cursor_is_shown());
        ASSERT_NE(gmouse_overlay_object(), nullptr);
        EXPECT_EQ(gmouse_overlay_object()->tile, target);

        game.move(x, 450);
        game.poll(3);
        EXPECT_EQ(gmouse_get_cursor(), kCursorArrow);
        EXPECT_FALSE(gmouse_hex_cursor_is_shown());

        game.move(x, y);
        game.poll(3);
        ASSERT_TRUE(gmouse_hex_cursor_is_shown());
        for (const int mode : {kMouseModeAct, kMouseModeMove}) {
            game.mouse_button(2, true);
            game.poll(2);
            game.mouse_button(2, false);
            game.poll(2);
            EXPECT_EQ(gmouse_get_mode(), mode);
        }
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

// The dockhand where the second map places him; null when he is not there.
Object* the_dockhand() {
    return object_at(tile_at(104, 96), kSampleCritterPid + 1);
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

// T on the world map opens the town map of the area the party is in; 1
// enters its first entrance, the start map.
void enter_the_start_map_by_the_town_map(GameSession& session, GameDriver& game) {
    game.key('t');
    game.poll(5);
    game.key('1');
    ASSERT_TRUE(game.wait_until([] { return !wmInterfaceReady(); }, 500, "a map"));
    ASSERT_TRUE(run_until(game, [] { return std::string(map_header()->name) == "TEST.MAP"; },
                          "the start map"));
    EXPECT_FALSE(session.log_has("while loading map.")) << session.log();
}

// A new game stands in Thornwick on the world map too: the start map's own
// way out shows the party's marker on the town, whose town map leads back.
TEST(WholeGame, TheStartMapsWayOutShowsThePartyAtThornwick) {
    play([](GameSession& session, GameDriver& game) {
        click_tile(game, tile_at(91, 100));
        ASSERT_TRUE(run_until(game, [] { return wmInterfaceReady(); }, "the world map"));
        const WmArea* town = wmAreaRecord(0);
        ASSERT_NE(town, nullptr);
        EXPECT_EQ(wmState()->x, town->x);
        EXPECT_EQ(wmState()->y, town->y);
        int area = -1;
        EXPECT_EQ(wmFindAreaByPos(wmState()->x, wmState()->y, &area), 0);
        EXPECT_EQ(area, 0);
        EXPECT_EQ(wmState()->area, 0);
        EXPECT_EQ(town->known_state, kWmStateVisited);
        enter_the_start_map_by_the_town_map(session, game);
    });
}

// The places on the world map with maps of their own load by number: the
// player on the entry point, the exit grids back to the world map there.
TEST(WholeGame, ThePlacesOfTheWorldMapLoadWithAWayBack) {
    play([](GameSession& session, GameDriver&) {
        for (const SamplePlaceMap& place : kMapSamplePlaces) {
            ASSERT_EQ(map_load_by_number(place.number), 0) << place.name << session.log();
            EXPECT_STREQ(map_header()->name, place.name);
            EXPECT_EQ(map_current_number(), place.number);
            EXPECT_EQ(obj_dude->tile, kMapSampleEntryTile) << place.name;
            const Object* grid = object_at(tile_at(92, 100), kPidExitGridFirst);
            ASSERT_NE(grid, nullptr) << place.name;
            EXPECT_EQ(grid->data.exit_grid.map, -1) << place.name;
        }
        EXPECT_FALSE(session.log_has("while loading map.")) << session.log();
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
        EXPECT_NE(the_dockhand(), nullptr);

        click_tile(game, tile_at(94, 100));
        ASSERT_TRUE(run_until(game, [] { return wmInterfaceReady(); }, "the world map"));
        enter_the_start_map_by_the_town_map(session, game);
        // The start map was left as it was: the pistol still lies there.
        EXPECT_NE(object_at(tile_at(103, 102), kSampleWeaponPid), nullptr);
        // The player stays: the exit grid he left the quay by asks for
        // nothing more (he stood on it while the quay was put away).
        EXPECT_EQ(map_pending_transition()->map, 0);
        game.poll(5);
        EXPECT_FALSE(wmInterfaceReady());
        EXPECT_STREQ(map_header()->name, "TEST.MAP");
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

// Loots the wicker chest: the iron key and two tonics go into the pack.
void loot_the_chest(GameDriver& game) {
    Object* chest = object_at(tile_at(96, 97), kSampleContainerPid);
    ASSERT_NE(chest, nullptr);
    ASSERT_TRUE(mouse_mode(game, kMouseModeAct));
    click_object(game, chest);
    ASSERT_TRUE(run_until(game, [] { return inven_window() != -1; }, "the loot screen"));
    game.key('A');
    ASSERT_TRUE(game.wait_until([&] { return chest->inventory.length == 0; }, 500, "take all"));
    game.key(27);
    ASSERT_TRUE(game.wait_until([] { return inven_window() == -1; }, 500, "the map again"));
    ASSERT_TRUE(settle(game));
}

// The cell of the use-on screen that shows the player's item of the pid:
// its screen point, or x -1 when none of the first six does.
void use_on_cell(Pid pid, int* x, int* y) {
    *x = -1;
    Rect window{};
    if (win_get_rect(inven_window(), &window) != 0) return;
    const int length = obj_dude->inventory.length;
    for (int cell = 0; cell < 6 && cell < length; ++cell) {
        const InventoryItem& entry = obj_dude->inventory.items[length - 1 - cell];
        if (entry.item == nullptr || entry.item->pid != pid) continue;
        *x = window.x0 + 44 + 32;
        *y = window.y0 + 35 + 48 * cell + 24;
        return;
    }
}

// The house door is locked: using it only says so. Its action menu's "use
// on" opens the use-on screen, where the iron key from the chest unlocks it;
// then the door opens.
TEST(WholeGame, TheIronKeyOpensTheLockedHouseDoor) {
    play([](GameSession&, GameDriver& game) {
        Object* door = object_at(kMapSampleHouseDoorTile, kSampleDoorPid);
        ASSERT_NE(door, nullptr);
        ASSERT_NE(door->sid, -1);
        EXPECT_TRUE(obj_is_locked(door));
        loot_the_chest(game);
        ASSERT_EQ(carried(kSampleKeyPid), 1);

        ASSERT_TRUE(mouse_mode(game, kMouseModeAct));
        // The door stands at the top edge of the view: two steps of the
        // cursor key up bring it in.
        for (int step = 0; step < 2; ++step) {
            game.advance(100);
            game.key(328);
            game.poll(2);
        }
        click_object(game, door);
        ASSERT_TRUE(run_until(game, [] { return GameSession::monitor_has(kScriptSampleDoorLocked); },
                              "the locked door"));
        ASSERT_TRUE(settle(game));
        EXPECT_TRUE(obj_is_locked(door));
        EXPECT_FALSE(obj_is_open(door));

        // Held on the door (its foot, in view above the player), the act
        // mode's menu: use, look, use on.
        ASSERT_TRUE(mouse_mode(game, kMouseModeAct));
        Rect rect{};
        obj_screen_rect(door, &rect);
        const int x = (rect.x0 + rect.x1) / 2;
        const int y = std::max(rect.y1 - 3, (rect.y0 + rect.y1) / 2);
        ASSERT_GT(y, 4);
        game.move(x, y);
        game.poll(3);
        game.mouse_button(0, true);
        game.poll(2);
        game.advance(kMouseRepeatMs + 50);
        game.poll(3);
        for (int step = 1; step <= 2; ++step) {
            game.move(x, y + 11 * step);
            game.poll(3);
        }
        EXPECT_EQ(gmouse_action_menu_selected(), 2);
        game.mouse_button(0, false);
        ASSERT_TRUE(game.wait_until([] { return inven_window() != -1; }, 200, "the use-on screen"));
        ASSERT_EQ(inven_screen_kind(), kInvenKindUseOn);
        int key_x = 0;
        int key_y = 0;
        use_on_cell(kSampleKeyPid, &key_x, &key_y);
        ASSERT_NE(key_x, -1);
        click_at(game, key_x, key_y);
        ASSERT_TRUE(game.wait_until([] { return inven_window() == -1; }, 200, "the use-on screen closed"));
        ASSERT_TRUE(run_until(game, [&] { return !obj_is_locked(door); }, "the key in the lock"));
        EXPECT_TRUE(GameSession::monitor_has(kScriptSampleDoorUnlocked));
        EXPECT_EQ(carried(kSampleKeyPid), 1);
        ASSERT_TRUE(settle(game));

        ASSERT_TRUE(mouse_mode(game, kMouseModeAct));
        click_at(game, x, y);
        ASSERT_TRUE(run_until(game, [&] { return obj_is_open(door); }, "the door open"));
        // The mouse off the screen's edge, where it would scroll the view.
        game.move(320, 200);
        game.poll(3);
    });
}

// The effects started while a scenario runs, by name (the sound module's own
// report of every effect it starts).
std::vector<std::string> g_effects;
void record_effect(const char* name) {
    g_effects.emplace_back(name);
}
bool effect_played(const char* name) {
    return std::find(g_effects.begin(), g_effects.end(), name) != g_effects.end();
}

// Listens to the effects the sound module starts for as long as it lives.
struct EffectRecorder {
    EffectRecorder() {
        g_effects.clear();
        gsound_set_sfx_played_proc(record_effect);
    }
    ~EffectRecorder() { gsound_set_sfx_played_proc(nullptr); }
    EffectRecorder(const EffectRecorder&) = delete;
    EffectRecorder& operator=(const EffectRecorder&) = delete;
};

// Home with the mouse in the middle of the map: true when the view's centre
// then is the player's tile.
bool home(GameDriver& game) {
    game.move(320, 200);
    game.poll(3);
    game.key(327);
    game.poll(3);
    EXPECT_EQ(tile_center_tile, obj_dude->tile);
    return tile_center_tile == obj_dude->tile;
}

// Walks back to the entry tile (in view from the street) and centres the view
// there with Home.
void back_to_the_entry(GameDriver& game) {
    ASSERT_TRUE(mouse_mode(game, kMouseModeMove));
    click_tile(game, kMapSampleEntryTile);
    ASSERT_TRUE(run_until(game, [] { return obj_dude->tile == kMapSampleEntryTile; }, "the walk back"));
    ASSERT_TRUE(settle(game));
    ASSERT_TRUE(home(game));
}

// Whether the music of the name plays (asked for, found and loaded).
bool music_plays(const char* name) {
    return std::string(gsound_background_name()) == name && gsound_background_sound() != nullptr;
}

// The adventure's sounds through the game's sound layer (the dummy audio
// driver headless): each map plays the tune its row of the map table names,
// the chest and the house door sound as the engine names their effects.
// The interface's own sounds: a key's click and the message monitor's blip
// (the version line of Ctrl+V).
TEST(WholeGame, TheInterfaceClicksAndTheMonitorBlips) {
    EffectRecorder effects;
    play(
        [](GameSession&, GameDriver& game) {
            game.advance(2000);  // past the monitor's quiet time
            g_effects.clear();
            game.key(22);
            ASSERT_TRUE(game.wait_until([] { return GameSession::monitor_has("VANTREL II"); }, 50,
                                        "the version line"));
            EXPECT_EQ(g_effects, (std::vector<std::string>{kSoundSampleButton1Press,
                                                           kSoundSampleMonitor}));
        },
        Effects::kNoAmbient);
}

TEST(WholeGame, TheMapsPlayTheirTunesAndTheThingsSound) {
    EffectRecorder effects;
    play([](GameSession&, GameDriver& game) {
        ASSERT_TRUE(gsound_is_initialized());
        EXPECT_TRUE(music_plays(kSoundSampleTownMusic)) << gsound_background_name();

        loot_the_chest(game);
        EXPECT_TRUE(effect_played(kSoundSampleChestOpen));

        // The house door, unlocked as the key would, opens with its sound.
        Object* door = object_at(kMapSampleHouseDoorTile, kSampleDoorPid);
        ASSERT_NE(door, nullptr);
        obj_unlock(door);
        ASSERT_TRUE(mouse_mode(game, kMouseModeAct));
        Rect rect{};
        obj_screen_rect(door, &rect);
        click_at(game, (rect.x0 + rect.x1) / 2, std::max(rect.y1 - 3, (rect.y0 + rect.y1) / 2));
        ASSERT_TRUE(run_until(game, [&] { return obj_is_open(door); }, "the door open"));
        EXPECT_TRUE(effect_played(kSoundSampleDoorOpen));
        ASSERT_TRUE(settle(game));
        // Home centres the view on the player by the door, and again back on
        // the street.
        ASSERT_TRUE(home(game));
        back_to_the_entry(game);

        walk_to_test2(game);
        EXPECT_TRUE(music_plays(kSoundSampleQuayMusic)) << gsound_background_name();
    }, Effects::kAdventureOnly);
}

bool in_reply_loop() {
    return gdialog_view().loop_depth == 1;
}

// Chooses option n (1-based) of the reply on screen by its digit key.
void choose(GameDriver& game, int n) {
    game.type(static_cast<char>('0' + n));
    game.poll(3);
}

// Whether the reply of the number comes to wait for a choice.
bool shows(GameDriver& game, int number) {
    return game.wait_until(
        [number] { return gdialog_view().loop_depth >= 1 && gdialog_view().reply_number == number; },
        500, "the reply");
}

// Talks to the pedlar in act mode and waits for his first reply.
int talk_to(GameDriver& game, Object* pedlar) {
    if (!mouse_mode(game, kMouseModeAct)) return -1;
    click_object(game, pedlar);
    if (!run_until(game, [] { return gdialogIsActive() && in_reply_loop(); }, "the conversation")) {
        return -1;
    }
    return gdialog_view().reply_number;
}

bool talk_ended(GameDriver& game) {
    return run_until(game, [] { return !gdialogIsActive() && gdialog_screen_mode() == kGdModeClosed; },
                     "the end of the talk");
}

// The pedlar's screen point of a barter column's cell showing the item (0
// the player's side, 1 the trader's, 2 and 3 the tables); x -1 when none.
void barter_cell(int column, Pid pid, int* x, int* y) {
    const int first[4] = {kInvenCodePlayerCell, kInvenCodeOtherCell, kInvenCodePlayerTable,
                          kInvenCodeOtherTable};
    const int left[4] = {29, 395, 165, 250};
    const int top[4] = {35, 35, 20, 20};
    *x = -1;
    for (int cell = 0; cell < 3; ++cell) {
        Object* item = inven_cell_item(first[column] + cell, nullptr, nullptr);
        if (item != nullptr && item->pid == pid) {
            *x = 80 + left[column] + 32;
            *y = 290 + top[column] + 48 * cell + 24;
            return;
        }
    }
}

void drag(GameDriver& game, int from_x, int from_y, int to_x, int to_y) {
    game.move(from_x, from_y);
    game.poll(3);
    game.mouse_button(1, true);
    game.poll(3);
    game.move(to_x, to_y);
    game.poll(3);
    game.mouse_button(1, false);
    game.poll(4);
}

// The number of places the wrist computer's status page lists.
int places_listed(GameDriver& game) {
    game.key('p');
    if (!game.wait_until([] { return tbx_window() != -1; }, 1000, "the wrist computer")) return -1;
    click_at(game, 60, 349);
    game.poll(3);
    const int places = tbx_view().places;
    game.key(27);
    if (!game.wait_until([] { return tbx_window() == -1; }, 1000, "the wrist computer closed")) return -1;
    return places;
}

int held_by(Object* owner, Pid pid) {
    int count = 0;
    for (int i = 0; i < owner->inventory.length; ++i) {
        const InventoryItem& entry = owner->inventory.items[i];
        if (entry.item != nullptr && entry.item->pid == pid) count += entry.quantity;
    }
    return count;
}

// The pedlar's conversation: a dull player sees only the grabbing option and
// sours him; a clever one asks about his letter, takes the errand (the quest
// flag set, the letter in the pack, the pedlar pleased), sells the pistol for
// silver marks at the barter screen, finds the errand on the wrist computer,
// and on the next talk is greeted as the courier.
TEST(WholeGame, TalkAndTradeWithThePedlar) {
    play([](GameSession&, GameDriver& game) {
        Object* pedlar = object_at(kMapSamplePedlarTile, kSampleTraderPid);
        ASSERT_NE(pedlar, nullptr);
        ASSERT_NE(pedlar->sid, -1);
        ASSERT_TRUE(mouse_mode(game, kMouseModeAct));
        click_object(game, object_at(tile_at(103, 102), kSampleWeaponPid));
        ASSERT_TRUE(run_until(game, [] { return carried(kSampleWeaponPid) == 1; }, "the pickup"));
        ASSERT_TRUE(settle(game));
        // The wrist computer works once the story has shown its movie.
        gmovie_played_list[3] = 1;
        ScopeExit no_movie([] { gmovie_played_list[3] = 0; });
        const int places = places_listed(game);
        ASSERT_GE(places, 0);
        const int intelligence = stat_base_stored(obj_dude, STAT_INTELLIGENCE);
        ScopeExit restore([intelligence] { stat_base_assign(obj_dude, STAT_INTELLIGENCE, intelligence); });

        // Dull: "Shiny paper! Give!" and nothing else of the letter.
        ASSERT_EQ(stat_base_assign(obj_dude, STAT_INTELLIGENCE, 2), 0);
        ASSERT_EQ(talk_to(game, pedlar), 100);
        GdialogView view = gdialog_view();
        ASSERT_EQ(view.option_count, 3);
        EXPECT_EQ(view.options[0].number, 102);
        choose(game, 1);
        ASSERT_TRUE(shows(game, 120));
        choose(game, 1);
        ASSERT_TRUE(talk_ended(game));
        EXPECT_EQ(reaction_get_value(pedlar), -kScriptSamplePedlarPleased);
        EXPECT_EQ(game_get_global_var(kScriptSampleLetterQuest), 0);
        EXPECT_EQ(carried(kSampleLetterPid), 0);
        ASSERT_TRUE(settle(game));

        // Clever: the letter, the errand taken.
        ASSERT_EQ(stat_base_assign(obj_dude, STAT_INTELLIGENCE, 7), 0);
        ASSERT_EQ(talk_to(game, pedlar), 100);
        view = gdialog_view();
        ASSERT_EQ(view.option_count, 3);
        EXPECT_EQ(view.options[0].number, 101);
        EXPECT_EQ(view.options[1].number, 103);
        choose(game, 1);
        ASSERT_TRUE(shows(game, 110));
        choose(game, 1);
        ASSERT_TRUE(shows(game, 113));
        EXPECT_EQ(game_get_global_var(kScriptSampleLetterQuest), 1);
        EXPECT_EQ(carried(kSampleLetterPid), 1);
        EXPECT_EQ(reaction_get_value(pedlar), 0);

        // His wares: the pistol for thirty of his marks.
        choose(game, 1);
        ASSERT_TRUE(run_until(game, [] { return inven_screen_kind() == kInvenKindBarter; },
                              "the barter screen", 200));
        for (int frame = 0; frame < 10; ++frame) {
            game.advance(50);
            game.poll(2);
        }
        int x = 0;
        int y = 0;
        barter_cell(0, kSampleWeaponPid, &x, &y);
        ASSERT_NE(x, -1);
        drag(game, x, y, 80 + 165 + 32, 290 + 20 + 24);
        barter_cell(1, kSampleMoneyPid, &x, &y);
        ASSERT_NE(x, -1);
        drag(game, x, y, 80 + 250 + 32, 290 + 20 + 24);
        ASSERT_TRUE(game.wait_until([] { return inven_box_window() != -1; }, 200, "the quantity box"));
        game.type('3');
        game.poll(2);
        game.type('0');
        game.poll(2);
        game.key(13);
        ASSERT_TRUE(game.wait_until([] { return inven_box_window() == -1; }, 200, "the box closed"));
        game.key('m');
        game.poll(4);
        EXPECT_EQ(carried(kSampleMoneyPid), 30);
        EXPECT_EQ(carried(kSampleWeaponPid), 0);
        game.type('t');
        ASSERT_TRUE(shows(game, 130));
        EXPECT_EQ(held_by(pedlar, kSampleWeaponPid), 1);
        EXPECT_EQ(held_by(pedlar, kSampleMoneyPid), kMapSamplePedlarMarks - 30);
        choose(game, 1);
        ASSERT_TRUE(talk_ended(game));
        ASSERT_TRUE(settle(game));
        // The errand is listed under Thornwick.
        EXPECT_EQ(places_listed(game), places + 1);

        // Back again: greeted as the courier.
        ASSERT_EQ(talk_to(game, pedlar), 105);
        choose(game, 2);
        ASSERT_TRUE(talk_ended(game));
    });
}

// Makes quantity items of the pid and puts them into the owner's inventory.
Object* give_to(Object* owner, Pid pid, int quantity = 1) {
    Object* item = nullptr;
    if (obj_create_from_pid(&item, pid) != 0 || item == nullptr) return nullptr;
    ObjectListNode* prev = nullptr;
    if (ObjectListNode* node = obj_find_node(item, &prev)) {
        obj_unlink_node(item, node, prev);
        mem_free(node);
    }
    if (item_add(owner, item, quantity) != 0) return nullptr;
    return item;
}

// The number of the pid inside a container the owner holds.
int held_inside(Object* owner, Pid container, Pid pid) {
    for (int i = 0; i < owner->inventory.length; ++i) {
        Object* item = owner->inventory.items[i].item;
        if (item != nullptr && item->pid == container) return held_by(item, pid);
    }
    return -1;
}

void pick_from_action_menu(GameDriver& game, int x, int y, int row);

// The pedlar keeps a lantern in a chest. Put on his table and opened, the
// chest shows what it holds in his column, from where nothing reaches the
// player's side; the chest and the lantern become the player's only for
// his price, and once paid for the chest no longer shows in his column.
TEST(WholeGame, ThePedlarsChestOnHisTableIsOnlyHadForItsPrice) {
    play([](GameSession&, GameDriver& game) {
        Object* pedlar = object_at(kMapSamplePedlarTile, kSampleTraderPid);
        ASSERT_NE(pedlar, nullptr);
        Object* chest = give_to(pedlar, kSampleContainerPid);
        ASSERT_NE(chest, nullptr);
        ASSERT_NE(give_to(chest, kSampleMiscItemPid), nullptr);
        ASSERT_NE(give_to(obj_dude, kSampleMoneyPid, 1000), nullptr);
        const int marks = held_by(pedlar, kSampleMoneyPid);

        ASSERT_EQ(talk_to(game, pedlar), 100);
        const GdialogView view = gdialog_view();
        int wares = -1;
        for (int n = 0; n < view.option_count; ++n) {
            if (view.options[n].number == 103) wares = n + 1;
        }
        ASSERT_NE(wares, -1);
        choose(game, wares);
        ASSERT_TRUE(run_until(game, [] { return inven_screen_kind() == kInvenKindBarter; },
                              "the barter screen", 200));
        for (int frame = 0; frame < 10; ++frame) {
            game.advance(50);
            game.poll(2);
        }

        // The chest onto his table, opened there with the action cursor
        // (look, use, cancel).
        int x = 0;
        int y = 0;
        barter_cell(1, kSampleContainerPid, &x, &y);
        ASSERT_NE(x, -1);
        drag(game, x, y, 80 + 250 + 32, 290 + 20 + 24);
        barter_cell(3, kSampleContainerPid, &x, &y);
        ASSERT_NE(x, -1);
        game.mouse_button(2, true);
        game.poll(2);
        game.mouse_button(2, false);
        game.poll(3);
        ASSERT_EQ(inven_cursor_mode(), kInvenCursorAction);
        pick_from_action_menu(game, x, y, 1);
        game.mouse_button(2, true);
        game.poll(2);
        game.mouse_button(2, false);
        game.poll(3);
        ASSERT_EQ(inven_cursor_mode(), kInvenCursorMove);

        // The lantern shows in his column, not in the player's.
        barter_cell(0, kSampleMiscItemPid, &x, &y);
        EXPECT_EQ(x, -1);
        barter_cell(1, kSampleMiscItemPid, &x, &y);
        ASSERT_NE(x, -1);
        // Not onto the player's table; onto his own it goes.
        drag(game, x, y, 80 + 165 + 32, 290 + 20 + 24);
        barter_cell(1, kSampleMiscItemPid, &x, &y);
        ASSERT_NE(x, -1);
        drag(game, x, y, 80 + 250 + 32, 290 + 20 + 24);
        // Nothing offered: no deal.
        game.key('m');
        game.poll(4);
        EXPECT_EQ(carried(kSampleMiscItemPid), 0);
        EXPECT_EQ(carried(kSampleContainerPid), 0);

        // The player's thousand marks buy both.
        barter_cell(0, kSampleMoneyPid, &x, &y);
        ASSERT_NE(x, -1);
        drag(game, x, y, 80 + 165 + 32, 290 + 20 + 24);
        ASSERT_TRUE(game.wait_until([] { return inven_box_window() != -1; }, 200, "the quantity box"));
        for (char digit : {'1', '0', '0', '0'}) {
            game.type(digit);
            game.poll(2);
        }
        game.key(13);
        ASSERT_TRUE(game.wait_until([] { return inven_box_window() == -1; }, 200, "the box closed"));
        game.key('m');
        game.poll(4);
        EXPECT_EQ(carried(kSampleContainerPid), 1);
        EXPECT_EQ(carried(kSampleMiscItemPid), 1);
        EXPECT_EQ(carried(kSampleMoneyPid), 0);
        EXPECT_EQ(inven_side_current(1), pedlar);
        game.type('t');
        ASSERT_TRUE(shows(game, 130));
        choose(game, 1);
        ASSERT_TRUE(talk_ended(game));
        EXPECT_EQ(held_by(pedlar, kSampleMoneyPid), marks + 1000);
        EXPECT_EQ(held_by(pedlar, kSampleContainerPid), 0);
        EXPECT_EQ(held_by(pedlar, kSampleMiscItemPid), 0);
        EXPECT_EQ(held_inside(obj_dude, kSampleContainerPid, kSampleMiscItemPid), 0);
    });
}

// The screen point of the player's inventory cell showing the pid; x -1 when
// none of the cells in view does.
void inventory_cell(Pid pid, int* x, int* y) {
    *x = -1;
    Rect window{};
    if (win_get_rect(inven_window(), &window) != 0) return;
    for (int cell = 0; cell < 6; ++cell) {
        Object* item = inven_cell_item(kInvenCodePlayerCell + cell, nullptr, nullptr);
        if (item == nullptr || item->pid != pid) continue;
        *x = window.x0 + 44 + 32;
        *y = window.y0 + 35 + 48 * cell + 24;
        return;
    }
}

// Holds the left button on the point until the action menu shows, moves
// down to its row (0 the first) and lets go.
void pick_from_action_menu(GameDriver& game, int x, int y, int row) {
    game.move(x, y);
    game.poll(3);
    game.mouse_button(0, true);
    game.poll(2);
    game.advance(kMouseRepeatMs + 50);
    game.poll(3);
    for (int step = 1; step <= row; ++step) {
        game.move(x, y + 11 * step);
        game.poll(3);
    }
    game.mouse_button(0, false);
    game.poll(3);
}

// The wrist computer's alarm clock and the screen line of a rest row (0 the
// first, ten minutes).
constexpr int kAlarmX = 124 + 12;
constexpr int kAlarmY = 13 + 11;
int rest_row_y(int row) {
    const int line_height = tbx_view().line_height;
    return 46 + (5 + 2 * row) * line_height + line_height / 2;
}

// Opens the inventory (i) and turns its cursor to the action hand (the right
// button).
void open_the_pack_for_actions(GameDriver& game) {
    game.key('i');
    ASSERT_TRUE(game.wait_until([] { return inven_window() != -1; }, 500, "the inventory"));
    game.mouse_button(2, true);
    game.poll(2);
    game.mouse_button(2, false);
    game.poll(3);
    ASSERT_EQ(inven_cursor_mode(), kInvenCursorAction);
}

// Picks up the drug lying on the tile (act mode) and chews it through the
// pack's action menu (look, use, drop): use.
void pick_up_and_chew(GameDriver& game, int tile, Pid pid) {
    Object* drug = object_at(tile, pid);
    ASSERT_NE(drug, nullptr);
    ASSERT_TRUE(mouse_mode(game, kMouseModeAct));
    click_object(game, drug);
    ASSERT_TRUE(run_until(game, [pid] { return carried(pid) == 1; }, "the pickup"));
    ASSERT_TRUE(settle(game));
    ASSERT_NO_FATAL_FAILURE(open_the_pack_for_actions(game));
    int x = 0;
    int y = 0;
    inventory_cell(pid, &x, &y);
    ASSERT_NE(x, -1);
    pick_from_action_menu(game, x, y, 1);
    ASSERT_TRUE(game.wait_until([pid] { return carried(pid) == 0; }, 200, "the drug chewed"));
    game.key(27);
    ASSERT_TRUE(game.wait_until([] { return inven_window() == -1; }, 500, "the map again"));
}

// Opens the wrist computer (p) on its alarm clock.
void open_the_alarm_clock(GameDriver& game) {
    game.key('p');
    ASSERT_TRUE(game.wait_until([] { return tbx_window() != -1; }, 1000, "the wrist computer"));
    click_at(game, kAlarmX, kAlarmY);
    ASSERT_TRUE(game.wait_until([] { return tbx_current_page() == 4; }, 200, "the alarm clock"));
}

// A kettleroot chewed from the pack lends two points of strength through the
// drug rules; the wrist computer's alarm clock rests six hours, in which the
// drug event of the timed queue takes the strength back and the rest heals
// the player's wounds.
TEST(WholeGame, ChewKettlerootAndRestItOffOnTheAlarmClock) {
    play([](GameSession&, GameDriver& game) {
        const int strength = stat_value(obj_dude, STAT_STRENGTH);
        pick_up_and_chew(game, kStorySampleRootTile, kSampleRootPid);
        EXPECT_EQ(stat_value(obj_dude, STAT_STRENGTH), strength + kSampleRootStrength);
        EXPECT_TRUE(queue_find(obj_dude, EVENT_TYPE_DRUG));

        // Hurt, the player rests six hours on the alarm clock (the wrist
        // computer opens once the story has shown its movie).
        gmovie_played_list[3] = 1;
        ScopeExit no_movie([] { gmovie_played_list[3] = 0; });
        const int max_hp = stat_value(obj_dude, STAT_MAX_HIT_POINTS);
        critter_hp_change(obj_dude, -(max_hp / 2));
        const int hurt = critter_hp(obj_dude);
        ASSERT_LT(hurt, max_hp);
        const int32_t before = scr_time_ticks();
        open_the_alarm_clock(game);
        click_at(game, 300, rest_row_y(7));
        ASSERT_TRUE(run_until(game, [&] { return scr_time_ticks() - before >= 6 * 36000; }, "the rest"));
        game.poll(5);
        // Six hours (and a tick or so of the game's own clock since).
        EXPECT_GE(scr_time_ticks() - before, 6 * 36000);
        EXPECT_LT(scr_time_ticks() - before, 6 * 36000 + 600);
        EXPECT_EQ(stat_value(obj_dude, STAT_STRENGTH), strength);
        EXPECT_FALSE(queue_find(obj_dude, EVENT_TYPE_DRUG));
        EXPECT_GT(critter_hp(obj_dude), hurt);
        game.key(27);
        ASSERT_TRUE(game.wait_until([] { return tbx_window() == -1; }, 1000, "the wrist computer closed"));
    });
}

// Bittermoss chewed from the pack hooks the player, and two hours later the
// craving sets in: a rest of six hours on the alarm clock stops there (the
// craving's event asks the rest to stop), the wrist computer closes with
// the clock at the craving's hour, and the craving dulls the wits.
TEST(WholeGame, ACravingCutsTheRestOnTheAlarmClockShort) {
    play([](GameSession&, GameDriver& game) {
        const int32_t chewed = scr_time_ticks();
        pick_up_and_chew(game, kStorySampleMossTile, kSampleMossPid);
        EXPECT_TRUE(queue_find(obj_dude, EVENT_TYPE_WITHDRAWAL));
        const int intelligence = stat_value(obj_dude, STAT_INTELLIGENCE);

        gmovie_played_list[3] = 1;
        ScopeExit no_movie([] { gmovie_played_list[3] = 0; });
        const int32_t before = scr_time_ticks();
        open_the_alarm_clock(game);
        click_at(game, 300, rest_row_y(7));
        ASSERT_TRUE(run_until(game, [] { return tbx_window() == -1; }, "the rest cut short"));
        const int32_t craving = chewed + kSampleMossCravingMinutes * 600;
        EXPECT_GE(scr_time_ticks(), craving);
        EXPECT_LT(scr_time_ticks(), craving + 36000) << "the rest went on past the craving";
        EXPECT_LT(scr_time_ticks() - before, 6 * 36000);
        EXPECT_EQ(stat_value(obj_dude, STAT_INTELLIGENCE), intelligence - 2);
    });
}

// The window under the point is a box smaller than the screen (the question
// at the end of the credits), not a full-screen slide or roll.
bool small_box_at(int x, int y) {
    Rect rect{};
    const int32_t window = win_at_point(x, y);
    return window != -1 && win_get_rect(window, &rect) == 0 && rect.x1 - rect.x0 + 1 < 640;
}

// From the floor the player stands on, the hoist there: a click in act mode
// opens its panel, and the floor's key (1 the ground floor) takes the player
// to the other floor, where the panel puts him.
void ride_the_hoist(GameDriver& game, int from, int to) {
    Object* hoist = object_at(kStorySampleHoistTiles[from], kSampleElevatorPid);
    ASSERT_NE(hoist, nullptr);
    ASSERT_TRUE(mouse_mode(game, kMouseModeAct));
    click_object(game, hoist);
    ASSERT_TRUE(run_until(game, [] { return elevator_window() != -1; }, "the hoist's panel"));
    game.key('1' + to);
    ASSERT_TRUE(run_until(game, [to] { return elevator_window() == -1 && obj_dude->elevation == to; },
                          "the other floor"));
    EXPECT_EQ(map_current_number(), kStorySampleMillNumber);
    EXPECT_EQ(map_elevation, to);
    EXPECT_EQ(obj_dude->tile, kStorySampleFloorTiles[to]);
    EXPECT_LE(tile_hex_distance(obj_dude->tile, kStorySampleHoistTiles[to]), 2) << "beside the hoist";
    ASSERT_TRUE(settle(game));
}

// Walks south to the mill from Thornwick's street.
void walk_to_the_mill(GameSession& session, GameDriver& game) {
    ASSERT_TRUE(mouse_mode(game, kMouseModeMove));
    click_tile(game, kStorySampleMillWayTile);
    ASSERT_TRUE(run_until(game, [] { return map_current_number() == kStorySampleMillNumber; }, "the mill"));
    ASSERT_TRUE(settle(game));
    EXPECT_FALSE(session.log_has("while loading map.")) << session.log();
    EXPECT_EQ(obj_dude->tile, kStorySampleMillEntryTile);
}

// From the errand to the end: the clever player takes Hesk's errand (the
// courier's movie plays, so the wrist computer opens and lists the errand),
// walks to the mill of Oakmere, rides its hoist through the elevator panel
// to the top floor and hands the sealed letter to Maud the miller. The game
// ends: the closing slides, the credits and the question whether to go on;
// no leads back to the main menu.
TEST(WholeGame, FromThePedlarsErrandToTheEnding) {
    play([](GameSession& session, GameDriver& game) {
        Object* pedlar = object_at(kMapSamplePedlarTile, kSampleTraderPid);
        ASSERT_NE(pedlar, nullptr);
        const int intelligence = stat_base_stored(obj_dude, STAT_INTELLIGENCE);
        ScopeExit restore([intelligence] {
            if (obj_dude != nullptr) stat_base_assign(obj_dude, STAT_INTELLIGENCE, intelligence);
        });
        ASSERT_EQ(stat_base_assign(obj_dude, STAT_INTELLIGENCE, 7), 0);
        ASSERT_FALSE(gmovie_has_been_played(kScriptSampleErrandMovie));
        // Before the errand the wrist computer only says it is not yours.
        game.key('p');
        ASSERT_TRUE(game.wait_until([] { return small_box_at(320, 180); }, 200, "the refusal"));
        EXPECT_EQ(tbx_window(), -1);
        game.key(13);
        ASSERT_TRUE(game.wait_until([] { return !small_box_at(320, 180); }, 200, "the refusal closed"));

        ASSERT_EQ(talk_to(game, pedlar), 100);
        choose(game, 1);
        ASSERT_TRUE(shows(game, 110));
        choose(game, 1);
        ASSERT_TRUE(run_until(game, [] { return gdialog_view().loop_depth >= 1 && gdialog_view().reply_number == 113; },
                              "the errand taken"));
        EXPECT_TRUE(gmovie_has_been_played(kScriptSampleErrandMovie));
        EXPECT_EQ(carried(kSampleLetterPid), 1);
        choose(game, 2);
        ASSERT_TRUE(talk_ended(game));
        ASSERT_TRUE(settle(game));
        EXPECT_GT(places_listed(game), 0) << "the errand on the wrist computer";

        // South to the mill.
        walk_to_the_mill(session, game);

        // The hoist: its panel, and 3 for the top floor.
        ride_the_hoist(game, 0, 2);

        // Maud takes the letter.
        Object* maud = object_at(kStorySampleMillerTile, kSampleMillerPid);
        ASSERT_NE(maud, nullptr);
        ASSERT_EQ(talk_to(game, maud), 200);
        choose(game, 1);
        ASSERT_TRUE(shows(game, 220));
        EXPECT_EQ(game_get_global_var(kScriptSampleLetterQuest), kStorySampleLetterDelivered);
        EXPECT_EQ(carried(kSampleLetterPid), 0);
        choose(game, 1);

        // The slides and the credits run on the clock; then the question.
        ASSERT_TRUE(run_until(game, [] { return small_box_at(320, 150); }, "the question to go on", 6000));
        EXPECT_TRUE(main_game_loop_is_running());
        game.type('n');
        ASSERT_TRUE(run_until(game, [] { return main_menu_is_shown(); }, "the main menu", 500));
        EXPECT_FALSE(main_game_loop_is_running());
    });
}

// In and out of the mill: the mill lies in Thornwick's area of the world map,
// so walking in keeps the marker there; the hoist takes the player up to the
// middle floor and down again, and the ground floor's exit grids lead out to
// the world map, whose town map enters Thornwick's street again.
TEST(WholeGame, RideTheMillsHoistDownAndLeaveTheMill) {
    play([](GameSession& session, GameDriver& game) {
        walk_to_the_mill(session, game);
        EXPECT_FALSE(session.log_has("couldn't make jump on worldmap")) << session.log();
        int mill_area = -1;
        ASSERT_EQ(wmFindAreaByMap(kStorySampleMillNumber, &mill_area), 0);
        EXPECT_EQ(mill_area, 0);
        int area = -1;
        ASSERT_EQ(wmGetCurrentArea(&area), 0);
        EXPECT_EQ(area, mill_area);

        ride_the_hoist(game, 0, 1);
        ride_the_hoist(game, 1, 0);

        // South to the exit grids, a leg at a time with the view on the player.
        ASSERT_TRUE(mouse_mode(game, kMouseModeMove));
        for (const int tile : {tile_at(103, 78), kStorySampleMillWayOutTile}) {
            ASSERT_TRUE(home(game));
            click_tile(game, tile);
            ASSERT_TRUE(run_until(game, [tile] { return obj_dude->tile == tile || wmInterfaceReady(); }, "the walk"));
            if (!wmInterfaceReady()) {
                ASSERT_TRUE(settle(game));
            }
        }
        ASSERT_TRUE(run_until(game, [] { return wmInterfaceReady(); }, "the world map"));
        EXPECT_EQ(wmState()->area, 0);
        EXPECT_TRUE(music_plays(kSoundSampleWorldMusic)) << gsound_background_name();
        game.key('t');
        game.poll(5);
        game.key('1');
        ASSERT_TRUE(run_until(game, [] { return map_current_number() == kMapSampleTestNumber; }, "Thornwick"));
        EXPECT_EQ(obj_dude->elevation, 0);
    });
}

// Critters on the map besides the player.
int other_critters() {
    int count = 0;
    for (Object* obj = obj_iter_all_first(); obj != nullptr; obj = obj_iter_all_next()) {
        if (obj != obj_dude && pid_kind(obj->pid) == kProtoCritter) ++count;
    }
    return count;
}

// On the world map: Home centres the view on the marker, then a click on the
// world point, which must lie in the view and away from the marker (a press
// on the marker enters the place there instead of setting out).
void click_world_point(GameDriver& game, int x, int y) {
    game.key(327);
    game.poll(3);
    const WmWorldState* state = wmState();
    const int screen_x = x - state->view_x + kWmViewX;
    const int screen_y = y - state->view_y + kWmViewY;
    ASSERT_TRUE(screen_x >= kWmViewX && screen_x < kWmViewX + kWmViewWidth && screen_y >= kWmViewY &&
                screen_y < kWmViewY + kWmViewHeight)
        << x << "," << y << " out of the view at " << state->view_x << "," << state->view_y;
    ASSERT_TRUE(std::abs(x - state->x) >= 5 || std::abs(y - state->y) >= 5) << x << "," << y << " on the marker";
    click_at(game, screen_x, screen_y);
}

// Out through the exit grids to the world map, then across the meadows on
// foot: the hours pass, and on the road the party meets a random encounter
// (answering yes when asked) on one of the roadside maps, with the
// encounter's critters about. Its exit grids lead back to the world map.
TEST(WholeGame, TravelTheWorldMapIntoARoadsideEncounter) {
    play([](GameSession& session, GameDriver& game) {
        click_tile(game, tile_at(91, 100));
        ASSERT_TRUE(run_until(game, [] { return wmInterfaceReady(); }, "the world map"));
        game.poll(3);
        const int32_t start = scr_time_ticks();
        const int from_x = wmState()->x;
        const int from_y = wmState()->y;
        // The dice of the road are fixed for the test; the party walks to and
        // fro across the meadows until it meets someone (each leg holds a
        // number of checks, each with a fair chance; up to sixteen legs).
        // The legs end on open road of one encounter table, out of every
        // place's circle.
        roll_set_seed(kRoadSeed);
        ScopeExit fresh_dice([] { roll_set_seed(-1); });
        const int ends[][2] = {{330, 40}, {310, 200}};
        const WmSubTile* road = wmSubTileAt(ends[0][0], ends[0][1], nullptr, nullptr, nullptr);
        ASSERT_NE(road, nullptr);
        for (const auto& leg : ends) {
            int area = 0;
            EXPECT_EQ(wmFindAreaByPos(leg[0], leg[1], &area), -1) << leg[0] << "," << leg[1] << " in area " << area;
            const WmSubTile* here = wmSubTileAt(leg[0], leg[1], nullptr, nullptr, nullptr);
            ASSERT_TRUE(here != nullptr && here->table == road->table) << leg[0] << "," << leg[1];
        }
        // The drovers (the table's first entry) are the only company on this
        // road: the others lead to the hermit's place or to reivers who come
        // out only against a bigger party.
        WmEncTable* roads = wmEncTableRecord(road->table);
        ASSERT_NE(roads, nullptr);
        std::vector<int32_t> counters;
        for (int e = 0; e < roads->entry_count; ++e) counters.push_back(roads->entries[e].counter);
        ScopeExit keep_counters([roads, counters] {
            for (size_t e = 0; e < counters.size(); ++e) roads->entries[e].counter = counters[e];
        });
        for (int e = 1; e < roads->entry_count; ++e) roads->entries[e].counter = 0;
        bool met = false;
        for (int leg = 0; leg < 16 && !met; ++leg) {
            const int to_x = ends[leg % 2][0];
            const int to_y = ends[leg % 2][1];
            ASSERT_NO_FATAL_FAILURE(click_world_point(game, to_x, to_y));
            ASSERT_TRUE(game.wait_until(
                [&] {
                    game.advance(50);
                    // The question whether to meet them: yes.
                    if (wmInterfaceReady() && wmState()->encounter_shown == 1 && game.pumps() % 20 == 0) {
                        game.key('y');
                    }
                    return !wmInterfaceReady() ||
                           (!wmState()->walking && wmState()->x == to_x && wmState()->y == to_y);
                },
                20000, "an encounter or the leg's end"))
                << "the marker at " << wmState()->x << "," << wmState()->y << " on the way to " << to_x << "," << to_y;
            met = !wmInterfaceReady();
        }
        ASSERT_TRUE(met) << "nobody met on the road";
        ASSERT_TRUE(run_until(game, [] { return std::string(map_header()->name).rfind("WM0", 0) == 0; },
                              "the roadside map"));
        EXPECT_FALSE(session.log_has("while loading map.")) << session.log();
        EXPECT_GE(map_current_number(), 10);
        EXPECT_LE(map_current_number(), 12);
        EXPECT_NE(wmState()->x, from_x);
        EXPECT_NE(wmState()->y, from_y);
        EXPECT_GT(scr_time_ticks(), start);
        EXPECT_NE(scr_map_sid(), -1) << "the roadside map script";
        EXPECT_TRUE(GameSession::monitor_has(kScriptSampleRoadside)) << "its map-enter message";
        EXPECT_GT(other_critters(), 0);
        EXPECT_TRUE(music_plays(kSoundSampleRoadMusic)) << gsound_background_name();
        ASSERT_TRUE(settle(game));

        // Back to the road.
        click_tile(game, tile_at(92, 100));
        ASSERT_TRUE(run_until(game, [] { return wmInterfaceReady(); }, "the world map again"));
    });
}

// The places the README names on the world map and the maps they enter.
// After a minute spent reading the map, the party walks to each place's
// circle and a click on the marker there enters its map; its exit grids lead
// out again. Thornwick's town map takes the party back to the street, where
// it stays. Nobody is met on these roads here (the sample's frequencies are
// set to none for the walk); only the world's own dated events could stop it.
TEST(WholeGame, WalkToEachPlaceOfTheWorldMapAndEnterItsMap) {
    play([](GameSession& session, GameDriver& game) {
        click_tile(game, tile_at(91, 100));
        ASSERT_TRUE(run_until(game, [] { return wmInterfaceReady(); }, "the world map"));
        std::vector<WmSubTile> kept;
        for (int t = 0; t < wmTileCount(); ++t) {
            for (auto& row : wmTileRecord(t)->subtiles) {
                for (WmSubTile& subtile : row) {
                    kept.push_back(subtile);
                    std::fill(std::begin(subtile.frequency), std::end(subtile.frequency), 0);
                }
            }
        }
        ScopeExit frequencies([kept] {
            size_t n = 0;
            for (int t = 0; t < wmTileCount(); ++t) {
                for (auto& row : wmTileRecord(t)->subtiles) {
                    for (WmSubTile& subtile : row) {
                        std::copy(std::begin(kept[n].frequency), std::end(kept[n].frequency), subtile.frequency);
                        ++n;
                    }
                }
            }
        });
        const int32_t start = scr_time_ticks();
        for (int frame = 0; frame < 2400; ++frame) {
            game.advance(kInputIdleFrameMs);
            game.poll();
        }
        EXPECT_EQ(scr_time_ticks(), start) << "game time ran while the party stood";

        struct Place {
            int area;
            const char* map;
        };
        const Place places[] = {{1, "WM002.MAP"}, {2, "WM022.MAP"}, {21, "HOLLOW.MAP"}, {0, "TEST.MAP"}};
        for (const Place& place : places) {
            // The marker over the middle of the place's circle.
            const WmArea* area = wmAreaRecord(place.area);
            ASSERT_NE(area, nullptr);
            int width = 0;
            int height = 0;
            ASSERT_EQ(wmCircleSize(area->size, &width, &height), 0);
            const int x = area->x + width / 2 - kWmViewX;
            const int y = area->y + height / 2 - kWmViewY;
            ASSERT_NO_FATAL_FAILURE(click_world_point(game, x, y));
            ASSERT_TRUE(game.wait_until(
                [&] { return !wmInterfaceReady() || (!wmState()->walking && wmState()->x == x && wmState()->y == y); },
                3000, "the walk"))
                << "the marker at " << wmState()->x << "," << wmState()->y << " on the way to " << x << "," << y
                << (wmState()->walking ? ", walking" : "");
            ASSERT_TRUE(wmInterfaceReady()) << "the walk to " << place.map << " ended in " << map_header()->name;
            EXPECT_EQ(wmState()->area, place.area);
            if (place.area == 0) break;
            // A click on the marker.
            click_at(game, x - wmState()->view_x + kWmViewX, y - wmState()->view_y + kWmViewY);
            ASSERT_TRUE(run_until(game, [] { return !wmInterfaceReady(); }, "a map"));
            ASSERT_TRUE(settle(game));
            EXPECT_STREQ(map_header()->name, place.map);
            EXPECT_EQ(obj_dude->tile, kMapSampleEntryTile) << place.map;
            click_tile(game, tile_at(92, 100));
            ASSERT_TRUE(run_until(game, [] { return wmInterfaceReady(); }, "the world map again"));
            // The party stands before the next leg.
            game.poll(20);
            ASSERT_TRUE(game.wait_until([] { return !wmState()->walking; }, 3000, "the party standing"));
        }
        ASSERT_NO_FATAL_FAILURE(enter_the_start_map_by_the_town_map(session, game));
        for (int frame = 0; frame < 200; ++frame) {
            game.advance(50);
            game.poll();
        }
        EXPECT_FALSE(wmInterfaceReady());
        EXPECT_STREQ(map_header()->name, "TEST.MAP");
    });
}

// After the thirty-fifth day the first check on the road leads to the
// hollow (map 149), the special meeting; it is marked done once the party
// stands there.
TEST(WholeGame, PastTheThirtyFifthDayTheRoadLeadsToTheHollow) {
    play([](GameSession&, GameDriver& game) {
        click_tile(game, tile_at(91, 100));
        ASSERT_TRUE(run_until(game, [] { return wmInterfaceReady(); }, "the world map"));
        game.poll(3);
        scr_time_set(36 * 864000);
        EXPECT_EQ(wmState()->special_done, 0);
        ASSERT_NO_FATAL_FAILURE(click_world_point(game, 330, 40));
        ASSERT_TRUE(run_until(game, [] { return !wmInterfaceReady(); }, "the way off the world map"));
        ASSERT_TRUE(run_until(game, [] { return map_current_number() == 149; }, "the hollow"));
        EXPECT_EQ(wmState()->special_done, 1);
        ASSERT_TRUE(settle(game));
    });
}

// The player's turn, the interface his and every attack played out.
bool players_turn() {
    return combat_is_running() && combat_current_combatant() == obj_dude && !game_ui_is_disabled() &&
           combat_pending_animations == 0;
}

// Plays on (the clock running) until the player may act or the fight is over.
bool until_players_turn(GameDriver& game, const char* what) {
    return run_until(game, [] { return !combat_is_running() || players_turn(); }, what);
}

// The middle of the interface bar's item button and of the called-shot
// window's head button.
constexpr int kItemButtonX = 267 + 188 / 2;
constexpr int kItemButtonY = 379 + 26 + 67 / 2;
constexpr int kHeadButtonX = 68 + 33 + 64;
constexpr int kHeadButtonY = 20 + 32 + 10;

// A click on the foe in attack mode; an aimed attack asks for the head.
// True when the attack was made and played out (the clock runs: a gun is
// raised before it fires).
bool attack(GameDriver& game, Object* foe, bool* called) {
    const int ap = obj_dude->data.critter.ap;
    click_object(game, foe);
    if (called != nullptr) *called = false;
    if (!run_until(game, [&] { return called_shot_window() != -1 || obj_dude->data.critter.ap < ap; }, "the attack",
                   200)) {
        return false;
    }
    if (called_shot_window() != -1) {
        if (called != nullptr) *called = true;
        click_at(game, kHeadButtonX, kHeadButtonY);
        if (!game.wait_until([&] { return obj_dude->data.critter.ap < ap; }, 200, "the called shot")) return false;
    }
    return until_players_turn(game, "the attack played out");
}

// Keys N until the attack of the hand is the hit mode, aimed (or plain).
bool aim(GameDriver& game, int hit_mode, bool aimed) {
    for (int i = 0; i < 6; ++i) {
        int mode = 0;
        int is_aimed = 0;
        if (intface_get_attack(&mode, &is_aimed) == 0 && mode == hit_mode && (is_aimed != 0) == aimed) {
            return true;
        }
        game.key('n');
        game.poll(2);
    }
    return false;
}

// The item button opens the fight in attack mode; on the player's first turn
// the dice are seeded.
void open_the_fight(GameDriver& game) {
    click_at(game, kItemButtonX, kItemButtonY);
    ASSERT_TRUE(game.wait_until(combat_is_running, 50, "the fight"));
    ASSERT_TRUE(until_players_turn(game, "the player's first turn"));
    roll_seed(4242);
    EXPECT_EQ(gmouse_get_mode(), kMouseModeAttack);
}

// Attacks the foe while the player's points pay for it and ends the turn with
// space when they do not, until the foe falls (or twelve turns passed); the
// attacks made and the turns ended are added up. The fight must not end with
// the foe standing.
void fight_until_it_falls(GameDriver& game, Object* foe, int cost, int* attacks, int* turns) {
    for (int ended = 0; !critter_is_slain(foe) && ended < 12;) {
        ASSERT_TRUE(combat_is_running()) << "the fight ended with the foe standing";
        if (obj_dude->data.critter.ap >= cost) {
            ASSERT_TRUE(attack(game, foe, nullptr));
            if (attacks != nullptr) ++*attacks;
        } else {
            ASSERT_TRUE(game.type(' '));
            game.poll(2);
            ASSERT_TRUE(until_players_turn(game, "the player's turn"));
            ++ended;
            if (turns != nullptr) ++*turns;
        }
    }
}

int perks_held() {
    int held = 0;
    for (int p = 0; p < kPerkCount; ++p) held += perk_get_rank(obj_dude, p) > 0;
    return held;
}

// Fight and loot: on the second map the player walks up to the hostile
// dockhand, opens the fight with the item button (his fists), punches, aims
// a punch at the head through the called-shot window and ends his turns with
// space while the dockhand hits back on its packet. The dockhand dies; the
// player gets the kill's experience, loots the body, and the level the kill
// brings offers a perk on the character sheet.
TEST(WholeGame, FightTheDockhandLootTheBodyAndTakeAPerk) {
    play([](GameSession&, GameDriver& game) {
        const int32_t last_level = char_edit_last_level;
        ScopeExit keep([last_level] { char_edit_last_level = last_level; });
        config_set_int(&game_config, "preferences", "combat_taunts", 0);
        walk_to_test2(game);
        Object* foe = the_dockhand();
        ASSERT_NE(foe, nullptr);
        EXPECT_EQ(foe->data.critter.ai_packet, kAiSampleBrawlerPacket);
        EXPECT_EQ(foe->data.critter.team, 2);
        EXPECT_EQ(foe->data.critter.hp, 6);

        // A player of the second level a little short of the third.
        ASSERT_EQ(stat_pc_set(PC_STAT_EXPERIENCE, 2950), 0);
        ASSERT_EQ(stat_pc_value(PC_STAT_LEVEL), 2);
        critter_pc_flag_clear(PC_FLAG_LEVEL_UP_PENDING);
        char_edit_last_level = 2;
        const int perks = perks_held();

        const int beside = tile_step(foe->tile, 4, 1);
        click_tile(game, beside);
        ASSERT_TRUE(run_until(game, [&] { return obj_dude->tile == beside; }, "the walk"));
        ASSERT_TRUE(settle(game));

        // The item button (bare fists) opens the fight in attack mode.
        open_the_fight(game);
        const int full_ap = obj_dude->data.critter.ap;
        const int player_hp = obj_dude->data.critter.hp;

        // A plain punch; the dockhand is in the fight from then on.
        bool called = true;
        ASSERT_TRUE(attack(game, foe, &called));
        EXPECT_FALSE(called);
        EXPECT_EQ(obj_dude->data.critter.ap, full_ap - 3);
        EXPECT_NE(foe->cid, -1);

        // N aims the fists: the called-shot window asks where, and the head
        // it is. Then N again until the fists are plain.
        ASSERT_TRUE(aim(game, HIT_MODE_PUNCH, true));
        const int round = combat_round();
        ASSERT_TRUE(attack(game, foe, &called));
        EXPECT_TRUE(called);
        EXPECT_TRUE(GameSession::monitor_has("Dockhand was hit in the head"));
        // The aimed punch took the last four points: the dockhand's turn came
        // and went, and the player's next one starts with them all.
        EXPECT_EQ(combat_round(), round + 1);
        EXPECT_EQ(obj_dude->data.critter.ap, full_ap);
        ASSERT_TRUE(aim(game, HIT_MODE_PUNCH, false));
        int turns = 0;
        fight_until_it_falls(game, foe, 3, nullptr, &turns);
        ASSERT_TRUE(critter_is_slain(foe));
        EXPECT_GT(turns, 0);
        EXPECT_FALSE(critter_is_slain(obj_dude));
        // The dockhand swung back on its turns.
        int swings = 0;
        for (const std::string& line : GameSession::monitor_lines()) {
            swings += line == "\x95" "Dockhand missed" || line.rfind("\x95" "You were hit", 0) == 0;
        }
        EXPECT_GE(swings, 2);
        EXPECT_LE(obj_dude->data.critter.hp, player_hp);
        EXPECT_TRUE(GameSession::monitor_has("and was killed"));

        // Nobody is left to fight: space ends the turn and the fight, and the
        // kill's experience brings the third level.
        EXPECT_EQ(stat_pc_value(PC_STAT_EXPERIENCE), 2950);
        ASSERT_TRUE(game.type(' '));
        ASSERT_TRUE(run_until(game, [] { return !combat_is_running() && !game_ui_is_disabled(); }, "the end of the fight"));
        EXPECT_EQ(foe->cid, -1);
        EXPECT_EQ(stat_pc_value(PC_STAT_EXPERIENCE), 2950 + critter_kill_exp(foe));
        EXPECT_EQ(stat_pc_value(PC_STAT_LEVEL), 3);
        EXPECT_TRUE(critter_pc_flag_test(PC_FLAG_LEVEL_UP_PENDING));
        EXPECT_TRUE(GameSession::monitor_has("earn 60 experience points."));

        // The body is looted: the slug rounds it carried.
        ASSERT_TRUE(mouse_mode(game, kMouseModeAct));
        click_object(game, foe);
        ASSERT_TRUE(run_until(game, [] { return inven_window() != -1; }, "the loot screen"));
        game.key('A');
        ASSERT_TRUE(game.wait_until([&] { return foe->inventory.length == 0; }, 500, "take all"));
        game.key(27);
        ASSERT_TRUE(game.wait_until([] { return inven_window() == -1; }, 500, "the map again"));
        EXPECT_EQ(carried(kSampleAmmoPid), 1);
        EXPECT_EQ(foe->inventory.length, 0);

        // The character sheet offers the new level's perk; Enter takes the
        // first one and Done closes the sheet.
        game.key('c');
        ASSERT_TRUE(game.wait_until([] { return char_edit_perk_window() != -1; }, 500, "the perk dialog"));
        game.key(13);
        ASSERT_TRUE(game.wait_until([] { return char_edit_perk_window() == -1; }, 500, "the perk taken"));
        EXPECT_EQ(perks_held(), perks + 1);
        game.key('d');
        ASSERT_TRUE(game.wait_until([] { return char_edit_window() == -1; }, 500, "the sheet closed"));
        EXPECT_EQ(char_edit_last_level, 3);
        EXPECT_FALSE(critter_pc_flag_test(PC_FLAG_LEVEL_UP_PENDING));
    });
}

// Whether the critter's outline shows on the map.
bool outlined(const Object* critter) {
    return (critter->outline & OUTLINE_KIND_MASK) != 0 && (critter->outline & OUTLINE_HIDDEN) == 0;
}

// The pixels of the colour in an interface art's first frame, from the
// column on (the game mouse draws its texts into such arts).
int art_pixels_of(int art, int from_column, int32_t rgb555) {
    CacheEntry* handle = nullptr;
    int width = 0;
    int height = 0;
    unsigned char* pixels =
        art_lock_first_frame(art_fid_make(kArtInterface, art, 0, 0, 0), &handle, &width, &height);
    if (pixels == nullptr) return -1;
    const uint8_t colour = color_rgb555_to_index(rgb555);
    int count = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = from_column; x < width; ++x) count += pixels[y * width + x] == colour;
    }
    art_unlock_handle(handle);
    return count;
}

// Rests the pointer on the point until the game mouse's hover feedback came.
void rest_pointer(GameDriver& game, int x, int y) {
    game.move(x, y);
    game.poll(3);
    game.advance(kGmouseHoverDelay + 50);
    game.poll(3);
}

// A right click over the map: the next mouse mode.
void right_click(GameDriver& game) {
    game.mouse_button(2, true);
    game.poll(2);
    game.mouse_button(2, false);
    game.poll(2);
}

constexpr int32_t kRed = 0x7C00;
constexpr int32_t kWhite = 0x7FFF;
// The attack canvas, the move-cost canvas and the attack mode's pointer art.
constexpr int kAttackCanvas = 284;
constexpr int kMoveCostCanvas = 1;
constexpr int kAttackPointerWidth = 24;

// The game mouse in a fight, by pointer and right clicks only. In attack mode
// the pointer resting on the dockhand shows the player's chance to hit in
// white; the dockhand's target outline shows in attack mode only. In move mode
// a hex within the player's action points shows its cost in white, one beyond
// them a red X. While the attack plays the cursor waits; an edge scroll on the
// way does not lose it.
TEST(WholeGame, TheGameMouseInAFightShowsHitChanceMoveCostAndTargetOutlines) {
    play([](GameSession&, GameDriver& game) {
        config_set_int(&game_config, "preferences", "combat_taunts", 0);
        walk_to_test2(game);
        Object* foe = the_dockhand();
        ASSERT_NE(foe, nullptr);
        const int beside = tile_step(foe->tile, 4, 1);
        click_tile(game, beside);
        ASSERT_TRUE(run_until(game, [&] { return obj_dude->tile == beside; }, "the walk"));
        ASSERT_TRUE(settle(game));
        open_the_fight(game);
        ASSERT_EQ(gmouse_get_mode(), kMouseModeAttack);

        Rect r{};
        obj_screen_rect(foe, &r);
        const int foe_x = (r.x0 + r.x1) / 2;
        const int foe_y = (r.y0 + r.y1) / 2;
        rest_pointer(game, foe_x, foe_y);
        int chance = 0;
        ASSERT_TRUE(combat_player_hit_chance(foe, &chance)) << "the fists reach the dockhand";
        ASSERT_EQ(gmouse_overlay_object()->fid, art_fid_make(kArtInterface, kAttackCanvas, 0, 0, 0));
        EXPECT_GT(art_pixels_of(kAttackCanvas, kAttackPointerWidth, kWhite), 0) << "the chance in white";
        EXPECT_EQ(art_pixels_of(kAttackCanvas, kAttackPointerWidth, kRed), 0) << "no red X";
        EXPECT_TRUE(outlined(foe));

        // Attack, move: the outline goes; the cost of the way in move mode.
        right_click(game);
        ASSERT_EQ(gmouse_get_mode(), kMouseModeMove);
        EXPECT_FALSE(outlined(foe));
        const int ap = obj_dude->data.critter.ap;
        ASSERT_GT(ap, 1);
        struct Case {
            int hexes;
            int32_t shown;
            int32_t not_shown;
        };
        const Case cases[] = {{1, kWhite, kRed}, {ap + combat_free_move + 2, kRed, kWhite}};
        for (const Case& c : cases) {
            const int hex = tile_step(obj_dude->tile, 2, c.hexes);
            int x = 0;
            int y = 0;
            tile_point(hex, &x, &y);
            ASSERT_TRUE(x > 0 && x < 639 && y > 0 && y < 379) << c.hexes << " hexes away: " << x << "," << y;
            rest_pointer(game, x, y);
            EXPECT_EQ(gmouse_label_object()->fid, art_fid_make(kArtInterface, kMoveCostCanvas, 0, 0, 0))
                << c.hexes << " hexes away";
            EXPECT_GT(art_pixels_of(kMoveCostCanvas, 0, c.shown), 0) << c.hexes << " hexes away";
            EXPECT_EQ(art_pixels_of(kMoveCostCanvas, 0, c.not_shown), 0) << c.hexes << " hexes away";
        }

        // Move, act, attack: the outline again.
        right_click(game);
        right_click(game);
        ASSERT_EQ(gmouse_get_mode(), kMouseModeAttack);
        EXPECT_TRUE(outlined(foe));

        // The attack: the wait cursor, the pointer on the top edge scrolls
        // the view and away from it the wait cursor is back.
        const int before = obj_dude->data.critter.ap;
        click_at(game, foe_x, foe_y);
        ASSERT_TRUE(game.wait_until(
            [&] {
                game.advance(10);
                return gmouse_get_cursor() == kCursorWait;
            },
            100, "the wait cursor"));
        game.move(300, 0);
        game.advance(50);
        game.poll(2);
        const int edge = gmouse_get_cursor();
        EXPECT_TRUE(edge == 5 || edge == 5 + kCursorEdgeBlocked) << edge;
        game.move(300, 200);
        game.advance(100);
        game.poll(2);
        EXPECT_EQ(gmouse_get_cursor(), kCursorWait);
        ASSERT_TRUE(until_players_turn(game, "the attack played out"));
        EXPECT_LT(obj_dude->data.critter.ap, before);
    });
}

// The player's slug rounds: the full boxes of a stack and the top one's.
int rounds_carried() {
    int rounds = 0;
    for (int i = 0; i < obj_dude->inventory.length; ++i) {
        const InventoryItem& entry = obj_dude->inventory.items[i];
        if (entry.item == nullptr || entry.item->pid != kSampleAmmoPid) continue;
        rounds += (entry.quantity - 1) * item_ammo_capacity(entry.item) + item_ammo_count(entry.item);
    }
    return rounds;
}

// The right-hand slot of the player's inventory screen.
constexpr int kRightHandX = 80 + 245 + 45;
constexpr int kRightHandY = 286 + 30;

// Picks up the loaded pistol lying in the street and the chest's rounds,
// takes the pistol in the right hand in the inventory (then, with the screen
// still open, does what `in_the_inventory` asks), closes the inventory, turns
// to the right hand with B and walks back to the entry.
void arm_with_the_pistol(GameDriver& game, Object** pistol,
                         const std::function<void(Object*)>& in_the_inventory) {
    Object* gun = object_at(tile_at(103, 102), kSampleWeaponPid);
    ASSERT_NE(gun, nullptr);
    ASSERT_GT(item_ammo_capacity(gun), 0);
    EXPECT_EQ(item_ammo_count(gun), item_ammo_capacity(gun)) << "a gun lies loaded on a fresh map";
    ASSERT_TRUE(mouse_mode(game, kMouseModeAct));
    click_object(game, gun);
    ASSERT_TRUE(run_until(game, [] { return carried(kSampleWeaponPid) == 1; }, "the pickup"));
    ASSERT_TRUE(settle(game));
    loot_the_chest(game);
    ASSERT_EQ(carried(kSampleAmmoPid), 2);

    game.key('i');
    ASSERT_TRUE(game.wait_until([] { return inven_window() != -1; }, 500, "the inventory"));
    int x = 0;
    int y = 0;
    inventory_cell(kSampleWeaponPid, &x, &y);
    ASSERT_NE(x, -1);
    drag(game, x, y, kRightHandX, kRightHandY);
    ASSERT_EQ(inven_right_hand(obj_dude), gun);
    if (in_the_inventory) {
        in_the_inventory(gun);
        if (testing::Test::HasFatalFailure()) return;
    }
    game.key(27);
    ASSERT_TRUE(game.wait_until([] { return inven_window() == -1; }, 500, "the map again"));
    ASSERT_TRUE(run_until(game, intface_is_enabled, "the interface bar"));
    // The left hand is current at the start: B turns to the right one.
    game.key('b');
    Object* current = nullptr;
    ASSERT_TRUE(run_until(game, [&] {
        return intface_is_enabled() && intface_get_current_item(&current) == 0 && current == gun;
    }, "the hands switched"));
    back_to_the_entry(game);
    *pistol = gun;
}

// Arm and shoot: the pistol picked up in the street is taken in the right
// hand in the inventory, unloaded through its action menu and loaded again
// from a box of the chest's rounds (the quantity box asks how many boxes).
// On the second map the item button opens the fight; each shot spends the
// pistol's points and a round, sounds and hits or misses. A miss still draws
// the dockhand into the fight, and the player shoots on, his turns ended
// with space, until the dockhand falls.
TEST(WholeGame, LoadTheSlugPistolAndShootTheDockhand) {
    EffectRecorder effects;
    play([](GameSession&, GameDriver& game) {
        config_set_int(&game_config, "preferences", "combat_taunts", 0);
        Object* pistol = nullptr;
        ASSERT_NO_FATAL_FAILURE(arm_with_the_pistol(game, &pistol, [&](Object* gun) {
            const int capacity = item_ammo_capacity(gun);
            const int rounds = rounds_carried();
            // The action cursor, and the hand's menu (look, unload): unload.
            game.mouse_button(2, true);
            game.poll(2);
            game.mouse_button(2, false);
            game.poll(3);
            ASSERT_EQ(inven_cursor_mode(), kInvenCursorAction);
            pick_from_action_menu(game, kRightHandX, kRightHandY, 1);
            EXPECT_EQ(item_ammo_count(gun), 0);
            EXPECT_EQ(rounds_carried(), rounds + capacity);
            game.mouse_button(2, true);
            game.poll(2);
            game.mouse_button(2, false);
            game.poll(3);
            ASSERT_EQ(inven_cursor_mode(), kInvenCursorMove);
            // One box of the two dropped on the pistol loads it.
            int x = 0;
            int y = 0;
            inventory_cell(kSampleAmmoPid, &x, &y);
            ASSERT_NE(x, -1);
            ASSERT_GT(carried(kSampleAmmoPid), 1);
            drag(game, x, y, kRightHandX, kRightHandY);
            ASSERT_TRUE(game.wait_until([] { return inven_box_window() != -1; }, 200, "how many boxes"));
            game.type('1');
            game.poll(2);
            game.key(13);
            ASSERT_TRUE(game.wait_until([] { return inven_box_window() == -1; }, 200, "the box closed"));
            EXPECT_EQ(item_ammo_count(gun), capacity);
            EXPECT_EQ(rounds_carried(), rounds);
        }));
        const int capacity = item_ammo_capacity(pistol);

        walk_to_test2(game);
        Object* foe = the_dockhand();
        ASSERT_NE(foe, nullptr);
        ASSERT_TRUE(aim(game, HIT_MODE_RIGHT_WEAPON_PRIMARY, false));
        const int cost = item_attack_ap_cost(obj_dude, HIT_MODE_RIGHT_WEAPON_PRIMARY, false);
        open_the_fight(game);

        const int full_ap = obj_dude->data.critter.ap;
        ASSERT_TRUE(attack(game, foe, nullptr));
        EXPECT_EQ(obj_dude->data.critter.ap, full_ap - cost);
        EXPECT_EQ(item_ammo_count(pistol), capacity - 1);
        EXPECT_TRUE(effect_played(kSoundSamplePistolShot));
        EXPECT_TRUE(GameSession::monitor_has("You missed") || GameSession::monitor_has("Dockhand was hit"));
        int shots = 1;
        fight_until_it_falls(game, foe, cost, &shots, nullptr);
        ASSERT_TRUE(critter_is_slain(foe));
        EXPECT_EQ(item_ammo_count(pistol), capacity - shots);
        EXPECT_TRUE(GameSession::monitor_has("and was killed"));
        ASSERT_TRUE(game.type(' '));
        ASSERT_TRUE(run_until(game, [] { return !combat_is_running() && !game_ui_is_disabled(); },
                              "the end of the fight"));
    }, Effects::kAdventureOnly);
}

// The hand action that reloads the hand's weapon (InterfaceHand::action).
constexpr int kHandActionReload = 5;

// N until the current hand's action is reloading its weapon.
bool choose_reload(GameDriver& game) {
    for (int i = 0; i < 6; ++i) {
        int left = 0;
        int right = 0;
        intface_get_item_states(&left, &right);
        if ((intface_get_current_hand() == 0 ? left : right) == kHandActionReload) return true;
        game.key('n');
        game.poll(2);
    }
    return false;
}

// Aim and reload in the fight: with the loaded pistol in the right hand the
// player aims a shot at the dockhand's head (N, then the called-shot window),
// which costs the aimed shot's points and a round. N then turns the item
// button to reloading: a click on it fills the pistol from the carried rounds
// for the reload's points, with the reload sound. The fight goes on until
// the dockhand falls.
TEST(WholeGame, AimThePistolAtTheHeadAndReloadItFromTheBar) {
    EffectRecorder effects;
    play([](GameSession&, GameDriver& game) {
        config_set_int(&game_config, "preferences", "combat_taunts", 0);
        Object* pistol = nullptr;
        ASSERT_NO_FATAL_FAILURE(arm_with_the_pistol(game, &pistol, nullptr));
        const int capacity = item_ammo_capacity(pistol);

        walk_to_test2(game);
        Object* foe = the_dockhand();
        ASSERT_NE(foe, nullptr);
        ASSERT_TRUE(aim(game, HIT_MODE_RIGHT_WEAPON_PRIMARY, true));
        const int aimed_cost = item_attack_ap_cost(obj_dude, HIT_MODE_RIGHT_WEAPON_PRIMARY, true);
        const int reload_cost = item_hand_ap_cost(obj_dude, HIT_MODE_RIGHT_WEAPON_RELOAD, false);
        open_the_fight(game);

        const int full_ap = obj_dude->data.critter.ap;
        ASSERT_GE(full_ap, aimed_cost + reload_cost);
        bool called = false;
        ASSERT_TRUE(attack(game, foe, &called));
        EXPECT_TRUE(called);
        EXPECT_EQ(obj_dude->data.critter.ap, full_ap - aimed_cost);
        EXPECT_EQ(item_ammo_count(pistol), capacity - 1);
        EXPECT_TRUE(effect_played(kSoundSamplePistolShot));
        EXPECT_TRUE(GameSession::monitor_has("You missed") ||
                    GameSession::monitor_has("Dockhand was hit in the head"));

        ASSERT_TRUE(choose_reload(game));
        const int rounds = rounds_carried();
        const int ap = obj_dude->data.critter.ap;
        click_at(game, kItemButtonX, kItemButtonY);
        ASSERT_TRUE(game.wait_until([&] { return item_ammo_count(pistol) == capacity; }, 200, "the reload"));
        EXPECT_EQ(obj_dude->data.critter.ap, ap - reload_cost);
        EXPECT_EQ(rounds_carried(), rounds - 1);
        EXPECT_TRUE(effect_played(kSoundSamplePistolReload));

        ASSERT_TRUE(aim(game, HIT_MODE_RIGHT_WEAPON_PRIMARY, false));
        fight_until_it_falls(game, foe, item_attack_ap_cost(obj_dude, HIT_MODE_RIGHT_WEAPON_PRIMARY, false),
                             nullptr, nullptr);
        ASSERT_TRUE(critter_is_slain(foe));
        ASSERT_TRUE(game.type(' '));
        ASSERT_TRUE(run_until(game, [] { return !combat_is_running() && !game_ui_is_disabled(); },
                              "the end of the fight"));
    }, Effects::kAdventureOnly);
}

// Whether the screen shows the text in the font with its top left at (x, y):
// every pixel the font sets is of one colour, and no other pixel of the
// text's box is of that colour.
bool shows_text(const std::vector<uint8_t>& screen, int font, const std::string& text, int x, int y) {
    const int old_font = font_get_current();
    font_select(font);
    const int width = font_string_width(text.c_str());
    const int height = font_line_height();
    std::vector<uint8_t> mask(static_cast<size_t>(width) * height, 0);
    font_draw(mask.data(), text.c_str(), width, width, 1);
    font_select(old_font);
    if (width <= 0 || x < 0 || y < 0 || x + width > 640 || y + height > 480 || screen.size() < 640u * 480u) {
        return false;
    }
    int colour = -1;
    for (int row = 0; row < height; ++row) {
        for (int col = 0; col < width; ++col) {
            if (mask[static_cast<size_t>(row) * width + col] == 0) continue;
            const int seen = screen[static_cast<size_t>(y + row) * 640 + x + col];
            if (colour == -1) colour = seen;
            if (seen != colour) return false;
        }
    }
    for (int row = 0; row < height; ++row) {
        for (int col = 0; col < width; ++col) {
            if (mask[static_cast<size_t>(row) * width + col] == 0 &&
                screen[static_cast<size_t>(y + row) * 640 + x + col] == colour) {
                return false;
            }
        }
    }
    return colour != -1;
}

// Whether the screen shows the value in the digit strip of the interface (14
// by 24 pixels a digit) as `digits` digits from (x, y) on.
bool shows_digits(const std::vector<uint8_t>& screen, int value, int digits, int x, int y) {
    CacheEntry* handle = nullptr;
    int width = 0;
    int height = 0;
    const unsigned char* strip = art_lock_first_frame(art_fid_make(kArtInterface, 170, 0, 0, 0), &handle, &width, &height);
    if (strip == nullptr) return false;
    bool same = screen.size() >= 640u * 480u && height >= 24;
    for (int n = digits - 1; n >= 0 && same; --n, value /= 10) {
        const int from = 14 * (value % 10);
        for (int row = 0; row < 24 && same; ++row) {
            for (int col = 0; col < 14 && same; ++col) {
                same = screen[static_cast<size_t>(y + row) * 640 + x + 14 * n + col] == strip[row * width + from + col];
            }
        }
    }
    art_unlock_handle(handle);
    return same;
}

// The character sheet's skill rows: the line of skill k, and a point of it
// for a click.
int sheet_skill_y(int skill) {
    const int old_font = font_get_current();
    font_select(101);
    const int step = font_line_height() + 1;
    font_select(old_font);
    return 27 + skill * step;
}

// The sheet (c) opens in game; false when it does not.
bool open_the_sheet(GameDriver& game) {
    game.key('c');
    return game.wait_until([] { return char_edit_window() != -1; }, 500, "the character sheet");
}

bool close_the_sheet(GameDriver& game) {
    game.key('d');
    return game.wait_until([] { return char_edit_window() == -1; }, 500, "the sheet closed");
}

// The sheet shows the skill's value on its row and the unspent points in the
// counter beside "skill points".
void expect_the_sheet_shows(int skill, int points) {
    const std::vector<uint8_t> screen = GameDriver::screen();
    const std::string value = std::to_string(skill_value(obj_dude, skill)) + "%";
    EXPECT_TRUE(shows_text(screen, 101, value, 573, sheet_skill_y(skill))) << value;
    EXPECT_TRUE(shows_digits(screen, points, 2, 522, 228)) << points << " points";
}

// F6 saves; the first quick save asks for the slot (the first) and a comment.
void quick_save(GameDriver& game) {
    game.key(320);
    ASSERT_TRUE(game.wait_until([] { return loadsave_screen_window() != -1; }, 500, "the quick-save screen"));
    game.key(13);
    game.poll(10);
    game.key(13);
    ASSERT_TRUE(game.wait_until([] { return loadsave_screen_window() == -1; }, 500, "saved"));
}

// A quick load whose slot cannot be read any more (its header garbled after
// the save) says so and leaves the game as it was: the player plays on.
TEST(WholeGame, AFailedQuickLoadSaysSoAndThePlayerPlaysOn) {
    EffectRecorder effects;
    play([](GameSession& session, GameDriver& game) {
        ScopeExit slot([] { loadsave_set_current_slot(0); });
        ASSERT_NO_FATAL_FAILURE(quick_save(game));
        {
            std::fstream save(session.folder().path() / "data/SAVEGAME/SLOT01/SAVE.DAT",
                              std::ios::binary | std::ios::in | std::ios::out);
            ASSERT_TRUE(save.is_open());
            save.write("GARBLED", 7);
        }
        const int walked_to = tile_at(100, 104);
        ASSERT_TRUE(mouse_mode(game, kMouseModeAct));
        click_object(game, object_at(tile_at(103, 102), kSampleWeaponPid));
        ASSERT_TRUE(run_until(game, [] { return carried(kSampleWeaponPid) == 1; }, "the pickup"));
        ASSERT_TRUE(settle(game));

        const int32_t plain = win_at_point(320, 200);
        game.key(321);
        ASSERT_TRUE(game.wait_until([&] { return win_at_point(320, 200) != plain; }, 500,
                                    "the load-error box"));
        game.key(13);
        ASSERT_TRUE(game.wait_until([&] { return win_at_point(320, 200) == plain; }, 500,
                                    "the box closed"));
        game.poll(5);
        EXPECT_TRUE(effect_played(kSoundSampleRefusal));
        EXPECT_FALSE(GameSession::monitor_has("Quick load done."));
        EXPECT_TRUE(main_game_loop_is_running());
        EXPECT_EQ(QuitRequest, 0);
        EXPECT_STREQ(map_header()->name, "TEST.MAP");
        EXPECT_EQ(carried(kSampleWeaponPid), 1);

        // The game goes on: a walk.
        ASSERT_TRUE(mouse_mode(game, kMouseModeMove));
        click_tile(game, walked_to);
        ASSERT_TRUE(run_until(game, [&] { return obj_dude->tile == walked_to; }, "the walk"));
        EXPECT_TRUE(main_game_loop_is_running());
    }, Effects::kNoAmbient);
}

// A level earned: the monitor says so, and the character sheet credits the
// level's skill points; a click on First Aid shows its card and + spends
// points on it, which the sheet and then the skilldex show. A quick save
// keeps it all: points spent after the save are undone by the quick load,
// and the sheet opened again credits the level no second time.
TEST(WholeGame, SpendALevelsSkillPointsAndKeepThemThroughASave) {
    play([](GameSession&, GameDriver& game) {
        ScopeExit slot([] { loadsave_set_current_slot(0); });
        const int32_t last_level = char_edit_last_level;
        ScopeExit keep([last_level] { char_edit_last_level = last_level; });
        const int first_aid = SKILL_FIRST_AID;
        const int points_before = stat_pc_value(PC_STAT_UNSPENT_SKILL_POINTS);
        const int value_before = skill_value(obj_dude, first_aid);

        game.run_on_engine([] { stat_pc_exp_gain(1000); });
        game.poll(3);
        EXPECT_EQ(stat_pc_value(PC_STAT_LEVEL), 2);
        EXPECT_TRUE(GameSession::monitor_has("You have gained a level!"));
        EXPECT_TRUE(critter_pc_flag_test(PC_FLAG_LEVEL_UP_PENDING));

        ASSERT_TRUE(open_the_sheet(game));
        const int credited = stat_pc_value(PC_STAT_UNSPENT_SKILL_POINTS) - points_before;
        EXPECT_EQ(credited, 5 + 2 * stat_base_value(obj_dude, STAT_INTELLIGENCE));
        expect_the_sheet_shows(first_aid, points_before + credited);

        click_at(game, 450, sheet_skill_y(first_aid) + 3);
        ASSERT_TRUE(game.wait_until([&] { return char_edit_selection() == 61 + first_aid; }, 50, "First Aid chosen"));
        game.poll(2);
        EXPECT_STREQ(char_edit_card_title(), skill_name_str(first_aid));
        EXPECT_TRUE(shows_text(GameDriver::screen(), 102, skill_name_str(first_aid), 348, 272));
        const int points = points_before + credited - 3;
        for (int step = 0; step < 3; ++step) {
            game.type('+');
            game.poll(2);
        }
        ASSERT_TRUE(game.wait_until([&] { return stat_pc_value(PC_STAT_UNSPENT_SKILL_POINTS) == points; }, 50,
                                    "three points spent"));
        game.poll(2);
        const int raised = skill_value(obj_dude, first_aid);
        EXPECT_GT(raised, value_before);
        expect_the_sheet_shows(first_aid, points);
        ASSERT_TRUE(close_the_sheet(game));
        EXPECT_FALSE(critter_pc_flag_test(PC_FLAG_LEVEL_UP_PENDING));
        EXPECT_EQ(char_edit_last_level, 2);

        // The skilldex's First Aid button shows the raised level.
        game.key('s');
        ASSERT_TRUE(game.wait_until([] { return skilldex_window() != -1; }, 500, "the skilldex"));
        Rect dex{};
        ASSERT_EQ(win_get_rect(skilldex_window(), &dex), 0);
        EXPECT_TRUE(shows_digits(GameDriver::screen(), raised, 3, dex.x0 + 110, dex.y0 + 48 + 36 * 4));
        game.key(27);
        ASSERT_TRUE(game.wait_until([] { return skilldex_window() == -1; }, 500, "the skilldex closed"));

        ASSERT_NO_FATAL_FAILURE(quick_save(game));

        // Two more points after the save.
        ASSERT_TRUE(open_the_sheet(game));
        game.type('+');
        game.poll(2);
        game.type('+');
        ASSERT_TRUE(game.wait_until([&] { return stat_pc_value(PC_STAT_UNSPENT_SKILL_POINTS) == points - 2; }, 50,
                                    "two more points spent"));
        ASSERT_TRUE(close_the_sheet(game));

        game.key(321);
        ASSERT_TRUE(game.wait_until([] { return GameSession::monitor_has("Quick load done."); }, 500, "the quick load"));
        EXPECT_EQ(stat_pc_value(PC_STAT_LEVEL), 2);
        EXPECT_EQ(skill_value(obj_dude, first_aid), raised);
        EXPECT_EQ(stat_pc_value(PC_STAT_UNSPENT_SKILL_POINTS), points);
        ASSERT_TRUE(open_the_sheet(game));
        expect_the_sheet_shows(first_aid, points);
        ASSERT_TRUE(close_the_sheet(game));
    });
}

// The message monitor's messages that start with the text's first 14
// characters (a longer message may go on on the next line).
int monitor_count(const std::string& start) {
    int count = 0;
    const std::string first = "\x95" + start.substr(0, 14);
    for (const std::string& line : GameSession::monitor_lines()) count += line.rfind(first, 0) == 0;
    return count;
}

// The skilldex (s): its button of the skill (its place among kSkilldexSkills)
// puts the mouse in the skill's mode, and a click on the target uses it.
void use_skill_on(GameDriver& game, int skill, Object* target) {
    const int button = static_cast<int>(std::find(kSkilldexSkills, kSkilldexSkills + kSkilldexButtons, skill) -
                                        kSkilldexSkills);
    ASSERT_LT(button, kSkilldexButtons);
    game.key('s');
    ASSERT_TRUE(game.wait_until([] { return skilldex_window() != -1; }, 500, "the skilldex"));
    Rect dex{};
    ASSERT_EQ(win_get_rect(skilldex_window(), &dex), 0);
    click_at(game, dex.x0 + 15 + 12, dex.y0 + 45 + 36 * button + 8);
    ASSERT_TRUE(game.wait_until([] { return skilldex_window() == -1; }, 500, "the skilldex closed"));
    game.poll(2);
    ASSERT_GE(gmouse_get_mode(), kMouseModeFirstSkill);
    click_object(game, target);
}

// Waits until the monitor shows one more message starting with one of the
// two texts; true for the first.
bool outcome(GameDriver& game, const std::string& good, const std::string& bad) {
    const int goods = monitor_count(good);
    const int bads = monitor_count(bad);
    EXPECT_TRUE(run_until(game, [&] { return monitor_count(good) + monitor_count(bad) > goods + bads; },
                          "the skill's outcome"));
    return monitor_count(good) > goods;
}

// Skills from the skilldex: First Aid on the unhurt player only says he looks
// healthy; hurt, it heals him (after failed tries, which say so) by the points
// the monitor names, and each use takes half an hour. Lockpicking on the
// house door fails with the lock holding until a try picks it open.
TEST(WholeGame, FirstAidAndLockpickingFromTheSkilldex) {
    play([](GameSession&, GameDriver& game) {
        roll_set_seed(kSkillSeed);
        ScopeExit fresh_dice([] { roll_set_seed(-1); });

        int32_t before = scr_time_ticks();
        ASSERT_NO_FATAL_FAILURE(use_skill_on(game, SKILL_FIRST_AID, obj_dude));
        ASSERT_TRUE(run_until(game, [] { return GameSession::monitor_has("You look healthy already."); },
                              "the healthy player"));
        EXPECT_GE(scr_time_ticks() - before, 1800 * 10);
        ASSERT_TRUE(settle(game));

        const int max_hp = stat_value(obj_dude, STAT_MAX_HIT_POINTS);
        game.run_on_engine([max_hp] { critter_hp_change(obj_dude, -(max_hp / 2)); });
        game.poll(2);
        int failures = 0;
        for (int tries = 0; tries < 10; ++tries) {
            const int hurt = critter_hp(obj_dude);
            before = scr_time_ticks();
            ASSERT_NO_FATAL_FAILURE(use_skill_on(game, SKILL_FIRST_AID, obj_dude));
            const bool healed = outcome(game, "You heal ", "You fail to do any healing");
            ASSERT_TRUE(settle(game));
            EXPECT_GE(scr_time_ticks() - before, 1800 * 10);
            if (!healed) {
                EXPECT_EQ(critter_hp(obj_dude), hurt);
                ++failures;
                continue;
            }
            const std::string said = "You heal " + std::to_string(critter_hp(obj_dude) - hurt) + " hit points.";
            EXPECT_TRUE(GameSession::monitor_has(said)) << said;
            break;
        }
        EXPECT_GT(critter_hp(obj_dude), max_hp - max_hp / 2);
        EXPECT_GT(failures, 0);

        Object* door = object_at(kMapSampleHouseDoorTile, kSampleDoorPid);
        ASSERT_NE(door, nullptr);
        for (int step = 0; step < 2; ++step) {
            game.advance(100);
            game.key(328);
            game.poll(2);
        }
        failures = 0;
        for (int tries = 0; tries < 12 && obj_is_locked(door); ++tries) {
            ASSERT_NO_FATAL_FAILURE(use_skill_on(game, SKILL_LOCKPICK, door));
            if (!outcome(game, kScriptSampleDoorPicked, kScriptSampleDoorHolds)) {
                EXPECT_TRUE(obj_is_locked(door));
                ++failures;
            }
            ASSERT_TRUE(settle(game));
        }
        EXPECT_FALSE(obj_is_locked(door));
        EXPECT_GT(failures, 0);
        game.move(320, 200);
        game.poll(3);
    });
}

// Death in a fight: saved in the street, the player punches the dockhand on
// the quay on his last hit point and then waits out his turns until it kills
// him. The death picture fills the screen, then the main menu shows;
// its load game brings the saved game back: the player alive in the street,
// no fight going on, and he walks again.
// The death picture of the interface art.
constexpr int kDeathPicture = 309;
TEST(WholeGame, KilledInAFightThenLoadTheSavedGame) {
    play([](GameSession& session, GameDriver& game) {
        ScopeExit slot([] { loadsave_set_current_slot(0); });
        config_set_int(&game_config, "preferences", "combat_taunts", 0);
        const int saved_tile = obj_dude->tile;
        const int full_hp = critter_hp(obj_dude);
        ASSERT_NO_FATAL_FAILURE(quick_save(game));

        walk_to_test2(game);
        Object* foe = the_dockhand();
        ASSERT_NE(foe, nullptr);
        const int beside = tile_step(foe->tile, 4, 1);
        click_tile(game, beside);
        ASSERT_TRUE(run_until(game, [&] { return obj_dude->tile == beside; }, "the walk"));
        ASSERT_TRUE(settle(game));
        game.run_on_engine([] { critter_hp_change(obj_dude, 1 - critter_hp(obj_dude)); });
        game.poll(2);
        ASSERT_EQ(critter_hp(obj_dude), 1);
        open_the_fight(game);
        ASSERT_TRUE(attack(game, foe, nullptr));

        // Space ends each turn until the dockhand's blow falls.
        bool full_screen_picture = false;
        for (int turn = 0; turn < 20 && main_game_loop_is_running(); ++turn) {
            if (players_turn()) {
                ASSERT_TRUE(game.type(' '));
                game.poll(2);
            }
            ASSERT_TRUE(run_until(game, [] { return !main_game_loop_is_running() || players_turn(); },
                                  "the dockhand's turn"));
        }
        ASSERT_FALSE(main_game_loop_is_running()) << "the player lived through twenty turns";
        // Over the death picture the map's pointer, at the menu the arrow.
        int death_cursor = -1;
        ASSERT_TRUE(run_until(game, [&] {
            if (!full_screen_picture && !main_menu_is_shown() &&
                GameDriver::pixel(20, 240) == interface_art_colour(kDeathPicture) &&
                GameDriver::pixel(620, 20) == interface_art_colour(kDeathPicture)) {
                full_screen_picture = true;
                death_cursor = gmouse_get_cursor();
            }
            return main_menu_is_shown();
        }, "the main menu", 4000));
        EXPECT_TRUE(full_screen_picture) << "the death picture";
        EXPECT_EQ(death_cursor, kCursorMap);
        EXPECT_EQ(gmouse_get_cursor(), kCursorArrow);

        game.key('l');
        ASSERT_TRUE(game.wait_until([] { return loadsave_screen_window() != -1; }, 500, "the load screen"));
        game.key(13);
        ASSERT_TRUE(run_until(game, [] { return main_game_loop_is_running() && loadsave_screen_window() == -1; },
                              "the loaded game"));
        EXPECT_FALSE(session.log_has("while loading map.")) << session.log();
        EXPECT_STREQ(map_header()->name, "TEST.MAP");
        EXPECT_EQ(obj_dude->tile, saved_tile);
        EXPECT_EQ(critter_hp(obj_dude), full_hp);
        EXPECT_FALSE(critter_is_slain(obj_dude));
        EXPECT_FALSE(combat_is_running());
        ASSERT_TRUE(run_until(game, [] { return !game_ui_is_disabled() && intface_is_enabled(); }, "the interface"));
        ASSERT_TRUE(mouse_mode(game, kMouseModeMove));
        const int target = tile_at(100, 104);
        click_tile(game, target);
        ASSERT_TRUE(run_until(game, [&] { return obj_dude->tile == target; }, "a walk after the load"));
        ASSERT_TRUE(settle(game));
    });
}

// Whether the newest message on the monitor starts with the text.
bool newest_message_is(const std::string& start) {
    const std::vector<std::string> lines = GameSession::monitor_lines();
    return !lines.empty() && lines.back().rfind("\x95" + start, 0) == 0;
}

// F6 saves (the first quick save of a game asks for the slot and a comment,
// later ones save at once) and F7 loads that save again: the game goes on
// from what was loaded, and nothing written was refused.
void save_and_load_again(GameSession& session, GameDriver& game) {
    session.clear_log();
    game.key(320);
    game.poll(5);
    if (loadsave_screen_window() != -1) {
        game.key(13);
        game.poll(10);
        game.key(13);
        ASSERT_TRUE(game.wait_until([] { return loadsave_screen_window() == -1; }, 500, "saved"));
    }
    ASSERT_TRUE(game.wait_until([] { return newest_message_is("Quick save done."); }, 500, "the quick save"))
        << session.log();
    game.key(321);
    ASSERT_TRUE(game.wait_until([] { return newest_message_is("Quick load done."); }, 500, "the quick load"))
        << session.log();
    EXPECT_FALSE(session.log_has("invalid object art")) << session.log();
    ASSERT_TRUE(main_game_loop_is_running());
    ASSERT_TRUE(settle(game));
}

// A save the game wrote loads again at every step of the story: with the
// sealed letter in the pack and the errand's movie seen; after bittermoss
// chewed from the pack (the player then stands as the closed pack left him);
// and at the mill after the ending, when the player chose to play on.
TEST(WholeGame, EveryStepOfTheStorySavesAndLoadsAgain) {
    play([](GameSession& session, GameDriver& game) {
        ScopeExit slot([] { loadsave_set_current_slot(0); });
        const int intelligence = stat_base_stored(obj_dude, STAT_INTELLIGENCE);
        ScopeExit restore([intelligence] {
            if (obj_dude != nullptr) stat_base_assign(obj_dude, STAT_INTELLIGENCE, intelligence);
        });
        ASSERT_EQ(stat_base_assign(obj_dude, STAT_INTELLIGENCE, 7), 0);

        // The errand: the letter, the courier's movie.
        ASSERT_EQ(talk_to(game, object_at(kMapSamplePedlarTile, kSampleTraderPid)), 100);
        choose(game, 1);
        ASSERT_TRUE(shows(game, 110));
        choose(game, 1);
        ASSERT_TRUE(run_until(game, [] { return gdialog_view().loop_depth >= 1 && gdialog_view().reply_number == 113; },
                              "the errand taken"));
        choose(game, 2);
        ASSERT_TRUE(talk_ended(game));
        ASSERT_TRUE(settle(game));
        ASSERT_EQ(carried(kSampleLetterPid), 1);
        ASSERT_NO_FATAL_FAILURE(save_and_load_again(session, game));
        EXPECT_EQ(carried(kSampleLetterPid), 1);
        EXPECT_EQ(game_get_global_var(kScriptSampleLetterQuest), 1);
        EXPECT_TRUE(gmovie_has_been_played(kScriptSampleErrandMovie));
        EXPECT_GT(places_listed(game), 0) << "the errand on the wrist computer";

        // Bittermoss, chewed from the pack; saved where the closed pack left
        // the player.
        ASSERT_NO_FATAL_FAILURE(pick_up_and_chew(game, kStorySampleMossTile, kSampleMossPid));
        EXPECT_TRUE(art_exists(obj_dude->fid)) << std::hex << obj_dude->fid;
        ASSERT_NO_FATAL_FAILURE(save_and_load_again(session, game));
        EXPECT_TRUE(queue_find(obj_dude, EVENT_TYPE_WITHDRAWAL));
        EXPECT_EQ(carried(kSampleLetterPid), 1);

        // The letter to Maud, the ending, and on: y plays on.
        walk_to_the_mill(session, game);
        ride_the_hoist(game, 0, 2);
        ASSERT_EQ(talk_to(game, object_at(kStorySampleMillerTile, kSampleMillerPid)), 200);
        choose(game, 1);
        ASSERT_TRUE(shows(game, 220));
        choose(game, 1);
        ASSERT_TRUE(run_until(game, [] { return small_box_at(320, 150); }, "the question to go on", 6000));
        game.type('y');
        ASSERT_TRUE(run_until(game, [] { return !small_box_at(320, 150) && !game_ui_is_disabled(); },
                              "the game again", 500));
        ASSERT_TRUE(main_game_loop_is_running());
        ASSERT_NO_FATAL_FAILURE(save_and_load_again(session, game));
        EXPECT_EQ(map_current_number(), kStorySampleMillNumber);
        EXPECT_EQ(obj_dude->elevation, 2);
        EXPECT_EQ(game_get_global_var(kScriptSampleLetterQuest), kStorySampleLetterDelivered);
        EXPECT_EQ(carried(kSampleLetterPid), 0);
    });
}

// Every sample prototype made into a thing, as a script, a trade or the
// road's encounters make them: each item in the pack and in a chest on the
// street (money made from its prototype among them), and one thing of every
// kind on the street. A quick save and load brings them all back.
TEST(WholeGame, EverySamplePrototypeSavesAndLoadsInThePackAndOnTheMap) {
    play([](GameSession& session, GameDriver& game) {
        ScopeExit slot([] { loadsave_set_current_slot(0); });
        struct Placed {
            int tile;
            Pid pid;
        };
        std::vector<Pid> items;
        std::vector<Placed> placed;
        int next = 0;
        const auto spot = [&next] { const int n = next++; return tile_at(114 + n % 13, 98 + n / 13); };
        for (const ProtoSampleKind& kind : proto_sample_set()) {
            if (kind.kind == kProtoTile) continue;
            for (const Proto& proto : kind.records) {
                if (kind.kind == kProtoItem) items.push_back(proto.pid);
                placed.push_back({spot(), proto.pid});
            }
        }
        const int chest_tile = spot();
        bool made = false;
        game.run_on_engine([&] {
            const auto make = [](Pid pid) {
                Object* obj = nullptr;
                return obj_create_from_pid(&obj, pid) == 0 ? obj : nullptr;
            };
            Object* chest = make(kSampleContainerPid);
            if (chest == nullptr || obj_move_to_tile(chest, chest_tile, 0, nullptr) != 0) return;
            for (const Pid pid : items) {
                for (Object* owner : {obj_dude, chest}) {
                    Object* item = make(pid);
                    if (item == nullptr || item_add(owner, item, 1) != 0) return;
                    obj_take_off_map(item, nullptr);
                }
            }
            for (const Placed& thing : placed) {
                Object* obj = make(thing.pid);
                if (obj == nullptr || obj_move_to_tile(obj, thing.tile, 0, nullptr) != 0) return;
            }
            made = true;
        });
        game.poll(2);
        ASSERT_TRUE(made);

        ASSERT_NO_FATAL_FAILURE(save_and_load_again(session, game));
        Object* chest = object_at(chest_tile, kSampleContainerPid);
        ASSERT_NE(chest, nullptr);
        for (const Pid pid : items) {
            EXPECT_EQ(carried(pid), 1) << "pid " << pid << " in the pack";
            EXPECT_EQ(held_by(chest, pid), 1) << "pid " << pid << " in the chest";
        }
        for (const Placed& thing : placed) {
            EXPECT_NE(object_at(thing.tile, thing.pid), nullptr) << "pid " << std::hex << thing.pid;
        }
    });
}

// The pid's things lying on the tile of the current map, counted as the
// stacks the player would pick up.
int lying_at(int tile, Pid pid) {
    int count = 0;
    for (Object* obj = obj_iter_all_first(); obj != nullptr; obj = obj_iter_all_next()) {
        if (obj->tile == tile && obj->pid == pid && obj->owner == nullptr) ++count;
    }
    return count;
}

// Drops the pack's item of the pid through its action menu (look, use or
// unload, drop); a stack asks how many, and `how_many` is typed.
void drop_from_the_pack(GameDriver& game, Pid pid, char how_many) {
    int x = 0;
    int y = 0;
    inventory_cell(pid, &x, &y);
    ASSERT_NE(x, -1);
    pick_from_action_menu(game, x, y, 2);
    if (how_many != 0) {
        ASSERT_TRUE(game.wait_until([] { return inven_box_window() != -1; }, 200, "how many"));
        game.type(how_many);
        game.poll(2);
        game.key(13);
        ASSERT_TRUE(game.wait_until([] { return inven_box_window() == -1; }, 200, "the box closed"));
    }
    game.poll(3);
}

// Things dropped stay where they fell: the pistol and one of the two tonics
// dropped from the pack's action menu lie at the player's feet, there still
// after a trip to the quay and back, and a quick load puts them back on the
// ground after one was picked up again.
TEST(WholeGame, DroppedThingsStayThroughAMapChangeAndALoad) {
    play([](GameSession& session, GameDriver& game) {
        ScopeExit slot([] { loadsave_set_current_slot(0); });
        Object* pistol = object_at(tile_at(103, 102), kSampleWeaponPid);
        ASSERT_NE(pistol, nullptr);
        const int rounds = item_ammo_count(pistol);
        ASSERT_TRUE(mouse_mode(game, kMouseModeAct));
        click_object(game, pistol);
        ASSERT_TRUE(run_until(game, [] { return carried(kSampleWeaponPid) == 1; }, "the pickup"));
        ASSERT_TRUE(settle(game));
        loot_the_chest(game);
        ASSERT_EQ(carried(kSampleDrugPid), 2);
        // A spot off the entry tile, where the player would stand on them
        // when he comes back.
        const int spot = tile_at(100, 104);
        ASSERT_TRUE(mouse_mode(game, kMouseModeMove));
        click_tile(game, spot);
        ASSERT_TRUE(run_until(game, [&] { return obj_dude->tile == spot; }, "the walk"));
        ASSERT_TRUE(settle(game));

        ASSERT_NO_FATAL_FAILURE(open_the_pack_for_actions(game));
        ASSERT_NO_FATAL_FAILURE(drop_from_the_pack(game, kSampleWeaponPid, 0));
        ASSERT_NO_FATAL_FAILURE(drop_from_the_pack(game, kSampleDrugPid, '1'));
        game.key(27);
        ASSERT_TRUE(game.wait_until([] { return inven_window() == -1; }, 500, "the map again"));
        EXPECT_EQ(carried(kSampleWeaponPid), 0);
        EXPECT_EQ(carried(kSampleDrugPid), 1);
        EXPECT_EQ(lying_at(spot, kSampleWeaponPid), 1);
        EXPECT_EQ(lying_at(spot, kSampleDrugPid), 1);

        // To the quay and back by the world map.
        walk_to_test2(game);
        click_tile(game, tile_at(94, 100));
        ASSERT_TRUE(run_until(game, [] { return wmInterfaceReady(); }, "the world map"));
        enter_the_start_map_by_the_town_map(session, game);
        EXPECT_EQ(lying_at(spot, kSampleWeaponPid), 1);
        EXPECT_EQ(lying_at(spot, kSampleDrugPid), 1);
        pistol = object_at(spot, kSampleWeaponPid);
        ASSERT_NE(pistol, nullptr);
        EXPECT_EQ(item_ammo_count(pistol), rounds);
        ASSERT_TRUE(settle(game));

        // Saved; then what lies on top is picked up again.
        ASSERT_NO_FATAL_FAILURE(quick_save(game));
        ASSERT_TRUE(mouse_mode(game, kMouseModeAct));
        click_object(game, pistol);
        ASSERT_TRUE(run_until(game, [] { return carried(kSampleWeaponPid) + carried(kSampleDrugPid) == 2; },
                              "the pickup"));
        ASSERT_TRUE(settle(game));
        game.key(321);
        ASSERT_TRUE(game.wait_until([] { return GameSession::monitor_has("Quick load done."); }, 500, "the quick load"));
        EXPECT_EQ(carried(kSampleWeaponPid), 0);
        EXPECT_EQ(carried(kSampleDrugPid), 1);
        EXPECT_EQ(lying_at(spot, kSampleWeaponPid), 1);
        EXPECT_EQ(lying_at(spot, kSampleDrugPid), 1);
    });
}

// The wrist computer's page buttons down its left (0 status, 1 the maps).
void wrist_computer_page(GameDriver& game, int page) {
    static constexpr int kPageButtonY[4] = {341, 395, 422, 449};
    click_at(game, 60, kPageButtonY[page] + 8);
    game.poll(3);
}

// The line of a row of the wrist computer's page (its rows are every other
// line from line 2 on).
int wrist_row_y(int row) {
    return 46 + (2 + 2 * row) * tbx_view().line_height;
}

// Maps after a visit: Tab shows the street's automap; the mill's ground and
// middle floors, seen on a ride of its hoist, are kept as plans, which the
// wrist computer's maps page lists under the mill's area and draws when a
// floor is picked. The street and the quay are never kept there.
TEST(WholeGame, TheAutomapAndTheWristComputersMapsAfterTwoMaps) {
    play([](GameSession& session, GameDriver& game) {
        gmovie_played_list[3] = 1;
        ScopeExit no_movie([] { gmovie_played_list[3] = 0; });

        game.key(9);
        ASSERT_TRUE(game.wait_until([] { return automap_window() != -1; }, 500, "the automap"));
        Rect rect{};
        ASSERT_EQ(win_get_rect(automap_window(), &rect), 0);
        const std::vector<uint8_t> screen = GameDriver::screen();
        std::set<uint8_t> colours;
        for (int y = rect.y0; y <= rect.y1; ++y) {
            for (int x = rect.x0; x <= rect.x1; ++x) colours.insert(screen[static_cast<size_t>(y) * 640 + x]);
        }
        EXPECT_GT(colours.size(), 2u) << "the street's walls on the automap";
        game.key(27);
        ASSERT_TRUE(game.wait_until([] { return automap_window() == -1; }, 500, "the automap closed"));

        walk_to_the_mill(session, game);
        ride_the_hoist(game, 0, 1);
        ride_the_hoist(game, 1, 0);

        game.key('p');
        ASSERT_TRUE(game.wait_until([] { return tbx_window() != -1; }, 1000, "the wrist computer"));
        wrist_computer_page(game, 1);
        ASSERT_EQ(tbx_current_page(), 1);
        EXPECT_EQ(tbx_view().areas, 1);
        const char* area = map_area_name(kStorySampleMillNumber);
        ASSERT_NE(area, nullptr);
        EXPECT_TRUE(shows_text(GameDriver::screen(), 101, area, 262, wrist_row_y(0))) << area;
        click_at(game, 300, wrist_row_y(0) + 3);
        game.poll(3);
        game.move(100, 200);
        game.poll(3);
        EXPECT_EQ(tbx_view().plans, 2);
        const char* ground = map_elevation_name(kStorySampleMillNumber, 0);
        ASSERT_NE(ground, nullptr);
        EXPECT_TRUE(shows_text(GameDriver::screen(), 101, ground, 262, wrist_row_y(0))) << ground;
        const char* middle = map_elevation_name(kStorySampleMillNumber, 1);
        ASSERT_NE(middle, nullptr);
        EXPECT_TRUE(shows_text(GameDriver::screen(), 101, middle, 262, wrist_row_y(1))) << middle;
        // The first floor's plan is drawn below the list: the walls seen.
        const std::vector<uint8_t> plan = GameDriver::screen();
        const uint8_t wall = color_rgb555_to_index(0x03E0);
        EXPECT_GT(std::count(plan.begin() + 105 * 640, plan.end(), wall), 0) << "the ground floor's walls";
        game.key(27);
        ASSERT_TRUE(game.wait_until([] { return tbx_window() == -1; }, 1000, "the wrist computer closed"));
    });
}

// The pack's "Load" counts the pistol once when it moves into a hand; the
// player keeps a figure on the map once the pack closes (its art has no
// direction of its own), and with the pistol drawn the mill's hoist still
// opens its panel, which sets the player down where the figure shows.
TEST(WholeGame, ThePistolInHandIsCountedOnceAndStillRidesTheHoist) {
    play([](GameSession& session, GameDriver& game) {
        Object* pistol = nullptr;
        arm_with_the_pistol(game, &pistol, [&](Object*) {
            game.poll(3);
            const int old_font = font_get_current();
            font_select(101);
            const int line = font_line_height();
            font_select(old_font);
            char text[80];
            std::snprintf(text, sizeof text, "%s %d/%d", inven_message(20), item_inven_weight(obj_dude),
                          stat_value(obj_dude, STAT_CARRY_WEIGHT));
            EXPECT_TRUE(shows_text(GameDriver::screen(), 101, text, 80 + 297, 44 + 188 - line)) << text;
        });
        ASSERT_NE(pistol, nullptr);
        EXPECT_NE((obj_dude->fid >> 12) & 0xF, 0) << "the pistol is drawn";
        for (const int rotation : {0, 3}) {
            obj_set_rotation(obj_dude, rotation, nullptr);
            game.key('i');
            ASSERT_TRUE(game.wait_until([] { return inven_window() != -1; }, 500, "the inventory"));
            game.key(27);
            ASSERT_TRUE(game.wait_until([] { return inven_window() == -1; }, 500, "the map again"));
            EXPECT_EQ(static_cast<uint32_t>(obj_dude->fid) >> 28, 0u) << rotation;
            EXPECT_TRUE(art_exists(obj_dude->fid)) << std::hex << obj_dude->fid;
        }

        walk_to_the_mill(session, game);
        ride_the_hoist(game, 0, 1);
        EXPECT_TRUE(art_exists(obj_dude->fid)) << std::hex << obj_dude->fid;
    });
}

// In the loot screen a plain "a" takes everything, as Shift+A does, and
// starts no fight once the screen is closed.
TEST(WholeGame, ALowerCaseATakesAllInTheLootScreen) {
    play([](GameSession&, GameDriver& game) {
        Object* chest = object_at(tile_at(96, 97), kSampleContainerPid);
        ASSERT_NE(chest, nullptr);
        ASSERT_TRUE(mouse_mode(game, kMouseModeAct));
        click_object(game, chest);
        ASSERT_TRUE(run_until(game, [] { return inven_window() != -1; }, "the loot screen"));
        game.key('a');
        ASSERT_TRUE(game.wait_until([&] { return chest->inventory.length == 0; }, 500, "take all"));
        game.key(27);
        ASSERT_TRUE(game.wait_until([] { return inven_window() == -1; }, 500, "the map again"));
        ASSERT_TRUE(settle(game));
        game.poll(10);
        EXPECT_FALSE(combat_is_running());
        EXPECT_EQ(carried(kSampleKeyPid), 1);
    });
}

// An amount typed into the quantity box is the amount that moves: one of the
// chest's two tonics dragged across in the loot screen, then one of its two
// boxes of rounds. (Barter, the pack's drop and loading a gun type theirs in
// the scenarios above.)
TEST(WholeGame, ATypedAmountMovesInTheLootScreen) {
    play([](GameSession&, GameDriver& game) {
        Object* chest = object_at(tile_at(96, 97), kSampleContainerPid);
        ASSERT_NE(chest, nullptr);
        ASSERT_TRUE(mouse_mode(game, kMouseModeAct));
        click_object(game, chest);
        ASSERT_TRUE(run_until(game, [] { return inven_window() != -1; }, "the loot screen"));
        for (const Pid pid : {kSampleDrugPid, kSampleAmmoPid}) {
            SCOPED_TRACE(pid);
            int cell = -1;
            for (int n = 0; n < 6 && cell == -1; ++n) {
                Object* item = inven_cell_item(kInvenCodeOtherCell + n, nullptr, nullptr);
                if (item != nullptr && item->pid == pid) cell = n;
            }
            ASSERT_NE(cell, -1);
            drag(game, 80 + 297 + 32, 37 + 48 * cell + 24, 80 + 176 + 32, 37 + 24);
            ASSERT_TRUE(game.wait_until([] { return inven_box_window() != -1; }, 200, "the quantity box"));
            game.type('1');
            game.poll(2);
            game.key(13);
            ASSERT_TRUE(game.wait_until([] { return inven_box_window() == -1; }, 200, "the box closed"));
            game.poll(3);
            EXPECT_EQ(carried(pid), 1);
            EXPECT_EQ(held_by(chest, pid), 1);
        }
        game.key(27);
        ASSERT_TRUE(game.wait_until([] { return inven_window() == -1; }, 500, "the map again"));
    });
}

// A click past the way to the mill walks round its exit grids: the player
// arrives there and stays in Thornwick's street.
TEST(WholeGame, AWalkPastTheExitGridsStaysOnTheMap) {
    play([](GameSession&, GameDriver& game) {
        ASSERT_TRUE(mouse_mode(game, kMouseModeMove));
        const int goal = tile_at(100, 112);
        click_tile(game, goal);
        ASSERT_TRUE(run_until(game, [goal] {
            return obj_dude->tile == goal || map_current_number() != kMapSampleTestNumber;
        }, "the walk"));
        EXPECT_EQ(map_current_number(), kMapSampleTestNumber);
        EXPECT_EQ(obj_dude->tile, goal);
        ASSERT_TRUE(settle(game));
    });
}

}  // namespace
