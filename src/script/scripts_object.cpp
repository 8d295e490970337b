// The script manager's side of game objects: the object of a running program.
#include "script/obj_ref.h"
#include "script/scripts.h"
#include "script/scripts_internal.h"

Object* scr_find_obj_from_program(ScriptProgram* program) {
    int32_t sid = scr_find_sid_from_program(program);
    ScriptRecord* record = nullptr;
    if (scr_ptr(sid, &record) == -1) return nullptr;
    return scr_obj_deref(record->self);
}
