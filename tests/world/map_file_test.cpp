// The map file: the header layout against hand-typed bytes, round trips of
// variables, squares and elevations, malformed files (each one leaves an
// empty map), saved states written through a temporary file, and the
// variables file of a fresh map.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/files/byte_order.h"
#include "platform/files/db.h"
#include "script/scripts.h"
#include "support/debug_capture.h"
#include "support/file_size_limit.h"
#include "support/map_world.h"
#include "world/map.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/tile.h"
#include "world/tile_draw.h"
#include "writers/map_writer.h"
#include "writers/proto_writer.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes words(std::initializer_list<uint32_t> values) {
    Bytes out;
    for (uint32_t v : values) append_be32(out, v);
    return out;
}

// A map with squares on the given elevations: floor 2 on one square of each.
MapFixture map_with(std::initializer_list<int> elevations) {
    MapFixture map;
    map.name = "ROUND.MAP";
    map.number = -1;  // no world map table: a map of none of its entries
    for (int e : elevations) {
        map.squares[e] = map_empty_squares_words();
        map.squares[e][4242] = map_square(2, 3);
    }
    return map;
}

// The offset of the first differing byte (-1 when equal).
long first_difference(const Bytes& a, const Bytes& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i] != b[i]) return static_cast<long>(i);
    }
    return a.size() == b.size() ? -1 : static_cast<long>(std::min(a.size(), b.size()));
}

void expect_empty_map() {
    EXPECT_STREQ(map_header()->name, "");
    EXPECT_EQ(map_var_count(), 0);
    EXPECT_EQ(map_local_var_count(), 0);
    EXPECT_EQ(map_elevation, 0);
    ASSERT_NE(obj_dude, nullptr);
    EXPECT_EQ(obj_dude->tile, kMapDefaultTile);
    EXPECT_EQ(tile_squares(0)[5050], kMapEmptySquare);
}

TEST(MapFile, HeaderLayoutAndTheSmallestMap) {
    MapWorld w;
    ASSERT_TRUE(w.ok());
    MapHeader& h = *map_header();
    std::snprintf(h.name, sizeof h.name, "LAYOUT.MAP");
    h.version = 20;
    h.entry_tile = 0x1234;
    h.entry_elevation = 1;
    h.entry_rotation = 5;
    h.script_index = 7;
    h.flags = kMapSavedState;
    h.number = 9;
    h.time = 0x01020304;
    h.reserved[0] = 0x55;
    h.reserved[43] = -2;
    tile_squares(0)[0] = map_square(2, 1);
    ASSERT_EQ(map_vars_alloc(2), 0);
    map_var_set(1, 0x77);

    const Bytes file = w.written();
    ASSERT_EQ(file.size(), 40272u + 8u);
    Bytes golden = words({20});
    const char name[16] = {'L', 'A', 'Y', 'O', 'U', 'T', '.', 'M', 'A', 'P'};
    golden.insert(golden.end(), name, name + 16);
    const Bytes rest = words({0x1234, 1, 5, 0 /*locals*/, 7, 0x0D /*saved, no 1 and 2*/, 1, 2 /*map vars*/,
                              9, 0x01020304, 0x55});
    golden.insert(golden.end(), rest.begin(), rest.end());
    golden.resize(232, 0);
    const Bytes last = words({0xFFFFFFFE});
    golden.insert(golden.end(), last.begin(), last.end());
    ASSERT_EQ(golden.size(), 236u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 236), golden);
    EXPECT_EQ(Bytes(file.begin() + 236, file.begin() + 244), words({0, 0x77}));

    // Without variables: header, one elevation, five empty script lists and
    // the four counts of the objects section.
    map_vars_alloc(0);
    h.flags = 0;
    const Bytes smallest = w.written();
    EXPECT_EQ(smallest.size(), 40272u);
    EXPECT_EQ(load_be32(smallest.data() + 40), 0x0Cu);
}

TEST(MapFile, RoundTrips) {
    MapWorld w;
    ASSERT_TRUE(w.ok());
    struct Case {
        const char* what;
        MapFixture map;
    };
    std::vector<Case> cases;
    cases.push_back({"elevation 0", map_with({0})});
    cases.push_back({"elevations 0 and 2", map_with({0, 2})});
    cases.push_back({"no elevation", map_with({})});
    Case vars{"three variables of each kind", map_with({1})};
    vars.map.map_vars = {1, -2, 3};
    vars.map.local_vars = {7, 8, 9};
    cases.push_back(vars);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w.write_map("ROUND.MAP", c.map);
        ASSERT_EQ(w.read_map("ROUND.MAP"), 0);
        EXPECT_EQ(map_var_count(), static_cast<int32_t>(c.map.map_vars.size()));
        EXPECT_EQ(first_difference(w.written(), map_file_bytes(c.map)), -1);
    }

    // A saved state's hidden-roof marks are gone after reading it; the
    // barrier bit stays.
    MapFixture roofs = map_with({0});
    roofs.flags = kMapSavedState;
    roofs.squares[0][10] = map_square(2, 3, 0, 0x1);
    roofs.squares[0][11] = map_square(2, 3, 0, 0x3);
    w.write_map("ROUND.MAP", roofs);
    ASSERT_EQ(w.read_map("ROUND.MAP"), 0);
    EXPECT_EQ(tile_squares(0)[10], map_square(2, 3));
    EXPECT_EQ(tile_squares(0)[11], map_square(2, 3, 0, 0x2));

    // Negative counts read as none.
    MapFixture negative = map_with({0});
    negative.map_var_count = -4;
    negative.local_var_count = -1;
    w.write_map("ROUND.MAP", negative);
    ASSERT_EQ(w.read_map("ROUND.MAP"), 0);
    EXPECT_EQ(map_var_count(), 0);
    EXPECT_EQ(map_local_var_count(), 0);

    // The older version reads; it is written back as the current one.
    MapFixture old = map_with({0});
    old.version = 19;
    w.write_map("ROUND.MAP", old);
    ASSERT_EQ(w.read_map("ROUND.MAP"), 0);
    old.version = 20;
    EXPECT_EQ(first_difference(w.written(), map_file_bytes(old)), -1);
}

TEST(MapFile, MalformedMapsLeaveAnEmptyMap) {
    MapWorld w;
    ASSERT_TRUE(w.ok());
    MapFixture good = map_with({0});
    good.map_vars = {1, 2};
    good.local_vars = {3};
    const Bytes whole = map_file_bytes(good);
    auto cut = [&](size_t n) { return Bytes(whole.begin(), whole.begin() + static_cast<long>(n)); };
    auto with = [](MapFixture map, auto change) {
        change(map);
        return map_file_bytes(map);
    };
    struct Case {
        const char* what;
        Bytes bytes;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"version 18", with(good, [](MapFixture& m) { m.version = 18; }), "Invalid map version"},
        {"cut in the header", cut(100), "Error reading header"},
        {"cut in the map variables", cut(240), "Error loading global vars"},
        {"cut in the local variables", cut(244), "Error loading local vars"},
        {"cut in the squares", cut(248 + 20000), "Error loading local vars"},
        {"cut in the scripts", cut(248 + 40000 + 8), "Error reading scripts"},
        {"cut in the objects", cut(whole.size() - 2), "Error reading objects"},
        {"huge map variable count",
         with(good, [](MapFixture& m) { m.map_var_count = 0x7FFFFFFF; }), "Error loading global vars"},
        {"local count past the end",
         with(good, [](MapFixture& m) { m.local_var_count = 20000; }), "Error loading local vars"},
        {"entry elevation -1", with(good, [](MapFixture& m) { m.entry_elevation = -1; }),
         "Error setting map elevation"},
        {"entry elevation 3", with(good, [](MapFixture& m) { m.entry_elevation = 3; }),
         "Error setting map elevation"},
        {"entry tile off the grid", with(good, [](MapFixture& m) { m.entry_tile = 40000; }),
         "Error setting tile center"},
        {"unterminated name", with(good, [](MapFixture& m) { m.name = "ABCDEFGHIJKL.MAP"; }),
         "Error reading header"},
        {"unsafe name", with(good, [](MapFixture& m) { m.name = "..\\..\\X.MAP"; }),
         "Error reading header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        map_set_elevation(1);
        map_vars_alloc(5);
        w.write_map("BAD.MAP", c.bytes);
        DebugCapture log;
        EXPECT_EQ(w.read_map("BAD.MAP"), -1);
        EXPECT_TRUE(log.contains(std::string(c.reason) + " while loading map.")) << log.text();
        expect_empty_map();
    }
    DebugCapture log;
    EXPECT_EQ(map_read_file(nullptr), -1);
    EXPECT_TRUE(log.contains("Invalid file handle while loading map."));
}

// On a fresh map the critters kept through the load forget who hit them,
// unless a combat id is still to be resolved; a saved map and a load that
// fails in its objects leave them as they were.
TEST(MapFile, KeptCrittersForgetWhoHitThemOnFreshMaps) {
    MapWorld w;
    ASSERT_TRUE(w.ok());
    Object* kept = nullptr;
    ASSERT_EQ(obj_create(&kept, art_fid_make(kArtCritters, 0, 0, 0, 0), kSampleCritterPid), 0);
    kept->flags |= OBJECT_NO_REMOVE;
    ASSERT_EQ(obj_move_to_tile(kept, 20300, 0, nullptr), 0);
    MapFixture saved = map_with({0});
    saved.flags = kMapSavedState;
    const Bytes fresh = map_file_bytes(map_with({0}));
    struct Case {
        const char* what;
        Bytes bytes;
        int32_t pending;
        bool forgets;
    };
    const Case cases[] = {
        {"fresh", fresh, -1, true},
        {"fresh, a combat id to resolve", fresh, 7, false},
        {"saved", map_file_bytes(saved), -1, false},
        {"fresh, cut in the objects", Bytes(fresh.begin(), fresh.end() - 2), -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Any object will do: only the pointer is kept.
        kept->data.critter.who_hit_me = obj_dude;
        kept->data.critter.who_hit_me_pending = c.pending;
        w.write_map("HIT.MAP", c.bytes);
        w.read_map("HIT.MAP");
        EXPECT_EQ(kept->data.critter.who_hit_me == nullptr, c.forgets);
    }
    kept->flags &= ~OBJECT_NO_REMOVE;
    obj_destroy(kept, nullptr);
}

// A map entered on elevation 2 while the player still stands where the last
// map left it: every roof of the elevations the player is not on stays shown,
// and the roof over the entry tile on elevation 2 is hidden.
TEST(MapFile, RoofsFollowTheElevationThePlayerEndsOn) {
    MapWorld w;
    ASSERT_TRUE(w.ok());
    MapFixture map = map_with({0, 2});
    map.name = "ROOFS.MAP";
    map.entry_tile = 20100;
    map.entry_elevation = 2;
    // Roofs all over elevation 0 and over the entry on elevation 2.
    for (int32_t& square : map.squares[0]) square = map_square(2, 3);
    const int entry_square = (20100 / 400) * 100 + (20100 % 200) / 2;
    map.squares[2][entry_square] = map_square(2, 3);
    w.write_map("ROOFS.MAP", map);

    // Where the last map left the player: another square, on elevation 0.
    ASSERT_EQ(obj_move_to_tile(obj_dude, 30300, 0, nullptr), 0);
    ASSERT_EQ(w.read_map("ROOFS.MAP"), 0);
    EXPECT_EQ(map_elevation, 2);
    EXPECT_EQ(obj_dude->tile, 20100);
    EXPECT_EQ(obj_dude->elevation, 2);

    const int32_t* ground = tile_squares(0);
    const int hidden = static_cast<int>(std::count_if(ground, ground + 10000, [](int32_t word) {
        return (word & kSquareRoofHidden) != 0;
    }));
    EXPECT_EQ(hidden, 0) << "roof squares left hidden on elevation 0";
    EXPECT_NE(tile_squares(2)[entry_square] & kSquareRoofHidden, 0);
}

TEST(MapFile, EmptyElevationsAreLeftOutUnlessAnObjectIsSaved) {
    MapWorld w;
    ASSERT_TRUE(w.ok());
    w.write_map("ROUND.MAP", map_with({0, 2}));
    ASSERT_EQ(w.read_map("ROUND.MAP"), 0);
    // Elevation 2 keeps only empty squares: it is left out...
    tile_squares(2)[4242] = kMapEmptySquare;
    Bytes file = w.written();
    EXPECT_EQ(load_be32(file.data() + 40), 0x0Cu);
    EXPECT_EQ(file.size(), 40272u);
    // ...unless an object to be saved stands on it.
    Object* obj = nullptr;
    ASSERT_EQ(obj_create(&obj, art_fid_make(kArtMisc, 0, 0, 0, 0), -1), 0);
    obj_move_to_tile(obj, 5000, 2, nullptr);
    file = w.written();
    EXPECT_EQ(load_be32(file.data() + 40), 0x04u);
    obj->flags |= OBJECT_NO_SAVE;
    file = w.written();
    EXPECT_EQ(load_be32(file.data() + 40), 0x0Cu);
}

TEST(MapSave, AFailedWriteKeepsThePreviousState) {
    MapWorld w;
    ASSERT_TRUE(w.ok());
    MapFixture map = map_with({0, 1});
    map.name = "KEEP.MAP";
    w.write_map("KEEP.MAP", map);
    ASSERT_EQ(w.read_map("KEEP.MAP"), 0);
    ASSERT_EQ(map_save(false), 0);
    const Bytes before = w.read("maps\\KEEP.SAV");
    ASSERT_GT(before.size(), 80000u);
    EXPECT_EQ(load_be32(before.data() + 40) & kMapSavedState, 1u);

    tile_squares(1)[1] = map_square(2, 2);
    for (rlim_t limit : {rlim_t{0}, rlim_t{100}, rlim_t{236}, rlim_t{40000}, rlim_t{80200}}) {
        SCOPED_TRACE(limit);
        DebugCapture log;
        {
            FileSizeLimit fail(limit);
            EXPECT_EQ(map_save(false), -1);
        }
        EXPECT_FALSE(log.contains("KEEP.SAV saved."));
        EXPECT_EQ(w.read("maps\\KEEP.SAV"), before);
        EXPECT_FALSE(w.exists("maps\\KEEP.SAV.tmp"));
    }
    ASSERT_EQ(map_save(false), 0);
    EXPECT_NE(w.read("maps\\KEEP.SAV"), before);
}

TEST(MapSave, LeavingEmptiesTheMapAndNamesAreChecked) {
    MapWorld w;
    ASSERT_TRUE(w.ok());
    // No map: nothing to save.
    EXPECT_EQ(map_save(true), 0);

    MapFixture map = map_with({0});
    map.name = "LEAVE.MAP";
    w.write_map("LEAVE.MAP", map);
    ASSERT_EQ(w.read_map("LEAVE.MAP"), 0);
    scr_time_set(777777);
    ASSERT_EQ(map_save(true), 0);
    EXPECT_STREQ(map_header()->name, "");
    EXPECT_EQ(tile_squares(0)[4242], kMapEmptySquare);
    const Bytes saved = w.read("maps\\LEAVE.SAV");
    ASSERT_GE(saved.size(), 236u);
    EXPECT_EQ(load_be32(saved.data() + 56), 777777u);

    // A name that would leave the data folders is never written.
    std::snprintf(map_header()->name, sizeof map_header()->name, "..\\OUT.MAP");
    DebugCapture log;
    EXPECT_EQ(map_save(false), -1);
    EXPECT_TRUE(log.contains("Unable to open ..\\OUT.SAV to write!"));
    std::snprintf(map_header()->name, sizeof map_header()->name, ".MAP");
    EXPECT_EQ(map_save(false), -1);
    EXPECT_TRUE(log.contains("\nError: map_save: map header corrupt!"));
}

TEST(MapFile, FreshMapsTakeTheirVariablesFile) {
    MapWorld w;
    ASSERT_TRUE(w.ok());
    w.runner().writeFile("maps\\VARS.GAM", "MAP_GLOBAL_VARS:\r\nA:=4;\r\nB:=5;\r\nC:=6;\r\n");
    MapFixture map = map_with({0});
    map.name = "VARS.MAP";
    map.map_vars = {1};
    w.write_map("VARS.MAP", map);
    ASSERT_EQ(w.read_map("VARS.MAP"), 0);
    ASSERT_EQ(map_var_count(), 3);
    EXPECT_EQ(map_var_get(2), 6);

    map.flags = kMapSavedState;
    w.write_map("VARS.MAP", map);
    ASSERT_EQ(w.read_map("VARS.MAP"), 0);
    ASSERT_EQ(map_var_count(), 1);
    EXPECT_EQ(map_var_get(0), 1);
}

// The map script's map-enter procedure stores its fixed parameter + 10 in
// global 1.
std::vector<uint8_t> map_enter_program() {
    using namespace sasm;
    constexpr uint16_t kOpFixedParam = 0x80F7;
    Assembler a = scriptProgram(4);
    a.procedure("map_enter_p_proc", "enter");
    a.procBegin("enter").op(kOpFixedParam).pushInt(10).op(Add).pushInt(1).op(StoreGlobal).procEnd();
    return a.build();
}

TEST(MapFile, TheMapScriptEntersWithOneOnAFreshMapAndZeroOnASavedOne) {
    MapWorld w;
    ASSERT_TRUE(w.ok());
    w.runner().addProgram("map", map_enter_program());
    for (const bool saved : {false, true}) {
        SCOPED_TRACE(saved);
        MapFixture map = map_with({0});
        map.name = "SCRIPT.MAP";
        map.script_index = 1;
        map.flags = saved ? kMapSavedState : 0;
        w.write_map("SCRIPT.MAP", map);
        ASSERT_EQ(w.read_map("SCRIPT.MAP"), 0);
        ASSERT_NE(scr_map_sid(), -1);
        ScriptRecord* record = nullptr;
        ASSERT_EQ(scr_ptr(scr_map_sid(), &record), 0);
        ASSERT_NE(record->program, nullptr);
        EXPECT_EQ(record->fixed_param, saved ? 0 : 1);
        EXPECT_EQ(programGlobal(record->program, 1), saved ? 10 : 11);
    }
}

// A map the world map does not keep between visits (a random encounter): a
// saved state found on entering is read once and deleted, and leaving it
// writes none.
TEST(MapSave, RandomEncounterMapsKeepNoSavedState) {
    MapWorld w{map_table_text(3, {{2, "rnd", false}})};
    ASSERT_TRUE(w.ok());
    MapFixture map = map_with({0});
    map.name = "RND.MAP";
    map.number = 2;
    w.write_map("RND.MAP", map);
    map.flags = kMapSavedState;
    w.write_map("RND.SAV", map);

    DebugCapture log;
    ASSERT_EQ(map_load_by_name("RND.MAP"), 0);
    EXPECT_TRUE(log.contains("\nMAP: Loading SAVED map."));
    EXPECT_TRUE(log.contains("\nDestroying RANDOM encounter map."));
    EXPECT_FALSE(w.exists("maps\\RND.SAV"));
    EXPECT_STREQ(map_header()->name, "RND.MAP");

    ASSERT_EQ(map_save(true), 0);
    EXPECT_TRUE(log.contains("\nNot saving RANDOM encounter map."));
    EXPECT_FALSE(w.exists("maps\\RND.SAV"));
}

}  // namespace
