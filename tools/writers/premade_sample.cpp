/*
 * Builds the sample premade characters and adds their character and biography files to the sample
 * archive. A fixed table holds the four samples, made once at start-up from short argument lists,
 * with biographies already broken to the panel's width. The archive entries at the end pick
 * samples by their index in that table and turn them into bytes on demand.
 */
#include "writers/premade_sample.h"

#include <algorithm>
#include <cstring>

#include "platform/files/byte_order.h"
#include "writers/dat_writer.h"

PremadeCharacter premade_character(const std::string& name, const int (&primary)[7], int age,
                                   int sex) {
    PremadeCharacter c;
    c.name = name;
    std::copy(std::begin(primary), std::end(primary), c.base_stats);
    // The primary stats fill indexes 0 to 6; age and sex are the last two of the 35. The stats
    // between them stay zero.
    c.base_stats[33] = age;
    c.base_stats[34] = sex;
    return c;
}

std::vector<unsigned char> premade_file_bytes(const PremadeCharacter& c) {
    std::vector<uint8_t> out;
    out.reserve(kPremadeFileSize);
    // The order here is the file layout: 4 + 140 + 140 + 72 + 16 bytes put the name at offset 372,
    // and 32 + 16 + 8 + 4 more make 432.
    append_be32(out, static_cast<uint32_t>(c.critter_flags));
    for (int32_t v : c.base_stats) append_be32(out, static_cast<uint32_t>(v));
    for (int32_t v : c.bonus_stats) append_be32(out, static_cast<uint32_t>(v));
    for (int32_t v : c.skill_ranks) append_be32(out, static_cast<uint32_t>(v));
    for (int32_t v : {c.body_type, c.experience, c.kill_type, c.damage_type}) {
        append_be32(out, static_cast<uint32_t>(v));
    }
    char name[32] = {};
    // A shorter name is padded with zeros from the array. One of 32 bytes or more fills the field
    // and leaves no NUL.
    std::memcpy(name, c.name.data(), std::min(c.name.size(), sizeof name));
    out.insert(out.end(), name, name + sizeof name);
    for (int32_t v : c.tags) append_be32(out, static_cast<uint32_t>(v));
    for (int32_t v : c.traits) append_be32(out, static_cast<uint32_t>(v));
    append_be32(out, static_cast<uint32_t>(c.unspent_points));
    return out;
}

namespace {

PremadeSample make(const char* path, const char* name, const int (&primary)[7], int age, int sex,
                   std::initializer_list<int> tags, std::initializer_list<int> traits,
                   std::string bio, int32_t unspent_points = 0) {
    PremadeSample sample{path, premade_character(name, primary, age, sex), std::move(bio)};
    sample.character.unspent_points = unspent_points;
    // The lists must not exceed four tags and two traits, the sizes of the arrays. A shorter list
    // leaves the remaining slots at -1.
    std::copy(tags.begin(), tags.end(), sample.character.tags);
    std::copy(traits.begin(), traits.end(), sample.character.traits);
    return sample;
}

// Breaks every line of a biography at blanks into lines of at most 26
// characters: 156 pixels in the selector's font, inside the 162 between the
// biography's left edge and the right edge of the panel the selector clears
// between characters.
std::string wrapped(const std::string& text) {
    constexpr size_t kLine = 26;
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        while (line.size() > kLine) {
            // A blank at index 26 counts, since the 26 characters before it still fit. "Garrow
            // Teck hauled stone at the Brannock ford" is cut at index 24, and "at the" starts the
            // next line.
            size_t cut = line.rfind(' ', kLine);
            // Without a usable blank the line is cut hard at 26. Taking a cut at 0 would leave the
            // line as long as before and the loop would not end.
            if (cut == std::string::npos || cut == 0) cut = kLine;
            out += line.substr(0, cut) + "\r\n";
            line = line.substr(cut < line.size() && line[cut] == ' ' ? cut + 1 : cut);
        }
        out += line + "\r\n";
        // Stepping over the line break also ends the loop when the last line has none. Empty lines
        // come out as empty lines, and an empty text stays empty.
        start = end + 2;
    }
    return out;
}

std::string long_bio() {
    std::string bio =
        "Odo Marrant kept the toll book at Thornford bridge for eleven years.\r\n"
        "He can talk a drover out of a fight and a trader out of his last coin,\r\n"
        "and he remembers every face that ever crossed without paying.\r\n"
        "\r\n";
    const char* const verses[] = {
        "When the river rose he carried the book up the hill.",
        "When the river fell he walked it back down again.",
        "He wrote the names of the drowned in the margins.",
        "He wrote the names of the lucky on the cover.",
    };
    // Eight rounds of four verses, each too long for one line, give at least 64 lines.
    for (int n = 0; n < 8; ++n) {
        for (const char* verse : verses) bio += std::string(verse) + "\r\n";
    }
    bio += "The last line of this long story never fits on the panel.\r\n";
    return wrapped(bio);
}

const std::vector<PremadeSample> kSamples = {
    make("premade\\combat", "Garrow Teck", {8, 6, 8, 3, 4, 7, 4}, 31, 0, {3, 4, 1, -1}, {6, 8},
         wrapped("Garrow Teck hauled stone at the Brannock ford until the bandits came.\r\n"
                 "He kept the hammer.\r\n"
                 "Slow to talk, quick to swing, he walks the valley roads\r\n"
                 "looking for the ones who burned the ferry.\r\n")),
    make("premade\\stealth", "Sella Wisp", {4, 8, 5, 5, 6, 9, 3}, 22, 1, {8, 10, -1, -1}, {13, -1},
         wrapped("Sella Wisp grew up in the lofts above the Thornwick market.\r\n"
                 "Nobody ever saw her come in, and nobody missed what she took out.\r\n")),
    make("premade\\diplomat", "Odo Marrant", {4, 5, 5, 9, 8, 4, 5}, 46, 0, {14, 15, 12, -1},
         {10, 12}, long_bio()),
    // The default player file starts every new character: it leaves the
    // character editor five points to spend.
    make("premade\\player", "Drifter", {5, 5, 5, 5, 5, 5, 5}, 25, 0, {6, 9, 17, -1}, {4, 15}, "", 5),
};

std::vector<unsigned char> bytes_of(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

// There is no range check: n must be 0 to 3, in the order of kSamples. Reordering that table
// changes which character each archive entry below holds.
const PremadeSample& sample(int n) {
    return kSamples[static_cast<size_t>(n)];
}

}  // namespace

const std::vector<PremadeSample>& premade_samples() {
    return kSamples;
}

SAMPLE_ARCHIVE_ENTRY("master.dat", "premade\\combat.gcd", false,
                     [] { return premade_file_bytes(sample(0).character); });
SAMPLE_ARCHIVE_ENTRY("master.dat", "premade\\combat.bio", true,
                     [] { return bytes_of(sample(0).bio); });
SAMPLE_ARCHIVE_ENTRY("master.dat", "premade\\stealth.gcd", false,
                     [] { return premade_file_bytes(sample(1).character); });
SAMPLE_ARCHIVE_ENTRY("master.dat", "premade\\stealth.bio", true,
                     [] { return bytes_of(sample(1).bio); });
SAMPLE_ARCHIVE_ENTRY("master.dat", "premade\\diplomat.gcd", false,
                     [] { return premade_file_bytes(sample(2).character); });
SAMPLE_ARCHIVE_ENTRY("master.dat", "premade\\diplomat.bio", true,
                     [] { return bytes_of(sample(2).bio); });
// The player file has no biography entry to go with it, as its bio is empty.
SAMPLE_ARCHIVE_ENTRY("master.dat", "premade\\player.gcd", false,
                     [] { return premade_file_bytes(sample(3).character); });
