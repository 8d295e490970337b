#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/movie/movie_video.h"

// Input: surface size (width and height in blocks of 8 pixels), region (x, y,
// w, h as signed bytes), map length byte, map, stream. Each surface is an
// allocation of exactly its own size, so any access outside it is caught.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 7) return 0;
    const int width = 8 * (1 + data[0] % 16);
    const int height = 8 * (1 + data[1] % 12);
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::unique_ptr<uint8_t[]> current(new uint8_t[bytes]);
    std::unique_ptr<uint8_t[]> previous(new uint8_t[bytes]);
    std::memset(current.get(), 0xAA, bytes);
    std::memset(previous.get(), 0x55, bytes);
    mveSetVideoSurfaces(current.get(), previous.get(), width, height);
    const int x = static_cast<int8_t>(data[2]);
    const int y = static_cast<int8_t>(data[3]);
    const int w = data[4] % 16;
    const int h = data[5] % 16;
    size_t map_size = data[6];
    data += 7;
    size -= 7;
    if (map_size > size) map_size = size;
    mveDecodeVideo(data, map_size, data + map_size, size - map_size, x, y, w, h);
    mveSetVideoSurfaces(nullptr, nullptr, 0, 0);
    return 0;
}
