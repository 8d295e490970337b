// Loads arbitrary bytes as a colour table file.
#include <cstddef>
#include <cstdint>

#include "platform/video/color.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!color_read_table_bytes(data, size)) return 0;
    const uint8_t* palette = color_loaded_palette();
    for (int i = 0; i < 768; ++i) {
        if (palette[i] > 63) __builtin_trap();
    }
    // The input length picks the table: 300 bytes ask for table 44. A null result is accepted, but
    // entry 255 of a table that is given must be 255.
    uint8_t* rows = color_blend_table_acquire(static_cast<int32_t>(size % 256));
    if (rows != nullptr && rows[255] != 255) __builtin_trap();
    color_blend_tables_release_all();
    return 0;
}
