/*
 * Times video decoding at two depths, with a plain copy of one frame for scale. make_frame builds
 * a repeatable pseudo-random frame as a block map plus a byte stream. One benchmark hands a single
 * frame straight to mveDecodeVideo; the other packs sixteen frames into a movie held in memory and
 * steps through it with mveOpen, mveStep and mveClose. The mveSet calls that name surfaces or
 * callbacks come before the decoding that uses them.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/memory/memory.h"
#include "platform/movie/movie_lib.h"
#include "platform/movie/movie_video.h"
#include "writers/movie_writer.h"

namespace {

// One 640x480 frame of mixed block codes: motion, fills, two- and four-colour
// patterns and raw blocks, as a movie's frames mix them.
struct SynthFrame {
    std::vector<uint8_t> map;
    std::vector<uint8_t> stream;
};

const std::vector<int> kAllCodes = {0, 1, 2, 4, 5, 7, 8, 9, 10, 11, 12, 14};
// A frame of a movie's typical mix (mostly unchanged or moved blocks) keeps each
// video opcode within its 16-bit length.
const std::vector<int> kStreamMix = {0, 1, 1, 2, 4, 5, 7, 9, 14, 14, 0, 1};

SynthFrame make_frame(std::mt19937& rng, const std::vector<int>& mix) {
    // 80 by 60 blocks of 8x8 pixels, 4,800 in all.
    constexpr int kBlocks = (640 / 8) * (480 / 8);
    std::vector<int> codes;
    SynthFrame f;
    for (int i = 0; i < kBlocks; ++i) {
        int code = mix[rng() % mix.size()];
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
                // rng() is unsigned, so a remainder of 0 wraps when 4 is taken off; the cast to a
                // byte leaves 0xFC, which is -4. Each of the two bytes thus covers -4 to 4.
                f.stream.push_back(static_cast<uint8_t>(rng() % 9 - 4));
                f.stream.push_back(static_cast<uint8_t>(rng() % 9 - 4));
                break;
            case 7:
            case 9: {
                int n = code == 7 ? 2 : 4;
                // Both pairs are put in ascending order before the pixels pick from them. Code 7
                // passes on just the first two colours, so the second swap has no effect there.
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
                // Quadrants run down the left half, then down the right: q & 1 selects the lower
                // rows and q >> 1 the right columns. So q = 1 starts at pixel 32 and q = 2 at
                // pixel 4. Each quadrant draws from its own n colours; with n = 4, q = 3 uses
                // c[12] to c[15].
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
    // The stream holds no block offsets. Its bytes were appended in the order of codes, so the two
    // must stay in step.
    f.map = mve_pack_map(codes);
    return f;
}

void BM_MovieBlockDecode640x480(benchmark::State& state) {
    std::mt19937 rng(7);
    SynthFrame frame = make_frame(rng, kAllCodes);
    std::vector<uint8_t> current(640 * 480, 1), previous(640 * 480, 2);
    mveSetVideoSurfaces(current.data(), previous.data(), 640, 480);
    for (auto _ : state) {
        int result = mveDecodeVideo(frame.map.data(), frame.map.size(), frame.stream.data(),
                                    frame.stream.size(), 0, 0, 80, 60);
        benchmark::DoNotOptimize(result);
        // The frame just decoded becomes the previous one for the next pass. The swap exchanges
        // the vectors' storage, so the surfaces must be set again for the decoder to see the new
        // roles.
        std::swap(current, previous);
        mveSetVideoSurfaces(current.data(), previous.data(), 640, 480);
    }
    // Frames per second this decoder reaches; playback needs 15.
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MovieBlockDecode640x480);

struct MemoryMovie {
    std::vector<uint8_t> bytes;
    size_t position = 0;
};

// Reads all or nothing: with 4 bytes left, a request for 8 returns false and leaves the position
// alone. The length is cast to size_t, so it must not be negative.
bool read_movie(void* file, void* buffer, int32_t length) {
    auto* m = static_cast<MemoryMovie*>(file);
    if (m->position + static_cast<size_t>(length) > m->bytes.size()) return false;
    std::memcpy(buffer, m->bytes.data() + m->position, static_cast<size_t>(length));
    m->position += static_cast<size_t>(length);
    return true;
}

// A whole 640x480 movie of 16 frames of mixed block codes through the stream
// decoder (chunks, opcodes, palette, surfaces, block decoding); no timer, so
// it runs flat out. Reported in frames per second; playback needs 15.
void BM_MovieStreamDecode640x480(benchmark::State& state) {
    std::mt19937 rng(11);
    MveFileWriter w;
    // 80 and 60 are the frame's size in blocks, matching kBlocks in make_frame.
    w.op(5, 0, MveFileWriter::words({80, 60}));
    constexpr int kFrames = 16;
    for (int i = 0; i < kFrames; ++i) {
        SynthFrame frame = make_frame(rng, kStreamMix);
        w.op(15, 0, frame.map);
        w.op(17, 3,
             MveFileWriter::join(MveFileWriter::words({0, 0, 0, 0, 80, 60, 1}), frame.stream));
        w.op(7, 1, MveFileWriter::words({0, 0, 0}));
        w.end_chunk();
    }
    MemoryMovie movie{w.finish(), 0};
    mveSetMemoryProcs(internal_malloc, mem_free);
    mveSetReadProc(read_movie);
    mveSetDirectDraw(true);
    mveSetDirectSound(false);
    mveSetShowProc(nullptr);
    mveSetPaletteProc(nullptr);
    int64_t frames = 0;
    for (auto _ : state) {
        // Rewinds the movie; without this the second pass would start where the first stopped
        // reading.
        movie.position = 0;
        if (mveOpen(&movie, 0, 0, 0) != 0) {
            state.SkipWithError("open failed");
            break;
        }
        while (mveStep() == 0) ++frames;
        mveClose();
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MovieStreamDecode640x480)->Unit(benchmark::kMillisecond);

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
