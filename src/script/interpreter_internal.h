// Interpreter internals shared by its parts: the runtime records of a
// program, the string heap, byte order, the stack primitives and values, and
// the helpers that loading, the stacks, execution and the opcodes call on
// each other. Only the interpreter's own files include this.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "script/interpreter.h"

namespace interp {

// Thrown by programRaiseError; caught by the run of the current program.
struct ScriptRunError {};

// A caller that an imported procedure call holds blocked until the callee returns.
struct PendingCaller {
    uint32_t caller;
    uint16_t flags;
    WaitCheck waitCheck;
};

}  // namespace interp

// One decoded code offset (see interpreter_fast.cpp).
struct FastOp {
    uint8_t kind;
    uint8_t steps;
    uint8_t binary;
    uint8_t target;  // where the fast path jumps for it
    uint16_t opcode;  // the last opcode it stands for (the current opcode after it)
    uint16_t tag;     // of a literal
    int32_t operand;
    int32_t next;
    int32_t second;  // the second literal of a global fetched and combined with a literal
    int32_t store;   // the global an arithmetic result is stored into
    int32_t global;  // the global a loop test compares
    uint16_t partialOpcode;  // the current opcode when only the arithmetic completes
    uint8_t local;           // a fetch and combine or loop test reads a local, not a global
};

struct ProgramRuntime {
    uint32_t handle = 0;
    int32_t runDepth = 0;
    // Offsets below these limits start a NUL-terminated text inside the file.
    int32_t identifierTextLimit = 0;
    int32_t staticTextLimit = 0;
    std::vector<interp::PendingCaller> pendingCallers;
    bool freePending = false;
    // The decoded code, one entry per even offset, and the opcode table
    // generation it was decoded for.
    std::vector<FastOp> fast;
    uint32_t fastGeneration = 0;
};

namespace interp {

struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

}  // namespace interp

// The string heap: {int32 used}{blocks}{end marker}; each block is
// {int16 size, int16 references, text}. Offsets of blocks never move.
struct StringHeap {
    uint8_t* bytes = nullptr;
    int32_t size = 0;  // bytes in use including the end marker
    int32_t capacity = 0;
    std::vector<uint8_t> starts;  // one per 2 bytes: a block header begins here
    std::set<int32_t> freeBlocks;
    std::unordered_map<std::string, int32_t, interp::TextHash, std::equal_to<>> shared;
    std::vector<uint8_t*> retired;  // old buffers kept until the program's run ends
    bool dirty = false;
};

namespace interp {

constexpr uint16_t kStopFlags = kProgramExited | kProgramError | kProgramStopped | kProgramBlocked |
                                kProgramReturned | kProgramHalted;
constexpr int32_t kMaxRunNesting = 64;
constexpr int32_t kMaxBlockSize = 32766;
constexpr int32_t kMaxHeapSize = 64 * 1024 * 1024;
constexpr int32_t kHeapEndMarker = 0x8000;
constexpr int32_t kMaxProgramHandles = 0xFFFF;
constexpr int32_t kRunTickBudget = 10;
constexpr int32_t kChildStartBudget = 24;

struct HandleSlot {
    ScriptProgram* program;
    uint16_t generation;
};

extern OpcodeHandler g_opcodes[1024];
extern ScriptProgram* g_current;
extern RunListNode* g_runList;
extern bool g_busy;
extern int32_t g_nesting;
extern std::vector<RunListNode*> g_deferredFrees;
extern int64_t g_stepsLeft;
extern ProgramFileReader g_reader;

// ---- byte order

inline uint16_t load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return __builtin_bswap16(v);
}

inline int32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return static_cast<int32_t>(__builtin_bswap32(v));
}

inline void store16(uint8_t* p, uint16_t v) {
    v = __builtin_bswap16(v);
    std::memcpy(p, &v, 2);
}

inline void store32(uint8_t* p, int32_t value) {
    const uint32_t v = __builtin_bswap32(static_cast<uint32_t>(value));
    std::memcpy(p, &v, 4);
}

inline int16_t heapShort(const StringHeap* heap, int32_t offset) {
    int16_t v;
    std::memcpy(&v, heap->bytes + offset, 2);
    return v;
}

inline void heapSetShort(StringHeap* heap, int32_t offset, int32_t value) {
    const auto v = static_cast<int16_t>(value);
    std::memcpy(heap->bytes + offset, &v, 2);
}

// ---- errors

// Raises a script error and never returns: with no program running the
// error is still reported, then thrown to the guard of the caller.
[[noreturn]] __attribute__((format(printf, 1, 2))) void scriptError(const char* format, ...);
[[noreturn]] __attribute__((noinline, cold)) void failOverflow();
[[noreturn]] __attribute__((noinline, cold)) void failUnderflowShort();
[[noreturn]] __attribute__((noinline, cold)) void failUnderflowLong();

// ---- handles of programs and wait checks kept in stack cells

uint32_t handleAllocate(ScriptProgram* program);
void handleRelease(uint32_t handle);
ScriptProgram* handleResolve(uint32_t handle);
int32_t waitCheckId(WaitCheck check);
WaitCheck waitCheckFromId(int32_t id);
int deadlineWaitCheck(ScriptProgram* program);

// ---- procedure table

inline int32_t procWord(const ScriptProgram* program, int32_t index, int32_t word) {
    return load32(program->image + program->procedures + 4 + kProcedureEntrySize * index +
                  4 * word);
}

inline void procSetWord(ScriptProgram* program, int32_t index, int32_t word, int32_t value) {
    store32(program->image + program->procedures + 4 + kProcedureEntrySize * index + 4 * word,
            value);
}

enum ProcWord {
    kProcName = 0,
    kProcFlags = 1,
    kProcTime = 2,
    kProcCondition = 3,
    kProcBody = 4,
    kProcArgs = 5
};

inline bool procIndexValid(const ScriptProgram* program, int32_t index) {
    return index >= 0 && index < program->procedureCount;
}

void checkProcIndex(const ScriptProgram* program, int32_t index, const char* opcodeName);
const char* procName(ScriptProgram* program, int32_t index);
// The procedure that holds pc, for error reports.
const char* procNameAt(ScriptProgram* program, int32_t pc);

// ---- data and return stacks

inline void pushWord16(uint8_t* buffer, int32_t& depth, uint16_t word) {
    if (depth + 2 >= kProgramStackSize) failOverflow();
    store16(buffer + depth, word);
    depth += 2;
}

inline void pushWord32(uint8_t* buffer, int32_t& depth, int32_t word) {
    if (depth + 4 >= kProgramStackSize) failOverflow();
    store32(buffer + depth, word);
    depth += 4;
}

inline uint16_t popWord16(const uint8_t* buffer, int32_t& depth) {
    if (depth < 2) failUnderflowShort();
    depth -= 2;
    return load16(buffer + depth);
}

inline int32_t popWord32(const uint8_t* buffer, int32_t& depth) {
    if (depth < 4) failUnderflowLong();
    depth -= 4;
    return load32(buffer + depth);
}

// ---- string heap

inline bool heapBlockLive(const StringHeap* heap, int32_t offset) {
    if (heap == nullptr || offset < 4 || (offset & 1) != 0 || offset >= heap->size - 4) {
        return false;
    }
    return heap->starts[static_cast<size_t>(offset / 2)] != 0 && heapShort(heap, offset) > 0;
}

inline void heapCheckLive(const ScriptProgram* program, int32_t offset) {
    if (!heapBlockLive(program->dynamicStrings, offset)) {
        scriptError("Invalid dynamic string %d", offset);
    }
}

inline const char* heapText(const StringHeap* heap, int32_t offset) {
    return reinterpret_cast<const char*>(heap->bytes + offset + 4);
}

void heapAddReference(ScriptProgram* program, int32_t offset);
void heapRelease(ScriptProgram* program, int32_t offset);
StringHeap* heapCreate();
void heapFreeRetired(StringHeap* heap);
void heapDestroy(StringHeap* heap);
// One pass: unreferenced blocks become free, then neighbouring free blocks merge.
void heapCompact(StringHeap* heap);

// ---- values

struct Value {
    uint16_t tag;
    int32_t word;
};

inline bool isInt(uint16_t tag) {
    return (tag & kValueTypeMask) == kValueInt;
}
inline bool isFloat(uint16_t tag) {
    return (tag & kValueTypeMask) == kValueFloat;
}
inline bool isString(uint16_t tag) {
    return (tag & kValueTypeMask) == kValueString;
}

inline float asFloat(int32_t word) {
    float f;
    std::memcpy(&f, &word, 4);
    return f;
}

inline int32_t floatBits(float f) {
    int32_t word;
    std::memcpy(&word, &f, 4);
    return word;
}

// Truncation toward zero; out of range or not a number gives INT_MIN.
inline int32_t floatToInt(float f) {
    if (!(f >= -2147483648.0f && f < 2147483648.0f)) return INT32_MIN;
    return static_cast<int32_t>(f);
}

inline Value popValue(ScriptProgram* program) {
    Value v;
    v.tag = popWord16(program->dataStack, program->dataStackDepth);
    v.word = popWord32(program->dataStack, program->dataStackDepth);
    if (v.tag == kValueDynamicString) heapRelease(program, v.word);
    return v;
}

inline void pushTag(ScriptProgram* program, uint16_t tag) {
    pushWord16(program->dataStack, program->dataStackDepth, tag);
    if (tag == kValueDynamicString && program->dataStackDepth >= 6) {
        heapAddReference(program, load32(program->dataStack + program->dataStackDepth - 6));
    }
}

inline void pushValue(ScriptProgram* program, uint16_t tag, int32_t word) {
    pushWord32(program->dataStack, program->dataStackDepth, word);
    pushTag(program, tag);
}

inline void pushValue(ScriptProgram* program, Value v) {
    pushValue(program, v.tag, v.word);
}
inline void pushInt(ScriptProgram* program, int32_t word) {
    pushValue(program, kValueInt, word);
}
inline void pushFloat(ScriptProgram* program, float f) {
    pushValue(program, kValueFloat, floatBits(f));
}

// Return stack: a 0x9801 tag releases the string below it when 4 bytes remain.
inline Value popReturnValue(ScriptProgram* program) {
    Value v;
    v.tag = popWord16(program->returnStack, program->returnStackDepth);
    if (v.tag == kValueDynamicString && program->returnStackDepth >= 4) {
        heapRelease(program, load32(program->returnStack + program->returnStackDepth - 4));
    }
    v.word = popWord32(program->returnStack, program->returnStackDepth);
    return v;
}

inline void pushReturnValue(ScriptProgram* program, uint16_t tag, int32_t word) {
    pushWord32(program->returnStack, program->returnStackDepth, word);
    pushWord16(program->returnStack, program->returnStackDepth, tag);
    if (tag == kValueDynamicString && program->returnStackDepth >= 6) {
        heapAddReference(program, load32(program->returnStack + program->returnStackDepth - 6));
    }
}

constexpr size_t kNumberTextSize = 64;

const char* textOf(ScriptProgram* program, Value v);
void pushText(ScriptProgram* program, const char* text);
// "%d" of an integer or "%.5f" of a float, into buffer.
const char* numberText(Value v, char* buffer, size_t size);
// Text of a value for mixed text operations: strings give their text, numbers
// their "%d" or "%.5f" form (written into buffer).
const char* valueText(ScriptProgram* program, Value v, char* buffer, size_t size);
// Joins two texts into a new dynamic string and pushes it.
void pushJoined(ScriptProgram* program, const char* left, const char* right);

// ---- variable cells

int32_t cellOffset(int32_t base, int32_t index);
void fetchCell(ScriptProgram* program, int32_t base, int32_t index);
void storeCell(ScriptProgram* program, int32_t base, int32_t index, Value v);

// ---- running

inline void setFlag(ScriptProgram* program, uint16_t flag) {
    program->flags |= flag;
}
inline void clearFlag(ScriptProgram* program, uint16_t flag) {
    program->flags &= static_cast<uint16_t>(~flag);
}


// Runs setup steps of an engine call with program as the one to blame for errors.
template <typename Steps>
bool guardedSetup(ScriptProgram* program, Steps&& steps) {
    ScriptProgram* previous = g_current;
    g_current = program;
    try {
        steps();
    } catch (const ScriptRunError&) {
        g_current = previous;
        program->flags |= kProgramExited | kProgramError;
        return false;
    }
    g_current = previous;
    return true;
}

// Callers blocked by imported calls into program are let go (the callee failed
// or went away before returning to them).
void releasePendingCallers(ScriptProgram* program);
void popPendingCaller(ScriptProgram* program);

// ---- freeing

void markFreed(ScriptProgram* program);
// Steps that detach a program from its family and run its delete hooks.
void detachProgram(ScriptProgram* program);
void freeNode(RunListNode* node);

void fillCoreOpcodes();

// ---- the decoded fast path

// Changes whenever the opcode table does: decoded code is decoded again.
extern uint32_t g_opcodeGeneration;
// Runs decoded operations from the program's pc while they stay on the fast
// path and fit in allowed steps; the steps used (0: the general loop runs the
// opcode at pc).
int32_t runFast(ScriptProgram* program, int32_t allowed);

}  // namespace interp
