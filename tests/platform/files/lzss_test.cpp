#include "platform/files/lzss.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/debug_capture.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes text_bytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// A repeatable pseudo-random sequence of bytes drawn from an alphabet of the
// given size: small alphabets compress, 256 does not.
Bytes noise(size_t size, int alphabet, uint32_t seed) {
    Bytes bytes(size);
    for (auto& b : bytes) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<unsigned char>((seed >> 16) % static_cast<uint32_t>(alphabet));
    }
    return bytes;
}

Bytes round_trip(const Bytes& input, int32_t* packed_size) {
    Bytes packed(input.size());
    *packed_size = lzss_compress(input.data(), packed.data(), static_cast<int32_t>(input.size()));
    if (*packed_size < 0) return {};
    Bytes output(input.size());
    EXPECT_EQ(lzss_decompress(packed.data(), *packed_size, output.data(),
                              static_cast<int32_t>(output.size())),
              0);
    return output;
}

TEST(Lzss, RoundTripsVariedInputs) {
    Bytes map(20000);
    for (size_t i = 0; i < map.size(); ++i)
        map[i] = (i / 37) % 3 == 0 ? 0 : static_cast<unsigned char>(i % 7);
    const std::pair<const char*, Bytes> cases[] = {
        {"zeros", Bytes(10000, 0)},
        {"blanks", Bytes(5000, ' ')},
        {"text", text_bytes(std::string(40, 'x') + "the automap keeps a bitmap per elevation; "
                                                   "the automap keeps a bitmap per elevation.")},
        {"small alphabet", noise(30000, 4, 7)},
        {"stripes", map},
        {"ring wrap", noise(9000, 2, 99)},
    };
    for (const auto& [name, input] : cases) {
        int32_t packed = 0;
        Bytes output = round_trip(input, &packed);
        EXPECT_GT(packed, 0) << name;
        EXPECT_LT(packed, static_cast<int32_t>(input.size())) << name;
        EXPECT_EQ(output, input) << name;
    }
}

TEST(Lzss, ZerosAndBlanksCompressToFewBytes) {
    int32_t packed = 0;
    round_trip(Bytes(10000, 0), &packed);
    EXPECT_LT(packed, 1500);
    // Blanks match the blank-filled ring from the first byte on: the first
    // item is a match, so the first flag byte has bit 0 clear.
    Bytes blanks(64, ' ');
    Bytes out(64);
    ASSERT_GT(lzss_compress(blanks.data(), out.data(), 64), 0);
    EXPECT_EQ(out[0] & 1, 0);
}

TEST(Lzss, IncompressibleInputIsRefusedWithoutWritingPastTheOutput) {
    for (size_t size : {size_t{0}, size_t{1}, size_t{17}, size_t{1000}}) {
        Bytes input = noise(size, 256, 3);
        Bytes output(size + 1, 0xAB);
        EXPECT_EQ(lzss_compress(input.data(), output.data(), static_cast<int32_t>(size)), -1)
            << size;
        EXPECT_EQ(output[size], 0xAB) << size;
    }
}

TEST(Lzss, EightItemsEndWithAZeroFlagByte) {
    // 144 blanks: eight matches of 18 against the blank ring fill one group
    // (flag byte and 16 match bytes); the data then ends with an empty group.
    Bytes blanks(144, ' ');
    Bytes packed(144);
    ASSERT_EQ(lzss_compress(blanks.data(), packed.data(), 144), 18);
    EXPECT_EQ(packed[0], 0);
    for (int item = 0; item < 8; ++item) EXPECT_EQ(packed[2 + 2 * item] & 0x0F, 15) << item;
    EXPECT_EQ(packed[17], 0);
    Bytes out(144);
    ASSERT_EQ(lzss_decompress(packed.data(), 18, out.data(), 144), 0);
    EXPECT_EQ(out, blanks);
}

struct StreamCase {
    const char* name;
    Bytes stream;
    std::string expected;
};

TEST(Lzss, DecodesHandMadeStreams) {
    // Ring position 4078 is where output starts; 0x0FEE = 4078.
    const StreamCase cases[] = {
        {"literals", {0xFF, 'a', 'b', 'c'}, "abc"},
        // Match of 3 from the blanks at 0: b1 = 0, b2 = 0x00.
        {"blank match", {0x00, 0x00, 0x00}, "   "},
        // 'ab' as literals, then an overlapping match of 6 from 4078.
        {"overlapping match", {0x03, 'a', 'b', 0xEE, 0xF3}, "abababab"},
        // Flag byte after eight items.
        {"second group", {0xFF, '1', '2', '3', '4', '5', '6', '7', '8', 0x01, '9'}, "123456789"},
    };
    for (const auto& c : cases) {
        std::string out(c.expected.size(), '\0');
        EXPECT_EQ(lzss_decompress(c.stream.data(), static_cast<int32_t>(c.stream.size()),
                                  reinterpret_cast<unsigned char*>(out.data()),
                                  static_cast<int32_t>(out.size())),
                  0)
            << c.name;
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

TEST(Lzss, SmallerLengthStopsEarly) {
    Bytes stream = {0x03, 'a', 'b', 0xEE, 0xF3};
    Bytes out(5, '#');
    ASSERT_EQ(lzss_decompress(stream.data(), 5, out.data(), 4), 0);
    EXPECT_EQ(std::string(out.begin(), out.end()), "abab#");
}

TEST(Lzss, TruncatedStreamsAreRefused) {
    DebugCapture capture;
    const Bytes cases[] = {
        {}, {0xFF}, {0xFF, 'a'}, {0x00, 0x10}, {0xFF, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}};
    for (const auto& stream : cases) {
        Bytes out(10, '#');
        EXPECT_EQ(lzss_decompress(stream.empty() ? nullptr : stream.data(),
                                  static_cast<int32_t>(stream.size()), out.data(), 10),
                  -1);
    }
    EXPECT_TRUE(capture.contains("GRAPHLIB"));
    unsigned char byte = 0;
    EXPECT_EQ(lzss_decompress(&byte, -1, &byte, 1), -1);
    EXPECT_EQ(lzss_decompress(&byte, 1, &byte, 0), 0);
}

}  // namespace
