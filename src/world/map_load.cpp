// The running map: its elevation and arrival point, emptying it, putting the
// player into it, its background work, choosing the file a map is loaded from
// (its saved state when there is one) and ageing the critters of a map the
// player comes back to.
#include <cctype>
#include <cstring>
#include <string>

#include "game/game.h"
#include "game/gmouse.h"
#include "platform/files/db.h"
#include "platform/ui/input.h"
#include "platform/files/os_path.h"
#include "platform/memory/debug.h"
#include "platform/memory/memory.h"
#include "rules/critter.h"
#include "rules/item.h"
#include "rules/party_member.h"
#include "rules/roll.h"
#include "screens/worldmap.h"
#include "screens/worldmap_query.h"
#include "script/scripts.h"
#include "world/anim.h"
#include "world/art.h"
#include "world/door.h"
#include "world/map.h"
#include "world/map_internal.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/text_object.h"
#include "world/tile.h"

namespace {

// Shared by the arrival functions below. The value -1 marks a field as unset, so real tiles and
// elevations have to be 0 or more.
MapArrival arrival = {-1, -1, -1};
bool background_running = true;

// Ticks in an hour and a day of game time.
constexpr int32_t kTicksPerHour = 36000;
// 24 hours of 36000 ticks.
constexpr int32_t kTicksPerDay = 864000;
// Ageing: critters the hours do not touch, and the remains left by the dead.
constexpr int kKillTypeNoAgeing = 10;
constexpr int32_t kCritterFlagNoAgeing = 0x200;
// Critters whose belongings go with their bodies.
constexpr int32_t kCritterFlagKeepsItems = 0x40;
constexpr Pid kPidRemains = 0x05000004;
constexpr Pid kPidDebris = 0x0500000B;
constexpr int32_t kCombatStateKeptWhileAway = 0x4;

// Bits 16 to 23 of the fid. For 0x01243005 this gives 0x24, while fid_weapon takes bits 12 to 15
// and gives 3.
int fid_animation(Fid fid) {
    return (fid >> 16) & 0xFF;
}

int fid_weapon(Fid fid) {
    return (fid >> 12) & 0xF;
}

// The cast to unsigned char is needed because toupper is undefined for negative values, which a
// plain char above 127 can be.
std::string upper(const char* name) {
    std::string out(name);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The name with ".SAV" in place of its extension.
std::string saved_name(const std::string& name) {
    // Searching from the end changes just the last extension: "A.B.MAP" becomes "A.B.SAV". A name
    // without a dot gets ".SAV" appended.
    const size_t dot = name.rfind('.');
    return (dot == std::string::npos ? name : name.substr(0, dot)) + ".SAV";
}

// Asks for the size merely to learn whether the file can be found; the size itself is dropped.
bool data_file_exists(const std::string& path) {
    int32_t size = 0;
    return db_file_size(path.c_str(), &size) == 0;
}

// Gives back the result of map_read_file, or -1 when the file does not open. The file is closed
// whether or not the reading succeeded.
int read_map_file(const std::string& path) {
    File* file = db_open(path.c_str(), "rb");
    if (file == nullptr) return -1;
    const int result = map_read_file(file);
    db_close(file);
    return result;
}

// Loads a saved state and ages it by the time that has passed. 0; -1 when it
// does not load; -2 when the ageing failed.
int load_saved_state(const std::string& sav) {
    debug_printf("\nMAP: Loading SAVED map.");
    const int result = read_map_file("maps\\" + sav);
    if (result != 0) return -1;
    const MapHeader& header = *map_header();
    // The header now holds the time stored with the saved state. If the game clock stands before
    // that time, nothing has passed for this map, and both the locks and the critters are left as
    // they were saved.
    if (scr_time_ticks() >= header.time) {
        // Jammed locks come free after a day away.
        if (int64_t{scr_time_ticks()} - header.time >= kTicksPerDay) obj_unjam_all_locks();
        if (wmMapDeadBodiesAge() && map_age_critters() == -1) {
            debug_printf("\nError: Critter aging failed on map load!");
            return -2;
        }
    }
    // A map that may not be kept loses its saved state once it has been read, so the next visit
    // finds no .SAV and starts from the .MAP file.
    if (!wmCurMapIsSaveable()) {
        debug_printf("\nDestroying RANDOM encounter map.");
        map_remove_saved_state(header.name);
    }
    return 0;
}

// The remains frame of a dead critter (r random 0..3).
int remains_frame(Object* critter, int r) {
    // The size test comes first, so a multihex critter takes frames from 6 on whatever its kind.
    // With r = 2 the results are 8 for multihex, 2 for kinds 7 and 12, and 5 for the rest.
    if (critter->flags & OBJECT_MULTIHEX) return r + 6;
    const int kind = critter_kill_kind(critter);
    if (kind == 7 || kind == 12) return r;
    return r + 3;
}

// Either the kill kind or the prototype flag is enough to exempt a critter. map_age_critters asks
// this twice: before healing the living and before replacing the dead.
bool ages_at_all(Object* critter) {
    return critter_kill_kind(critter) != kKillTypeNoAgeing &&
           critter_proto_flag(critter->pid, kCritterFlagNoAgeing) == 0;
}

}  // namespace

// ---------------------------------------------------------------- arrival and elevation

MapArrival map_arrival() {
    return arrival;
}

void map_take_entry_as_arrival() {
    // Tile and elevation must both be set for the arrival to stand. If one of them is -1, all
    // three fields are overwritten from the header, the rotation included.
    if (arrival.tile != -1 && arrival.elevation != -1) return;
    const MapHeader& header = *map_header();
    arrival = {header.entry_elevation, header.entry_tile, header.entry_rotation};
}

void map_clear_arrival() {
    arrival = {-1, -1, -1};
}

// Stores the values unchecked and returns 0 in every case. The order is elevation, tile, rotation,
// whereas map_set_start_position takes the tile first.
int map_set_arrival(int32_t elevation, int32_t tile, int32_t rotation) {
    arrival = {elevation, tile, rotation};
    return 0;
}

// Changes the entry point in the map header, not the pending arrival. It takes effect through
// map_take_entry_as_arrival, and map_place_player reads its rotation.
void map_set_start_position(int32_t tile, int32_t elevation, int32_t rotation) {
    MapHeader& header = *map_header();
    header.entry_tile = tile;
    header.entry_elevation = elevation;
    header.entry_rotation = rotation;
}

// An elevation outside 0 to kElevationCount - 1 returns -1 before anything is touched. A busy
// cursor is left alone; otherwise the hex cursor is hidden during the change and comes back at the
// end if it was showing before.
int map_set_elevation(int32_t elevation) {
    if (elevation < 0 || elevation >= kElevationCount) return -1;
    const bool busy_cursor = gmouse_get_cursor() == kCursorBusy;
    bool hex_cursor_shown = false;
    if (!busy_cursor) {
        hex_cursor_shown = gmouse_hex_cursor_is_shown();
        gmouse_hex_cursor_hide();
        gmouse_set_cursor(kCursorMap);
    }
    // Must come before the assignment below, since it compares the new elevation with the one
    // being left.
    if (elevation != map_elevation) wmMapSetEntranceState(map_header()->number, elevation, 1);
    map_elevation = elevation;
    if (obj_dude != nullptr) {
        anim_clear(obj_dude);
        anim_set_stand_frame(obj_dude, obj_dude->rotation, -1);
    }
    partyMemberPlaceNearPlayer();
    // Runs after the player and the party have been dealt with, so the map scripts see the new
    // elevation with everyone in place. A map without a script skips this.
    if (scr_map_sid() != -1) scr_exec_map_update();
    if (hex_cursor_shown) gmouse_hex_cursor_show();
    return 0;
}

// ---------------------------------------------------------------- emptying, the player

void map_clear_to_empty() {
    map_elevation = 0;
    tile_set_center(kMapDefaultTile, kTileCenterIgnoreLimits);
    MapHeader& header = *map_header();
    header.entry_elevation = 0;
    header.entry_rotation = 0;
    header.local_var_count = 0;
    header.version = kMapVersion;
    header.name[0] = '\0';
    header.entry_tile = kMapDefaultTile;
    *map_pending_transition() = MapTransition{0, 0, 0, 0};
    // The header fields are reset before this point because map_place_player, further down, reads
    // the entry rotation. The redraw comes last so that it shows the emptied map.
    obj_remove_all();
    // The player stands where an empty map puts it, not where the last map did.
    if (obj_dude != nullptr) obj_move_to_tile(obj_dude, kMapDefaultTile, 0, nullptr);
    map_free_vars();
    map_empty_squares();
    map_place_player();
    tile_redraw_all();
}

// Does nothing without a player. A player who already has a tile keeps it and its rotation; one
// with tile -1 goes to the centre of the view, facing the way the header's entry point says.
void map_place_player() {
    if (obj_dude == nullptr) return;
    obj_clear_visited();
    // A player caught in some other animation is put back to animation 0. The new fid keeps the
    // low 12 bits and the weapon bits of the old one.
    if (fid_animation(obj_dude->fid) != 0) {
        obj_set_current_frame(obj_dude, 0, nullptr);
        obj_set_fid(obj_dude,
                    art_fid_make(kArtCritters, obj_dude->fid & 0xFFF, 0, fid_weapon(obj_dude->fid), 0),
                    nullptr);
    }
    if (obj_dude->tile == -1) {
        obj_move_to_tile(obj_dude, tile_center_tile, map_elevation, nullptr);
        obj_set_rotation(obj_dude, map_header()->entry_rotation, nullptr);
    }
    obj_set_light_params(obj_dude, 4, 0x10000, nullptr);
    obj_dude->flags |= OBJECT_NO_SAVE;
    anim_set_stand_frame(obj_dude, obj_dude->rotation, -1);
    partyMemberPlaceNearPlayer();
    gmouse_reset_hex_outline();
    gmouse_hex_cursor_show();
}

// ---------------------------------------------------------------- background work

bool map_pause_background() {
    if (!background_running) return false;
    scr_critter_procs_off();
    task_remove(anim_idle_tick);
    task_remove(anim_tick);
    gmouse_disable(0);
    text_object_disable();
    background_running = false;
    return true;
}

// Undoes the steps of map_pause_background in reverse order, and does nothing when the work is
// already running.
void map_resume_background() {
    if (background_running) return;
    text_object_enable();
    // While the game interface is disabled the mouse stays off, even though the other work
    // resumes.
    if (!game_ui_is_disabled()) gmouse_enable();
    task_add(anim_tick);
    task_add(anim_idle_tick);
    scr_critter_procs_on();
    background_running = true;
}

bool map_background_paused() {
    return !background_running;
}

// ---------------------------------------------------------------- loading

int map_load_by_name(const char* name) {
    if (name == nullptr) return -1;
    const std::string map = upper(name);
    if (map.size() > static_cast<size_t>(kMapNameBytes)) {
        debug_printf("\nError: map name too long: %s", map.c_str());
        return -1;
    }
    if (map.find(".MAP") != std::string::npos) {
        const std::string sav = saved_name(map);
        if (data_file_exists("maps\\" + sav)) {
            const int saved = load_saved_state(sav);
            wmMapMusicStart();
            if (saved == 0) return 0;
        }
    }
    // A leading backslash means the name already carries its own path, so "maps\" is not put in
    // front.
    const int result = read_map_file(map[0] == '\\' ? map : "maps\\" + map);
    if (result == 0) {
        // strncpy writes no terminator when the name fills all kMapNameBytes, hence the explicit
        // one on the next line. The name array must hold kMapNameBytes + 1 characters.
        std::strncpy(map_header()->name, map.c_str(), kMapNameBytes);
        map_header()->name[kMapNameBytes] = '\0';
        if (obj_dude != nullptr) obj_dude->data.critter.who_hit_me = nullptr;
    }
    return result;
}

// Loads the saved state or nothing: there is no fallback to the map file, and the music is left
// alone. Both failure codes of load_saved_state become -1.
int map_load_saved_copy(const char* name) {
    if (name == nullptr) return -1;
    const std::string sav = saved_name(upper(name));
    if (sav.size() > static_cast<size_t>(kMapNameBytes)) return -1;
    return load_saved_state(sav) == 0 ? 0 : -1;
}

int map_load_by_number(int32_t map) {
    const int32_t sid = scr_map_sid();
    // Done before loading, while the script of the map being left is still the current one; it
    // receives the number of the map to come.
    if (sid != -1) scr_set_fixed_param(sid, map);
    char name[kWmMapNameSize];
    if (wmMapFileName(map, name, sizeof name) == -1) return -1;
    const int result = map_load_by_name(name);
    // map_load_by_name starts the music just on its saved-state path, so this call covers maps
    // read from their .MAP file.
    wmMapMusicStart();
    return result;
}

// ---------------------------------------------------------------- ageing

int map_age_critters() {
    const MapHeader& header = *map_header();
    // Whole hours only: 50000 ticks count as 1, and anything under 36000 leaves the map untouched.
    const int32_t hours = (scr_time_ticks() - header.time) / kTicksPerHour;
    if (hours == 0) return 0;

    for (Object* obj = obj_iter_all_first(); obj != nullptr; obj = obj_iter_all_next()) {
        if (!critter_is_critter(obj) || obj == obj_dude || partyMemberIsMember(obj) ||
            critter_is_slain(obj)) {
            continue;
        }
        // Clears every combat state bit but 0x4, so 0x7 becomes 0x4. This also applies to critters
        // that do not heal.
        obj->data.critter.combat_state &= kCombatStateKeptWhileAway;
        if (ages_at_all(obj)) critter_heal_hours(obj, hours);
    }

    int mode = 0;
    // Up to 144 hours the bodies stay. From 145 to 336 the dead are replaced, and from 337 on old
    // debris is cleared as well.
    if (hours > 14 * 24) {
        mode = 2;
    } else if (hours > 6 * 24) {
        mode = 1;
    } else {
        return 0;
    }

    int32_t capacity = 100;
    int32_t count = 0;
    auto** collected =
        static_cast<Object**>(internal_malloc(capacity * static_cast<int32_t>(sizeof(Object*))));
    if (collected == nullptr) {
        debug_printf("\nError: Out of Memory!");
        return -1;
    }
    // Objects are gathered first and changed afterwards, so that nothing is created or destroyed
    // in the middle of this walk over the object list.
    for (Object* obj = obj_iter_all_first(); obj != nullptr; obj = obj_iter_all_next()) {
        const bool remains = critter_is_critter(obj) && obj != obj_dude && critter_is_slain(obj) &&
                             ages_at_all(obj);
        const bool debris = mode == 2 && obj->pid == kPidDebris;
        if (!remains && !debris) continue;
        if (count == capacity) {
            // The result goes into its own variable so that the old array can still be freed when
            // growing fails. Capacity doubles from 100 to 200, 400 and so on.
            auto** grown = static_cast<Object**>(mem_realloc(
                collected, 2 * capacity * static_cast<int32_t>(sizeof(Object*))));
            if (grown == nullptr) {
                mem_free(collected);
                debug_printf("\nError: Out of Memory!");
                return -1;
            }
            collected = grown;
            capacity *= 2;
        }
        collected[count++] = obj;
    }

    int result = 0;
    for (int32_t i = 0; i < count; ++i) {
        Object* obj = collected[i];
        // Debris leaves nothing behind; it is just destroyed in the last loop.
        if (!critter_is_critter(obj)) continue;
        // What the dead carried stays on the ground where they lay, unless
        // their kind takes it with the body.
        if (critter_proto_flag(obj->pid, kCritterFlagKeepsItems) == 0) item_drop_all(obj, obj->tile);
        Object* remains = nullptr;
        if (obj_create_from_pid(&remains, kPidRemains) == -1) {
            result = -1;
            break;
        }
        // The body's tile and elevation are read here, so the body must still exist. That is why
        // destruction waits for a loop of its own.
        obj_move_to_tile(remains, obj->tile, obj->elevation, nullptr);
        obj_set_current_frame(remains, remains_frame(obj, roll_random(4)), nullptr);
    }
    for (int32_t i = 0; i < count; ++i) {
        // Animations are cleared before the object goes, so that none is left working on a
        // destroyed object.
        anim_clear(collected[i]);
        obj_destroy(collected[i], nullptr);
    }
    mem_free(collected);
    return result;
}
