// Program loading and the run list: checking a compiled file, making a
// program of it, procedure lookup, and freeing programs (deferred while a run
// is in progress).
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
#include "platform/files/os_path.h"
#include "platform/memory/debug.h"
#include "platform/memory/memory.h"
#include "script/export.h"
#include "script/interpreter_internal.h"
#include "script/interpreter_lib.h"

using namespace interp;

namespace interp {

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

namespace {
// Program files found missing.
OsPathMisses g_programsMissing;
}  // namespace

// Reads a whole program file through the data-file layer (or the installed
// reader); null when it cannot be opened.
uint8_t* readProgramFile(const char* path, int32_t* size) {
    if (g_reader != nullptr) return g_reader(path, size);
    // A script whose program is missing (the player's) is started at every map load.
    if (g_programsMissing.known(path)) return nullptr;
    File* file = db_open(path, "rb");
    if (file == nullptr) {
        g_programsMissing.note(path);
        return nullptr;
    }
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

// Takes node out of the run list. Its next link is kept: a run-tick walk that
// stands on the node (freed while the walk runs) goes on from there to the
// nodes that followed it. Nodes are only ever added at the head, so that link
// always leads forward through the list.
void unlinkNode(RunListNode* node) {
    const bool listed = node->prev != nullptr || g_runList == node;
    if (!listed) return;
    if (node->next != nullptr) node->next->prev = node->prev;
    if (node->prev != nullptr) {
        node->prev->next = node->next;
    } else {
        g_runList = node->next;
    }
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
    ScriptProgram* program = node->program;
    if (g_current == program) g_current = nullptr;
    destroyProgram(program);
    MEM_FREE_OR_EXIT(node);
}

}  // namespace interp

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
    // Out of the run list first, then the family and the delete hooks.
    unlinkNode(node);
    detachProgram(program);
    if (g_nesting > 0) {
        // A run is in progress: the program is no longer listed, but its
        // memory goes only when the outermost run ends.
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

