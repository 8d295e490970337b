// Writer of map files (fresh maps and saved map states) for tests, fuzz seeds,
// benchmarks and the sample data set. The layout is written here field by
// field on its own, apart from the engine's map writer: the 236-byte header,
// the map variables, the local variables, the squares of every stored
// elevation, the script section and the objects section.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "writers/object_writer.h"

constexpr int kMapFixtureSquares = 10000;
// A square word with floor index 1 and roof index 1: nothing drawn.
constexpr int32_t kMapEmptySquare = (1 << 16) | 1;

// A square word from its parts.
int32_t map_square(int floor, int roof, int floor_flags = 0, int roof_flags = 0);

struct MapFixture {
    int32_t version = 20;
    std::string name = "TEST.MAP";  // up to 16 bytes are written, zero-padded
    int32_t entry_tile = 20100;
    int32_t entry_elevation = 0;
    int32_t entry_rotation = 0;
    int32_t script_index = 0;  // scripts.lst line + 1; 0: no map script
    // Bit 0 (saved state) is written as given; bits 1-3 follow from which
    // elevations hold squares below, unless flags_override is not -1.
    int32_t flags = 0;
    int32_t flags_override = -1;
    int32_t number = 0;
    int32_t time = 0;
    std::array<int32_t, 44> reserved{};
    // -1: the number of entries given.
    int32_t map_var_count = -1;
    int32_t local_var_count = -1;
    std::vector<int32_t> map_vars;
    std::vector<int32_t> local_vars;
    // Squares per elevation: 10000 words, or empty for an elevation stored
    // without squares.
    std::array<std::vector<int32_t>, 3> squares;
    // The script section as bytes (default: five empty script lists).
    std::vector<unsigned char> scripts = std::vector<unsigned char>(20, 0);
    std::vector<ObjectFixture> objects[3];
};

// The 236 header bytes.
std::vector<unsigned char> map_header_bytes(const MapFixture& map);
// The whole file.
std::vector<unsigned char> map_file_bytes(const MapFixture& map);

// One record of a map's script section: its id (type in the top byte), its
// row of scripts.lst, the id of the object it belongs to and, for spatial
// and timed scripts, the tile word (and a spatial script's radius).
struct MapScriptFixture {
    int32_t sid;
    int32_t list_index;
    int32_t owner_id;
    int32_t tile_word;
    int32_t radius;
};
constexpr int kMapScriptTypeItem = 3;
constexpr int kMapScriptTypeCritter = 4;
// The script section of the records: five lists by type, blocks of 16 slots.
std::vector<unsigned char> map_script_section_bytes(const std::vector<MapScriptFixture>& records);
// The lock bit of a door's or container's lock word.
constexpr int32_t kMapSampleLockedWord = 0x02000000;
// 10000 empty square words.
std::vector<int32_t> map_empty_squares_words();

// The sample maps: TEST.MAP (one elevation: floors, a roofed building beside
// a second roof with walls, a door locked with the key (its script in
// scripts.lst), a coat and a ladder, a street lamp, a critter, the talking
// pedlar, a pistol, a chest with a key and tonics, exit grids to TEST2 and
// the world map) and TEST2.MAP (two elevations joined by ladders, a hostile
// critter carrying rounds, exit grids to the world map). Their map numbers
// are their lines of the world map's table.
constexpr int32_t kMapSampleTestNumber = 0;
constexpr int32_t kMapSampleTest2Number = 1;
constexpr int32_t kMapSampleEntryTile = 20100;
// Where the pedlar stands on TEST.MAP, the locked door of the house, and the
// silver marks in the pedlar's purse.
constexpr int32_t kMapSamplePedlarTile = 103 + 200 * 96;
constexpr int32_t kMapSampleHouseDoorTile = 86 + 200 * 92;
constexpr int32_t kMapSamplePedlarMarks = 40;
MapFixture map_sample_test();
// The content of the sample maps, one row per top-level object: the map's
// number, the elevation, the object (its id is given when the map is made:
// rows in order, each object before what it holds; an object with a script
// gets the next script id of its type and a record in the map's script
// section) and what it is for.
// Other parts of the game add their objects here.
struct SampleMapObject {
    int32_t map;
    int elevation;
    ObjectFixture object;
    const char* what;
};
std::vector<SampleMapObject> map_sample_objects();
// Puts the rows of the map's number into it (ids from first_id on) with the
// script section of those that have scripts.
void map_sample_place_objects(MapFixture& map, int32_t first_id);
MapFixture map_sample_test2();
// The roadside maps of the world map's random encounters ("WM010.MAP" ..
// "WM012.MAP", map numbers 10-12): open ground around the start points, the
// roadside map script, exit grids back to the world map.
constexpr int32_t kMapSampleRoadsideNumbers[] = {10, 11, 12};
MapFixture map_sample_roadside(int32_t number);
// The entrance maps of places on the world map: Thornford (map 2, where the
// hermit also waits by the road), Thornstead (map 22) and the hollow where the
// car is kept (map 149). Open ground around the entry point, a walled yard
// with a lamp at its gate (and in Thornford the ford-keeper), exit grids back
// to the world map on column 92, rows 96-104.
struct SamplePlaceMap {
    int32_t number;
    const char* name;
};
constexpr SamplePlaceMap kMapSamplePlaces[] = {
    {2, "WM002.MAP"}, {22, "WM022.MAP"}, {149, "HOLLOW.MAP"}};
MapFixture map_sample_place(const SamplePlaceMap& place);
// TEST2 in the older layout: version 19, whose ladders keep one kind word.
MapFixture map_sample_test19();
// The text of TEST.GAM: the map variables of a fresh TEST.MAP.
std::string map_sample_test_gam();
