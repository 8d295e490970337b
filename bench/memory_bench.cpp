/*
 * Times allocate-and-free pairs through internal_malloc and mem_free against std::malloc and
 * std::free over the same sizes.
 */
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "platform/memory/memory.h"

namespace {

// One iteration covers all seven sizes, so a reported time is for seven pairs, not one.
constexpr int32_t kSizes[] = {16, 64, 200, 1024, 4096, 24, 640 * 480};

void BM_GuardedAllocFree(benchmark::State& state) {
    for (auto _ : state) {
        for (int32_t size : kSizes) {
            void* const p = internal_malloc(size);
            benchmark::DoNotOptimize(p);
            mem_free(p);
        }
    }
}
BENCHMARK(BM_GuardedAllocFree);

void BM_SystemAllocFree(benchmark::State& state) {
    for (auto _ : state) {
        for (int32_t size : kSizes) {
            void* const p = std::malloc(static_cast<size_t>(size));
            benchmark::DoNotOptimize(p);
            std::free(p);
        }
    }
}
BENCHMARK(BM_SystemAllocFree);

}  // namespace
