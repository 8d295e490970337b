// Block video decoder of the movie player: 8x8 blocks of palette indexes, one
// 4-bit code per block from the decoding map, parameters from the block stream.
#pragma once

#include <cstddef>
#include <cstdint>

// The surfaces the next mveDecodeVideo calls read and write. Both are
// width x height bytes with a pitch equal to the width.
void mveSetVideoSurfaces(uint8_t* current, const uint8_t* previous, int width, int height);

// Decodes a region (x, y, width, height in blocks) into the current surface.
// Blocks outside the surfaces are skipped (their stream bytes still consumed);
// a motion copy whose source leaves the surface leaves its block unchanged.
// Returns 0, or -1 when the map or the stream ends before the region does
// (the blocks decoded so far stay).
int mveDecodeVideo(const uint8_t* map, size_t map_size, const uint8_t* stream, size_t stream_size,
                   int x, int y, int width, int height);
