/*
 * Builds a 256-entry palette of six-bit colours, derives from it a table giving a palette index
 * for each 15-bit RGB value, and joins the two into a file of 768 + 32768 = 33536 bytes. A longer
 * form appends a four-byte tag and three tables handed in by the caller. The step registered at
 * the end writes the plain form of the built-in palette below the sample root. The filler and the
 * inverse search share the cycling range, so a change to it affects both.
 */
#include "writers/color_pal_writer.h"

#include <filesystem>

#include "writers/sample_data.h"

namespace {

constexpr int kCycleFirst = 229;
constexpr int kCycleLast = 254;

// The index must be 0..255 and the components 0..63; neither is checked, and larger components
// would make the inverse search drop the entry.
void put(std::vector<uint8_t>& palette, int index, int r, int g, int b) {
    palette[index * 3] = static_cast<uint8_t>(r);
    palette[index * 3 + 1] = static_cast<uint8_t>(g);
    palette[index * 3 + 2] = static_cast<uint8_t>(b);
}

}  // namespace

std::vector<uint8_t> color_pal_sample_palette() {
    std::vector<uint8_t> palette(768, 0);
    const int level[6] = {0, 12, 25, 38, 51, 63};
    for (int r = 0; r < 6; ++r) {
        for (int g = 0; g < 6; ++g) {
            for (int b = 0; b < 6; ++b)
                put(palette, 36 * r + 6 * g + b, level[r], level[g], level[b]);
        }
    }
    for (int i = 0; i < 13; ++i) {
        int grey = 4 + i * 4;
        put(palette, 216 + i, grey, grey, grey);
    }
    // Cycling colours: dark to bright greens, a fire ramp and a blinking red.
    for (int i = 0; i < 10; ++i) put(palette, kCycleFirst + i, 0, 20 + i * 4, 8 + i);
    // The runs of 10, 10 and 6 entries fill 229..254 exactly, the last one ending at 229 + 20 + 5
    // = 254.
    for (int i = 0; i < 10; ++i) put(palette, kCycleFirst + 10 + i, 63, 20 + i * 4, i * 2);
    for (int i = 0; i < 6; ++i) put(palette, kCycleFirst + 20 + i, 30 + i * 6, 0, 0);
    put(palette, 255, 63, 63, 63);
    return palette;
}

std::vector<uint8_t> color_pal_inverse_table(const std::vector<uint8_t>& palette) {
    std::vector<int> candidates;
    for (int i = 0; i < 256; ++i) {
        // A fixed RGB value mapped to a cycling entry would change colour along with it.
        bool cycling = i >= kCycleFirst && i <= kCycleLast;
        bool valid = palette[i * 3] <= 63 && palette[i * 3 + 1] <= 63 && palette[i * 3 + 2] <= 63;
        if (valid && !cycling) candidates.push_back(i);
    }
    std::vector<uint8_t> inverse(32768, 0);
    for (int rgb = 0; rgb < 32768; ++rgb) {
        int r = rgb >> 10, g = (rgb >> 5) & 31, b = rgb & 31;
        // With no candidates at all, each value maps to entry 0.
        int best = candidates.empty() ? 0 : candidates[0];
        int best_distance = 1 << 30;
        for (int i : candidates) {
            // Halving brings a six-bit component to the five-bit scale of the key: 63 becomes 31
            // and 25 becomes 12.
            int dr = r - (palette[i * 3] >> 1);
            int dg = g - (palette[i * 3 + 1] >> 1);
            int db = b - (palette[i * 3 + 2] >> 1);
            int distance = dr * dr + dg * dg + db * db;
            // Candidates are in ascending order, so the strict comparison keeps the lowest index
            // on a tie: white (31, 31, 31) gives cube entry 215, although 255 is just as near.
            if (distance < best_distance) {
                best_distance = distance;
                best = i;
            }
        }
        inverse[rgb] = static_cast<uint8_t>(best);
    }
    return inverse;
}

std::vector<uint8_t> color_pal_file(const std::vector<uint8_t>& palette) {
    std::vector<uint8_t> file(palette.begin(), palette.end());
    std::vector<uint8_t> inverse = color_pal_inverse_table(palette);
    file.insert(file.end(), inverse.begin(), inverse.end());
    return file;
}

std::vector<uint8_t> color_pal_file_with_tables(const std::vector<uint8_t>& palette,
                                                const std::vector<uint8_t>& intensity,
                                                const std::vector<uint8_t>& additive,
                                                const std::vector<uint8_t>& multiplicative) {
    std::vector<uint8_t> file = color_pal_file(palette);
    const uint8_t tag[4] = {0x43, 0x57, 0x45, 0x4E};
    file.insert(file.end(), tag, tag + 4);
    // The tables go in as they are, with no size check, so a short one would shift those after it.
    // With 65536 bytes each the file is 33536 + 4 + 196608 = 230148 bytes.
    for (const auto* table : {&intensity, &additive, &multiplicative}) {
        file.insert(file.end(), table->begin(), table->end());
    }
    return file;
}

SAMPLE_DATA_STEP("10-color-pal", [](const std::filesystem::path& root) {
    std::vector<uint8_t> file = color_pal_file(color_pal_sample_palette());
    return sample_data_write_file(root, "data/color.pal",
                                  std::vector<unsigned char>(file.begin(), file.end()));
});
