#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "platform/movie_video.h"
#include "support/movie_writer.h"

namespace {

// One 640x480 frame of mixed block codes: motion, fills, two- and four-colour
// patterns and raw blocks, as a movie's frames mix them.
struct SynthFrame {
    std::vector<uint8_t> map;
    std::vector<uint8_t> stream;
};

SynthFrame make_frame(std::mt19937& rng) {
    constexpr int kBlocks = (640 / 8) * (480 / 8);
    std::vector<int> codes;
    SynthFrame f;
    for (int i = 0; i < kBlocks; ++i) {
        int code = std::vector<int>{0, 1, 2, 4, 5, 7, 8, 9, 10, 11, 12, 14}[rng() % 12];
        codes.push_back(code);
        uint8_t pixels[64];
        uint8_t c[16];
        for (auto& v : c) v = static_cast<uint8_t>(rng());
        switch (code) {
            case 2:
            case 4:
                f.stream.push_back(static_cast<uint8_t>(rng() % 56));
                break;
            case 5:
                f.stream.push_back(static_cast<uint8_t>(rng() % 9 - 4));
                f.stream.push_back(static_cast<uint8_t>(rng() % 9 - 4));
                break;
            case 7:
            case 9: {
                int n = code == 7 ? 2 : 4;
                if (c[0] > c[1]) std::swap(c[0], c[1]);
                if (c[2] > c[3]) std::swap(c[2], c[3]);
                for (auto& p : pixels) p = c[rng() % n];
                std::vector<uint8_t> bytes = mve_encode_block(code, pixels, {c, c + n});
                f.stream.insert(f.stream.end(), bytes.begin(), bytes.end());
                break;
            }
            case 8:
            case 10: {
                int n = code == 8 ? 2 : 4;
                if (c[0] > c[1]) std::swap(c[0], c[1]);
                for (int q = 0; q < 4; ++q) {
                    for (int y = 0; y < 4; ++y)
                        for (int x = 0; x < 4; ++x)
                            pixels[((q & 1) * 4 + y) * 8 + (q >> 1) * 4 + x] = c[q * n + rng() % n];
                }
                std::vector<uint8_t> bytes = mve_encode_block(code, pixels, {c, c + 4 * n});
                f.stream.insert(f.stream.end(), bytes.begin(), bytes.end());
                break;
            }
            case 11:
                for (int k = 0; k < 64; ++k) f.stream.push_back(static_cast<uint8_t>(rng()));
                break;
            case 12:
                for (int k = 0; k < 16; ++k) f.stream.push_back(static_cast<uint8_t>(rng()));
                break;
            case 14:
                f.stream.push_back(c[0]);
                break;
            default:
                break;
        }
    }
    f.map = mve_pack_map(codes);
    return f;
}

void BM_MovieBlockDecode640x480(benchmark::State& state) {
    std::mt19937 rng(7);
    SynthFrame frame = make_frame(rng);
    std::vector<uint8_t> current(640 * 480, 1), previous(640 * 480, 2);
    mveSetVideoSurfaces(current.data(), previous.data(), 640, 480);
    for (auto _ : state) {
        int result = mveDecodeVideo(frame.map.data(), frame.map.size(), frame.stream.data(),
                                    frame.stream.size(), 0, 0, 80, 60);
        benchmark::DoNotOptimize(result);
        std::swap(current, previous);
        mveSetVideoSurfaces(current.data(), previous.data(), 640, 480);
    }
    // Frames per second this decoder reaches; playback needs 15.
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MovieBlockDecode640x480);

// Baseline: writing the same frame's pixels with plain memcpy.
void BM_FrameCopy640x480(benchmark::State& state) {
    std::vector<uint8_t> a(640 * 480, 1), b(640 * 480, 2);
    for (auto _ : state) {
        std::copy(a.begin(), a.end(), b.begin());
        benchmark::DoNotOptimize(b.data());
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FrameCopy640x480);

}  // namespace
