// Prototypes: the record every object is made from, one kind of record per
// prototype kind, found by prototype id through a bounded cache per kind; the
// built-in player prototype and its set-up from a character file; names and
// descriptions from the prototype message files; script member access.
//
// A prototype id (Pid) holds the kind in bits 24..31 and the 1-based line of
// the kind's list file in bits 0..23. The critter id with line 0 is the
// player's prototype: built in, never loaded. -1 means no prototype.
//
// A Proto pointer stays valid only until the next proto_ptr call: a miss may
// drop the oldest cached block, so callers in a loop fetch it again.
#pragma once

#include <cstdint>

#include "world/art.h"
#include "world/message.h"

struct Object;

using Pid = int32_t;

enum ProtoKind : int {
    kProtoItem = 0,
    kProtoCritter = 1,
    kProtoScenery = 2,
    kProtoWall = 3,
    kProtoTile = 4,
    kProtoMisc = 5,
    kProtoKindCount = 6,
};

// The player's prototype.
constexpr Pid kPidPlayer = 0x1000000;

inline int pid_kind(Pid pid) {
    return static_cast<int>((static_cast<uint32_t>(pid) >> 24) & 0xFF);
}
inline int pid_line(Pid pid) {
    return static_cast<int>(static_cast<uint32_t>(pid) & 0xFFFFFF);
}
inline Pid pid_make(int kind, int line) {
    return static_cast<Pid>((static_cast<uint32_t>(kind) << 24) |
                            (static_cast<uint32_t>(line) & 0xFFFFFF));
}

// Prototype flags (word 5): the bits obj_create copies into object flags.
constexpr int32_t kProtoFlat = 0x8;
constexpr int32_t kProtoNoBlock = 0x10;
constexpr int32_t kProtoMultihex = 0x800;
constexpr int32_t kProtoNoHighlight = 0x1000;
constexpr int32_t kProtoTransRed = 0x4000;
constexpr int32_t kProtoTransNone = 0x8000;
constexpr int32_t kProtoTransWall = 0x10000;
constexpr int32_t kProtoTransGlass = 0x20000;
constexpr int32_t kProtoTransSteam = 0x40000;
constexpr int32_t kProtoTransEnergy = 0x80000;
constexpr int32_t kProtoMaskEnd = 0x10000000;
constexpr int32_t kProtoLightThru = 0x20000000;
constexpr int32_t kProtoShootThru = static_cast<int32_t>(0x80000000u);

// Extended flags (word 6).
constexpr int32_t kProtoExtCanUse = 0x800;
constexpr int32_t kProtoExtCanUseOn = 0x1000;
constexpr int32_t kProtoExtCanTalk = 0x4000;
constexpr int32_t kProtoExtCanPickUp = 0x8000;  // containers that may be picked up
// Light and mask orientation of walls and scenery.
constexpr int32_t kProtoExtWallEastWest = 0x08000000;
constexpr int32_t kProtoExtWallNorthCorner = 0x10000000;
constexpr int32_t kProtoExtWallSouthCorner = 0x20000000;
constexpr int32_t kProtoExtWallEastCorner = 0x40000000;
constexpr int32_t kProtoExtWallWestCorner = static_cast<int32_t>(0x80000000u);

enum ItemType : int {
    kItemArmor = 0,
    kItemContainer = 1,
    kItemDrug = 2,
    kItemWeapon = 3,
    kItemAmmo = 4,
    kItemMisc = 5,
    kItemKey = 6,
};

enum SceneryType : int {
    kSceneryDoor = 0,
    kSceneryStairs = 1,
    kSceneryElevator = 2,
    kSceneryLadderUp = 3,
    kSceneryLadderDown = 4,
    kSceneryGeneric = 5,
};

// Words 0..7 of every kind but tiles (tiles and misc end before some of them).
struct ProtoCommon {
    Pid pid;                  // 0
    int32_t message_id;       // 1: name entry; the description is the entry above it
    Fid fid;                  // 2
    int32_t light_radius;     // 3
    int32_t light_intensity;  // 4
    int32_t flags;            // 5
    int32_t extended_flags;   // 6
    int32_t sid;              // 7: script of new objects, -1 none (not for misc)
};

// Item type data, words 9..26 by item type.
struct ItemArmorData {
    int32_t armor_class;               // 9
    int32_t damage_resistance[7];      // 10..16
    int32_t damage_threshold[7];       // 17..23
    int32_t perk;                      // 24
    Fid male_fid;                      // 25
    Fid female_fid;                    // 26
};
struct ItemContainerData {
    int32_t max_size;  // 9: volume
    int32_t open_flags;  // 10
};
struct ItemDrugData {
    int32_t stat[3];             // 9..11
    int32_t amount[3];           // 12..14 immediate
    int32_t duration1;           // 15 first delay (game minutes)
    int32_t amount1[3];          // 16..18
    int32_t duration2;           // 19 second delay
    int32_t amount2[3];          // 20..22
    int32_t addiction_chance;    // 23
    int32_t withdrawal_effect;   // 24 withdrawal perk
    int32_t withdrawal_onset;    // 25
};
struct ItemWeaponData {
    int32_t animation_code;     // 9
    int32_t min_damage;         // 10
    int32_t max_damage;         // 11
    int32_t damage_type;        // 12
    int32_t max_range1;         // 13 (script member 555)
    int32_t max_range2;         // 14
    Pid projectile_pid;         // 15
    int32_t min_strength;       // 16
    int32_t action_point_cost1; // 17
    int32_t action_point_cost2; // 18
    int32_t critical_fail_type; // 19
    int32_t perk;               // 20
    int32_t rounds;             // 21 shots per burst
    int32_t caliber;            // 22
    Pid ammo_pid;               // 23 ammunition new weapons start with
    int32_t ammo_capacity;      // 24 magazine size new weapons start with
    uint8_t sound_id;           // low byte of 25
};
struct ItemAmmoData {
    int32_t caliber;           // 9
    int32_t quantity;          // 10 pack size new ammunition starts with
    int32_t armor_class_mod;   // 11
    int32_t damage_resistance_mod;  // 12
    int32_t damage_multiplier; // 13
    int32_t damage_divisor;    // 14
};
struct ItemMiscData {
    Pid power_type_pid;  // 9 the power item it accepts
    int32_t power_type;  // 10
    int32_t charges;     // 11 charges new misc items start with
};
struct ItemKeyData {
    int32_t key_code;  // 9
};

union ItemTypeData {
    ItemArmorData armor;
    ItemContainerData container;
    ItemDrugData drug;
    ItemWeaponData weapon;
    ItemAmmoData ammo;
    ItemMiscData misc;
    ItemKeyData key;
    int32_t words[18];  // words 9..26 in order
};

// Kind 0: 33 words.
struct ItemProto {
    ProtoCommon common;    // 0..7
    int32_t type;          // 8: ItemType
    ItemTypeData data;     // 9..26
    int32_t material;      // 27
    int32_t size;          // 28
    int32_t weight;        // 29
    int32_t cost;          // 30
    Fid inventory_fid;     // 31
    uint8_t sound_id;      // 32 (one byte)
};

// The 93-word critter block of a critter prototype (also stored in saves and
// character files), read and written by the critter rules.
constexpr int kCritterStatCount = 35;
constexpr int kCritterSkillCount = 18;
constexpr int kCritterProtoDataWords = 93;
struct CritterProtoData {
    int32_t flags;                             // critter flags
    int32_t base_stats[kCritterStatCount];
    int32_t bonus_stats[kCritterStatCount];
    int32_t skills[kCritterSkillCount];
    int32_t body_type;
    int32_t experience;                        // for killing it
    int32_t kill_type;
    int32_t damage_type;                       // natural damage type
};
static_assert(sizeof(CritterProtoData) == kCritterProtoDataWords * 4);

// Kind 1: 104 words.
struct CritterProto {
    ProtoCommon common;     // 0..7
    CritterProtoData data;  // 8..100
    int32_t head_fid;       // 101: script member 10; -1 by default
    int32_t ai_packet;      // 102
    int32_t team;           // 103
};

// Scenery type data, words 9 and 10.
struct SceneryDoorData {
    int32_t open_flags;  // 9: door state of new doors
    int32_t word10;      // 10
};
struct SceneryStairsData {
    int32_t destination_built_tile;  // 9
    int32_t destination_map;         // 10
};
struct SceneryElevatorData {
    int32_t type;   // 9
    int32_t level;  // 10
};
struct SceneryLadderData {
    int32_t destination_map;  // 9 (word 10 is not stored)
    int32_t word10;
};
struct SceneryGenericData {
    int32_t field_0;  // 9
    int32_t word10;
};
union SceneryTypeData {
    SceneryDoorData door;
    SceneryStairsData stairs;
    SceneryElevatorData elevator;
    SceneryLadderData ladder;
    SceneryGenericData generic;
    int32_t words[2];  // words 9 and 10
};

// Kind 2: 14 words.
struct SceneryProto {
    ProtoCommon common;    // 0..7
    int32_t type;          // 8: SceneryType
    SceneryTypeData data;  // 9, 10
    int32_t material;      // 11
    int32_t reserved;      // 12 (not stored)
    uint8_t sound_id;      // 13 (one byte)
};

// Kind 3: 9 words.
struct WallProto {
    ProtoCommon common;  // 0..7
    int32_t material;    // 8
};

// Kind 4: 7 words.
struct TileProto {
    Pid pid;                 // 0
    int32_t message_id;      // 1
    Fid fid;                 // 2
    int32_t flags;           // 3
    int32_t extended_flags;  // 4
    int32_t sid;             // 5: the tile script word
    int32_t material;        // 6
};

// Kind 5: 7 words (no script word).
struct MiscProto {
    Pid pid;                  // 0
    int32_t message_id;       // 1
    Fid fid;                  // 2
    int32_t light_radius;     // 3
    int32_t light_intensity;  // 4
    int32_t flags;            // 5
    int32_t extended_flags;   // 6
};

// A prototype of any kind. pid, message_id and fid share the first three words
// in every kind; read the kind's member for the rest.
union Proto {
    Pid pid;
    ProtoCommon common;  // items, critters, scenery and walls
    ItemProto item;
    CritterProto critter;
    SceneryProto scenery;
    WallProto wall;
    TileProto tile;
    MiscProto misc;
};

// The main prototype message list ("proto.msg"), from proto_init to proto_exit;
// other modules take texts from it by number.
extern MessageList proto_main_message_list;

// Lookup and texts.
int proto_ptr(Pid pid, Proto** out);
char* proto_display_name(Pid pid);
char* proto_description_text(Pid pid);
// Script member access: 1 when an integer was written, 2 when a text was
// written, -1 when the lookup fails.
union ProtoDataMemberValue {
    int32_t integer;
    char* text;
};
int proto_data_member(Pid pid, int member, ProtoDataMemberValue* value);
bool proto_can_pick_up(Pid pid);
bool proto_allows_talk(Pid pid);
bool proto_allows_use(Pid pid);
bool proto_allows_use_on(Pid pid);

// Critter defaults; -1 before proto_init.
int proto_critter_defaults(Proto* proto, Pid pid);

// The player.
// Sets the player up from a character file (a failed read is logged, the
// result stays 0).
int proto_dude_init(const char* path);
// The same re-init without a file: a blank character (name "None", primary
// stats 5, no tags or traits, no items, full hit points).
int proto_dude_reset();
int proto_player_pick_art();
// The rules' part of the re-init alone (stats, skills, perks, traits, kills).
int proto_dude_refresh_stats();

// The caches.
void proto_remove_list(int kind);
void proto_remove_all();

// True from proto_init (or proto_reset) to proto_exit.
bool proto_is_initialised();

int proto_init();
int proto_reset();
void proto_exit();

// Records cached for a kind (for tests and benchmarks); -1 for a bad kind.
int proto_cached_count(int kind);
