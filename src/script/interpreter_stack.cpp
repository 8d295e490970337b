// Value stacks and script strings: the data and return stack primitives the
// engine calls, the reference-counted string heap and string lookup.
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
#include "script/export.h"
#include "script/interpreter_internal.h"
#include "script/interpreter_lib.h"

using namespace interp;

namespace interp {

// A heap block starts with two shorts: the length, negative while the block is free, and the
// reference count at offset + 2. The text follows at offset + 4. The count is raised here and
// lowered by heapRelease, and heapCompact frees blocks whose count is zero. stringHeapAdd hands
// out blocks without raising the count, so code that stores an offset has to take the reference.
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
    // Reaching zero just marks the heap dirty: the text stays readable until heapCompact runs. A
    // string can therefore be popped and pushed again within one opcode.
    if (count - 1 == 0) heap->dirty = true;
    if (static_cast<int16_t>(count - 1) < 0) {
        debug_printf("String ref went negative, this shouldn't ever happen\n");
    }
}

StringHeap* heapCreate() {
    auto* heap = new StringHeap();
    // Bytes 0 to 3 hold a running total and the 4-byte end marker follows, which gives the
    // starting size of 8. starts has one entry for two bytes, since blocks begin at even offsets.
    heap->capacity = 256;
    heap->bytes = static_cast<uint8_t*>(MEM_MALLOC_OR_EXIT(static_cast<size_t>(heap->capacity)));
    std::memset(heap->bytes, 0, 4);
    heapSetShort(heap, 4, kHeapEndMarker);
    heapSetShort(heap, 6, 1);
    heap->size = 8;
    heap->starts.assign(static_cast<size_t>(heap->capacity / 2), 0);
    return heap;
}

// Texts handed out before heapReserve moved the buffer become invalid here, so no such pointer may
// still be in use.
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
    // Doubling in 64 bits avoids overflow. For a size of 600, 256 grows to 1024.
    int64_t capacity = heap->capacity;
    while (capacity < size) capacity *= 2;
    auto* bytes = static_cast<uint8_t*>(MEM_MALLOC_OR_EXIT(static_cast<size_t>(capacity)));
    std::memcpy(bytes, heap->bytes, static_cast<size_t>(heap->size));
    heap->retired.push_back(heap->bytes);
    heap->bytes = bytes;
    heap->capacity = static_cast<int32_t>(capacity);
    heap->starts.resize(static_cast<size_t>(capacity / 2), 0);
}

// Room for the text and its terminator, rounded up to an even number: lengths 4 and 5 both need 6.
// Even sizes keep block offsets even, as starts requires. A result of -1 means the text is too
// long for one block.
int32_t heapNeeded(size_t length) {
    const size_t needed = length + 1 + ((length + 1) & 1);
    return needed > static_cast<size_t>(kMaxBlockSize) ? -1 : static_cast<int32_t>(needed);
}

// needed must be larger than length, so that the final fill supplies the terminator and any
// padding. memmove allows for a text that lies in this same heap.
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
        // Erasing inside the loop is possible because the function returns without advancing the
        // iterator.
        heap->freeBlocks.erase(offset);
        // A split needs 4 bytes for the header of the rest, plus room for text. A free block of 20
        // with 8 needed leaves a free block of 8 at offset + 12; one of 12 is kept whole.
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
        // A block kept whole is longer than needed and is not entered in shared, so its text may
        // later get a second block.
        if (heapShort(heap, offset) == needed)
            heap->shared.emplace(std::string(text, length), offset);
        return offset;
    }
    return -1;
}

int32_t heapAppend(StringHeap* heap, const char* text, size_t length, int32_t needed) {
    // The new block takes the place of the end marker, which is written again behind it. In a
    // fresh heap with 6 bytes needed, the block starts at 4, the marker moves to 14 and the size
    // becomes 18.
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

// Two blocks may hold the same text, so the entry is removed just when it names this one.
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
            // Without this, stringHeapAdd could hand out a freed block as a match for its old
            // text.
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
            // The neighbour's 4-byte header becomes text room, so sizes 6 and 10 merge into 20.
            // The limit below keeps the length within a signed short.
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
    // The loop steps past a merged block, so three free neighbours need a further pass. Staying
    // dirty after a change makes the next call continue the work.
    heap->dirty = changed;
}

// Gives a pointer into the string heap or the program image, not a copy. A null text becomes a
// script error, so callers need no test.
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

// Joins two texts into a new dynamic string and pushes it.
void pushJoined(ScriptProgram* program, const char* left, const char* right) {
    const size_t leftLength = std::strlen(left);
    const size_t rightLength = std::strlen(right);
    char small[256];
    std::string large;
    char* joined = small;
    // Lengths totalling 255 still fit with the terminator; 256 goes to the large string. Joining
    // in a separate buffer lets left and right point into the heap that pushText then changes.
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
    // 64-bit arithmetic keeps a large index from wrapping back into range. Base 48 and index 2
    // give 60; a negative index is accepted while the sum stays at zero or above.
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
    // Storing a string over itself can bring its count to zero for a moment. The block survives
    // because freeing is left to heapCompact, and the reference is taken again below.
    if (load16(cell + 4) == kValueDynamicString) heapRelease(program, load32(cell));
    store32(cell, v.word);
    store16(cell + 4, v.tag);
    if (v.tag == kValueDynamicString) heapAddReference(program, v.word);
}

}  // namespace interp

// ---------------------------------------------------------------- stacks and strings

void pushShortStack(ScriptProgram* program, uint16_t word) {
    if (program->dataStackDepth + 2 >= kProgramStackSize) {
        programRaiseError("pushShortStack: Stack overflow.");
        return;
    }
    try {
        pushTag(program, word);
    } catch (const ScriptRunError&) {
        // The error is passed on just while a program is running; otherwise it ends here.
        if (g_current != nullptr) throw;
    }
}

// A value is pushed as its word first and its tag second; the pops run the other way round.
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
    // The word was pushed before its tag, so it starts 6 bytes below the new top. The return stack
    // takes its reference to the string here.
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
    // With the tag gone, the word is on top, 4 bytes down. Its reference is dropped now, while the
    // word itself stays for popLongReturn.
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

// Works on a buffer and depth owned by the caller. The buffer must hold kProgramStackSize bytes,
// since that is the limit tested.
void pushLongTo(uint8_t* buffer, int32_t* depth, int32_t word) {
    if (*depth + 4 >= kProgramStackSize) {
        programRaiseError("pushShortStack: Stack overflow.");
        return;
    }
    store32(buffer + *depth, word);
    *depth += 4;
}

// Looks for an equal shared text first, then a free block, and appends last. Blocks start at
// offset 4 or later, so the 0 returned on failure is never a block.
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
    // Set even for a match, since the returned block may have a count of zero and never get a
    // reference; heapCompact can then collect it.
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
        // The offset counts from behind the first 4 bytes of the static string table, so value 0
        // lies at staticStrings + 4. A tag with neither bit falls through to null without raising
        // an error.
        return reinterpret_cast<const char*>(program->image + program->staticStrings + 4 + value);
    }
    return nullptr;
}

// Does no range check, so the caller must make sure that 4 bytes exist at position.
int32_t readLong(const uint8_t* bytes, int32_t position) {
    return load32(bytes + position);
}

