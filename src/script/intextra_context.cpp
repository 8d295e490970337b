// Game opcodes: the running script's context, its variables and settings.
#include "platform/files/config.h"
#include "platform/memory/debug.h"
#include "script/intextra.h"
#include "script/obj_ref.h"
#include "script/scripts.h"
#include "world/gconfig.h"
#include "world/map.h"
#include "world/object.h"
#include "game/display.h"
#include "game/game.h"
#include "rules/combat.h"

namespace {

// Lets a running script read and change what surrounds it: its own record, its local, map and
// global variables, the player's preferences, and message and debug output. Handlers with
// arguments fetch them through intextra_args first and return at once when that fails. Those that
// yield a value then push one result on each remaining path, falling back to 0, -1 or "Error" when
// the record or the data is absent. Object references kept in the record go through live before a
// script sees them, so a reference to a vanished object comes out as 0.
int32_t preference(const char* key, int32_t fallback) {
    int value = 0;
    if (!config_get_int(&game_config, "preferences", key, &value)) return fallback;
    return value;
}

// The setting is looked up at each call, so a change to it counts from the next message on; a
// failed lookup means off.
bool show_script_messages() {
    unsigned char on = 0;
    if (!config_get_bool(&game_config, "debug", "show_script_messages", &on)) return false;
    return on != 0;
}

// The record of the running script, or reason 2 with the opcode's name.
ScriptRecord* record_or_reason(ScriptProgram* program, const char* name) {
    ScriptRecord* record = intextra_record(program);
    // Null is still returned after the report, so the caller has to test for it and choose its own
    // fallback value.
    if (record == nullptr) intextra_soft_error(program, name, kReasonNoSid);
    return record;
}

// A reference whose object is gone reads as none.
int32_t live(int32_t ref) {
    // The pointer only proves that the object exists; the reference itself goes back, as that is
    // the form in which opcodes take objects.
    return scr_obj_deref(ref) != nullptr ? ref : 0;
}

}  // namespace

// Hands the argument over through the record instead of pushing it. A program without a record
// drops the value with no error, because intextra_record is called here and not record_or_reason.
void op_scr_return(ScriptProgram* program) {
    OpArg a[1];
    if (!intextra_args(program, 0x80A2, a)) return;
    ScriptRecord* record = intextra_record(program);
    if (record != nullptr) record->return_value = a[0].value;
}

void op_script_overrides(ScriptProgram* program) {
    ScriptRecord* record = record_or_reason(program, "script_overrides");
    if (record != nullptr) record->overrides = 1;
}

void op_self_obj(ScriptProgram* program) {
    ScriptRecord* record = intextra_record(program);
    int32_t self = 0;
    if (record != nullptr) {
        self = live(record->self);
        // A record whose own reference is unset or stale falls back to the object found from the
        // program.
        if (self == 0) self = scr_obj_ref(scr_find_obj_from_program(program));
    }
    intextra_push_int(program, self);
}

void op_source_obj(ScriptProgram* program) {
    ScriptRecord* record = record_or_reason(program, "source_obj");
    // A missing record and a vanished source both push 0, but only the missing record is reported.
    intextra_push_int(program, record != nullptr ? live(record->source) : 0);
}

void op_target_obj(ScriptProgram* program) {
    ScriptRecord* record = record_or_reason(program, "target_obj");
    intextra_push_int(program, record != nullptr ? live(record->target) : 0);
}

// Reads the same field as op_target_obj, so both give the same value for a record; they differ
// only in the name used in the report.
void op_obj_being_used_with(ScriptProgram* program) {
    ScriptRecord* record = record_or_reason(program, "obj_being_used_with");
    intextra_push_int(program, record != nullptr ? live(record->target) : 0);
}

void op_script_action(ScriptProgram* program) {
    ScriptRecord* record = record_or_reason(program, "script_action");
    intextra_push_int(program, record != nullptr ? record->running_proc : 0);
}

void op_fixed_param(ScriptProgram* program) {
    ScriptRecord* record = record_or_reason(program, "fixed_param");
    intextra_push_int(program, record != nullptr ? record->fixed_param : 0);
}

void op_action_being_used(ScriptProgram* program) {
    ScriptRecord* record = record_or_reason(program, "action_being_used");
    // The fallback is -1 here, not the 0 of script_action and fixed_param, so a missing record
    // does not read as action 0.
    intextra_push_int(program, record != nullptr ? record->action_being_used : -1);
}

void op_local_var(ScriptProgram* program) {
    OpArg a[1];
    if (!intextra_args(program, 0x80C1, a)) return;
    // Set beforehand because the result of the getter is not tested: if it writes nothing, the
    // script receives -1.
    int32_t value = -1;
    scr_local_var_get(scr_find_sid_from_program(program), a[0].value, &value);
    intextra_push_int(program, value);
}

void op_set_local_var(ScriptProgram* program) {
    OpArg a[2];
    if (!intextra_args(program, 0x80C2, a)) return;
    scr_local_var_set(scr_find_sid_from_program(program), a[0].value, a[1].value);
}

void op_map_var(ScriptProgram* program) {
    OpArg a[1];
    if (!intextra_args(program, 0x80C3, a)) return;
    intextra_push_int(program, map_var_get(a[0].value));
}

void op_set_map_var(ScriptProgram* program) {
    OpArg a[2];
    if (!intextra_args(program, 0x80C4, a)) return;
    map_var_set(a[0].value, a[1].value);
}

void op_game_difficulty(ScriptProgram* program) {
    intextra_push_int(program, preference("game_difficulty", 1));
}

void op_combat_difficulty(ScriptProgram* program) {
    // The fallback is 0 here but 1 for game_difficulty, so the two differ when neither key is
    // present.
    intextra_push_int(program, preference("combat_difficulty", 0));
}

void op_running_burning_guy(ScriptProgram* program) {
    intextra_push_int(program, preference("running_burning_guy", 1));
}

void op_debug_msg(ScriptProgram* program) {
    OpArg a[1];
    if (!intextra_args(program, 0x8154, a)) return;
    if (show_script_messages()) {
        debug_printf("\n");
        // Printed through "%s" so that a percent sign in the script's text is not taken for a
        // format directive.
        debug_printf("%s", a[0].text.c_str());
    }
}

void op_message_str(ScriptProgram* program) {
    OpArg a[2];
    if (!intextra_args(program, 0x8105, a)) return;
    const char* text = nullptr;
    if (a[1].value >= 1) {
        text = message_str(a[0].value, a[1].value, 1);
        if (text == nullptr) {
            intextra_debug("\nError: No message file EXISTS!: index %d, line %d", a[0].value, a[1].value);
        }
    }
    intextra_push_string(program, text != nullptr ? text : "Error");
}

void op_dude_obj(ScriptProgram* program) {
    intextra_push_object(program, obj_dude);
}

void op_global_var(ScriptProgram* program) {
    OpArg a[1];
    if (!intextra_args(program, 0x80C5, a)) return;
    // With no globals loaded the index is not looked at; the script receives -1 and the log names
    // the program.
    if (game_global_var_count() == 0) {
        intextra_debug("\nScript Error: %s: op_global_var: no global vars found!", program->name);
        intextra_push_int(program, -1);
        return;
    }
    intextra_push_int(program, game_get_global_var(a[0].value));
}

void op_set_global_var(ScriptProgram* program) {
    OpArg a[2];
    if (!intextra_args(program, 0x80C6, a)) return;
    if (game_global_var_count() == 0) {
        intextra_debug("\nScript Error: %s: op_set_global_var: no global vars found!", program->name);
        return;
    }
    game_set_global_var(a[0].value, a[1].value);
}

void op_combat_is_running(ScriptProgram* program) {
    intextra_push_int(program, (combat_flags & COMBAT_RUNNING) != 0 ? 1 : 0);
}

void op_display_msg(ScriptProgram* program) {
    OpArg a[1];
    if (!intextra_args(program, 0x80B8, a)) return;
    // The display gets the text whatever the debug setting says; only the copy for the log depends
    // on it.
    display_print(a[0].text.c_str());
    if (show_script_messages()) {
        debug_printf("\n");
        debug_printf("%s", a[0].text.c_str());
    }
}
