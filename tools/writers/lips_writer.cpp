/*
 * Lays a lip-sync fixture out as file bytes: a big-endian header whose shape depends on the
 * version, then the raw phoneme bytes, then a type and position pair for each marker.
 */
#include "writers/lips_writer.h"

#include "platform/files/byte_order.h"

namespace {

void put_text(std::vector<uint8_t>& out, const std::string& text, size_t size) {
    // Text longer than the field is cut and gets no closing zero; shorter text is padded, so "ACM"
    // in four bytes ends in one zero.
    for (size_t i = 0; i < size; ++i) out.push_back(i < text.size() ? uint8_t(text[i]) : 0);
}

}  // namespace

std::vector<uint8_t> lips_file_bytes(const LipsFixture& lips) {
    // An override changes the header word alone: the body below still follows the vectors, so the
    // two can disagree.
    const int32_t phonemes =
        lips.phoneme_count != kLipsUseSizes ? lips.phoneme_count : int32_t(lips.phonemes.size());
    const int32_t markers =
        lips.marker_count != kLipsUseSizes ? lips.marker_count : int32_t(lips.markers.size());
    std::vector<uint8_t> out;
    if (lips.version == 1) {
        // The record's first twenty words; the pointers are written as 0.
        const int32_t words[20] = {1, 0, lips.flags, 0, 0, 0, 0, lips.sound_length, 0, phonemes,
                                   0, markers, 0, 0, 0, 0, 0, 0, 0, 0};
        for (int32_t word : words) append_be32(out, uint32_t(word));
        put_text(out, lips.name, 8);
        put_text(out, "ACM", 4);
        put_text(out, "TXT", 4);
        put_text(out, "LIP", 4);
        put_text(out, lips.file_name, 260);
    } else {
        // Any version but 1 takes this layout, which leaves out file_name.
        const int32_t words[8] = {lips.version, 0, lips.flags, 0, lips.sound_length, phonemes, 0,
                                  markers};
        for (int32_t word : words) append_be32(out, uint32_t(word));
        put_text(out, lips.name, 8);
        put_text(out, "ACM", 4);
    }
    out.insert(out.end(), lips.phonemes.begin(), lips.phonemes.end());
    for (const LipsFixtureMarker& marker : lips.markers) {
        append_be32(out, uint32_t(marker.type));
        append_be32(out, uint32_t(marker.position));
    }
    return out;
}
