/*
 * Drives the movie decoder from memory and checks what comes out at its callbacks. Movies are
 * assembled op by op with the writer, handed over through a read procedure, and stepped until an
 * end or error code; the palette and show procedures record their calls in globals that the tests
 * inspect afterwards. The fixture installs the callbacks before a movie is opened and clears those
 * globals for each test. A derived fixture adds a manually mixed audio device on top.
 */
#include "platform/movie/movie_lib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "platform/host/host_audio.h"
#include "platform/host/host_clock.h"
#include "platform/memory/memory.h"
#include "writers/movie_writer.h"

namespace {

using W = MveFileWriter;

struct MemoryFile {
    std::vector<uint8_t> bytes;
    size_t position = 0;
};

// A read is all or nothing: a request past the end returns false and leaves the position alone.
// The negative check has to come first, because the cast to size_t would turn -1 into a huge value
// that could wrap the sum.
bool read_memory(void* file, void* buffer, int32_t length) {
    auto* f = static_cast<MemoryFile*>(file);
    if (length < 0 || f->position + static_cast<size_t>(length) > f->bytes.size()) return false;
    std::memcpy(buffer, f->bytes.data() + f->position, static_cast<size_t>(length));
    f->position += static_cast<size_t>(length);
    return true;
}

struct PaletteCall {
    bool black;
    int32_t first, count;
};
std::vector<PaletteCall> g_palette_calls;
std::vector<std::vector<uint8_t>> g_shown;
int32_t g_show_x, g_show_y;

void record_palette(const uint8_t* palette, int32_t first, int32_t count) {
    bool black = true;
    // The palette pointer is indexed from entry 0, not from first: with first 1 and count 2 this
    // looks at bytes 3 to 8.
    for (int i = first * 3; i < (first + count) * 3; ++i) black = black && palette[i] == 0;
    // With count 0 the loop does not run and black stays true, so the count test keeps an empty
    // call from passing for a blackout.
    g_palette_calls.push_back({black && count > 0, first, count});
}

void record_show(const uint8_t* surface, int32_t w, int32_t h, int32_t, int32_t, int32_t, int32_t,
                 int32_t x, int32_t y) {
    // Copies w * h bytes, taking rows as packed with no gap, so an earlier picture can still be
    // compared after later frames have been decoded.
    g_shown.emplace_back(surface, surface + w * h);
    g_show_x = x;
    g_show_y = y;
}

class MovieDecoder : public ::testing::Test {
  protected:
    void SetUp() override {
        // Lateness is then set by the test through host_clock_advance and does not depend on how
        // fast the machine runs.
        host_clock_set_manual(true);
        mveSetMemoryProcs(internal_malloc, mem_free);
        mveSetReadProc(read_memory);
        mveSetDirectDraw(true);
        mveSetDirectSound(false);
        mveSetPaletteProc(record_palette);
        mveSetShowProc(record_show);
        mveSetScreen(640, 480, 0, 0, 0, 0, 0, 0, 0);
        g_palette_calls.clear();
        g_shown.clear();
    }
    void TearDown() override {
        mveClose();
        host_clock_set_manual(false);
    }
    // The decoder gets the address of file_, so the bytes must stay in the fixture while the movie
    // is open, and a second call replaces the data under the same handle. Passing -1 for x and y
    // asks for a centred picture.
    int open(std::vector<uint8_t> bytes, int32_t x = 0, int32_t y = 0) {
        file_.bytes = std::move(bytes);
        file_.position = 0;
        return mveOpen(&file_, x, y, 0);
    }
    // Steps to the end; returns the final result (never loops forever).
    int run_to_end(int* frames = nullptr) {
        int result = 0;
        int count = 0;
        // The step that returns non-zero is not counted. If the limit is reached, result is still
        // 0, which matches neither kMveEnd nor an error, so the calling test fails instead of
        // hanging.
        for (int i = 0; i < 100000 && (result = mveStep()) == 0; ++i) ++count;
        if (frames != nullptr) *frames = count;
        return result;
    }
    MemoryFile file_;
};

// A 16x8 movie (2x1 blocks) whose frames fill both blocks with one colour.
void fill_frame(W& w, uint8_t colour, uint16_t palette_count = 0) {
    // One code 14 per block, and each takes a single colour byte from the stream, hence the two
    // colours after the seven header words. Words five and six of that header are the region's
    // size in blocks.
    w.op(15, 0, mve_pack_map({14, 14}));
    w.op(17, 3, W::join(W::words({0, 0, 0, 0, 2, 1, 0}), {colour, colour}));
    w.op(7, 1, W::words({0, palette_count, 0}));
}

W small_movie_start() {
    W w;
    w.op(5, 0, W::words({2, 1}));
    // First entry and count, then three bytes per entry: entry 1 becomes red and entry 2 green.
    // Neither is black, which lets record_palette tell them from a blackout.
    w.op(12, 0, W::join(W::words({1, 2}), {63, 0, 0, 0, 63, 0}));
    return w;
}

TEST_F(MovieDecoder, HeaderAndOpenErrors) {
    std::vector<uint8_t> good = small_movie_start().finish();
    struct Case {
        const char* name;
        size_t offset;
        uint8_t value;
        int expected;
    };
    // Each case damages one byte of a fresh copy. Offsets 0 to 25 belong to the file header and
    // give kMveBadHeader; offset 26 is already the first chunk, so it gives the other error.
    const Case cases[] = {
        {"signature", 0, 'b', kMveBadHeader},
        {"header size", 20, 27, kMveBadHeader},
        {"version", 22, 0x01, kMveBadHeader},
        {"check value", 24, 0x34, kMveBadHeader},
        {"first chunk length", 26, 0xF0, kMveChunkError},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bad = good;
        bad[c.offset] = c.value;
        EXPECT_EQ(open(bad), c.expected) << c.name;
    }
    // Twenty bytes stop just before the header size field at offset 20, so the header cannot be
    // read whole.
    EXPECT_EQ(open(std::vector<uint8_t>(good.begin(), good.begin() + 20)), kMveBadHeader);
    mveClose();
    EXPECT_EQ(mveStep(), kMveNotOpen);
    mveSetDirectDraw(false);
    EXPECT_EQ(open(good), kMveNoSurfaces);
}

TEST_F(MovieDecoder, FramesPalettesAndEnd) {
    W w = small_movie_start();
    fill_frame(w, 5, 0);
    w.end_chunk();
    w.op(7, 1, W::words({1, 2, 0}));  // palette entries 1 and 2 with the frame
    w.op(7, 1, W::words({0, 0, 1}));  // do not show
    ASSERT_EQ(open(w.finish(), -1, -1), kMveOk);

    int frames = 0;
    EXPECT_EQ(run_to_end(&frames), kMveEnd);
    // The hidden frame is a successful step too, so three steps return 0 while the show procedure
    // runs twice.
    EXPECT_EQ(frames, 3);
    ASSERT_EQ(g_shown.size(), 2u);
    EXPECT_EQ(g_shown[0], std::vector<uint8_t>(16 * 8, 5));
    // Centred: x = (640 - (((16 - 12) & ~15) + 12)) / 2 = 314, rounded down to 312.
    EXPECT_EQ(g_show_x, 312);
    // This gives 236, which is kept as it is, unlike x.
    EXPECT_EQ(g_show_y, (480 - 8) / 2);
    // The count-0 frame: one call with count 0; the palette frame blacks out first.
    ASSERT_EQ(g_palette_calls.size(), 4u);
    EXPECT_EQ(g_palette_calls[0].count, 0);
    EXPECT_TRUE(g_palette_calls[1].black);
    EXPECT_FALSE(g_palette_calls[2].black);
    EXPECT_EQ(g_palette_calls[2].first, 1);
    int32_t shown = 0, dropped = 0;
    mveFrameCounts(&shown, &dropped);
    // The first count includes the hidden frame, so it is larger than the number of pictures
    // recorded.
    EXPECT_EQ(shown, 3);
    EXPECT_EQ(dropped, 0);
}

TEST_F(MovieDecoder, ASmallerFrameForgetsTheRegionDecodedBefore) {
    // Static, so the lambda can write to it without a capture.
    static int32_t widest = 0;
    mveSetShowProc([](const uint8_t*, int32_t w, int32_t h, int32_t rx, int32_t ry, int32_t rw,
                      int32_t rh, int32_t, int32_t) {
        EXPECT_LE(rx + rw, w);
        EXPECT_LE(ry + rh, h);
        widest = std::max(widest, rw);
    });
    W w;
    w.op(5, 0, W::words({4, 2}));
    w.op(15, 0, mve_pack_map(std::vector<int>(8, 14)));
    w.op(17, 3, W::join(W::words({0, 0, 0, 0, 4, 2, 0}), std::vector<uint8_t>(8, 1)));
    // The frame shrinks to 2x1 blocks after a 4x2 region was decoded. If that region were kept,
    // the show procedure would be told to draw 32 pixels from a surface 16 wide; an empty region
    // leaves widest at 0.
    w.op(5, 0, W::words({2, 1}));
    w.op(7, 1, W::words({0, 0, 0}));
    ASSERT_EQ(open(w.finish()), kMveOk);
    EXPECT_EQ(run_to_end(), kMveEnd);
    EXPECT_EQ(widest, 0);
}

TEST_F(MovieDecoder, LateFramesAreDroppedButNeverTwoInARow) {
    W w = small_movie_start();
    // The period is the product of both values: 10000 * 10 = 100000 microseconds.
    w.op(2, 0, W::join(W::words({10000, 0}), W::words({10})));  // 100 ms frames
    for (int i = 0; i < 4; ++i) {
        w.op(4, 0);
        fill_frame(w, static_cast<uint8_t>(i + 1));
    }
    ASSERT_EQ(open(w.finish()), kMveOk);
    EXPECT_EQ(mveStep(), 0);  // on time
    host_clock_advance(400);
    EXPECT_EQ(mveStep(), 0);  // late: dropped
    host_clock_advance(400);
    EXPECT_EQ(mveStep(), 0);  // late again, but the last one was dropped: shown
    EXPECT_EQ(mveStep(), 0);  // still behind the clock: dropped
    EXPECT_EQ(mveStep(), kMveEnd);
    int32_t shown = 0, dropped = 0;
    mveFrameCounts(&shown, &dropped);
    // Dropped frames are part of the first count as well: 4 frames stepped, 2 of them dropped, 2
    // pictures recorded.
    EXPECT_EQ(shown, 4);
    EXPECT_EQ(dropped, 2);
    ASSERT_EQ(g_shown.size(), 2u);
    // Frame i is filled with colour i + 1, so a 3 proves that the second picture is the third
    // frame.
    EXPECT_EQ(g_shown[1][0], 3);
}

TEST_F(MovieDecoder, OpcodesThatLieAboutTheirSizesEndTheMovie) {
    struct Case {
        const char* name;
        uint8_t type, version;
        std::vector<uint8_t> data;
    };
    // Each payload breaks one bound: 250 + 10 passes 256 entries, 10 entries need 30 bytes and get
    // 3, the timer needs 6 bytes and gets 2, and the video header needs seven words and gets
    // three.
    const Case cases[] = {
        {"palette past 256", 12, 0, W::join(W::words({250, 10}), std::vector<uint8_t>(30, 1))},
        {"palette data short", 12, 0, W::join(W::words({0, 10}), {1, 2, 3})},
        {"huge frame", 5, 0, W::words({4000, 4000})},
        {"empty frame", 5, 0, W::words({0, 1})},
        {"short timer", 2, 0, {1, 2}},
        {"short video data", 17, 3, W::words({0, 0, 0})},
    };
    for (const auto& c : cases) {
        W w = small_movie_start();
        w.op(c.type, c.version, c.data);
        fill_frame(w, 1);
        // Opening succeeds because the bad op is met while stepping. The error also closes the
        // movie, so the next case can open without a call to mveClose.
        ASSERT_EQ(open(w.finish()), kMveOk) << c.name;
        EXPECT_EQ(run_to_end(), kMveChunkError) << c.name;
        EXPECT_EQ(mveStep(), kMveNotOpen) << c.name;
    }
}

TEST_F(MovieDecoder, DamagedMoviesNeverCrashAndAlwaysEnd) {
    W w = small_movie_start();
    w.op(2, 0, W::join(W::words({20000, 0}), W::words({3})));
    for (int i = 0; i < 6; ++i) {
        w.op(4, 0);
        w.op(11, 0, W::words({10, 4, 4, 40, 2, 3}));
        fill_frame(w, static_cast<uint8_t>(i), 2);
        if (i % 2) w.end_chunk();
    }
    std::vector<uint8_t> good = w.finish();
    // The fixed seed makes a failing trial number repeatable.
    std::mt19937 rng(99);
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<uint8_t> bad = good;
        if (trial % 3 == 0) {
            // The new size runs from 0 to one less than the full size, so the file is always cut
            // and may be empty.
            bad.resize(rng() % bad.size());
        } else {
            // The first 30 bytes stay intact so that the damage lands in the chunk data and not in
            // the header checks. The XOR keeps the low byte of the random number.
            for (int flips = 0; flips < 4; ++flips) bad[30 + rng() % (bad.size() - 30)] ^= rng();
        }
        // Refusing a damaged movie is a valid outcome. One that opens must reach a non-zero
        // result, be it the end or an error.
        if (open(bad) != kMveOk) continue;
        int result = run_to_end();
        EXPECT_NE(result, 0) << "trial " << trial;
        mveClose();
    }
}

TEST(MovieAudio, StepTableAndCompressedDecoding) {
    EXPECT_EQ(mveAudioStep(0), 0);
    EXPECT_EQ(mveAudioStep(43), 43);
    EXPECT_EQ(mveAudioStep(44), 47);
    EXPECT_EQ(mveAudioStep(127), -1);
    EXPECT_EQ(mveAudioStep(128), 1);
    EXPECT_EQ(mveAudioStep(129), 1);  // -entry 127
    EXPECT_EQ(mveAudioStep(200), static_cast<int16_t>(-mveAudioStep(56)));
    // 256 - 237 = 19 and 256 - 238 = 18, yet the steps are -18 and -19, so these entries cannot be
    // replaced by a plain negated index.
    EXPECT_EQ(mveAudioStep(237), -18);
    EXPECT_EQ(mveAudioStep(238), -19);
    EXPECT_EQ(mveAudioStep(255), -1);

    // Starting samples 1 and -1, deltas 1 and 255: samples 1, -1, 2, -2, within 8 bytes.
    const uint8_t data[] = {0x01, 0x00, 0xFF, 0xFF, 0x01, 0xFF};
    const int16_t expected[] = {1, -1, 2, -2};
    uint8_t whole[10] = {};
    // A guard byte just past the 8 bytes of output, to show that decoding stops at the given
    // length.
    whole[8] = 0xAB;
    mveDecodeAudio(data, 6, true, true, true, whole, 8, nullptr, 0);
    EXPECT_EQ(std::memcmp(whole, expected, 8), 0);
    EXPECT_EQ(whole[8], 0xAB);

    // Across the ring's wrap: the running samples carry into the second region.
    uint8_t first[2], second[6];
    // The split falls between the two channels of the first pair, so the second region must begin
    // with -1 and still add the deltas to the right channel.
    mveDecodeAudio(data, 6, true, true, true, first, 2, second, 6);
    EXPECT_EQ(std::memcmp(first, expected, 2), 0);
    EXPECT_EQ(std::memcmp(second, reinterpret_cast<const uint8_t*>(expected) + 2, 6), 0);

    // Silence and short uncompressed data fill with the format's silence.
    uint8_t pcm8[4] = {1, 2, 3, 4};
    mveDecodeAudio(nullptr, 0, false, false, false, pcm8, 4, nullptr, 0);
    EXPECT_EQ(pcm8[3], 0x80);
    const uint8_t two[] = {9, 9};
    mveDecodeAudio(two, 2, false, false, false, pcm8, 4, nullptr, 0);
    EXPECT_EQ(pcm8[1], 9);
    EXPECT_EQ(pcm8[2], 0x80);
}

class MovieSound : public MovieDecoder {
  protected:
    void SetUp() override {
        // The base turns sound off, so it has to run before mveSetDirectSound(true) or it would
        // undo it.
        MovieDecoder::SetUp();
        host_audio_set_manual(true);
        HostAudioFormat format{};
        ASSERT_TRUE(host_audio_open(22050, &format));
        mveSetDirectSound(true);
    }
    void TearDown() override {
        // Closes the movie while the audio device is still open.
        MovieDecoder::TearDown();
        host_audio_close();
        host_audio_set_manual(false);
    }
};

// Mixes a few frames and tells whether anything but silence came out.
bool mixer_plays_something() {
    std::vector<int16_t> out(2 * 64);
    host_audio_mix(out.data(), 64);
    for (int16_t v : out) {
        if (v != 0) return true;
    }
    return false;
}

TEST_F(MovieSound, QueuedAudioStartsPlayingAtTheSyncAndOtherTracksAreIgnored) {
    // The mask has one bit per track: 1 selects track 0 and 2 selects track 1.
    for (uint16_t mask : {1, 2}) {
        W w = small_movie_start();
        // 8-bit mono, 22050 Hz, minimum length 400 -> a 600-byte buffer.
        w.op(3, 0, W::words({0, 0, 22050, 400}));
        // The value 250 is far from 0x80, the silence of 8-bit sound, so the mixer's output is
        // non-zero if these samples play.
        w.op(8, 0, W::join(W::words({0, mask, 64}), std::vector<uint8_t>(64, 250)));
        w.op(4, 0);
        fill_frame(w, 3);
        ASSERT_EQ(open(w.finish()), kMveOk);
        EXPECT_EQ(mveStep(), 0);
        // Track 0 plays; data for track 1 is not this movie's.
        EXPECT_EQ(mixer_plays_something(), mask == 1) << "mask " << mask;
        EXPECT_EQ(run_to_end(), kMveEnd);
        mveClose();
    }
}

}  // namespace
