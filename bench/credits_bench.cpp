// One frame of the credits roll (the background, then the scroll image over
// it with 0 transparent) against two plain copies of a 640 x 480 screen.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "game/credits.h"

namespace {

constexpr size_t kScreen = 640 * 480;

// A scroll image as the roll holds it: mostly empty rows with lines of text.
std::vector<uint8_t> scroll_image() {
    std::vector<uint8_t> pixels(kScreen, 0);
    for (size_t y = 0; y < 480; ++y) {
        if (y % 24 >= 12) continue;
        for (size_t x = 200; x < 440; ++x) {
            if ((x + y) % 3 != 0) pixels[y * 640 + x] = static_cast<uint8_t>(200 + x % 20);
        }
    }
    return pixels;
}

void BM_CreditsFrame(benchmark::State& state) {
    const std::vector<uint8_t> background(kScreen, 7);
    const std::vector<uint8_t> scroll = scroll_image();
    std::vector<uint8_t> frame(kScreen);
    for (auto _ : state) {
        credits_compose_frame(frame.data(), background.data(), scroll.data());
        uint8_t* const out = frame.data();
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CreditsFrame);

// The baseline: two plain copies of a screen.
void BM_TwoScreenCopies(benchmark::State& state) {
    const std::vector<uint8_t> background(kScreen, 7);
    const std::vector<uint8_t> scroll = scroll_image();
    std::vector<uint8_t> frame(kScreen);
    for (auto _ : state) {
        std::memcpy(frame.data(), background.data(), kScreen);
        std::memcpy(frame.data(), scroll.data(), kScreen);
        uint8_t* const out = frame.data();
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TwoScreenCopies);

}  // namespace
