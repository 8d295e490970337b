// State shared by the source files of the script manager (scripts*.cpp).
#pragma once

#include <cstdint>

#include "script/scripts.h"
#include "world/message.h"

constexpr int kScriptDialogLists = 1450;

struct ScriptManagerState {
    bool running = false;        // scripts run (scr_disable clears it)
    bool critter_procs = false;  // the tick runs critter procedures
    bool initialised = false;
    bool spatial_on = false;  // spatial triggers (see nesting below)
    int spatial_off_depth = 0;
    int32_t map_sid = -1;
    int32_t request_word = 0;
    int32_t object_id_counter = 4;
};

extern ScriptManagerState g_scr;
extern MessageList g_scr_message_list;
extern MessageList g_scr_dialog_lists[kScriptDialogLists];

// Index of records by sid; kept up to date by every change of the lists.
void scr_index_put(ScriptRecord* record);
void scr_index_drop(int32_t sid);
void scr_index_rebuild();
// Clears the program-loaded state of every record (after all programs were
// freed), so that a record used again loads its program afresh.
void scr_forget_programs();
// Removes the records' programs from the program index.
void scr_program_index_put(ScriptProgram* program, int32_t sid);
void scr_program_index_drop(ScriptProgram* program);

void scr_requests_clear();
// The start record of the pending combat request (tests); an object that
// has gone since the post reads as null.
void scr_request_combat_data(CombatStart* out);
// Withdraws a pending combat request whose attacker is the object of this
// reference (its script record is being removed).
void scr_request_withdraw_combat(int32_t attacker);
void scr_request_elevator_store(int32_t kind, int32_t elevation);
// The data of the elevator and explosion requests (tests).
void scr_request_elevator_data(int32_t* kind, int32_t* elevation);
void scr_request_explosion_data(int32_t* tile, int32_t* elevation, int32_t* min_damage, int32_t* max_damage);

// Tick state reset by scr_game_init.
void scr_time_reset_state();
