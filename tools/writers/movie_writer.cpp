/*
 * Encodes 8x8 video blocks and builds complete movie files in memory. The block encoder writes
 * colours followed by packed pixel indexes, and the order of the colours alone picks the layout.
 * The file writer keeps a list of chunks and adds each opcode record to the last one; finish()
 * then puts the file header and the chunk headers around them. mve_solid_movie goes the whole way,
 * with set-up records first and then three records per frame.
 */
#include "writers/movie_writer.h"

#include <algorithm>
#include <stdexcept>

#include "platform/files/byte_order.h"

namespace {

struct Area {
    int left, top, w, h, cell_w, cell_h;
};

constexpr Area kFull1{0, 0, 8, 8, 1, 1};
// The quadrants run down the left side and then down the right: top left, bottom left, top right,
// bottom right. Colours and bits are written in that order.
constexpr Area kQuadrants[4] = {
    {0, 0, 4, 4, 1, 1}, {0, 4, 4, 4, 1, 1}, {4, 0, 4, 4, 1, 1}, {4, 4, 4, 4, 1, 1}};

// Appends the indexes of the area's cells (row by row) as a little-endian bit
// stream of `bits` bits each.
void pack(std::vector<uint8_t>& out, const uint8_t* pixels, Area area, const uint8_t* colours,
          int colour_count, int bits) {
    uint64_t acc = 0;
    int used = 0;
    for (int cy = 0; cy < area.h / area.cell_h; ++cy) {
        for (int cx = 0; cx < area.w / area.cell_w; ++cx) {
            uint8_t pixel =
                pixels[(area.top + cy * area.cell_h) * 8 + area.left + cx * area.cell_w];
            // Only the top left pixel of a cell is looked up. If a colour is listed twice, the
            // lower index is written.
            const uint8_t* found = std::find(colours, colours + colour_count, pixel);
            if (found == colours + colour_count) throw std::invalid_argument("colour not in set");
            acc |= static_cast<uint64_t>(found - colours) << used;
            used += bits;
            // With colours {5, 9} at one bit, the row 5 9 9 5 5 5 5 5 becomes the byte 0x06. Every
            // area used here fills whole bytes, so no bits remain in acc after the loops.
            while (used >= 8) {
                out.push_back(static_cast<uint8_t>(acc));
                acc >>= 8;
                used -= 8;
            }
        }
    }
}

Area half(bool second, bool left_right) {
    if (left_right) return {second ? 4 : 0, 0, 4, 8, 1, 1};
    return {0, second ? 4 : 0, 8, 4, 1, 1};
}

}  // namespace

std::vector<uint8_t> mve_encode_block(int code, const uint8_t pixels[64],
                                      const std::vector<uint8_t>& c) {
    std::vector<uint8_t> out;
    auto put = [&](size_t from, size_t count) {
        out.insert(out.end(), c.begin() + from, c.begin() + from + count);
    };
    switch (code) {
        case 7:
            put(0, 2);
            // Equal colours count as ascending. This form takes 2 + 8 = 10 bytes, the one with 2x2
            // cells 2 + 2 = 4.
            if (c[0] <= c[1])
                pack(out, pixels, kFull1, c.data(), 2, 1);
            else
                pack(out, pixels, {0, 0, 8, 8, 2, 2}, c.data(), 2, 1);
            break;
        case 8:
            // The first pair alone decides between quadrants, 4 * (2 + 2) = 16 bytes, and halves,
            // 2 * (2 + 4) = 12.
            if (c[0] <= c[1]) {
                for (int q = 0; q < 4; ++q) {
                    put(2 * q, 2);
                    pack(out, pixels, kQuadrants[q], c.data() + 2 * q, 2, 1);
                }
            } else {
                bool lr = c[2] <= c[3];
                put(0, 2);
                pack(out, pixels, half(false, lr), c.data(), 2, 1);
                put(2, 2);
                pack(out, pixels, half(true, lr), c.data() + 2, 2, 1);
            }
            break;
        case 9: {
            put(0, 4);
            bool a = c[0] <= c[1];
            bool b = c[2] <= c[3];
            // The two pairs together choose the cell size. After the four colours come 16 bytes
            // for single pixels, 4 for 2x2 cells and 8 for either of the oblong cells.
            Area area = a && b ? kFull1
                        : a    ? Area{0, 0, 8, 8, 2, 2}
                        : b    ? Area{0, 0, 8, 8, 2, 1}
                               : Area{0, 0, 8, 8, 1, 2};
            pack(out, pixels, area, c.data(), 4, 2);
            break;
        }
        case 10:
            if (c[0] <= c[1]) {
                for (int q = 0; q < 4; ++q) {
                    put(4 * q, 4);
                    pack(out, pixels, kQuadrants[q], c.data() + 4 * q, 4, 2);
                }
            } else {
                // The first colours of the second half choose the split: ascending means left and
                // right, descending top and bottom.
                bool lr = c[4] <= c[5];
                put(0, 4);
                pack(out, pixels, half(false, lr), c.data(), 4, 2);
                put(4, 4);
                pack(out, pixels, half(true, lr), c.data() + 4, 4, 2);
            }
            break;
        default:
            throw std::invalid_argument("not a painting code");
    }
    return out;
}

std::vector<uint8_t> mve_pack_map(const std::vector<int>& codes) {
    std::vector<uint8_t> map((codes.size() + 1) / 2, 0);
    for (size_t i = 0; i < codes.size(); ++i) {
        // An odd count leaves the last high nibble zero: {7, 8, 9} gives 0x87 0x09.
        map[i / 2] |= static_cast<uint8_t>((codes[i] & 15) << (i % 2 ? 4 : 0));
    }
    return map;
}

MveFileWriter& MveFileWriter::op(uint8_t type, uint8_t version, const std::vector<uint8_t>& data) {
    std::vector<uint8_t>& chunk = chunks_.back();
    // The limit counts the record's own four bytes. It is tested before anything is appended, so a
    // throw leaves the chunk as it was.
    if (data.size() > 0xFFFF || chunk.size() + 4 + data.size() > 0xFFFF - 4) {
        throw std::length_error("movie opcode or chunk longer than 16-bit lengths allow");
    }
    append_le16(chunk, static_cast<uint16_t>(data.size()));
    chunk.push_back(type);
    chunk.push_back(version);
    chunk.insert(chunk.end(), data.begin(), data.end());
    return *this;
}

MveFileWriter& MveFileWriter::end_chunk() {
    // The closing record must go in before the new chunk is added, because op() writes to the last
    // chunk.
    op(1, 0);
    chunks_.emplace_back();
    return *this;
}

std::vector<uint8_t> MveFileWriter::finish() {
    // This changes the writer, so finish() is to be called once: a second call would add another
    // end-of-stream record.
    op(0, 0);
    const char signature[] = "Brisquell MVE File\x1A";
    std::vector<uint8_t> out(signature, signature + 20);  // includes the NUL
    std::vector<uint8_t> fields = words({26, 0x0100, 0x1133});
    out.insert(out.end(), fields.begin(), fields.end());
    for (const auto& chunk : chunks_) {
        // The length counts the chunk's records but not this four-byte header.
        std::vector<uint8_t> header = words({static_cast<uint16_t>(chunk.size()), 0});
        out.insert(out.end(), header.begin(), header.end());
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    out.insert(out.end(), 4, 0);  // the header that would follow the last chunk
    return out;
}

std::vector<uint8_t> MveFileWriter::words(const std::vector<uint16_t>& values) {
    std::vector<uint8_t> out;
    for (uint16_t v : values) append_le16(out, v);
    return out;
}

std::vector<uint8_t> MveFileWriter::join(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<uint8_t> mve_solid_movie(int frames, uint8_t colour, uint16_t palette_count) {
    using W = MveFileWriter;
    W w;
    w.op(5, 0, W::words({8, 4}));
    w.op(12, 0, W::join(W::words({1, 2}), {60, 0, 0, 0, 60, 0}));
    for (int i = 0; i < frames; ++i) {
        w.op(15, 0, mve_pack_map(std::vector<int>(32, 14)));
        // The 8 by 4 blocks take one colour byte each, 32 in all, after 14 bytes of words.
        w.op(17, 3, W::join(W::words({0, 0, 0, 0, 8, 4, 0}), std::vector<uint8_t>(32, colour)));
        w.op(7, 1, W::words({1, static_cast<uint16_t>(i == 0 ? palette_count : 0), 0}));
        // Five frames give a chunk with the set-up and frames 0 to 3, then one with frame 4 and
        // the end of the stream.
        if (i % 4 == 3) w.end_chunk();
    }
    return w.finish();
}
