// Game opcodes: the game clock and the passing of time.
#include "script/intextra.h"
#include "script/obj_ref.h"
#include "script/scripts.h"
#include "world/map.h"
#include "world/object.h"
#include "world/queue.h"

namespace {

// Ten ticks make a second, as op_game_time_in_seconds() divides, so a day is 10 * 60 * 60 * 24.
constexpr int32_t kTicksPerDay = 864000;

}  // namespace

void op_game_time(ScriptProgram* program) {
    intextra_push_int(program, scr_time_ticks());
}

void op_game_time_in_seconds(ScriptProgram* program) {
    intextra_push_int(program, scr_time_ticks() / 10);
}

void op_game_clock(ScriptProgram* program) {
    intextra_push_int(program, scr_time_clock());
}

void op_game_month(ScriptProgram* program) {
    int month = 0;
    scr_time_date(&month, nullptr, nullptr);
    intextra_push_int(program, month);
}

void op_game_day(ScriptProgram* program) {
    int day = 0;
    scr_time_date(nullptr, &day, nullptr);
    intextra_push_int(program, day);
}

// Counts whole days since the time in the map header and drops the rest: 900000 ticks give 1. A
// stored time of 0 means there is nothing to count from and gives -1.
void op_map_days_elapsed(ScriptProgram* program) {
    int32_t saved = map_header()->time;
    int32_t result = -1;
    if (saved != 0) {
        int64_t ticks = static_cast<int64_t>(scr_time_ticks()) - saved;
        result = static_cast<int32_t>(ticks / kTicksPerDay);
    }
    intextra_push_int(program, result);
}

void op_game_ticks(ScriptProgram* program) {
    OpArg a[1];
    if (!intextra_args(program, 0x80F2, a)) return;
    // Turns seconds into ticks, widened first so that the product can be clamped instead of
    // overflowing: -5 gives 0, and 300000000 gives INT32_MAX.
    int64_t ticks = static_cast<int64_t>(a[0].value) * 10;
    if (ticks < 0) ticks = 0;
    if (ticks > INT32_MAX) ticks = INT32_MAX;
    intextra_push_int(program, static_cast<int32_t>(ticks));
}

void op_game_time_advance(ScriptProgram* program) {
    OpArg a[1];
    if (!intextra_args(program, 0x80FC, a)) return;
    int32_t ticks = a[0].value;
    // For 2000000 ticks the loop runs two days and leaves 272000 for the last step.
    int32_t days = ticks / kTicksPerDay;
    // A day at a time, so that the events of each day come due in order.
    for (int32_t day = 0; day < days; ++day) {
        scr_time_add_ticks(kTicksPerDay);
        queue_process();
    }
    // The queue also runs when this remainder is 0, so a call for less than a day still processes
    // it once.
    scr_time_add_ticks(ticks % kTicksPerDay);
    queue_process();
}

void op_add_timer_event(ScriptProgram* program) {
    OpArg a[3];
    if (!intextra_args(program, 0x80F0, a)) return;
    Object* obj = scr_obj_deref(a[0].value);
    // A reference to a freed object also reads as null, so a script that kept an old value ends
    // here.
    if (obj == nullptr) {
        intextra_debug("\nScript Error: %s: op_add_timer_event: pobj is NULL!", program->name);
        return;
    }
    scr_add_timer_event(obj->sid, a[1].value, a[2].value);
}

void op_rm_timer_event(ScriptProgram* program) {
    OpArg a[1];
    if (!intextra_args(program, 0x80F1, a)) return;
    Object* obj = scr_obj_deref(a[0].value);
    if (obj == nullptr) {
        intextra_soft_error(program, "rm_timer_event", kReasonObjNull);
        return;
    }
    queue_remove(obj);
}
