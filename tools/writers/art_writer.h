// Writer of our own frame files and art lists, for tests and the sample data.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct ArtFrameLayout {
    int16_t width = 0;
    int16_t height = 0;
    int16_t x = 0;  // frame offset
    int16_t y = 0;
    std::vector<uint8_t> pixels;  // width * height, row by row
};

struct ArtFileLayout {
    int32_t version = 4;
    int16_t fps = 10;
    int16_t action_frame = 0;
    std::array<int16_t, 6> shift_x{};
    std::array<int16_t, 6> shift_y{};
    // One list of frames for a file whose six directions share their frames
    // (all offsets 0), or six lists of the same length, one per direction.
    std::vector<std::vector<ArtFrameLayout>> directions;
};

// The bytes of a frame file (big-endian).
std::vector<uint8_t> art_write_frame_file(const ArtFileLayout& layout);

// A frame of the given size whose pixels are produced by colour(x, y).
template <typename Colour>
ArtFrameLayout art_make_frame(int width, int height, Colour colour) {
    ArtFrameLayout frame;
    frame.width = static_cast<int16_t>(width);
    frame.height = static_cast<int16_t>(height);
    frame.pixels.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            frame.pixels[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(colour(x, y));
        }
    }
    return frame;
}

// The text of an art list: one line per entry, CR LF line ends.
std::string art_write_list(const std::vector<std::string>& lines);

// Big-endian helpers shared by the writers of our own data files.
void art_put_be16(std::vector<uint8_t>& out, int32_t value);
void art_put_be32(std::vector<uint8_t>& out, int32_t value);
