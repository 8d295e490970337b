#include "world/object_io.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/files/byte_order.h"
#include "platform/files/db.h"
#include "platform/memory/cache.h"
#include "platform/memory/debug.h"
#include "platform/memory/memory.h"
#include "rules/combat.h"
#include "screens/inven.h"
#include "script/obj_ref.h"
#include "script/scripts.h"
#include "world/gconfig.h"
#include "world/light.h"
#include "world/map.h"
#include "world/object_place.h"
#include "world/tile.h"

namespace {

constexpr int32_t kUnsetWord = static_cast<int32_t>(0xCCCCCCCC);
// The largest pixel offset the reader takes: far more than any picture is
// shifted by (the whole map is some 10,000 pixels across).
constexpr int32_t kMaxPixelOffset = 1 << 16;

// The art preload list of the last map read.
Fid* preload = nullptr;
int preload_count = 0;    // different ids on the list
int preload_objects = 0;  // objects read; the capacity is the file's total
int preload_capacity = 0;

// Valid while a map's objects are being read.
bool reading_map = false;
bool fix_map_inventory = false;
int violence_cache = -1;  // -1: not cached

// Where the file being read ends (-1 unknown), and how deep the inventory
// being read lies.
long file_end = -1;
int depth = 0;

// While a map's objects are read, their file is read a block at a time and
// the words are taken from the block: no call into the file layer per word,
// and the read position is known without asking the file.
constexpr size_t kBlockBytes = 64 * 1024;
struct BlockRead {
    File* file = nullptr;  // the file read this way; null: none
    std::vector<uint8_t> bytes;
    size_t at = 0;      // the next byte to take
    long position = 0;  // the file position of bytes[at]
};
BlockRead block;

// Starts block reading of the file at its read position; false when the
// position is unknown (the file is then read word by word).
bool block_start(File* file) {
    const long position = db_tell(file);
    if (position < 0 || file_end < 0) return false;
    block.file = file;
    block.bytes.clear();
    block.at = 0;
    block.position = position;
    return true;
}

// Ends block reading; the file's read position is put back after the last
// byte taken when more had been read.
void block_end() {
    if (block.file == nullptr) return;
    if (block.at < block.bytes.size()) db_seek(block.file, block.position, SEEK_SET);
    block.file = nullptr;
    std::vector<uint8_t>().swap(block.bytes);
    block.at = 0;
}

// The bytes of the block not taken yet, after reading more when fewer than
// need are there (never beyond the end of the file).
size_t block_ready(size_t need) {
    size_t have = block.bytes.size() - block.at;
    if (have >= need) return have;
    const long beyond = block.position + static_cast<long>(have);
    if (beyond >= file_end) return have;
    if (have > 0) std::memmove(block.bytes.data(), block.bytes.data() + block.at, have);
    const size_t more =
        std::min(std::max(kBlockBytes, need - have), static_cast<size_t>(file_end - beyond));
    block.bytes.resize(have + more);
    block.at = 0;
    // The same reads as word by word (file_read: no progress counting).
    const size_t got = file_read(block.bytes.data() + have, 1, more, block.file);
    block.bytes.resize(have + got);
    return have + got;
}

// Reads one big-endian word; 0 or -1.
int read_word(File* file, int32_t* value) {
    if (file != block.file) return db_read_int(file, value);
    if (block.bytes.size() - block.at < 4 && block_ready(4) < 4) return -1;
    *value = static_cast<int32_t>(load_be32(block.bytes.data() + block.at));
    block.at += 4;
    block.position += 4;
    return 0;
}

bool is_critter(const Object* obj) {
    return pid_kind(obj->pid) == kProtoCritter;
}

// The bytes left after the read position; LONG_MAX when unknown.
long bytes_left(File* file) {
    if (file_end < 0) return LONG_MAX;
    const long position = file == block.file ? block.position : db_tell(file);
    if (position < 0) return LONG_MAX;
    return file_end > position ? file_end - position : 0;
}

// Whether an inventory of count entries and capacity slots can be what the
// rest of the file holds: both 0 or more, the entries fitting the bytes left,
// and the spare slots no more than one growth step beyond what could fit.
bool inventory_sizes_fit(File* file, int32_t count, int32_t capacity) {
    if (count < 0 || capacity < 0) return false;
    const long fit = bytes_left(file) / kObjMinEntryBytes;
    if (count > fit) return false;
    return capacity <= count || capacity <= fit || capacity - count <= 10;
}

int read_words(File* file, int32_t* const* words, int count) {
    const size_t need = static_cast<size_t>(count) * 4;
    if (file == block.file &&
        (block.bytes.size() - block.at >= need || block_ready(need) >= need)) {
        const uint8_t* bytes = block.bytes.data() + block.at;
        for (int i = 0; i < count; ++i) *words[i] = static_cast<int32_t>(load_be32(bytes + 4 * i));
        block.at += need;
        block.position += static_cast<long>(need);
        return 0;
    }
    for (int i = 0; i < count; ++i) {
        if (read_word(file, words[i]) == -1) return -1;
    }
    return 0;
}

int write_words(File* file, const int32_t* values, int count) {
    for (int i = 0; i < count; ++i) {
        if (db_write_int(file, values[i]) == -1) return -1;
    }
    return 0;
}

// The combat id stored for who_hit_me.
int32_t who_hit_me_word(const Object* critter) {
    const ObjectCritterData& data = critter->data.critter;
    if (data.who_hit_me != nullptr) return data.who_hit_me->cid;
    return data.who_hit_me_pending;
}

bool map_never_saved() {
    return (map_header()->flags & kMapSavedState) == 0;
}

int violence_level() {
    if (violence_cache != -1) return violence_cache;
    int level = 3;
    if (!config_get_int(&game_config, "preferences", "violence_level", &level)) level = 3;
    return level;
}

// Step 2 of obj_read_with_inventory and of the map read: links the object
// with its script, or drops a sid without a record.
ScriptRecord* link_script(Object* obj) {
    if (obj->sid == -1) return nullptr;
    ScriptRecord* record = nullptr;
    if (scr_ptr(obj->sid, &record) == -1) {
        obj->sid = -1;
        return nullptr;
    }
    record->self = scr_obj_ref(obj);
    return record;
}

// Ids met lately, by a hash of the id: an id found here is on the preload
// list already (the list is touched once per different id).
constexpr int kRecentSlots = 256;
Fid recent_fids[kRecentSlots];
bool recent_used[kRecentSlots];

bool preload_add(Fid fid) {
    const uint32_t slot = (static_cast<uint32_t>(fid) * 2654435761u) >> 24;
    if (preload_objects >= preload_capacity) return false;
    ++preload_objects;
    if (recent_used[slot] && recent_fids[slot] == fid) return true;
    preload[preload_count++] = fid;
    recent_fids[slot] = fid;
    recent_used[slot] = true;
    return true;
}

void preload_free() {
    if (preload != nullptr) mem_free(preload);
    preload = nullptr;
    preload_count = 0;
    preload_objects = 0;
    preload_capacity = 0;
    std::memset(recent_used, 0, sizeof(recent_used));
}

// Allocates an inventory array of capacity entries (never fewer than count),
// zeroed.
bool inventory_alloc(Object* obj, int32_t count, int32_t capacity) {
    if (capacity < count) capacity = count;
    auto* items = static_cast<InventoryItem*>(
        internal_malloc(static_cast<int32_t>(sizeof(InventoryItem)) * capacity));
    if (items == nullptr) return false;
    std::memset(items, 0, sizeof(InventoryItem) * static_cast<size_t>(capacity));
    obj->inventory = Inventory{0, capacity, items};
    return true;
}

// Reads an object's entries into its (allocated) array; the count is the
// entries actually read.
int read_entries(File* file, Object* obj, int32_t count, int elevation, bool single_records) {
    for (int32_t i = 0; i < count; ++i) {
        InventoryItem& entry = obj->inventory.items[i];
        if (read_word(file, &entry.quantity) == -1) return -1;
        Object* held = nullptr;
        if (single_records) {
            if (obj_new_defaults(&held) == -1) return -1;
            if (obj_load(held, file) == -1) {
                obj_free(held);
                return -1;
            }
            held->inventory = Inventory{0, 0, nullptr};
            held->owner = obj;
            if (elevation != -1) held->elevation = elevation;
        } else if (obj_read_with_inventory(file, &held, elevation, obj) != 0) {
            return -1;
        }
        // The writer keeps no held object it is told not to save, so a file
        // holding one could be read but never written again.
        if (held->flags & OBJECT_NO_SAVE) {
            debug_printf("\nError: a held object is stored as not to be saved\n");
            obj_free(held);
            return -1;
        }
        entry.item = held;
        obj->inventory.length = i + 1;
    }
    return 0;
}

}  // namespace

// ------------------------------------------------------------ one object

int obj_write_kind_data(Object* obj, File* file) {
    if (db_write_int(file, obj->inventory.length) == -1) return -1;
    if (db_write_int(file, obj->inventory.capacity) == -1) return -1;
    if (db_write_int(file, 0) == -1) return -1;

    if (is_critter(obj)) {
        const ObjectCritterData& c = obj->data.critter;
        const int32_t words[] = {c.reserved,    c.damage_last_turn, c.combat_state, c.ap,
                                 c.results,     c.ai_packet,        c.team,
                                 who_hit_me_word(obj), c.hp,         c.radiation,   c.poison};
        return write_words(file, words, 11);
    }

    if (db_write_int(file, obj->data.updated_flags) == -1) return -1;
    const int kind = pid_kind(obj->pid);
    if (kind == kProtoItem || kind == kProtoScenery) {
        Proto* proto = nullptr;
        if (proto_ptr(obj->pid, &proto) == -1) return -1;
        if (kind == kProtoItem) {
            switch (proto->item.type) {
                case kItemWeapon: {
                    const int32_t words[] = {obj->data.item.ammo_quantity, obj->data.item.ammo_pid};
                    return write_words(file, words, 2);
                }
                case kItemAmmo:
                case kItemMisc:
                case kItemKey:
                    return db_write_int(file, obj->data.item.quantity);
                default:
                    return 0;
            }
        }
        switch (proto->scenery.type) {
            case kSceneryDoor:
                return db_write_int(file, obj->data.door.open_flags);
            case kSceneryStairs: {
                const int32_t words[] = {obj->data.stairs.destination_built_tile,
                                         obj->data.stairs.destination_map};
                return write_words(file, words, 2);
            }
            case kSceneryElevator: {
                const int32_t words[] = {obj->data.elevator.type, obj->data.elevator.level};
                return write_words(file, words, 2);
            }
            case kSceneryLadderUp:
            case kSceneryLadderDown: {
                const int32_t words[] = {obj->data.stairs.destination_map,
                                         obj->data.stairs.destination_built_tile};
                return write_words(file, words, 2);
            }
            default:
                return 0;
        }
    }
    if (kind == kProtoMisc && pid_is_exit_grid(obj->pid)) {
        const ObjectExitGridData& g = obj->data.exit_grid;
        const int32_t words[] = {g.map, g.tile, g.elevation, g.rotation};
        return write_words(file, words, 4);
    }
    return 0;
}

int obj_read_kind_data(Object* obj, File* file) {
    int32_t reserved = 0;
    int32_t* const counts[] = {&obj->inventory.length, &obj->inventory.capacity, &reserved};
    if (read_words(file, counts, 3) == -1) return -1;
    obj->inventory.items = nullptr;

    if (is_critter(obj)) {
        ObjectCritterData& c = obj->data.critter;
        int32_t who = -1;
        int32_t* const words[] = {&c.reserved, &c.damage_last_turn, &c.combat_state, &c.ap,
                                  &c.results,  &c.ai_packet,        &c.team,         &who,
                                  &c.hp,       &c.radiation,        &c.poison};
        if (read_words(file, words, 11) == -1) return -1;
        c.who_hit_me = nullptr;
        c.who_hit_me_pending = who;
        return 0;
    }

    if (read_word(file, &obj->data.updated_flags) == -1) return -1;
    if (obj->data.updated_flags == kUnsetWord) {
        debug_printf("\nNote: Reading pud: updated_flags was un-Set!");
        obj->data.updated_flags = 0;
    }
    const int kind = pid_kind(obj->pid);
    if (kind == kProtoItem || kind == kProtoScenery) {
        Proto* proto = nullptr;
        if (proto_ptr(obj->pid, &proto) == -1) return -1;
        if (kind == kProtoItem) {
            switch (proto->item.type) {
                case kItemWeapon: {
                    int32_t* const words[] = {&obj->data.item.ammo_quantity,
                                              &obj->data.item.ammo_pid};
                    return read_words(file, words, 2);
                }
                case kItemAmmo:
                case kItemMisc:
                case kItemKey:
                    return read_word(file, &obj->data.item.quantity);
                default:
                    return 0;
            }
        }
        switch (proto->scenery.type) {
            case kSceneryDoor:
                return read_word(file, &obj->data.door.open_flags);
            case kSceneryStairs: {
                int32_t* const words[] = {&obj->data.stairs.destination_built_tile,
                                          &obj->data.stairs.destination_map};
                return read_words(file, words, 2);
            }
            case kSceneryElevator: {
                int32_t* const words[] = {&obj->data.elevator.type, &obj->data.elevator.level};
                return read_words(file, words, 2);
            }
            case kSceneryLadderUp:
            case kSceneryLadderDown: {
                // A map of version 19 holds the destination word alone.
                if (reading_map && map_header()->version == 19) {
                    return read_word(file, &obj->data.stairs.destination_built_tile);
                }
                int32_t* const words[] = {&obj->data.stairs.destination_map,
                                          &obj->data.stairs.destination_built_tile};
                return read_words(file, words, 2);
            }
            default:
                return 0;
        }
    }
    if (kind == kProtoMisc && pid_is_exit_grid(obj->pid)) {
        ObjectExitGridData& g = obj->data.exit_grid;
        int32_t* const words[] = {&g.map, &g.tile, &g.elevation, &g.rotation};
        return read_words(file, words, 4);
    }
    return 0;
}

int obj_write(Object* obj, File* file) {
    if (obj == nullptr || file == nullptr) return -1;
    const int32_t words[] = {obj->id,        obj->tile,         obj->x,          obj->y,
                             obj->sx,        obj->sy,           obj->frame,      obj->rotation,
                             obj->fid,       obj->flags,        obj->elevation,  obj->pid,
                             obj->cid,       obj->light_radius, obj->light_intensity,
                             obj->outline,   obj->sid,          obj->script_index};
    if (write_words(file, words, 18) == -1) return -1;
    return obj_write_kind_data(obj, file);
}

int obj_load(Object* obj, File* file) {
    if (obj == nullptr || file == nullptr) return -1;
    int32_t* const words[] = {&obj->id,        &obj->tile,         &obj->x,
                              &obj->y,         &obj->sx,           &obj->sy,
                              &obj->frame,     &obj->rotation,     &obj->fid,
                              &obj->flags,     &obj->elevation,    &obj->pid,
                              &obj->cid,       &obj->light_radius, &obj->light_intensity,
                              &obj->outline,   &obj->sid,          &obj->script_index};
    if (read_words(file, words, 18) == -1) return -1;
    // A pixel offset shifts the picture near its hex; one past the size of
    // the whole map is damage, and would overflow the drawing's arithmetic.
    if (obj->x < -kMaxPixelOffset || obj->x > kMaxPixelOffset || obj->y < -kMaxPixelOffset ||
        obj->y > kMaxPixelOffset) {
        debug_printf("\nError: obj_load: pixel offset (%d, %d) out of range", obj->x, obj->y);
        return -1;
    }
    // The light spreading takes radii of 0..8 only.
    obj->light_radius = std::clamp(obj->light_radius, 0, kLightMaxRadius);
    obj->outline = 0;
    obj->owner = nullptr;
    obj->inventory = Inventory{0, 0, nullptr};
    // A map's objects belong to it: none survives the map's emptying. (The
    // engine writes kept objects - the player, party members over a map
    // change, the hex cursor - only without the flag, or not at all.)
    if (reading_map) obj->flags &= ~OBJECT_NO_REMOVE;
    if (obj_read_kind_data(obj, file) == -1) {
        obj->inventory = Inventory{0, 0, nullptr};
        return -1;
    }

    if (pid_is_exit_grid(obj->pid)) {
        if (obj->data.exit_grid.map <= 0 && (obj->fid & 0xFFF) < 33) {
            const int animation = (obj->fid >> 16) & 0xFF;
            obj->fid = art_fid_make(kArtMisc, (obj->fid & 0xFFF) + 16, animation, 0, 0);
        }
        return 0;
    }

    if (pid_kind(obj->pid) != kProtoItem || !reading_map || !map_never_saved()) return 0;
    Proto* proto = nullptr;
    if (proto_ptr(obj->pid, &proto) == -1) {
        debug_printf("\nError: obj_load: proto_ptr failed on pid");
        std::exit(1);
    }
    if (proto->item.type == kItemWeapon) {
        if (obj->data.item.ammo_pid == kUnsetWord || obj->data.item.ammo_pid == -1) {
            obj->data.item.ammo_pid = proto->item.data.weapon.ammo_pid;
        }
        obj->data.item.ammo_quantity = proto->item.data.weapon.ammo_capacity;
    } else if (proto->item.type == kItemMisc) {
        const int32_t stored = obj->data.item.charges;
        obj->data.item.charges = proto->item.data.misc.charges;
        if (stored == kUnsetWord && proto->item.data.misc.charges == kUnsetWord) {
            debug_printf("\nError: Misc Item Prototype %s: charges incorrect!",
                         proto_display_name(obj->pid));
            obj->data.item.charges = 0;
        }
    }
    return 0;
}

// ------------------------------------------------------------ with inventory

int obj_write_with_inventory(File* file, Object* obj) {
    if (obj == nullptr || file == nullptr) return -1;
    if (obj->flags & OBJECT_NO_SAVE) return 0;
    if (obj_write(obj, file) == -1) return -1;
    for (int i = 0; i < obj->inventory.length; ++i) {
        const InventoryItem& entry = obj->inventory.items[i];
        if (entry.item == nullptr || (entry.item->flags & OBJECT_NO_SAVE)) return -1;
        if (db_write_int(file, entry.quantity) == -1) return -1;
        if (obj_write_with_inventory(file, entry.item) == -1) return -1;
    }
    return 0;
}

int obj_read_with_inventory(File* file, Object** out, int elevation, Object* owner) {
    if (out == nullptr) return -1;
    *out = nullptr;
    if (file == nullptr || depth >= kObjMaxInventoryDepth) return -1;
    const bool top = depth == 0 && !reading_map;
    if (top) file_end = db_filelength(file);

    Object* obj = nullptr;
    if (obj_new_defaults(&obj) == -1) return -1;
    const auto fail = [&](int result) {
        obj_free(obj);
        if (top) file_end = -1;
        return result;
    };
    if (obj_load(obj, file) == -1) return fail(-1);
    const int32_t count = obj->inventory.length;
    const int32_t capacity = obj->inventory.capacity;
    obj->inventory = Inventory{0, 0, nullptr};

    link_script(obj);
    obj_apply_violence_level(&obj->fid);
    if (!art_exists(obj->fid)) {
        debug_printf("\nError: invalid object art fid: %u\n", static_cast<unsigned>(obj->fid));
        return fail(-2);
    }
    if (elevation != -1) obj->elevation = elevation;
    obj->owner = owner;

    if (count < 0 || capacity < 0) return fail(-1);
    if (count > 0) {
        if (!inventory_sizes_fit(file, count, capacity)) return fail(-1);
        if (!inventory_alloc(obj, count, capacity)) return fail(-1);
        ++depth;
        const int read = read_entries(file, obj, count, elevation, false);
        --depth;
        if (read == -1) return fail(-1);
    }
    if (top) file_end = -1;
    *out = obj;
    return 0;
}

// ------------------------------------------------------------ map sections

int obj_save_map_objects(File* file) {
    if (file == nullptr) return -1;
    obj_mark_seen_near_visited();

    const long total_position = db_tell(file);
    if (total_position < 0 || db_write_int(file, 0) == -1) return -1;
    int32_t total = 0;
    for (int elevation = 0; elevation < kObjElevationCount; ++elevation) {
        const long count_position = db_tell(file);
        if (count_position < 0 || db_write_int(file, 0) == -1) return -1;
        int32_t count = 0;
        for (int tile = 0; tile < kObjTileCount; ++tile) {
            for (ObjectListNode* node = obj_tile_list(tile); node != nullptr; node = node->next) {
                Object* obj = node->obj;
                if (obj->elevation != elevation || (obj->flags & OBJECT_NO_SAVE)) continue;
                if (obj_write_with_inventory(file, obj) == -1) return -1;
                ++count;
            }
        }
        if (db_seek(file, count_position, SEEK_SET) != 0) return -1;
        if (db_write_int(file, count) == -1) return -1;
        if (db_seek(file, 0, SEEK_END) != 0) return -1;
        total += count;
    }
    if (db_seek(file, total_position, SEEK_SET) != 0) return -1;
    if (db_write_int(file, total) == -1) return -1;
    if (db_seek(file, 0, SEEK_END) != 0) return -1;
    return 0;
}

int obj_load_map_objects(File* file) {
    if (file == nullptr) return -1;
    int setting = 0;
    fix_map_inventory =
        config_get_int(&game_config, "mapper", "fix_map_inventory", &setting) && setting != 0;
    if (!config_get_int(&game_config, "preferences", "violence_level", &violence_cache)) {
        violence_cache = 3;
    }
    reading_map = true;
    file_end = db_filelength(file);
    block_start(file);

    int result = 0;
    int32_t total = 0;
    preload_free();
    if (read_word(file, &total) == -1 || total < 0 ||
        static_cast<long>(total) > bytes_left(file) / 72) {
        result = -1;
    } else if (total != 0) {
        preload = static_cast<Fid*>(internal_malloc(static_cast<int32_t>(sizeof(Fid)) * total));
        if (preload == nullptr) {
            result = -1;
        } else {
            preload_capacity = total;
        }
    }

    for (int elevation = 0; result == 0 && elevation < kObjElevationCount; ++elevation) {
        int32_t count = 0;
        if (read_word(file, &count) == -1 || count < 0 ||
            count > preload_capacity - preload_objects) {
            result = -1;
            break;
        }
        for (int32_t i = 0; i < count; ++i) {
            Object* obj = nullptr;
            if (obj_new_defaults(&obj) == -1) {
                result = -1;
                break;
            }
            if (obj_load(obj, file) == -1 || obj->tile < -1 || obj->tile >= kObjTileCount) {
                obj_free(obj);
                result = -1;
                break;
            }
            obj_prefetch_tile_list(obj->tile);
            const int32_t inventory_count = obj->inventory.length;
            const int32_t capacity = obj->inventory.capacity;
            obj->inventory = Inventory{0, 0, nullptr};
            obj->outline = 0;
            preload_add(obj->fid);
            if (obj->sid != -1) {
                ScriptRecord* record = link_script(obj);
                if (record == nullptr) {
                    debug_printf("\nError connecting object to script!");
                } else {
                    obj->script_index = record->list_index;
                }
            }
            obj_apply_violence_level(&obj->fid);
            obj->elevation = elevation;

            if (inventory_count < 0 || capacity < 0) {
                debug_printf("Error loading inventory\n");
                obj_free(obj);
                result = -1;
                break;
            }
            if (inventory_count > 0) {
                if (!inventory_sizes_fit(file, inventory_count, capacity) ||
                    !inventory_alloc(obj, inventory_count, capacity) ||
                    read_entries(file, obj, inventory_count, elevation, fix_map_inventory) == -1) {
                    debug_printf("Error loading inventory\n");
                    obj_free(obj);
                    result = -1;
                    break;
                }
            }

            auto* node = static_cast<ObjectListNode*>(internal_malloc(sizeof(ObjectListNode)));
            if (node == nullptr) {
                obj_free(obj);
                result = -1;
                break;
            }
            node->obj = obj;
            node->next = nullptr;
            obj_insert_node(node);
        }
    }

    block_end();
    obj_relight_all();
    reading_map = false;
    violence_cache = -1;
    file_end = -1;
    return result;
}

// ------------------------------------------------------------ the player

int obj_save_dude(File* file) {
    if (obj_dude == nullptr || file == nullptr) return -1;
    const int32_t flags = obj_dude->flags;
    const int32_t sid = obj_dude->sid;
    obj_dude->flags &= ~OBJECT_NO_SAVE;
    obj_dude->sid = -1;
    int result = obj_write_with_inventory(file, obj_dude);
    obj_dude->sid = sid;
    obj_dude->flags = flags;
    if (db_write_int(file, tile_center_tile) == -1) result = -1;
    return result;
}

namespace {

// A stored player must be a critter with a place on the map it can be moved
// to and a direction it can face: anything else would leave the player's
// words at odds with its list position and its art.
bool player_words_fit(const Object* obj) {
    return is_critter(obj) && obj->tile >= 0 && obj->tile < kObjTileCount &&
           obj->elevation >= 0 && obj->elevation < kObjElevationCount && obj->rotation >= 0 &&
           obj->rotation < kRotationCount;
}

}  // namespace

int obj_load_dude(File* file) {
    if (obj_dude == nullptr || file == nullptr) return -1;
    const int32_t kept_id = obj_dude->id;
    const int32_t kept_tile = obj_dude->tile;
    const int32_t kept_elevation = obj_dude->elevation;
    scr_clear_dude_script();

    Object* temp = nullptr;
    int read = obj_read_with_inventory(file, &temp, -1, nullptr) == 0 ? 0 : -1;
    if (read == 0 && !player_words_fit(temp)) {
        debug_printf("\nError: obj_load_dude: the stored player is not a critter on the map\n");
        obj_free(temp);
        temp = nullptr;
        read = -1;
    }
    if (read == 0) {
        // The player keeps its place in the lists: only the words change.
        const int32_t stored_tile = temp->tile;
        const int32_t stored_elevation = temp->elevation;
        const int32_t stored_rotation = temp->rotation;
        const Inventory old_inventory = obj_dude->inventory;

        // The light of the old words leaves the light map with them.
        *obj_dude = *temp;
        obj_dude->flags |= OBJECT_NO_SAVE | OBJECT_NO_REMOVE;
        obj_dude->id = kept_id;
        obj_dude->tile = kept_tile;
        obj_dude->elevation = kept_elevation;
        // A script the stored words named goes: the player gets its own below.
        scr_clear_dude_script();

        // The temporary object hands its inventory to the player.
        temp->inventory = Inventory{0, 0, nullptr};
        temp->flags &= ~OBJECT_NO_REMOVE;
        temp->sid = -1;
        obj_free(temp);
        if (old_inventory.items != nullptr) {
            // What the player held before goes with the old words.
            for (int i = 0; i < old_inventory.length; ++i) {
                if (old_inventory.items[i].item != nullptr) {
                    old_inventory.items[i].item->flags &= ~OBJECT_NO_REMOVE;
                    obj_free(old_inventory.items[i].item);
                }
            }
            mem_free(old_inventory.items);
        }

        obj_move_to_tile(obj_dude, stored_tile, stored_elevation, nullptr);
        obj_set_rotation(obj_dude, stored_rotation, nullptr);
        for (int i = 0; i < obj_dude->inventory.length; ++i) {
            if (obj_dude->inventory.items[i].item != nullptr) {
                obj_dude->inventory.items[i].item->owner = obj_dude;
            }
        }

        ObjectCritterData& critter = obj_dude->data.critter;
        const int32_t who = critter.who_hit_me_pending;
        critter.who_hit_me = nullptr;
        critter.who_hit_me_pending = -1;
        if (who != -1) {
            Object** critters = nullptr;
            const int count =
                obj_gather_of_type(-1, tile_current_elevation(), kArtCritters, &critters);
            if (count > 0) {
                const int index = combat_find_combat_id(0, who, critters, count);
                if (index < count) critter.who_hit_me = critters[index];
                obj_free_gathered(critters);
            }
        }
        // The light map is built again around the player's new words.
        obj_relight_all();
    }
    // Read or not, the player has its script again.
    scr_set_dude_script();

    inven_reset_dude();

    int32_t center = 0;
    if (db_read_int(file, &center) == -1) return -1;
    tile_set_center(center, kTileCenterRedraw | kTileCenterIgnoreLimits);
    return read;
}

// ------------------------------------------------------------ violence, art, seen

void obj_apply_violence_level(Fid* fid) {
    if (fid == nullptr) return;
    if (((static_cast<uint32_t>(*fid) >> 24) & 0xFF) != 0x01) return;
    int first = 66;
    int last = 66;
    switch (violence_level()) {
        case 0:
            first = 51;
            last = 63;
            break;
        case 1:
            first = 51;
            last = 61;
            break;
        case 2:
            first = 51;
            last = 56;
            break;
        default:
            break;
    }
    const int animation = (*fid >> 16) & 0xFF;
    if (animation < first || animation > last) return;
    const int index = *fid & 0xFFF;
    const int weapon = (*fid >> 12) & 0xF;
    *fid = art_fid_make(kArtCritters, index, animation == 62 ? 48 : 49, weapon, 0);
}

void obj_mark_seen_near_visited() {
    uint8_t* visited = obj_visited_tiles();
    static uint8_t scratch[kObjVisitedBytes];
    std::memset(scratch, 0, sizeof(scratch));
    for (int b = 0; b < kObjVisitedBytes; ++b) {
        if (visited[b] == 0) continue;
        for (int k = 0; k < 32; ++k) {
            const int d = b - 400 + 25 * k;
            if (d < 0 || d >= kObjVisitedBytes) continue;
            for (int i = d - 2; i <= d + 2; ++i) {
                if (i >= 0 && i < kObjVisitedBytes) scratch[i] = 255;
            }
        }
    }
    const int elevation = obj_dude != nullptr ? obj_dude->elevation : 0;
    for (int b = 0; b < kObjVisitedBytes; ++b) {
        if (scratch[b] == 0) continue;
        for (int tile = b * 8; tile < b * 8 + 8 && tile < kObjTileCount; ++tile) {
            for (ObjectListNode* node = obj_tile_list(tile); node != nullptr; node = node->next) {
                if (node->obj->elevation == elevation) node->obj->flags |= OBJECT_SEEN;
            }
        }
    }
    obj_clear_visited();
}

void obj_preload_art(int32_t map_flags) {
    if (preload == nullptr) return;
    // Floor and roof art used by the squares of the stored elevations.
    static bool marked[4096];
    std::memset(marked, 0, sizeof(marked));
    const int32_t no_squares[kObjElevationCount] = {0x2, 0x4, 0x8};
    for (int elevation = 0; elevation < kObjElevationCount; ++elevation) {
        if (map_flags & no_squares[elevation]) continue;
        const int32_t* squares = tile_squares(elevation);
        if (squares == nullptr) continue;
        for (int i = 0; i < kSquareGridSize; ++i) {
            marked[squares[i] & 0xFFF] = true;
            marked[(squares[i] >> 16) & 0xFFF] = true;
        }
    }

    // Order: critters, items, misc, scenery, tiles, walls; then list index,
    // weapon code and animation; then the whole id.
    static const uint64_t kTypeRank[16] = {1, 0, 3, 5, 4, 2, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    std::vector<uint64_t> keys(static_cast<size_t>(preload_count));
    for (int i = 0; i < preload_count; ++i) {
        const auto bits = static_cast<uint32_t>(preload[i]);
        keys[static_cast<size_t>(i)] =
            kTypeRank[(bits >> 24) & 0xF] << 56 | uint64_t{bits & 0xFFF} << 44 |
            uint64_t{(bits >> 12) & 0xF} << 40 | uint64_t{(bits >> 16) & 0xFF} << 32 | bits;
    }
    std::sort(keys.begin(), keys.end());
    for (int i = 0; i < preload_count; ++i) {
        preload[i] = static_cast<Fid>(static_cast<uint32_t>(keys[static_cast<size_t>(i)]));
    }

    const auto touch = [](Fid fid) {
        CacheEntry* handle = nullptr;
        if (art_lock_fid(fid, &handle) != nullptr) art_unlock_handle(handle);
    };
    int walls = preload_count;
    while (walls > 0 && ((static_cast<uint32_t>(preload[walls - 1]) >> 24) & 0xF) == kArtWalls) {
        --walls;
    }
    for (int i = 0; i < walls; ++i) {
        if (i == 0 || preload[i] != preload[i - 1]) touch(preload[i]);
    }
    for (int index = 0; index < 4096; ++index) {
        if (marked[index]) touch(art_fid_make(kArtTiles, index, 0, 0, 0));
    }
    for (int i = walls; i < preload_count; ++i) {
        if (i == walls || preload[i] != preload[i - 1]) touch(preload[i]);
    }
    preload_free();
}
