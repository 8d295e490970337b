// The map file: reading a whole map into the running game, writing the running
// map back, and its saved state (.SAV) in the patches folder.
//
// A file holds the 236-byte header, the map variables, the local variables of
// the map's scripts, 10000 square words for each elevation that has any, the
// script section and the objects section; every integer is big-endian.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/gmouse.h"
#include "game/gmovie.h"
#include "game/gsound.h"
#include "game/intface.h"
#include "platform/files/config.h"
#include "platform/files/db.h"
#include "platform/files/os_path.h"
#include "platform/memory/debug.h"
#include "platform/ui/window_manager.h"
#include "rules/critter.h"
#include "rules/party_member.h"
#include "screens/automap.h"
#include "screens/worldmap.h"
#include "screens/worldmap_encounter.h"
#include "screens/worldmap_query.h"
#include "script/scripts.h"
#include "world/anim.h"
#include "world/art.h"
#include "world/gconfig.h"
#include "world/light.h"
#include "world/map.h"
#include "world/map_internal.h"
#include "world/object.h"
#include "world/object_action.h"
#include "world/object_io.h"
#include "world/object_place.h"
#include "world/proto.h"
#include "world/queue.h"
#include "world/tile.h"
#include "world/tile_draw.h"

namespace {

constexpr int32_t kEmptySquare = (kSquareEmptyIndex << kSquareRoofShift) | kSquareEmptyIndex;
constexpr const char* kMapVarsMarker = "MAP_GLOBAL_VARS:";
// The hidden misc object that carries the map script.
constexpr int kMapScriptArtIndex = 12;

// Bytes left between the read position and the end of the file; -1 when the
// file cannot tell.
long bytes_left(File* file) {
    const long length = db_filelength(file);
    const long position = db_tell(file);
    if (length < 0 || position < 0 || position > length) return -1;
    return length - position;
}

int read_header(File* file, MapHeader* header) {
    *header = MapHeader{};
    if (db_read_int(file, &header->version) == -1) return -1;
    if (db_read_byte_array(file, reinterpret_cast<uint8_t*>(header->name), kMapNameBytes) == -1) {
        return -1;
    }
    header->name[kMapNameBytes] = '\0';
    int32_t* const words[] = {&header->entry_tile,      &header->entry_elevation,
                              &header->entry_rotation,  &header->local_var_count,
                              &header->script_index,    &header->flags,
                              &header->reserved_one,    &header->map_var_count,
                              &header->number,          &header->time};
    for (int32_t* word : words) {
        if (db_read_int(file, word) == -1) return -1;
    }
    return db_read_int_array(file, header->reserved, kMapReservedWords);
}

int write_header(File* file, const MapHeader& header) {
    if (db_write_int(file, header.version) == -1) return -1;
    // The name field: the name, zero-padded to 16 bytes.
    uint8_t name[kMapNameBytes] = {};
    std::memcpy(name, header.name, std::strlen(header.name));
    if (db_write_byte_array(file, name, kMapNameBytes) == -1) return -1;
    for (int32_t word : {header.entry_tile, header.entry_elevation, header.entry_rotation,
                         header.local_var_count, header.script_index, header.flags,
                         header.reserved_one, header.map_var_count, header.number, header.time}) {
        if (db_write_int(file, word) == -1) return -1;
    }
    return db_write_int_array(file, header.reserved, kMapReservedWords);
}

// Reads count variables into a fresh array (map or local); a count the rest
// of the file cannot hold fails before anything is allocated.
int read_vars(File* file, int32_t count, int (*alloc)(int32_t), int32_t* (*data)()) {
    if (count < 0) count = 0;
    const long left = bytes_left(file);
    if (left < 0 || count > left / static_cast<long>(sizeof(int32_t))) return -1;
    if (alloc(count) == -1) return -1;
    if (count == 0) return 0;
    return db_read_int_array(file, data(), count);
}

// True when the name is empty or a plain name that stays in its folder.
bool name_usable(const char* name) {
    return name[0] == '\0' || os_path_is_safe_name(name);
}

// The name without its extension (".MAP", ".map" or any other).
std::string base_name(const char* name) {
    std::string base(name);
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos) base.erase(dot);
    return base;
}

bool elevation_stored_empty(int elevation) {
    const int32_t* squares = tile_squares(elevation);
    if (squares != nullptr) {
        for (int i = 0; i < kSquareGridSize; ++i) {
            if ((squares[i] & kSquareFloorIndexMask) != kSquareEmptyIndex ||
                ((squares[i] >> kSquareRoofShift) & kSquareFloorIndexMask) != kSquareEmptyIndex) {
                return false;
            }
        }
    }
    for (Object* obj = obj_iter_elev_first(elevation); obj != nullptr; obj = obj_iter_elev_next()) {
        if ((obj->flags & OBJECT_NO_SAVE) == 0) return false;
    }
    return true;
}

// Makes the map script: a record of the map type and the hidden object that
// carries it. 0 or -1.
int create_map_script(bool fresh) {
    Object* holder = nullptr;
    if (obj_create(&holder, art_fid_make(kArtMisc, kMapScriptArtIndex, 0, 0, 0), -1) == -1) {
        return -1;
    }
    holder->flags |= OBJECT_HIDDEN | OBJECT_NO_SAVE | OBJECT_LIGHT_THRU;
    obj_move_to_tile(holder, 1, 0, nullptr);
    if (obj_new_sid_inst(holder, kScriptTypeSystem, map_header()->script_index - 1) == -1) {
        obj_destroy(holder, nullptr);
        return -1;
    }
    ScriptRecord* record = nullptr;
    if (scr_ptr(holder->sid, &record) == -1) return -1;
    record->fixed_param = fresh ? 1 : 0;
    record->flags |= kScriptNoSave;
    scr_set_map_sid(holder->sid);
    exec_script_proc(holder->sid, kProcMapEnter);
    return 0;
}

// Steps 2..13 of a load: the reason of the failure, or null.
const char* read_map(File* file) {
    if (file == nullptr) return "Invalid file handle";
    MapHeader header;
    if (read_header(file, &header) == -1) return "Error reading header";
    if (header.version != kMapVersion && header.version != kMapOldVersion) {
        return "Invalid map version";
    }
    if (!name_usable(header.name) || std::strlen(header.name) == kMapNameBytes) {
        return "Error reading header";
    }
    *map_header() = header;
    MapHeader& current = *map_header();

    map_take_entry_as_arrival();
    obj_remove_all();
    // The critters kept through the emptying: on a fresh map they forget who
    // hit them below (those read from the file come without anyone).
    const bool fresh = (current.flags & kMapSavedState) == 0;
    std::vector<Object*> kept_critters;
    if (fresh) {
        for (Object* obj = obj_iter_all_first(); obj != nullptr; obj = obj_iter_all_next()) {
            if (pid_kind(obj->pid) == kProtoCritter) kept_critters.push_back(obj);
        }
    }
    if (read_vars(file, current.map_var_count, map_vars_alloc, map_var_data) == -1) {
        return "Error loading global vars";
    }
    if (read_vars(file, current.local_var_count, map_local_vars_alloc, map_local_var_data) == -1) {
        return "Error loading local vars";
    }
    if (map_read_squares(file, current.flags) == -1) return "Error loading local vars";
    if (scr_load(file) == -1) return "Error reading scripts";
    if (obj_load_map_objects(file) == -1) return "Error reading objects";

    for (Object* obj : kept_critters) {
        if (obj->data.critter.who_hit_me_pending == -1) obj->data.critter.who_hit_me = nullptr;
    }

    const MapArrival arrival = map_arrival();
    if (map_set_elevation(arrival.elevation) == -1) return "Error setting map elevation";
    if (tile_set_center(arrival.tile, kTileCenterIgnoreLimits) == -1) {
        return "Error setting tile center";
    }
    light_ambient_set(kLightFull, false);
    if (obj_dude != nullptr) {
        obj_move_to_tile(obj_dude, tile_center_tile, map_elevation, nullptr);
        if (arrival.rotation >= 0 && arrival.rotation < kRotationCount) {
            obj_set_rotation(obj_dude, arrival.rotation, nullptr);
        }
    }

    current.number = wmMapIndexByName(current.name);

    if (fresh && current.name[0] != '\0') {
        const std::string path = "maps\\" + base_name(current.name) + ".GAM";
        int32_t count = map_var_count();
        int32_t* vars = map_var_data();
        if (game_load_var_file(path.c_str(), kMapVarsMarker, &count, &vars) == 0) {
            map_vars_adopt(vars, count);
        }
    }

    scr_reenable();
    if (current.script_index > 0) {
        if (create_map_script(fresh) == -1) return "Error creating new map script";
        // A map entered for a random encounter gets its critters now.
        if (wmSetupRandomEncounter() == -1) return "Error Setting up random encounter";
    }
    obj_preload_art(current.flags);
    return nullptr;
}

// The temporary name a state is written to before it replaces the old one.
std::string temporary_name(const std::string& path) {
    return path + ".tmp";
}

// An explicit path below the working folder for the data-file layer.
std::string explicit_path(const std::string& path) {
    if (path.empty() || path[0] == '.' || path[0] == '\\' || path[0] == '/' ||
        (path.size() > 1 && path[1] == ':')) {
        return path;
    }
    return ".\\" + path;
}

// The patches folder that holds the MAPS folder of saved states.
std::string patches_folder() {
    char* folder = nullptr;
    if (!config_get_string(&game_config, "system", "master_patches", &folder) || folder == nullptr ||
        *folder == '\0') {
        return "DATA";
    }
    return folder;
}

// Writes the running map to the state file: a temporary file first, renamed
// over the old state after every write and the close succeeded. 0 or -1.
int write_state(const std::string& path) {
    const std::string temporary = explicit_path(temporary_name(path));
    File* file = db_open(temporary.c_str(), "wb");
    if (file == nullptr) {
        debug_printf("Unable to open %s to write!", path.c_str());
        return -1;
    }
    int result = map_write_file(file);
    if (db_close(file) != 0) result = -1;
    if (result == 0 && os_path_rename(temporary.c_str(), path.c_str()) != 0) result = -1;
    if (result != 0) {
        os_path_remove(temporary.c_str());
        debug_printf("\nError: map_save: %s could not be written; its last state is kept.",
                     path.c_str());
    }
    return result;
}

}  // namespace

void map_remove_saved_state(const char* name) {
    const std::string save_name = base_name(name) + ".SAV";
    if (!os_path_is_safe_name(save_name.c_str())) return;
    os_path_remove((patches_folder() + "\\MAPS\\" + save_name).c_str());
}

int map_read_squares(File* file, int32_t flags) {
    map_empty_squares();
    for (int e = 0; e < kElevationCount; ++e) {
        if (flags & (kMapNoSquares0 << e)) continue;
        int32_t* squares = tile_squares(e);
        if (squares == nullptr || db_read_int_array(file, squares, kSquareGridSize) == -1) {
            return -1;
        }
        for (int i = 0; i < kSquareGridSize; ++i) squares[i] &= ~kSquareRoofHidden;
    }
    return 0;
}

void map_empty_squares() {
    for (int e = 0; e < kElevationCount; ++e) {
        int32_t* squares = tile_squares(e);
        if (squares == nullptr) continue;
        for (int i = 0; i < kSquareGridSize; ++i) squares[i] = kEmptySquare;
    }
}

int map_read_file(File* file) {
    map_save(true);
    gsound_background_play("wind2", 12, 13, 16);
    map_pause_background();
    // Already locked when the map was left through map_save.
    partyMemberPrepLoad();
    gmouse_disable_scrolling();
    const int cursor = gmouse_get_cursor();
    gmouse_set_cursor(kCursorBusy);
    // The busy cursor keeps turning while the file is read.
    db_set_progress_callback(gmouse_bk_process, 32768);
    tile_redraw_off();
    if (map_window != -1) {
        win_fill_rect(map_window, 0, 0, win_get_width(map_window), win_get_height(map_window), 0);
        win_refresh(map_window);
    }
    anim_stop();
    scr_disable();
    scr_set_map_sid(-1);

    const char* reason = read_map(file);
    if (reason != nullptr) {
        debug_printf("%s while loading map.", reason);
        // Scripts may still be off when a step failed before they came back.
        scr_reenable();
        map_clear_to_empty();
    }

    partyMemberRecoverLoad();
    intface_show();
    proto_player_pick_art();
    map_place_player();
    db_set_progress_callback(nullptr, 0);
    map_resume_background();
    gmouse_set_cursor(kCursorBusy);
    if (scr_load_all_scripts() == -1) debug_printf("\n   Error: scr_load_all_scripts failed!");
    scr_exec_map_enter();
    scr_exec_map_update();
    tile_redraw_on();
    const MapTransition* transition = map_pending_transition();
    if (transition->map > 0) {
        if (transition->rotation >= 0 && obj_dude != nullptr) {
            obj_set_rotation(obj_dude, transition->rotation, nullptr);
        }
    } else {
        tile_redraw_all();
    }
    scr_add_time_events();
    const int ambient = gsound_map_ambient_start();
    wmMapMarkAreaVisited(map_header()->number);
    wmMapSetEntranceState(map_header()->number, map_elevation, 1);
    wmAreaSwapOnLoad();
    if (!game_ui_is_disabled()) gmouse_enable_scrolling();
    gmouse_set_cursor(cursor);
    gmovie_fade_in_after_play();

    map_clear_arrival();
    map_header()->version = kMapVersion;
    return reason != nullptr || ambient == -1 ? -1 : 0;
}

int map_write_file(File* file) {
    if (file == nullptr) return -1;
    scr_disable();
    MapHeader& header = *map_header();
    for (int e = 0; e < kElevationCount; ++e) {
        if (elevation_stored_empty(e)) {
            header.flags |= kMapNoSquares0 << e;
        } else {
            header.flags &= ~(kMapNoSquares0 << e);
        }
    }
    header.local_var_count = map_local_var_count();
    header.map_var_count = map_var_count();
    header.reserved_one = 1;

    int result = write_header(file, header);
    if (result == 0 && header.map_var_count > 0) {
        result = db_write_int_array(file, map_var_data(), header.map_var_count);
    }
    if (result == 0 && header.local_var_count > 0) {
        result = db_write_int_array(file, map_local_var_data(), header.local_var_count);
    }
    for (int e = 0; e < kElevationCount && result == 0; ++e) {
        if (header.flags & (kMapNoSquares0 << e)) continue;
        const int32_t* squares = tile_squares(e);
        if (squares != nullptr) {
            result = db_write_int_array(file, squares, kSquareGridSize);
        } else {
            // No grid: every square of a stored elevation is empty.
            for (int i = 0; i < kSquareGridSize && result == 0; ++i) {
                result = db_write_int(file, kEmptySquare);
            }
        }
    }
    if (result == 0 && scr_save(file) == -1) {
        debug_printf("Error saving scripts in %s", header.name);
        result = -1;
    }
    if (result == 0 && obj_save_map_objects(file) == -1) {
        debug_printf("Error saving objects in %s", header.name);
        result = -1;
    }
    scr_reenable();
    return result;
}

int map_save(bool leaving) {
    MapHeader& header = *map_header();
    if (header.name[0] == '\0') return 0;
    anim_stop();
    partyMemberSaveProtos();

    if (leaving) {
        queue_leaving_map();
        // The party is set into its stand pose on its own tiles: a player
        // standing on the exit grid he leaves by would ask again for the
        // change being made, and the next map would follow it at once.
        const MapTransition asked = *map_pending_transition();
        partyMemberPrepLoad();
        *map_pending_transition() = asked;
        partyMemberPrepItemSaveAll();
        scr_exec_map_exit();
        scr_add_time_events();
        obj_show_dude_roof();
    }
    header.flags |= kMapSavedState;
    header.time = scr_time_ticks();

    if (leaving && !wmCurMapIsSaveable()) {
        debug_printf("\nNot saving RANDOM encounter map.");
        map_remove_saved_state(header.name);
        return 0;
    }

    debug_printf("\n Saving \".SAV\" map.");
    const std::string save_name = base_name(header.name) + ".SAV";
    int result = -1;
    if (base_name(header.name).empty()) {
        debug_printf("\nError: map_save: map header corrupt!");
    } else if (!os_path_is_safe_name(save_name.c_str())) {
        debug_printf("Unable to open %s to write!", save_name.c_str());
    } else {
        const std::string folder = patches_folder();
        os_path_make_folders((folder + "\\MAPS").c_str());
        result = write_state(folder + "\\MAPS\\" + save_name);
        if (result == 0) {
            debug_printf("%s saved.", save_name.c_str());
            // The seen walls and scenery of this elevation go into the
            // automap database beside the map's state.
            automap_tbx_save();
        }
    }

    if (leaving) {
        header.name[0] = '\0';
        obj_remove_all();
        proto_remove_all();
        map_empty_squares();
        scr_add_time_events();
    }
    return result;
}
