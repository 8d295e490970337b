// Compiled-program loader: any bytes either load into a program whose tables
// lie inside the file, or are refused; a loaded program then runs its
// start-up code and a run tick under a step cap.
#include <cstdint>
#include <cstring>

#include "script/interpreter.h"
#include "support/script_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ScriptSession session;
    ScriptProgram* program = programLoadFromMemory("fuzz.int", data, size);
    if (program == nullptr) return 0;
    runListAdd(program);
    for (int32_t i = 0; i < program->procedureCount && i < 64; ++i) {
        const int32_t name = readLong(program->image, 46 + 24 * i);
        const char* text = programIdentifierText(program, name);
        if (text == nullptr || programFindProcedure(program, text) < 0) __builtin_trap();
    }
    programFindProcedure(program, "start");
    programStringText(program, kValueString, 0);
    interpreterSetStepLimit(5000);
    programRun(program, 1000);
    programListRunTick();
    return 0;
}
