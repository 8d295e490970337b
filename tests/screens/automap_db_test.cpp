/*
 * Exercises the automap database on disk: a header with a table of offsets, followed by one entry
 * per stored plan. The fixture points the configuration and file layer at a temporary folder and
 * lets automap_init create the database there. Tests then store plans with automap_store_grid,
 * read them back with AM_ReadEntry, and also inspect the raw bytes. Damaged files and failing disk
 * steps must leave the database byte for byte as it was. The tile-to-cell mapping and the list of
 * offered maps are checked without the fixture.
 */
#include "screens/automap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/files/byte_order.h"
#include "platform/files/config.h"
#include "platform/files/db.h"
#include "platform/files/lzss.h"
#include "platform/files/os_path.h"
#include "support/debug_capture.h"
#include "support/temp_folder.h"
#include "world/gconfig.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A patches folder of its own, the database in MAPS.
class AutomapDb : public ::testing::Test {
  protected:
    // The order matters: automap_init writes its file under the configured patches folder, so the
    // configuration and the file layer have to be ready first.
    void SetUp() override {
        ASSERT_TRUE(config_init(&game_config));
        ASSERT_TRUE(config_set_string(&game_config, "system", "master_patches",
                                      folder_.path().string().c_str()));
        ASSERT_EQ(db_init(folder_.path().string().c_str(), nullptr, nullptr, 0), 0);
        ASSERT_EQ(automap_init(), 0);
    }
    void TearDown() override {
        // Any failure still armed by a test is switched off first so it cannot strike the cleanup.
        // The rest undoes SetUp in reverse.
        os_path_fail_operation(0);
        automap_exit();
        db_exit();
        config_exit(&game_config);
    }

    Bytes database() const { return folder_.read("MAPS/AUTOMAP.DB"); }
    // Replaces the file directly, behind the os_path code, which therefore has to forget what it
    // knew before the next database call.
    void write_database(const Bytes& bytes) const {
        folder_.write("MAPS/AUTOMAP.DB", bytes);
        os_path_forget();
    }
    // The table follows a version byte and a four-byte file length, so slot 30 is read at byte 5 +
    // 4 * 30 = 125. Numbers are big-endian, and the signed result lets -1 appear as such.
    static int32_t offset_of(const Bytes& bytes, int slot) {
        return static_cast<int32_t>(load_be32(&bytes[5 + 4 * slot]));
    }

    // Members are destroyed after TearDown has run, so the folder still exists while the database
    // is being closed.
    TempFolder folder_;
    DebugCapture debug_;
};

// A plan with a few cells set: packs well.
Bytes plan(int seed) {
    Bytes grid(kAutomapGridBytes, 0);
    // The seed changes both the number of set bytes, 70 for seed 1 and 100 for seed 2, and where
    // they start. 37 shares no factor with the 10000 bytes of the grid, so no byte is hit twice.
    for (int n = 0; n < 40 + seed * 30; ++n) grid[(n * 37 + seed * 11) % kAutomapGridBytes] = 0x55;
    return grid;
}

// Noise: does not pack.
Bytes noise() {
    // The fixed seed gives the same noise on every run, so whether it packs does not vary.
    std::mt19937 random(7);
    Bytes grid(kAutomapGridBytes);
    for (unsigned char& b : grid) b = static_cast<unsigned char>(random());
    return grid;
}

TEST_F(AutomapDb, InitWritesTheEmptyDatabase) {
    Bytes expected = {1};
    // 1925 is the size of the header alone: 1 + 4 + 480 * 4. It is also the whole file's length
    // while no plan is stored.
    append_be32(expected, 1925);
    for (int slot = 0; slot < kAutomapSlots; ++slot) {
        // A slot is map * 3 + elevation, so the first nine belong to maps 0 to 2, which are never
        // stored and hold -1. An offset of 0 means nothing has been stored yet.
        append_be32(expected, static_cast<uint32_t>(slot < 9 ? -1 : 0));
    }
    EXPECT_EQ(database(), expected);
    AutomapHeader header;
    ASSERT_EQ(ReadAMList(&header), 0);
    EXPECT_EQ(header.version, 1);
    EXPECT_EQ(header.length, 1925);
    EXPECT_EQ(header.offsets[8], -1);
    EXPECT_EQ(header.offsets[9], 0);
    EXPECT_EQ(header.offsets[kAutomapSlots - 1], 0);
}

TEST_F(AutomapDb, MapsNeverStoredAndSlotsOutsideTheTableStoreNothing) {
    const Bytes before = database();
    const Bytes grid = plan(1);
    // Map and elevation must be checked separately. Map 5 with elevation 3 would compute slot 18,
    // which belongs to map 6, and with elevation -1 slot 14, which belongs to map 4.
    for (const auto& [map, elevation] : std::vector<std::pair<int, int>>{
             {1, 0}, {0, 2}, {2, 1}, {160, 0}, {-1, 0}, {5, 3}, {5, -1}}) {
        SCOPED_TRACE(map * 10 + elevation);
        // 0 means there was nothing to do, as opposed to 1 for a stored plan and -1 for a failure.
        EXPECT_EQ(automap_store_grid(map, elevation, grid.data()), 0);
        Bytes out(kAutomapGridBytes);
        EXPECT_EQ(AM_ReadEntry(map, elevation, out.data()), -1);
    }
    EXPECT_EQ(database(), before);
}

TEST_F(AutomapDb, AppendsThenReplacesInTheMiddle) {
    const Bytes a = plan(1);
    const Bytes b = plan(2);
    const Bytes c = plan(3);
    ASSERT_EQ(automap_store_grid(10, 0, a.data()), 1);
    Bytes first = database();
    // An entry is a four-byte data length, a flag byte and the data. The first one starts at 1925,
    // has its flag at 1929, where 1 means packed, and takes 5 bytes more than its data.
    const int32_t a_length = static_cast<int32_t>(load_be32(&first[1925]));
    EXPECT_EQ(first[1929], 1);
    EXPECT_EQ(offset_of(first, 30), 1925);
    EXPECT_EQ(static_cast<int32_t>(load_be32(&first[1])), 1925 + a_length + 5);
    EXPECT_EQ(first.size(), static_cast<size_t>(1925 + a_length + 5));

    ASSERT_EQ(automap_store_grid(11, 2, b.data()), 1);
    // Entries lie in the order they were stored, not in slot order: map 4 has the lower slot, 13,
    // but its entry comes last.
    ASSERT_EQ(automap_store_grid(4, 1, c.data()), 1);
    const Bytes three = database();
    const int32_t b_offset = offset_of(three, 35);
    const int32_t c_offset = offset_of(three, 13);
    const int32_t b_length = static_cast<int32_t>(load_be32(&three[b_offset]));
    EXPECT_EQ(b_offset, 1925 + a_length + 5);
    EXPECT_EQ(c_offset, b_offset + b_length + 5);

    // The middle plan (map 11) grows: map 4's entry above it moves, map 10's stays.
    Bytes bigger = plan(2);
    std::mt19937 random(11);
    // Noise in the first 3000 bytes makes the plan pack worse, so its entry has to grow.
    for (int n = 0; n < 3000; ++n) bigger[static_cast<size_t>(n)] = static_cast<unsigned char>(random());
    ASSERT_EQ(automap_store_grid(11, 2, bigger.data()), 1);
    const Bytes after = database();
    const int32_t new_length = static_cast<int32_t>(load_be32(&after[b_offset]));
    ASSERT_GT(new_length, b_length);
    EXPECT_EQ(offset_of(after, 30), 1925);
    EXPECT_EQ(offset_of(after, 35), b_offset);
    // Entries behind the replaced one move by the change in its length, and their offsets must
    // follow or they would point into other data.
    EXPECT_EQ(offset_of(after, 13), c_offset + new_length - b_length);
    EXPECT_EQ(static_cast<size_t>(load_be32(&after[1])), after.size());
    EXPECT_EQ(after.size(), three.size() + static_cast<size_t>(new_length - b_length));
    EXPECT_FALSE(os_path_is_file(folder_.at("MAPS/AUTOMAP.TMP").c_str()));

    for (const auto& [map, elevation, grid] : std::vector<std::tuple<int, int, Bytes>>{
             {10, 0, a}, {11, 2, bigger}, {4, 1, c}}) {
        SCOPED_TRACE(map);
        // The 0xEE filling would show up in the comparison if the read left any byte unwritten.
        Bytes out(kAutomapGridBytes, 0xEE);
        ASSERT_EQ(AM_ReadEntry(map, elevation, out.data()), 0);
        EXPECT_EQ(out, grid);
    }
    Bytes out(kAutomapGridBytes);
    EXPECT_EQ(AM_ReadEntry(11, 0, out.data()), -1);  // slot 0: nothing stored
}

TEST_F(AutomapDb, APlanThatDoesNotPackIsStoredAsItIs) {
    const Bytes grid = noise();
    Bytes scratch(kAutomapGridBytes);
    // Checks the premise of the test: packing this grid within its own size fails.
    ASSERT_EQ(lzss_compress(grid.data(), scratch.data(), kAutomapGridBytes), -1);
    ASSERT_EQ(automap_store_grid(20, 1, grid.data()), 1);
    const Bytes bytes = database();
    ASSERT_EQ(bytes.size(), 1925u + 5u + 10000u);
    // Data kept unpacked has flag 0 and the full grid length, 10000.
    EXPECT_EQ(load_be32(&bytes[1925]), 10000u);
    EXPECT_EQ(bytes[1929], 0);
    Bytes out(kAutomapGridBytes);
    ASSERT_EQ(AM_ReadEntry(20, 1, out.data()), 0);
    EXPECT_EQ(out, grid);
    // Replaced by one that packs: the file shrinks.
    const Bytes small = plan(1);
    ASSERT_EQ(automap_store_grid(20, 1, small.data()), 1);
    ASSERT_EQ(AM_ReadEntry(20, 1, out.data()), 0);
    EXPECT_EQ(out, small);
    EXPECT_LT(database().size(), bytes.size());
}

TEST(AutomapCells, HexesMapToRowsAndMirroredPositions) {
    // A byte holds four cells of two bits, the first in the high bits, and a row takes 50 bytes.
    // Columns are mirrored: tile 206 is row 1, column 6, so position 199 - 6 = 193, which is byte
    // 50 + 193 / 4 = 98 and shift 6 - 2 * (193 % 4) = 4.
    const struct {
        int tile;
        int byte;
        int shift;
    } cases[] = {
        {0, 49, 0},        // row 0, position 199
        {199, 0, 6},       // row 0, position 0
        {198, 0, 4},       // position 1
        {200, 99, 0},      // row 1, position 199
        {39999, 9950, 6},  // row 199, position 0
        {206, 50 + 48, 4},  // row 1, position 193
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tile);
        int byte = -1;
        int shift = -1;
        automap_cell_of_tile(c.tile, &byte, &shift);
        EXPECT_EQ(byte, c.byte);
        EXPECT_EQ(shift, c.shift);
    }
}

TEST_F(AutomapDb, AFailedWriteOrRenameKeepsTheOldDatabase) {
    const Bytes a = plan(1);
    ASSERT_EQ(automap_store_grid(10, 0, a.data()), 1);
    const Bytes before = database();
    const Bytes b = plan(5);
    // Every disk-changing step of a store, one after the other, fails once.
    os_path_fail_operation(0);
    ASSERT_EQ(automap_store_grid(12, 0, b.data()), 1);
    const int steps = os_path_operation_count();
    write_database(before);
    // Without this check a count of zero would skip the loop and prove nothing.
    ASSERT_GT(steps, 0);
    for (int n = 1; n <= steps; ++n) {
        SCOPED_TRACE(n);
        os_path_fail_operation(n);
        EXPECT_EQ(automap_store_grid(12, 0, b.data()), -1);
        // The failure is disarmed before the files are examined. Since the database is unchanged,
        // the next round starts from the same state.
        os_path_fail_operation(0);
        EXPECT_EQ(database(), before);
        EXPECT_FALSE(os_path_is_file(folder_.at("MAPS/AUTOMAP.TMP").c_str()));
    }
    // Shows that the loop reached the final rename and not just the earlier steps.
    EXPECT_TRUE(debug_.contains("\nAUTOMAP: Error renaming database!\n"));
}

// A database with one stored plan at 1925 whose entry is then damaged.
TEST_F(AutomapDb, DamagedDatabasesAreRefusedAndLeftAsTheyWere) {
    const Bytes grid = plan(2);
    ASSERT_EQ(automap_store_grid(10, 0, grid.data()), 1);
    const Bytes good = database();
    // Changes only the entry's length and flag. The header still agrees with the file size, so the
    // fault can be found only when the entry is read.
    const auto with_length = [&](uint32_t length, uint8_t flag) {
        Bytes bytes = good;
        store_be32(&bytes[1925], length);
        bytes[1929] = flag;
        return bytes;
    };
    const auto with_header = [&](size_t at, uint32_t value) {
        Bytes bytes = good;
        store_be32(&bytes[at], value);
        return bytes;
    };
    Bytes wrong_version = good;
    wrong_version[0] = 2;
    Bytes truncated_header(good.begin(), good.begin() + 1000);
    Bytes truncated_entry(good.begin(), good.end() - 3);
    const struct {
        const char* name;
        Bytes bytes;
        // Tells whether ReadAMList should still accept the file; the entry read and the store must
        // fail in both groups.
        bool header_ok;
    } cases[] = {
        {"truncated header", truncated_header, false},
        {"empty", {}, false},
        {"wrong version", wrong_version, false},
        {"length not the file's", with_header(1, static_cast<uint32_t>(good.size() + 1)), false},
        {"truncated entry", truncated_entry, false},
        {"offset past the end", with_header(5 + 4 * 30, static_cast<uint32_t>(good.size())), false},
        {"offset inside the header", with_header(5 + 4 * 30, 100), false},
        {"negative offset", with_header(5 + 4 * 30, static_cast<uint32_t>(-7)), false},
        {"flag 2", with_length(static_cast<uint32_t>(good.size() - 1930), 2), true},
        {"length 0", with_length(0, 1), true},
        {"stored length 10001", with_length(10001, 0), true},
        {"stored length 9999", with_length(9999, 0), true},
        {"packed length 11025", with_length(11025, 1), true},
        {"length 2^31-1", with_length(0x7FFFFFFF, 1), true},
        {"negative length", with_length(0x80000000u, 1), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_database(c.bytes);
        AutomapHeader header;
        EXPECT_EQ(ReadAMList(&header), c.header_ok ? 0 : -1);
        Bytes out(kAutomapGridBytes);
        EXPECT_EQ(AM_ReadEntry(10, 0, out.data()), -1);
        // Replacing an entry relies on the old one's length to find what follows it, so a damaged
        // entry must stop the store too.
        EXPECT_EQ(automap_store_grid(10, 0, grid.data()), -1);
        EXPECT_EQ(database(), c.bytes);
    }
    // Packed data that ends before the plan is whole cannot be read.
    write_database(with_length(3, 1));
    Bytes out(kAutomapGridBytes);
    EXPECT_EQ(AM_ReadEntry(10, 0, out.data()), -1);
    EXPECT_TRUE(debug_.contains("\nAUTOMAP: Error decompressing DB entry!\n"));
    // A missing database is refused too.
    automap_exit();
    AutomapHeader header;
    EXPECT_EQ(ReadAMList(&header), -1);
    EXPECT_EQ(automap_store_grid(10, 0, grid.data()), -1);
    EXPECT_TRUE(debug_.contains("\nAUTOMAP: Error opening database file for reading!\n"));
    EXPECT_TRUE(debug_.contains("\nAUTOMAP: Error reading automap database entry data!\n"));
    EXPECT_TRUE(debug_.contains("\nAUTOMAP: Error reading database #1!\n"));
}

TEST(AutomapList, TheWristComputerOffersOnlyItsMaps) {
    // The numbers sit on both sides of the gaps: 52 and 53 are left out while 51 and 54 are
    // listed. 160 and -1 lie outside the map table and must simply answer false.
    for (int map : {0, 1, 2, 52, 53, 59, 60, 68, 77, 80, 91, 94, 108, 110, 125, 127, 141, 146,
                    149, 159, 160, -1}) {
        EXPECT_FALSE(automap_tbx_listed(map)) << map;
    }
    for (int map : {3, 51, 54, 58, 61, 67, 78, 79, 92, 93, 109, 126, 128, 140, 147, 148}) {
        EXPECT_TRUE(automap_tbx_listed(map)) << map;
    }
}

}  // namespace
