// Writer of our own colour table files ("color.pal"): the sample palette, its
// inverse table and the file bytes, with or without the three stored tables.
#pragma once

#include <cstdint>
#include <vector>

// Our own palette, six-bit components: 0..215 a 6 × 6 × 6 colour cube (index
// 36 r + 6 g + b, black first), 216..228 a grey ramp, 229..254 colours for
// cycling, 255 white.
std::vector<uint8_t> color_pal_sample_palette();

// For each RGB555 value the nearest entry (squared distance of the five-bit
// components; the lowest index on ties) among the entries whose components are
// all at most 63, leaving out the cycling entries 229..254.
std::vector<uint8_t> color_pal_inverse_table(const std::vector<uint8_t>& palette);

// Palette followed by its inverse table: the engine computes the other tables.
std::vector<uint8_t> color_pal_file(const std::vector<uint8_t>& palette);
// The same followed by the tag and three 65536-byte tables.
std::vector<uint8_t> color_pal_file_with_tables(const std::vector<uint8_t>& palette,
                                                const std::vector<uint8_t>& intensity,
                                                const std::vector<uint8_t>& additive,
                                                const std::vector<uint8_t>& multiplicative);
