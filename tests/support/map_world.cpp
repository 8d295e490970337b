/*
 * Sets up a running map on top of the script runner's world and puts the global map state back
 * afterwards. The constructor saves the map number and elevation before anything changes them, and
 * ok_ turns true only after the last start step. Map files go in through the world's data folder
 * and come back through the map reader and writer under test.
 */
#include "support/map_world.h"

#include <cstdio>
#include <filesystem>

#include "game/gmouse.h"
#include "platform/files/db.h"
#include "platform/ui/input.h"
#include "screens/worldmap.h"
#include "world/anim.h"
#include "world/map.h"
#include "world/map_internal.h"
#include "world/object.h"
#include "world/queue.h"

MapWorld::MapWorld(const std::string& maps_txt, const std::string& scripts_lst,
                   const std::string& party_txt)
    : runner_(scripts_lst, party_txt) {
    saved_number_ = map_header()->number;
    saved_elevation_ = map_elevation;
    if (!runner_.started()) return;
    if (!maps_txt.empty()) {
        world().write_text("data\\maps.txt", maps_txt);
        if (wmMapInit() != 0) return;
    }
    map_clear_to_empty();
    ok_ = true;
}

// This body runs before runner_ is destroyed, so the player and the object system are still there
// to be cleaned up.
MapWorld::~MapWorld() {
    map_resume_background();
    map_clear_arrival();
    map_clear_to_empty();
    // The next fixture starts without this one's map number and name.
    *map_header() = MapHeader{};
    if (obj_dude != nullptr) obj_dude->tile = -1;
    wmMapExit();
    // Running the map's background work registered the animation tickers and
    // enabled the game mouse: neither outlives the fixture.
    task_remove(anim_tick);
    task_remove(anim_idle_tick);
    gmouse_disable(0);
    // Loading queued the scripts' time events.
    queue_clear();
    // Comes after the header was blanked above, which would otherwise wipe the restored number.
    map_header()->number = saved_number_;
    // A loaded map or a test moved the view to another elevation.
    map_elevation = saved_elevation_;
}

void MapWorld::write_map(const std::string& name, const MapFixture& map) {
    write_map(name, map_file_bytes(map));
}

void MapWorld::write_map(const std::string& name, const std::vector<unsigned char>& bytes) {
    world().write("maps\\" + name, bytes);
}

std::vector<unsigned char> MapWorld::read(const std::string& path) const {
    return const_cast<MapWorld*>(this)->world().read(path);
}

bool MapWorld::exists(const std::string& path) const {
    std::string native = const_cast<MapWorld*>(this)->world().folder().at("data/" + path);
    // The data paths use '\', which the host's file system may not take as a separator.
    for (char& c : native) c = c == '\\' ? '/' : c;
    return std::filesystem::exists(native);
}

int MapWorld::read_map(const std::string& name) {
    File* file = db_open(("maps\\" + name).c_str(), "rb");
    // The reader is called even when the file did not open, so its own answer to a null file is
    // what the test sees.
    const int result = map_read_file(file);
    if (file != nullptr) db_close(file);
    return result;
}

std::vector<unsigned char> MapWorld::written() {
    File* file = db_open(".\\data\\written.bin", "wb");
    if (file == nullptr) return {};
    const int result = map_write_file(file);
    // Closed before reading back, so that buffered bytes are in the file. The world's folder is
    // the working folder, so read finds the same file.
    db_close(file);
    if (result != 0) return {};
    return read("written.bin");
}

std::string map_table_text(int count, const std::vector<MapTableRow>& rows) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        std::string name = "map" + std::to_string(i);
        bool saved = true;
        // The last row with a matching index wins, and rows outside 0 to count - 1 have no effect.
        // Only the section number is padded: map 7 gives "[Map 007]", "Map 7" and "map7".
        for (const MapTableRow& row : rows) {
            if (row.index == i) {
                name = row.map_name;
                saved = row.saved;
            }
        }
        char section[32];
        std::snprintf(section, sizeof section, "[Map %03d]\r\n", i);
        text += section;
        text += "lookup_name=Map " + std::to_string(i) + "\r\n";
        text += "map_name=" + name + "\r\n";
        text += std::string("saved=") + (saved ? "yes" : "no") + "\r\n\r\n";
    }
    return text;
}
