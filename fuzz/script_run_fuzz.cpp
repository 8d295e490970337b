// Load and run: any program, run with a step cap through start-up, run ticks
// and engine calls of its procedures, ends in a stopped or idle program and
// never in a crash. Every program name it starts reads the same bytes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/memory/memory.h"
#include "script/interpreter.h"
#include "support/script_session.h"

namespace {

std::vector<uint8_t> g_input;

uint8_t* readInput(const char*, int32_t* size) {
    auto* copy = static_cast<uint8_t*>(MEM_MALLOC_OR_EXIT(g_input.empty() ? 1 : g_input.size()));
    if (!g_input.empty()) std::memcpy(copy, g_input.data(), g_input.size());
    *size = static_cast<int32_t>(g_input.size());
    return copy;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ScriptSession session;
    g_input.assign(data, data + size);
    interpreterSetProgramReader(readInput);
    interpreterSetStepLimit(20000);
    ScriptProgram* program = programLoad("fuzz.int");
    if (program == nullptr) return 0;
    runListAdd(program);
    programRun(program, 2000);
    for (int tick = 0; tick < 4; ++tick) programListRunTick();
    if (runListNodeOf(program) != nullptr && program->freed == 0) {
        // Every procedure, each call with its own step cap (the file bounds
        // the count: 24 bytes an entry).
        for (int32_t i = 0; i < program->procedureCount; ++i) {
            interpreterSetStepLimit(2000);
            programCallProcedure(program, i);
            programQueueProcedureCall(program, i);
        }
        interpreterSetStepLimit(20000);
        programListRunTick();
    }
    return 0;
}
