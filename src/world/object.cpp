#include "world/object.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "game/gmouse.h"
#include "platform/memory/debug.h"
#include "platform/memory/memory.h"
#include "rules/item.h"
#include "rules/party_member.h"
#include "rules/stat.h"
#include "script/obj_ref.h"
#include "script/scripts.h"
#include "world/object_action.h"
#include "world/light.h"
#include "world/object_draw.h"
#include "world/object_place.h"
#include "world/queue.h"
#include "world/text_object.h"

Object* obj_dude = nullptr;
Object* obj_dude_mask = nullptr;

namespace {

// The lists: one head per tile and the off-grid list.
ObjectListNode* tile_lists[kObjTileCount];
ObjectListNode* offgrid_list = nullptr;

// Tile bits, bit t % 64 of word t / 64 for tile t.
constexpr int kTileWords = (kObjTileCount + 63) / 64;
using TileBits = uint64_t[kTileWords];

// The tiles whose lists hold a node, so that walks over every list skip the
// empty ones (most tiles of a map).
TileBits listed_tiles;
// The tiles whose lists hold an item: set as an item joins a tile's list,
// cleared when a node leaves a list that then holds none.
TileBits item_tiles;

void bit_set(TileBits& bits, int tile) {
    bits[tile >> 6] |= uint64_t{1} << (tile & 63);
}

void bit_clear(TileBits& bits, int tile) {
    bits[tile >> 6] &= ~(uint64_t{1} << (tile & 63));
}

bool bit_test(const TileBits& bits, int tile) {
    return (bits[tile >> 6] >> (tile & 63)) & 1;
}

// The first tile from `from` on with its bit set; -1 when none.
int bit_next(const TileBits& bits, int from) {
    if (from < 0) from = 0;
    if (from >= kObjTileCount) return -1;
    int word = from >> 6;
    uint64_t rest = bits[word] & (~uint64_t{0} << (from & 63));
    while (rest == 0) {
        if (++word == kTileWords) return -1;
        rest = bits[word];
    }
    return word * 64 + std::countr_zero(rest);
}

// A tile's bit follows its list head after a change the list steps made
// without obj_insert_node / obj_unlink_node.
void sync_listed(int tile) {
    if (tile_lists[tile] != nullptr) {
        bit_set(listed_tiles, tile);
    } else {
        bit_clear(listed_tiles, tile);
    }
}

bool initialised = false;

// The shared iteration state.
struct Iteration {
    int elevation = -1;  // -1: every elevation
    int tile = 0;        // next tile to scan (one past the current node's)
    ObjectListNode* node = nullptr;
    bool one_tile = false;
    // Set when the current node left its list during the walk (its object
    // moved or went): the walk goes on at `after`, the node that followed
    // it in that list (null: the list's end).
    bool detached = false;
    ObjectListNode* after = nullptr;
    // The objects met that moved while the walk stood on them: met once,
    // they are passed over where they landed.
    std::vector<Object*> moved;
};
Iteration iter;

uint8_t visited[kObjVisitedBytes];

// The map window.
unsigned char* window_buffer = nullptr;
int window_width = 0;
int window_height = 0;
int window_pitch = 0;
int window_size = 0;
Rect window_rect = {0, 0, -1, -1};
Rect extended_rect = {0, 0, -1, -1};

bool art_type_visible(const Object* obj) {
    return art_type_shown(obj_art_type(obj));
}

ObjectListNode** list_head(int tile) {
    return tile == -1 ? &offgrid_list : &tile_lists[tile];
}

bool tile_valid(int tile) {
    return tile >= 0 && tile < kObjTileCount;
}

bool is_item(const Object* obj) {
    return obj->pid != -1 && pid_kind(obj->pid) == kProtoItem;
}

bool list_holds_item(int tile) {
    for (ObjectListNode* node = tile_lists[tile]; node != nullptr; node = node->next) {
        if (is_item(node->obj)) return true;
    }
    return false;
}

ObjectListNode* new_node() {
    auto* node = static_cast<ObjectListNode*>(internal_malloc(sizeof(ObjectListNode)));
    if (node != nullptr) *node = ObjectListNode{nullptr, nullptr};
    return node;
}

void set_defaults(Object* obj) {
    std::memset(obj, 0, sizeof(*obj));
    obj->id = -1;
    obj->tile = -1;
    obj->cid = -1;
    obj->pid = -1;
    obj->sid = -1;
    obj->owner = nullptr;
    obj->script_index = -1;
    obj->inventory.items = nullptr;
    obj->data.critter.who_hit_me = nullptr;
    obj->data.critter.who_hit_me_pending = -1;
}

// Frees an object's inventory and everything in it; the holder keeps an empty
// inventory.
void free_inventory(Object* obj) {
    // The holder lets go of the array first: scripts run while its contents
    // are freed and must not find them in it.
    const Inventory inventory = obj->inventory;
    obj->inventory = Inventory{0, 0, nullptr};
    if (inventory.items == nullptr) return;
    for (int i = 0; i < inventory.length; ++i) {
        Object* held = inventory.items[i].item;
        if (held == nullptr) continue;
        held->flags &= ~OBJECT_NO_REMOVE;
        obj_free(held);
    }
    mem_free(inventory.items);
}

// The steps of freeing an object after its inventory: its script's
// destroy_p_proc runs and the script goes. While the procedure runs the
// object counts as kept, so the script cannot destroy it a second time.
void release_script(Object* obj) {
    if (obj->sid == -1) return;
    const int32_t flags = obj->flags;
    obj->flags |= OBJECT_NO_REMOVE;
    exec_script_proc(obj->sid, kProcDestroy);
    obj->flags = flags;
    scr_remove(obj->sid);
    obj->sid = -1;
}

// Frees an object in a list through its node.
void free_listed(Object* obj, ObjectListNode* node, ObjectListNode* prev) {
    free_inventory(obj);
    release_script(obj);
    // The procedure may have changed the list: find the node again.
    node = obj_find_node(obj, &prev);
    if (node != nullptr) {
        obj_unlink_node(obj, node, prev);
        mem_free(node);
    }
    obj_free(obj);
}

// The first matching object from the current node on, then from the next
// tiles' lists. The node given is examined itself.
Object* scan_from(ObjectListNode* node) {
    for (;;) {
        for (; node != nullptr; node = node->next) {
            Object* obj = node->obj;
            if (iter.elevation != -1 && obj->elevation != iter.elevation) continue;
            if (!art_type_visible(obj)) continue;
            if (!iter.moved.empty() &&
                std::find(iter.moved.begin(), iter.moved.end(), obj) != iter.moved.end()) {
                continue;
            }
            iter.node = node;
            return obj;
        }
        if (iter.one_tile) break;
        const int tile = bit_next(listed_tiles, iter.tile);
        if (tile == -1) {
            iter.tile = kObjTileCount;
            break;
        }
        iter.tile = tile + 1;
        node = tile_lists[tile];
    }
    iter.node = nullptr;
    return nullptr;
}

Object* iter_start(int elevation) {
    iter = Iteration{};
    iter.elevation = elevation;
    iter.tile = 0;
    return scan_from(nullptr);
}

Object* iter_next() {
    if (iter.detached) {
        iter.detached = false;
        return scan_from(iter.after);
    }
    if (iter.node == nullptr) return nullptr;
    return scan_from(iter.node->next);
}

// A node leaves its list: a walk standing on it, or about to go on at it,
// goes on at the node that followed it.
void iter_forget_node(ObjectListNode* node) {
    if (iter.node == node) {
        iter.node = nullptr;
        iter.detached = true;
        iter.after = node->next;
        iter.moved.push_back(node->obj);
    } else if (iter.detached && iter.after == node) {
        iter.after = node->next;
    }
}

}  // namespace

// ------------------------------------------------------------ lists

ObjectListNode* obj_tile_list(int tile) {
    return tile_valid(tile) ? tile_lists[tile] : nullptr;
}

ObjectListNode* obj_offgrid_list() {
    return offgrid_list;
}

int obj_next_item_tile(int from) {
    return bit_next(item_tiles, from);
}

int obj_next_listed_tile(int from) {
    return bit_next(listed_tiles, from);
}

bool obj_tile_listed(int tile) {
    return tile_valid(tile) && bit_test(listed_tiles, tile);
}

void obj_prefetch_tile_list(int tile) {
    if (tile_valid(tile)) __builtin_prefetch(&tile_lists[tile], 1);
}

void obj_insert_node(ObjectListNode* node) {
    Object* obj = node->obj;
    if (!tile_valid(obj->tile)) {
        node->next = offgrid_list;
        offgrid_list = node;
        return;
    }
    const bool flat = (obj->flags & OBJECT_FLAT) != 0;
    ObjectListNode** link = &tile_lists[obj->tile];
    while (*link != nullptr) {
        const Object* other = (*link)->obj;
        if (other->elevation > obj->elevation) break;
        if (other->elevation == obj->elevation && flat && (other->flags & OBJECT_FLAT) == 0) {
            break;
        }
        link = &(*link)->next;
    }
    node->next = *link;
    *link = node;
    bit_set(listed_tiles, obj->tile);
    if (is_item(obj)) bit_set(item_tiles, obj->tile);
}

ObjectListNode* obj_find_node(const Object* obj, ObjectListNode** prev) {
    if (prev != nullptr) *prev = nullptr;
    if (obj == nullptr) return nullptr;
    if (obj->tile != -1 && !tile_valid(obj->tile)) return nullptr;
    ObjectListNode* before = nullptr;
    for (ObjectListNode* node = *list_head(obj->tile); node != nullptr; node = node->next) {
        if (node->obj == obj) {
            if (prev != nullptr) *prev = before;
            return node;
        }
        before = node;
    }
    return nullptr;
}

void obj_unlink_node(const Object* obj, ObjectListNode* node, ObjectListNode* prev) {
    if (prev != nullptr) {
        prev->next = node->next;
    } else {
        ObjectListNode** head = list_head(tile_valid(obj->tile) ? obj->tile : -1);
        if (*head == node) {
            *head = node->next;
            if (tile_valid(obj->tile)) sync_listed(obj->tile);
        }
    }
    // A walk standing on the node goes on from where the node led.
    iter_forget_node(node);
    node->next = nullptr;
    if (tile_valid(obj->tile) && bit_test(item_tiles, obj->tile) && !list_holds_item(obj->tile)) {
        bit_clear(item_tiles, obj->tile);
    }
}

// ------------------------------------------------------------ creation

int obj_new_defaults(Object** out) {
    if (out == nullptr) return -1;
    auto* obj = static_cast<Object*>(internal_malloc(sizeof(Object)));
    *out = obj;
    if (obj == nullptr) return -1;
    set_defaults(obj);
    return 0;
}

int obj_create(Object** out, Fid fid, Pid pid) {
    if (out == nullptr) return -1;
    ObjectListNode* node = new_node();
    if (node == nullptr) return -1;
    Object* obj = nullptr;
    if (obj_new_defaults(&obj) != 0) {
        mem_free(node);
        return -1;
    }
    obj->fid = fid;
    node->obj = obj;
    obj_insert_node(node);
    *out = obj;
    obj->pid = pid;
    obj->id = new_obj_id();

    if (pid == -1 || pid_kind(pid) == kProtoTile) {
        obj->inventory = Inventory{0, 0, nullptr};
        return 0;
    }

    obj_init_kind_data(obj);
    Proto* proto = nullptr;
    if (proto_ptr(pid, &proto) == -1) return 0;

    obj_set_light_params(obj, proto->common.light_radius, proto->common.light_intensity,
                         nullptr);

    const int32_t flags = proto->common.flags;
    if (flags & kProtoFlat) obj_flip_flat(obj, nullptr);
    if (flags & kProtoNoBlock) obj->flags |= OBJECT_NO_BLOCK;
    if (flags & kProtoMultihex) obj->flags |= OBJECT_MULTIHEX;
    // At most one translucency kind, the first found in this order.
    static const int32_t kTrans[][2] = {
        {kProtoTransNone, OBJECT_TRANS_NONE},   {kProtoTransWall, OBJECT_TRANS_WALL},
        {kProtoTransGlass, OBJECT_TRANS_GLASS}, {kProtoTransSteam, OBJECT_TRANS_STEAM},
        {kProtoTransEnergy, OBJECT_TRANS_ENERGY}, {kProtoTransRed, OBJECT_TRANS_RED},
    };
    for (const auto& trans : kTrans) {
        if (flags & trans[0]) {
            obj->flags |= trans[1];
            break;
        }
    }
    if (flags & kProtoLightThru) obj->flags |= OBJECT_LIGHT_THRU;
    if (flags & kProtoShootThru) obj->flags |= OBJECT_SHOOT_THRU;
    if (flags & kProtoMaskEnd) obj->flags |= OBJECT_MASK_END;
    if (flags & kProtoNoHighlight) obj->flags |= OBJECT_NO_HIGHLIGHT;

    obj_new_sid(obj, &obj->sid);
    return 0;
}

int obj_create_from_pid(Object** out, Pid pid) {
    if (out == nullptr) return -1;
    *out = nullptr;
    Proto* proto = nullptr;
    if (proto_ptr(pid, &proto) == -1) return -1;
    return obj_create(out, proto->common.fid, pid);
}

int obj_init_kind_data(Object* obj) {
    if (!proto_is_initialised() || obj == nullptr || obj->pid == -1) return -1;
    obj->inventory = Inventory{0, 0, nullptr};
    std::memset(&obj->data, 0, sizeof(obj->data));
    obj->data.critter.who_hit_me = nullptr;
    obj->data.critter.who_hit_me_pending = -1;

    Proto* proto = nullptr;
    if (pid_kind(obj->pid) == kProtoCritter) {
        // Condition flags and damage taken this turn are 0 with the rest.
        obj->data.critter.hp = stat_value(obj, STAT_MAX_HIT_POINTS);
        obj->data.critter.ap = stat_value(obj, STAT_MAX_ACTION_POINTS);
        stat_derive_secondary(obj);
        if (proto_ptr(obj->pid, &proto) == 0) {
            obj->data.critter.ai_packet = proto->critter.ai_packet;
            obj->data.critter.team = proto->critter.team;
        }
        return 0;
    }

    if (proto_ptr(obj->pid, &proto) == -1) return -1;
    switch (pid_kind(obj->pid)) {
        case kProtoItem:
            switch (proto->item.type) {
                case kItemContainer:
                    obj->data.item.updated_flags = 0;
                    break;
                case kItemWeapon:
                    obj->data.item.ammo_quantity = proto->item.data.weapon.ammo_capacity;
                    obj->data.item.ammo_pid = proto->item.data.weapon.ammo_pid;
                    break;
                case kItemAmmo:
                    obj->data.item.ammo_quantity = proto->item.data.ammo.quantity;
                    break;
                case kItemMisc:
                    obj->data.item.charges = proto->item.data.misc.charges;
                    break;
                case kItemKey:
                    obj->data.item.key_code = proto->item.data.key.key_code;
                    break;
                default:
                    break;
            }
            break;
        case kProtoScenery:
            switch (proto->scenery.type) {
                case kSceneryDoor:
                    obj->data.door.open_flags = proto->scenery.data.words[0];
                    break;
                case kSceneryStairs:
                    obj->data.stairs.destination_built_tile = proto->scenery.data.words[0];
                    obj->data.stairs.destination_map = proto->scenery.data.words[1];
                    break;
                case kSceneryElevator:
                    obj->data.elevator.type = proto->scenery.data.words[0];
                    obj->data.elevator.level = proto->scenery.data.words[1];
                    break;
                case kSceneryLadderUp:
                case kSceneryLadderDown:
                    obj->data.stairs.destination_map = proto->scenery.data.words[0];
                    break;
                default:
                    break;
            }
            break;
        case kProtoMisc:
            if (pid_is_exit_grid(obj->pid)) {
                obj->data.exit_grid.map = -1;
                obj->data.exit_grid.tile = -1;
                obj->data.exit_grid.elevation = 0;
                obj->data.exit_grid.rotation = 0;
            }
            break;
        default:
            break;
    }
    return 0;
}

int obj_duplicate(Object** out, Object* source) {
    if (out == nullptr) return -1;
    *out = nullptr;
    if (source == nullptr) return -1;
    ObjectListNode* node = new_node();
    if (node == nullptr) return -1;
    Object* copy = static_cast<Object*>(internal_malloc(sizeof(Object)));
    if (copy == nullptr) {
        mem_free(node);
        return -1;
    }
    *copy = *source;
    // The copy shares nothing with the source: no inventory array, no events.
    copy->inventory = Inventory{0, 0, nullptr};
    copy->flags &= ~OBJECT_QUEUED;
    // A copy of a held object is held by nobody yet and lies in no list.
    const bool listed = source->owner == nullptr && obj_find_node(source, nullptr) != nullptr;
    if (listed) {
        node->obj = copy;
        obj_insert_node(node);
    } else {
        mem_free(node);
        node = nullptr;
        copy->owner = nullptr;
        copy->tile = -1;
    }

    const auto fail = [&]() {
        // The partial copy goes without running its new script.
        if (copy->sid != -1) {
            scr_remove(copy->sid);
            copy->sid = -1;
        }
        copy->flags &= ~OBJECT_NO_REMOVE;
        if (node != nullptr) {
            obj_destroy(copy, nullptr);
        } else {
            obj_free(copy);
        }
        return -1;
    };

    copy->id = new_obj_id();
    if (source->sid != -1) {
        copy->sid = -1;
        obj_new_sid(copy, &copy->sid);
    }

    if (obj_set_rotation(copy, source->rotation, nullptr) == -1) return fail();

    // Each held object is copied in turn and added with its entry's quantity.
    for (int i = 0; i < source->inventory.length; ++i) {
        const InventoryItem& entry = source->inventory.items[i];
        Object* held = nullptr;
        if (obj_duplicate(&held, entry.item) == -1) return fail();
        if (item_add(copy, held, entry.quantity) != 0) {
            // The refused copy goes as a partial copy does.
            if (held->sid != -1) {
                scr_remove(held->sid);
                held->sid = -1;
            }
            held->flags &= ~OBJECT_NO_REMOVE;
            obj_free(held);
            return fail();
        }
    }

    *out = copy;
    return 0;
}

// ------------------------------------------------------------ destruction

void obj_free(Object* obj) {
    if (obj == nullptr) return;
    free_inventory(obj);
    release_script(obj);
    // Events of a freed object would run on freed memory.
    if (obj->flags & OBJECT_QUEUED) queue_remove(obj);
    scr_obj_ref_forget(obj);
    // A new object may come to the same address: the walk must meet it.
    std::erase(iter.moved, obj);
    mem_free(obj);
}

int obj_destroy(Object* obj, Rect* rect) {
    if (obj == nullptr) return -1;
    // The game mouse lets go of the object even when it stays.
    gmouse_forget_object(obj);
    if (obj->flags & OBJECT_NO_REMOVE) return -1;
    ObjectListNode* prev = nullptr;
    ObjectListNode* node = obj_find_node(obj, &prev);
    if (node != nullptr) {
        // Its light goes with it: the area it lit, or its own picture when
        // it lit nothing, is what the caller redraws.
        Rect area{};
        if (obj_adjust_light(obj, true, &area) == -1) obj_screen_rect(obj, &area);
        if (rect != nullptr) *rect = area;
        free_listed(obj, node, prev);
    } else {
        obj_free(obj);
    }
    return 0;
}

void obj_remove_all() {
    scr_remove_all_unkept();
    // Each object leaves its list before it is freed; the walk goes on from
    // the kept node before it, so scripts run by the frees may change the list.
    const auto sweep = [](ObjectListNode** head) {
        ObjectListNode* prev = nullptr;
        ObjectListNode* node = *head;
        while (node != nullptr) {
            Object* obj = node->obj;
            if (obj->flags & OBJECT_NO_REMOVE) {
                prev = node;
                node = node->next;
                continue;
            }
            if (prev != nullptr) {
                prev->next = node->next;
            } else {
                *head = node->next;
            }
            iter_forget_node(node);
            mem_free(node);
            obj_free(obj);
            node = prev != nullptr ? prev->next : *head;
        }
    };
    // Lists the frees' scripts fill further on are swept when reached.
    for (int tile = bit_next(listed_tiles, 0); tile != -1; tile = bit_next(listed_tiles, tile + 1)) {
        sweep(&tile_lists[tile]);
        sync_listed(tile);
    }
    sweep(&offgrid_list);
    for (int tile = bit_next(item_tiles, 0); tile != -1; tile = bit_next(item_tiles, tile + 1)) {
        if (!list_holds_item(tile)) bit_clear(item_tiles, tile);
    }
    obj_forget_dude_square();
}

// ------------------------------------------------------------ iteration

Object* obj_iter_all_first() {
    return iter_start(-1);
}

Object* obj_iter_all_next() {
    return iter_next();
}

Object* obj_iter_elev_first(int elevation) {
    return iter_start(elevation);
}

Object* obj_iter_elev_next() {
    return iter_next();
}

Object* obj_iter_tile_first(int elevation, int tile) {
    iter = Iteration{};
    iter.elevation = elevation;
    iter.one_tile = true;
    if (!tile_valid(tile)) return nullptr;
    iter.tile = tile + 1;
    return scan_from(tile_lists[tile]);
}

Object* obj_iter_tile_next() {
    return iter_next();
}

Object* obj_find_by_id(int id) {
    for (Object* obj = obj_iter_all_first(); obj != nullptr; obj = obj_iter_all_next()) {
        if (obj->id == id) return obj;
    }
    return nullptr;
}

int obj_gather_of_type(int tile, int elevation, int art_type, Object*** out) {
    if (out == nullptr) return -1;
    int first = 0;
    int last = kObjTileCount - 1;
    if (tile != -1) {
        if (!tile_valid(tile)) return 0;
        first = last = tile;
    }
    const auto matches = [&](const Object* obj) {
        return obj->elevation == elevation && (obj->flags & OBJECT_HIDDEN) == 0 &&
               obj_art_type(obj) == art_type;
    };
    int count = 0;
    for (int t = first; t <= last; ++t) {
        for (ObjectListNode* node = tile_lists[t]; node != nullptr; node = node->next) {
            if (matches(node->obj)) ++count;
        }
    }
    if (count == 0) return 0;
    auto* array = static_cast<Object**>(
        internal_malloc(static_cast<int32_t>(sizeof(Object*)) * count));
    if (array == nullptr) {
        debug_printf("\nError: obj_gather_of_type: out of memory\n");
        return 0;
    }
    int n = 0;
    for (int t = first; t <= last; ++t) {
        for (ObjectListNode* node = tile_lists[t]; node != nullptr; node = node->next) {
            if (matches(node->obj)) array[n++] = node->obj;
        }
    }
    *out = array;
    return count;
}

void obj_free_gathered(Object** objects) {
    if (objects != nullptr) mem_free(objects);
}

// ------------------------------------------------------------ system

int obj_init(unsigned char* buffer, int width, int height, int pitch) {
    std::memset(visited, 0, sizeof(visited));
    extended_rect = Rect{-320, -240, width + 320, height + 240};
    for (ObjectListNode*& head : tile_lists) head = nullptr;
    offgrid_list = nullptr;
    std::fill(std::begin(listed_tiles), std::end(listed_tiles), 0);
    std::fill(std::begin(item_tiles), std::end(item_tiles), 0);
    iter = Iteration{};

    if (obj_render_init(width, height) != 0) return -1;
    light_reset();
    if (text_object_init(buffer, width, height) != 0) {
        obj_render_exit();
        return -1;
    }
    light_build_offsets();

    window_buffer = buffer;
    window_width = width;
    window_height = height;
    window_pitch = pitch;
    window_size = width * height;
    window_rect = Rect{0, 0, width - 1, height - 1};

    if (obj_create(&obj_dude, art_fid_make(kArtCritters, art_player_body, 0, 0, 0), kPidPlayer) ==
        -1) {
        return -1;
    }
    obj_dude->flags |= OBJECT_NO_REMOVE | OBJECT_NO_SAVE | OBJECT_HIDDEN | OBJECT_LIGHT_THRU;
    obj_set_light_params(obj_dude, 4, 0x10000, nullptr);
    if (partyMemberAdd(obj_dude) == -1) {
        debug_printf("\n  Error: Can't add Player into party!");
        std::exit(1);
    }

    if (obj_create(&obj_dude_mask, art_fid_make(kArtInterface, 2, 0, 0, 0), -1) == -1) {
        return -1;
    }
    obj_dude_mask->flags |= OBJECT_NO_REMOVE | OBJECT_NO_SAVE | OBJECT_HIDDEN | OBJECT_LIGHT_THRU;
    initialised = true;
    return 0;
}

void obj_reset() {
    if (!initialised) return;
    text_object_reset();
    obj_remove_all();
    std::memset(visited, 0, sizeof(visited));
    light_reset();
}

void obj_exit() {
    if (!initialised) return;
    // The party members go with the objects, and the party forgets them.
    partyMemberRemoveAll();
    if (obj_dude != nullptr) obj_dude->flags &= ~OBJECT_NO_REMOVE;
    if (obj_dude_mask != nullptr) obj_dude_mask->flags &= ~OBJECT_NO_REMOVE;
    obj_remove_all();
    partyMemberForgetPlayer();
    text_object_exit();
    obj_render_exit();
    light_reset();
    obj_dude = nullptr;
    obj_dude_mask = nullptr;
    window_buffer = nullptr;
    initialised = false;
}

bool obj_initialised() {
    return initialised;
}

unsigned char* obj_window_buffer() {
    return window_buffer;
}
int obj_window_width() {
    return window_width;
}
int obj_window_height() {
    return window_height;
}
int obj_window_pitch() {
    return window_pitch;
}
const Rect* obj_window_rect() {
    return &window_rect;
}
const Rect* obj_extended_rect() {
    return &extended_rect;
}

uint8_t* obj_visited_tiles() {
    return visited;
}

void obj_clear_visited() {
    std::memset(visited, 0, sizeof(visited));
}
