// Program execution: the opcode table, the run loop with its budget,
// critical sections and waits, script errors, the engine's procedure calls,
// the run tick and the interpreter clock.
#include "script/interpreter.h"

#include <strings.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files/db.h"
#include "platform/memory/debug.h"
#include "platform/memory/memory.h"
#include "platform/ui/input.h"
#include "script/export.h"
#include "script/interpreter_internal.h"
#include "script/interpreter_lib.h"

using namespace interp;

namespace interp {

// 1024 entries match the ten-bit index taken in runLoop, so no opcode word can index past the
// table.
OpcodeHandler g_opcodes[1024];
ScriptProgram* g_current = nullptr;
RunListNode* g_runList = nullptr;
bool g_busy = false;
// Counts the open RunScope and NestingScope objects. Nodes in g_deferredFrees wait until it is
// back at 0.
int32_t g_nesting = 0;
std::vector<RunListNode*> g_deferredFrees;
// One allowance shared by all programs; -1 means no limit.
int64_t g_stepsLeft = -1;
ProgramFileReader g_reader = nullptr;


std::vector<HandleSlot> g_handles;
std::deque<uint32_t> g_freeHandles;
std::vector<WaitCheck> g_waitChecks;

}  // namespace interp

namespace {

bool g_clockStarted = false;
uint32_t g_clockLast = 0;
int64_t g_clockNow = 0;

}  // namespace

namespace interp {

// ---- errors

// Raises a script error and never returns: with no program running the
// error is still reported, then thrown to the guard of the caller.
[[noreturn]] __attribute__((format(printf, 1, 2))) void scriptError(const char* format, ...) {
    // Longer messages are cut at 259 characters. The finished text is passed on under "%s", so a
    // percent sign in it is not read as a format again.
    char message[260];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    programRaiseError("%s", message);
    throw ScriptRunError{};
}

[[noreturn]] __attribute__((noinline, cold)) void failOverflow() {
    scriptError("pushShortStack: Stack overflow.");
}
[[noreturn]] __attribute__((noinline, cold)) void failUnderflowShort() {
    scriptError("\nStack underflow short.");
}
[[noreturn]] __attribute__((noinline, cold)) void failUnderflowLong() {
    scriptError("\nStack underflow long.");
}

// ---- handles of programs and wait checks kept in stack cells

uint32_t handleAllocate(ScriptProgram* program) {
    uint32_t index;
    if (!g_freeHandles.empty()) {
        index = g_freeHandles.front();
        g_freeHandles.pop_front();
    } else {
        // A full table gives 0, which handleResolve turns into null.
        if (g_handles.size() >= static_cast<size_t>(kMaxProgramHandles)) return 0;
        index = static_cast<uint32_t>(g_handles.size());
        g_handles.push_back({nullptr, 1});
    }
    g_handles[index].program = program;
    // The first slot gives 0x10001, and its next use after a release gives 0x20001, so old copies
    // of a handle stop resolving. The + 1 keeps 0 free to mean no handle.
    return (static_cast<uint32_t>(g_handles[index].generation) << 16) | (index + 1);
}

void handleRelease(uint32_t handle) {
    const uint32_t index = (handle & 0xFFFF) - 1;
    if (handle == 0 || index >= g_handles.size()) return;
    g_handles[index].program = nullptr;
    g_handles[index].generation = static_cast<uint16_t>(g_handles[index].generation + 1);
    // The generation has 16 bits; on wrapping past 65535 it skips 0 and restarts at 1.
    if (g_handles[index].generation == 0) g_handles[index].generation = 1;
    g_freeHandles.push_back(index);
}

ScriptProgram* handleResolve(uint32_t handle) {
    const uint32_t index = (handle & 0xFFFF) - 1;
    if ((handle & 0xFFFF) == 0 || index >= g_handles.size()) return nullptr;
    const HandleSlot& slot = g_handles[index];
    if (slot.program == nullptr || slot.generation != (handle >> 16)) return nullptr;
    return slot.program;
}

// A stack cell holds 32 bits, so a check is kept as its 1-based place in g_waitChecks, with 0 for
// none. Entries must keep their places, since saved contexts hold these ids.
int32_t waitCheckId(WaitCheck check) {
    if (check == nullptr) return 0;
    for (size_t i = 0; i < g_waitChecks.size(); ++i) {
        if (g_waitChecks[i] == check) return static_cast<int32_t>(i + 1);
    }
    g_waitChecks.push_back(check);
    return static_cast<int32_t>(g_waitChecks.size());
}

WaitCheck waitCheckFromId(int32_t id) {
    if (id == 0) return nullptr;
    if (id < 0 || static_cast<size_t>(id) > g_waitChecks.size()) {
        scriptError("Invalid wait check %d", id);
    }
    return g_waitChecks[static_cast<size_t>(id - 1)];
}

int deadlineWaitCheck(ScriptProgram* program) {
    return interpreterTimeNow() >= program->waitDeadline ? 1 : 0;
}

// ---- running

struct RunScope {
    ScriptProgram* program;
    ScriptProgram* previous;
    // Makes p the program that errors are charged to and counts the run both globally and for p.
    // The destructor undoes this when an exception leaves the run, too.
    explicit RunScope(ScriptProgram* p) : program(p), previous(g_current) {
        g_current = p;
        ++g_nesting;
        ++p->runtime->runDepth;
    }
    ~RunScope();
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;
};

struct NestingScope {
    NestingScope() { ++g_nesting; }
    ~NestingScope();
    NestingScope(const NestingScope&) = delete;
    NestingScope& operator=(const NestingScope&) = delete;
};

void processDeferredFrees() {
    while (g_nesting == 0 && !g_deferredFrees.empty()) {
        RunListNode* node = g_deferredFrees.front();
        // The node is off the list before it is freed, and g_nesting is tested again on each
        // round, so the list is consistent if freeing leads back here.
        g_deferredFrees.erase(g_deferredFrees.begin());
        freeNode(node);
    }
}

RunScope::~RunScope() {
    g_current = previous;
    // Retired strings go when the outermost run of this program ends, not at the end of a nested
    // one.
    if (--program->runtime->runDepth == 0 && program->dynamicStrings != nullptr) {
        heapFreeRetired(program->dynamicStrings);
    }
    if (--g_nesting == 0) processDeferredFrees();
}

NestingScope::~NestingScope() {
    if (--g_nesting == 0) processDeferredFrees();
}

// Callers blocked by imported calls into program are let go (the callee failed
// or went away before returning to them).
void releasePendingCallers(ScriptProgram* program) {
    std::vector<PendingCaller> pending;
    pending.swap(program->runtime->pendingCallers);
    for (const PendingCaller& entry : pending) {
        ScriptProgram* caller = handleResolve(entry.caller);
        // A caller freed in the meantime no longer resolves from its handle and is skipped.
        if (caller == nullptr) continue;
        // setupImportedCall saves the flags before it sets kProgramBlocked, so putting them back
        // also unblocks the caller.
        caller->flags = entry.flags;
        caller->waitCheck = entry.waitCheck;
    }
}

void popPendingCaller(ScriptProgram* program) {
    if (!program->runtime->pendingCallers.empty()) program->runtime->pendingCallers.pop_back();
}

inline bool waitIsOver(ScriptProgram* program) {
    // While the check runs, g_busy makes programRun return at once, so a check cannot start
    // scripts. It has to be reset on an exception as well, or no program would run again.
    g_busy = true;
    // A waiting program with no check set counts as done waiting.
    int over = 1;
    try {
        if (program->waitCheck != nullptr) over = program->waitCheck(program);
    } catch (...) {
        g_busy = false;
        throw;
    }
    g_busy = false;
    if (over == 0) return false;
    program->waitCheck = nullptr;
    program->flags &= static_cast<uint16_t>(~kProgramWaiting);
    return true;
}

// A negative budget is unlimited. Otherwise each opcode costs one unit, except inside a critical
// section, which runs on even with the budget at 0. The step limit counts in both cases.
void runLoop(ScriptProgram* program, int32_t budget) {
    for (;;) {
        // Decoded operations first: they never change the flags, so a run of
        // them needs only the budget and the step limit counted.
        const bool counted = (program->flags & kProgramCritical) == 0 && budget >= 0;
        if ((program->flags & (kStopFlags | kProgramWaiting)) == 0 && program->freed == 0 &&
            (!counted || budget > 0) && g_stepsLeft != 0) {
            int64_t allowed = counted ? budget : INT32_MAX;
            // With a budget of 100 and 30 steps left, runFast may use 30.
            if (g_stepsLeft >= 0 && g_stepsLeft < allowed) allowed = g_stepsLeft;
            const int32_t used = runFast(program, static_cast<int32_t>(allowed));
            // When runFast uses nothing, the next opcode is taken singly through its handler
            // below; otherwise the limits and flags are looked at afresh.
            if (used > 0) {
                if (counted) budget -= used;
                if (g_stepsLeft >= 0) g_stepsLeft -= used;
                continue;
            }
        }
        if ((program->flags & kProgramCritical) == 0 && budget >= 0) {
            if (budget == 0) return;
            --budget;
        }
        if ((program->flags & kStopFlags) != 0 || program->freed != 0) return;
        if (g_stepsLeft >= 0) {
            if (g_stepsLeft == 0) scriptError("Step limit reached");
            --g_stepsLeft;
        }
        // A wait that is still on has already cost its unit of budget and its step. The loop then
        // asks again, so with neither limit in force it keeps asking until the check agrees.
        if ((program->flags & kProgramWaiting) != 0 && !waitIsOver(program)) continue;
        const int32_t pc = program->pc;
        // An opcode takes two bytes: in an image of 100 bytes the last valid position is 98.
        if (pc < 0 || pc > program->imageSize - 2) {
            scriptError("Program counter out of range: %d", pc);
        }
        const uint16_t opcode = load16(program->image + pc);
        // pc moves past the opcode before the handler runs, so a handler that jumps can simply
        // overwrite it.
        program->pc = pc + 2;
        program->currentOpcode = opcode;
        if ((opcode & 0x8000) == 0) {
            scriptError("Bad opcode %x %c %d.", opcode, opcode & 0xFF, opcode);
        }
        // Only the low ten bits choose the handler. The value tags 0xC001, 0xA001, 0x9001 and
        // 0x9801 all land on entry 1, and currentOpcode keeps the whole word to tell them apart.
        const OpcodeHandler handler = g_opcodes[opcode & 0x3FF];
        if (handler == nullptr) scriptError("Undefined opcode %x.", opcode);
        handler(program);
    }
}

// ---- engine call contexts

void pushContext(ScriptProgram* program) {
    // The order is a contract with the code that restores a context: userWord comes off first,
    // then the wait check id, then the flags.
    pushInt(program, program->flags);
    pushInt(program, waitCheckId(program->waitCheck));
    pushInt(program, program->userWord);
}

void pushLocalCallContext(ScriptProgram* program, int32_t returnPoint) {
    // returnPoint ends up on top of the return stack with the old pc beneath it. Callers must
    // change pc and flags only after this, or the new values would be saved.
    pushReturnValue(program, kValueInt, program->pc);
    pushReturnValue(program, kValueInt, returnPoint);
    pushContext(program);
}

void pushImportedCallContext(ScriptProgram* callee, ScriptProgram* caller, int32_t returnPoint) {
    pushReturnValue(callee, kValueInt, callee->pc);
    pushReturnValue(callee, kValueInt, caller->flags);
    pushReturnValue(callee, kValueInt, waitCheckId(caller->waitCheck));
    // The caller is stored as a handle and not as a pointer, so one that is freed before the
    // callee returns can be recognised.
    pushReturnValue(callee, kValueInt, static_cast<int32_t>(caller->runtime->handle));
    pushReturnValue(callee, kValueInt, returnPoint);
    pushContext(callee);
}

// Sets up an imported call into the exporter of procedure index of caller;
// returns the callee, or null when the call is abandoned.
ScriptProgram* setupImportedCall(ScriptProgram* caller, int32_t index, int32_t returnPoint) {
    const char* name = procName(caller, index);
    int32_t address = 0;
    int32_t argumentCount = 0;
    ScriptProgram* callee = exportProcGet(name, &address, &argumentCount);
    if (callee == nullptr) {
        debug_printf("External procedure %s not found\n", name);
        return nullptr;
    }
    // This path passes no arguments, so an exporter that expects some is refused before either
    // program is touched.
    if (argumentCount != 0) {
        debug_printf("External procedure cannot take arguments in interrupt context");
        return nullptr;
    }
    const PendingCaller pending{caller->runtime->handle, caller->flags, caller->waitCheck};
    const bool ready = guardedSetup(callee, [&] {
        pushImportedCallContext(callee, caller, returnPoint);
        callee->flags = 0;
        callee->pc = address;
        callee->userWord = caller->userWord;
        pushInt(callee, 0);
    });
    // A failed setup returns before the caller is blocked or recorded as pending.
    if (!ready) return nullptr;
    caller->flags |= kProgramBlocked;
    callee->runtime->pendingCallers.push_back(pending);
    return callee;
}

}  // namespace interp

// ---------------------------------------------------------------- execution

void interpreterInit() {
    g_clockStarted = false;
    g_busy = false;
    g_stepsLeft = -1;
    // The table is emptied before the core opcodes go in, so handlers registered earlier are lost;
    // other opcodes have to be registered after this call.
    std::memset(g_opcodes, 0, sizeof(g_opcodes));
    ++g_opcodeGeneration;
    fillCoreOpcodes();
    interpreterLibInit();
    exportInit();
}

void interpreterExit() {
    exportFreeAll();
    interpreterLibExit();
}

void interpreterRegisterOpcode(int32_t opcode, OpcodeHandler handler) {
    // The mask drops the top two bits: 0x8155 gives 341, the last slot accepted, while 0x8156
    // gives 342 and ends the process.
    const int32_t slot = opcode & 0x3FFF;
    if (slot >= kOpcodeTableSize) {
        std::printf("Too many opcodes!\n");
        std::fflush(stdout);
        std::exit(1);
    }
    g_opcodes[slot] = handler;
    ++g_opcodeGeneration;
}

void programRun(ScriptProgram* program, int32_t budget) {
    if (g_busy || program->freed != 0 ||
        (program->flags & (kProgramBlocked | kProgramHalted)) != 0) {
        return;
    }
    if (g_nesting >= kMaxRunNesting) {
        // Raised before the RunScope exists, so the error is charged to the script that made the
        // nested call, and program keeps its flags.
        programRaiseError("Too many nested script runs (%s)", program->name);
        return;
    }
    RunScope scope(program);
    // Critical opcodes are not charged, so this budget is for what follows the section. Anything
    // under 3 is raised, the unlimited -1 included.
    if ((program->flags & kProgramCritical) != 0 && budget < 3) budget = 3;
    try {
        runLoop(program, budget);
    } catch (const ScriptRunError&) {
        // A script error stops here and does not reach the engine. The callers are let go because
        // the callee will no longer return to them.
        program->flags |= kProgramExited | kProgramError;
        releasePendingCallers(program);
        return;
    }
    ScriptProgram* parent = program->parent;
    // A child that has exited wakes the parent blocked on it, and the links are cut on both sides
    // so that neither keeps a pointer to the other.
    if ((program->flags & kProgramExited) != 0 && parent != nullptr &&
        (parent->flags & kProgramBlocked) != 0) {
        clearFlag(parent, kProgramBlocked);
        parent->child = nullptr;
        program->parent = nullptr;
    }
    clearFlag(program, kProgramReturned);
    heapCompact(program->dynamicStrings);
}

void programRaiseError(const char* format, ...) {
    char message[260];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    debug_printf("\nError during execution: %s\n", message);
    if (g_current == nullptr) {
        debug_printf("No current script");
        return;
    }
    debug_printf("Current script: %s, procedure %s", g_current->name,
                 procNameAt(g_current, g_current->pc));
    // Leaves the opcode handler at once, so nothing after the raising call is executed.
    throw ScriptRunError{};
}

void programCallProcedure(ScriptProgram* program, int32_t index) {
    if (program == nullptr || program->freed != 0) return;
    if (!procIndexValid(program, index)) {
        debug_printf("Invalid procedure index %d for %s\n", index, program->name);
        return;
    }
    ScriptProgram* target = program;
    if ((procWord(program, index, kProcFlags) & kProcImported) == 0) {
        const bool ready = guardedSetup(program, [&] {
            // The flags are saved in the context and then cleared, because programRun would refuse
            // a blocked program and a wait would hold up the procedure. The saved values stay on
            // the stack for the return.
            pushLocalCallContext(program, kReturnPointLocal);
            program->flags = 0;
            program->pc = procWord(program, index, kProcBody);
            pushInt(program, 0);
        });
        if (!ready) return;
    } else {
        target = setupImportedCall(program, index, kReturnPointImported);
        if (target == nullptr) return;
    }
    // The call is synchronous: with budget -1 the procedure is not cut off after a number of
    // opcodes, as it would be in a run tick.
    programRun(target, -1);
}

void programQueueProcedureCall(ScriptProgram* program, int32_t index) {
    if (program == nullptr || program->freed != 0) return;
    if (!procIndexValid(program, index)) {
        debug_printf("Invalid procedure index %d for %s\n", index, program->name);
        return;
    }
    const int32_t flags = procWord(program, index, kProcFlags);
    ScriptProgram* target = program;
    if ((flags & kProcImported) == 0) {
        const bool ready = guardedSetup(program, [&] {
            pushLocalCallContext(program, kReturnPointQueuedLocal);
            program->flags = 0;
            program->pc = procWord(program, index, kProcBody);
            pushInt(program, 0);
        });
        if (!ready) return;
    } else {
        target = setupImportedCall(program, index, kReturnPointQueuedImported);
        if (target == nullptr) return;
    }
    // An ordinary queued call is only set up and runs with a later programRun. A critical one
    // starts now: its flag is set after the setup cleared the flags, and the budget of 0 becomes 3
    // in programRun, so the whole section runs plus at most three charged opcodes.
    if ((flags & kProcCritical) != 0) {
        target->flags |= kProgramCritical;
        programRun(target, 0);
    }
}

void programListRunTick() {
    {
        // Holds g_nesting above 0 for the whole walk, so nodes waiting in g_deferredFrees are not
        // released between two programs. The inner block closes the scope before
        // interpreterLibUpdate.
        NestingScope scope;
        RunListNode* node = g_runList;
        while (node != nullptr) {
            // Read before the run, since the node may be taken off the list by the time the run
            // ends.
            RunListNode* next = node->next;
            programRun(node->program, kRunTickBudget);
            if (node->program->freed != 0) programFree(node);
            node = next;
        }
    }
    interpreterLibUpdate();
}

int64_t interpreterTimeNow() {
    // The system millisecond tick count, widened to 64 bits across wraps.
    const uint32_t ticks = time_elapsed_since(0);
    if (!g_clockStarted) {
        g_clockStarted = true;
        g_clockNow = ticks;
    } else {
        // Unsigned subtraction carries over a wrap: from 0xFFFFFFF0 to 0x10 adds 32. Calls must
        // come less than 2^32 ms (about 49 days) apart, or a whole wrap goes uncounted.
        g_clockNow += static_cast<uint32_t>(ticks - g_clockLast);
    }
    g_clockLast = ticks;
    return g_clockNow;
}

void interpreterSetProgramReader(ProgramFileReader reader) {
    g_reader = reader;
}

void interpreterSetStepLimit(int64_t steps) {
    // Negative values become -1, the one mark for no limit. With 0, the next opcode due in runLoop
    // raises the script error.
    g_stepsLeft = steps < 0 ? -1 : steps;
}

