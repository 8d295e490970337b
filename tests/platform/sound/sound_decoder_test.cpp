#include "platform/sound/sound_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "writers/audio_stream_writer.h"

namespace {

// A byte source over a vector; records the largest request it saw.
struct ByteSource {
    std::vector<uint8_t> bytes;
    size_t pos = 0;
    unsigned int largest_request = 0;

    static int read(void* user, void* buffer, unsigned int length) {
        auto* s = static_cast<ByteSource*>(user);
        s->largest_request = std::max(s->largest_request, length);
        size_t n = std::min<size_t>(length, s->bytes.size() - s->pos);
        if (n > 0) std::memcpy(buffer, s->bytes.data() + s->pos, n);
        s->pos += n;
        return int(n);
    }
};

struct Opened {
    ByteSource source;
    SoundDecoder* decoder = nullptr;
    int channels = -1, rate = -1, count = -1;

    explicit Opened(std::vector<uint8_t> bytes) {
        source.bytes = std::move(bytes);
        decoder = soundDecoderOpen(ByteSource::read, &source, &channels, &rate, &count);
    }
    ~Opened() { soundDecoderClose(decoder); }
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;

    std::vector<int16_t> read_samples(int bytes) {
        std::vector<uint8_t> buf(size_t(std::max(bytes, 0)));
        int n = soundDecoderRead(decoder, buf.data(), bytes);
        std::vector<int16_t> out;
        for (int i = 0; i + 1 < n; i += 2) out.push_back(int16_t(buf[i] | (buf[i + 1] << 8)));
        return out;
    }
    // Reads everything in pieces of the given byte size.
    std::vector<int16_t> read_all(int piece) {
        std::vector<int16_t> out;
        for (;;) {
            auto part = read_samples(piece);
            if (part.empty()) return out;
            out.insert(out.end(), part.begin(), part.end());
        }
    }
};

std::vector<uint8_t> header_only(AudioStreamHeader h) {
    AudioBitWriter w;
    audio_write_header(w, h);
    return w.bytes();
}

std::vector<int16_t> ramp_of(int count) {
    std::vector<int16_t> out;
    for (int i = 0; i < count; ++i) out.push_back(int16_t(i * 7 - 900));
    return out;
}

TEST(SoundDecoderHeader, EmptyStreamOpensAndReadsNothing) {
    AudioStreamHeader h;
    h.channels = 2;
    h.rate = 11025;
    h.rows = 16;
    auto bytes = header_only(h);
    ASSERT_EQ(bytes.size(), 14u);
    Opened o(bytes);
    ASSERT_NE(o.decoder, nullptr);
    EXPECT_EQ(o.channels, 2);
    EXPECT_EQ(o.rate, 11025);
    EXPECT_EQ(o.count, 0);
    EXPECT_TRUE(o.read_samples(100).empty());
}

TEST(SoundDecoderHeader, BadHeadersAreRefusedWithZeroOutputs) {
    struct Case {
        const char* name;
        void (*change)(AudioStreamHeader&);
    };
    const Case cases[] = {
        {"signature", [](AudioStreamHeader& h) { h.signature = 0x032896; }},
        {"version", [](AudioStreamHeader& h) { h.version = 2; }},
        {"zero rows", [](AudioStreamHeader& h) { h.rows = 0; }},
        {"huge sample count", [](AudioStreamHeader& h) { h.sample_count = 0xFFFFFFF0u; }},
        {"huge block",
         [](AudioStreamHeader& h) {
             h.levels = 15;
             h.rows = 4095;
         }},
    };
    for (const Case& c : cases) {
        AudioStreamHeader h;
        h.sample_count = 100;
        h.rows = 8;
        c.change(h);
        Opened o(header_only(h));
        EXPECT_EQ(o.decoder, nullptr) << c.name;
        EXPECT_EQ(o.channels, 0) << c.name;
        EXPECT_EQ(o.rate, 0) << c.name;
        EXPECT_EQ(o.count, 0) << c.name;
    }
    ByteSource empty;
    int ch = -1, rate = -1, count = -1;
    EXPECT_EQ(soundDecoderOpen(ByteSource::read, &empty, &ch, &rate, &count), nullptr);
    EXPECT_EQ(count, 0);
}

// Hand-worked unpacker vectors at levels 0 (one column, no transform): the bits
// after the block's P and S are written by hand, least significant first.
struct Bits {
    uint32_t value;
    int count;
};
struct UnpackCase {
    const char* name;
    int power, step, rows;
    std::vector<Bits> bits;  // code and column data of each block (all blocks share P, S)
    int blocks;
    std::vector<int16_t> expected;
};

TEST(SoundDecoderUnpack, HandWorkedVectors) {
    const std::vector<UnpackCase> cases = {
        {"code 0", 2, 5, 3, {{0, 5}}, 1, {0, 0, 0}},
        {"code 3", 2, 10, 3, {{3, 5}, {0, 3}, {4, 3}, {7, 3}}, 1, {-40, 0, 30}},
        {"code 17: pair, zero, +1, -1",
         1,
         5,
         5,
         {{17, 5}, {0, 1}, {1, 1}, {0, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {0, 1}},
         1,
         {0, 0, 0, 5, -5}},
        {"code 17: a pair at the last row fills one row", 1, 5, 1, {{17, 5}, {0, 1}}, 1, {0}},
        {"code 18, step truncated to 16 bits",
         1,
         40000,
         3,
         {{18, 5}, {0, 1}, {1, 1}, {1, 1}, {1, 1}, {0, 1}},
         1,
         {0, -25536, 25536}},
        {"code 19: k 26, 27 and 5",
         1,
         3,
         9,
         {{19, 5}, {26, 5}, {27, 5}, {5, 5}},
         1,
         {3, 3, 3, -3, -3, -3, 3, 0, -3}},
        {"code 19 drops values past the last row", 1, 3, 2, {{19, 5}, {5, 5}}, 2, {3, 0, 3, 0}},
        {"code 20",
         2,
         2,
         4,
         {{20, 5}, {1, 1}, {1, 1}, {0, 2}, {0, 1}, {1, 1}, {0, 1}},
         1,
         {-4, 0, 0, 0}},
        {"code 21", 2, 2, 2, {{21, 5}, {1, 1}, {3, 2}, {0, 1}}, 1, {4, 0}},
        {"code 22: k 124 and 7", 2, 1, 6, {{22, 5}, {124, 7}, {7, 7}}, 1, {2, 2, 2, 0, -1, -2}},
        {"code 23",
         2,
         1,
         3,
         {{23, 5}, {1, 1}, {1, 1}, {0, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {0, 2}, {1, 1}, {0, 1}},
         1,
         {1, -3, 0}},
        {"code 24",
         2,
         1,
         3,
         {{24, 5}, {1, 1}, {0, 1}, {0, 1}, {1, 1}, {1, 1}, {3, 2}, {0, 1}},
         1,
         {-1, 3, 0}},
        {"code 26", 3, 1, 2, {{26, 5}, {1, 1}, {1, 1}, {7, 3}, {1, 1}, {0, 1}}, 1, {4, 0}},
        {"code 27", 3, 1, 2, {{27, 5}, {1, 1}, {0, 3}, {0, 1}}, 1, {-4, 0}},
        {"code 29: k 120 and 121", 3, 2, 4, {{29, 5}, {120, 7}, {121, 7}}, 1, {10, 10, -10, -10}},
    };
    for (const UnpackCase& c : cases) {
        AudioBitWriter w;
        AudioStreamHeader h;
        h.rows = uint32_t(c.rows);
        h.sample_count = uint32_t(c.rows * c.blocks);
        audio_write_header(w, h);
        for (int b = 0; b < c.blocks; ++b) {
            w.put(uint32_t(c.power), 4);
            w.put(uint32_t(c.step), 16);
            for (Bits bits : c.bits) w.put(bits.value, bits.count);
        }
        Opened o(w.bytes());
        ASSERT_NE(o.decoder, nullptr) << c.name;
        EXPECT_EQ(o.read_all(1000), c.expected) << c.name;
    }
}

TEST(SoundDecoderUnpack, FailingCodeStopsTheReadAndTheNextReadGoesOn) {
    for (int code : {1, 2, 25, 28, 30, 31}) {
        AudioBitWriter w;
        AudioStreamHeader h;
        h.rows = 2;
        h.sample_count = 2;
        audio_write_header(w, h);
        w.put(1, 4);
        w.put(1, 16);
        w.put(uint32_t(code), 5);
        audio_write_block(w, AudioBlock{15, 1, {{16, {7, -7}}}});
        Opened o(w.bytes());
        EXPECT_TRUE(o.read_samples(100).empty()) << code;
        EXPECT_EQ(o.read_samples(100), (std::vector<int16_t>{7, -7})) << code;
    }
}

TEST(SoundDecoderUnpack, EachDecoderKeepsItsOwnAmplitudes) {
    // Stream a: block 1 writes amplitudes up to 15 with step 100; block 2 (P 1)
    // reads entry 10, which block 1 left at 1000. Stream b's block between them
    // writes the same entries with step 7.
    AudioBitWriter wa;
    audio_write_header(wa, AudioStreamHeader{0x032897, 1, 2, 1, 22050, 0, 1});
    audio_write_block(wa, AudioBlock{4, 100, {{0, {0}}}});
    audio_write_block(wa, AudioBlock{1, 1, {{5, {10}}}});
    AudioBitWriter wb;
    audio_write_header(wb, AudioStreamHeader{0x032897, 1, 1, 1, 22050, 0, 1});
    audio_write_block(wb, AudioBlock{4, 7, {{0, {0}}}});
    Opened a(wa.bytes());
    Opened b(wb.bytes());
    EXPECT_EQ(a.read_samples(2), (std::vector<int16_t>{0}));
    EXPECT_EQ(b.read_samples(2), (std::vector<int16_t>{0}));
    EXPECT_EQ(a.read_samples(2), (std::vector<int16_t>{1000}));
}

// An entry outside a block's own range -2^P .. 2^P - 1 keeps the value of the
// latest earlier block whose range held it.
TEST(SoundDecoderUnpack, EntriesOutsideABlocksRangeKeepTheLatestWrite) {
    struct Case {
        AudioBlock block;
        std::vector<int16_t> expected;
    };
    const Case cases[] = {
        {{4, 100, {{5, {1, -16, 15, 0}}}}, {100, -1600, 1500, 0}},
        {{2, 5, {{5, {3, -4, 4, -5}}}}, {15, -20, 400, -500}},
        {{0, 3, {{5, {-1, 0, 1, 3}}}}, {-3, 0, 5, 15}},
        {{0, 9, {{5, {-1, 1, -4, 10}}}}, {-9, 5, -20, 1000}},
        {{3, 7, {{5, {3, -8, 8, -9}}}}, {21, -56, 800, -900}},
        {{1, 11, {{5, {1, 2, 7, 15}}}}, {11, 14, 49, 1500}},
        {{4, 2, {{5, {3, 8, 10, -16}}}}, {6, 16, 20, -32}},
        {{0, 1, {{5, {-1, 2, 9, 15}}}}, {-1, 4, 18, 30}},
    };
    AudioBitWriter w;
    AudioStreamHeader h;
    h.rows = 4;
    h.sample_count = uint32_t(4 * std::size(cases));
    audio_write_header(w, h);
    for (const Case& c : cases) ASSERT_TRUE(audio_write_block(w, c.block));
    Opened o(w.bytes());
    ASSERT_NE(o.decoder, nullptr);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(o.read_samples(8), cases[i].expected) << "block " << i;
    }
}

// Block values a b / c d at levels 1 (one group of two rows), then a second
// block that starts from the first one's wrap pair (c, d):
//   a+1, 2a-b+1, c+2b+a+1, 2c-b-d+1, each shifted right by 1.
TEST(SoundDecoderTransform, HandWorkedLevels1And2) {
    AudioBitWriter w;
    audio_write_header(w, AudioStreamHeader{0x032897, 1, 8, 1, 22050, 1, 2});
    audio_write_block(w, AudioBlock{15, 1, {{16, {10, -6}}, {16, {4, 2}}}});
    audio_write_block(w, AudioBlock{15, 1, {{16, {1, 3}}, {16, {2, 4}}}});
    Opened one(w.bytes());
    EXPECT_EQ(one.read_all(64), (std::vector<int16_t>{5, 8, 6, -9, 0, -1, 4, 0}));

    // Levels 2, one row a b c d: first pass pairs (a, c) and (b, d), plus 1 on
    // each half's first value, then one column of four values paired in turn.
    AudioBitWriter w2;
    audio_write_header(w2, AudioStreamHeader{0x032897, 1, 4, 1, 22050, 2, 1});
    audio_write_block(w2, AudioBlock{15, 1, {{16, {40}}, {16, {-8}}, {16, {12}}, {16, {20}}}});
    Opened two(w2.bytes());
    EXPECT_EQ(two.read_all(64), (std::vector<int16_t>{10, 22, 23, 45}));
}

TEST(SoundDecoderTransform, MatchesTheReferenceAtSeveralLevels) {
    struct Case {
        int levels, rows, samples, channels;
    };
    // Rows beyond one transform group, odd rows, and counts that end mid-block.
    const Case cases[] = {{0, 7, 50, 1},   {1, 3, 40, 2},    {2, 16, 300, 1},
                          {3, 5, 123, 2},  {5, 20, 1500, 1}, {7, 20, 6000, 2},
                          {8, 7, 5000, 1}, {10, 3, 7000, 1}, {11, 2, 9000, 2}};
    std::mt19937 rng(1234);
    for (const Case& c : cases) {
        auto stream = audio_random_stream(rng, c.levels, c.rows, c.samples, c.channels);
        Opened o(stream.bytes);
        ASSERT_NE(o.decoder, nullptr);
        EXPECT_EQ(o.count, c.samples);
        EXPECT_EQ(o.channels, c.channels);
        auto got = o.read_all(4096);
        EXPECT_EQ(got.size(), size_t(c.samples)) << "levels " << c.levels;
        EXPECT_EQ(got, stream.samples) << "levels " << c.levels;
        EXPECT_LE(o.source.largest_request, 512u);
    }
}

TEST(SoundDecoderRead, OddPiecesGiveTheSameSamples) {
    std::mt19937 rng(99);
    auto stream = audio_random_stream(rng, 4, 9, 2001, 1);
    for (int piece : {2, 3, 5, 7, 64, 511, 100000}) {
        Opened o(stream.bytes);
        auto got = o.read_all(piece);
        EXPECT_EQ(got, stream.samples) << "piece " << piece;
    }
}

TEST(SoundDecoderRead, ZeroAndOddLengthsWriteWholeSamples) {
    Opened o(audio_encode_pcm({1, 2, 3, 4}));
    uint8_t buf[8] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    EXPECT_EQ(soundDecoderRead(o.decoder, buf, 0), 0);
    EXPECT_EQ(soundDecoderRead(o.decoder, buf, 5), 4);
    EXPECT_EQ(buf[4], 0xAA);
    EXPECT_EQ(soundDecoderRead(o.decoder, buf, -3), 0);
    EXPECT_EQ(soundDecoderRead(nullptr, buf, 4), 0);
}

TEST(SoundDecoderRead, DamagedStreamsStayInsideTheirBuffers) {
    std::mt19937 rng(7);
    auto stream = audio_random_stream(rng, 6, 10, 3000, 2);
    for (int trial = 0; trial < 60; ++trial) {
        std::vector<uint8_t> bytes = stream.bytes;
        if (trial % 2 == 0) bytes.resize(rng() % bytes.size());
        for (int flips = 0; flips < 4 && !bytes.empty(); ++flips) {
            bytes[rng() % bytes.size()] ^= uint8_t(1u << (rng() % 8));
        }
        Opened o(bytes);
        if (o.decoder == nullptr) continue;
        int total = 0;
        for (int round = 0; round < 200; ++round) {
            int want = 1 + int(rng() % 900);
            std::vector<uint8_t> buf(size_t(want) + 16, 0x5C);
            int n = soundDecoderRead(o.decoder, buf.data(), want);
            ASSERT_GE(n, 0);
            ASSERT_LE(n, want);
            ASSERT_EQ(n % 2, 0);
            for (size_t i = size_t(n); i < buf.size(); ++i) ASSERT_EQ(buf[i], 0x5C);
            total += n;
        }
        EXPECT_LE(total, 2 * o.count);
    }
}

// The end of the input ends the stream: a block cut short by it is decoded
// (its missing bits read as zero) and is the last, however many samples the
// header claims.
TEST(SoundDecoderInput, TheEndOfTheInputEndsTheStream) {
    // A header claiming 33554433 one-sample blocks, and no data after it.
    Opened bare({0x97, 0x28, 0x03, 0x01, 0x01, 0x00, 0x00, 0x02, 0x01, 0x00, 0x22, 0x56, 0x10, 0x00});
    ASSERT_NE(bare.decoder, nullptr);
    EXPECT_EQ(bare.count, 33554433);
    EXPECT_TRUE(bare.read_samples(4096).empty());
    EXPECT_TRUE(bare.read_samples(4096).empty());

    // Blocks of 64 samples at 16 bits each take 1049 bits; 200 bytes after
    // the header hold the first block whole and the start of the second.
    const std::vector<int16_t> samples = ramp_of(300);
    std::vector<uint8_t> bytes = audio_encode_pcm(samples, 1, 22050, 64);
    bytes.resize(14 + 200);
    Opened cut(bytes);
    ASSERT_NE(cut.decoder, nullptr);
    EXPECT_EQ(cut.count, 300);
    const std::vector<int16_t> got = cut.read_all(1000);
    ASSERT_EQ(got.size(), 128u);
    EXPECT_EQ(std::vector<int16_t>(got.begin(), got.begin() + 96),
              std::vector<int16_t>(samples.begin(), samples.begin() + 96));
    EXPECT_TRUE(cut.read_samples(100).empty());
}

// A caller that knows the stream's length lowers the header's sample count to
// what that many bytes can hold, and the decoder never delivers more.
TEST(SoundDecoderInput, TheSampleCountIsCutToWhatTheInputHolds) {
    struct Case {
        const char* name;
        uint32_t count;
        uint32_t levels;
        uint32_t rows;
        size_t data_bytes;  // zero bytes after the header
        int limited;
    };
    const Case cases[] = {
        {"header alone", 100, 0, 1, 0, 0},
        {"one byte: one block of 25 bits", 100, 0, 1, 1, 1},
        {"four bytes: two blocks", 100, 0, 1, 4, 2},
        {"four columns: blocks of 40 bits", 100, 2, 3, 10, 24},
        {"a count below the bound stays", 10, 2, 3, 10, 10},
    };
    for (const Case& c : cases) {
        AudioStreamHeader h;
        h.sample_count = c.count;
        h.levels = c.levels;
        h.rows = c.rows;
        std::vector<uint8_t> bytes = header_only(h);
        bytes.resize(bytes.size() + c.data_bytes, 0);
        Opened o(bytes);
        ASSERT_NE(o.decoder, nullptr) << c.name;
        EXPECT_EQ(soundDecoderLimitInput(o.decoder, int64_t(bytes.size())), c.limited) << c.name;
        EXPECT_LE(o.read_all(4096).size(), size_t(c.limited)) << c.name;
    }
    // A whole stream keeps its count.
    const std::vector<uint8_t> whole = audio_encode_pcm(ramp_of(5000), 2, 22050, 37);
    Opened o(whole);
    EXPECT_EQ(soundDecoderLimitInput(o.decoder, int64_t(whole.size())), 5000);
    EXPECT_EQ(o.read_all(4096), ramp_of(5000));
}

}  // namespace
