// Random heap operation sequences with the invariants checked every 64 steps and at the end
// (each operation's own result every time), so that runs stay fast.
#include <cstdint>
#include <cstdio>

#include "support/heap_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string problem = heap_run_ops(data, size, 64);
    if (!problem.empty()) {
        std::fprintf(stderr, "%s", problem.c_str());
        __builtin_trap();
    }
    return 0;
}
