#include "support/save_game_world.h"

#include <string>

#include "game/gmouse.h"
#include "game/loadsave.h"
#include "platform/ui/mouse.h"
#include "script/scripts.h"
#include "support/temp_folder.h"
#include "world/map.h"
#include "world/object.h"
#include "world/tile.h"
#include "writers/map_writer.h"

namespace {

void no_blit(const Rect*) {}

// The game mouse's two objects go with the object lists they were made in.
void restart_game_mouse(bool up) {
    const bool hidden = mouse_is_hidden();
    gmouse_exit();
    if (up) gmouse_init();
    if (!hidden) mouse_cursor_on();
}

}  // namespace

void save_game_write_maps(const TempFolder& folder) {
    for (const char* name : {"SAVEA.MAP", "SAVEB.MAP"}) {
        MapFixture map;
        map.name = name;
        map.number = -1;
        map.squares[0] = map_empty_squares_words();
        folder.write(std::string("data/maps/") + name, map_file_bytes(map));
    }
}

SaveGameWorld::SaveGameWorld() {
    // The game's start-up builds the world view: nothing to start then.
    if (obj_dude == nullptr) {
        int32_t* planes[3] = {squares_[0].data(), squares_[1].data(), squares_[2].data()};
        if (tile_init(planes, 100, 100, 200, 200, buffer_.data(), 640, 380, 640, no_blit) != 0) {
            return;
        }
        grid_ = true;
        restart_game_mouse(false);
        if (obj_init(buffer_.data(), 640, 380, 640) != 0) {
            restart_game_mouse(true);
            return;
        }
        objects_ = true;
        restart_game_mouse(true);
        // The scripts started before the player existed: its script now.
        scr_set_dude_script();
    }
    ok_ = map_load_by_name("SAVEA.MAP") == 0;
}

SaveGameWorld::~SaveGameWorld() {
    map_clear_to_empty();
    ClearTempSaveFiles();
    if (objects_) {
        restart_game_mouse(false);
        obj_exit();
        restart_game_mouse(true);
    }
    if (grid_) {
        tile_init(nullptr, 100, 100, 200, 200, nullptr, 640, 380, 640, nullptr);
        tile_redraw_on();
    }
}
