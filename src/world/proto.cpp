/*
 * Supplies prototypes, the records that objects refer to by pid, together with their texts and the
 * player's own built-in record. proto_ptr answers from a per-kind cache and otherwise reads the
 * file into it, dropping the oldest block when the cache is full, so a pointer into the cache
 * lasts only until a later miss or a removal frees its block. The player's record lies outside the
 * cache and is rebuilt by the dude functions. proto_init must run first: it sets the started flag
 * that proto_critter_defaults requires and loads the message lists, which proto_exit releases.
 */
#include "world/proto.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "platform/files/db.h"
#include "platform/files/os_path.h"
#include "platform/memory/debug.h"
#include "platform/memory/memory.h"
#include "game/gmovie.h"
#include "rules/critter.h"
#include "rules/perk.h"
#include "rules/skill.h"
#include "rules/stat.h"
#include "rules/trait.h"
#include "screens/editor.h"
#include "screens/inven.h"
#include "world/gconfig.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/proto_file.h"

// Filled by proto_init and shared with other code, which looks up its texts directly, so it can be
// searched only between proto_init and proto_exit.
MessageList proto_main_message_list;

// Word positions of the typed records.
static_assert(offsetof(ItemProto, type) == 8 * 4);
static_assert(offsetof(ItemProto, data) == 9 * 4);
// proto_data_member reads fields by word number, so these positions are part of its contract. For
// an item, member 11 is word 27 and members 12 to 15 are words 28 to 31, ending at the inventory
// fid.
static_assert(offsetof(ItemProto, material) == 27 * 4);
static_assert(offsetof(ItemProto, inventory_fid) == 31 * 4);
static_assert(offsetof(ItemProto, sound_id) == 32 * 4);
static_assert(offsetof(ItemProto, data) + offsetof(ItemWeaponData, sound_id) == 25 * 4);
static_assert(offsetof(CritterProto, data) == 8 * 4);
static_assert(offsetof(CritterProto, head_fid) == 101 * 4);
static_assert(offsetof(CritterProto, team) == 103 * 4);
static_assert(offsetof(SceneryProto, material) == 11 * 4);
static_assert(offsetof(SceneryProto, sound_id) == 13 * 4);
static_assert(offsetof(WallProto, material) == 8 * 4);
// Seven words is the whole record for these two kinds, so word 7 must never be read from them.
static_assert(sizeof(TileProto) == 7 * 4 && sizeof(MiscProto) == 7 * 4);

namespace {

constexpr int kBlockRecords = 16;
// A kind holds at most this many records before a miss drops the oldest block.
constexpr int kCacheLimit = 512;

// The block owns its records. Each record is a separate allocation, so its address stays the same
// as the block fills up.
struct ProtoBlock {
    Proto* records[kBlockRecords];
    int count;
    ProtoBlock* next;
};

// Blocks run from oldest to newest. Records are added only to the last block and removed only by
// whole blocks, so every block but the last is full. An empty list has both pointers null and
// blocks at 0.
struct ProtoList {
    ProtoBlock* first = nullptr;
    ProtoBlock* last = nullptr;
    int blocks = 0;
};

// Index of a kind's cached records by pid: open addressing with linear
// probing, at most 513 records in 1024 slots. It holds the first record in
// block order for each pid, which is what a search of the blocks would find.
constexpr int kIndexSlots = 1024;
// The pid is meaningful only when record is not null, which allows a table to be emptied by
// zeroing it.
struct IndexSlot {
    Pid pid;
    Proto* record;  // null: empty slot
};

ProtoList lists[kProtoKindCount];
IndexSlot indexes[kProtoKindCount][kIndexSlots];

// The built-in player prototype.
Proto dude_proto;

bool started = false;
// False until the first re-init, which therefore leaves the player object's inventory alone. Later
// ones destroy what is held.
bool dude_init_done = false;
bool dude_read_failed = false;

MessageList kind_messages[kProtoKindCount];
// Returned whenever a name or description cannot be found. proto_init replaces the literal with a
// loaded text and proto_exit restores it.
const char* fallback_text = "Error";

uint32_t index_hash(Pid pid) {
    // The top 10 bits of the 32-bit product give a slot from 0 to 1023: pid 1 lands in 632 and pid
    // 2 in 241. The shift is tied to kIndexSlots, so the two have to change together.
    return (static_cast<uint32_t>(pid) * 2654435761u) >> 22;  // 10 bits
}

Proto* index_find(int kind, Pid pid) {
    const IndexSlot* table = indexes[kind];
    // The search ends at the pid or at the first empty slot, so the table must never become full.
    // The mask wraps slot 1023 to 0 and works only because the slot count is a power of two.
    for (uint32_t slot = index_hash(pid);; slot = (slot + 1) & (kIndexSlots - 1)) {
        const IndexSlot& entry = table[slot];
        if (entry.record == nullptr) return nullptr;
        if (entry.pid == pid) return entry.record;
    }
}

void index_add(int kind, Pid pid, Proto* record) {
    IndexSlot* table = indexes[kind];
    for (uint32_t slot = index_hash(pid);; slot = (slot + 1) & (kIndexSlots - 1)) {
        IndexSlot& entry = table[slot];
        if (entry.record == nullptr) {
            entry = IndexSlot{pid, record};
            return;
        }
        if (entry.pid == pid) return;  // an older record with this pid is found first
    }
}

// A single slot cannot simply be emptied, because a search for a record further along the same
// probe run would stop there. Everything is therefore added again, oldest first, which also brings
// out a newer duplicate whose older record has gone.
void index_rebuild(int kind) {
    std::memset(indexes[kind], 0, sizeof(indexes[kind]));
    for (ProtoBlock* block = lists[kind].first; block != nullptr; block = block->next) {
        for (int i = 0; i < block->count; ++i) index_add(kind, block->records[i]->pid, block->records[i]);
    }
}

void free_block(ProtoBlock* block) {
    for (int i = 0; i < block->count; ++i) mem_free(block->records[i]);
    mem_free(block);
}

// Drops the oldest block of a kind.
void drop_first_block(int kind) {
    ProtoList& list = lists[kind];
    ProtoBlock* block = list.first;
    list.first = block->next;
    // The only block is being removed, so last must not keep pointing at it. A null last is what
    // makes append_record start a new first block.
    if (list.last == block) list.last = nullptr;
    --list.blocks;
    free_block(block);
    index_rebuild(kind);
}

// On success the cache owns the record. On false nothing has changed and the caller still has to
// free it.
bool append_record(int kind, Proto* record) {
    ProtoList& list = lists[kind];
    if (list.last == nullptr || list.last->count == kBlockRecords) {
        auto* block = static_cast<ProtoBlock*>(internal_malloc(sizeof(ProtoBlock)));
        if (block == nullptr) return false;
        block->count = 0;
        block->next = nullptr;
        if (list.last == nullptr) {
            list.first = block;
        } else {
            list.last->next = block;
        }
        list.last = block;
        ++list.blocks;
    }
    list.last->records[list.last->count++] = record;
    // The key is the pid stored in the record, the same one index_rebuild uses.
    index_add(kind, record->pid, record);
    return true;
}

// A word of a record by its number (records are words, sound ids aside).
int32_t proto_word(const Proto* proto, int word) {
    int32_t value;
    // Copying the bytes reads the word without treating the record as an array of integers. Word 2
    // starts at byte 8.
    std::memcpy(&value, reinterpret_cast<const char*>(proto) + static_cast<ptrdiff_t>(word) * 4,
                sizeof(value));
    return value;
}

// The kind's message text numbered n; null when missing.
char* kind_message(int kind, int number) {
    // The kind is used as an index without a check, so callers test its range first.
    MessageListItem item;
    item.number = number;
    if (!message_search(&kind_messages[kind], &item)) return nullptr;
    return item.text;
}

char* fallback() {
    // The cast only fits the return type of the text functions. The text may be a literal, so
    // callers must not write to it.
    return const_cast<char*>(fallback_text);
}

// Step 1 of proto_init and proto_reset: the built-in record with the critter
// defaults, the player object's pid.
void reset_dude_proto() {
    // The defaults set the pid to -1 and choose an art from the pid's line, so both fields have to
    // be filled in again after this call.
    proto_critter_defaults(&dude_proto, kPidPlayer);
    dude_proto.pid = kPidPlayer;
    dude_proto.critter.common.fid = art_fid_make(kArtCritters, 1, 0, 0, 0);
}

}  // namespace

bool proto_is_initialised() {
    return started;
}

// ------------------------------------------------------------ lookup

int proto_ptr(Pid pid, Proto** out) {
    *out = nullptr;
    // The output is already null here, so every failing path leaves the caller with a null pointer
    // as well as -1.
    if (pid == -1) return -1;
    // The player's record is answered without touching the cache, so it is never dropped and its
    // pointer stays valid.
    if (pid == kPidPlayer) {
        *out = &dude_proto;
        return 0;
    }
    const int kind = pid_kind(pid);
    if (kind >= kProtoKindCount) return -1;

    if (Proto* found = index_find(kind, pid)) {
        *out = found;
        return 0;
    }

    ProtoList& list = lists[kind];
    // All blocks but the last are full, so the count needs no walk. With 32 full blocks it is 16 +
    // 16 * 31 = 512, and a miss still adds a record. At 513 the next miss drops 16 first, leaving
    // 497. This happens before the file is opened, so a failed load can cost a block too.
    if (list.last != nullptr && list.last->count + kBlockRecords * (list.blocks - 1) > kCacheLimit) {
        drop_first_block(kind);
    }

    char path[kProtoNameSize];
    if (proto_file_path(pid, path) == -1) return -1;
    File* file = db_open(path, "rb");
    if (file == nullptr) {
        debug_printf("\nError: Can't fopen proto!\n");
        return -1;
    }
    auto* record = static_cast<Proto*>(internal_malloc(sizeof(Proto)));
    if (record == nullptr) {
        db_close(file);
        return -1;
    }
    // Zeroing first gives a known value to whatever proto_read does not set for this kind.
    std::memset(record, 0, sizeof(*record));
    const int read = proto_read(record, file);
    db_close(file);
    if (read == -1) {
        debug_printf("\nError: proto_ptr: can't read %s\n", path);
        mem_free(record);
        return -1;
    }
    // The pid comes from the file, not from the request. A record of another kind would be kept in
    // the wrong list and read with the wrong layout.
    if (pid_kind(record->pid) != kind) {
        debug_printf("\nError: proto_ptr: %s holds a prototype of another kind\n", path);
        mem_free(record);
        return -1;
    }
    if (!append_record(kind, record)) {
        mem_free(record);
        return -1;
    }
    *out = record;
    return 0;
}

// Counts cached records only, so the player's built-in record is not included. An unknown kind
// gives -1.
int proto_cached_count(int kind) {
    if (kind < 0 || kind >= kProtoKindCount) return -1;
    int count = 0;
    for (ProtoBlock* block = lists[kind].first; block != nullptr; block = block->next) {
        count += block->count;
    }
    return count;
}

void proto_remove_list(int kind) {
    if (kind < 0 || kind >= kProtoKindCount) return;
    ProtoList& list = lists[kind];
    ProtoBlock* block = list.first;
    while (block != nullptr) {
        // The link is saved first, since it is freed together with the block.
        ProtoBlock* next = block->next;
        free_block(block);
        block = next;
    }
    list = ProtoList{};
    // The index still points at the freed records and has to be cleared along with the list.
    // Nothing is left to add again, so zeroing replaces a rebuild.
    std::memset(indexes[kind], 0, sizeof(indexes[kind]));
}

void proto_remove_all() {
    for (int kind = 0; kind < kProtoKindCount; ++kind) proto_remove_list(kind);
}

// ------------------------------------------------------------ texts

char* proto_display_name(Pid pid) {
    // The player's name comes from the critter itself, not from a message file.
    if (pid == kPidPlayer) return critter_display_name(obj_dude);
    Proto* proto = nullptr;
    if (proto_ptr(pid, &proto) == -1) return fallback();
    const int kind = pid_kind(pid);
    if (kind >= kProtoKindCount || proto->common.message_id == -1) return fallback();
    char* text = kind_message(kind, proto->common.message_id);
    return text != nullptr ? text : fallback();
}

char* proto_description_text(Pid pid) {
    Proto* proto = nullptr;
    if (proto_ptr(pid, &proto) == -1) return fallback();
    const int kind = pid_kind(pid);
    if (kind >= kProtoKindCount || proto->common.message_id == -1) return fallback();
    // The description directly follows the name in the message file: with message id 500, the name
    // is 500 and the description 501.
    char* text = kind_message(kind, proto->common.message_id + 1);
    return text != nullptr ? text : fallback();
}

// The result tells which part of the value was set: 1 for the integer, 2 for the text, and -1 when
// the prototype cannot be had. An unimplemented member is logged and also returns 1, but leaves
// the value untouched, so callers should set it beforehand.
int proto_data_member(Pid pid, int member, ProtoDataMemberValue* value) {
    Proto* proto = nullptr;
    if (proto_ptr(pid, &proto) == -1) return -1;
    const auto integer = [&](int word) {
        value->integer = proto_word(proto, word);
        return 1;
    };
    const auto unimplemented = []() {
        debug_printf("\n\tError: Unimp'd data member in member in proto_data_member!");
        return 1;
    };
    const int kind = pid_kind(pid);
    if (kind == kProtoTile) return unimplemented();
    switch (member) {
        case 0:
            return integer(0);
        case 1:
            value->text = proto_display_name(pid);
            return 2;
        case 2:
            value->text = proto_description_text(pid);
            return 2;
        default:
            break;
    }
    // Members 3 to 8 map to words 2 to 7. A misc record has only seven words, 0 to 6, so member 8
    // would read past its end and is refused.
    if (member >= 3 && member <= 8) {
        if (kind == kProtoMisc && member == 8) return unimplemented();
        return integer(member - 1);
    }
    switch (kind) {
        case kProtoItem:
            if (member == 9) return integer(8);
            if (member == 11) return integer(27);
            // Members 12 to 15 are words 28 to 31, so member 15 is the inventory fid.
            if (member >= 12 && member <= 15) return integer(member + 16);
            if (member == 555) {
                // For an item that is not a weapon the value is left as the caller had it,
                // although the result is still 1.
                if (proto->item.type == kItemWeapon) value->integer = proto->item.data.weapon.max_range1;
                return 1;
            }
            break;
        case kProtoCritter:
            if (member == 10) return integer(101);
            if (member == 11) return integer(97);
            break;
        case kProtoScenery:
            if (member == 9) return integer(8);
            if (member == 11) return integer(11);
            break;
        case kProtoWall:
            if (member == 9) return integer(8);
            break;
        default:
            break;
    }
    return unimplemented();
}

// Items can be picked up by default. Containers are the exception and need the flag in their
// extended flags.
bool proto_can_pick_up(Pid pid) {
    if (pid == -1 || pid_kind(pid) != kProtoItem) return false;
    Proto* proto = nullptr;
    if (proto_ptr(pid, &proto) == -1) return false;
    if (proto->item.type == kItemContainer) {
        return (proto->common.extended_flags & kProtoExtCanPickUp) != 0;
    }
    return true;
}

bool proto_allows_talk(Pid pid) {
    Proto* proto = nullptr;
    if (proto_ptr(pid, &proto) == -1) return false;
    // Critters need no flag, but their prototype must load first, so an unknown critter pid still
    // gives false.
    if (pid_kind(pid) == kProtoCritter) return true;
    return (proto_word(proto, 6) & kProtoExtCanTalk) != 0;
}

bool proto_allows_use(Pid pid) {
    Proto* proto = nullptr;
    if (proto_ptr(pid, &proto) == -1) return false;
    if (proto_word(proto, 6) & kProtoExtCanUse) return true;
    // Containers can be used even without the flag.
    return pid_kind(pid) == kProtoItem && proto->item.type == kItemContainer;
}

bool proto_allows_use_on(Pid pid) {
    Proto* proto = nullptr;
    if (proto_ptr(pid, &proto) == -1) return false;
    if (proto_word(proto, 6) & kProtoExtCanUseOn) return true;
    // Drugs can be used on something even without the flag, in line with obj_use_item, which
    // refuses them on their own.
    return pid_kind(pid) == kProtoItem && proto->item.type == kItemDrug;
}

// ------------------------------------------------------------ critters

int proto_critter_defaults(Proto* proto, Pid pid) {
    // Nothing is written before proto_init has set the started flag, and the caller gets -1.
    if (!started || proto == nullptr) return -1;
    CritterProto* critter = &proto->critter;
    const int line = pid_line(pid);
    // The record is left without a valid pid, so the caller must assign one.
    critter->common.pid = -1;
    critter->common.message_id = line * 100;
    Fid fid = art_fid_make(kArtCritters, line - 1, 0, 0, 0);
    if (!art_exists(fid)) fid = art_fid_make(kArtCritters, 0, 0, 0, 0);
    critter->common.fid = fid;
    critter->common.light_radius = 0;
    critter->common.light_intensity = 0;
    critter->common.flags = 0x20000000;
    critter->common.extended_flags = 0x6000;
    critter->common.sid = -1;
    critter->data.flags = 0;
    critter->data.body_type = 0;
    critter->data.experience = 60;
    critter->data.kill_type = 0;
    critter->data.damage_type = 0;
    critter->head_fid = -1;
    critter->ai_packet = 1;
    stat_block_defaults(&critter->data);
    skill_block_clear(&critter->data);
    return 0;
}

// The body is chosen by sex and by whether movie 3 has been played. The prototype always gets this
// body without a weapon, while the player object changes only if nothing is worn, since worn items
// determine its look.
int proto_player_pick_art() {
    const int sex = obj_dude != nullptr && stat_value(obj_dude, STAT_GENDER) != 0 ? 1 : 0;
    const int outfit = gmovie_has_been_played(3) ? 1 : 0;
    art_player_body = art_body_table[outfit][sex];
    if (obj_dude != nullptr && inven_worn(obj_dude) == nullptr) {
        Object* held = inven_right_hand(obj_dude);
        if (held == nullptr) held = inven_left_hand(obj_dude);
        // Bits 12 to 15 of the fid hold the weapon code, which is carried over while something is
        // held. In a fid whose low 16 bits are 0x4000 the code is 4. With empty hands it becomes
        // 0.
        const int weapon = held != nullptr ? (obj_dude->fid >> 12) & 0xF : 0;
        obj_dude->fid = art_fid_make(kArtCritters, art_player_body, 0, weapon, 0);
    }
    dude_proto.critter.common.fid = art_fid_make(kArtCritters, art_player_body, 0, 0, 0);
    return 0;
}

int proto_dude_refresh_stats() {
    if (obj_dude != nullptr) {
        obj_init_kind_data(obj_dude);
        obj_dude->data.critter.ai_packet = 0;
        obj_dude->data.critter.team = 0;
    }
    CritterProtoData* data = &dude_proto.critter.data;
    stat_pc_defaults();
    stat_block_defaults(data);
    critter_reset();
    CharEditResetPlayer();
    skill_block_clear(data);
    skill_reset();
    perk_reset();
    trait_reset();
    // The secondary stats are derived last, after the stats, perks and traits have been reset.
    if (obj_dude != nullptr) stat_derive_secondary(obj_dude);
    return 0;
}

namespace {

// The player's re-init around the character file: held items destroyed,
// rules reset, then (with a path) the file read, the fixed words, the art and
// full hit points.
void reinit_dude(const char* path) {
    dude_proto.critter.common.fid = art_fid_make(kArtCritters, art_player_body, 0, 0, 0);

    if (obj_dude != nullptr) {
        if (dude_init_done) {
            Inventory* inventory = &obj_dude->inventory;
            for (int i = 0; i < inventory->length; ++i) {
                Object* item = inventory->items[i].item;
                if (item == nullptr) continue;
                // The no-remove flag is cleared first so that it cannot hold back the destruction
                // of the item.
                item->flags &= ~OBJECT_NO_REMOVE;
                obj_destroy(item, nullptr);
            }
            // The array is freed separately from the items, and the inventory is then emptied so
            // that it keeps no pointer to either.
            if (inventory->items != nullptr) mem_free(inventory->items);
            *inventory = Inventory{0, 0, nullptr};
        }
    }
    dude_init_done = true;
    // This wipes stats, skills, perks and traits, so it has to come before the character file is
    // read.
    proto_dude_refresh_stats();

    // A failed read is only recorded and the re-init continues with the defaults. The flag stays
    // set until proto_exit.
    if (path != nullptr && critter_load_pc_file(path) == -1) dude_read_failed = true;

    CritterProtoData* data = &dude_proto.critter.data;
    // These values are fixed for the player and are written after the file so that nothing read
    // from it can replace them.
    data->base_stats[29] = 100;
    data->body_type = 0;
    data->experience = 0;
    data->kill_type = 0;
    data->damage_type = 0;

    // The choice of art reads the player's sex, so it must follow the character file.
    proto_player_pick_art();
    inven_reset_dude();

    if (obj_dude != nullptr) {
        // The call flips the state, so it is made only when the object is flat.
        if (obj_dude->flags & OBJECT_FLAT) obj_flip_flat(obj_dude, nullptr);
        obj_dude->flags &= ~OBJECT_NO_BLOCK;
        // The derived stats must be current before healing, and the 10000 points are meant to
        // exceed any maximum.
        stat_derive_secondary(obj_dude);
        critter_hp_change(obj_dude, 10000);
    }
}

}  // namespace

// A failed character file is logged, but the result is still 0, so proto_init and proto_reset
// carry on.
int proto_dude_init(const char* path) {
    reinit_dude(path);
    if (dude_read_failed) debug_printf("\n ** Error in proto_dude_init()! **\n");
    return 0;
}

// Without a path no character file is read, and the player keeps the plain defaults.
int proto_dude_reset() {
    reinit_dude(nullptr);
    return 0;
}

// ------------------------------------------------------------ start, reset, exit

int proto_init() {
    char* master_patches = nullptr;
    if (!config_get_string(&game_config, "system", "master_patches", &master_patches)) return -1;
    // The parent folder comes first because the other two are created inside it.
    const char* folders[] = {"proto", "proto\\critters", "proto\\items"};
    for (const char* folder : folders) {
        char path[260];
        const int n = std::snprintf(path, sizeof(path), "%s\\%s", master_patches, folder);
        // A path cut short by the buffer would name the wrong folder, so it is skipped.
        if (n > 0 && n < static_cast<int>(sizeof(path))) os_path_make_folder(path);
    }

    // The flag must be set before the next call, because proto_critter_defaults does nothing
    // without it.
    started = true;
    reset_dude_proto();
    if (obj_dude != nullptr) {
        obj_dude->pid = kPidPlayer;
        obj_dude->sid = 1;
    }
    proto_remove_all();
    proto_dude_init("premade\\player.gcd");

    // All lists are initialised before the first is loaded, so a failed load leaves none of them
    // uninitialised.
    for (int kind = 0; kind < kProtoKindCount; ++kind) {
        if (!message_init(&kind_messages[kind])) {
            debug_printf("\nError: Initing proto message files!");
            return -1;
        }
    }
    for (int kind = 0; kind < kProtoKindCount; ++kind) {
        char name[260];
        // Only the first four letters of the type name are used: a name such as "scenery" would
        // give game\pro_scen.msg. The kind is passed as an art type, so both numberings have to
        // agree.
        std::snprintf(name, sizeof(name), "%spro_%.4s%s", "game\\", art_type_name(kind), ".msg");
        if (!message_load(&kind_messages[kind], name)) {
            debug_printf("\nError: Loading proto message files!");
            return -1;
        }
    }

    // A missing stat or perk name stops the start here instead of surfacing later as a null text.
    for (int stat = 0; stat <= 37; ++stat) {
        if (stat_name_str(stat) == nullptr) {
            debug_printf("\nError: Finding stat names!");
            return -1;
        }
    }
    for (int perk = 0; perk <= 118; ++perk) {
        if (perk_name_str(perk) == nullptr) {
            debug_printf("\nError: Finding perk names!");
            return -1;
        }
    }

    if (!message_init(&proto_main_message_list)) {
        debug_printf("\nError: Initing main proto message file!");
        return -1;
    }
    char name[260];
    std::snprintf(name, sizeof(name), "%sproto.msg", "game\\");
    if (!message_load(&proto_main_message_list, name)) {
        debug_printf("\nError: Loading main proto message file!");
        return -1;
    }
    MessageListItem item;
    // From here on, failed name and description lookups return message 10 of the main list instead
    // of the literal.
    fallback_text = getmsg(&proto_main_message_list, &item, 10);
    return 0;
}

// Unlike proto_init, this keeps the message lists loaded. The cache is emptied and the player is
// read again from the premade file, losing everything held.
int proto_reset() {
    reset_dude_proto();
    if (obj_dude != nullptr) {
        obj_dude->pid = kPidPlayer;
        obj_dude->sid = -1;
        obj_dude->flags &= ~OBJECT_TRANS_MASK;
    }
    proto_remove_all();
    started = true;
    return proto_dude_init("premade\\player.gcd");
}

void proto_exit() {
    proto_remove_all();
    for (MessageList& list : kind_messages) message_exit(&list);
    message_exit(&proto_main_message_list);
    // The loaded text came from the list just released, so the pointer goes back to the literal.
    fallback_text = "Error";
    started = false;
    // Clearing both flags lets the next proto_init start as on the first run, with no inventory
    // cleanup and no remembered read failure.
    dude_init_done = false;
    dude_read_failed = false;
}
