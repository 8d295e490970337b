/*
 * Builds saved-game bytes in memory from a fixture. The header is a zeroed block of fixed size
 * with each field stored at a fixed offset, numbers big-endian; section bytes are made separately
 * and joined on behind it.
 */
#include "writers/save_writer.h"

#include <algorithm>
#include <cstring>

#include "platform/files/byte_order.h"

namespace {

// Cuts text longer than size and adds no NUL: shorter text is padded by the zeros already in out,
// while text that fills its field has no terminator. The field must lie inside out.
void put_text(std::vector<unsigned char>& out, size_t at, const std::string& text, size_t size) {
    std::copy_n(text.begin(), std::min(text.size(), size), out.begin() + static_cast<long>(at));
}

}  // namespace

std::vector<unsigned char> save_header_bytes(const SaveHeaderFixture& header) {
    std::vector<unsigned char> out(kSaveFixtureHeaderBytes, 0);
    put_text(out, 0, header.signature, 24);
    store_be16(out.data() + 24, static_cast<uint16_t>(header.major));
    store_be16(out.data() + 26, static_cast<uint16_t>(header.minor));
    out[28] = static_cast<unsigned char>(header.letter);
    put_text(out, 29, header.player_name, 32);
    put_text(out, 61, header.comment, 30);
    store_be16(out.data() + 91, static_cast<uint16_t>(header.real_day));
    store_be16(out.data() + 93, static_cast<uint16_t>(header.real_month));
    store_be16(out.data() + 95, static_cast<uint16_t>(header.real_year));
    store_be32(out.data() + 97, static_cast<uint32_t>(header.real_time));
    // The game date is stored month first, the real date above day first.
    store_be16(out.data() + 101, static_cast<uint16_t>(header.game_month));
    store_be16(out.data() + 103, static_cast<uint16_t>(header.game_day));
    store_be16(out.data() + 105, static_cast<uint16_t>(header.game_year));
    store_be32(out.data() + 107, header.game_ticks);
    store_be16(out.data() + 111, static_cast<uint16_t>(header.elevation));
    store_be16(out.data() + 113, static_cast<uint16_t>(header.map));
    put_text(out, 115, header.map_file, 16);
    // The picture is 224 * 133 = 29792 bytes at 131, so it ends at 29923 and the last 128 bytes of
    // the header stay zero.
    std::fill(out.begin() + 131, out.begin() + 131 + 224 * 133, header.thumbnail_fill);
    return out;
}

// One name "A.sav" gives 4 + 6 + 4 = 14 bytes; an empty list gives just the two words, 8 bytes.
std::vector<unsigned char> save_map_list_section(const std::vector<std::string>& names,
                                                 int32_t automap_length) {
    std::vector<unsigned char> out;
    append_be32(out, static_cast<uint32_t>(names.size()));
    for (const std::string& name : names) {
        out.insert(out.end(), name.begin(), name.end());
        out.push_back(0);
    }
    append_be32(out, static_cast<uint32_t>(automap_length));
    return out;
}

std::vector<unsigned char> save_file_bytes(const SaveHeaderFixture& header,
                                           const std::vector<unsigned char>& sections) {
    // Sections start right at byte 30051, with no padding or length word between.
    std::vector<unsigned char> out = save_header_bytes(header);
    out.insert(out.end(), sections.begin(), sections.end());
    return out;
}
