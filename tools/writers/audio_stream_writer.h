// Test-only writer of compressed audio streams (".ACM"): a bit writer, a block
// writer that encodes chosen amplitude indices with a chosen unpacker code per
// column, a plain reference synthesis of the inverse transform, and helpers
// that build whole streams of known samples.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

// Bits go out least significant first, packed back to back.
class AudioBitWriter {
  public:
    void put(uint32_t value, int bits);
    void put_bit(bool bit) { put(bit ? 1 : 0, 1); }
    // The bytes so far, the last one padded with zero bits.
    std::vector<uint8_t> bytes() const;
    size_t bit_count() const { return bit_count_; }

  private:
    std::vector<uint8_t> bytes_;
    size_t bit_count_ = 0;
};

struct AudioStreamHeader {
    uint32_t signature = 0x032897;
    uint32_t version = 1;
    uint32_t sample_count = 0;
    uint32_t channels = 1;
    uint32_t rate = 22050;
    uint32_t levels = 0;
    uint32_t rows = 1;
};

void audio_write_header(AudioBitWriter& w, const AudioStreamHeader& h);

// One column of a block: its unpacker code and the amplitude index of each row
// (for codes 1, 2, 25, 28, 30 and 31 only the code is written).
struct AudioColumn {
    int code = 0;
    std::vector<int> indices;
};

struct AudioBlock {
    int power = 15;  // P
    int step = 1;    // S
    std::vector<AudioColumn> columns;
};

// Writes a block. The indices must fit the code (the writer asserts in tests by
// returning false when one does not).
bool audio_write_block(AudioBitWriter& w, const AudioBlock& block);

// The value amplitude[index] of a block with step S (16-bit truncation).
int32_t audio_amplitude(int index, int step);

// Plain reference of the decoder's inverse transform and output: block values
// (row-major, rows x 2^levels per block) in, 16-bit samples out.
class AudioReferenceSynthesis {
  public:
    AudioReferenceSynthesis(int levels, int rows);
    // Transforms one block's values in place.
    void transform(std::vector<int32_t>& values);
    static int16_t output(int32_t value, int levels) {
        return static_cast<int16_t>(value >> levels);
    }

  private:
    void pass(std::vector<int32_t>& v, size_t base, int len, int count, size_t wrap_index,
              bool narrow);
    int levels_;
    int rows_;
    int columns_;
    std::vector<int32_t> wrap_;  // pairs: N/2 (kept as 16-bit), then N/4, ..., 1
};

// A stream whose samples are exactly the given ones (levels 0, code 16, S 1).
std::vector<uint8_t> audio_encode_pcm(const std::vector<int16_t>& samples, int channels = 1,
                                      int rate = 22050, int rows = 64);

// A random stream at the given levels and rows with its expected samples
// (decoded through the reference). Every block mixes codes 0 and 3..29.
struct AudioRandomStream {
    std::vector<uint8_t> bytes;
    std::vector<int16_t> samples;
};
AudioRandomStream audio_random_stream(std::mt19937& rng, int levels, int rows, int sample_count,
                                      int channels = 1);
