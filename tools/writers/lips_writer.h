// Writer of lip-sync files: the phonemes of a spoken line and the sound
// positions at which each begins, in either file version.
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kLipsUseSizes = INT32_MIN;

struct LipsFixtureMarker {
    int32_t type = 0;
    int32_t position = 0;
};

struct LipsFixture {
    int32_t version = 2;
    int32_t flags = 0;  // bit 0: the speech loops
    int32_t sound_length = 0;
    std::vector<uint8_t> phonemes;
    std::vector<LipsFixtureMarker> markers;
    // Counts written instead of the vectors' sizes (kLipsUseSizes: the sizes).
    int32_t phoneme_count = kLipsUseSizes;
    int32_t marker_count = kLipsUseSizes;
    std::string name = "LINE";
    std::string file_name;  // version 1 only
};

std::vector<uint8_t> lips_file_bytes(const LipsFixture& lips);
