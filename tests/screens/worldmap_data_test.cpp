/*
 * Checks how the world map tables for maps, areas, terrain, encounters and tiles become records,
 * and how bad tables stop the load. Tests edit sections of the sample world held in w, call
 * w.read(), then inspect the records through the wm functions. The records are shared state that
 * the next read fills again, so edits go before a read and checks before the following one. Names
 * in the tables are resolved to indices, which is why many expected values are small numbers. The
 * last test calls wmConfigInit in a child process, because the call ends the program.
 */
#include "screens/worldmap_data.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/debug_capture.h"
#include "support/worldmap_world.h"
#include "world/art.h"

namespace {

// Leaves the other id fields at 0, so a record's art can be compared with the complete id instead
// of the bare index in the table.
Fid interface_art(int index) {
    return art_fid_make(kArtInterface, index, 0, 0, 0);
}

// GoogleTest builds a new fixture for every test, so edits to w's tables do not carry over to the
// next test. Within one test they add up until a table is assigned again.
class WorldMapDataTest : public ::testing::Test {
  protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs on a world that
    // could not be set up.
    void SetUp() override { ASSERT_TRUE(w.ok()); }
    WorldMapWorld w;

    // The name must belong to an existing section: EXPECT_NE records a failure but does not
    // return, and the pointer is dereferenced either way. Changes made through the reference reach
    // the records at the next w.read().
    WmTableSection& world_section(const std::string& name) {
        WmTableSection* section = wm_table_section(w.tiles, name);
        EXPECT_NE(section, nullptr) << name;
        return *section;
    }
    // Reads the sample world with one entry of table 0 replaced.
    const WmEncEntry& entry_of(const std::string& value) {
        world_section("Encounter Table 0").set("enc_00", value);
        EXPECT_EQ(w.read(), 0);
        // The reference points into the loaded table, not to a copy. Check one result before
        // calling entry_of again, since that call loads the tables anew.
        return wmEncTableRecord(0)->entries[0];
    }
    // Replaces the first critter line only; other lines set earlier in the section stay. Record 0
    // is the drovers type in the sample world, so the edited section and the returned record
    // belong together.
    const EncBaseType& type_of(const std::string& line) {
        world_section("Encounter: drovers").set("type_00", line);
        EXPECT_EQ(w.read(), 0);
        return *wmEncTypeRecord(0);
    }
};

TEST_F(WorldMapDataTest, SampleWorldLoadsEveryTable) {
    // ASSERT rather than EXPECT, because the checks below dereference records that a failed load
    // may not provide.
    ASSERT_EQ(w.read(), 0);
    EXPECT_EQ(wmMapCount(), 160);
    EXPECT_EQ(wmAreaCount(), kWmAreaCount);
    EXPECT_EQ(wmTerrainCount(), 5);
    EXPECT_EQ(wmEncTableCount(), 2);
    EXPECT_EQ(wmEncTypeCount(), 6);
    EXPECT_EQ(wmTileCount(), 4);
    EXPECT_EQ(wmTilesPerRow(), 2);
    // Four tiles in rows of two make a 2 by 2 grid. A tile is 350 by 300, so the world is 2 * 350
    // = 700 wide and 2 * 300 = 600 high.
    EXPECT_EQ(wmWorldWidth(), 700);
    EXPECT_EQ(wmWorldHeight(), 600);
    // Subtiles store positions in this list, not the percentages. A stored frequency of 3
    // therefore stands for 20, and 1 for 5.
    const int expected[] = {0, 5, 10, 20, 40, 100};
    for (int i = 0; i < kWmFrequencies; ++i) EXPECT_EQ(wmFrequency(i), expected[i]);

    const WmTerrain* meadow = wmTerrainRecord(0);
    EXPECT_STREQ(meadow->name, "meadow");
    EXPECT_EQ(meadow->difficulty, 1);
    // The count is asserted before maps[1] is read, so a short list stops the test instead of
    // giving a stale or unset value.
    ASSERT_EQ(meadow->map_count, 2);
    EXPECT_EQ(meadow->maps[1], 11);
    EXPECT_EQ(wmTerrainRecord(4)->difficulty, 5);
    EXPECT_EQ(wmTerrainRecord(2)->map_count, 0);

    const WmArea* town = wmAreaRecord(0);
    EXPECT_STREQ(town->name, "Thornwick");
    EXPECT_EQ(town->x, kWmSampleStartX);
    EXPECT_EQ(town->y, kWmSampleStartY);
    EXPECT_EQ(town->size, 2);
    EXPECT_EQ(town->start_state, 1);
    EXPECT_EQ(town->known_state, 0);
    EXPECT_EQ(town->townmap_art, interface_art(kWmSampleTownArt));
    EXPECT_EQ(town->townmap_label_art, interface_art(kWmSampleLabelArt));
    ASSERT_EQ(town->entrance_count, 3);
    const WmAreaEntrance& first = town->entrances[0];
    EXPECT_EQ(first.state, 1);
    EXPECT_EQ(first.x, 120);
    EXPECT_EQ(first.y, 140);
    EXPECT_EQ(first.map, 0);
    EXPECT_EQ(first.elevation, 0);
    EXPECT_EQ(first.tile, 20100);
    EXPECT_EQ(first.orientation, 2);
    EXPECT_EQ(town->entrances[1].state, 0);
    EXPECT_EQ(town->entrances[1].elevation, -1);
    EXPECT_EQ(town->entrances[2].map, 9) << "the mill";
    EXPECT_EQ(wmAreaRecord(2)->lock_state, 1);
    EXPECT_EQ(wmAreaRecord(1)->size, 1);
    EXPECT_EQ(wmAreaRecord(3)->townmap_art, -1);
    EXPECT_EQ(wmAreaRecord(3)->townmap_label_art, -1);

    const WmTile* tile = wmTileRecord(0);
    EXPECT_EQ(tile->art, interface_art(kWmSampleTileArt));
    EXPECT_STREQ(tile->walk_mask_name, "wmford");
    EXPECT_EQ(wmTileRecord(3)->encounter_difficulty, 15);
    EXPECT_STREQ(wmTileRecord(1)->walk_mask_name, "");
    // The first index is the row and the second the column: a tile has 6 rows of 7 subtiles, so
    // [5][6] further down is the last one.
    const WmSubTile& subtile = tile->subtiles[0][0];
    EXPECT_EQ(subtile.terrain, 0);
    EXPECT_EQ(subtile.fill, kWmNoFill);
    EXPECT_EQ(subtile.frequency[0], 3);
    EXPECT_EQ(subtile.frequency[1], 2);
    EXPECT_EQ(subtile.frequency[2], 1);
    EXPECT_EQ(subtile.table, 0);
    EXPECT_EQ(subtile.state, 0);
    EXPECT_EQ(tile->subtiles[3][3].fill, kWmFillS);
    EXPECT_EQ(wmTileRecord(3)->subtiles[5][6].terrain, 4);
    EXPECT_EQ(wmTileRecord(1)->subtiles[0][0].table, 1);
}

TEST_F(WorldMapDataTest, EncounterEntriesParseEveryForm) {
    ASSERT_EQ(w.read(), 0);
    const WmEncTable* roads = wmEncTableRecord(0);
    EXPECT_STREQ(roads->lookup_name, "Meadow Roads");
    EXPECT_EQ(roads->index, 0);
    ASSERT_EQ(roads->map_count, 2);
    EXPECT_EQ(roads->maps[0], 10);
    ASSERT_EQ(roads->entry_count, 4);

    const WmEncEntry& drovers = roads->entries[0];
    EXPECT_EQ(drovers.chance, 40);
    // -1 marks an entry without a counter. It has to differ from 0, which is a real counter value,
    // as the second table's entry 1 shows at the end of this test.
    EXPECT_EQ(drovers.counter, -1);
    EXPECT_EQ(drovers.map, -1);
    EXPECT_EQ(drovers.scenery, 1);
    EXPECT_EQ(drovers.flags, 0);
    ASSERT_EQ(drovers.group_count, 1);
    EXPECT_EQ(drovers.groups[0].min, 2);
    EXPECT_EQ(drovers.groups[0].max, 3);
    EXPECT_STREQ(wmEncTypeRecord(drovers.groups[0].type)->name, "drovers");
    EXPECT_EQ(drovers.condition.count, 0);

    const WmEncEntry& reivers = roads->entries[1];
    EXPECT_EQ(reivers.counter, 3);
    EXPECT_EQ(reivers.scenery, 2);
    ASSERT_EQ(reivers.group_count, 2);
    // A relation is stored on the group before the word and ties it to the next group: here group
    // 0 ambushes group 1.
    EXPECT_EQ(reivers.groups[0].relation, kWmRelAmbush);
    EXPECT_EQ(reivers.groups[0].min, 1);
    EXPECT_EQ(reivers.groups[0].max, 2);
    // Type -1 is the player's own group. It has no type record, and wmSetupCritterObjs makes no
    // critters for it.
    EXPECT_EQ(reivers.groups[1].type, -1);
    EXPECT_EQ(reivers.groups[1].min, 1);
    ASSERT_EQ(reivers.condition.count, 2);
    const WmConditionTerm& global = reivers.condition.terms[0];
    EXPECT_EQ(global.kind, kWmCondGlobal);
    EXPECT_EQ(global.argument, 5);
    EXPECT_EQ(global.op, kWmOpGreater);
    EXPECT_EQ(global.value, 0);
    // links[i] joins terms[i] and terms[i + 1], so a condition of n terms uses n - 1 links.
    EXPECT_EQ(reivers.condition.links[0], kWmLinkAnd);
    EXPECT_EQ(reivers.condition.terms[1].kind, kWmCondRandom);
    EXPECT_EQ(reivers.condition.terms[1].argument, 50);

    const WmEncEntry& hermit = roads->entries[2];
    EXPECT_EQ(hermit.flags, kWmEntrySpecial);
    EXPECT_EQ(hermit.map, 2);
    EXPECT_EQ(hermit.scenery, 0);
    ASSERT_EQ(hermit.group_count, 1);

    const WmEncEntry& pilgrims = roads->entries[3];
    ASSERT_EQ(pilgrims.group_count, 2);
    EXPECT_EQ(pilgrims.groups[0].relation, kWmRelAnd);
    // A fixed group size is stored as a range whose two ends are equal, so users of the record
    // need no separate case for it.
    EXPECT_EQ(pilgrims.groups[0].min, 2);
    EXPECT_EQ(pilgrims.groups[0].max, 2);
    EXPECT_EQ(pilgrims.condition.terms[0].kind, kWmCondPlayerLevel);
    EXPECT_EQ(pilgrims.condition.terms[0].value, 3);

    const WmEncEntry& wights = wmEncTableRecord(1)->entries[0];
    EXPECT_EQ(wights.groups[0].relation, kWmRelFighting);
    EXPECT_EQ(wights.condition.terms[0].kind, kWmCondTimeOfDay);
    EXPECT_EQ(wights.condition.terms[0].value, 1800);
    EXPECT_EQ(wights.condition.links[0], kWmLinkOr);
    EXPECT_EQ(wights.condition.terms[1].kind, kWmCondDaysPlayed);
    EXPECT_EQ(wmEncTableRecord(1)->entries[1].counter, 0);
    EXPECT_EQ(wmEncTableRecord(1)->map_count, 0);
}

TEST_F(WorldMapDataTest, ConditionsKeepThreeTermsAndTheirOperators) {
    // Slots beyond count are listed as 0 because the loop compares all three terms and both links.
    // That also catches values left over from the condition read before.
    struct Case {
        const char* condition;
        int count;
        int kinds[3];
        int ops[3];
        int links[2];
    };
    // The numbers are the stored codes. Kinds: 1 is global, 3 rand, 5 days_played, 6 time_of_day.
    // Operators: 1 is ==, 2 is !=, 3 is <, and 0 is what a term without a comparison holds. Links:
    // 1 is and, 2 is or.
    const Case cases[] = {
        {"if(global(7) == 2)", 1, {1, 0, 0}, {1, 0, 0}, {0, 0}},
        {"if(global(7) != 2)", 1, {1, 0, 0}, {2, 0, 0}, {0, 0}},
        {"if(days_played < 4)", 1, {5, 0, 0}, {3, 0, 0}, {0, 0}},
        {"if(time_of_day _ 4)", 1, {6, 0, 0}, {0, 0, 0}, {0, 0}},
        // No operator: the condition stops before the term.
        {"if(days_played ? 4)", 0, {0, 0, 0}, {0, 0, 0}, {0, 0}},
        // An unknown term is empty but counts.
        {"if(moon(full)) or if(rand(5))", 2, {0, 3, 0}, {0, 0, 0}, {2, 0}},
        // The fourth term is never read; the link after the third is dropped.
        {"if(rand(1)) and if(rand(2)) or if(rand(3)) and if(rand(4))", 3, {3, 3, 3}, {0, 0, 0},
         {1, 2}},
    };
    for (const Case& c : cases) {
        const WmEncEntry& entry = entry_of(std::string("chance:5, enc:drovers, ") + c.condition);
        SCOPED_TRACE(c.condition);
        ASSERT_EQ(entry.condition.count, c.count);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(entry.condition.terms[i].kind, c.kinds[i]) << i;
            EXPECT_EQ(entry.condition.terms[i].op, c.ops[i]) << i;
        }
        EXPECT_EQ(entry.condition.links[0], c.links[0]);
        EXPECT_EQ(entry.condition.links[1], c.links[1]);
    }
    // The argument tells the terms apart where the kind cannot, as all four are rand. A result of
    // 5 shows that the fourth term did not overwrite the third; 6 would mean it did.
    EXPECT_EQ(entry_of("chance:5, enc:drovers, if(rand(3)) and if(rand(4)) or if(rand(5)) and "
                       "if(rand(6))")
                  .condition.terms[2]
                  .argument,
              5);
}

TEST_F(WorldMapDataTest, EntryEdgeForms) {
    // "special" anywhere flags the entry.
    EXPECT_EQ(entry_of("chance:5, enc:drovers, scenery:special").flags & kWmEntrySpecial,
              kWmEntrySpecial);
    // Without "enc:" the rest of the entry is dropped.
    const WmEncEntry& dropped = entry_of("chance:5, drovers, scenery:heavy");
    EXPECT_EQ(dropped.chance, 5);
    EXPECT_EQ(dropped.group_count, 0);
    // Scenery is 2 although the text says heavy: reading stopped before that word, so the entry
    // keeps the value it has when no scenery is read.
    EXPECT_EQ(dropped.scenery, 2);
    // A type without "type_00" fails the groups; the entry keeps what came before.
    const WmEncEntry& unknown = entry_of("chance:7, enc:(2-3) ghosts, scenery:heavy");
    // The chance was stored before the groups were tried, so the failure does not undo it.
    EXPECT_EQ(unknown.chance, 7);
    EXPECT_EQ(unknown.group_count, 0);
    // An unmatched map leaves -1.
    EXPECT_EQ(entry_of("chance:5, map:Nowhere, enc:drovers").map, -1);
    // Seven groups: the seventh is not stored.
    EXPECT_EQ(entry_of("enc:drovers drovers drovers drovers drovers drovers drovers").group_count,
              kWmEncGroups);
}

TEST_F(WorldMapDataTest, EncounterTypesParseCritterLines) {
    ASSERT_EQ(w.read(), 0);
    const EncBaseType* drovers = wmEncTypeRecord(0);
    EXPECT_STREQ(drovers->name, "drovers");
    EXPECT_EQ(drovers->formation, kWmWedge);
    EXPECT_EQ(drovers->spacing, 2);
    EXPECT_EQ(drovers->distance, 5);
    ASSERT_EQ(drovers->critter_count, 3);
    const WmEncCritter& lead = drovers->critters[0];
    EXPECT_EQ(lead.reserved, -1);
    EXPECT_EQ(lead.single, 0);
    EXPECT_EQ(lead.ratio, 60);
    EXPECT_EQ(lead.pid, 16777217);
    EXPECT_EQ(lead.distance, 3);
    EXPECT_EQ(lead.tile, -1);
    // The team belongs to the whole encounter section and is copied to its critters, so it does
    // not appear in the critter line itself.
    EXPECT_EQ(lead.team, 7);
    EXPECT_EQ(lead.script, 12);
    ASSERT_EQ(lead.item_count, 2);
    EXPECT_EQ(lead.items[0].pid, 41);
    EXPECT_EQ(lead.items[0].min, 1);
    EXPECT_EQ(lead.items[0].max, 3);
    EXPECT_EQ(lead.items[0].wielded, 0);
    EXPECT_EQ(lead.items[1].pid, 7);
    // An item without a count in brackets is given once, hence a minimum of 1.
    EXPECT_EQ(lead.items[1].min, 1);
    EXPECT_EQ(lead.items[1].wielded, 1);
    EXPECT_EQ(drovers->critters[1].items[0].min, 5);
    EXPECT_EQ(drovers->critters[1].items[0].max, 5);
    EXPECT_EQ(drovers->critters[2].flags, kWmCritterDead);
    EXPECT_EQ(drovers->critters[2].pid, 16777219);
    // A line without a ratio describes one single critter: single is 1 and the ratio reads 100.
    // Lines with a ratio, such as the lead's 60, have single at 0 and make a share of the group.
    EXPECT_EQ(drovers->critters[2].single, 1);
    EXPECT_EQ(drovers->critters[2].ratio, 100);

    // Collects one bit per formation met. The six types reach 0x3F, bits 0 to 5, only if each uses
    // a different formation, so one word read wrongly leaves a gap.
    int formations = 0;
    for (int t = 0; t < wmEncTypeCount(); ++t) {
        const EncBaseType* type = wmEncTypeRecord(t);
        formations |= 1 << type->formation;
        if (std::string(type->name) == "wolves") {
            EXPECT_EQ(type->critters[0].pid, -1);  // pid 0 means none
            EXPECT_EQ(type->formation, kWmCone);
        }
        if (std::string(type->name) == "reivers") {
            EXPECT_EQ(type->critters[0].items[0].wielded, 1);
            EXPECT_EQ(type->critters[0].condition.terms[0].kind, kWmCondCritterCount);
            EXPECT_EQ(type->critters[0].team, -1);
            EXPECT_EQ(type->distance, -1);
        }
        if (std::string(type->name) == "hermit") {
            EXPECT_EQ(type->critters[0].tile, 20300);
        }
    }
    EXPECT_EQ(formations, 0x3F);

    // Eleven lines: the eleventh is not stored; team only on critter pids.
    WmTableSection& section = world_section("Encounter: drovers");
    for (int i = 0; i <= 10; ++i) {
        char key[32];
        std::snprintf(key, sizeof key, "type_%02d", i);
        section.set(key, i == 4 ? "pid:33554433" : "pid:16777217");
    }
    ASSERT_EQ(w.read(), 0);
    EXPECT_EQ(wmEncTypeRecord(0)->critter_count, kWmEncCritters);
    EXPECT_EQ(wmEncTypeRecord(0)->critters[4].team, -1);
    EXPECT_EQ(wmEncTypeRecord(0)->critters[3].team, 7);
    // The word worn in braces sets the same flag as wielded. This replaces type_00 only, so the
    // lines written by the loop are still there.
    EXPECT_EQ(type_of("ratio:25%, pid:16777217, item:(2-4) 9 {worn}").critters[0].items[0].wielded,
              1);
}

// What happens with bad tables: -1 from the load, or the end of the program
// (-2 from the reading).
TEST_F(WorldMapDataTest, BadTablesFailOrEnd) {
    // change edits a fresh sample world, result is what w.read() must return, and log is text the
    // load must have printed by then.
    struct Case {
        const char* what;
        std::function<void(WorldMapWorld&)> change;
        int result;
        const char* log;
    };
    // Finds an area by its position in the vector, so it relies on the sample areas being stored
    // in number order.
    auto area_keys = [](WorldMapWorld& world, int area) -> WmTableSection& {
        return world.areas[static_cast<size_t>(area)];
    };
    auto world_keys = [](WorldMapWorld& world, const char* name) -> WmTableSection& {
        return *wm_table_section(world.tiles, name);
    };
    // The lambdas that capture by reference use area_keys and world_keys, so the table must not
    // outlive this function.
    const Case cases[] = {
        {"48 areas", [](WorldMapWorld& world) { world.areas.pop_back(); }, -2,
         "wmAreaInit::Error loading Cities!"},
        {"50 areas",
         [](WorldMapWorld& world) {
             // Works on a copy, so that renaming it leaves the real last area in place and the
             // world ends up with 50 distinct areas.
             WmTableSection extra = world.areas.back();
             extra.name = "Area 49";
             world.areas.push_back(extra);
         },
         -2, "wmAreaInit::Error loading Cities!"},
        {"no map_name", [](WorldMapWorld& world) { world.maps[5].erase("map_name"); }, -2,
         "wmConfigInit::Error loading maps!"},
        {"bad yes/no", [](WorldMapWorld& world) { world.maps[5].set("saved", "maybe"); }, -1, ""},
        {"area without size", [&](WorldMapWorld& world) { area_keys(world, 4).erase("size"); }, -2,
         "wmConfigInit::Error loading areas!"},
        {"area bad start state",
         [&](WorldMapWorld& world) { area_keys(world, 4).set("start_state", "lit"); }, -2,
         "wmConfigInit::Error loading areas!"},
        {"short entrance",
         [&](WorldMapWorld& world) { area_keys(world, 0).set("entrance_1", "on, 3, 4"); }, -1, ""},
        {"entrance to no map",
         [&](WorldMapWorld& world) {
             // All seven fields are present, unlike in the case before, so the unknown map name
             // alone makes the entrance fail.
             area_keys(world, 0).set("entrance_1", "on, 3, 4, Nowhere, 0, 1, 2");
         },
         -1, ""},
        {"41st enc key",
         [&](WorldMapWorld& world) {
             // Counts from 0 to 40, which makes 41 keys. Too many entries end the program, whereas
             // surplus groups in an entry or critter lines in a type are just not stored.
             for (int e = 0; e <= 40; ++e) {
                 char key[32];
                 std::snprintf(key, sizeof key, "enc_%02d", e);
                 world_keys(world, "Encounter Table 1").set(key, "chance:1, enc:drovers");
             }
         },
         -2, "Too many table indexes!!"},
        {"missing subtile key",
         [&](WorldMapWorld& world) { world_keys(world, "Tile 2").erase("4_5"); }, -2,
         "wmConfigInit::Error loading tiles!"},
        {"short subtile key",
         [&](WorldMapWorld& world) {
             // A subtile needs six fields: terrain, fill, three frequencies and an encounter
             // table. This one stops after the first frequency.
             world_keys(world, "Tile 2").set("0_0", "ridge, no_fill, common");
         },
         -2, "wmConfigInit::Error loading tiles!"},
        {"0 tiles per row",
         [&](WorldMapWorld& world) {
             world_keys(world, "Tile Data").set("num_horizontal_tiles", "0");
         },
         -1, "wmConfigInit::Error loading tile data!"},
        {"no tile data",
         [&](WorldMapWorld& world) { world_keys(world, "Tile Data").erase("num_horizontal_tiles"); },
         -1, "wmConfigInit::Error loading tile data!"},
        {"no terrain types",
         [&](WorldMapWorld& world) { world_keys(world, "data").erase("terrain_types"); }, -1, ""},
        {"empty terrain types",
         [&](WorldMapWorld& world) { world_keys(world, "data").set("terrain_types", ""); }, -2,
         "wmConfigInit::Error loading tiles!"},
        {"unknown subtile terrain",
         [&](WorldMapWorld& world) {
             world_keys(world, "Tile 1").set("2_3", "swamp, no_fill, rare, rare, rare, Meadow Roads");
         },
         -2, "wmConfigInit::Error loading tiles!"},
        {"unknown subtile fill",
         [&](WorldMapWorld& world) {
             world_keys(world, "Tile 1").set("2_3", "meadow, fill_q, rare, rare, rare, Meadow Roads");
         },
         -2, "wmConfigInit::Error loading tiles!"},
        {"unknown subtile table",
         [&](WorldMapWorld& world) {
             world_keys(world, "Tile 1").set("2_3", "meadow, no_fill, rare, rare, rare, Nowhere");
         },
         -2, "wmConfigInit::Error loading tiles!"},
        {"empty worldmap.txt", [](WorldMapWorld& world) { world.tiles.clear(); }, -1,
         "wmConfigInit::Error loading terrain types!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All three tables are rebuilt for every case, since a change may have removed sections or
        // keys that later cases need.
        w.maps = wm_sample_maps();
        w.areas = wm_sample_areas();
        w.tiles = wm_sample_world();
        c.change(w);
        // Created inside the loop and after the change, so the text checked comes from this case's
        // load and not from an earlier one.
        DebugCapture log;
        EXPECT_EQ(w.read(), c.result);
        EXPECT_TRUE(log.contains(c.log)) << log.text();
    }
}

// A frequency word the table does not know is kept as -1 (no encounters
// there); the subtile's other names must all be known.
TEST_F(WorldMapDataTest, UnmatchedFrequencyLeavesMinusOne) {
    world_section("Tile 1").set("2_3", "meadow, fill_n, often, rare, rare, Meadow Roads");
    ASSERT_EQ(w.read(), 0);
    // The key is column_row but the array is [row][column], so "2_3" is found at [3][2].
    const WmSubTile& subtile = wmTileRecord(1)->subtiles[3][2];
    EXPECT_EQ(subtile.terrain, 0);
    EXPECT_EQ(subtile.fill, kWmFillN);
    EXPECT_EQ(subtile.frequency[0], -1);
    EXPECT_EQ(subtile.frequency[1], 1);
    EXPECT_EQ(subtile.table, 0);
}

TEST_F(WorldMapDataTest, EmptyTerrainListEndsAtTheFirstTile) {
    // An empty list is itself accepted and gives 0 terrains. The load fails only when the first
    // subtile looks up its terrain name, so the messages speak of tiles and no tile is counted.
    world_section("data").set("terrain_types", "");
    DebugCapture log;
    ASSERT_EQ(w.read(), -2);
    EXPECT_EQ(wmTerrainCount(), 0);
    EXPECT_EQ(wmTileCount(), 0);
    EXPECT_TRUE(log.contains("Couldn't find match for Terrain Type!")) << log.text();
    EXPECT_TRUE(log.contains("wmConfigInit::Error loading tiles!")) << log.text();
}

// Random start points: a missing elevation is 0, a point without a usable
// tile or elevation is logged and skipped, and the load goes on.
TEST_F(WorldMapDataTest, RandomStartPointsTakeDefaultsOrAreSkipped) {
    struct Case {
        const char* value;
        int count;  // with map 10's second point (0, 19700)
        int elevation;
        int tile;
    };
    // Elevations 0 to 2 are accepted, while 3 and -1 lose the point. So does a word the reader
    // does not expect between elevation and tile, as the row case shows.
    const Case cases[] = {
        {"elev:1, tile_num:20300", 2, 1, 20300},
        {"tile_num:20300", 2, 0, 20300},
        {"tile_num:20300, elev:2", 2, 2, 20300},
        {"elev:1", 1, 0, 19700},
        {"tile_num:40000", 1, 0, 19700},
        {"elev:3, tile_num:20300", 1, 0, 19700},
        {"elev:-1, tile_num:20300", 1, 0, 19700},
        {"elev:0, row:4, tile_num:20300", 1, 0, 19700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        w.maps = wm_sample_maps();
        w.maps[10].set("random_start_point_0", c.value);
        DebugCapture log;
        ASSERT_EQ(w.read(), 0);
        const WmMap* map = wmMapRecord(10);
        ASSERT_NE(map, nullptr);
        ASSERT_EQ(map->start_point_count, c.count);
        // When the edited point is skipped, the map's second point moves up to index 0. That is
        // why the cases with a count of 1 expect elevation 0 and tile 19700.
        EXPECT_EQ(map->start_points[0].elevation, c.elevation);
        EXPECT_EQ(map->start_points[0].tile, c.tile);
        // The key must be named in the log exactly when its point was skipped: a count of 1 needs
        // the message, a count of 2 forbids it.
        EXPECT_EQ(log.contains("random_start_point_0"), c.count == 1) << log.text();
        EXPECT_EQ(wmMapCount(), 160);
    }
}

TEST_F(WorldMapDataTest, RepeatedNamesFindTheFirst) {
    // The name fen stands at positions 1 and 5. Both entries are kept, which makes 6 terrains, but
    // a lookup stops at the first and yields 1.
    world_section("data").set("terrain_types", "meadow:1, fen:2, ridge:3, crag:4, peaks:5, fen:9");
    w.maps[7].set("lookup_name", "Map 003");
    ASSERT_EQ(w.read(), 0);
    EXPECT_EQ(wmTerrainCount(), 6);
    EXPECT_EQ(wmTileRecord(1)->subtiles[0][0].terrain, 1);
    EXPECT_EQ(wmAreaRecord(0)->entrances[0].map, 0);
}

TEST_F(WorldMapDataTest, SubtileLookupIsArithmeticAndBounded) {
    ASSERT_EQ(w.read(), 0);
    struct Case {
        int x, y, tile, column, row;
    };
    // Subtiles are 50 by 50. For (400, 310) the tile is column 1, row 1, so 1 * 2 + 1 = 3; the
    // rest, (50, 10), gives subtile column 1, row 0. Points on 700 or 600 are already outside, as
    // the far edges do not belong to the world.
    const Case cases[] = {
        {0, 0, 0, 0, 0},       {349, 299, 0, 6, 5},   {350, 0, 1, 0, 0}, {173, 122, 0, 3, 2},
        {699, 599, 3, 6, 5},   {400, 310, 3, 1, 0},   {-1, 0, -1, -1, -1}, {700, 0, -1, -1, -1},
        {0, 600, -1, -1, -1},  {0, -5, -1, -1, -1},
    };
    for (const Case& c : cases) {
        // The outputs start at 0, not -1, so the cases outside the world prove that wmSubTileAt
        // writes -1 to them even when it returns null.
        int tile = 0, column = 0, row = 0;
        WmSubTile* subtile = wmSubTileAt(c.x, c.y, &tile, &column, &row);
        EXPECT_EQ(subtile != nullptr, c.tile != -1) << c.x << "," << c.y;
        EXPECT_EQ(tile, c.tile) << c.x << "," << c.y;
        EXPECT_EQ(column, c.column) << c.x << "," << c.y;
        EXPECT_EQ(row, c.row) << c.x << "," << c.y;
    }
}

TEST(WorldMapDataDeathTest, BadAreaCountEndsTheProgram) {
    // In this style GoogleTest starts the test program again for the child instead of only
    // forking, so the flag has to be set before EXPECT_EXIT.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The world is built inside the statement, so the child makes its own and the exit with code 1
    // ends only the child, while the test run goes on.
    EXPECT_EXIT(
        {
            WorldMapWorld world;
            world.areas.pop_back();
            world.write_tables();
            wmConfigInit();
        },
        ::testing::ExitedWithCode(1), "");
}

}  // namespace
