#include "writers/map_writer.h"

#include "platform/files/byte_order.h"
#include "world/art.h"
#include "world/object.h"
#include "writers/dat_writer.h"
#include "writers/proto_writer.h"

namespace {

void put(std::vector<unsigned char>& out, int32_t value) {
    append_be32(out, static_cast<uint32_t>(value));
}

int32_t stored_flags(const MapFixture& map) {
    if (map.flags_override != -1) return map.flags_override;
    int32_t flags = map.flags & 0x1;
    for (int e = 0; e < 3; ++e) {
        if (map.squares[e].empty()) flags |= 2 << e;
    }
    return flags;
}

// Square number of column c, row r.
constexpr int square_at(int c, int r) {
    return c + 100 * r;
}

ObjectFixture scenery(int32_t id, int32_t tile, Pid pid, std::vector<int32_t> words) {
    ObjectFixture o;
    o.id = id;
    o.tile = tile;
    o.fid = art_fid_make(kArtScenery, 0, 0, 0, 0);
    o.pid = pid;
    o.kind_words = std::move(words);
    return o;
}

// Elevation, rotation and tile packed as the stairs and ladders keep them.
int32_t built_tile(int elevation, int rotation, int tile) {
    return (elevation << 29) | (rotation << 26) | tile;
}

std::vector<unsigned char> bytes_of(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

}  // namespace

int32_t map_square(int floor, int roof, int floor_flags, int roof_flags) {
    return (floor & 0xFFF) | ((floor_flags & 0xF) << 12) | ((roof & 0xFFF) << 16) |
           static_cast<int32_t>(static_cast<uint32_t>(roof_flags & 0xF) << 28);
}

std::vector<int32_t> map_empty_squares_words() {
    return std::vector<int32_t>(kMapFixtureSquares, kMapEmptySquare);
}

std::vector<unsigned char> map_header_bytes(const MapFixture& map) {
    std::vector<unsigned char> out;
    put(out, map.version);
    char name[16] = {};
    for (size_t i = 0; i < map.name.size() && i < sizeof name; ++i) name[i] = map.name[i];
    out.insert(out.end(), name, name + sizeof name);
    put(out, map.entry_tile);
    put(out, map.entry_elevation);
    put(out, map.entry_rotation);
    put(out, map.local_var_count == -1 ? static_cast<int32_t>(map.local_vars.size())
                                       : map.local_var_count);
    put(out, map.script_index);
    put(out, stored_flags(map));
    put(out, 1);
    put(out, map.map_var_count == -1 ? static_cast<int32_t>(map.map_vars.size())
                                     : map.map_var_count);
    put(out, map.number);
    put(out, map.time);
    for (int32_t word : map.reserved) put(out, word);
    return out;
}

std::vector<unsigned char> map_file_bytes(const MapFixture& map) {
    std::vector<unsigned char> out = map_header_bytes(map);
    for (int32_t v : map.map_vars) put(out, v);
    for (int32_t v : map.local_vars) put(out, v);
    for (const auto& squares : map.squares) {
        for (int32_t word : squares) put(out, word);
    }
    out.insert(out.end(), map.scripts.begin(), map.scripts.end());
    const std::vector<unsigned char> objects = object_section_bytes(map.objects);
    out.insert(out.end(), objects.begin(), objects.end());
    return out;
}

MapFixture map_sample_test() {
    MapFixture map;
    map.name = "TEST.MAP";
    map.number = kMapSampleTestNumber;
    map.entry_tile = 20100;
    map.entry_rotation = 2;
    map.map_vars = {0, 0, 0};

    // Floors around the entry point; a building roof and a second roof beside
    // it that the first one's hiding fill does not enter.
    std::vector<int32_t> squares = map_empty_squares_words();
    for (int r = 36; r < 64; ++r) {
        for (int c = 36; c < 64; ++c) squares[square_at(c, r)] = map_square(2, 1);
    }
    for (int r = 40; r < 46; ++r) {
        for (int c = 40; c < 46; ++c) squares[square_at(c, r)] = map_square(2, 2);
        for (int c = 46; c < 50; ++c) squares[square_at(c, r)] = map_square(2, 2, 0, 0x2);
    }
    map.squares[0] = squares;

    std::vector<ObjectFixture>& objects = map.objects[0];
    objects = object_sample_objects();
    int32_t id = 200;
    // The building's north wall.
    for (int column = 80; column < 92; ++column) {
        ObjectFixture wall;
        wall.id = id++;
        wall.tile = 80 * 200 + column;
        wall.fid = art_fid_make(kArtWalls, 1, 0, 0, 0);
        wall.pid = kSampleWallPid;
        objects.push_back(wall);
    }
    objects.push_back(scenery(id++, 92 * 200 + 86, kSampleDoorPid, {0, 0}));
    // A ladder down to the lower floor of TEST2.
    objects.push_back(scenery(id++, 20106, kSampleLadderDownPid,
                              {0, kMapSampleTest2Number, built_tile(1, 0, 20100)}));
    return map;
}

MapFixture map_sample_test2() {
    MapFixture map;
    map.name = "TEST2.MAP";
    map.number = kMapSampleTest2Number;
    map.entry_tile = 20100;
    std::vector<int32_t> ground = map_empty_squares_words();
    std::vector<int32_t> cellar = map_empty_squares_words();
    for (int r = 44; r < 56; ++r) {
        for (int c = 44; c < 56; ++c) {
            ground[square_at(c, r)] = map_square(2, 1);
            cellar[square_at(c, r)] = map_square(1 + (c + r) % 2, 1);
        }
    }
    map.squares[0] = ground;
    map.squares[1] = cellar;
    map.objects[0].push_back(
        scenery(300, 20104, kSampleLadderDownPid, {0, kMapSampleTest2Number, built_tile(1, 0, 20104)}));
    map.objects[1].push_back(
        scenery(301, 20104, kSampleLadderUpPid, {0, kMapSampleTest2Number, built_tile(0, 0, 20104)}));
    ObjectFixture lamp = scenery(302, 20300, kSampleLampPid, {0});
    lamp.light_radius = 4;
    lamp.light_intensity = 0x10000;
    lamp.flags = OBJECT_LIGHTING | OBJECT_LIGHT_THRU;
    map.objects[1].push_back(lamp);
    return map;
}

MapFixture map_sample_test19() {
    MapFixture map = map_sample_test2();
    map.version = 19;
    map.name = "TEST19.MAP";
    for (auto& objects : map.objects) {
        for (ObjectFixture& object : objects) {
            if (object.pid == kSampleLadderDownPid || object.pid == kSampleLadderUpPid) {
                const std::vector<int32_t> words = object.kind_words;
                object.kind_words = {words[0], words[2]};
            }
        }
    }
    return map;
}

std::string map_sample_test_gam() {
    return "// Map variables of the sample map TEST.\r\n"
           "\r\n"
           "MAP_GLOBAL_VARS:\r\n"
           "MVAR_DOOR_OPENED      :=0;   // (0)\r\n"
           "MVAR_LAMP_LIT         :=1;   // (1)\r\n"
           "MVAR_VISITS           :=0;   // (2)\r\n"
           "MVAR_STORE_COINS      :=40;  // (3)\r\n";
}

SAMPLE_ARCHIVE_ENTRY("master.dat", "maps\\TEST.MAP", true,
                     [] { return map_file_bytes(map_sample_test()); });
SAMPLE_ARCHIVE_ENTRY("master.dat", "maps\\TEST.GAM", false,
                     [] { return bytes_of(map_sample_test_gam()); });
SAMPLE_ARCHIVE_ENTRY("master.dat", "maps\\TEST2.MAP", true,
                     [] { return map_file_bytes(map_sample_test2()); });
// The older layout: version 19, whose ladders keep one word.
SAMPLE_ARCHIVE_ENTRY("master.dat", "maps\\TEST19.MAP", true,
                     [] { return map_file_bytes(map_sample_test19()); });
