/*
 * Builds the sample maps as fixtures, turns them into file bytes and enters them in the sample
 * archive. The bytes follow one order: header, map variables, local variables, floor and roof
 * squares by elevation, script section, object section. The objects of the sample maps come from
 * one shared table; a map builder sets its map number first, then place_sample_objects picks the
 * rows with that number, gives out object and script ids and makes the script bytes. TEST19 is
 * made last in this chain, by changing a finished TEST2 to the older layout.
 */
#include "writers/map_writer.h"

#include <algorithm>
#include <iterator>

#include "platform/files/byte_order.h"
#include "world/art.h"
#include "world/object.h"
#include "writers/adventure_art.h"
#include "writers/ai_sample.h"
#include "writers/dat_writer.h"
#include "writers/proto_writer.h"
#include "writers/script_sample.h"
#include "writers/story_sample.h"

namespace {

void put(std::vector<unsigned char>& out, int32_t value) {
    append_be32(out, static_cast<uint32_t>(value));
}

int32_t stored_flags(const MapFixture& map) {
    // Here -1 means "work the flags out", so -1 itself cannot be written as an override.
    if (map.flags_override != -1) return map.flags_override;
    // Bit 0 is taken from the fixture; the elevation bits are derived below, so other bits set in
    // map.flags are dropped.
    int32_t flags = map.flags & 0x1;
    for (int e = 0; e < 3; ++e) {
        // An elevation without squares sets its bit: 2, 4 or 8 for elevations 0, 1 and 2. With
        // squares on elevation 0 alone this adds 4 + 8 = 12. map_file_bytes writes no words for
        // such an elevation, so the bits have to agree with the body.
        if (map.squares[e].empty()) flags |= 2 << e;
    }
    return flags;
}

// Square number of column c, row r.
constexpr int square_at(int c, int r) {
    // Squares count 100 to a row, tiles 200 (tile_at), so the two numbers must not be mixed:
    // square_at(40, 46) is 4640.
    return c + 100 * r;
}

ObjectFixture scenery(int32_t id, int32_t tile, Pid pid, std::vector<int32_t> words) {
    ObjectFixture o;
    o.id = id;
    o.tile = tile;
    // Art index 0 is a default; door, lamp_post and ladder replace the art id after calling this.
    o.fid = art_fid_make(kArtScenery, 0, 0, 0, 0);
    o.pid = pid;
    o.kind_words = std::move(words);
    return o;
}

// Elevation, rotation and tile packed as the stairs and ladders keep them.
int32_t built_tile(int elevation, int rotation, int tile) {
    // The parts are not masked, so each must fit its own bits: the tile below bit 26, the rotation
    // 0 to 7. For example built_tile(1, 0, 20104) is 0x20000000 + 20104 = 536891016.
    return (elevation << 29) | (rotation << 26) | tile;
}

std::vector<unsigned char> bytes_of(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

}  // namespace

// Packs one square into a word: floor in bits 0 to 11, its flags in 12 to 15, roof in 16 to 27,
// its flags in 28 to 31. map_square(2, 1) gives 0x00010002 and map_square(2, 2, 0, 0x2) gives
// 0x20020002. Larger values are cut by the masks. The roof flags are shifted as unsigned because
// flag 0x8 lands in the sign bit.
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
    // The field is 16 bytes whatever the name's length: a short name is padded with zeros, a
    // longer one is cut and has no closing zero.
    for (size_t i = 0; i < map.name.size() && i < sizeof name; ++i) name[i] = map.name[i];
    out.insert(out.end(), name, name + sizeof name);
    put(out, map.entry_tile);
    put(out, map.entry_elevation);
    put(out, map.entry_rotation);
    // A count of -1 stands for the vector's size. Another value goes into the header as it is,
    // while map_file_bytes still writes the whole vector; the map variable count below works the
    // same way.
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

// Sorts the records by type and writes, for types 0 to 4 in turn, a record count followed by
// blocks of 16 slots. A type without records is just its zero count, so an empty list gives five
// zero words (20 bytes). Within a type the records keep their given order.
std::vector<unsigned char> map_script_section_bytes(const std::vector<MapScriptFixture>& records) {
    constexpr int kTypes = 5;
    constexpr int kBlock = 16;
    constexpr int kSlotWords = 16;
    std::vector<unsigned char> out;
    for (int type = 0; type < kTypes; ++type) {
        std::vector<MapScriptFixture> list;
        for (const MapScriptFixture& record : records) {
            // The type is the top byte of the script id, so 0x03000001 belongs to type 3. The
            // shift is unsigned to keep a negative id from giving a negative type; a record whose
            // type is above 4 matches no pass and is left out.
            if (static_cast<int>(static_cast<uint32_t>(record.sid) >> 24) == type) list.push_back(record);
        }
        put(out, static_cast<int32_t>(list.size()));
        // Blocks are written whole: 17 records make two, the second with one used slot and 15 zero
        // slots.
        for (size_t first = 0; first < list.size(); first += kBlock) {
            const size_t count = std::min(list.size() - first, static_cast<size_t>(kBlock));
            for (size_t slot = 0; slot < kBlock; ++slot) {
                if (slot >= count) {
                    // An unused slot takes 16 words in any type, while a used one takes 18 words
                    // in type 1 and 17 in type 2 because of the extra words below.
                    for (int w = 0; w < kSlotWords; ++w) put(out, 0);
                    continue;
                }
                const MapScriptFixture& r = list[first + slot];
                put(out, r.sid);
                put(out, 0);
                if (type == 1 || type == 2) put(out, r.tile_word);
                if (type == 1) put(out, r.radius);
                // Flags, list row, program link, owner, local base and count,
                // return value, running procedure, fixed parameter, action,
                // overrides and three reserved words.
                const int32_t rest[] = {0, r.list_index, 0, r.owner_id, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
                for (int32_t word : rest) put(out, word);
            }
            // The block's own number of used slots follows its slots, then a zero word; 17 records
            // give 16 after the first block and 1 after the second.
            put(out, static_cast<int32_t>(count));
            put(out, 0);
        }
    }
    return out;
}

std::vector<unsigned char> map_file_bytes(const MapFixture& map) {
    std::vector<unsigned char> out = map_header_bytes(map);
    for (int32_t v : map.map_vars) put(out, v);
    for (int32_t v : map.local_vars) put(out, v);
    for (const auto& squares : map.squares) {
        for (int32_t word : squares) put(out, word);
    }
    // The scripts are finished bytes already and are copied as they stand, so a fixture that
    // leaves them empty gets no type counts here at all.
    out.insert(out.end(), map.scripts.begin(), map.scripts.end());
    const std::vector<unsigned char> objects = object_section_bytes(map.objects);
    out.insert(out.end(), objects.begin(), objects.end());
    return out;
}

namespace {

// Tile of row r, column c of the 200 x 200 tile grid.
constexpr int32_t tile_at(int c, int r) {
    return c + 200 * r;
}

// Held items are made with tile -1, since they lie on no tile of their own.
ObjectFixture item(int32_t tile, Pid pid, int art, std::vector<int32_t> words) {
    ObjectFixture o;
    o.tile = tile;
    o.fid = art_fid_make(kArtItems, art, 0, 0, 0);
    o.pid = pid;
    o.kind_words = std::move(words);
    return o;
}

ObjectFixture critter(int32_t tile, Pid pid, int art, int rotation, int32_t hp,
                      int32_t team) {
    ObjectFixture o;
    o.tile = tile;
    o.rotation = rotation;
    // The rotation goes into the art id as well as the object's field; whoever turns a critter
    // later has to change both.
    o.fid = art_fid_make(kArtCritters, art, 0, 0, rotation);
    o.flags = OBJECT_LIGHT_THRU;
    o.pid = pid;
    o.kind_words = object_critter_words(hp, team, -1);
    return o;
}

// The critter fights on another AI packet.
ObjectFixture with_packet(ObjectFixture critter, int32_t packet) {
    // Index 5 depends on the word order of object_critter_words, so the argument must come from
    // critter() or have at least six words in that order.
    critter.kind_words[5] = packet;
    return critter;
}

// An exit grid on the tile that leads to map (-1: the world map), tile,
// elevation and rotation.
ObjectFixture exit_grid(int32_t tile, int32_t map, int32_t to_tile, int32_t elevation,
                        int32_t rotation) {
    ObjectFixture grid;
    grid.tile = tile;
    grid.fid = art_fid_make(kArtMisc, kAdventureArtExitGrid, 0, 0, 0);
    grid.flags = OBJECT_FLAT | OBJECT_NO_BLOCK;
    grid.pid = kPidExitGridFirst;
    grid.kind_words = {0, map, to_tile, elevation, rotation};
    return grid;
}

ObjectFixture holding(ObjectFixture holder,
                      std::vector<HeldObject> inventory) {
    holder.inventory = std::move(inventory);
    return holder;
}

// A shut door with its lock word.
ObjectFixture door(int32_t tile, int32_t lock) {
    // The id stays 0 until number_objects gives the real one; the same holds for the other objects
    // made by these helpers.
    ObjectFixture o = scenery(0, tile, kSampleDoorPid, {0, lock});
    o.fid = art_fid_make(kArtScenery, 1, 0, 0, 0);
    return o;
}

// The object with a script of the type on the row of scripts.lst; the
// script ids are given when the map is made.
ObjectFixture scripted(ObjectFixture object, int type, int row) {
    // Just the type is set here, in the top byte. number_objects reads it back and fills in the
    // low part, and it takes an id of -1 to mean that the object has no script.
    object.sid = type << 24;
    object.script_index = row;
    return object;
}

// A street lamp that lights the ground around it.
ObjectFixture lamp_post(int32_t tile) {
    ObjectFixture lamp = scenery(0, tile, kSampleLampPid, {0});
    lamp.fid = art_fid_make(kArtScenery, kAdventureArtLamp, 0, 0, 0);
    lamp.light_radius = 4;
    lamp.light_intensity = 0x10000;
    lamp.flags = OBJECT_LIGHTING | OBJECT_LIGHT_THRU;
    return lamp;
}

ObjectFixture ladder(int32_t tile, Pid pid, int32_t map, int32_t destination) {
    // The words are a leading 0, the target map and the packed destination from built_tile.
    // map_sample_test19 picks them by position, so a change of order here must be made there too.
    ObjectFixture o = scenery(0, tile, pid, {0, map, destination});
    o.fid = art_fid_make(kArtScenery, kAdventureArtLadder, 0, 0, 0);
    return o;
}

// Walls on the map's elevation 0 along rows north and south, columns first
// to last, with a gap in the south row at column gap.
void add_walls(std::vector<SampleMapObject>& rows, int32_t map, int first, int last, int north,
               int south, int gap, const char* what) {
    // Both end columns are included, and the east and west sides stay open. Columns 80 to 91 with
    // a gap at 86 give 12 walls in the north row and 11 in the south.
    for (int c = first; c <= last; ++c) {
        for (int r : {north, south}) {
            if (r == south && c == gap) continue;
            ObjectFixture wall;
            wall.tile = tile_at(c, r);
            wall.fid = art_fid_make(kArtWalls, 1, 0, 0, 0);
            wall.pid = kSampleWallPid;
            rows.push_back({map, 0, wall, what});
        }
    }
}

}  // namespace

// Makes a fresh table on each call, with object ids still unset. Row order matters: ids are given
// out in this order, so a row put in the middle shifts the ids of the later rows on the same map,
// and the script ids of later rows with the same script type.
std::vector<SampleMapObject> map_sample_objects() {
    const int32_t test = kMapSampleTestNumber;
    const int32_t test2 = kMapSampleTest2Number;
    std::vector<SampleMapObject> rows = {
        {test, 0, item(tile_at(103, 102), kSampleWeaponPid, kAdventureArtPistol, {0, 0, -1}),
         "a slug pistol on the ground beside the entry"},
        {test, 0,
         holding(item(tile_at(96, 97), kSampleContainerPid, kAdventureArtChest, {0}),
                 {{1, item(-1, kSampleKeyPid, kAdventureArtKey, {0, 77})},
                  {2, item(-1, kSampleDrugPid, kAdventureArtTonic, {0})},
                  {2, item(-1, kSampleAmmoPid, kAdventureArtRounds, {0, 12})}}),
         "a wicker chest holding the iron key, two tonics and two boxes of slug rounds"},
        {test, 0, critter(tile_at(107, 97), kSampleCritterPid + 1, 1, 4, 20, 1),
         "a dockhand standing about (team 1)"},
        {test, 0, lamp_post(tile_at(108, 104)), "a street lamp"},
        {test, 0,
         scripted(door(kMapSampleHouseDoorTile, kMapSampleLockedWord), kMapScriptTypeItem,
                  kScriptSampleHouseDoorRow),
         "the door in the building's south wall, locked; the iron key opens it"},
        {test, 0,
         scripted(holding(critter(kMapSamplePedlarTile, kSampleTraderPid, 1, 2, 25, 1),
                          {{3, item(-1, kSampleDrugPid, kAdventureArtTonic, {0})},
                           {kMapSamplePedlarMarks,
                            item(-1, kSampleMoneyPid, kAdventureArtMarks, {0, 1})}}),
                  kMapScriptTypeCritter, kScriptSamplePedlarRow),
         "Hesk the pedlar (team 1) with tonics and silver marks; he talks and trades"},
        {test, 0, item(tile_at(86, 86), kSampleArmorPid, kAdventureArtCoat, {0}),
         "a quilted coat inside the building"},
        {test, 0, ladder(tile_at(90, 84), kSampleLadderDownPid, test2,
                         built_tile(1, 0, kMapSampleEntryTile)),
         "a ladder inside the building down into the cellar of TEST2"},

        {test2, 0,
         holding(with_packet(critter(tile_at(104, 96), kSampleCritterPid + 1, 0, 4, 6, 2),
                             kAiSampleBrawlerPacket),
                 {{1, item(-1, kSampleAmmoPid, kAdventureArtRounds, {0, 12})}}),
         "a hostile dockhand (team 2) carrying slug rounds"},
        {test2, 0, ladder(tile_at(104, 100), kSampleLadderDownPid, test2,
                          built_tile(1, 0, tile_at(104, 100))),
         "a ladder down into the cellar"},
        {test2, 1, ladder(tile_at(104, 100), kSampleLadderUpPid, test2,
                          built_tile(0, 0, tile_at(104, 100))),
         "the ladder back up"},
        {test2, 1, lamp_post(tile_at(100, 101)), "a lamp in the cellar"},
    };

    // The building's walls along its north and south sides, a gap for the door.
    add_walls(rows, test, 80, 91, 80, 92, 86, "a wall of the building");
    // The roadside maps of the encounters and the places' entrance maps: a
    // way back to the world map.
    std::vector<int32_t> open_grounds(std::begin(kMapSampleRoadsideNumbers),
                                      std::end(kMapSampleRoadsideNumbers));
    // The places join the roadside maps here so that both get the same line of exit grids, at
    // column 92, rows 96 to 104.
    for (const SamplePlaceMap& place : kMapSamplePlaces) open_grounds.push_back(place.number);
    for (int32_t ground : open_grounds) {
        for (int r = 96; r <= 104; ++r) {
            rows.push_back({ground, 0, exit_grid(tile_at(92, r), -1, 0, 0, 0),
                            "the way back to the world map"});
        }
    }
    // The places: a walled yard north-east of the entry, its gate facing the
    // entry, and a lamp by the gate.
    for (const SamplePlaceMap& place : kMapSamplePlaces) {
        // The gap at column 107 is in the south row, 96; the north row, 90, is unbroken. That
        // makes 7 + 6 = 13 walls for a yard.
        add_walls(rows, place.number, 104, 110, 90, 96, 107, "a wall of the yard");
        rows.push_back({place.number, 0, lamp_post(tile_at(106, 98)), "a lamp by the yard's gate"});
    }
    // The ford-keeper belongs to the first entry of kMapSamplePlaces, so reordering that array
    // would move him to another map. He stands between the wall rows, in line with the gap at
    // column 107.
    rows.push_back({kMapSamplePlaces[0].number, 0,
                    critter(tile_at(107, 93), kSampleCritterPid + 1, 1, 2, 20, 1),
                    "the ford-keeper in Thornford's yard (team 1)"});
    for (int r = 98; r <= 102; ++r) {
        // The two rows added put these grids at rows 100 to 104, while the western ones below use
        // 98 to 102. They lead to TEST2's entry tile on elevation 0, facing rotation 2.
        rows.push_back({test, 0, exit_grid(tile_at(111, r + 2), test2, kMapSampleEntryTile, 0, 2),
                        "the way to TEST2"});
        rows.push_back({test, 0, exit_grid(tile_at(91, r), -1, 0, 0, 0),
                        "the way out to the world map"});
        rows.push_back({test2, 0, exit_grid(tile_at(94, r), -1, 0, 0, 0),
                        "the way out to the world map"});
    }
    for (SampleMapObject& row : story_sample_map_objects()) rows.push_back(std::move(row));
    return rows;
}

namespace {

// Gives the object and everything it holds ids from next on, and each one
// with a script the next script id of its type and a record.
void number_objects(ObjectFixture& object, int32_t& next, int32_t (&next_script)[5],
                    std::vector<MapScriptFixture>& records) {
    // A holder is numbered before its contents, and a stack takes one id whatever its count. In
    // TEST, counting from 100, the pistol gets 100, the chest 101, and the key, tonics and rounds
    // inside it 102 to 104. The id must be set before the script record below, which stores it as
    // the owner.
    object.id = next++;
    if (object.sid != -1) {
        const int type = static_cast<int>(static_cast<uint32_t>(object.sid) >> 24);
        // Each type counts from 0 on its own, so the first script of type 3 is 0x03000000 and the
        // next 0x03000001. The type indexes a five-entry array unchecked and must be 0 to 4.
        object.sid = (type << 24) | next_script[type]++;
        records.push_back({object.sid, object.script_index, object.id, -1, -1});
    }
    for (auto& entry : object.inventory) number_objects(entry.object, next, next_script, records);
}

// The rows of the map's number on its elevations, numbered from first_id,
// and the script section of those with scripts.
void place_sample_objects(MapFixture& map, int32_t first_id) {
    int32_t id = first_id;
    int32_t next_script[5] = {};
    std::vector<MapScriptFixture> records;
    for (SampleMapObject& row : map_sample_objects()) {
        // map.number has to be set by now, or no rows, or another map's, are chosen. The elevation
        // test keeps the index below within the map's three object lists.
        if (row.map != map.number || row.elevation < 0 || row.elevation > 2) continue;
        number_objects(row.object, id, next_script, records);
        // The copy is taken after numbering, so that the ids of held objects go into the map too.
        map.objects[row.elevation].push_back(row.object);
    }
    // Records from the three elevations share one section. The objects above are appended but the
    // scripts replaced, so this is meant to run once for a map.
    map.scripts = map_script_section_bytes(records);
}

}  // namespace

// Gives builders outside this unit the same placing step; the map's number must be set before the
// call.
void map_sample_place_objects(MapFixture& map, int32_t first_id) {
    place_sample_objects(map, first_id);
}

MapFixture map_sample_test() {
    MapFixture map;
    map.name = "TEST.MAP";
    map.number = kMapSampleTestNumber;
    map.entry_tile = kMapSampleEntryTile;
    map.entry_rotation = 0;
    map.map_vars = {0, 0, 0};
    // The map's header takes the script row plus one, whereas scripted() stores an object's row
    // unchanged.
    map.script_index = kScriptSampleStreetRow + 1;

    // Floors around the entry point; a building roof and a second roof beside
    // it that the first one's hiding fill does not enter.
    std::vector<int32_t> squares = map_empty_squares_words();
    for (int r = 36; r < 64; ++r) {
        for (int c = 36; c < 64; ++c) squares[square_at(c, r)] = map_square(2, 1);
    }
    for (int r = 40; r < 46; ++r) {
        for (int c = 40; c < 46; ++c) squares[square_at(c, r)] = map_square(2, 2);
        // Columns 46 to 49 have the same roof number as the building but roof flag 0x2, which is
        // the one difference that sets the second roof apart.
        for (int c = 46; c < 50; ++c) squares[square_at(c, r)] = map_square(2, 2, 0, 0x2);
    }
    map.squares[0] = squares;
    // Ids run from 100 here and from 300 in TEST2, so the two maps share none as long as TEST uses
    // at most 200.
    place_sample_objects(map, 100);
    return map;
}

MapFixture map_sample_test2() {
    MapFixture map;
    map.name = "TEST2.MAP";
    map.number = kMapSampleTest2Number;
    map.entry_tile = kMapSampleEntryTile;
    std::vector<int32_t> ground = map_empty_squares_words();
    std::vector<int32_t> cellar = map_empty_squares_words();
    for (int r = 44; r < 56; ++r) {
        for (int c = 44; c < 56; ++c) {
            ground[square_at(c, r)] = map_square(2, 1);
            // The cellar floor is a checkerboard of floors 1 and 2: square (44, 44) has the even
            // sum 88 and gets 1, its neighbour (45, 44) gets 2.
            cellar[square_at(c, r)] = map_square(1 + (c + r) % 2, 1);
        }
    }
    map.squares[0] = ground;
    map.squares[1] = cellar;
    place_sample_objects(map, 300);
    return map;
}

namespace {

// Open ground of the floor all about the entry point, with the map's rows.
MapFixture open_ground(const std::string& name, int32_t number, int floor, int32_t first_id) {
    MapFixture map;
    map.name = name;
    map.number = number;
    map.entry_tile = kMapSampleEntryTile;
    std::vector<int32_t> squares = map_empty_squares_words();
    for (int r = 38; r < 62; ++r) {
        for (int c = 38; c < 62; ++c) squares[square_at(c, r)] = map_square(floor, 1);
    }
    map.squares[0] = squares;
    // Comes after the number is set, because the rows are chosen by it. Maps made with the same
    // first_id reuse the same ids, so these are unique within a map but not across the roadside
    // maps or the places.
    place_sample_objects(map, first_id);
    return map;
}

}  // namespace

// The name is built from the number, 10 giving "WM010.MAP", which fits two-digit numbers. Map 12
// gets floor 1, the others floor 2.
MapFixture map_sample_roadside(int32_t number) {
    // Grass (meadow) or mud (fen) all about the start points.
    MapFixture map = open_ground("WM0" + std::to_string(number) + ".MAP", number,
                                 number == 12 ? 1 : 2, 500);
    map.script_index = kScriptSampleRoadsideRow + 1;
    return map;
}

MapFixture map_sample_place(const SamplePlaceMap& place) {
    // Unlike the roadside maps, a place gets no script row here.
    return open_ground(place.name, place.number, 2, 900);
}

MapFixture map_sample_test19() {
    // Keeps TEST2's number, objects and ids, since they were placed before the change. Setting the
    // version alone would not do: the ladder words must be cut to the older layout as well.
    MapFixture map = map_sample_test2();
    map.version = 19;
    map.name = "TEST19.MAP";
    for (auto& objects : map.objects) {
        for (ObjectFixture& object : objects) {
            if (object.pid == kSampleLadderDownPid || object.pid == kSampleLadderUpPid) {
                const std::vector<int32_t> words = object.kind_words;
                // Drops the target map: {0, map, destination} becomes {0, destination}. Each
                // ladder must still have its three words at this point.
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

// The entries pass functions, not bytes, so a map is built when its function is called.
SAMPLE_ARCHIVE_ENTRY("master.dat", "maps\\TEST.MAP", true,
                     [] { return map_file_bytes(map_sample_test()); });
SAMPLE_ARCHIVE_ENTRY("master.dat", "maps\\TEST.GAM", false,
                     [] { return bytes_of(map_sample_test_gam()); });
SAMPLE_ARCHIVE_ENTRY("master.dat", "maps\\TEST2.MAP", true,
                     [] { return map_file_bytes(map_sample_test2()); });
// The number given here picks the object rows and the map's inner name, so it has to match the
// file name and be listed in kMapSampleRoadsideNumbers to get its exits.
SAMPLE_ARCHIVE_ENTRY("master.dat", "maps\\WM010.MAP", true,
                     [] { return map_file_bytes(map_sample_roadside(10)); });
SAMPLE_ARCHIVE_ENTRY("master.dat", "maps\\WM011.MAP", true,
                     [] { return map_file_bytes(map_sample_roadside(11)); });
SAMPLE_ARCHIVE_ENTRY("master.dat", "maps\\WM012.MAP", true,
                     [] { return map_file_bytes(map_sample_roadside(12)); });
// File names are paired with places by array index, here and in the next two entries; a reordered
// kMapSamplePlaces would put maps under the wrong names.
SAMPLE_ARCHIVE_ENTRY("master.dat", "maps\\WM002.MAP", true,
                     [] { return map_file_bytes(map_sample_place(kMapSamplePlaces[0])); });
SAMPLE_ARCHIVE_ENTRY("master.dat", "maps\\WM022.MAP", true,
                     [] { return map_file_bytes(map_sample_place(kMapSamplePlaces[1])); });
SAMPLE_ARCHIVE_ENTRY("master.dat", "maps\\HOLLOW.MAP", true,
                     [] { return map_file_bytes(map_sample_place(kMapSamplePlaces[2])); });
// The older layout: version 19, whose ladders keep one word.
SAMPLE_ARCHIVE_ENTRY("master.dat", "maps\\TEST19.MAP", true,
                     [] { return map_file_bytes(map_sample_test19()); });
