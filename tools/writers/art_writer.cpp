/*
 * Builds the bytes of a frame file and the text of an art list in memory, leaving storage to the
 * caller. A frame file is assembled back to front: the frame area is filled first, because the
 * header that precedes it holds the area's size and the place where each direction starts.
 */
#include "writers/art_writer.h"

#include "platform/files/byte_order.h"

void art_put_be16(std::vector<uint8_t>& out, int32_t value) {
    append_be16(out, static_cast<uint16_t>(value));
}

void art_put_be32(std::vector<uint8_t>& out, int32_t value) {
    append_be32(out, static_cast<uint32_t>(value));
}

std::vector<uint8_t> art_write_frame_file(const ArtFileLayout& layout) {
    std::vector<uint8_t> area;
    std::array<int32_t, 6> offsets{};
    for (size_t d = 0; d < layout.directions.size() && d < 6; ++d) {
        // Counted from the start of the frame area, not of the file; a direction without a list
        // keeps 0 and so shares direction 0's frames.
        offsets[d] = static_cast<int32_t>(area.size());
        for (const ArtFrameLayout& frame : layout.directions[d]) {
            art_put_be16(area, frame.width);
            art_put_be16(area, frame.height);
            art_put_be32(area, static_cast<int32_t>(frame.pixels.size()));
            art_put_be16(area, frame.x);
            art_put_be16(area, frame.y);
            area.insert(area.end(), frame.pixels.begin(), frame.pixels.end());
        }
    }
    // Only direction 0 is counted, so the other lists must have the same length.
    const int frames =
        layout.directions.empty() ? 0 : static_cast<int>(layout.directions[0].size());

    std::vector<uint8_t> out;
    art_put_be32(out, layout.version);
    art_put_be16(out, layout.fps);
    art_put_be16(out, layout.action_frame);
    art_put_be16(out, frames);
    for (int16_t x : layout.shift_x) art_put_be16(out, x);
    for (int16_t y : layout.shift_y) art_put_be16(out, y);
    for (int32_t offset : offsets) art_put_be32(out, offset);
    art_put_be32(out, static_cast<int32_t>(area.size()));
    out.insert(out.end(), area.begin(), area.end());
    return out;
}

std::string art_write_list(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}
