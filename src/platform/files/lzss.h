// LZSS coder for data blocks in memory: a 4096-byte ring, matches of 3 to 18
// bytes, groups of eight items behind a flag byte (bit set = literal).
#pragma once

#include <cstdint>

// Compresses n bytes into output, which must hold n bytes. Returns the
// compressed size, or -1 when that would exceed n or memory is short.
int32_t lzss_compress(const unsigned char* input, unsigned char* output, int32_t n);

// Expands input_length bytes of compressed data into exactly n bytes of
// output. Returns 0, or -1 when memory is short or the compressed data ends
// before n bytes were produced; nothing outside either buffer is touched.
int32_t lzss_decompress(const unsigned char* input, int32_t input_length, unsigned char* output,
                        int32_t n);
