#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/movie/movie_video.h"

// Input: region (x, y, w, h as signed bytes), map length byte, map, stream.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    constexpr int kW = 64, kH = 48, kGuard = 64;
    std::vector<uint8_t> current(kW * kH + 2 * kGuard, 0xAA);
    std::vector<uint8_t> previous(kW * kH + 2 * kGuard, 0x55);
    mveSetVideoSurfaces(current.data() + kGuard, previous.data() + kGuard, kW, kH);
    int x = static_cast<int8_t>(data[0]);
    int y = static_cast<int8_t>(data[1]);
    int w = data[2] % 16;
    int h = data[3] % 16;
    size_t map_size = data[4];
    data += 5;
    size -= 5;
    if (map_size > size) map_size = size;
    mveDecodeVideo(data, map_size, data + map_size, size - map_size, x, y, w, h);
    for (int i = 0; i < kGuard; ++i) {
        if (current[i] != 0xAA || current[kGuard + kW * kH + i] != 0xAA) __builtin_trap();
    }
    return 0;
}
