// The game's script manager: script records bound to maps, objects and
// critters, the list of script names (scripts.lst), running their named
// procedures, the game clock and the script tick, script timers, the requests
// that scripts post for the game loop, spatial triggers, script local
// variables and the script section of map files.
//
// A script id (sid) holds the script type in bits 24-31 and the index below;
// -1 is no script. Objects in records and requests are held as object
// references (script/obj_ref.h), so a freed object reads as none.
#pragma once

#include <cstdint>

struct CombatStart;
struct Object;
struct ScriptProgram;
struct File;

// Script types.
constexpr int kScriptTypeSystem = 0;   // map scripts
constexpr int kScriptTypeSpatial = 1;  // tied to a tile and a radius
constexpr int kScriptTypeTimed = 2;    // keeps one extra word in map files
constexpr int kScriptTypeItem = 3;     // items and scenery
constexpr int kScriptTypeCritter = 4;
constexpr int kScriptTypeCount = 5;

constexpr int32_t kScriptIndexMax = 32000;
constexpr int kScriptBlockSize = 16;
// The pattern of an id that was never set.
constexpr int32_t kScriptUnsetId = static_cast<int32_t>(0xCCCCCCCC);

// Record flags.
constexpr int32_t kScriptLoaded = 0x01;
constexpr int32_t kScriptNoSpatial = 0x02;
constexpr int32_t kScriptExecuted = 0x04;
constexpr int32_t kScriptNoSave = 0x08;
constexpr int32_t kScriptNoRemove = 0x10;

// Procedure names by index.
enum ScriptProc : int {
    kProcNo = 0,
    kProcStart = 1,
    kProcSpatial = 2,
    kProcDescription = 3,
    kProcPickup = 4,
    kProcDrop = 5,
    kProcUse = 6,
    kProcUseObjOn = 7,
    kProcUseSkillOn = 8,
    kProcTalk = 11,
    kProcCritter = 12,
    kProcCombat = 13,
    kProcDamage = 14,
    kProcMapEnter = 15,
    kProcMapExit = 16,
    kProcCreate = 17,
    kProcDestroy = 18,
    kProcLookAt = 21,
    kProcTimedEvent = 22,
    kProcMapUpdate = 23,
    kProcPush = 24,
    kProcIsDropping = 25,
    kProcCombatIsStarting = 26,
    kProcCombatIsOver = 27,
};
constexpr int kScriptProcCount = 28;
extern const char* const scr_proc_names[kScriptProcCount];

struct ScriptRecord {
    int32_t sid;
    int32_t reserved0;
    int32_t tile_word;  // spatial: elevation << 29 | tile
    int32_t radius;
    int32_t flags;
    int32_t list_index;
    ScriptProgram* program;
    int32_t owner_id;
    int32_t local_base;
    int32_t local_count;
    int32_t return_value;
    int32_t running_proc;
    int32_t fixed_param;
    int32_t self;    // object reference
    int32_t source;  // object reference
    int32_t target;  // object reference
    int32_t action_being_used;
    int32_t overrides;
    int32_t reserved1;
    int32_t how_much;
    int32_t reserved2;
    int32_t procs[kScriptProcCount];
};

struct ScriptBlock {
    ScriptRecord records[kScriptBlockSize];
    int32_t count;
    ScriptBlock* next;
};

struct ScriptTypeList {
    ScriptBlock* first;
    ScriptBlock* last;
    int32_t block_count;
    int32_t next_index;
};

struct ScriptLstEntry {
    char name[16];
    int32_t local_vars;
};

// Data of a script timer event of the event queue.
struct ScriptTimerEvent {
    int32_t sid;
    int32_t fixed_param;
};

// ---- Records and the script list
int scr_create(int32_t* sid, int type);
int scr_ptr(int32_t sid, ScriptRecord** record);
int scr_remove(int32_t sid);
// Gives the record of sid the id new_sid of the same type (party members and
// the items they carry are numbered apart from the map's scripts); a record
// already holding new_sid is no longer found by it. 0, or -1 for no record or
// a new_sid of another type.
int scr_renumber(int32_t sid, int32_t new_sid);
int32_t scr_find_sid_from_program(ScriptProgram* program);
Object* scr_find_obj_from_program(ScriptProgram* program);
int32_t new_obj_id();
bool scr_proc_exists(int32_t sid, int proc);
int scr_set_fixed_param(int32_t sid, int32_t value);
int scr_set_source_target(int32_t sid, Object* source, Object* target);
int scr_set_action_num(int32_t sid, int32_t value);
int scr_load_local_var_count(int32_t list_index, int32_t sid);
int scr_set_dude_script();
int scr_clear_dude_script();
ScriptRecord* scr_spatial_first(int elevation);
ScriptRecord* scr_spatial_next();

int scr_init();
int scr_game_init();
int scr_reset();
int scr_game_reset();
int scr_game_exit();
int scr_exit();
int scr_disable();
int scr_reenable();
int scr_remove_all_unkept();
int scr_free_all();

// The list of a type (tests and the map section), the scripts.lst rows, the
// map script's sid, and whether scripts run.
ScriptTypeList* scr_type_list(int type);
// The list's last block when it has room, else a fresh empty block linked behind it
// (null when memory runs out).
ScriptBlock* scr_block_with_room(ScriptTypeList* list);
int scr_count_type(int type);
int32_t scr_lst_count();
const ScriptLstEntry* scr_lst_entry(int32_t list_index);
// Reads scripts.lst text (one row per line); -1 and the failing line's
// number in *bad_line when a name is too long.
int scr_lst_parse(const char* text, int* bad_line);
int32_t scr_map_sid();
void scr_set_map_sid(int32_t sid);
bool scr_running();
// The file name of a record's program ("name.int"), empty for a bad row.
const char* scr_file_name(int32_t list_index);

// ---- Running procedures
int exec_script_proc(int32_t sid, int proc);
int scr_load_all_scripts();
int scr_exec_map_update_scripts(int proc);
int scr_exec_map_enter();
int scr_exec_map_exit();
int scr_exec_map_update();
// Asks the map script's combat procedure, with the team of the critter that
// knocked the player out as its fixed parameter, whether it takes over the
// knock-out: true when the procedure set its overrides; false without a map
// script, without a recorded knock-out or when the procedure cannot run.
bool scr_map_combat_hook();
int scr_explosion_damage(Object* object, int tile, int radius, int elevation);
char* message_str(int list, int number, int speak);
char* scr_get_msg_str(int list, int number);
int scr_message_free();

// ---- Tick, game time and timers
void scr_tick();
void scr_critter_procs_off();
void scr_critter_procs_on();
int32_t scr_time_ticks();
void scr_time_set(int32_t ticks);
void scr_time_add_ticks(int32_t ticks);
void scr_time_add_seconds(int32_t seconds);
void scr_time_date(int* month, int* day, int* year);
int scr_time_clock();
char* scr_time_string();
int scr_timer_event(Object* object, void* data);
void scr_timer_match_set(Object* object, int32_t value);
int scr_timer_match(Object* object, void* data);
// Queues a script timer event (type 3) for the self object of the sid's
// record, due in delay ticks; 0, or -1 when the record is missing or the
// queue refuses.
int scr_add_timer_event(int32_t sid, int delay, int32_t fixed_param);
// Queues the next midnight event and, while a map is loaded, a map update in
// one game minute; 0, or -1 when queueing fails.
int scr_add_time_events();
// The procedures of the midnight and map-update events.
int scr_midnight_event(Object* object, void* data);
int scr_map_update_event(Object* object, void* data);
// The story's dated movies (days 90, 180, 270, the last warning, the game
// over); plays the one due when not seen yet, hiding window (unless -1)
// around it. *movie_out (may be null) gets the movie played or -1. A set
// game-over global ends the game (QuitRequest 2).
void scr_check_timed_movies(int* movie_out, int32_t window);

// ---- Requests
constexpr int32_t kRequestCombat = 0x001;
constexpr int32_t kRequestWorldMap = 0x004;
constexpr int32_t kRequestElevator = 0x008;
constexpr int32_t kRequestExplosion = 0x010;
constexpr int32_t kRequestDialogue = 0x020;
constexpr int32_t kRequestCombatNoRecord = 0x040;
constexpr int32_t kRequestEndgame = 0x080;
constexpr int32_t kRequestLoot = 0x100;
constexpr int32_t kRequestSteal = 0x200;
constexpr int32_t kRequestEncounterCombat = 0x400;

// Posts a combat for the game loop: with a start record a copy is kept;
// without one the combat starts without a record. -1 (nothing posted) while
// an encounter combat is pending.
int scr_request_combat(const CombatStart* start);
// The same for a world-map encounter: never refused, and further combat
// requests are refused until it is served.
int scr_request_encounter_combat(const CombatStart* start);
int scr_request_world_map();
int scripts_request_elevator(Object* object, int kind);
int scr_request_explosion(int tile, int elevation, int min_damage, int max_damage);
int scr_request_dialogue(Object* target);
int scr_request_endgame();
int scr_request_loot(Object* looter, Object* target);
int scr_request_steal(Object* thief, Object* target);
int32_t scr_request_word();
// Serves the posted requests once per pass of the game loop, in the order
// combat, world map, elevator, explosion, dialogue, endgame, loot, steal; a
// request posted while one is served is served in the same pass when it
// comes later in that order. 0.
int scr_process_requests();
// Between combat turns: the elevator and loot requests; every other posted
// request is dropped.
void scr_process_combat_requests();

// ---- Spatial triggers, local variables and map files
bool scr_check_spatial_triggers(Object* object, int tile, int elevation);
void scr_spatial_triggers_off();
void scr_spatial_triggers_on();
bool scr_spatial_triggers_enabled();
int scr_local_var_get(int32_t sid, int n, int32_t* value);
int scr_local_var_set(int32_t sid, int n, int32_t value);
int scr_save(File* file);
int scr_load(File* file);
int scr_save_global_vars(File* file);
int scr_load_global_vars(File* file);
int scr_skip_global_vars(File* file);
