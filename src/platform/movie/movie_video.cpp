/*
 * Rebuilds a region of 8x8 blocks in the current surface from a map of 4-bit codes and a stream of
 * block parameters. mveSetVideoSurfaces must supply both surfaces first; mveDecodeVideo then walks
 * the map, turns each position into a pixel origin and hands its code to decode_block. That either
 * copies pixels from one of the surfaces or reads colours and flags through StreamReader and
 * paints them through Block. Several codes hide a further choice in the order of their colours, so
 * a block's length in the stream is known only while it is being read.
 */
#include "platform/movie/movie_video.h"

#include <cstring>

namespace {

constexpr int kBlock = 8;

struct Surfaces {
    uint8_t* current = nullptr;
    const uint8_t* previous = nullptr;
    int width = 0;
    int height = 0;
};

// Both pointers are null until mveSetVideoSurfaces runs, and mveDecodeVideo returns -1 while
// either is. The pixels are borrowed; nothing here frees them.
Surfaces g_surfaces;

// Reads block parameters; every read past the end sets ok to false and yields 0.
struct StreamReader {
    const uint8_t* at;
    const uint8_t* end;
    bool ok = true;

    // A failure sticks: after one short read, later calls return false even if a smaller read
    // would still fit. mveDecodeVideo can therefore test ok once per block instead of after each
    // byte.
    bool need(size_t count) {
        if (static_cast<size_t>(end - at) < count) ok = false;
        return ok;
    }
    uint8_t byte() {
        if (!need(1)) return 0;
        return *at++;
    }
    // Little-endian flags of count bytes (at most 8).
    uint64_t flags(int count) {
        if (!need(static_cast<size_t>(count))) return 0;
        uint64_t value = 0;
        // The first byte lands in the lowest bits, so bytes 0x34, 0x12 give 0x1234, and the first
        // cell is picked from the low end.
        for (int i = 0; i < count; ++i) value |= static_cast<uint64_t>(at[i]) << (8 * i);
        at += count;
        return value;
    }
    void colours(uint8_t* out, int count) {
        for (int i = 0; i < count; ++i) out[i] = byte();
    }
};

// One 8x8 destination block, written through put(); an off-surface block
// writes nowhere.
struct Block {
    uint8_t* pixels;  // top-left, or nullptr when the block is off the surface
    int pitch;

    void put(int column, int row, uint8_t colour) const {
        if (pixels != nullptr) pixels[row * pitch + column] = colour;
    }
    // Paints a w x h area at (left, top) from `bits` bits per cell.
    template <typename Pick>
    void paint(int left, int top, int w, int h, int cell_w, int cell_h, Pick pick) const {
        // Cells are numbered left to right, then top to bottom, and pick is called once per cell.
        // An 8x8 area in 2x2 cells has indexes 0 to 15; index 5 covers columns 2-3 of rows 2-3.
        int index = 0;
        for (int cy = 0; cy < h / cell_h; ++cy) {
            for (int cx = 0; cx < w / cell_w; ++cx, ++index) {
                uint8_t colour = pick(index);
                for (int py = 0; py < cell_h; ++py) {
                    for (int px = 0; px < cell_w; ++px) {
                        put(left + cx * cell_w + px, top + cy * cell_h + py, colour);
                    }
                }
            }
        }
    }
};

// Copies an 8x8 block from source at (sx, sy) to the block at (ox, oy) of the
// current surface, top row first; nothing happens when the source leaves it.
void copy_block(const uint8_t* source, int ox, int oy, int dx, int dy) {
    int sx = ox + dx;
    int sy = oy + dy;
    const Surfaces& s = g_surfaces;
    if (sx < 0 || sy < 0 || sx > s.width - kBlock || sy > s.height - kBlock) return;
    // The destination must fit as well, because this writes straight to the surface and not
    // through Block::put.
    if (ox < 0 || oy < 0 || ox > s.width - kBlock || oy > s.height - kBlock) return;
    for (int row = 0; row < kBlock; ++row) {
        // Each row passes through a local buffer, so memcpy never gets overlapping ranges, even
        // when the source is the current surface.
        uint8_t line[kBlock];
        std::memcpy(line, source + (sy + row) * s.width + sx, kBlock);
        std::memcpy(s.current + (oy + row) * s.width + ox, line, kBlock);
    }
}

// Turns one byte into an offset of at least 8 pixels right or down, so source and destination
// blocks do not overlap. Values below 56 give dx 8 to 14 and dy 0 to 7; the rest give dx -14 to 14
// and dy from 8 to 14. For example, 60 gives dx = -14 + 4 = -10 and dy = 8.
void motion_offsets_near(uint8_t b, int* dx, int* dy) {
    if (b < 56) {
        *dx = 8 + b % 7;
        *dy = b / 7;
    } else {
        *dx = -14 + (b - 56) % 29;
        *dy = 8 + (b - 56) / 29;
    }
}

// Quadrant origins in the order top-left, bottom-left, top-right, bottom-right.
constexpr int kQuadrantLeft[4] = {0, 0, 4, 4};
constexpr int kQuadrantTop[4] = {0, 4, 0, 4};

uint8_t pick2(const uint8_t* colours, uint64_t flags, int index) {
    return colours[(flags >> index) & 1];
}

// Two bits per cell, lowest first: flags 0xE4 give cells 0 to 3 the colours 0, 1, 2 and 3.
uint8_t pick4(const uint8_t* colours, uint64_t flags, int index) {
    return colours[(flags >> (2 * index)) & 3];
}

// The colour order selects the layout. Colours 5, 9 are followed by 8 flag bytes, one per row with
// the low bit leftmost; colours 9, 5 are followed by just 2 bytes, one bit per 2x2 cell.
void decode_two_colour(StreamReader& in, const Block& block) {
    uint8_t c[2];
    in.colours(c, 2);
    if (c[0] <= c[1]) {
        for (int row = 0; row < kBlock; ++row) {
            uint64_t bits = in.byte();
            for (int col = 0; col < kBlock; ++col) block.put(col, row, pick2(c, bits, col));
        }
        return;
    }
    uint64_t bits = in.flags(2);
    block.paint(0, 0, 8, 8, 2, 2, [&](int i) { return pick2(c, bits, i); });
}

// Paints two halves (left/right or top/bottom) from colours and flags.
template <typename Pick>
void paint_halves(const Block& block, bool left_right, uint64_t first, uint64_t second,
                  const uint8_t* c0, const uint8_t* c1, Pick pick) {
    int w = left_right ? 4 : 8;
    int h = left_right ? 8 : 4;
    block.paint(0, 0, w, h, 1, 1, [&](int i) { return pick(c0, first, i); });
    int left = left_right ? 4 : 0;
    int top = left_right ? 0 : 4;
    block.paint(left, top, w, h, 1, 1, [&](int i) { return pick(c1, second, i); });
}

// An ascending or equal first pair means four quadrants, each with 2 colours and 2 flag bytes, 16
// bytes in all. Otherwise two halves take 2 + 4 + 2 + 4 = 12 bytes, and the order of the second
// pair tells left/right from top/bottom.
void decode_quadrants_or_halves_2(StreamReader& in, const Block& block) {
    uint8_t c[4];
    in.colours(c, 2);
    if (c[0] <= c[1]) {
        for (int q = 0; q < 4; ++q) {
            // The first quadrant uses the pair already read to choose the layout.
            if (q > 0) in.colours(c, 2);
            uint64_t bits = in.flags(2);
            block.paint(kQuadrantLeft[q], kQuadrantTop[q], 4, 4, 1, 1,
                        [&](int i) { return pick2(c, bits, i); });
        }
        return;
    }
    uint64_t first = in.flags(4);
    in.colours(c + 2, 2);
    uint64_t second = in.flags(4);
    paint_halves(block, c[2] <= c[3], first, second, c, c + 2, pick2);
}

// The orders of the two colour pairs give four layouts. Both ascending: 16 flag bytes, one cell
// per pixel. First only: 4 bytes for 2x2 cells. Second only: 8 bytes for cells 2 wide and 1 high.
// Neither: 8 bytes for cells 1 wide and 2 high. Equal colours count as ascending.
void decode_four_colour(StreamReader& in, const Block& block) {
    uint8_t c[4];
    in.colours(c, 4);
    bool a = c[0] <= c[1];
    bool b = c[2] <= c[3];
    if (a && b) {
        for (int row = 0; row < kBlock; ++row) {
            uint64_t bits = in.flags(2);
            for (int col = 0; col < kBlock; ++col) block.put(col, row, pick4(c, bits, col));
        }
        return;
    }
    int count = a ? 4 : 8;
    int cell_w = a ? 2 : (b ? 2 : 1);
    int cell_h = a ? 2 : (b ? 1 : 2);
    uint64_t bits = in.flags(count);
    block.paint(0, 0, 8, 8, cell_w, cell_h, [&](int i) { return pick4(c, bits, i); });
}

// Same scheme as decode_quadrants_or_halves_2 with two bits per pixel: quadrants take 4 * (4 + 4)
// = 32 bytes, halves 4 + 8 + 4 + 8 = 24. Only the first two colours of a set are compared.
void decode_quadrants_or_halves_4(StreamReader& in, const Block& block) {
    uint8_t c[8];
    in.colours(c, 4);
    if (c[0] <= c[1]) {
        for (int q = 0; q < 4; ++q) {
            if (q > 0) in.colours(c, 4);
            uint64_t bits = in.flags(4);
            block.paint(kQuadrantLeft[q], kQuadrantTop[q], 4, 4, 1, 1,
                        [&](int i) { return pick4(c, bits, i); });
        }
        return;
    }
    uint64_t first = in.flags(8);
    in.colours(c + 4, 4);
    uint64_t second = in.flags(8);
    paint_halves(block, c[4] <= c[5], first, second, c, c + 4, pick4);
}

void decode_block(int code, StreamReader& in, int ox, int oy) {
    const Surfaces& s = g_surfaces;
    bool inside = ox >= 0 && oy >= 0 && ox <= s.width - kBlock && oy <= s.height - kBlock;
    // An off-surface block gets null pixels but is still decoded, which keeps the stream in step
    // for the blocks after it.
    Block block{inside ? s.current + oy * s.width + ox : nullptr, s.width};
    int dx = 0;
    int dy = 0;
    switch (code) {
        case 0:
            copy_block(s.previous, ox, oy, 0, 0);
            break;
        case 1:
            // The block keeps whatever the current surface already held there.
            break;
        case 2:
            motion_offsets_near(in.byte(), &dx, &dy);
            // The source lies right of or below this block, so it has not been handled yet in this
            // pass and still holds older pixels.
            if (in.ok) copy_block(s.current, ox, oy, dx, dy);
            break;
        case 3:
            motion_offsets_near(in.byte(), &dx, &dy);
            // The negated offset points left or up, to pixels this pass has already dealt with, so
            // the order of blocks matters.
            if (in.ok) copy_block(s.current, ox, oy, -dx, -dy);
            break;
        case 4: {
            uint8_t b = in.byte();
            // Each nibble gives -8 to 7: byte 0x3A means dx = 2, dy = -5.
            if (in.ok) copy_block(s.previous, ox, oy, -8 + (b & 15), -8 + (b >> 4));
            break;
        }
        case 5: {
            auto mx = static_cast<int8_t>(in.byte());
            auto my = static_cast<int8_t>(in.byte());
            if (in.ok) copy_block(s.previous, ox, oy, mx, my);
            break;
        }
        case 7:
            decode_two_colour(in, block);
            break;
        case 8:
            decode_quadrants_or_halves_2(in, block);
            break;
        case 9:
            decode_four_colour(in, block);
            break;
        case 10:
            decode_quadrants_or_halves_4(in, block);
            break;
        case 11:
            // Checked as a whole, so a block cut short is left unpainted.
            if (!in.need(64)) break;
            for (int i = 0; i < 64; ++i) block.put(i % 8, i / 8, in.byte());
            break;
        case 12: {
            uint8_t c[16];
            in.colours(c, 16);
            block.paint(0, 0, 8, 8, 2, 2, [&](int i) { return c[i]; });
            break;
        }
        case 13: {
            uint8_t c[4];
            in.colours(c, 4);
            block.paint(0, 0, 8, 8, 4, 4, [&](int i) { return c[i]; });
            break;
        }
        case 14: {
            uint8_t colour = in.byte();
            block.paint(0, 0, 8, 8, 8, 8, [&](int) { return colour; });
            break;
        }
        case 15: {
            uint8_t c[2];
            in.colours(c, 2);
            for (int row = 0; row < kBlock; ++row) {
                // A checkerboard: the first colour goes where column + row is even.
                for (int col = 0; col < kBlock; ++col) block.put(col, row, c[(col + row) & 1]);
            }
            break;
        }
        default:
            break;
    }
}

}  // namespace

void mveSetVideoSurfaces(uint8_t* current, const uint8_t* previous, int width, int height) {
    g_surfaces = Surfaces{current, previous, width, height};
}

int mveDecodeVideo(const uint8_t* map, size_t map_size, const uint8_t* stream, size_t stream_size,
                   int x, int y, int width, int height) {
    if (g_surfaces.current == nullptr || g_surfaces.previous == nullptr) return -1;
    if (width <= 0 || height <= 0) return 0;
    // Blocks are handled in pairs: an odd last block of a row stays as it is.
    const int pairs = width / 2;
    // A width of 5 gives 2 pairs, so 4 columns per row. A width of 1 gives a total of 0, and the
    // loop with its division by pairs is not entered.
    const long total = static_cast<long>(pairs) * 2 * height;
    StreamReader in{stream, stream + (stream == nullptr ? 0 : stream_size)};
    size_t map_index = 0;
    int nibble = 0;
    for (long position = 0; position < total;) {
        if (map_index >= map_size) return -1;
        uint8_t map_byte = map[map_index];
        // The low nibble comes first: map byte 0x3E gives code 14, then code 3.
        int code = nibble == 0 ? (map_byte & 15) : (map_byte >> 4);
        if (++nibble == 2) {
            nibble = 0;
            ++map_index;
        }
        // Map byte 0x63 gives code 3, then code 6, which skips 2 * (3 + 2) = 10 blocks. A skip may
        // run over row ends and takes nothing from the stream.
        if (code == 6) {
            // Skips n + 2 pairs of blocks, n being the low nibble of its map byte.
            position += 2L * ((map_byte & 15) + 2);
            continue;
        }
        long row = position / (pairs * 2L);
        long column = position % (pairs * 2L);
        decode_block(code, in, static_cast<int>((x + column) * kBlock),
                     static_cast<int>((y + row) * kBlock));
        if (!in.ok) return -1;
        ++position;
    }
    return 0;
}
