/*
 * Puts the rules modules into a known state over an ObjectWorld and makes critters, items and
 * prototypes for tests. Critter stats live in the prototype, not in the object, so block and
 * reset_block work on data shared by all critters of one pid. Items come from the object system
 * and are then taken out of its list, to be held by an owner or by the test alone.
 */
#include "support/rules_world.h"

#include "platform/files/config.h"
#include "platform/memory/memory.h"
#include "rules/critter.h"
#include "rules/party_member.h"
#include "rules/perk.h"
#include "rules/skill.h"
#include "rules/stat.h"
#include "rules/trait.h"
#include "script/scripts.h"
#include "world/art.h"
#include "world/gconfig.h"
#include "world/object.h"
#include "world/proto.h"
#include "writers/message_writer.h"
#include "writers/proto_writer.h"
#include "writers/rules_messages.h"

RulesWorld::RulesWorld(const std::string& party_txt) {
    // The object world starts the rules modules (the player joins the party
    // when the object system starts) with this party table.
    ObjectWorld::Options options;
    options.party_txt = party_txt;
    world_ = std::make_unique<ObjectWorld>(options);
    // Everything below touches modules and the player object that exist only after a full start.
    if (!world_->ok()) return;
    saved_time_ = scr_time_ticks();
    scr_time_set(302400);
    config_set_int(&game_config, "preferences", "game_difficulty", 1);
    stat_reset();
    skill_reset();
    perk_reset();
    trait_reset();
    critter_reset();
    reset_block(obj_dude, 5);
    // Read after reset_block, because the maximum depends on the stats that it has just set.
    obj_dude->data.critter.hp = stat_value(obj_dude, STAT_MAX_HIT_POINTS);
    ok_ = true;
}

RulesWorld::~RulesWorld() {
    scr_time_set(saved_time_);
    world_.reset();
}

Object* RulesWorld::critter() {
    Object* obj = nullptr;
    if (obj_create(&obj, art_fid_make(kArtCritters, 0, 0, 0, 0), kSampleCritterPid) == -1) {
        return nullptr;
    }
    // This rewrites the shared prototype, so making another critter also undoes stat changes a
    // test made for earlier ones of this pid.
    reset_block(obj, 5);
    obj->data.critter.hp = stat_value(obj, STAT_MAX_HIT_POINTS);
    obj->data.critter.results = 0;
    obj->data.critter.combat_state = 0;
    return obj;
}

CritterProtoData* RulesWorld::block(Object* critter) {
    Proto* proto = nullptr;
    if (critter == nullptr || proto_ptr(critter->pid, &proto) == -1) return nullptr;
    return &proto->critter.data;
}

void RulesWorld::reset_block(Object* critter, int primary) {
    CritterProtoData* data = block(critter);
    if (data == nullptr) return;
    data->flags = 0;
    data->body_type = 0;
    // Defaults go in first so that the primaries set below stand, and the secondary stats are
    // derived last because they are computed from those primaries.
    stat_block_defaults(data);
    skill_block_clear(data);
    for (int i = 0; i < 7; i++) data->base_stats[i] = primary;
    stat_derive_secondary(critter);
}

Object* RulesWorld::give(Object* owner, int32_t pid, int quantity, int32_t flags) {
    Object* item = nullptr;
    if (obj_create(&item, -1, pid) == -1) return nullptr;
    item->flags |= flags;
    // Out of the off-grid list: the owner holds it now.
    ObjectListNode* prev = nullptr;
    if (ObjectListNode* node = obj_find_node(item, &prev)) {
        obj_unlink_node(item, node, prev);
        // Frees only the list node; the item itself lives on and is reached through the inventory.
        mem_free(node);
    }
    Inventory& inventory = owner->inventory;
    // Grows by ten slots when full: the first item takes the capacity from 0 to 10, the eleventh
    // to 20. The old array stays valid if the reallocation fails.
    if (inventory.length == inventory.capacity) {
        int capacity = inventory.capacity + 10;
        void* grown = mem_realloc(inventory.items, sizeof(InventoryItem) * capacity);
        if (grown == nullptr) return nullptr;
        inventory.items = static_cast<InventoryItem*>(grown);
        inventory.capacity = capacity;
    }
    // Always a new slot, even when the owner already has a stack of the same pid.
    inventory.items[inventory.length++] = InventoryItem{item, quantity};
    item->owner = owner;
    return item;
}

Proto* RulesWorld::item_proto(int32_t pid, int type) {
    const int line = pid_line(pid);
    if (pid_kind(pid) != kProtoItem || line < 1) return nullptr;
    if (line > item_lines_) item_lines_ = line;
    std::vector<std::string> names;
    for (int n = 1; n <= item_lines_; n++) names.push_back(proto_sample_file_name(n));
    world_->write_text("proto\\items\\items.lst", proto_list_text(names));
    Proto record = proto_make_item(line, type);
    record.item.common.extended_flags = 0;
    record.item.size = 1;
    record.item.weight = 1;
    record.item.cost = 10;
    for (int32_t& word : record.item.data.words) word = 0;
    record.item.data.weapon.sound_id = 0;
    world_->write("proto\\items\\" + proto_sample_file_name(line), proto_file_bytes(record));
    // A record cached before is replaced by the new one.
    Proto* proto = nullptr;
    // The list and the file must be written by now, as a pid not yet cached is loaded from them.
    // The returned pointer is the cached record, so a test's changes to it apply to later lookups.
    if (proto_ptr(pid, &proto) == -1) return nullptr;
    *proto = record;
    return proto;
}

// Unlinks the object as give does but sets no owner, so the caller has to keep the pointer.
Object* RulesWorld::loose(int32_t pid) {
    Object* item = nullptr;
    if (obj_create(&item, -1, pid) == -1) return nullptr;
    ObjectListNode* prev = nullptr;
    if (ObjectListNode* node = obj_find_node(item, &prev)) {
        obj_unlink_node(item, node, prev);
        mem_free(node);
    }
    return item;
}
