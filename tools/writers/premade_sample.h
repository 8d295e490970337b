// Premade characters: the character file (".gcd", 432 bytes of big-endian
// 32-bit words) and the sample set of three premades, their biographies
// (".bio") and the default player file "premade\player.gcd".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int kPremadeFileSize = 432;

struct PremadeCharacter {
    int32_t critter_flags = 0;
    int32_t base_stats[35] = {};
    int32_t bonus_stats[35] = {};
    int32_t skill_ranks[18] = {};
    int32_t body_type = 0;
    int32_t experience = 0;
    int32_t kill_type = 0;
    int32_t damage_type = 0;
    std::string name;  // at most 32 bytes are written, NUL-padded
    int32_t tags[4] = {-1, -1, -1, -1};
    int32_t traits[2] = {-1, -1};
    int32_t unspent_points = 0;
};

// A character with the seven primary stats given, age and sex, and every
// other word at its default.
PremadeCharacter premade_character(const std::string& name, const int (&primary)[7], int age,
                                   int sex);

// The file's bytes.
std::vector<unsigned char> premade_file_bytes(const PremadeCharacter& character);

struct PremadeSample {
    std::string path;  // without extension, '\' between folders
    PremadeCharacter character;
    std::string bio;  // empty: no ".bio" file
};

// "premade\combat", "premade\stealth", "premade\diplomat" (in the selector's
// order; the stealth one has two tags and one trait, the diplomat's biography
// runs past the panel) and "premade\player".
const std::vector<PremadeSample>& premade_samples();
