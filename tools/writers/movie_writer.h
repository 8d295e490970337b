// Test-only writer of movie data: block-stream encoders per video code.
#pragma once

#include <cstdint>
#include <vector>

// Encodes one 8x8 block (64 pixels, row by row) with a painting code (7-10).
// `colours` are written in the given order, which selects the code's form:
//   7: 2 colours; 8: 8 colours (quadrants, first pair ascending) or 4 (halves,
//   first pair descending); 9: 4 colours; 10: 16 (quadrants) or 8 (halves).
// Every pixel must be one of the colours of its quadrant or half.
std::vector<uint8_t> mve_encode_block(int code, const uint8_t pixels[64],
                                      const std::vector<uint8_t>& colours);

// Packs a decoding map: two 4-bit codes per byte, low nibble first.
std::vector<uint8_t> mve_pack_map(const std::vector<int>& codes);

// Builds a movie file: chunks of opcodes behind the file header.
class MveFileWriter {
  public:
    // Adds an opcode to the current chunk.
    MveFileWriter& op(uint8_t type, uint8_t version, const std::vector<uint8_t>& data = {});
    // Closes the current chunk with an end-of-chunk opcode and starts another.
    MveFileWriter& end_chunk();
    // Closes with an end-of-stream opcode and returns the file's bytes.
    std::vector<uint8_t> finish();

    // Opcode data helpers (little-endian fields).
    static std::vector<uint8_t> words(const std::vector<uint16_t>& values);
    static std::vector<uint8_t> join(std::vector<uint8_t> a, const std::vector<uint8_t>& b);

  private:
    std::vector<std::vector<uint8_t>> chunks_{{}};
};

// A 64 x 32 movie of `frames` frames, each filled with `colour`; palette
// entries 1 and 2 (reddish) come with the first frame when palette_count is 2.
std::vector<uint8_t> mve_solid_movie(int frames, uint8_t colour, uint16_t palette_count = 2);
