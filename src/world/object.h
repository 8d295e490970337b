// Game objects: the record of everything on a map or in a pocket (critters,
// the player among them, items, scenery, walls, misc objects such as exit
// grids, the hex cursor), the inventory inside it, the per-tile lists that hold
// the objects of the current map in their order, creation, duplication and
// destruction, the iterators over the lists, and the start, reset and exit of
// the object system with the player object and its see-through mask.
//
// Moving and changing objects: world/object_place.h. Reading and writing:
// world/object_io.h. Prototypes: world/proto.h.
#pragma once

#include <cstdint>

#include "platform/video/rect.h"
#include "world/art.h"
#include "world/proto.h"

struct Object;

// Object flags.
constexpr int32_t OBJECT_HIDDEN = 0x00000001;
constexpr int32_t OBJECT_NO_SAVE = 0x00000004;
constexpr int32_t OBJECT_FLAT = 0x00000008;
constexpr int32_t OBJECT_NO_BLOCK = 0x00000010;
constexpr int32_t OBJECT_LIGHTING = 0x00000020;
constexpr int32_t OBJECT_NO_REMOVE = 0x00000400;
constexpr int32_t OBJECT_MULTIHEX = 0x00000800;
constexpr int32_t OBJECT_NO_HIGHLIGHT = 0x00001000;
constexpr int32_t OBJECT_QUEUED = 0x00002000;
constexpr int32_t OBJECT_TRANS_RED = 0x00004000;
constexpr int32_t OBJECT_TRANS_NONE = 0x00008000;
constexpr int32_t OBJECT_TRANS_WALL = 0x00010000;
constexpr int32_t OBJECT_TRANS_GLASS = 0x00020000;
constexpr int32_t OBJECT_TRANS_STEAM = 0x00040000;
constexpr int32_t OBJECT_TRANS_ENERGY = 0x00080000;
constexpr int32_t OBJECT_TRANS_MASK = 0x000FC000;
constexpr int32_t OBJECT_IN_LEFT_HAND = 0x01000000;
constexpr int32_t OBJECT_IN_RIGHT_HAND = 0x02000000;
constexpr int32_t OBJECT_WORN = 0x04000000;
constexpr int32_t OBJECT_MASK_END = 0x10000000;
constexpr int32_t OBJECT_LIGHT_THRU = 0x20000000;
constexpr int32_t OBJECT_SEEN = 0x40000000;
constexpr int32_t OBJECT_SHOOT_THRU = static_cast<int32_t>(0x80000000u);

// Outline word: kind in bits 0..23.
constexpr int32_t OUTLINE_KIND_MASK = 0x00FFFFFF;
constexpr int32_t OUTLINE_TRANSLUCENT = 0x40000000;
constexpr int32_t OUTLINE_HIDDEN = static_cast<int32_t>(0x80000000u);

// Exit grids: misc pids 0x5000010..0x5000017.
constexpr Pid kPidExitGridFirst = 0x5000010;
constexpr Pid kPidExitGridLast = 0x5000017;
// The misc object that stops the view from scrolling.
constexpr Pid kPidScrollBlocker = 0x500000C;
inline bool pid_is_exit_grid(Pid pid) {
    return pid >= kPidExitGridFirst && pid <= kPidExitGridLast;
}

// Map geometry of the lists.
constexpr int kObjTileCount = 40000;
constexpr int kObjElevationCount = 3;

// One stack of an inventory: a single object stands for quantity copies.
struct InventoryItem {
    Object* item;
    int32_t quantity;
};

struct Inventory {
    int32_t length;        // entries in use
    int32_t capacity;      // entries allocated
    InventoryItem* items;  // null when capacity is 0
};

// Kind data. Every variant starts with word 14 (a critter keeps it without a
// reader; every other object holds its updated_flags there), so that word can
// be read through any of them.
struct ObjectCritterData {
    int32_t reserved;          // 14: kept and stored
    int32_t combat_state;      // 15: combat state flags
    int32_t ap;                // 16: action points
    int32_t results;           // 17: condition flags (DamageFlags)
    int32_t damage_last_turn;  // 18
    int32_t ai_packet;         // 19
    int32_t team;              // 20
    // 21: the critter that hit it last. After a read from a file it is not yet
    // known: who_hit_me is null and who_hit_me_pending holds the stored combat
    // id (-1 none) until the reader's caller resolves it.
    Object* who_hit_me;
    int32_t who_hit_me_pending;
    int32_t hp;         // 22
    int32_t radiation;  // 23
    int32_t poison;     // 24
};

struct ObjectItemData {
    int32_t updated_flags;  // 14: for containers the lock bits
    // 15: weapons: cartridges loaded; ammunition: cartridges in the pack;
    // misc items: charges; keys: key code; money: the amount.
    union {
        int32_t ammo_quantity;
        int32_t charges;
        int32_t key_code;
        int32_t quantity;
    };
    Pid ammo_pid;  // 16: weapons: the loaded ammunition
};

struct ObjectDoorData {
    int32_t updated_flags;  // 14
    int32_t open_flags;     // 15: open bit and lock bits
};

// Stairs and ladders.
struct ObjectStairsData {
    int32_t updated_flags;           // 14
    int32_t destination_map;         // 15
    int32_t destination_built_tile;  // 16: elevation << 29 | rotation << 26 | tile
};

struct ObjectElevatorData {
    int32_t updated_flags;  // 14
    int32_t type;           // 15
    int32_t level;          // 16
};

struct ObjectExitGridData {
    int32_t updated_flags;  // 14
    int32_t map;            // 15
    int32_t tile;           // 16
    int32_t elevation;      // 17
    int32_t rotation;       // 18
};

union ObjectData {
    ObjectCritterData critter;
    ObjectItemData item;
    ObjectDoorData door;
    ObjectStairsData stairs;
    ObjectElevatorData elevator;
    ObjectExitGridData exit_grid;
    int32_t updated_flags;  // word 14 of a non-critter
};

struct Object {
    int32_t id;               // 0: -1 until assigned
    int32_t tile;             // 1: -1 off the grid or held
    int32_t x;                // 2: pixel offset from the hex
    int32_t y;                // 3
    int32_t sx;               // 4: left edge of the current frame in the map window
    int32_t sy;               // 5: top edge
    int32_t frame;            // 6
    int32_t rotation;         // 7: 0..5
    Fid fid;                  // 8
    int32_t flags;            // 9: OBJECT_*
    int32_t elevation;        // 10: 0..2
    Inventory inventory;      // 11..13
    ObjectData data;          // 14..24
    Pid pid;                  // 25: -1 none
    int32_t cid;              // 26: combat id, -1 outside combat
    int32_t light_radius;     // 27: 0..8
    int32_t light_intensity;  // 28: 0..0x10000
    int32_t outline;          // 29
    int32_t sid;              // 30: script id, -1 none
    Object* owner;            // 31: the holder; null on the map
    int32_t script_index;     // 32: -1 by default
};

struct ObjectListNode {
    Object* obj;
    ObjectListNode* next;
};

// The art type of an object (bits 24..27 of its fid).
inline int obj_art_type(const Object* obj) {
    return static_cast<int>((static_cast<uint32_t>(obj->fid) >> 24) & 0xF);
}

// The player and its see-through mask.
extern Object* obj_dude;
extern Object* obj_dude_mask;

// Creation and destruction.
int obj_new_defaults(Object** out);
int obj_create(Object** out, Fid fid, Pid pid);
int obj_create_from_pid(Object** out, Pid pid);
int obj_duplicate(Object** out, Object* source);
// Frees the object with everything it holds (its script's destroy_p_proc
// runs first). An object in a list takes its light with it, and the rect (when
// given) receives the area to redraw; a held object leaves the rect as it was.
// -1 for null or an object that is kept (OBJECT_NO_REMOVE); the game mouse
// forgets the object in either case.
int obj_destroy(Object* obj, Rect* rect);
void obj_remove_all();
int obj_init_kind_data(Object* obj);

// List membership.
void obj_insert_node(ObjectListNode* node);

// Iteration (one shared state: starting one abandons the one in progress, and
// so does obj_find_by_id).
Object* obj_iter_all_first();
Object* obj_iter_all_next();
Object* obj_iter_elev_first(int elevation);
Object* obj_iter_elev_next();
Object* obj_iter_tile_first(int elevation, int tile);
Object* obj_iter_tile_next();
Object* obj_find_by_id(int id);
// Count of the visible objects of that art type and elevation on the tile (or
// every tile for -1); the array is allocated when the count is above 0.
int obj_gather_of_type(int tile, int elevation, int art_type, Object*** out);
void obj_free_gathered(Object** objects);

// System.
int obj_init(unsigned char* buffer, int width, int height, int pitch);
void obj_reset();
void obj_exit();

// Direct access to the lists for the modules that walk them in order (light,
// drawing, placement, reading and writing): the head of a tile's list (null
// for a tile outside 0..39999) and of the off-grid list.
ObjectListNode* obj_tile_list(int tile);
ObjectListNode* obj_offgrid_list();
// The first tile from `from` on (at most 39999) whose list holds an item (an
// object of an item prototype, at any elevation); -1 when there is none. Kept
// as the lists change, so a search for items lying about reads only the tiles
// that hold some. A tile may be named once its items are gone (an item's pid
// changed in place); the caller checks the list.
int obj_next_item_tile(int from);
// The first tile from `from` on (at most 39999) whose list holds a node (of
// any elevation, hidden or not); -1 when there is none. Kept as the lists
// change, so a walk over every list reads only the tiles that hold some.
int obj_next_listed_tile(int from);
// Whether the list of a tile (0..39999) holds a node; false outside.
bool obj_tile_listed(int tile);
// Starts fetching the head of a tile's list into the cache, for a list
// about to change (a map read places thousands of objects on tiles all over
// the map: the fetch runs while the rest of the object is read). Nothing
// outside 0..39999.
void obj_prefetch_tile_list(int tile);
// Finds the node of an object in its list (its tile's, or the off-grid list
// for tile -1); null when it is in none. prev receives the node before it
// (null at the head) when given.
ObjectListNode* obj_find_node(const Object* obj, ObjectListNode** prev);
// Unlinks a node found by obj_find_node (prev as it returned).
void obj_unlink_node(const Object* obj, ObjectListNode* node, ObjectListNode* prev);
// Frees an object (kept or not) with its inventory, through the same steps as
// obj_destroy without the light and the list: inventory objects destroyed
// recursively, script told, record freed.
void obj_free(Object* obj);

// The map window the objects are drawn into (from obj_init).
unsigned char* obj_window_buffer();
int obj_window_width();
int obj_window_height();
int obj_window_pitch();
const Rect* obj_window_rect();
// The extended draw area {-320, -240, width + 320, height + 240}.
const Rect* obj_extended_rect();
bool obj_initialised();

// The visited-tile bitmap: 40000 bits, bit (tile & 7) of byte (tile >> 3).
constexpr int kObjVisitedBytes = 5001;
uint8_t* obj_visited_tiles();
void obj_clear_visited();
