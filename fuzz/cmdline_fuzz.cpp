#include <cstdint>
#include <string>

#include "platform/app/entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    CommandLineArgs args;
    cmdline_init(&args);
    if (cmdline_split(&args, text.c_str())) {
        for (int32_t i = 0; i < args.argc; ++i) {
            if (args.argv[i] == nullptr) __builtin_trap();
        }
    }
    cmdline_free(&args);
    return 0;
}
