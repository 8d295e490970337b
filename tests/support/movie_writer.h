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
