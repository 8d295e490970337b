// The script manager's side of game objects: object ids, the object of a
// running program, spatial triggers, explosion damage, the elevator request
// and the game's global variables in saves.
#include <vector>

#include "game/game.h"
#include "platform/files/db.h"
#include "platform/memory/debug.h"
#include "platform/memory/memory.h"
#include "script/obj_ref.h"
#include "script/scripts.h"
#include "script/scripts_internal.h"
#include "world/art.h"
#include "world/object_action.h"
#include "world/object_place.h"
#include "world/proto.h"
#include "world/object.h"
#include "world/tile.h"

namespace {

// new_obj_id reports an id from this value up on the debug output, but hands it out all the same.
constexpr int32_t kPlayerIdRange = 18000;
constexpr Pid kPidElevatorMarker = 0x200050D;
constexpr int kElevatorKindLast = 23;

// Walks all objects for one id, so each candidate that new_obj_id tries costs a full pass.
bool id_taken(int32_t id) {
    for (Object* obj = obj_iter_all_first(); obj != nullptr; obj = obj_iter_all_next()) {
        if (obj->id == id) return true;
    }
    return false;
}

// The low 26 bits of a tile word hold the tile, the top three the elevation: tile 20100 on
// elevation 1 is 0x20004E84, and masking gives back 0x4E84 = 20100.
int tile_of_word(int32_t tile_word) {
    return tile_word & 0x3FFFFFF;
}

// The cast to unsigned keeps the shift from copying the sign bit: a word of -1 gives 7, not -1.
int elevation_of_word(int32_t tile_word) {
    return static_cast<int>(static_cast<uint32_t>(tile_word) >> 29);
}

// The sids of a type's records, in list order.
std::vector<int32_t> sids_of_type(int type) {
    // A copy of the sids, because the caller runs procedures while it goes through them and the
    // blocks may change under it. Each sid must be looked up again before use.
    std::vector<int32_t> sids;
    for (ScriptBlock* block = scr_type_list(type)->first; block != nullptr; block = block->next) {
        for (int i = 0; i < block->count; ++i) sids.push_back(block->records[i].sid);
    }
    return sids;
}

}  // namespace

// Counts up from the last id handed out until no object carries the candidate. With the counter at
// 4 and ids 5 and 6 in use, it returns 7 and keeps 7, so the next search starts at 8 even if the
// caller has not stored the id yet.
int32_t new_obj_id() {
    int32_t candidate = g_scr.object_id_counter;
    do {
        // The limit is tested before adding, since INT32_MAX + 1 would overflow; the search goes
        // on from 4 instead.
        candidate = candidate == INT32_MAX ? 4 : candidate + 1;
    } while (id_taken(candidate));
    g_scr.object_id_counter = candidate;
    if (candidate >= kPlayerIdRange) debug_printf("\n    ERROR: new_obj_id() !!!! Picked PLAYER ID!!!!");
    return candidate;
}

// Goes from program to sid to record to the record's object. Null means that no record was found,
// that the object is gone and the script is not spatial, or that no marker could be made.
Object* scr_find_obj_from_program(ScriptProgram* program) {
    int32_t sid = scr_find_sid_from_program(program);
    ScriptRecord* record = nullptr;
    if (scr_ptr(sid, &record) == -1) return nullptr;
    Object* self = scr_obj_deref(record->self);
    if (self != nullptr) return self;
    // The top byte of a sid is its type.
    if ((static_cast<uint32_t>(sid) >> 24) != kScriptTypeSpatial) return nullptr;
    // A spatial script without an object gets a hidden marker on its tile.
    Object* marker = nullptr;
    // Made before the record is touched, so a failure here leaves the record as it was.
    if (obj_create(&marker, art_fid_make(kArtInterface, 3, 0, 0, 0), -1) == -1) return nullptr;
    // scr_check_spatial_triggers turns away objects with either flag, so the marker cannot set off
    // a trigger, its own included.
    marker->flags |= OBJECT_HIDDEN | OBJECT_FLAT;
    marker->sid = sid;
    int32_t id = new_obj_id();
    marker->id = id;
    record->owner_id = id;
    // With the reference kept, the next call finds this marker through record->self and makes no
    // second one.
    record->self = scr_obj_ref(marker);
    // A record without a valid tile leaves its marker off the map.
    obj_move_to_tile(marker, tile_of_word(record->tile_word), elevation_of_word(record->tile_word), nullptr);
    return marker;
}

// ---------------------------------------------------------------- spatial triggers

bool scr_check_spatial_triggers(Object* object, int tile, int elevation) {
    // True from this function means that the check was made, not that a trigger was hit; the early
    // returns give false.
    if (object == nullptr) return false;
    if ((object->flags & (OBJECT_HIDDEN | OBJECT_FLAT)) != 0) return false;
    // A tile of -1 is refused here along with 0 to 9. A step taken inside a spatial procedure also
    // ends here, as the triggers are then off.
    if (tile < 10 || !scr_spatial_triggers_enabled()) return false;
    // Paired with the call at the end; a return added in between would leave the triggers off for
    // good.
    scr_spatial_triggers_off();
    // The hits first: a spatial procedure may make, move or remove records.
    static std::vector<int32_t> hits;
    // The list is static and keeps its storage from step to step, so the sids of the last check
    // have to go first.
    hits.clear();
    int32_t exact = static_cast<int32_t>((static_cast<uint32_t>(elevation) << 29) | static_cast<uint32_t>(tile));
    // The records scr_spatial_first and scr_spatial_next give, walked here
    // directly: this runs for every step of every object.
    for (ScriptBlock* block = scr_type_list(kScriptTypeSpatial)->first; block != nullptr; block = block->next) {
        for (int i = 0; i < block->count; ++i) {
            const ScriptRecord& record = block->records[i];
            if ((record.flags & kScriptNoSpatial) != 0 || record.tile_word == -1) continue;
            if (elevation_of_word(record.tile_word) != elevation) continue;
            // A radius of 0 needs the very same word; a radius of 2 also takes tiles at distance 1
            // and 2.
            if (record.tile_word == exact ||
                (record.radius != 0 && tile_hex_distance(tile_of_word(record.tile_word), tile) <= record.radius)) {
                hits.push_back(record.sid);
            }
        }
    }
    int32_t source = hits.empty() ? 0 : scr_obj_ref(object);
    // Triggers stay off while the procedures run, so no nested check uses
    // the list.
    for (int32_t sid : hits) {
        ScriptRecord* record = nullptr;
        // A procedure run for an earlier hit may have removed this record.
        if (scr_ptr(sid, &record) == -1) continue;
        record->source = source;
        // run_loaded replaces a target of 0 with the script's own object.
        record->target = 0;
        exec_script_proc(sid, kProcSpatial);
    }
    scr_spatial_triggers_on();
    return true;
}

// ---------------------------------------------------------------- explosion damage

int scr_explosion_damage(Object* object, int tile, int radius, int elevation) {
    if (scr_type_list(kScriptTypeItem)->first == nullptr && scr_type_list(kScriptTypeSpatial)->first == nullptr) {
        return 0;
    }
    // Covers the start procedures run while collecting as well as the damage procedures, and is
    // undone once at the end.
    scr_spatial_triggers_off();
    std::vector<int32_t> hit;
    for (int32_t sid : sids_of_type(kScriptTypeItem)) {
        ScriptRecord* record = nullptr;
        if (scr_ptr(sid, &record) == -1) continue;
        // Without this run an unloaded script would show an empty table and be passed over as
        // having no damage procedure.
        if ((record->flags & kScriptLoaded) == 0) {
            // Its procedure table is filled by its first run.
            exec_script_proc(sid, kProcStart);
            if (scr_ptr(sid, &record) == -1) continue;
        }
        if (record->procs[kProcDamage] == 0) continue;
        Object* self = scr_obj_deref(record->self);
        if (self == nullptr || self->elevation != elevation) continue;
        if (tile_hex_distance(self->tile, tile) > radius) continue;
        // Only noted here: the damage procedures run after both searches, so what they move or
        // remove cannot change who counts as hit.
        hit.push_back(sid);
    }
    // A spatial script may have no object, so its place comes from the tile word, and its
    // procedure table is taken as it stands.
    for (int32_t sid : sids_of_type(kScriptTypeSpatial)) {
        ScriptRecord* record = nullptr;
        if (scr_ptr(sid, &record) == -1) continue;
        if (record->procs[kProcDamage] == 0) continue;
        if (elevation_of_word(record->tile_word) != elevation) continue;
        if (tile_hex_distance(tile_of_word(record->tile_word), tile) > radius) continue;
        hit.push_back(sid);
    }
    int32_t target = scr_obj_ref(object);
    for (int32_t sid : hit) {
        ScriptRecord* record = nullptr;
        if (scr_ptr(sid, &record) == -1) continue;
        record->fixed_param = 20;
        record->source = 0;
        record->target = target;
        exec_script_proc(sid, kProcDamage);
    }
    scr_spatial_triggers_on();
    return 0;
}

// ---------------------------------------------------------------- elevator request

int scripts_request_elevator(Object* object, int kind) {
    if (object == nullptr || object->tile == -1) {
        debug_printf("\nError: scripts_request_elevator! Bad tile num");
        return -1;
    }
    int elevation = object->elevation;
    // Without a marker nearby, the caller's kind and the object's own elevation are used.
    int32_t level = elevation;
    bool found = false;
    // Start of a block of ten rows by ten columns around the object: from tile 20100 the first row
    // is 19095 to 19104.
    int32_t first = object->tile - 1005;
    for (int row = 0; row < 10 && !found; ++row) {
        for (int column = 0; column < 10 && !found; ++column) {
            int32_t tile = first + row * kTileGridWidth + column;
            // Near the edges of the grid part of the block falls outside the tile numbers.
            if (tile < 0 || tile >= kTileGridSize) continue;
            for (Object* obj = obj_iter_elev_first(elevation); obj != nullptr; obj = obj_iter_elev_next()) {
                if (obj->tile == tile && obj->pid == kPidElevatorMarker) {
                    // The marker overrules the caller's kind. The first one in row and column
                    // order wins, which need not be the nearest.
                    kind = obj->data.elevator.type;
                    level = obj->data.elevator.level;
                    found = true;
                    break;
                }
            }
        }
    }
    // The elevator panel knows kinds 0..23 only.
    if (kind < 0 || kind > kElevatorKindLast) return -1;
    // The kind was checked after the search, so a marker can supply a valid one. This only posts
    // the request; the ride comes when the requests are processed.
    scr_request_elevator_store(kind, level);
    return 0;
}

// ---------------------------------------------------------------- global variables

int scr_save_global_vars(File* file) {
    return db_write_int_array(file, game_global_vars(), game_global_var_count());
}

// Reads straight into the live variables. The number comes from the game, not from the file, so
// both must agree on it.
int scr_load_global_vars(File* file) {
    return db_read_int_array(file, game_global_vars(), game_global_var_count());
}

// Reads the variables into a scratch array and drops them: the file position moves past the
// section while the live values stay.
int scr_skip_global_vars(File* file) {
    int32_t count = game_global_var_count();
    if (count <= 0) return 0;
    auto* room = static_cast<int32_t*>(internal_malloc(count * static_cast<int32_t>(sizeof(int32_t))));
    if (room == nullptr) return -1;
    int result = db_read_int_array(file, room, count);
    mem_free(room);
    return result;
}

// ---------------------------------------------------------------- the player's script

int scr_clear_dude_script() {
    if (obj_dude == nullptr) {
        debug_printf("\nError in scr_clear_dude_script: obj_dude uninitialized!");
        return -1;
    }
    if (obj_dude->sid != -1) {
        ScriptRecord* record = nullptr;
        // Takes off the marks that scr_set_dude_script put on, before the record goes to
        // scr_remove.
        if (scr_ptr(obj_dude->sid, &record) != -1) record->flags &= ~(kScriptNoSave | kScriptNoRemove);
        scr_remove(obj_dude->sid);
        // With -1 stored, a second call finds nothing to remove.
        obj_dude->sid = -1;
    }
    return 0;
}

// Drops the old script first, so a failure in the later steps leaves the player without it.
int scr_set_dude_script() {
    // Without a player the clearing below would fail first and say so in
    // its own words.
    if (obj_dude == nullptr) {
        debug_printf("Error in scr_set_dude_script: obj_dude uninitialized!");
        return -1;
    }
    if (scr_clear_dude_script() == -1) return -1;
    Proto* proto = nullptr;
    if (proto_ptr(kPidPlayer, &proto) == -1) {
        debug_printf("Error in scr_set_dude_script: can't find obj_dude proto!");
        return -1;
    }
    // A sid of critter type with index 0, set in the prototype before obj_new_sid gives the player
    // a record.
    proto->common.sid = kScriptTypeCritter << 24;
    obj_new_sid(obj_dude, &obj_dude->sid);
    ScriptRecord* record = nullptr;
    if (scr_ptr(obj_dude->sid, &record) == -1) {
        debug_printf("Error in scr_set_dude_script: can't find obj_dude script!");
        return -1;
    }
    // kScriptNoSave makes scr_save leave this record out of the map's script section.
    record->flags |= kScriptNoSave | kScriptNoRemove;
    return 0;
}
