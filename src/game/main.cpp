#include "game/main.h"

#include "platform/memory/debug.h"
#include "platform/app/entry.h"

// Temporary main function: takes the instance guard, logs the version text and
// returns. The real main menu and game loop replace it.
int main_run(int argc, char** argv) {
    if (!autorun_guard_acquire()) return 1;
    char version[32];
    version_get_text(version);
    debug_printf("%s\n", version);
    autorun_guard_release();
    return 0;
}
