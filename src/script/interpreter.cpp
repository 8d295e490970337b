#include "script/interpreter.h"

#include <strings.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/files/db.h"
#include "platform/memory/debug.h"
#include "platform/host/host_clock.h"
#include "platform/memory/memory.h"
#include "script/export.h"
#include "script/interpreter_lib.h"

// ---------------------------------------------------------------- internals

namespace {

// Thrown by programRaiseError; caught by the run of the current program.
struct ScriptRunError {};

// A caller that an imported procedure call holds blocked until the callee returns.
struct PendingCaller {
    uint32_t caller;
    uint16_t flags;
    WaitCheck waitCheck;
};

}  // namespace

struct ProgramRuntime {
    uint32_t handle = 0;
    int32_t runDepth = 0;
    // Offsets below these limits start a NUL-terminated text inside the file.
    int32_t identifierTextLimit = 0;
    int32_t staticTextLimit = 0;
    std::vector<PendingCaller> pendingCallers;
    bool freePending = false;
};

namespace {

struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

}  // namespace

// The string heap: {int32 used}{blocks}{end marker}; each block is
// {int16 size, int16 references, text}. Offsets of blocks never move.
struct StringHeap {
    uint8_t* bytes = nullptr;
    int32_t size = 0;  // bytes in use including the end marker
    int32_t capacity = 0;
    std::vector<uint8_t> starts;  // one per 2 bytes: a block header begins here
    std::set<int32_t> freeBlocks;
    std::unordered_map<std::string, int32_t, TextHash, std::equal_to<>> shared;
    std::vector<uint8_t*> retired;  // old buffers kept until the program's run ends
    bool dirty = false;
};

namespace {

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

OpcodeHandler g_opcodes[1024];
ScriptProgram* g_current = nullptr;
RunListNode* g_runList = nullptr;
bool g_busy = false;
int32_t g_nesting = 0;
std::vector<RunListNode*> g_deferredFrees;
int64_t g_stepsLeft = -1;
ProgramFileReader g_reader = nullptr;

bool g_clockStarted = false;
uint32_t g_clockLast = 0;
int64_t g_clockNow = 0;

std::vector<HandleSlot> g_handles;
std::deque<uint32_t> g_freeHandles;
std::vector<WaitCheck> g_waitChecks;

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
[[noreturn]] __attribute__((format(printf, 1, 2))) void scriptError(const char* format, ...) {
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
        if (g_handles.size() >= static_cast<size_t>(kMaxProgramHandles)) return 0;
        index = static_cast<uint32_t>(g_handles.size());
        g_handles.push_back({nullptr, 1});
    }
    g_handles[index].program = program;
    return (static_cast<uint32_t>(g_handles[index].generation) << 16) | (index + 1);
}

void handleRelease(uint32_t handle) {
    const uint32_t index = (handle & 0xFFFF) - 1;
    if (handle == 0 || index >= g_handles.size()) return;
    g_handles[index].program = nullptr;
    g_handles[index].generation = static_cast<uint16_t>(g_handles[index].generation + 1);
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

void checkProcIndex(const ScriptProgram* program, int32_t index, const char* opcodeName) {
    if (!procIndexValid(program, index)) {
        scriptError("Invalid procedure index %d given to %s", index, opcodeName);
    }
}

const char* procName(ScriptProgram* program, int32_t index) {
    return reinterpret_cast<const char*>(program->image + program->identifiers +
                                         procWord(program, index, kProcName));
}

// The procedure that holds pc, for error reports.
const char* procNameAt(ScriptProgram* program, int32_t pc) {
    const int32_t count = program->procedureCount;
    if (count <= 0 || pc < procWord(program, 0, kProcBody)) return "<couldn't find proc>";
    for (int32_t i = 0; i < count; ++i) {
        if (i == count - 1 || procWord(program, i + 1, kProcBody) > pc) return procName(program, i);
    }
    return "<couldn't find proc>";
}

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

void heapAddReference(ScriptProgram* program, int32_t offset) {
    heapCheckLive(program, offset);
    StringHeap* heap = program->dynamicStrings;
    heapSetShort(heap, offset + 2, heapShort(heap, offset + 2) + 1);
}

void heapRelease(ScriptProgram* program, int32_t offset) {
    heapCheckLive(program, offset);
    StringHeap* heap = program->dynamicStrings;
    const int16_t count = heapShort(heap, offset + 2);
    if (count == 0) {
        debug_printf("Reference count zero for %s!\n", heapText(heap, offset));
        return;
    }
    heapSetShort(heap, offset + 2, count - 1);
    if (count - 1 == 0) heap->dirty = true;
    if (static_cast<int16_t>(count - 1) < 0) {
        debug_printf("String ref went negative, this shouldn't ever happen\n");
    }
}

StringHeap* heapCreate() {
    auto* heap = new StringHeap();
    heap->capacity = 256;
    heap->bytes = static_cast<uint8_t*>(MEM_MALLOC_OR_EXIT(static_cast<size_t>(heap->capacity)));
    std::memset(heap->bytes, 0, 4);
    heapSetShort(heap, 4, kHeapEndMarker);
    heapSetShort(heap, 6, 1);
    heap->size = 8;
    heap->starts.assign(static_cast<size_t>(heap->capacity / 2), 0);
    return heap;
}

void heapFreeRetired(StringHeap* heap) {
    for (uint8_t* old : heap->retired) MEM_FREE_OR_EXIT(old);
    heap->retired.clear();
}

void heapDestroy(StringHeap* heap) {
    if (heap == nullptr) return;
    heapFreeRetired(heap);
    MEM_FREE_OR_EXIT(heap->bytes);
    delete heap;
}

// Makes room for size bytes. The old buffer stays readable (texts already
// handed out point into it) until the program's outermost run ends.
void heapReserve(StringHeap* heap, int32_t size) {
    if (size <= heap->capacity) return;
    int64_t capacity = heap->capacity;
    while (capacity < size) capacity *= 2;
    auto* bytes = static_cast<uint8_t*>(MEM_MALLOC_OR_EXIT(static_cast<size_t>(capacity)));
    std::memcpy(bytes, heap->bytes, static_cast<size_t>(heap->size));
    heap->retired.push_back(heap->bytes);
    heap->bytes = bytes;
    heap->capacity = static_cast<int32_t>(capacity);
    heap->starts.resize(static_cast<size_t>(capacity / 2), 0);
}

int32_t heapNeeded(size_t length) {
    const size_t needed = length + 1 + ((length + 1) & 1);
    return needed > static_cast<size_t>(kMaxBlockSize) ? -1 : static_cast<int32_t>(needed);
}

void heapFillBlock(StringHeap* heap, int32_t offset, const char* text, size_t length,
                   int32_t needed) {
    heapSetShort(heap, offset + 2, 0);
    std::memmove(heap->bytes + offset + 4, text, length);
    std::memset(heap->bytes + offset + 4 + length, 0, static_cast<size_t>(needed) - length);
}

int32_t heapTakeFree(StringHeap* heap, const char* text, size_t length, int32_t needed) {
    for (int32_t offset : heap->freeBlocks) {
        const int32_t blockLength = -heapShort(heap, offset);
        if (blockLength <= needed) continue;
        heap->freeBlocks.erase(offset);
        if (blockLength - needed > 4) {
            heapSetShort(heap, offset, needed);
            const int32_t rest = offset + 4 + needed;
            heapSetShort(heap, rest, -(blockLength - needed - 4));
            heapSetShort(heap, rest + 2, 0);
            heap->starts[static_cast<size_t>(rest / 2)] = 1;
            heap->freeBlocks.insert(rest);
        } else {
            heapSetShort(heap, offset, blockLength);
        }
        heapFillBlock(heap, offset, text, length, needed);
        if (heapShort(heap, offset) == needed)
            heap->shared.emplace(std::string(text, length), offset);
        return offset;
    }
    return -1;
}

int32_t heapAppend(StringHeap* heap, const char* text, size_t length, int32_t needed) {
    const int32_t end = heap->size - 4;
    if (heapShort(heap, end) != static_cast<int16_t>(kHeapEndMarker)) {
        scriptError("Internal consistancy error, string table mangled");
    }
    const int64_t newSize = static_cast<int64_t>(end) + 4 + needed + 4;
    if (newSize > kMaxHeapSize) scriptError("String heap full");
    // Copy the text first: it may live in this very heap.
    std::string copy(text, length);
    heapReserve(heap, static_cast<int32_t>(newSize));
    heapSetShort(heap, end, needed);
    heapFillBlock(heap, end, copy.data(), length, needed);
    heap->starts[static_cast<size_t>(end / 2)] = 1;
    heapSetShort(heap, end + 4 + needed, kHeapEndMarker);
    heapSetShort(heap, end + 4 + needed + 2, 1);
    heap->size = static_cast<int32_t>(newSize);
    int32_t used;
    std::memcpy(&used, heap->bytes, 4);
    used += needed + 4;
    std::memcpy(heap->bytes, &used, 4);
    heap->shared.emplace(std::move(copy), end);
    return end;
}

void heapForget(StringHeap* heap, int32_t offset) {
    auto it = heap->shared.find(std::string_view(heapText(heap, offset)));
    if (it != heap->shared.end() && it->second == offset) heap->shared.erase(it);
}

// One pass: unreferenced blocks become free, then neighbouring free blocks merge.
void heapCompact(StringHeap* heap) {
    if (heap == nullptr || !heap->dirty) return;
    bool changed = false;
    const int32_t end = heap->size - 4;
    int32_t offset = 4;
    while (offset < end) {
        int32_t size = heapShort(heap, offset);
        if (size > 0) {
            if (heapShort(heap, offset + 2) != 0) {
                offset += 4 + size;
                continue;
            }
            heapForget(heap, offset);
            heapSetShort(heap, offset, -size);
            heap->freeBlocks.insert(offset);
            changed = true;
        } else {
            size = -size;
        }
        const int32_t next = offset + 4 + size;
        if (next < end && heapShort(heap, next) < 0) {
            const int32_t nextLength = -heapShort(heap, next);
            const int32_t merged = size + nextLength + 4;
            if (merged < 0x7FFE) {
                heapSetShort(heap, offset, -merged);
                heap->starts[static_cast<size_t>(next / 2)] = 0;
                heap->freeBlocks.erase(next);
                changed = true;
                offset += 4 + merged;
                continue;
            }
            debug_printf("merged string would be too long, size %d %d\n", nextLength + 4, size);
        }
        offset = next;
    }
    heap->dirty = changed;
}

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

const char* textOf(ScriptProgram* program, Value v) {
    const char* text = programStringText(program, v.tag, v.word);
    if (text == nullptr) scriptError("Invalid string value %x", v.tag);
    return text;
}

void pushText(ScriptProgram* program, const char* text) {
    const int32_t offset = stringHeapAdd(program, text);
    pushValue(program, kValueDynamicString, offset);
}

// "%d" of an integer or "%.5f" of a float, into buffer.
const char* numberText(Value v, char* buffer, size_t size) {
    if (isFloat(v.tag)) {
        std::snprintf(buffer, size, "%.5f", static_cast<double>(asFloat(v.word)));
    } else {
        std::snprintf(buffer, size, "%d", v.word);
    }
    return buffer;
}

// Text of a value for mixed text operations: strings give their text, numbers
// their "%d" or "%.5f" form (written into buffer).
const char* valueText(ScriptProgram* program, Value v, char* buffer, size_t size) {
    if (isString(v.tag)) return textOf(program, v);
    return numberText(v, buffer, size);
}

constexpr size_t kNumberTextSize = 64;

// Joins two texts into a new dynamic string and pushes it.
void pushJoined(ScriptProgram* program, const char* left, const char* right) {
    const size_t leftLength = std::strlen(left);
    const size_t rightLength = std::strlen(right);
    char small[256];
    std::string large;
    char* joined = small;
    if (leftLength + rightLength >= sizeof(small)) {
        large.resize(leftLength + rightLength);
        joined = large.data();
    }
    std::memcpy(joined, left, leftLength);
    std::memcpy(joined + leftLength, right, rightLength);
    joined[leftLength + rightLength] = '\0';
    pushText(program, joined);
}

// ---- variable cells

int32_t cellOffset(int32_t base, int32_t index) {
    const int64_t offset = static_cast<int64_t>(base) + 6 * static_cast<int64_t>(index);
    if (offset < 0 || offset + 6 > kProgramStackSize) {
        scriptError("Invalid variable cell %d (base %d)", index, base);
    }
    return static_cast<int32_t>(offset);
}

void fetchCell(ScriptProgram* program, int32_t base, int32_t index) {
    const int32_t offset = cellOffset(base, index);
    const int32_t word = load32(program->dataStack + offset);
    const uint16_t tag = load16(program->dataStack + offset + 4);
    pushValue(program, tag, word);
}

void storeCell(ScriptProgram* program, int32_t base, int32_t index, Value v) {
    const int32_t offset = cellOffset(base, index);
    uint8_t* cell = program->dataStack + offset;
    if (load16(cell + 4) == kValueDynamicString) heapRelease(program, load32(cell));
    store32(cell, v.word);
    store16(cell + 4, v.tag);
    if (v.tag == kValueDynamicString) heapAddReference(program, v.word);
}

// ---- running

struct RunScope {
    ScriptProgram* program;
    ScriptProgram* previous;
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

void freeNode(RunListNode* node);

void processDeferredFrees() {
    while (g_nesting == 0 && !g_deferredFrees.empty()) {
        RunListNode* node = g_deferredFrees.front();
        g_deferredFrees.erase(g_deferredFrees.begin());
        freeNode(node);
    }
}

RunScope::~RunScope() {
    g_current = previous;
    if (--program->runtime->runDepth == 0 && program->dynamicStrings != nullptr) {
        heapFreeRetired(program->dynamicStrings);
    }
    if (--g_nesting == 0) processDeferredFrees();
}

NestingScope::~NestingScope() {
    if (--g_nesting == 0) processDeferredFrees();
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
void releasePendingCallers(ScriptProgram* program) {
    std::vector<PendingCaller> pending;
    pending.swap(program->runtime->pendingCallers);
    for (const PendingCaller& entry : pending) {
        ScriptProgram* caller = handleResolve(entry.caller);
        if (caller == nullptr) continue;
        caller->flags = entry.flags;
        caller->waitCheck = entry.waitCheck;
    }
}

void popPendingCaller(ScriptProgram* program) {
    if (!program->runtime->pendingCallers.empty()) program->runtime->pendingCallers.pop_back();
}

inline bool waitIsOver(ScriptProgram* program) {
    g_busy = true;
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

void runLoop(ScriptProgram* program, int32_t budget) {
    for (;;) {
        if ((program->flags & kProgramCritical) == 0 && budget >= 0) {
            if (budget == 0) return;
            --budget;
        }
        if ((program->flags & kStopFlags) != 0 || program->freed != 0) return;
        if (g_stepsLeft >= 0) {
            if (g_stepsLeft == 0) scriptError("Step limit reached");
            --g_stepsLeft;
        }
        if ((program->flags & kProgramWaiting) != 0 && !waitIsOver(program)) continue;
        const int32_t pc = program->pc;
        if (pc < 0 || pc > program->imageSize - 2) {
            scriptError("Program counter out of range: %d", pc);
        }
        const uint16_t opcode = load16(program->image + pc);
        program->pc = pc + 2;
        program->currentOpcode = opcode;
        if ((opcode & 0x8000) == 0) {
            scriptError("Bad opcode %x %c %d.", opcode, opcode & 0xFF, opcode);
        }
        const OpcodeHandler handler = g_opcodes[opcode & 0x3FF];
        if (handler == nullptr) scriptError("Undefined opcode %x.", opcode);
        handler(program);
    }
}

// ---- engine call contexts

void pushContext(ScriptProgram* program) {
    pushInt(program, program->flags);
    pushInt(program, waitCheckId(program->waitCheck));
    pushInt(program, program->userWord);
}

void pushLocalCallContext(ScriptProgram* program, int32_t returnPoint) {
    pushReturnValue(program, kValueInt, program->pc);
    pushReturnValue(program, kValueInt, returnPoint);
    pushContext(program);
}

void pushImportedCallContext(ScriptProgram* callee, ScriptProgram* caller, int32_t returnPoint) {
    pushReturnValue(callee, kValueInt, callee->pc);
    pushReturnValue(callee, kValueInt, caller->flags);
    pushReturnValue(callee, kValueInt, waitCheckId(caller->waitCheck));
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
    if (!ready) return nullptr;
    caller->flags |= kProgramBlocked;
    callee->runtime->pendingCallers.push_back(pending);
    return callee;
}

// ---- loading

struct ImageLayout {
    int32_t procedureCount;
    int32_t identifiers;
    int32_t staticStrings;
    int32_t identifierTextLimit;
    int32_t staticTextLimit;
};

// Length of the part of [start, start + size) that ends in a NUL: offsets
// below it start a terminated text.
int32_t terminatedLimit(const uint8_t* bytes, int64_t start, int64_t size) {
    for (int64_t i = size - 1; i >= 0; --i) {
        if (bytes[start + i] == 0) return static_cast<int32_t>(i + 1);
    }
    return 0;
}

const char* validateImage(const uint8_t* bytes, int64_t size, ImageLayout* layout) {
    if (size > INT32_MAX) return "file too large";
    if (size < kProgramStartupSize + 4) return "file too short for its header";
    const int64_t count = load32(bytes + kProgramStartupSize);
    if (count < 0) return "negative procedure count";
    const int64_t identifiers = kProgramStartupSize + 4 + kProcedureEntrySize * count;
    if (identifiers + 4 > size) return "procedure table past the end of the file";
    const int64_t identifierSize = load32(bytes + identifiers);
    if (identifierSize < 0 || identifiers + 4 + identifierSize + 4 > size) {
        return "identifier area past the end of the file";
    }
    const int64_t statics = identifiers + 4 + identifierSize;
    const int64_t staticSize = load32(bytes + statics);
    if (staticSize < 0 || statics + 4 + staticSize > size) {
        return "static strings past the end of the file";
    }
    layout->procedureCount = static_cast<int32_t>(count);
    layout->identifiers = static_cast<int32_t>(identifiers);
    layout->staticStrings = static_cast<int32_t>(statics);
    layout->identifierTextLimit = terminatedLimit(bytes, identifiers + 4, identifierSize);
    layout->staticTextLimit = terminatedLimit(bytes, statics + 4, staticSize);
    for (int64_t i = 0; i < count; ++i) {
        const int32_t name = load32(bytes + kProgramStartupSize + 4 + kProcedureEntrySize * i);
        if (name < 4 || name - 4 >= layout->identifierTextLimit) {
            return "procedure name outside the identifier area";
        }
    }
    return nullptr;
}

// Makes a program of image (owned from here on); null and a script error
// when the image is not a sound compiled program.
ScriptProgram* programFromImage(const char* name, uint8_t* image, int64_t size) {
    ImageLayout layout{};
    const char* fault = validateImage(image, size, &layout);
    if (fault != nullptr) {
        MEM_FREE_OR_EXIT(image);
        programRaiseError("Bad compiled script %s: %s\n", name, fault);
        return nullptr;
    }
    auto* program = static_cast<ScriptProgram*>(MEM_CALLOC_OR_EXIT(1, sizeof(ScriptProgram)));
    program->runtime = new ProgramRuntime();
    program->runtime->handle = handleAllocate(program);
    if (program->runtime->handle == 0) {
        delete program->runtime;
        MEM_FREE_OR_EXIT(program);
        MEM_FREE_OR_EXIT(image);
        programRaiseError("Too many script programs loaded, %s refused\n", name);
        return nullptr;
    }
    program->name = MEM_STRDUP_OR_EXIT(name);
    program->image = image;
    program->imageSize = static_cast<int32_t>(size);
    program->frameBase = -1;
    program->globalsBase = -1;
    program->dataStack = static_cast<uint8_t*>(MEM_CALLOC_OR_EXIT(1, kProgramStackSize));
    program->returnStack = static_cast<uint8_t*>(MEM_CALLOC_OR_EXIT(1, kProgramStackSize));
    program->procedures = kProgramStartupSize;
    program->procedureCount = layout.procedureCount;
    program->identifiers = layout.identifiers;
    program->staticStrings = layout.staticStrings;
    program->runtime->identifierTextLimit = layout.identifierTextLimit;
    program->runtime->staticTextLimit = layout.staticTextLimit;
    return program;
}

// Reads a whole program file through the data-file layer (or the installed
// reader); null when it cannot be opened.
uint8_t* readProgramFile(const char* path, int32_t* size) {
    if (g_reader != nullptr) return g_reader(path, size);
    File* file = db_open(path, "rb");
    if (file == nullptr) return nullptr;
    const long length = db_filelength(file);
    *size = 0;
    if (length <= 0 || length > INT32_MAX) {
        db_close(file);
        return static_cast<uint8_t*>(MEM_MALLOC_OR_EXIT(1));
    }
    auto* bytes = static_cast<uint8_t*>(MEM_MALLOC_OR_EXIT(static_cast<size_t>(length)));
    *size = static_cast<int32_t>(db_read(bytes, 1, static_cast<size_t>(length), file));
    db_close(file);
    return bytes;
}

// ---- freeing

void unlinkNode(RunListNode* node) {
    if (node->next != nullptr) node->next->prev = node->prev;
    if (node->prev != nullptr) {
        node->prev->next = node->next;
    } else if (g_runList == node) {
        g_runList = node->next;
    }
    node->next = nullptr;
    node->prev = nullptr;
}

void markFreed(ScriptProgram* program) {
    if (program->freed != 0) return;
    program->freed = 1;
    interpreterLibRunDeleteHooks(program);
}

// Steps that detach a program from its family and run its delete hooks.
void detachProgram(ScriptProgram* program) {
    ScriptProgram* parent = program->parent;
    if (parent != nullptr) {
        parent->flags &= static_cast<uint16_t>(~(kProgramBlocked | kProgramHalted));
        if (parent->child == program) parent->child = nullptr;
        program->parent = nullptr;
    }
    ScriptProgram* child = program->child;
    program->child = nullptr;
    while (child != nullptr) {
        markFreed(child);
        child->parent = nullptr;
        ScriptProgram* next = child->child;
        child->child = nullptr;
        child = next;
    }
    markFreed(program);
    releasePendingCallers(program);
}

void destroyProgram(ScriptProgram* program) {
    handleRelease(program->runtime->handle);
    heapDestroy(program->dynamicStrings);
    MEM_FREE_OR_EXIT(program->image);
    MEM_FREE_OR_EXIT(program->name);
    MEM_FREE_OR_EXIT(program->dataStack);
    MEM_FREE_OR_EXIT(program->returnStack);
    delete program->runtime;
    MEM_FREE_OR_EXIT(program);
}

void freeNode(RunListNode* node) {
    unlinkNode(node);
    ScriptProgram* program = node->program;
    if (g_current == program) g_current = nullptr;
    destroyProgram(program);
    MEM_FREE_OR_EXIT(node);
}

// ---- opcode helpers

void setFlag(ScriptProgram* program, uint16_t flag) {
    program->flags |= flag;
}
void clearFlag(ScriptProgram* program, uint16_t flag) {
    program->flags &= static_cast<uint16_t>(~flag);
}

void restoreContext(ScriptProgram* program) {
    const Value user = popValue(program);
    const Value check = popValue(program);
    const Value flags = popValue(program);
    program->userWord = user.word;
    program->waitCheck = waitCheckFromId(check.word);
    program->flags = static_cast<uint16_t>(flags.word);
}

void returnToAddress(ScriptProgram* program) {
    program->pc = popReturnValue(program).word;
}

// Pops the caller, its wait check and flags from the return stack and gives
// them back to the caller (which unblocks it). Returns the caller (null when
// it is gone).
ScriptProgram* restoreCaller(ScriptProgram* program) {
    const Value caller = popReturnValue(program);
    const Value check = popReturnValue(program);
    const Value flags = popReturnValue(program);
    popPendingCaller(program);
    ScriptProgram* target = handleResolve(static_cast<uint32_t>(caller.word));
    if (target == nullptr) return nullptr;
    target->waitCheck = waitCheckFromId(check.word);
    target->flags = static_cast<uint16_t>(flags.word);
    return target;
}

void endImportedCall(ScriptProgram* program) {
    restoreContext(program);
    restoreCaller(program);
    returnToAddress(program);
}

const char* programNameOperand(ScriptProgram* program, const char* invalidText) {
    const Value name = popValue(program);
    if (!isString(name.tag)) scriptError("%s", invalidText);
    return interpreterMangleName(textOf(program, name));
}

// Loads a program for a child-starting opcode and runs its start-up code.
ScriptProgram* startProgram(ScriptProgram* program, const std::string& name) {
    ScriptProgram* started = programLoad(name.c_str());
    if (started == nullptr) return nullptr;
    runListAdd(started);
    programRun(started, kChildStartBudget);
    return started;
}

// ---- arithmetic helpers

float numberAsFloat(Value v) {
    return isFloat(v.tag) ? asFloat(v.word) : static_cast<float>(v.word);
}

enum class Order { Less, Equal, Greater, Unordered };

template <typename T>
Order orderOf(T a, T b) {
    if (a < b) return Order::Less;
    if (a > b) return Order::Greater;
    if (a == b) return Order::Equal;
    return Order::Unordered;
}

Order compareValues(ScriptProgram* program, Value a, Value b) {
    if (isString(a.tag) || isString(b.tag)) {
        char leftNumber[kNumberTextSize];
        char rightNumber[kNumberTextSize];
        const char* left = valueText(program, a, leftNumber, sizeof(leftNumber));
        const char* right = valueText(program, b, rightNumber, sizeof(rightNumber));
        const int c = std::strcmp(left, right);
        return c < 0 ? Order::Less : (c > 0 ? Order::Greater : Order::Equal);
    }
    if (isFloat(a.tag) || isFloat(b.tag)) return orderOf(numberAsFloat(a), numberAsFloat(b));
    return orderOf(a.word, b.word);
}

template <typename Test>
void compareOp(ScriptProgram* program, Test test) {
    const Value b = popValue(program);
    const Value a = popValue(program);
    pushInt(program, test(compareValues(program, a, b)) ? 1 : 0);
}

bool truth(Value v) {
    if (isString(v.tag)) return true;
    if (isFloat(v.tag)) return asFloat(v.word) != 0.0f;
    return v.word != 0;
}

template <typename Combine>
void bitwiseOp(ScriptProgram* program, Combine combine) {
    const Value b = popValue(program);
    const Value a = popValue(program);
    if (!isInt(a.tag) && !isFloat(a.tag)) return;
    const int32_t left = isFloat(a.tag) ? floatToInt(asFloat(a.word)) : a.word;
    const int32_t right = isFloat(b.tag) ? floatToInt(asFloat(b.word)) : b.word;
    pushInt(program, combine(static_cast<uint32_t>(left), static_cast<uint32_t>(right)));
}

inline int32_t wrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t wrapMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

void fillCoreOpcodes();

}  // namespace

// ---------------------------------------------------------------- loading and the run list

ScriptProgram* programLoad(const char* path) {
    int32_t size = 0;
    uint8_t* bytes = readProgramFile(path, &size);
    if (bytes == nullptr) {
        programRaiseError("Couldn't open %s for read\n", path);
        return nullptr;
    }
    return programFromImage(path, bytes, size);
}

ScriptProgram* programLoadFromMemory(const char* name, const uint8_t* bytes, size_t size) {
    if (size > static_cast<size_t>(INT32_MAX)) {
        programRaiseError("Bad compiled script %s: file too large\n", name);
        return nullptr;
    }
    auto* image = static_cast<uint8_t*>(MEM_MALLOC_OR_EXIT(size > 0 ? size : 1));
    if (size > 0) std::memcpy(image, bytes, size);
    return programFromImage(name, image, static_cast<int64_t>(size));
}

int32_t programFindProcedure(ScriptProgram* program, const char* name) {
    for (int32_t i = 0; i < program->procedureCount; ++i) {
        if (strcasecmp(procName(program, i), name) == 0) return i;
    }
    return -1;
}

const char* programIdentifierText(ScriptProgram* program, int32_t offset) {
    if (offset < 4 || offset - 4 >= program->runtime->identifierTextLimit) {
        programRaiseError("Invalid identifier offset %d", offset);
        return nullptr;
    }
    return reinterpret_cast<const char*>(program->image + program->identifiers + offset);
}

void runListAdd(ScriptProgram* program) {
    program->flags |= kProgramListed;
    auto* node = static_cast<RunListNode*>(MEM_CALLOC_OR_EXIT(1, sizeof(RunListNode)));
    node->program = program;
    node->next = g_runList;
    if (g_runList != nullptr) g_runList->prev = node;
    g_runList = node;
}

void programFree(RunListNode* node) {
    if (node == nullptr) return;
    ScriptProgram* program = node->program;
    if (program->runtime->freePending) return;
    detachProgram(program);
    if (g_nesting > 0) {
        // A run is in progress: the memory goes when the outermost run ends.
        program->runtime->freePending = true;
        g_deferredFrees.push_back(node);
        return;
    }
    freeNode(node);
}

void programFreeAll() {
    RunListNode* node = g_runList;
    while (node != nullptr) {
        RunListNode* next = node->next;
        programFree(node);
        node = next;
    }
}

const char* interpreterMangleName(const char* name) {
    return name;
}

RunListNode* runListHead() {
    return g_runList;
}

// ---------------------------------------------------------------- stacks and strings

void pushShortStack(ScriptProgram* program, uint16_t word) {
    if (program->dataStackDepth + 2 >= kProgramStackSize) {
        programRaiseError("pushShortStack: Stack overflow.");
        return;
    }
    try {
        pushTag(program, word);
    } catch (const ScriptRunError&) {
        if (g_current != nullptr) throw;
    }
}

void pushLongStack(ScriptProgram* program, int32_t word) {
    if (program->dataStackDepth + 4 >= kProgramStackSize) {
        programRaiseError("pushShortStack: Stack overflow.");
        return;
    }
    pushWord32(program->dataStack, program->dataStackDepth, word);
}

uint16_t popShortStack(ScriptProgram* program) {
    if (program->dataStackDepth < 2) {
        programRaiseError("\nStack underflow short.");
        return 0;
    }
    return popWord16(program->dataStack, program->dataStackDepth);
}

int32_t popLongStack(ScriptProgram* program) {
    if (program->dataStackDepth < 4) {
        programRaiseError("\nStack underflow long.");
        return 0;
    }
    return popWord32(program->dataStack, program->dataStackDepth);
}

void pushShortReturn(ScriptProgram* program, uint16_t word) {
    if (program->returnStackDepth + 2 >= kProgramStackSize) {
        programRaiseError("pushShortStack: Stack overflow.");
        return;
    }
    pushWord16(program->returnStack, program->returnStackDepth, word);
    if (word == kValueDynamicString && program->returnStackDepth >= 6) {
        const int32_t offset = load32(program->returnStack + program->returnStackDepth - 6);
        if (heapBlockLive(program->dynamicStrings, offset)) {
            heapAddReference(program, offset);
        } else {
            programRaiseError("Invalid dynamic string %d", offset);
        }
    }
}

void pushLongReturn(ScriptProgram* program, int32_t word) {
    if (program->returnStackDepth + 4 >= kProgramStackSize) {
        programRaiseError("pushShortStack: Stack overflow.");
        return;
    }
    pushWord32(program->returnStack, program->returnStackDepth, word);
}

uint16_t popShortReturn(ScriptProgram* program) {
    if (program->returnStackDepth < 2) {
        programRaiseError("\nStack underflow short.");
        return 0;
    }
    const uint16_t word = popWord16(program->returnStack, program->returnStackDepth);
    if (word == kValueDynamicString && program->returnStackDepth >= 4) {
        stringHeapRelease(program, word,
                          load32(program->returnStack + program->returnStackDepth - 4));
    }
    return word;
}

int32_t popLongReturn(ScriptProgram* program) {
    if (program->returnStackDepth < 4) {
        programRaiseError("\nStack underflow long.");
        return 0;
    }
    return popWord32(program->returnStack, program->returnStackDepth);
}

void pushLongTo(uint8_t* buffer, int32_t* depth, int32_t word) {
    if (*depth + 4 >= kProgramStackSize) {
        programRaiseError("pushShortStack: Stack overflow.");
        return;
    }
    store32(buffer + *depth, word);
    *depth += 4;
}

int32_t stringHeapAdd(ScriptProgram* program, const char* text) {
    if (program == nullptr) return 0;
    const size_t length = std::strlen(text);
    const int32_t needed = heapNeeded(length);
    if (needed < 0) {
        programRaiseError("String too long for the string heap (%zu bytes)", length);
        return 0;
    }
    if (program->dynamicStrings == nullptr) program->dynamicStrings = heapCreate();
    StringHeap* heap = program->dynamicStrings;
    heap->dirty = true;
    const auto match = heap->shared.find(std::string_view(text, length));
    if (match != heap->shared.end()) return match->second;
    const int32_t reused = heapTakeFree(heap, text, length, needed);
    if (reused >= 0) return reused;
    try {
        return heapAppend(heap, text, length, needed);
    } catch (const ScriptRunError&) {
        if (g_current != nullptr) throw;
        return 0;
    }
}

void stringHeapRelease(ScriptProgram* program, uint16_t tag, int32_t offset) {
    if (tag != kValueDynamicString) return;
    if (!heapBlockLive(program->dynamicStrings, offset)) {
        programRaiseError("Invalid dynamic string %d", offset);
        return;
    }
    heapRelease(program, offset);
}

const char* programStringText(ScriptProgram* program, uint16_t tag, int32_t value) {
    if ((tag & kValueDynamicBit) != 0) {
        if (!heapBlockLive(program->dynamicStrings, value)) {
            programRaiseError("Invalid dynamic string %d", value);
            return nullptr;
        }
        return heapText(program->dynamicStrings, value);
    }
    if ((tag & kValueStaticBit) != 0) {
        if (value < 0 || value >= program->runtime->staticTextLimit) {
            programRaiseError("Invalid static string offset %d", value);
            return nullptr;
        }
        return reinterpret_cast<const char*>(program->image + program->staticStrings + 4 + value);
    }
    return nullptr;
}

int32_t readLong(const uint8_t* bytes, int32_t position) {
    return load32(bytes + position);
}

// ---------------------------------------------------------------- execution

void interpreterInit() {
    g_clockStarted = false;
    g_busy = false;
    g_stepsLeft = -1;
    std::memset(g_opcodes, 0, sizeof(g_opcodes));
    fillCoreOpcodes();
    interpreterLibInit();
    exportInit();
}

void interpreterExit() {
    exportFreeAll();
    interpreterLibExit();
}

void interpreterRegisterOpcode(int32_t opcode, OpcodeHandler handler) {
    const int32_t slot = opcode & 0x3FFF;
    if (slot >= kOpcodeTableSize) {
        std::printf("Too many opcodes!\n");
        std::fflush(stdout);
        std::exit(1);
    }
    g_opcodes[slot] = handler;
}

void programRun(ScriptProgram* program, int32_t budget) {
    if (g_busy || program->freed != 0 ||
        (program->flags & (kProgramBlocked | kProgramHalted)) != 0) {
        return;
    }
    if (g_nesting >= kMaxRunNesting) {
        programRaiseError("Too many nested script runs (%s)", program->name);
        return;
    }
    RunScope scope(program);
    if ((program->flags & kProgramCritical) != 0 && budget < 3) budget = 3;
    try {
        runLoop(program, budget);
    } catch (const ScriptRunError&) {
        program->flags |= kProgramExited | kProgramError;
        releasePendingCallers(program);
        return;
    }
    ScriptProgram* parent = program->parent;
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
    if ((flags & kProcCritical) != 0) {
        target->flags |= kProgramCritical;
        programRun(target, 0);
    }
}

void programListRunTick() {
    {
        NestingScope scope;
        RunListNode* node = g_runList;
        while (node != nullptr) {
            RunListNode* next = node->next;
            programRun(node->program, kRunTickBudget);
            if (node->program->freed != 0) programFree(node);
            node = next;
        }
    }
    interpreterLibUpdate();
}

int64_t interpreterTimeNow() {
    const uint32_t ticks = host_ticks();
    if (!g_clockStarted) {
        g_clockStarted = true;
        g_clockNow = ticks;
    } else {
        g_clockNow += static_cast<uint32_t>(ticks - g_clockLast);
    }
    g_clockLast = ticks;
    return g_clockNow;
}

void interpreterSetProgramReader(ProgramFileReader reader) {
    g_reader = reader;
}

void interpreterSetStepLimit(int64_t steps) {
    g_stepsLeft = steps < 0 ? -1 : steps;
}

// ---------------------------------------------------------------- control flow opcodes

void op_noop(ScriptProgram*) {}

void op_critical_on(ScriptProgram* program) {
    setFlag(program, kProgramCritical);
}

void op_critical_off(ScriptProgram* program) {
    clearFlag(program, kProgramCritical);
}

void op_jmp(ScriptProgram* program) {
    const Value address = popValue(program);
    if (!isInt(address.tag)) scriptError("Invalid type given to jmp, %x", address.tag);
    program->pc = address.word;
}

void op_call(ScriptProgram* program) {
    const Value index = popValue(program);
    if (!isInt(index.tag)) scriptError("Invalid address given to call");
    checkProcIndex(program, index.word, "call");
    const int32_t flags = procWord(program, index.word, kProcFlags);
    if ((flags & kProcImported) != 0) return;
    program->pc = procWord(program, index.word, kProcBody);
    if ((flags & kProcCritical) != 0) setFlag(program, kProgramCritical);
}

void op_timed_call(ScriptProgram* program) {
    const Value index = popValue(program);
    if (!isInt(index.tag)) scriptError("Invalid procedure type given to call");
    const Value time = popValue(program);
    if (!isInt(time.tag)) scriptError("Invalid time given to call");
    checkProcIndex(program, index.word, "timed call");
    const int64_t due = interpreterTimeNow() + static_cast<int64_t>(time.word) * 1000;
    procSetWord(program, index.word, kProcTime, static_cast<int32_t>(static_cast<uint32_t>(due)));
    procSetWord(program, index.word, kProcFlags,
                procWord(program, index.word, kProcFlags) | kProcTimed);
}

void op_conditional_call(ScriptProgram* program) {
    const Value index = popValue(program);
    const Value address = popValue(program);
    if (!isInt(index.tag)) scriptError("Invalid procedure type given to conditional call");
    if (!isInt(address.tag)) scriptError("Invalid address given to conditional call");
    checkProcIndex(program, index.word, "conditional call");
    procSetWord(program, index.word, kProcCondition, address.word);
    procSetWord(program, index.word, kProcFlags,
                procWord(program, index.word, kProcFlags) | kProcConditional);
}

void op_callstart(ScriptProgram* program) {
    if (program->child != nullptr) scriptError("Error, already have a child process\n");
    const std::string name = programNameOperand(program, "Invalid type given to callstart");
    setFlag(program, kProgramBlocked);
    ScriptProgram* child = startProgram(program, name);
    if (child == nullptr) scriptError("Error spawning child %s", name.c_str());
    program->child = child;
    child->parent = program;
    child->userWord = program->userWord;
}

void op_spawn(ScriptProgram* program) {
    if (program->child != nullptr) scriptError("Error, already have a child process\n");
    const std::string name = programNameOperand(program, "Invalid type given to spawn");
    setFlag(program, kProgramHalted);
    ScriptProgram* child = startProgram(program, name);
    if (child == nullptr) scriptError("Error spawning child %s", name.c_str());
    program->child = child;
    child->parent = program;
    child->userWord = program->userWord;
    if ((program->flags & kProgramCritical) != 0) {
        setFlag(child, kProgramCritical);
        programRun(child, -1);
    }
}

void op_fork(ScriptProgram* program) {
    const std::string name = programNameOperand(program, "Invalid type given to fork");
    ScriptProgram* forked = startProgram(program, name);
    if (forked == nullptr) scriptError("couldn't fork script '%s'", name.c_str());
    forked->userWord = program->userWord;
}

void op_exec(ScriptProgram* program) {
    ScriptProgram* parent = program->parent;
    const std::string name = programNameOperand(program, "Invalid type given to exec");
    ScriptProgram* started = startProgram(program, name);
    if (started == nullptr) scriptError("couldn't fork script '%s'", name.c_str());
    started->userWord = program->userWord;
    if (parent != nullptr) {
        started->parent = parent;
        parent->child = started;
    }
    started->child = nullptr;
    setFlag(program, kProgramExited);
    markFreed(program);
    program->parent = nullptr;
}

void op_exit(ScriptProgram* program) {
    setFlag(program, kProgramExited);
    if (program->parent != nullptr && (program->parent->flags & kProgramHalted) != 0) {
        clearFlag(program->parent, kProgramHalted);
    }
    markFreed(program);
}

void op_detach(ScriptProgram* program) {
    ScriptProgram* parent = program->parent;
    if (parent == nullptr) return;
    clearFlag(parent, kProgramBlocked | kProgramHalted);
    if (parent->child == program) parent->child = nullptr;
}

void op_end(ScriptProgram* program) {
    setFlag(program, kProgramExited);
}

void op_stop(ScriptProgram* program) {
    setFlag(program, kProgramStopped);
}

void op_return(ScriptProgram* program) {
    returnToAddress(program);
}

void op_return_end_run(ScriptProgram* program) {
    returnToAddress(program);
    setFlag(program, kProgramReturned);
}

void op_drop_return(ScriptProgram* program) {
    popReturnValue(program);
}

void op_restore_context(ScriptProgram* program) {
    restoreContext(program);
}

void op_restore_return(ScriptProgram* program) {
    restoreContext(program);
    returnToAddress(program);
}

void op_end_call(ScriptProgram* program) {
    restoreContext(program);
    op_return_end_run(program);
}

void op_end_imported_call(ScriptProgram* program) {
    endImportedCall(program);
}

void op_end_imported_call_run(ScriptProgram* program) {
    endImportedCall(program);
    setFlag(program, kProgramReturned);
}

void op_return_to_caller(ScriptProgram* program) {
    Value result = popValue(program);
    restoreContext(program);
    ScriptProgram* caller = restoreCaller(program);
    if (caller != nullptr) {
        if (isString(result.tag)) {
            const std::string text = textOf(program, result);
            result = {kValueDynamicString, stringHeapAdd(caller, text.c_str())};
        }
        pushValue(caller, result);
        if ((caller->flags & kProgramCritical) != 0) clearFlag(program, kProgramCritical);
    }
    returnToAddress(program);
    const Value callerPc = popReturnValue(program);
    if (caller != nullptr) caller->pc = callerPc.word;
}

void op_end_call_result(ScriptProgram* program) {
    const Value result = popValue(program);
    op_end_call(program);
    pushValue(program, result);
}

void op_end_imported_call_result(ScriptProgram* program) {
    const Value result = popValue(program);
    op_end_imported_call_run(program);
    pushValue(program, result);
}

void op_check_arg_count(ScriptProgram* program) {
    const Value count = popValue(program);
    const Value index = popValue(program);
    checkProcIndex(program, index.word, "check_arg_count");
    if (procWord(program, index.word, kProcArgs) != count.word) {
        scriptError("Wrong number of args to procedure %s\n", procName(program, index.word));
    }
}

void op_lookup_string_proc(ScriptProgram* program) {
    const Value name = popValue(program);
    if (!isString(name.tag)) scriptError("Wrong type given to lookup_string_proc\n");
    const std::string text = textOf(program, name);
    for (int32_t i = 1; i < program->procedureCount; ++i) {
        if (strcasecmp(procName(program, i), text.c_str()) == 0) {
            pushInt(program, i);
            return;
        }
    }
    scriptError("Couldn't find string procedure %s\n", text.c_str());
}

void op_pop_base(ScriptProgram* program) {
    const Value base = popReturnValue(program);
    if (base.tag != kValueInt) scriptError("Invalid type given to pop_base: %x", base.tag);
    program->frameBase = base.word;
}

void op_push_base(ScriptProgram* program) {
    const Value count = popValue(program);
    pushReturnValue(program, kValueInt, program->frameBase);
    program->frameBase = wrapSub(program->dataStackDepth, wrapMul(6, count.word));
}

void op_set_globals_base(ScriptProgram* program) {
    program->globalsBase = program->dataStackDepth;
}

void op_fetch_proc_address(ScriptProgram* program) {
    const Value index = popValue(program);
    if (index.tag != kValueInt)
        scriptError("Invalid type given to fetch_proc_address, %x", index.tag);
    checkProcIndex(program, index.word, "fetch_proc_address");
    pushInt(program, procWord(program, index.word, kProcBody));
}

void op_branch_if_zero(ScriptProgram* program) {
    const Value condition = popValue(program);
    const Value address = popValue(program);
    if (condition.word == 0) program->pc = address.word;
}

void op_branch_if_zero_keep(ScriptProgram* program) {
    const Value condition = popValue(program);
    if (condition.word != 0) return;
    program->pc = popValue(program).word;
}

void op_wait(ScriptProgram* program) {
    const Value time = popValue(program);
    if (!isInt(time.tag)) scriptError("Invalid type given to wait\n");
    program->waitDeadline = interpreterTimeNow() + time.word;
    program->waitCheck = deadlineWaitCheck;
    setFlag(program, kProgramWaiting);
}

void op_cancel(ScriptProgram* program) {
    const Value index = popValue(program);
    if (!isInt(index.tag)) scriptError("invalid type given to cancel");
    if (!procIndexValid(program, index.word)) {
        scriptError("Invalid procedure offset given to cancel");
    }
    procSetWord(program, index.word, kProcFlags, 0);
    procSetWord(program, index.word, kProcTime, 0);
    procSetWord(program, index.word, kProcCondition, 0);
}

void op_cancel_all(ScriptProgram* program) {
    for (int32_t i = 0; i < program->procedureCount; ++i) {
        procSetWord(program, i, kProcFlags, 0);
        procSetWord(program, i, kProcTime, 0);
        procSetWord(program, i, kProcCondition, 0);
    }
}

// ---------------------------------------------------------------- data opcodes

void op_push_literal(ScriptProgram* program) {
    const int32_t pc = program->pc;
    if (pc < 0 || pc > program->imageSize - 4) scriptError("Program counter out of range: %d", pc);
    const int32_t word = load32(program->image + pc);
    program->pc = pc + 4;
    const uint16_t tag = program->currentOpcode;
    // A literal never makes a reference into the string heap.
    if ((tag & kValueDynamicBit) != 0) scriptError("Invalid literal type %x", tag);
    pushWord32(program->dataStack, program->dataStackDepth, word);
    pushWord16(program->dataStack, program->dataStackDepth, tag);
}

void op_from_return(ScriptProgram* program) {
    const Value v = popReturnValue(program);
    pushValue(program, v);
}

void op_to_return(ScriptProgram* program) {
    const Value v = popValue(program);
    pushReturnValue(program, v.tag, v.word);
}

void op_fetch_global(ScriptProgram* program) {
    const Value index = popValue(program);
    fetchCell(program, program->globalsBase, index.word);
}

void op_store_global(ScriptProgram* program) {
    const Value index = popValue(program);
    const Value v = popValue(program);
    storeCell(program, program->globalsBase, index.word, v);
}

namespace {

const char* nameOperand(ScriptProgram* program, Value name) {
    const char* text = programIdentifierText(program, name.word);
    if (text == nullptr) scriptError("Invalid identifier offset %d", name.word);
    return text;
}

}  // namespace

void op_fetch_external(ScriptProgram* program) {
    const Value name = popValue(program);
    const char* text = nameOperand(program, name);
    uint16_t tag = 0;
    int32_t value = 0;
    if (exportVarFetch(program, text, &tag, &value) != 0) {
        scriptError("External variable %s does not exist\n", text);
    }
    pushValue(program, tag, value);
}

void op_store_external(ScriptProgram* program) {
    const Value name = popValue(program);
    const Value v = popValue(program);
    const char* text = nameOperand(program, name);
    if (isString(v.tag)) textOf(program, v);
    if (exportVarStore(program, text, v.tag, v.word) != 0) {
        scriptError("External variable %s does not exist\n", text);
    }
}

void op_export_var(ScriptProgram* program) {
    const Value name = popValue(program);
    const char* text = nameOperand(program, name);
    if (exportVarAdd(program, text) != 0) scriptError("External variable %s already exists", text);
}

void op_export_proc(ScriptProgram* program) {
    const Value index = popValue(program);
    const Value count = popValue(program);
    checkProcIndex(program, index.word, "export_proc");
    const char* name = procName(program, index.word);
    if (exportProcAdd(program, name, procWord(program, index.word, kProcBody), count.word) != 0) {
        scriptError("Error exporting procedure %s", name);
    }
}

void op_swap(ScriptProgram* program) {
    const Value a = popValue(program);
    const Value b = popValue(program);
    pushValue(program, a);
    pushValue(program, b);
}

void op_swap_return(ScriptProgram* program) {
    const Value a = popReturnValue(program);
    const Value b = popReturnValue(program);
    pushReturnValue(program, a.tag, a.word);
    pushReturnValue(program, b.tag, b.word);
}

void op_pop(ScriptProgram* program) {
    popValue(program);
}

void op_dup(ScriptProgram* program) {
    const Value v = popValue(program);
    pushValue(program, v);
    pushValue(program, v);
}

void op_pop_to_base(ScriptProgram* program) {
    while (program->dataStackDepth != program->frameBase) popValue(program);
}

void op_dump(ScriptProgram* program) {
    const Value count = popValue(program);
    if (count.tag != kValueInt) scriptError("Invalid type given to dump, %x", count.tag);
    for (int32_t i = 0; i < count.word; ++i) popValue(program);
}

void op_store(ScriptProgram* program) {
    const Value index = popValue(program);
    const Value v = popValue(program);
    storeCell(program, program->frameBase, index.word, v);
}

void op_fetch(ScriptProgram* program) {
    const Value index = popValue(program);
    if (index.tag != kValueInt) scriptError("Invalid type given to fetch, %x", index.tag);
    fetchCell(program, program->frameBase, index.word);
}

void op_add(ScriptProgram* program) {
    const Value b = popValue(program);
    const Value a = popValue(program);
    char number[kNumberTextSize];
    if (isString(a.tag)) {
        if (!isInt(b.tag) && !isFloat(b.tag) && !isString(b.tag)) return;
        const char* left = textOf(program, a);
        pushJoined(program, left, valueText(program, b, number, sizeof(number)));
        return;
    }
    if (!isInt(a.tag) && !isFloat(a.tag)) return;
    if (isString(b.tag)) {
        pushJoined(program, numberText(a, number, sizeof(number)), textOf(program, b));
        return;
    }
    if (isFloat(a.tag)) {
        if (isFloat(b.tag)) {
            pushFloat(program, asFloat(a.word) + asFloat(b.word));
        } else if (isInt(b.tag)) {
            pushFloat(program, asFloat(a.word) + static_cast<float>(b.word));
        }
        return;
    }
    if (isFloat(b.tag)) {
        pushFloat(program, static_cast<float>(a.word) + asFloat(b.word));
        return;
    }
    if (!isInt(b.tag)) return;
    if ((b.word > 0 && a.word >= INT32_MAX - b.word) ||
        (b.word < 0 && a.word < INT32_MIN - b.word)) {
        pushFloat(program, static_cast<float>(a.word) + static_cast<float>(b.word));
        return;
    }
    pushInt(program, a.word + b.word);
}

void op_subtract(ScriptProgram* program) {
    const Value b = popValue(program);
    const Value a = popValue(program);
    if (isFloat(a.tag)) {
        pushFloat(program, asFloat(a.word) - numberAsFloat(b));
    } else if (isInt(a.tag)) {
        if (isFloat(b.tag)) {
            pushFloat(program, static_cast<float>(a.word) - asFloat(b.word));
        } else {
            pushInt(program, wrapSub(a.word, b.word));
        }
    }
}

void op_multiply(ScriptProgram* program) {
    const Value b = popValue(program);
    const Value a = popValue(program);
    if (isFloat(a.tag)) {
        pushFloat(program, asFloat(a.word) * numberAsFloat(b));
    } else if (isInt(a.tag)) {
        if (isFloat(b.tag)) {
            pushFloat(program, static_cast<float>(a.word) * asFloat(b.word));
        } else {
            pushInt(program, wrapMul(a.word, b.word));
        }
    }
}

void op_div(ScriptProgram* program) {
    const Value b = popValue(program);
    const Value a = popValue(program);
    if (isFloat(a.tag)) {
        const float divisor = numberAsFloat(b);
        if (divisor == 0.0f) scriptError("Division (DIV) by zero");
        pushFloat(program, asFloat(a.word) / divisor);
    } else if (isInt(a.tag)) {
        if (isFloat(b.tag)) {
            const float divisor = asFloat(b.word);
            if (divisor == 0.0f) scriptError("Division (DIV) by zero");
            pushFloat(program, static_cast<float>(a.word) / divisor);
            return;
        }
        if (b.word == 0) scriptError("Division (DIV) by zero");
        // INT_MIN / -1 wraps to INT_MIN.
        pushInt(program, b.word == -1 ? wrapSub(0, a.word) : a.word / b.word);
    }
}

void op_mod(ScriptProgram* program) {
    const Value b = popValue(program);
    const Value a = popValue(program);
    if (isFloat(a.tag)) scriptError("Trying to MOD a float");
    if (!isInt(a.tag)) return;
    if (isFloat(b.tag)) scriptError("Trying to MOD with a float");
    if (b.word == 0) scriptError("Division (MOD) by zero");
    pushInt(program, b.word == -1 ? 0 : a.word % b.word);
}

void op_floor(ScriptProgram* program) {
    const Value v = popValue(program);
    if (isFloat(v.tag)) {
        pushInt(program, floatToInt(asFloat(v.word)));
        return;
    }
    if (v.tag == kValueString) scriptError("Invalid arg given to floor()");
    pushValue(program, v);
}

// ---------------------------------------------------------------- comparison and logic

void op_equal(ScriptProgram* program) {
    compareOp(program, [](Order o) { return o == Order::Equal; });
}

void op_not_equal(ScriptProgram* program) {
    compareOp(program, [](Order o) { return o != Order::Equal; });
}

void op_less_equal(ScriptProgram* program) {
    compareOp(program, [](Order o) { return o == Order::Less || o == Order::Equal; });
}

void op_greater_equal(ScriptProgram* program) {
    compareOp(program, [](Order o) { return o == Order::Greater || o == Order::Equal; });
}

void op_less(ScriptProgram* program) {
    compareOp(program, [](Order o) { return o == Order::Less; });
}

void op_greater(ScriptProgram* program) {
    compareOp(program, [](Order o) { return o == Order::Greater; });
}

void op_and(ScriptProgram* program) {
    const Value b = popValue(program);
    const Value a = popValue(program);
    if (isFloat(a.tag) && isString(b.tag)) {
        pushInt(program, a.word != 0 ? 1 : 0);
        return;
    }
    pushInt(program, truth(a) && truth(b) ? 1 : 0);
}

void op_or(ScriptProgram* program) {
    const Value b = popValue(program);
    const Value a = popValue(program);
    pushInt(program, truth(a) || truth(b) ? 1 : 0);
}

void op_bit_and(ScriptProgram* program) {
    bitwiseOp(program, [](uint32_t a, uint32_t b) { return static_cast<int32_t>(a & b); });
}

void op_bit_or(ScriptProgram* program) {
    bitwiseOp(program, [](uint32_t a, uint32_t b) { return static_cast<int32_t>(a | b); });
}

void op_bit_xor(ScriptProgram* program) {
    bitwiseOp(program, [](uint32_t a, uint32_t b) { return static_cast<int32_t>(a ^ b); });
}

void op_bit_not(ScriptProgram* program) {
    const Value v = popValue(program);
    pushInt(program, static_cast<int32_t>(~static_cast<uint32_t>(v.word)));
}

void op_not(ScriptProgram* program) {
    const Value v = popValue(program);
    pushInt(program, v.word == 0 ? 1 : 0);
}

void op_negate(ScriptProgram* program) {
    const Value v = popValue(program);
    pushInt(program, wrapSub(0, v.word));
}

// ---------------------------------------------------------------- the core opcode table

namespace {

struct CoreOpcode {
    int32_t opcode;
    OpcodeHandler handler;
};

constexpr CoreOpcode kCoreOpcodes[] = {
    {0x8000, op_noop},
    {0x8001, op_push_literal},
    {0x8002, op_critical_on},
    {0x8003, op_critical_off},
    {0x8004, op_jmp},
    {0x8005, op_call},
    {0x8006, op_timed_call},
    {0x8007, op_conditional_call},
    {0x8008, op_callstart},
    {0x8009, op_exec},
    {0x800A, op_spawn},
    {0x800B, op_fork},
    {0x800C, op_from_return},
    {0x800D, op_to_return},
    {0x800E, op_exit},
    {0x800F, op_detach},
    {0x8010, op_end},
    {0x8011, op_stop},
    {0x8012, op_fetch_global},
    {0x8013, op_store_global},
    {0x8014, op_fetch_external},
    {0x8015, op_store_external},
    {0x8016, op_export_var},
    {0x8017, op_export_proc},
    {0x8018, op_swap},
    {0x8019, op_swap_return},
    {0x801A, op_pop},
    {0x801B, op_dup},
    {0x801C, op_return},
    {0x801D, op_return_end_run},
    {0x801E, op_drop_return},
    {0x801F, op_restore_context},
    {0x8020, op_restore_return},
    {0x8021, op_end_call},
    {0x8022, op_end_imported_call},
    {0x8023, op_end_imported_call_run},
    {0x8024, op_return_to_caller},
    {0x8025, op_end_call_result},
    {0x8026, op_end_imported_call_result},
    {0x8027, op_check_arg_count},
    {0x8028, op_lookup_string_proc},
    {0x8029, op_pop_base},
    {0x802A, op_pop_to_base},
    {0x802B, op_push_base},
    {0x802C, op_set_globals_base},
    {0x802D, op_fetch_proc_address},
    {0x802E, op_dump},
    {0x802F, op_branch_if_zero},
    {0x8030, op_branch_if_zero_keep},
    {0x8031, op_store},
    {0x8032, op_fetch},
    {0x8033, op_equal},
    {0x8034, op_not_equal},
    {0x8035, op_less_equal},
    {0x8036, op_greater_equal},
    {0x8037, op_less},
    {0x8038, op_greater},
    {0x8039, op_add},
    {0x803A, op_subtract},
    {0x803B, op_multiply},
    {0x803C, op_div},
    {0x803D, op_mod},
    {0x803E, op_and},
    {0x803F, op_or},
    {0x8040, op_bit_and},
    {0x8041, op_bit_or},
    {0x8042, op_bit_xor},
    {0x8043, op_bit_not},
    {0x8044, op_floor},
    {0x8045, op_not},
    {0x8046, op_negate},
    {0x8047, op_wait},
    {0x8048, op_cancel},
    {0x8049, op_cancel_all},
    {0x804A, op_critical_on},
    {0x804B, op_critical_off},
};

void fillCoreOpcodes() {
    for (const CoreOpcode& entry : kCoreOpcodes) {
        interpreterRegisterOpcode(entry.opcode, entry.handler);
    }
}

}  // namespace
