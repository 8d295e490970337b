#include "world/art.h"

#include <cstdio>
#include <cstring>

int32_t art_body_table[2][2];
int32_t art_player_body;

namespace {

// ------------------------------------------------------------ frame files

// Big-endian reads from the bytes of a file.
class ByteReader {
  public:
    ByteReader(const unsigned char* data, size_t size) : data_(data), left_(size) {}

    bool read_short(int16_t* value) {
        if (left_ < 2) return false;
        *value = static_cast<int16_t>((data_[0] << 8) | data_[1]);
        advance(2);
        return true;
    }
    bool read_int(int32_t* value) {
        if (left_ < 4) return false;
        *value = static_cast<int32_t>((uint32_t{data_[0]} << 24) | (uint32_t{data_[1]} << 16) |
                                      (uint32_t{data_[2]} << 8) | uint32_t{data_[3]});
        advance(4);
        return true;
    }
    bool read_bytes(unsigned char* out, int32_t count) {
        if (count < 0 || left_ < static_cast<size_t>(count)) return false;
        std::memcpy(out, data_, static_cast<size_t>(count));
        advance(static_cast<size_t>(count));
        return true;
    }

  private:
    void advance(size_t count) {
        data_ += count;
        left_ -= count;
    }
    const unsigned char* data_;
    size_t left_;
};

template <typename Reader>
bool read_header(Reader& reader, ArtFile* header) {
    int32_t i32 = 0;
    int16_t i16 = 0;
    if (!reader.read_int(&i32)) return false;
    header->version = i32;
    if (!reader.read_short(&i16)) return false;
    header->fps = i16;
    if (!reader.read_short(&i16)) return false;
    header->action_frame = i16;
    if (!reader.read_short(&i16)) return false;
    header->frame_count = i16;
    for (int d = 0; d < kArtDirections; ++d) {
        if (!reader.read_short(&i16)) return false;
        header->shift_x[d] = i16;
    }
    for (int d = 0; d < kArtDirections; ++d) {
        if (!reader.read_short(&i16)) return false;
        header->shift_y[d] = i16;
    }
    for (int d = 0; d < kArtDirections; ++d) {
        if (!reader.read_int(&i32)) return false;
        header->offsets[d] = i32;
    }
    if (!reader.read_int(&i32)) return false;
    header->data_size = i32;
    return true;
}

// The header's sizes must describe a frame area inside the block.
bool header_fits(const ArtFile& header, int32_t block_size) {
    if (header.frame_count < 0 || header.data_size < 0) return false;
    if (int64_t{kArtFileHeaderSize} + header.data_size > block_size) return false;
    for (int d = 0; d < kArtDirections; ++d) {
        if (header.offsets[d] < 0 || header.offsets[d] > header.data_size) return false;
    }
    return true;
}

// A frame header read from the file or the block is sound when its pixel
// count is its area and the frame with its pixels lies in the frame area.
bool frame_fits(const ArtFrame& frame, int64_t position, int32_t data_size) {
    if (frame.width < 0 || frame.height < 0) return false;
    if (frame.size != int32_t{frame.width} * frame.height) return false;
    return position + kArtFrameHeaderSize + frame.size <= data_size;
}

template <typename Reader>
bool read_frame(Reader& reader, ArtFrame* frame) {
    int16_t width = 0, height = 0, x = 0, y = 0;
    int32_t size = 0;
    if (!reader.read_short(&width) || !reader.read_short(&height) || !reader.read_int(&size) ||
        !reader.read_short(&x) || !reader.read_short(&y)) {
        return false;
    }
    *frame = {width, height, size, x, y};
    return true;
}

unsigned char* frame_area(ArtFile* art) {
    return reinterpret_cast<unsigned char*>(art + 1);
}
const unsigned char* frame_area(const ArtFile* art) {
    return reinterpret_cast<const unsigned char*>(art + 1);
}

ArtFrame frame_header_at(const ArtFile* art, int64_t position) {
    ArtFrame frame;
    std::memcpy(&frame, frame_area(art) + position, sizeof frame);
    return frame;
}

// Position in the frame area of a frame, -1 when out of range or when the
// frames on the way do not lie in the frame area.
int64_t frame_position(const ArtFile* art, int frame, int direction) {
    if (art == nullptr || direction < 0 || direction >= kArtDirections) return -1;
    if (frame < 0 || frame >= art->frame_count) return -1;
    const int32_t data_size = art->data_size;
    int64_t position = art->offsets[direction];
    for (int n = 0;; ++n) {
        if (position < 0 || position + kArtFrameHeaderSize > data_size) return -1;
        const ArtFrame header = frame_header_at(art, position);
        if (!frame_fits(header, position, data_size)) return -1;
        if (n == frame) return position;
        position += kArtFrameHeaderSize + header.size;
    }
}

// Every frame of every direction, as the accessors walk them afterwards.
bool frames_consistent(const ArtFile* art) {
    if (art->frame_count == 0) return true;
    for (int d = 0; d < kArtDirections; ++d) {
        if (frame_position(art, art->frame_count - 1, d) < 0) return false;
    }
    return true;
}

// Reads a frame file into the block: the header, then for each direction
// with its own offset all its frames in file order.
template <typename Reader>
int read_frame_file(Reader& reader, unsigned char* block, int32_t block_size) {
    ArtFile header;
    if (!read_header(reader, &header) || !header_fits(header, block_size)) return -3;
    auto* art = reinterpret_cast<ArtFile*>(block);
    std::memcpy(art, &header, sizeof header);

    for (int d = 0; d < kArtDirections; ++d) {
        if (d > 0 && header.offsets[d] == header.offsets[d - 1]) continue;
        int64_t position = header.offsets[d];
        for (int n = 0; n < header.frame_count; ++n) {
            ArtFrame frame;
            if (!read_frame(reader, &frame) || !frame_fits(frame, position, header.data_size)) {
                return -5;
            }
            unsigned char* at = frame_area(art) + position;
            std::memcpy(at, &frame, sizeof frame);
            if (!reader.read_bytes(at + kArtFrameHeaderSize, frame.size)) return -5;
            position += kArtFrameHeaderSize + frame.size;
        }
    }
    return frames_consistent(art) ? 0 : -5;
}

// ------------------------------------------------------------- file names

// File name letters of a critter animation with a weapon code ("c" + w is
// the letter w places after "c"); false when the combination has no file.
bool critter_letters(int animation, int weapon, char* first, char* second) {
    const int a = animation;
    const int w = weapon;
    const auto letter = [](int base, int steps) { return static_cast<char>(base + steps); };
    if (w < 0 || w > 10) return false;
    if (a == 0 || a == 1) {
        *first = w > 0 ? letter('c', w) : 'a';
        *second = letter('a', a);
    } else if (a == 13) {
        *first = w > 0 ? letter('c', w) : 'a';
        *second = w > 0 ? 'e' : 'n';
    } else if (a == 18) {
        *first = w == 1 ? 'd' : (w == 4 ? 'g' : 'a');
        *second = (w == 1 || w == 4) ? 'm' : 's';
    } else if (a >= 2 && a <= 19) {
        *first = 'a';
        *second = letter('a', a);
    } else if (a >= 20 && a <= 35) {
        *first = 'b';
        *second = letter('a', a - 20);
    } else if (a == 36 || a == 37) {
        *first = 'c';
        *second = a == 36 ? 'h' : 'j';
    } else if (a >= 38 && a <= 47) {
        if (w == 0) return false;
        *first = letter('c', w);
        *second = letter('c', a - 38);
    } else if (a == 64) {
        *first = 'n';
        *second = 'a';
    } else {
        *first = 'r';
        *second = letter('a', a - 48);
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------- reading

int art_read_frame_bytes(const unsigned char* data, size_t size, unsigned char* block,
                         int32_t block_size) {
    if (block == nullptr || (data == nullptr && size != 0)) return -2;
    ByteReader reader(data, size);
    return read_frame_file(reader, block, block_size);
}

// ----------------------------------------------------------------- letters

int art_anim_letters(int animation, int weapon, char* first, char* second) {
    char a = 0, b = 0;
    if (!critter_letters(animation, weapon, &a, &b)) return -1;
    *first = a;
    *second = b;
    return 0;
}

// -------------------------------------------------------------- accessors

int art_get_fps(const ArtFile* art) {
    if (art == nullptr || art->fps == 0) return 10;
    return art->fps;
}

int art_get_action_frame(const ArtFile* art) {
    return art ? art->action_frame : -1;
}

int art_get_frame_count(const ArtFile* art) {
    return art ? art->frame_count : -1;
}

int art_get_frame_width(const ArtFile* art, int frame, int direction) {
    const int64_t position = frame_position(art, frame, direction);
    return position < 0 ? -1 : frame_header_at(art, position).width;
}

int art_get_frame_height(const ArtFile* art, int frame, int direction) {
    const int64_t position = frame_position(art, frame, direction);
    return position < 0 ? -1 : frame_header_at(art, position).height;
}

int art_get_frame_size(const ArtFile* art, int frame, int direction, int* width, int* height) {
    const int64_t position = frame_position(art, frame, direction);
    if (position < 0) {
        if (width) *width = 0;
        if (height) *height = 0;
        return -1;
    }
    const ArtFrame header = frame_header_at(art, position);
    if (width) *width = header.width;
    if (height) *height = header.height;
    return 0;
}

int art_get_frame_delta(const ArtFile* art, int frame, int direction, int* dx, int* dy) {
    const int64_t position = frame_position(art, frame, direction);
    if (position < 0) return -1;
    const ArtFrame header = frame_header_at(art, position);
    if (dx) *dx = header.x;
    if (dy) *dy = header.y;
    return 0;
}

int art_get_dir_shift(const ArtFile* art, int direction, int* x, int* y) {
    if (art == nullptr || direction < 0 || direction >= kArtDirections) return -1;
    if (x) *x = art->shift_x[direction];
    if (y) *y = art->shift_y[direction];
    return 0;
}

unsigned char* art_get_frame_pixels(ArtFile* art, int frame, int direction) {
    const int64_t position = frame_position(art, frame, direction);
    if (position < 0) return nullptr;
    return frame_area(art) + position + kArtFrameHeaderSize;
}
