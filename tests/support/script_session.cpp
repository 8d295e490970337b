/*
 * Runs the interpreter on programs held in memory. The reader handed to the interpreter is a plain
 * function without a context argument, so the files sit in one map shared by the whole process;
 * starting or ending a session empties it, and two sessions must not overlap. The helpers at the
 * end look at a loaded program from outside, taking its data stack as 6-byte cells.
 */
#include "support/script_session.h"

#include <strings.h>

#include <cstring>
#include <map>

#include "platform/host/host_clock.h"
#include "platform/memory/memory.h"
#include "script/export.h"

namespace {

// Orders paths without regard to case, so "A.INT" and "a.int" are one key and adding the second
// replaces the bytes of the first.
struct Caseless {
    bool operator()(const std::string& a, const std::string& b) const {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    }
};

std::map<std::string, std::vector<uint8_t>, Caseless> g_files;

uint8_t* readMemoryFile(const char* path, int32_t* size) {
    auto found = g_files.find(path);
    if (found == g_files.end()) return nullptr;
    const std::vector<uint8_t>& bytes = found->second;
    // The interpreter gets a copy of its own, apart from the map's bytes. At least one byte is
    // allocated, so an empty file still gives a pointer, while null means that no such file was
    // added.
    auto* copy = static_cast<uint8_t*>(MEM_MALLOC_OR_EXIT(bytes.empty() ? 1 : bytes.size()));
    if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
    *size = static_cast<int32_t>(bytes.size());
    return copy;
}

}  // namespace

ScriptSession::ScriptSession() {
    g_files.clear();
    host_clock_set_manual(true);
    host_clock_set(0);
    interpreterSetProgramReader(readMemoryFile);
    interpreterInit();
}

ScriptSession::~ScriptSession() {
    programFreeAll();
    exportVarClearAll();
    interpreterExit();
    interpreterSetProgramReader(nullptr);
    // A step limit set by one test must not carry over into the next session.
    interpreterSetStepLimit(-1);
    host_clock_set_manual(false);
    g_files.clear();
}

void ScriptSession::addFile(const std::string& path, std::vector<uint8_t> bytes) {
    g_files[path] = std::move(bytes);
}

ScriptProgram* ScriptSession::load(const std::string& path, std::vector<uint8_t> bytes) {
    addFile(path, std::move(bytes));
    ScriptProgram* program = programLoad(path.c_str());
    if (program != nullptr) runListAdd(program);
    return program;
}

StackCell stackValue(const ScriptProgram* program, int n) {
    // With a depth of 18, n = 0 reads at 12 and n = 2 at 0; n = 3 gives -6, below the stack, and a
    // zero cell comes back.
    const int32_t at = program->dataStackDepth - 6 * (n + 1);
    if (at < 0) return {0, 0};
    const uint8_t* p = program->dataStack + at;
    StackCell cell;
    cell.word = static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 24) |
                                     (static_cast<uint32_t>(p[1]) << 16) |
                                     (static_cast<uint32_t>(p[2]) << 8) | p[3]);
    cell.tag = static_cast<uint16_t>((p[4] << 8) | p[5]);
    return cell;
}

std::string stackText(ScriptProgram* program, StackCell cell) {
    if ((cell.tag & kValueTypeMask) != kValueString) return {};
    const char* text = programStringText(program, cell.tag, cell.word);
    return text != nullptr ? text : std::string();
}

float cellFloat(StackCell cell) {
    float f;
    // The bits are taken over unchanged, not converted: word 0x3F800000 gives 1.0.
    std::memcpy(&f, &cell.word, 4);
    return f;
}

RunListNode* runListNodeOf(const ScriptProgram* program) {
    for (RunListNode* node = runListHead(); node != nullptr; node = node->next) {
        if (node->program == program) return node;
    }
    return nullptr;
}
