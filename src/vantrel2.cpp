#include <cstdlib>

#include "platform/memory/debug.h"
#include "platform/app/entry.h"

int main(int argc, char** argv) {
    // The game installs no debug sink; a developer can ask for one.
    if (std::getenv("VANTREL2_DEBUG") != nullptr) debug_set_sink(debug_sink_stderr);
    return platform_main(argc, argv);
}
