// The replay program's table of fuzz targets (made by the build from fuzz/*_fuzz.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

struct ReplayTarget {
    const char* name;
    int (*run)(const uint8_t* data, size_t size);
    // The target's once-per-process set-up, or nullptr when it has none.
    int (*init)(int* argc, char*** argv);
};

extern const ReplayTarget kReplayTargets[];
extern const size_t kReplayTargetCount;
