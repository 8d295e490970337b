// Saved-game files: the 30051-byte header of SAVE.DAT, and whole SAVE.DAT
// files made of a header and section bytes, for tests and fuzz seeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SaveHeaderFixture {
    std::string signature = "VANTREL SAVE FILE";  // up to 24 bytes, NUL-padded
    int16_t major = 1;
    int16_t minor = 2;
    char letter = 'R';
    std::string player_name = "Ilsa";       // up to 32 bytes
    std::string comment = "By the well";    // up to 30 bytes
    int16_t real_day = 17;
    int16_t real_month = 12;
    int16_t real_year = 2026;
    int32_t real_time = 10 * 60 + 48;
    int16_t game_month = 7;
    int16_t game_day = 25;
    int16_t game_year = 2241;
    uint32_t game_ticks = 302400;
    int16_t elevation = 0;
    int16_t map = 0;
    std::string map_file = "TEST.sav";      // up to 16 bytes
    uint8_t thumbnail_fill = 7;             // every pixel of the thumbnail
};

constexpr size_t kSaveFixtureHeaderBytes = 30051;

std::vector<unsigned char> save_header_bytes(const SaveHeaderFixture& header);

// Section of the map-state list: the count, the names with their NULs and the
// automap length.
std::vector<unsigned char> save_map_list_section(const std::vector<std::string>& names,
                                                 int32_t automap_length);

// A header followed by the sections as given.
std::vector<unsigned char> save_file_bytes(const SaveHeaderFixture& header,
                                           const std::vector<unsigned char>& sections);
