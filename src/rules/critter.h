// Critters: names, the critter block of prototypes and its file form, hit
// points and death, poison and radiation, condition queries, the player's kill
// counts and state bits, and the critter save sections.
#pragma once

#include <cstdint>

struct File;
struct Object;
struct CritterProtoData;

using Pid = int32_t;

// DamageFlags: condition bits of a critter (object word 17).
constexpr int32_t DAM_KNOCKED_OUT = 0x1;
constexpr int32_t DAM_KNOCKED_DOWN = 0x2;
constexpr int32_t DAM_CRIP_LEG_LEFT = 0x4;
constexpr int32_t DAM_CRIP_LEG_RIGHT = 0x8;
constexpr int32_t DAM_CRIP_ARM_LEFT = 0x10;
constexpr int32_t DAM_CRIP_ARM_RIGHT = 0x20;
constexpr int32_t DAM_BLIND = 0x40;
constexpr int32_t DAM_DEAD = 0x80;
constexpr int32_t DAM_LOSE_TURN = 0x8000;
constexpr int32_t DAM_INJURIES = 0x7C;

// Combat state bits (object word 15).
constexpr int32_t COMBAT_STATE_ENGAGED = 0x1;
constexpr int32_t COMBAT_STATE_AI = 0x2;
constexpr int32_t COMBAT_STATE_FLEEING = 0x4;

// Critter flags of the prototype block.
constexpr int32_t CRITTER_FLAG_BLOCKS_WHEN_DEAD = 0x800;
constexpr int32_t CRITTER_FLAG_LONG_REACH = 0x2000;

// Player-state bits (the low bits of the player prototype's critter flags).
enum PcFlag : int {
    PC_FLAG_SNEAKING = 0,
    PC_FLAG_RAD_CHECK = 1,
    PC_FLAG_LEVEL_UP_PENDING = 3,
    PC_FLAG_ADDICTED = 4,
};

constexpr int kKillTypeCount = 19;
constexpr int kPcNameMax = 32;

// Life cycle and saves (slot 6: sneak value and player block; slot 7: kills).
int critter_init();
void critter_reset();
void critter_exit();
int critter_save(File* file);
// -1, the player unchanged, on a short read or a base stat outside its range.
int critter_load(File* file);
int critter_kills_save(File* file);
int critter_kills_load(File* file);

// The 93-word critter block in files (big-endian); a missing last word reads 0.
int critter_read_pc_block(File* file, CritterProtoData* data);
int critter_write_pc_block(File* file, const CritterProtoData* data);
void critter_copy_pc_block(CritterProtoData* destination, const CritterProtoData* source);
// A premade character file: the player's block, name, tags and traits; its
// last word becomes the character editor's pool of points to spend. -1, the
// player unchanged, when it cannot be read, the pool is outside 0..99, or a
// primary stat, the age or the sex is outside its range (logged).
int critter_load_pc_file(const char* path);

// Names.
char* critter_display_name(Object* critter);
int critter_set_pc_name(const char* name);
char* critter_get_pc_name();
char* critter_kill_kind_name(int type);
char* critter_kill_kind_desc(int type);

// Queries.
bool critter_is_critter(Object* obj);
int critter_hp(Object* critter);
int critter_poison_level(Object* critter);
int critter_rads_level(Object* critter);
int critter_body_type(Object* critter);
int critter_damage_type(Object* critter);
int critter_kill_exp(Object* critter);
int critter_kill_kind(Object* critter);
bool critter_can_act(Object* critter);
bool critter_has_injury(Object* critter);
bool critter_is_slain(Object* critter);
bool critter_is_down(Object* critter);
bool critter_is_fleeing(Object* critter);
bool critter_over_carry(Object* critter);
int critter_leg_move_cost(Object* critter, int cost);
int critter_proto_flag(Pid pid, int32_t mask);

// Changes.
int critter_hp_change(Object* critter, int amount);
int critter_heal_hours(Object* critter, int hours);
int critter_poison_change(Object* critter, int amount);
int critter_rads_change(Object* critter, int amount);
// Death: the pose (the death animation, -1 for the default, adjusted for the
// violence setting), a flat non-blocking body without light, its script, drug
// events and hidden items gone; the area redrawn when redraw is set.
void critter_kill(Object* critter, int death_animation, bool redraw);
int critter_set_enemy(Object* critter, Object* enemy);

// Kill counts.
int critter_kill_count(int type);
int critter_kill_count_inc(int type);

// Radiation sickness event data (queue type 6): level 1..6, 1 to reverse.
struct RadEffectEvent {
    int32_t level;
    int32_t recovery;
};

// Timed events. Poison ticks (type 5, the player only; 1 when hit points are
// 5 or less), radiation sickness (type 6), knock-out (type 1) and its
// map-exit handler, sneak rolls (type 10) and their map-exit handler.
int critter_poison_event(Object* critter, void* data);
int critter_rads_event(Object* critter, void* data);
int critter_wake_event(Object* critter, void* data);
int critter_wake_now(Object* critter, void* data);
int critter_sneak_event(Object* critter, void* data);
int critter_sneak_event_end(Object* critter, void* data);
// Two big-endian words (sickness and script-timer data); the reader
// allocates the datum.
int critter_event_pair_read(File* file, void** data);
int critter_event_pair_write(File* file, void* data);
// The midnight check of the player's radiation: queues the sickness it
// brings. 0.
int critter_check_rad_sickness(Object* critter);
// No living critter on the player's elevation fights the player, and none of
// another team is there unless the map allows resting on it.
bool critter_can_rest_here();

// Player-state bits.
bool critter_pc_flag_test(int bit);
void critter_pc_flag_set(int bit);
void critter_pc_flag_clear(int bit);
void critter_pc_flag_toggle(int bit);
bool critter_is_sneaking_well();
// The sneak roll: success sets the sneak value to 1; returns the ticks until
// the next roll.
int critter_sneak_roll();
