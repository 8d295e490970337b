// The frame file reader: whatever the bytes, a load either fails or gives a
// frame file whose every frame the accessors can read inside its block.
#include <cstdint>
#include <vector>

#include "world/art.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    // The art cache gives the reader a block of the file's size.
    std::vector<unsigned char> block(size == 0 ? 1 : size);
    if (art_read_frame_bytes(data, size, block.data(), static_cast<int32_t>(size)) != 0) return 0;
    auto* art = reinterpret_cast<ArtFile*>(block.data());
    unsigned sum = static_cast<unsigned>(art_get_fps(art) + art_get_action_frame(art));
    const int count = art_get_frame_count(art);
    for (int d = 0; d < 6; ++d) {
        int x = 0, y = 0;
        if (art_get_dir_shift(art, d, &x, &y) != 0) __builtin_trap();
        for (int n = 0; n < count; ++n) {
            int w = 0, h = 0;
            if (art_get_frame_size(art, n, d, &w, &h) != 0) __builtin_trap();
            if (art_get_frame_delta(art, n, d, &x, &y) != 0) __builtin_trap();
            const unsigned char* pixels = art_get_frame_pixels(art, n, d);
            if (pixels == nullptr) __builtin_trap();
            for (int i = 0; i < w * h; ++i) sum += pixels[i];
        }
        if (art_get_frame_pixels(art, count, d) != nullptr) __builtin_trap();
    }
    volatile unsigned sink = sum;
    (void)sink;
    return 0;
}
