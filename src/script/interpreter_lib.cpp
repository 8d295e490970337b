/*
 * Keeps a growable table of delete hooks, run in slot order when a program is marked freed, and
 * passes start, update and shutdown on to named events and dialogue.
 */
#include "script/interpreter_lib.h"

#include "platform/memory/memory.h"
#include "script/dialog.h"
#include "script/nevs.h"

namespace {

ProgramDeleteHook* g_hooks = nullptr;
int g_hookCount = 0;
GameOpcodeRegistration g_registration = nullptr;

}  // namespace

void interpreterLibSetGameOpcodeRegistration(GameOpcodeRegistration registration) {
    g_registration = registration;
}

void interpreterLibInit() {
    nevs_initonce();
    // Read only here, so a registration set after init waits for the next init.
    if (g_registration != nullptr) g_registration();
}

void interpreterLibExit() {
    dialogLibFreeBuffers();
    nevs_close();
    if (g_hooks != nullptr) {
        MEM_FREE_OR_EXIT(g_hooks);
        g_hooks = nullptr;
    }
    g_hookCount = 0;
}

void interpreterLibAddDeleteHook(ProgramDeleteHook hook) {
    for (int i = 0; i < g_hookCount; ++i) {
        if (g_hooks[i] == nullptr) {
            g_hooks[i] = hook;
            return;
        }
    }
    g_hooks = static_cast<ProgramDeleteHook*>(
        MEM_REALLOC_OR_EXIT(g_hooks, sizeof(ProgramDeleteHook) * (g_hookCount + 1)));
    // Duplicates are kept: a hook added twice runs twice per program.
    g_hooks[g_hookCount++] = hook;
}

void interpreterLibRunDeleteHooks(ScriptProgram* program) {
    // The count is reread each pass, so a hook appended by a running hook also runs for this
    // program.
    for (int i = 0; i < g_hookCount; ++i) {
        if (g_hooks[i] != nullptr) g_hooks[i](program);
    }
}

void interpreterLibUpdate() {
    nevs_update();
}
