// Running named procedures of script records: the single entry
// exec_script_proc, the whole-map runs and the script dialogue messages.
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/memory/debug.h"
#include "rules/combat.h"
#include "screens/gdialog.h"
#include "script/interpreter.h"
#include "script/intextra.h"
#include "script/scripts.h"
#include "script/scripts_internal.h"
#include "world/art.h"
#include "world/map.h"
#include "world/proto.h"

namespace {

// The name buffers add 8 to this for the ".int" ending and the closing zero; snprintf cuts what is
// longer.
constexpr size_t kScriptNameSize = 16;

// "name.int" cut at its first '.', so the bare name.
bool program_path(int32_t list_index, char* path, size_t size) {
    const ScriptLstEntry* row = scr_lst_entry(list_index);
    if (row == nullptr) return false;
    char name[kScriptNameSize + 8];
    snprintf(name, sizeof(name), "%s.int", row->name);
    // The first dot counts: "guard" becomes "guard.int", then "guard", and the path is
    // scripts\guard.int. A row named "door.old" would give just "door".
    char* dot = strchr(name, '.');
    if (dot != nullptr) *dot = '\0';
    snprintf(path, size, "scripts\\%s.int", name);
    return true;
}

// Runs proc of a record whose program is already loaded (steps 4-8).
int run_loaded(int32_t sid, int proc, bool first_use) {
    ScriptRecord* record = nullptr;
    if (scr_ptr(sid, &record) == -1) return -1;
    ScriptProgram* program = record->program;
    // Having nothing to run counts as success; -1 is kept for a missing record.
    if (program == nullptr || program->freed != 0) return 0;
    if ((program->flags & (kProgramError | kProgramBlocked | kProgramHalted)) != 0) return 0;
    int32_t entry = record->procs[proc];
    // In the table 0 stands for a procedure the script lacks, and procedure 1 is then called
    // instead. Callers that want only scripts with the procedure must test procs[proc] first, as
    // scr_explosion_damage does.
    if (entry == 0) entry = 1;
    // A target set by the caller stays; otherwise the script's own object is the target.
    if (record->target == 0) record->target = record->self;
    record->flags |= kScriptExecuted;
    if (first_use) {
        // Looks up each known procedure name once and keeps its index, so later runs need no
        // search by name. Not found (-1) is stored as 0.
        for (int i = 0; i < kScriptProcCount; ++i) {
            int32_t found = programFindProcedure(program, scr_proc_names[i]);
            record->procs[i] = found == -1 ? 0 : found;
        }
        // The entry taken above came from the table before it was filled, so it is read again.
        entry = record->procs[proc];
        if (entry == 0) entry = 1;
        record->running_proc = 0;
        // The first run of a program executes its start-up code before the procedure asked for is
        // called.
        runListAdd(program);
        programRun(program, -1);
        // The start-up code may have made or removed records, or ended its
        // program: find the record again.
        if (scr_ptr(sid, &record) == -1) return 0;
        program = record->program;
        if (program == nullptr || program->freed != 0) return 0;
    }
    record->running_proc = proc;
    programCallProcedure(program, entry);
    if (program->freed == 0 && (program->flags & kProgramError) != 0) intextra_program_failed(program);
    // The source holds for one run only. The target is not cleared, so a caller that wants the
    // default has to set it to 0, as the spatial check does.
    if (scr_ptr(sid, &record) == 0) record->source = 0;
    return 0;
}

}  // namespace

// Loads the script on first use, then hands over to run_loaded. Gives -1 when scripts are off,
// proc is out of range, the record is missing or the load fails. A 0 does not prove that the
// procedure ran.
int exec_script_proc(int32_t sid, int proc) {
    if (!g_scr.running) return -1;
    if (proc < 0 || proc >= kScriptProcCount) return -1;
    ScriptRecord* record = nullptr;
    if (scr_ptr(sid, &record) == -1) return -1;
    // Cleared before the run, so that a value found afterwards was set by this run;
    // scr_map_combat_hook relies on it.
    record->overrides = 0;
    bool firstUse = false;
    if ((record->flags & kScriptLoaded) == 0) {
        char path[64];
        ScriptProgram* program = nullptr;
        if (program_path(record->list_index, path, sizeof(path))) program = programLoad(path);
        if (program == nullptr) {
            debug_printf("\nError: exec_script_proc: script load failed!");
            // kScriptLoaded is still clear, so the next call tries to load the program again.
            return -1;
        }
        // Loading may run nothing, but look the record up again all the same.
        if (scr_ptr(sid, &record) == -1) return -1;
        record->program = program;
        record->flags |= kScriptLoaded;
        // Entered before the program runs, so that code called by the script can get from the
        // program back to its record.
        scr_program_index_put(program, sid);
        firstUse = true;
    }
    return run_loaded(sid, proc, firstUse);
}

// Runs the start procedure of each record present at the call, which also loads programs and fills
// procedure tables. Records made meanwhile are not in the list.
int scr_load_all_scripts() {
    // The sids first: a start procedure may make or remove records.
    std::vector<int32_t> sids;
    for (int type = 0; type < kScriptTypeCount; ++type) {
        for (ScriptBlock* block = scr_type_list(type)->first; block != nullptr; block = block->next) {
            for (int i = 0; i < block->count; ++i) sids.push_back(block->records[i].sid);
        }
    }
    for (int32_t sid : sids) {
        // A start procedure may switch the scripts off; the rest are then left alone.
        if (!g_scr.running) break;
        ScriptRecord* record = nullptr;
        if (scr_ptr(sid, &record) == -1) continue;
        exec_script_proc(sid, kProcStart);
    }
    return 0;
}

// Runs one procedure over the whole map: the map script first, then the other scripts that have
// it. For map enter the map script is left out here altogether. What the procedures return is
// ignored.
int scr_exec_map_update_scripts(int proc) {
    if (proc < 0 || proc >= kScriptProcCount) return -1;
    // Objects that the procedures move or place set off no spatial scripts until the whole run is
    // over.
    scr_spatial_triggers_off();
    int32_t param = 0;
    int32_t mapSid = g_scr.map_sid;
    if (proc == kProcMapEnter) {
        // On map enter the scripts get 1 when the map does not come from a saved state, and 0 when
        // it does.
        param = (map_header()->flags & kMapSavedState) != 0 ? 0 : 1;
    } else {
        exec_script_proc(mapSid, proc);
    }
    std::vector<int32_t> sids;
    for (int type = 0; type < kScriptTypeCount; ++type) {
        for (ScriptBlock* block = scr_type_list(type)->first; block != nullptr; block = block->next) {
            for (int i = 0; i < block->count; ++i) {
                const ScriptRecord& record = block->records[i];
                // A script that has not run yet has an empty table and is passed over, so the
                // start procedures should have run before.
                if (record.sid != mapSid && record.procs[proc] != 0) sids.push_back(record.sid);
            }
        }
    }
    for (int32_t sid : sids) {
        if (proc == kProcMapEnter) scr_set_fixed_param(sid, param);
        // If an earlier procedure removed this record, the call returns -1 and the loop goes on.
        exec_script_proc(sid, proc);
    }
    scr_spatial_triggers_on();
    return 0;
}

int scr_exec_map_enter() {
    return scr_exec_map_update_scripts(kProcMapEnter);
}

int scr_exec_map_exit() {
    return scr_exec_map_update_scripts(kProcMapExit);
}

int scr_exec_map_update() {
    return scr_exec_map_update_scripts(kProcMapUpdate);
}

// Asks the map script's combat procedure about the team from combat_get_knockout_team. True only
// when the procedure ran and left overrides set; no map script, no team or a failed run gives
// false.
bool scr_map_combat_hook() {
    // The map script is whatever record the map's sid names; the first record
    // of the map type carries index 0, so 0 is a sid like any other.
    const int32_t mapSid = g_scr.map_sid;
    if (mapSid == -1) return false;
    const int team = combat_get_knockout_team();
    if (team == -1) return false;
    ScriptRecord* record = nullptr;
    if (scr_ptr(mapSid, &record) == -1) return false;
    // The team reaches the script as its fixed parameter, so it has to be set before the run.
    record->fixed_param = team;
    if (exec_script_proc(mapSid, kProcCombat) == -1) return false;
    // The procedure may have removed records: look the map script up again.
    if (scr_ptr(mapSid, &record) == -1) return false;
    return record->overrides != 0;
}

// ---------------------------------------------------------------- messages

char* message_str(int list, int number, int speak) {
    // Both texts are shared static buffers, so callers must neither free nor change them.
    static char empty[] = "";
    static char error[] = "Error";
    if ((list == 0 && number == 0) || (list == -1 && number == -1)) return empty;
    if (list == -2 && number == -2) {
        MessageListItem done{};
        done.number = 650;
        if (!message_search(&proto_main_message_list, &done)) return error;
        return done.text;
    }
    if (list == -1) {
        debug_printf("\nERROR: message_str: can't find message file: List: %d!", list);
        return nullptr;
    }
    // Lists are numbered from 1: list 1 uses slot 0 and row 0 of the script list. A list of 0 with
    // a number other than 0 is refused here.
    if (list < 1 || list > kScriptDialogLists || list > scr_lst_count()) {
        debug_printf("\nERROR: message_str: can't find message file: List: %d!", list);
        return nullptr;
    }
    MessageList* messages = &g_scr_dialog_lists[list - 1];
    // A list is read from disk when first asked for and then kept until scr_message_free.
    if (messages->count == 0) {
        const ScriptLstEntry* row = scr_lst_entry(list - 1);
        char name[kScriptNameSize + 8];
        snprintf(name, sizeof(name), "%s.int", row->name);
        char* dot = strrchr(name, '.');
        if (dot != nullptr) *dot = '\0';
        char path[64];
        snprintf(path, sizeof(path), "dialog\\%s.msg", name);
        if (!message_load(messages, path)) {
            debug_printf("\nError loading script dialog message file!");
            debug_printf("\nERROR: message_str: can't find message file: List: %d!", list);
            return nullptr;
        }
        if (!message_filter(messages)) {
            debug_printf("\nError filtering script dialog message file!");
            debug_printf("\nERROR: message_str: can't find message file: List: %d!", list);
            return nullptr;
        }
    }
    MessageListItem item{};
    item.number = number;
    // A missing message gives the text "Error", while a missing list gives null, so callers must
    // be ready for both.
    if (!message_search(messages, &item)) {
        debug_printf("\nError: can't find message: List: %d, Num: %d!", list, number);
        return error;
    }
    const int32_t head = gdialog_head_fid();
    // Speech is loaded only on request, during a dialogue, and when the head's art id has the
    // heads type in bits 24 to 27.
    if (speak != 0 && gdialogIsActive() && head != -1 && ((head >> 24) & 0xF) == kArtHeads) {
        if (item.audio != nullptr && item.audio[0] != '\0') {
            gdialogLoadSpeech((item.flags & kMessageFiltered) != 0 ? nullptr : item.audio);
        } else {
            debug_printf("Missing speech name: %d\n", item.number);
        }
    }
    return item.text;
}

char* scr_get_msg_str(int list, int number) {
    return message_str(list, number, 0);
}

// Stops at the first list that cannot be freed; the lists behind it stay loaded.
int scr_message_free() {
    for (MessageList& list : g_scr_dialog_lists) {
        if (list.count != 0 && !message_exit(&list)) {
            debug_printf("\nERROR in scr_message_free!");
            return -1;
        }
    }
    return 0;
}
