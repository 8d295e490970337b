// Prototype files and lists: layouts per kind against hand-typed bytes, round
// trips through the reader and the engine's writer, list lookups and the
// refusal of bad files.
#include "world/proto_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/files/db.h"
#include "platform/files/os_path.h"
#include "support/debug_capture.h"
#include "support/file_size_limit.h"
#include "support/object_world.h"
#include "support/scope_exit.h"
#include "writers/proto_writer.h"

namespace {

using Bytes = std::vector<unsigned char>;

void put(Bytes& out, uint32_t value) {
    out.push_back(static_cast<unsigned char>(value >> 24));
    out.push_back(static_cast<unsigned char>(value >> 16));
    out.push_back(static_cast<unsigned char>(value >> 8));
    out.push_back(static_cast<unsigned char>(value));
}

class ProtoFileTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(world_.ok()); }

    // Reads a file of the data folder through the engine's reader.
    int read_back(const std::string& path, Proto* out) {
        File* file = db_open(path.c_str(), "rb");
        if (file == nullptr) return -2;
        std::memset(out, 0, sizeof(*out));
        const int result = proto_read(out, file);
        db_close(file);
        return result;
    }

    // Writes a record through the engine's writer into the data folder.
    Bytes write_engine(const Proto& proto) {
        File* file = db_open("proto\\out.pro", "wb");
        EXPECT_NE(file, nullptr);
        EXPECT_EQ(proto_write(&proto, file), 0);
        db_close(file);
        return world_.read("proto\\out.pro");
    }

    ObjectWorld world_;
};

// Hand-typed files: the reader takes each field from its offset.
TEST_F(ProtoFileTest, HandTypedFiles) {
    // A key: the 57-byte common item part, then the key code.
    Bytes key;
    for (uint32_t w : {0x00000007u, 700u, 0x00000005u, 2u, 0x8000u, 0x10u, 0x800u, 0x03000009u,
                       6u, 4u, 1u, 2u, 30u, 0x07000001u}) {
        put(key, w);
    }
    key.push_back('K');
    put(key, 4242);
    ASSERT_EQ(key.size(), 61u);
    world_.write("proto\\items\\key.pro", key);
    Proto proto;
    ASSERT_EQ(read_back("proto\\items\\key.pro", &proto), 0);
    EXPECT_EQ(proto.item.common.pid, 7);
    EXPECT_EQ(proto.item.common.message_id, 700);
    EXPECT_EQ(proto.item.common.fid, 5);
    EXPECT_EQ(proto.item.common.light_radius, 2);
    EXPECT_EQ(proto.item.common.light_intensity, 0x8000);
    EXPECT_EQ(proto.item.common.flags, 0x10);
    EXPECT_EQ(proto.item.common.extended_flags, 0x800);
    EXPECT_EQ(proto.item.common.sid, 0x03000009);
    EXPECT_EQ(proto.item.type, kItemKey);
    EXPECT_EQ(proto.item.material, 4);
    EXPECT_EQ(proto.item.size, 1);
    EXPECT_EQ(proto.item.weight, 2);
    EXPECT_EQ(proto.item.cost, 30);
    EXPECT_EQ(proto.item.inventory_fid, 0x07000001);
    EXPECT_EQ(proto.item.sound_id, 'K');
    EXPECT_EQ(proto.item.data.key.key_code, 4242);
    EXPECT_EQ(write_engine(proto), key);

    // A door: type at 32, material at 36, sound byte at 40, words 9 and 10.
    Bytes door;
    for (uint32_t w : {0x02000001u, 100u, 0x02000000u, 0u, 0u, 0x8u, 0x08000000u, 0xFFFFFFFFu,
                       0u, 7u}) {
        put(door, w);
    }
    door.push_back('d');
    put(door, 0x11);
    put(door, 0x22);
    ASSERT_EQ(door.size(), 49u);
    world_.write("proto\\scenery\\door.pro", door);
    ASSERT_EQ(read_back("proto\\scenery\\door.pro", &proto), 0);
    EXPECT_EQ(proto.scenery.type, kSceneryDoor);
    EXPECT_EQ(proto.scenery.material, 7);
    EXPECT_EQ(proto.scenery.sound_id, 'd');
    EXPECT_EQ(proto.scenery.common.sid, -1);
    EXPECT_EQ(proto.scenery.common.extended_flags, 0x08000000);
    EXPECT_EQ(proto.scenery.data.words[0], 0x11);
    EXPECT_EQ(proto.scenery.data.words[1], 0x22);
    EXPECT_EQ(write_engine(proto), door);

    // A misc object: seven words, no script.
    Bytes misc;
    for (uint32_t w : {0x05000010u, 1600u, 0x05000001u, 1u, 2u, 3u, 4u}) put(misc, w);
    world_.write("proto\\misc\\grid.pro", misc);
    ASSERT_EQ(read_back("proto\\misc\\grid.pro", &proto), 0);
    EXPECT_EQ(proto.misc.light_radius, 1);
    EXPECT_EQ(proto.misc.light_intensity, 2);
    EXPECT_EQ(proto.misc.flags, 3);
    EXPECT_EQ(proto.misc.extended_flags, 4);
    EXPECT_EQ(write_engine(proto), misc);
}

// Sizes by kind and type, the test writer against the engine's writer, and
// reading back what was written.
TEST_F(ProtoFileTest, SizesAndRoundTrips) {
    struct Case {
        Proto proto;
        size_t size;
    };
    std::vector<Case> cases = {
        {proto_make_item(1, kItemArmor), 129},     {proto_make_item(2, kItemContainer), 65},
        {proto_make_item(3, kItemDrug), 125},      {proto_make_item(4, kItemWeapon), 122},
        {proto_make_item(5, kItemAmmo), 81},       {proto_make_item(6, kItemMisc), 69},
        {proto_make_item(7, kItemKey), 61},        {proto_make_item(8, 7), 57},
        {proto_make_scenery(1, kSceneryDoor), 49}, {proto_make_scenery(2, kSceneryStairs), 49},
        {proto_make_scenery(5, kSceneryElevator), 49},
        {proto_make_scenery(3, kSceneryLadderUp), 45},
        {proto_make_scenery(4, kSceneryLadderDown), 45},
        {proto_make_scenery(6, kSceneryGeneric), 45}, {proto_make_scenery(7, 9), 41},
        {proto_make_wall(1, kProtoExtWallSouthCorner), 36}, {proto_make_tile(1), 28},
        {proto_make_misc(16), 28}, {proto_make_critter(1), 416},
    };
    for (const Case& c : cases) {
        const Bytes bytes = proto_file_bytes(c.proto);
        EXPECT_EQ(bytes.size(), c.size) << std::hex << c.proto.pid;
        EXPECT_EQ(write_engine(c.proto), bytes) << std::hex << c.proto.pid;
        world_.write("proto\\in.pro", bytes);
        Proto read;
        ASSERT_EQ(read_back("proto\\in.pro", &read), 0) << std::hex << c.proto.pid;
        EXPECT_EQ(proto_file_bytes(read), bytes) << std::hex << c.proto.pid;
    }

    // A critter file that ends before its last word reads with damage type 0.
    Bytes critter = proto_file_bytes(proto_make_critter(1));
    critter.resize(412);
    world_.write("proto\\in.pro", critter);
    Proto read;
    ASSERT_EQ(read_back("proto\\in.pro", &read), 0);
    EXPECT_EQ(read.critter.data.damage_type, 0);
    EXPECT_EQ(read.critter.data.kill_type, 2);
    EXPECT_EQ(read.critter.team, 5);
}

TEST_F(ProtoFileTest, TruncatedFilesAndBadKindsAreRefused) {
    for (const Proto& proto : {proto_make_item(4, kItemWeapon), proto_make_scenery(1, 0),
                               proto_make_wall(1, 0), proto_make_tile(1), proto_make_misc(1)}) {
        const Bytes whole = proto_file_bytes(proto);
        for (size_t cut = 0; cut < whole.size(); ++cut) {
            world_.write("proto\\cut.pro", Bytes(whole.begin(), whole.begin() + cut));
            Proto read;
            EXPECT_EQ(read_back("proto\\cut.pro", &read), -1) << std::hex << proto.pid << " "
                                                              << cut;
        }
    }
    Bytes bad;
    for (uint32_t w : {0x06000001u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u}) put(bad, w);
    world_.write("proto\\bad.pro", bad);
    Proto read;
    EXPECT_EQ(read_back("proto\\bad.pro", &read), -1);
}

TEST_F(ProtoFileTest, ListLookups) {
    world_.write_text("proto\\walls\\walls.lst", "first.pro\nsecond.pro\r\nthird.pro");
    char name[kProtoNameSize];
    ASSERT_EQ(proto_list_file_name(pid_make(kProtoWall, 1), name), 0);
    EXPECT_STREQ(name, "first.pro");
    ASSERT_EQ(proto_list_file_name(pid_make(kProtoWall, 2), name), 0);
    EXPECT_STREQ(name, "second.pro");
    ASSERT_EQ(proto_list_file_name(pid_make(kProtoWall, 3), name), 0);
    EXPECT_STREQ(name, "third.pro");
    EXPECT_EQ(proto_list_file_name(pid_make(kProtoWall, 4), name), -1);
    EXPECT_EQ(proto_list_file_name(pid_make(kProtoWall, 0), name), -1);
    EXPECT_EQ(proto_list_file_name(-1, name), -1);
    EXPECT_EQ(proto_list_file_name(pid_make(7, 1), name), -1);

    // A line too long for the buffer does not shift the lines after it, and
    // names leaving the folder are refused.
    world_.write_text("proto\\tiles\\tiles.lst",
                      std::string(300, 'x') + "\r\n..\\..\\escape.pro\r\n\\root.pro\r\nok.pro\r\n");
    EXPECT_EQ(proto_list_file_name(pid_make(kProtoTile, 1), name), -1);
    EXPECT_EQ(proto_list_file_name(pid_make(kProtoTile, 2), name), -1);
    EXPECT_EQ(proto_list_file_name(pid_make(kProtoTile, 3), name), -1);
    ASSERT_EQ(proto_list_file_name(pid_make(kProtoTile, 4), name), 0);
    EXPECT_STREQ(name, "ok.pro");

    std::filesystem::remove(world_.folder().path() / "data/proto/misc/misc.lst");
    EXPECT_EQ(proto_list_file_name(pid_make(kProtoMisc, 1), name), -1);
}

TEST_F(ProtoFileTest, CacheRefusesBadFiles) {
    Proto* proto = nullptr;
    // A scenery file named in the items list: refused, not cached.
    world_.write("proto\\items\\" + proto_sample_file_name(1),
                 proto_file_bytes(proto_make_scenery(1, kSceneryDoor)));
    proto_remove_all();
    {
        DebugCapture log;
        EXPECT_EQ(proto_ptr(kSampleArmorPid, &proto), -1);
        EXPECT_TRUE(log.contains("another kind"));
    }
    EXPECT_EQ(proto_cached_count(kProtoItem), 0);

    // A truncated file: refused, and not left in the cache as read so far.
    Bytes weapon = proto_file_bytes(proto_make_item(4, kItemWeapon));
    weapon.resize(100);
    world_.write("proto\\items\\" + proto_sample_file_name(4), weapon);
    EXPECT_EQ(proto_ptr(kSampleWeaponPid, &proto), -1);
    EXPECT_EQ(proto_ptr(kSampleWeaponPid, &proto), -1);
    EXPECT_EQ(proto_cached_count(kProtoItem), 0);

    // A list line naming a missing file.
    world_.write_text("proto\\items\\items.lst", "nothere.pro\r\n");
    DebugCapture log;
    EXPECT_EQ(proto_ptr(kSampleArmorPid, &proto), -1);
    EXPECT_TRUE(log.contains("Error: Can't fopen proto!"));
}

TEST_F(ProtoFileTest, SavePidWritesTheCachedRecord) {
    Proto* proto = nullptr;
    ASSERT_EQ(proto_ptr(kSampleDoorPid, &proto), 0);
    proto->scenery.material = 99;
    ASSERT_EQ(proto_save_pid(kSampleDoorPid), 0);
    // The sample door record with the change.
    Proto expected{};
    for (const ProtoSampleKind& kind : proto_sample_set()) {
        if (kind.kind == kProtoScenery) expected = kind.records[0];
    }
    expected.scenery.material = 99;
    EXPECT_EQ(world_.read("proto\\scenery\\" + proto_sample_file_name(1)),
              proto_file_bytes(expected));
    EXPECT_EQ(proto_save_pid(pid_make(kProtoScenery, 99)), -1);
    EXPECT_EQ(proto_save_pid(-1), -1);
}

// A save that fails anywhere gives -1 and leaves the previous file as it
// was, with no temporary file beside it: at each disk operation the seam
// counts (the open, the rename), and at writes cut short by a file size limit
// (the failure then shows at the checked close).
TEST_F(ProtoFileTest, AFailedSaveKeepsThePreviousFile) {
    const std::string file = "proto\\scenery\\" + proto_sample_file_name(1);
    const Bytes before = world_.read(file);
    ASSERT_FALSE(before.empty());
    Proto* proto = nullptr;
    ASSERT_EQ(proto_ptr(kSampleDoorPid, &proto), 0);
    proto->scenery.material = 77;

    // The operations of a save that succeeds; then the file is put back.
    ScopeExit seam_off([] { os_path_fail_operation(0); });
    os_path_fail_operation(0);
    ASSERT_EQ(proto_save_pid(kSampleDoorPid), 0);
    const int operations = os_path_operation_count();
    ASSERT_GE(operations, 2);
    const Bytes after = world_.read(file);
    ASSERT_NE(after, before);
    world_.write(file, before);

    const auto expect_kept = [&] {
        EXPECT_EQ(world_.read(file), before);
        EXPECT_TRUE(world_.read(file + ".tmp").empty());
    };
    for (int n = 1; n <= operations; ++n) {
        SCOPED_TRACE("operation " + std::to_string(n));
        os_path_fail_operation(n);
        EXPECT_EQ(proto_save_pid(kSampleDoorPid), -1);
        os_path_fail_operation(0);
        expect_kept();
    }
    for (rlim_t limit : {rlim_t{0}, rlim_t{20}, rlim_t{before.size() - 1}}) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        DebugCapture log;
        {
            FileSizeLimit cut(limit);
            EXPECT_EQ(proto_save_pid(kSampleDoorPid), -1);
        }
        EXPECT_TRUE(log.contains("could not be written; the previous file is kept."));
        expect_kept();
    }
    EXPECT_EQ(proto_save_pid(kSampleDoorPid), 0);
    EXPECT_EQ(world_.read(file), after);
}

}  // namespace
