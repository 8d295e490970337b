/*
 * Checks how the world map's changing state is turned into a block of big-endian 32-bit words,
 * written to a saved game or the working file, and read back. Tests either decode the block into
 * words to look at single fields, or compare whole blocks as a snapshot of the world before and
 * after a load or reset. The fixture starts the sample world first, which also writes the working
 * file. The offset helpers follow the block's layout: state, areas, tiles, then encounter
 * counters.
 */
#include "screens/worldmap_save.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/files/byte_order.h"
#include "platform/files/db.h"
#include "platform/files/os_path.h"
#include "screens/worldmap_data.h"
#include "screens/worldmap_query.h"
#include "support/worldmap_world.h"

namespace {

// Fewer than four bytes left at the end are ignored. Negative fields such as -1 come back as such
// through the signed cast, and bytes_of turns the words into the same bytes again.
std::vector<int32_t> words_of(const std::vector<uint8_t>& bytes) {
    std::vector<int32_t> words;
    for (size_t at = 0; at + 4 <= bytes.size(); at += 4) {
        words.push_back(static_cast<int32_t>(load_be32(bytes.data() + at)));
    }
    return words;
}

std::vector<uint8_t> bytes_of(const std::vector<int32_t>& words) {
    std::vector<uint8_t> bytes;
    for (int32_t word : words) append_be32(bytes, static_cast<uint32_t>(word));
    return bytes;
}

class WorldMapSaveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(w.ok());
        ASSERT_EQ(w.start(), 0);
    }
    WorldMapWorld w;

    // Offsets in the sample world's block.
    static int area_offset(int area) {
        // Offsets count words, not bytes. Eleven state words and the area count come first; an
        // area then takes five words plus one for each entrance. Area 0 has three entrances, so
        // area 1 starts at 12 + 5 + 3 = 20.
        int at = 12;
        for (int a = 0; a < area; ++a) at += 5 + wmAreaRecord(a)->entrance_count;
        return at;
    }
    // One past the last area is where the tile section begins.
    static int tiles_offset() { return area_offset(kWmAreaCount); }
    // Two words head the tile section, followed by four tiles of 6 x 7 = 42 subtile states.
    static int counters_offset() { return tiles_offset() + 2 + 4 * 42; }
};

TEST_F(WorldMapSaveTest, BlockHoldsTheStateInItsOrder) {
    WmWorldState* state = wmState();
    state->special_done = 1;
    state->area = 0;
    state->x = 50;
    state->y = 51;
    state->encounter_shown = 1;
    state->pending_map = 10;
    state->pending_table = 0;
    state->pending_entry = 1;
    state->in_car = 1;
    state->car_area = 21;
    state->car_fuel = 1234;
    // The last subtile of the last tile, so a wrong row or tile stride would show.
    wmTileRecord(3)->subtiles[5][6].state = kWmStateKnown;
    const std::vector<int32_t> words = words_of(wmWorldMapBlock());

    // The first eleven words follow the assignments above; the twelfth, 49, is the number of
    // areas.
    const std::vector<int32_t> head = {1, 0, 50, 51, 1, 10, 0, 1, 1, 21, 1234, 49};
    EXPECT_EQ(std::vector<int32_t>(words.begin(), words.begin() + 12), head);
    // Area 0: x, y, start, known, 3 entrances (on, off, off).
    const std::vector<int32_t> town = {kWmSampleStartX, kWmSampleStartY, 1, 0, 3, 1, 0, 0};
    EXPECT_EQ(std::vector<int32_t>(words.begin() + 12, words.begin() + 20), town);
    // Area 2 is locked; its record holds no lock (then area 3 begins).
    const size_t area2 = static_cast<size_t>(area_offset(2));
    // x, y, start state, known state, one entrance and its state 0. The 315 is already area 3's x,
    // which proves that no extra word for the lock lies between them.
    const std::vector<int32_t> locked = {220, 30, 1, 0, 1, 0, 315};
    EXPECT_EQ(std::vector<int32_t>(words.begin() + static_cast<long>(area2),
                                   words.begin() + static_cast<long>(area2) + 7),
              locked);
    const size_t tiles = static_cast<size_t>(tiles_offset());
    EXPECT_EQ(words[tiles], 4);
    EXPECT_EQ(words[tiles + 1], 2);
    // The start surroundings of (173, 122): tile 0 rows 1..3, columns 2..4.
    EXPECT_EQ(words[tiles + 2 + 2 * 7 + 3], kWmStateVisited);
    // The index is 7 times the row plus the column. The start point (173, 122) lies in row 2,
    // column 3, so row 1, column 2 is its known neighbour and row 0 is out of reach.
    EXPECT_EQ(words[tiles + 2 + 1 * 7 + 2], kWmStateKnown);
    EXPECT_EQ(words[tiles + 2 + 0 * 7 + 2], 0);
    EXPECT_EQ(words[tiles + 2 + 3 * 42 + 5 * 7 + 6], kWmStateKnown);
    // Counters: unlimited entries are left out, a spent one is kept.
    const std::vector<int32_t> counters = {2, 0, 1, 3, 1, 1, 0};
    // A count of 2, then table, entry and counter for each: entry 1 of table 0 has 3 left, entry 1
    // of table 1 has 0. Comparing up to the end also shows that nothing follows.
    EXPECT_EQ(std::vector<int32_t>(words.begin() + counters_offset(), words.end()), counters);
}

TEST_F(WorldMapSaveTest, SavedGameRoundTrip) {
    wmState()->x = 400;
    wmState()->y = 450;
    wmState()->car_area = 21;
    wmAreaSetPos(21, 410, 460);
    wmAreaSetKnownState(1, kWmStateKnown);
    wmMapSetEntranceState(1, 0, 1);
    wmEncTableRecord(0)->entries[1].counter = 1;
    const std::vector<uint8_t> saved = wmWorldMapBlock();

    const std::string path = w.world().folder().at("wm.sav");
    File* out = db_open(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(wmWorldMap_save(out), 0);
    db_close(out);

    ASSERT_EQ(wmWorldMap_reset(), 0);
    // Proves that the reset really changed the world; otherwise the equality after the load would
    // say nothing.
    EXPECT_NE(wmWorldMapBlock(), saved);
    File* in = db_open(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(wmWorldMap_load(in), 0);
    db_close(in);
    EXPECT_EQ(wmWorldMapBlock(), saved);
    EXPECT_EQ(wmAreaRecord(21)->x, 410);
    EXPECT_EQ(wmEncTableRecord(0)->entries[1].counter, 1);
    // The view follows the marker, within its limits (700 - 450, 600 - 443).
    EXPECT_EQ(wmState()->view_x, 197);
    EXPECT_EQ(wmState()->view_y, 157);
}

TEST_F(WorldMapSaveTest, BadBlocksAreRefusedAndChangeNothing) {
    const std::vector<int32_t> good = words_of(wmWorldMapBlock());
    const size_t tiles = static_cast<size_t>(tiles_offset());
    const size_t counters = static_cast<size_t>(counters_offset());
    struct Case {
        const char* what;
        std::function<void(std::vector<int32_t>&)> change;
    };
    // Each case starts from a good block and breaks one rule. The fixed indexes follow the layout:
    // word 16 is the entrance count of area 0 (12 + 4), and counters + 5 is the entry number of
    // the second counter.
    const Case cases[] = {
        {"current area 49", [](auto& v) { v[1] = 49; }},
        {"current area -2", [](auto& v) { v[1] = -2; }},
        {"marker x outside", [](auto& v) { v[2] = 700; }},
        {"marker y outside", [](auto& v) { v[3] = -1; }},
        {"pending map 160", [](auto& v) { v[5] = 160; }},
        {"pending table 2", [](auto& v) { v[6] = 2; }},
        {"pending entry without table", [](auto& v) { v[7] = 0; }},
        {"pending entry 4 of table 0", [](auto& v) { v[6] = 0, v[7] = 4; }},
        {"car area 49", [](auto& v) { v[9] = 49; }},
        {"fuel 80001", [](auto& v) { v[10] = 80001; }},
        {"fuel -1", [](auto& v) { v[10] = -1; }},
        {"48 areas", [](auto& v) { v[11] = 48; }},
        {"11 entrances", [](auto& v) { v[16] = 11; }},
        {"5 tiles", [tiles](auto& v) { v[tiles] = 5; }},
        {"counter count 100", [counters](auto& v) { v[counters] = 100; }},
        {"counter of table 2", [counters](auto& v) { v[counters + 1] = 2; }},
        {"counter of entry 2 of table 1", [counters](auto& v) { v[counters + 5] = 2; }},
        {"counter -1", [counters](auto& v) { v[counters + 3] = -1; }},
        {"counter -2", [counters](auto& v) { v[counters + 3] = -2; }},
        {"fog state 3", [tiles](auto& v) { v[tiles + 2 + 17] = 3; }},
        {"fog state -1", [tiles](auto& v) { v[tiles + 2 + 4 * 42 - 1] = -1; }},
        {"cut short", [](auto& v) { v.pop_back(); }},
        {"empty", [](auto& v) { v.clear(); }},
    };
    for (const Case& c : cases) {
        std::vector<int32_t> words = good;
        // Position and counter now differ from the good block, so a reader that stored fields
        // before it had checked the whole block would be caught by the comparison below.
        wmState()->x = 5;
        wmEncTableRecord(0)->entries[1].counter = 2;
        const std::vector<uint8_t> before = wmWorldMapBlock();
        c.change(words);
        const std::vector<uint8_t> bytes = bytes_of(words);
        EXPECT_EQ(wmWorldMapReadBlock(bytes.data(), bytes.size()), -1) << c.what;
        EXPECT_EQ(wmWorldMapBlock(), before) << c.what;
    }
    // A shorter tile list is taken.
    std::vector<int32_t> fewer(good.begin(), good.begin() + static_cast<long>(tiles) + 2 + 42);
    // The list keeps its two head words and the 42 states of tile 0, and its count must say so.
    // The counters are then joined on behind it, leaving out the other three tiles.
    fewer[tiles] = 1;
    fewer.insert(fewer.end(), good.begin() + static_cast<long>(counters), good.end());
    const std::vector<uint8_t> bytes = bytes_of(fewer);
    EXPECT_EQ(wmWorldMapReadBlock(bytes.data(), bytes.size()), 0);
}

TEST_F(WorldMapSaveTest, ResetGoesBackToTheStartUpWorld) {
    // Taken before any change, as the block that the reset has to reproduce.
    const std::vector<uint8_t> start = wmWorldMapBlock();
    wmAreaSetPos(4, 600, 500);
    wmAreaSetKnownState(1, kWmStateKnown);
    wmAreaSetStartState(3, 1, 0);
    wmMapSetEntranceState(1, 0, 1);
    wmRevealAround(600, 500, 2);
    wmState()->x = 600;
    wmState()->car_fuel = 10;
    wmState()->in_car = 1;
    wmState()->view_x = 100;
    // A spent counter must be refilled too; this one starts at 3.
    wmEncTableRecord(0)->entries[1].counter = 0;

    // The working file may be gone or changed: the reset does not need it.
    w.world().write("worldmap.dat", {1, 2, 3});
    ASSERT_EQ(wmWorldMap_reset(), 0);
    EXPECT_EQ(wmWorldMapBlock(), start);
    // The view and the destination are not in the block, so they are checked on their own.
    EXPECT_EQ(wmState()->view_x, 0);
    EXPECT_EQ(wmState()->dest_x, -1);
    // The revealed corner is unknown again, while the surroundings of the start point are visible
    // as at start-up.
    EXPECT_EQ(wmGetSubTileState(600, 500), 0);
    EXPECT_EQ(wmGetSubTileState(173, 122), kWmStateVisited);
}

TEST_F(WorldMapSaveTest, StartUpWritesTheWorkingFile) {
    const std::vector<uint8_t> file = w.world().read("worldmap.dat");
    EXPECT_EQ(file, wmWorldMapBlock());
}

// A failing open, write, close or rename leaves the old working file whole
// and no temporary file behind.
TEST_F(WorldMapSaveTest, AFailedWriteKeepsTheOldWorkingFile) {
    // Turns the forced failure off however the test ends, even when an ASSERT leaves it early;
    // otherwise it would reach into later tests.
    struct SeamOff {
        ~SeamOff() { os_path_fail_operation(0); }
    } seam_off;
    const std::vector<uint8_t> old = {1, 2, 3};
    w.world().write("worldmap.dat", old);
    os_path_fail_operation(0);
    // A first run without failures counts the file operations of one write and shows that it does
    // replace the old content.
    wmWorldMapKeepStart();
    const int operations = os_path_operation_count();
    // With too low a count the loop below would test next to nothing and still pass.
    ASSERT_GE(operations, 3);
    const std::vector<uint8_t> block = w.world().read("worldmap.dat");
    ASSERT_EQ(block, wmWorldMapBlock());
    // Lets operation 1, 2 and so on fail in turn, each time with the old file put back first.
    for (int n = 1; n <= operations; ++n) {
        SCOPED_TRACE(n);
        w.world().write("worldmap.dat", old);
        os_path_fail_operation(n);
        wmWorldMapKeepStart();
        // Switched off before the checks, so that reading the file back is not disturbed.
        os_path_fail_operation(0);
        EXPECT_EQ(w.world().read("worldmap.dat"), old);
        EXPECT_FALSE(std::filesystem::exists(w.world().folder().path() / "data/worldmap.dat.tmp"));
    }
}

}  // namespace
