// LZSS decoder on arbitrary compressed data, and the coder's round trip.
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/files/lzss.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 65536) return 0;
    // The first two bytes give the expected length (up to 64 KB).
    int32_t expected = data[0] | (data[1] << 8);
    std::vector<unsigned char> input(data + 2, data + size);
    std::vector<unsigned char> output(static_cast<size_t>(expected));
    lzss_decompress(input.data(), static_cast<int32_t>(input.size()), output.data(), expected);

    std::vector<unsigned char> packed(input.size());
    int32_t packed_size =
        lzss_compress(input.data(), packed.data(), static_cast<int32_t>(input.size()));
    if (packed_size >= 0) {
        std::vector<unsigned char> back(input.size());
        if (lzss_decompress(packed.data(), packed_size, back.data(),
                            static_cast<int32_t>(back.size())) != 0 ||
            back != input) {
            __builtin_trap();
        }
    }
    return 0;
}
