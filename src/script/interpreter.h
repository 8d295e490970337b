// Script interpreter: compiled programs (".int" files), their value stacks and
// string heaps, the stack machine that runs them, the run list and the core
// opcodes (control flow, procedures, child programs, data, arithmetic, logic).
#pragma once

#include <cstddef>
#include <cstdint>

struct ScriptProgram;
struct StringHeap;
struct ProgramRuntime;

using OpcodeHandler = void (*)(ScriptProgram* program);
// Asked whether a wait is over: non-zero when it is.
using WaitCheck = int (*)(ScriptProgram* program);

// Value tags (also the literal opcodes that push them).
constexpr uint16_t kValueInt = 0xC001;
constexpr uint16_t kValueFloat = 0xA001;
constexpr uint16_t kValueString = 0x9001;
constexpr uint16_t kValueDynamicString = 0x9801;
constexpr uint16_t kValueDynamicBit = 0x0800;
constexpr uint16_t kValueStaticBit = 0x1000;
constexpr uint16_t kValueTypeMask = 0xF7FF;

// Program flags.
constexpr uint16_t kProgramExited = 0x001;
constexpr uint16_t kProgramListed = 0x002;
constexpr uint16_t kProgramError = 0x004;
constexpr uint16_t kProgramStopped = 0x008;
constexpr uint16_t kProgramWaiting = 0x010;
constexpr uint16_t kProgramBlocked = 0x020;
constexpr uint16_t kProgramReturned = 0x040;
constexpr uint16_t kProgramCritical = 0x080;
constexpr uint16_t kProgramHalted = 0x100;

// Procedure entry flags.
constexpr int32_t kProcTimed = 0x01;
constexpr int32_t kProcConditional = 0x02;
constexpr int32_t kProcImported = 0x04;
constexpr int32_t kProcCritical = 0x10;

// File layout.
constexpr int32_t kProgramStartupSize = 42;
constexpr int32_t kProcedureEntrySize = 24;
constexpr int32_t kProgramStackSize = 4096;
constexpr int32_t kOpcodeTableSize = 342;

// Engine return points inside the start-up code.
constexpr int32_t kReturnPointQueuedLocal = 20;
constexpr int32_t kReturnPointLocal = 24;
constexpr int32_t kReturnPointQueuedImported = 28;
constexpr int32_t kReturnPointImported = 32;

struct ScriptProgram {
    char* name;      // path the program was loaded from
    uint8_t* image;  // the whole file (writable copy)
    ScriptProgram* parent;
    ScriptProgram* child;
    int32_t pc;
    int32_t frameBase;
    int32_t globalsBase;
    uint8_t* dataStack;
    uint8_t* returnStack;
    int32_t dataStackDepth;
    int32_t returnStackDepth;
    int32_t staticStrings;  // image offset of the static string table's size word
    StringHeap* dynamicStrings;
    int32_t identifiers;   // image offset of the identifier area's size word
    int32_t procedures;    // image offset of the procedure count word (42)
    int64_t waitDeadline;  // interpreter clock, milliseconds
    WaitCheck waitCheck;
    uint16_t flags;
    uint16_t currentOpcode;
    int32_t userWord;
    uint8_t freed;
    // Checked bounds and bookkeeping of the loaded image.
    int32_t imageSize;
    int32_t procedureCount;
    ProgramRuntime* runtime;
};

struct RunListNode {
    ScriptProgram* program;
    RunListNode* next;
    RunListNode* prev;
};

// ---- Program loading and the run list
ScriptProgram* programLoad(const char* path);
int32_t programFindProcedure(ScriptProgram* program, const char* name);
const char* programIdentifierText(ScriptProgram* program, int32_t offset);
void runListAdd(ScriptProgram* program);
void programFree(RunListNode* node);
void programFreeAll();
const char* interpreterMangleName(const char* name);
RunListNode* runListHead();

// Loads a program from bytes already in memory (the file layer's reader and
// tests use it). name becomes the program's name.
ScriptProgram* programLoadFromMemory(const char* name, const uint8_t* bytes, size_t size);

// ---- Value stacks and strings
void pushShortStack(ScriptProgram* program, uint16_t word);
void pushLongStack(ScriptProgram* program, int32_t word);
uint16_t popShortStack(ScriptProgram* program);
int32_t popLongStack(ScriptProgram* program);
void pushShortReturn(ScriptProgram* program, uint16_t word);
void pushLongReturn(ScriptProgram* program, int32_t word);
uint16_t popShortReturn(ScriptProgram* program);
int32_t popLongReturn(ScriptProgram* program);
void pushLongTo(uint8_t* buffer, int32_t* depth, int32_t word);
int32_t stringHeapAdd(ScriptProgram* program, const char* text);
void stringHeapRelease(ScriptProgram* program, uint16_t tag, int32_t offset);
const char* programStringText(ScriptProgram* program, uint16_t tag, int32_t value);
int32_t readLong(const uint8_t* bytes, int32_t position);

// ---- Execution
void interpreterInit();
void interpreterExit();
void interpreterRegisterOpcode(int32_t opcode, OpcodeHandler handler);
void programRun(ScriptProgram* program, int32_t budget);
// Reports a script error and abandons the current program's run (it does not
// come back). With no program running it reports and returns.
void programRaiseError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void programCallProcedure(ScriptProgram* program, int32_t index);
void programQueueProcedureCall(ScriptProgram* program, int32_t index);
void programListRunTick();
// The interpreter clock: milliseconds, 64 bits.
int64_t interpreterTimeNow();

// ---- Test and fuzz seams
// Replaces the file layer as the source of programLoad (null restores it).
using ProgramFileReader = uint8_t* (*)(const char* path, int32_t* size);
void interpreterSetProgramReader(ProgramFileReader reader);
// Caps the opcodes executed from now on over all runs (negative: no cap). When
// the cap is reached the running program stops with a script error.
void interpreterSetStepLimit(int64_t steps);

// ---- Core opcodes: control flow, procedures and programs
void op_noop(ScriptProgram* program);
void op_critical_on(ScriptProgram* program);
void op_critical_off(ScriptProgram* program);
void op_jmp(ScriptProgram* program);
void op_call(ScriptProgram* program);
void op_timed_call(ScriptProgram* program);
void op_conditional_call(ScriptProgram* program);
void op_callstart(ScriptProgram* program);
void op_exec(ScriptProgram* program);
void op_spawn(ScriptProgram* program);
void op_fork(ScriptProgram* program);
void op_exit(ScriptProgram* program);
void op_detach(ScriptProgram* program);
void op_end(ScriptProgram* program);
void op_stop(ScriptProgram* program);
void op_return(ScriptProgram* program);
void op_return_end_run(ScriptProgram* program);
void op_drop_return(ScriptProgram* program);
void op_restore_context(ScriptProgram* program);
void op_restore_return(ScriptProgram* program);
void op_end_call(ScriptProgram* program);
void op_end_imported_call(ScriptProgram* program);
void op_end_imported_call_run(ScriptProgram* program);
void op_return_to_caller(ScriptProgram* program);
void op_end_call_result(ScriptProgram* program);
void op_end_imported_call_result(ScriptProgram* program);
void op_check_arg_count(ScriptProgram* program);
void op_lookup_string_proc(ScriptProgram* program);
void op_pop_base(ScriptProgram* program);
void op_push_base(ScriptProgram* program);
void op_set_globals_base(ScriptProgram* program);
void op_fetch_proc_address(ScriptProgram* program);
void op_branch_if_zero(ScriptProgram* program);
void op_branch_if_zero_keep(ScriptProgram* program);
void op_wait(ScriptProgram* program);
void op_cancel(ScriptProgram* program);
void op_cancel_all(ScriptProgram* program);

// ---- Core opcodes: stack, variables and arithmetic
void op_push_literal(ScriptProgram* program);
void op_from_return(ScriptProgram* program);
void op_to_return(ScriptProgram* program);
void op_fetch_global(ScriptProgram* program);
void op_store_global(ScriptProgram* program);
void op_fetch_external(ScriptProgram* program);
void op_store_external(ScriptProgram* program);
void op_export_var(ScriptProgram* program);
void op_export_proc(ScriptProgram* program);
void op_swap(ScriptProgram* program);
void op_swap_return(ScriptProgram* program);
void op_pop(ScriptProgram* program);
void op_dup(ScriptProgram* program);
void op_pop_to_base(ScriptProgram* program);
void op_dump(ScriptProgram* program);
void op_store(ScriptProgram* program);
void op_fetch(ScriptProgram* program);
void op_add(ScriptProgram* program);
void op_subtract(ScriptProgram* program);
void op_multiply(ScriptProgram* program);
void op_div(ScriptProgram* program);
void op_mod(ScriptProgram* program);
void op_floor(ScriptProgram* program);

// ---- Core opcodes: comparison and logic
void op_equal(ScriptProgram* program);
void op_not_equal(ScriptProgram* program);
void op_less_equal(ScriptProgram* program);
void op_greater_equal(ScriptProgram* program);
void op_less(ScriptProgram* program);
void op_greater(ScriptProgram* program);
void op_and(ScriptProgram* program);
void op_or(ScriptProgram* program);
void op_bit_and(ScriptProgram* program);
void op_bit_or(ScriptProgram* program);
void op_bit_xor(ScriptProgram* program);
void op_bit_not(ScriptProgram* program);
void op_not(ScriptProgram* program);
void op_negate(ScriptProgram* program);
