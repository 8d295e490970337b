#include "game/loadsave.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <utility>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/main.h"
#include "platform/files/byte_order.h"
#include "platform/files/config.h"
#include "platform/files/db.h"
#include "platform/files/os_path.h"
#include "platform/host/host_audio.h"
#include "rules/party_member.h"
#include "screens/automap.h"
#include "script/scripts.h"
#include "support/debug_capture.h"
#include "support/game_session.h"
#include "support/save_game_world.h"
#include "support/scope_exit.h"
#include "support/temp_folder.h"
#include "world/gconfig.h"
#include "world/light.h"
#include "world/map.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/tile.h"
#include "writers/map_writer.h"
#include "writers/proto_writer.h"
#include "writers/save_writer.h"

namespace {

std::vector<unsigned char> bytes(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

// A patches folder "data" as the only search-path element, with the game
// configuration naming it; the load/save module's shared state put back after.
class SaveFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_.write_text("data/readme.txt", "");
        cwd_ = std::make_unique<ScopedCwd>(folder_.path());
        ASSERT_TRUE(config_init(&game_config));
        config_set_string(&game_config, "system", "master_patches", "data");
        ASSERT_EQ(db_init("data", nullptr, nullptr, 0), 0);
        InitLoadSave();
    }
    void TearDown() override {
        loadsave_set_save_thumbnail(nullptr);
        loadsave_set_slot_thumbnail(nullptr);
        loadsave_set_current_slot(0);
        db_exit();
        config_exit(&game_config);
        cwd_.reset();
    }
    std::string slot_path(int slot, const std::string& suffix = "") const {
        char name[32];
        std::snprintf(name, sizeof name, "data/SAVEGAME/SLOT%.2d", slot + 1);
        return name + suffix;
    }
    void write_slot(int slot, const std::vector<unsigned char>& save) const {
        folder_.write(slot_path(slot, "/SAVE.DAT"), save);
    }
    bool exists(const std::string& relative) const {
        return std::filesystem::exists(folder_.path() / relative);
    }

    TempFolder folder_;
    std::unique_ptr<ScopedCwd> cwd_;
};

TEST_F(SaveFolder, SlotListTellsEmptyValidCorruptAndOlderSlots) {
    SaveHeaderFixture older;
    older.minor = 1;
    SaveHeaderFixture bad_signature;
    bad_signature.signature = "VANTREL SAVE FILF";
    SaveHeaderFixture letter;
    letter.letter = 'Q';
    const std::vector<unsigned char> header = save_header_bytes(SaveHeaderFixture{});
    const struct {
        bool present;
        std::vector<unsigned char> file;
        int status;
    } cases[] = {
        {false, {}, kSlotEmpty},
        {true, header, kSlotValid},
        {true, save_header_bytes(bad_signature), kSlotCorrupt},
        {true, save_header_bytes(older), kSlotOlder},
        {true, save_header_bytes(letter), kSlotOlder},
        {true, {}, kSlotCorrupt},
        {true, std::vector<unsigned char>(header.begin(), header.begin() + 20), kSlotCorrupt},
        // Cut inside the thumbnail: the seek past the end must not make it valid.
        {true, std::vector<unsigned char>(header.begin(), header.end() - 1), kSlotCorrupt},
        {true, save_file_bytes(SaveHeaderFixture{}, bytes("sections")), kSlotValid},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        if (cases[i].present) write_slot(static_cast<int>(i), cases[i].file);
    }
    ASSERT_EQ(ReadSlotList(), kSaveSlotCount);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(loadsave_slot_status(static_cast<int>(i)), cases[i].status) << "slot " << i;
    }
    const SaveSlotInfo* info = loadsave_slot_info(1);
    EXPECT_STREQ(info->player_name, "Ilsa");
    EXPECT_STREQ(info->comment, "By the well");
    EXPECT_EQ(info->game_ticks, 302400u);
    EXPECT_EQ(info->game_year, 2241);
    EXPECT_STREQ(info->map_file, "TEST.sav");
    EXPECT_EQ(loadsave_slot_status(10), kSlotEmpty);
    EXPECT_EQ(loadsave_slot_info(-1), nullptr);
}

TEST_F(SaveFolder, FullTextFieldsAreReadIntoTerminatedRecords) {
    SaveHeaderFixture full;
    full.player_name = std::string(32, 'N');
    full.comment = std::string(30, 'C');
    full.map_file = std::string(16, 'M');
    write_slot(0, save_header_bytes(full));
    ASSERT_EQ(ReadSlotList(), kSaveSlotCount);
    ASSERT_EQ(loadsave_slot_status(0), kSlotValid);
    EXPECT_EQ(std::string(loadsave_slot_info(0)->player_name), std::string(32, 'N'));
    EXPECT_EQ(std::string(loadsave_slot_info(0)->comment), std::string(30, 'C'));
    EXPECT_EQ(std::string(loadsave_slot_info(0)->map_file), std::string(16, 'M'));
}

TEST_F(SaveFolder, HeaderIsWrittenFieldByField) {
    std::vector<uint8_t> thumbnail(kSaveThumbnailBytes);
    for (size_t i = 0; i < thumbnail.size(); ++i) thumbnail[i] = static_cast<uint8_t>(i % 251);
    loadsave_set_save_thumbnail(thumbnail.data());
    std::strcpy(loadsave_slot_info(3)->comment, "Before the gate");
    const MapHeader kept = *map_header();
    const int32_t kept_elevation = map_elevation;
    const int32_t kept_time = scr_time_ticks();
    std::strcpy(map_header()->name, "TEST2.MAP");
    map_header()->number = 5;
    map_elevation = 1;
    scr_time_set(302400 + 36000 * 2 + 600 * 15);

    std::filesystem::create_directories(folder_.path() / "data/out");
    {
        File* file = db_open(".\\data\\out\\header.bin", "wb");
        ASSERT_NE(file, nullptr);
        loadsave_set_file(file);
        EXPECT_EQ(WriteSlotHeader(3), 0);
        loadsave_set_file(nullptr);
        EXPECT_EQ(db_close(file), 0);
    }
    *map_header() = kept;
    map_elevation = kept_elevation;
    scr_time_set(kept_time);

    const std::vector<unsigned char> out = folder_.read("data/out/header.bin");
    ASSERT_EQ(out.size(), static_cast<size_t>(kSaveHeaderBytes));
    const struct {
        size_t offset;
        std::vector<unsigned char> expected;
    } fields[] = {
        {0, bytes(std::string("VANTREL SAVE FILE") + std::string(7, '\0'))},
        {24, {0, 1, 0, 2, 'R'}},
        {29, std::vector<unsigned char>(32, 0)},  // no player in this world
        {61, bytes(std::string("Before the gate") + std::string(15, '\0'))},
        {101, {0, 7, 0, 25, 0x08, 0xC1}},  // game month 7, day 25, year 2241
        {107, {0, 0x05, 0xD9, 0xA8}},      // 302400 + 81000 ticks
        {111, {0, 1, 0, 5}},
        {115, bytes(std::string("TEST2.sav") + std::string(7, '\0'))},
        {131, {0, 1, 2, 3}},
        {131 + 251, {0, 1}},
        {29923, std::vector<unsigned char>(128, 0)},
    };
    for (const auto& field : fields) {
        EXPECT_EQ(std::vector<unsigned char>(out.begin() + static_cast<long>(field.offset),
                                             out.begin() + static_cast<long>(field.offset +
                                                                            field.expected.size())),
                  field.expected)
            << "offset " << field.offset;
    }
    EXPECT_EQ(loadsave_header_status(), 0);
}

TEST_F(SaveFolder, ThumbnailIsReadOnlyFromValidSlots) {
    SaveHeaderFixture header;
    header.thumbnail_fill = 42;
    write_slot(0, save_header_bytes(header));
    SaveHeaderFixture older;
    older.minor = 1;
    write_slot(1, save_header_bytes(older));
    ASSERT_EQ(ReadSlotList(), kSaveSlotCount);
    std::vector<uint8_t> pixels(kSaveThumbnailBytes, 0);
    loadsave_set_slot_thumbnail(pixels.data());
    EXPECT_EQ(LoadSlotThumbnail(0), 0);
    EXPECT_EQ(pixels.front(), 42);
    EXPECT_EQ(pixels.back(), 42);
    pixels.assign(pixels.size(), 0);
    EXPECT_EQ(LoadSlotThumbnail(1), 0);
    EXPECT_EQ(LoadSlotThumbnail(2), 0);
    EXPECT_EQ(pixels.front(), 0);
    // Gone after the listing: the read fails with its log line.
    std::filesystem::remove(folder_.path() / slot_path(0, "/SAVE.DAT"));
    DebugCapture log;
    EXPECT_EQ(LoadSlotThumbnail(0), -1);
    EXPECT_TRUE(log.contains("(A) Error reading thumbnail #0"));
}

// A save is written into SLOTnn.TMP and swapped in; with the exchange
// missing, two renames through SLOTnn.OLD. Whatever a kill left behind, the
// listing finds the old save or the whole new one and no leftover.
TEST_F(SaveFolder, InterruptedSwapsAreFinishedOrUndone) {
    SaveHeaderFixture old_save;
    old_save.comment = "old";
    SaveHeaderFixture new_save;
    new_save.comment = "new";
    const struct {
        const char* slot;
        const char* temporary;
        const char* old;
        const char* expected;  // comment found, or null for an empty slot
    } cases[] = {
        {"old", "new", nullptr, "old"},   // killed while writing aside
        {nullptr, "new", "old", "new"},   // killed between the two renames
        {nullptr, nullptr, "old", "old"}, // the new folder lost as well
        {"new", nullptr, "old", "new"},   // killed before the old one was removed
        {"new", "old", nullptr, "new"},   // exchanged, old one not yet removed
        {nullptr, "new", nullptr, nullptr},  // a first save killed before its rename
    };
    auto save_of = [&](const char* comment) {
        return std::string(comment) == "old" ? save_header_bytes(old_save)
                                             : save_header_bytes(new_save);
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const int slot = static_cast<int>(i);
        if (cases[i].slot) folder_.write(slot_path(slot, "/SAVE.DAT"), save_of(cases[i].slot));
        if (cases[i].temporary) {
            folder_.write(slot_path(slot, ".TMP/SAVE.DAT"), save_of(cases[i].temporary));
            folder_.write(slot_path(slot, ".TMP/proto/critters/x.pro"), bytes("x"));
        }
        if (cases[i].old) folder_.write(slot_path(slot, ".OLD/SAVE.DAT"), save_of(cases[i].old));
    }
    ASSERT_EQ(ReadSlotList(), kSaveSlotCount);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const int slot = static_cast<int>(i);
        EXPECT_FALSE(exists(slot_path(slot, ".TMP"))) << i;
        EXPECT_FALSE(exists(slot_path(slot, ".OLD"))) << i;
        if (cases[i].expected == nullptr) {
            EXPECT_EQ(loadsave_slot_status(slot), kSlotEmpty) << i;
            continue;
        }
        ASSERT_EQ(loadsave_slot_status(slot), kSlotValid) << i;
        EXPECT_STREQ(loadsave_slot_info(slot)->comment, cases[i].expected) << i;
    }
}

TEST_F(SaveFolder, WorkingFilesAreErasedByPattern) {
    for (const char* name : {"data/MAPS/A.SAV", "data/MAPS/b.sav", "data/MAPS/AUTOMAP.DB",
                             "data/PROTO/CRITTERS/00000001.PRO", "data/PROTO/ITEMS/00000002.pro",
                             "data/PROTO/ITEMS/items.lst"}) {
        folder_.write_text(name, "x");
    }
    ClearTempMapFiles();
    EXPECT_FALSE(exists("data/MAPS/A.SAV"));
    EXPECT_FALSE(exists("data/MAPS/b.sav"));
    EXPECT_TRUE(exists("data/MAPS/AUTOMAP.DB"));
    EXPECT_TRUE(exists("data/PROTO/CRITTERS/00000001.PRO"));
    ClearTempSaveFiles();
    EXPECT_FALSE(exists("data/PROTO/CRITTERS/00000001.PRO"));
    EXPECT_FALSE(exists("data/PROTO/ITEMS/00000002.pro"));
    EXPECT_TRUE(exists("data/PROTO/ITEMS/items.lst"));
    EXPECT_EQ(EraseGameDirFile("MAPS\\", "AUTOMAP.DB"), 0);
    EXPECT_FALSE(exists("data/MAPS/AUTOMAP.DB"));
    EXPECT_EQ(EraseGameDirFile("MAPS\\", "AUTOMAP.DB"), -1);
    EXPECT_EQ(EraseGameDirFile("MAPS\\", "..\\readme.txt"), -1);
    EXPECT_TRUE(exists("data/readme.txt"));
}

// The reset's second erase of the map states is skipped only when its first
// removed them all and nothing was created since.
TEST_F(SaveFolder, MapStatesKeptByAFailedRemovalOrMadeSinceAreErasedAgain) {
    struct Case {
        const char* what;
        bool fail_first_removal;
        bool create_after;
    };
    const Case cases[] = {
        {"removal failed", true, false},
        {"created since", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        folder_.write_text("data/MAPS/A.SAV", "x");
        os_path_fail_operation(c.fail_first_removal ? 1 : 0);
        ClearTempMapFiles();
        os_path_fail_operation(0);
        EXPECT_EQ(exists("data/MAPS/A.SAV"), c.fail_first_removal);
        if (c.create_after) {
            FILE* made = os_path_fopen("data\\MAPS\\B.SAV", "wb");
            ASSERT_NE(made, nullptr);
            std::fclose(made);
        }
        ClearTempSaveFiles();
        EXPECT_FALSE(exists("data/MAPS/A.SAV"));
        EXPECT_FALSE(exists("data/MAPS/B.SAV"));
    }
}

TEST_F(SaveFolder, LoadingABadSlotLeavesTheGameAsItWas) {
    SaveHeaderFixture bad;
    bad.signature = "NOT A SAVE";
    write_slot(0, save_header_bytes(bad));
    const MapHeader kept = *map_header();
    std::strcpy(map_header()->name, "KEEP.MAP");
    DebugCapture log;
    EXPECT_EQ(LoadSlot(0), -1);
    EXPECT_EQ(LoadSlot(1), -1);  // no file at all
    EXPECT_FALSE(IsLoadingGame());
    EXPECT_STREQ(map_header()->name, "KEEP.MAP");
    EXPECT_TRUE(log.contains("Error reading save  game header!"));
    EXPECT_TRUE(log.contains("Error opening load game file for reading!"));
    *map_header() = kept;
}


// ---------------------------------------------------------------- the sample game

// The files of a folder below the session's folder: relative name -> bytes.
using FileSet = std::vector<std::pair<std::string, std::vector<unsigned char>>>;

FileSet files_below(const std::filesystem::path& root) {
    FileSet files;
    if (!std::filesystem::exists(root)) return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files.emplace_back(std::filesystem::relative(entry.path(), root).string(),
                           std::vector<unsigned char>((std::istreambuf_iterator<char>(in)),
                                                      std::istreambuf_iterator<char>()));
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<unsigned char> gunzip(const std::vector<unsigned char>& in) {
    std::vector<unsigned char> out(1 << 20);
    z_stream z {};
    inflateInit2(&z, 16 + MAX_WBITS);
    z.next_in = const_cast<unsigned char*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&z, Z_FINISH);
    out.resize(result == Z_STREAM_END ? z.total_out : 0);
    inflateEnd(&z);
    return out;
}

class SaveGame : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(session_.ok());
        save_game_write_maps(session_.folder());
    }
    void TearDown() override {
        loadsave_set_current_slot(0);
        EXPECT_EQ(GameSession::failures(), std::vector<std::string>{});
    }
    // Runs body with the sample game at the main menu and SAVEA.MAP loaded.
    void run(const std::function<void()>& body) {
        const int result = session_.run_main([&](GameDriver& game) {
            if (!game.wait_until([] { return main_menu_is_shown(); }, 2000, "the menu")) return;
            {
                SaveGameWorld world;
                EXPECT_TRUE(world.ok()) << session_.log();
                if (world.ok()) body();
            }
            game.key(27);
            game.poll(5);
        });
        EXPECT_EQ(result, 0);
    }
    std::filesystem::path slot_folder(int slot) const {
        char name[32];
        std::snprintf(name, sizeof name, "data/SAVEGAME/SLOT%.2d", slot + 1);
        return session_.folder().path() / name;
    }
    std::vector<unsigned char> save_dat(int slot) const {
        std::ifstream in(slot_folder(slot) / "SAVE.DAT", std::ios::binary);
        return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    }
    void put_save_dat(int slot, const std::vector<unsigned char>& bytes) const {
        std::filesystem::create_directories(slot_folder(slot));
        std::ofstream out(slot_folder(slot) / "SAVE.DAT", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    }
    bool leftovers(int slot) const {
        const std::string base = slot_folder(slot).string();
        return std::filesystem::exists(base + ".TMP") || std::filesystem::exists(base + ".OLD");
    }
    int save_into(int slot, const char* comment) {
        loadsave_set_current_slot(slot);
        std::snprintf(loadsave_slot_info(slot)->comment, kSaveCommentBytes + 1, "%s", comment);
        return SaveSlot();
    }

    GameSession session_;
};

TEST_F(SaveGame, ASavedGameLoadsAndSavesAgainTheSameWay) {
    run([&] {
        // Two visited maps: SAVEA left for SAVEB, whose state the save adds.
        ASSERT_EQ(game_set_global_var(4, 77), 0);
        ASSERT_EQ(map_load_by_name("SAVEB.MAP"), 0);
        ASSERT_EQ(save_into(0, "Two maps"), 0);
        EXPECT_TRUE(GameSession::monitor_has("Game saved."));
        EXPECT_FALSE(leftovers(0));

        const FileSet first = files_below(slot_folder(0));
        std::vector<std::string> names;
        for (const auto& [name, content] : first) names.push_back(name);
        // The sample party member's prototype goes with every save.
        EXPECT_EQ(names, (std::vector<std::string>{"AUTOMAP.SAV", "SAVE.DAT", "SAVEA.SAV", "SAVEB.SAV",
                                                   "proto/critters/00000004.pro"}));
        for (const auto& [name, content] : first) {
            if (name != "SAVE.DAT") {
                EXPECT_FALSE(gunzip(content).empty()) << name;
            }
        }
        const std::vector<unsigned char> save = save_dat(0);
        ASSERT_GT(save.size(), static_cast<size_t>(kSaveHeaderBytes));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(save.data()) + 115), "SAVEB.sav");

        ASSERT_EQ(game_set_global_var(4, 5), 0);
        ASSERT_EQ(map_load_by_name("SAVEA.MAP"), 0);
        ASSERT_EQ(LoadSlot(0), 0) << session_.log();
        EXPECT_FALSE(IsLoadingGame());
        EXPECT_EQ(game_get_global_var(4), 77);
        EXPECT_STREQ(map_header()->name, "SAVEB.MAP");
        EXPECT_TRUE(GameSession::monitor_has("Game loaded."));

        ASSERT_EQ(save_into(1, "Two maps"), 0);
        // The working files the load made and the save rewrote share nothing
        // with the slot they came from.
        EXPECT_EQ(files_below(slot_folder(0)), first);
        std::vector<unsigned char> again = save_dat(1);
        // The wall-clock date and time may differ; and the load marks the
        // player seen (the map load after a load sets OBJECT_SEEN, which the
        // first save did not have): the only change the round trip makes.
        ASSERT_EQ(again.size(), save.size());
        const size_t globals = 4 * static_cast<size_t>(game_global_var_count());
        size_t at = kSaveHeaderBytes + 4 + globals + 4;
        for (uint32_t n = load_be32(save.data() + at - 4); n > 0; --n) {
            at += std::strlen(reinterpret_cast<const char*>(save.data()) + at) + 1;
        }
        const size_t player_flags = at + 4 + globals + 36;
        EXPECT_EQ(load_be32(again.data() + player_flags),
                  load_be32(save.data() + player_flags) | static_cast<uint32_t>(OBJECT_SEEN));
        store_be32(again.data() + player_flags, load_be32(save.data() + player_flags));
        for (size_t i = 0; i < save.size(); ++i) {
            if (i >= 91 && i < 101) continue;
            if (save[i] != again[i]) {
                ADD_FAILURE() << "SAVE.DAT differs first at offset " << i << " ("
                              << static_cast<long>(i) - static_cast<long>(player_flags - 36)
                              << " into the player's section): " << int{save[i]} << " then "
                              << int{again[i]};
                break;
            }
        }
        const FileSet second = files_below(slot_folder(1));
        ASSERT_EQ(second.size(), first.size());
        for (size_t i = 0; i < first.size(); ++i) {
            if (first[i].first == "SAVE.DAT") continue;
            EXPECT_EQ(gunzip(first[i].second), gunzip(second[i].second)) << first[i].first;
        }
    });
}

// A load leaves the slot's automap as the working one; a load that fails
// after its reset (the game reset again) leaves a fresh one, as a new game has.
TEST_F(SaveGame, ALoadLeavesTheSlotsAutomapAndAFailedOneAFreshOne) {
    run([&] {
        const auto working = [&] {
            std::string path;
            const std::string asked = (session_.folder().path() / "data/MAPS/AUTOMAP.DB").string();
            if (!os_path_resolve(asked.c_str(), path)) return std::vector<unsigned char>{};
            std::ifstream in(path, std::ios::binary);
            return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)),
                                              std::istreambuf_iterator<char>());
        };
        ASSERT_EQ(automap_init(), 0);
        const std::vector<unsigned char> fresh = working();
        ASSERT_FALSE(fresh.empty());
        const std::vector<uint8_t> grid(kAutomapGridBytes, 0x55);
        ASSERT_EQ(automap_store_grid(5, 0, grid.data()), 1);
        const std::vector<unsigned char> stored = working();
        ASSERT_NE(stored, fresh);
        ASSERT_EQ(save_into(0, "Stored plan"), 0);
        const std::vector<unsigned char> save = save_dat(0);

        ASSERT_EQ(automap_init(), 0);
        ASSERT_EQ(LoadSlot(0), 0) << session_.log();
        EXPECT_EQ(working(), stored);

        // Slots damaged two ways, saved before the first failed load resets
        // the game.
        ASSERT_EQ(save_into(1, "Stored plan"), 0);
        put_save_dat(0, {save.begin(), save.begin() + kSaveHeaderBytes});
        std::filesystem::remove(slot_folder(1) / "AUTOMAP.SAV");
        const struct {
            const char* name;
            int slot;
        } failures[] = {
            {"the slot's rows end after its header", 0},
            {"the slot has no automap", 1},
        };
        for (const auto& failure : failures) {
            ASSERT_EQ(working(), stored) << failure.name;
            EXPECT_EQ(LoadSlot(failure.slot), -1) << failure.name;
            EXPECT_EQ(working(), fresh) << failure.name;
            ASSERT_EQ(automap_store_grid(5, 0, grid.data()), 1) << failure.name;
        }
    });
}

// A party member comes back from a load once: the member of the game the load
// replaces goes with that game, the loaded map's copy takes its place. At the
// end of the run the member goes with the other objects.
TEST_F(SaveGame, APartyMemberComesBackFromALoadOnce) {
    run([&] {
        Object* ally = nullptr;
        ASSERT_EQ(obj_create_from_pid(&ally, kSamplePartyMemberPid), 0);
        ASSERT_EQ(obj_move_to_tile(ally, tile_step(obj_dude->tile, 0, 2), obj_dude->elevation, nullptr), 0);
        ASSERT_EQ(partyMemberAdd(ally), 0);
        const int32_t id = ally->id;
        ASSERT_EQ(save_into(0, "With an ally"), 0);
        ASSERT_EQ(LoadSlot(0), 0) << session_.log();
        ASSERT_EQ(partyMemberCount(), 2);
        Object* member = partyMemberAt(1);
        ASSERT_NE(member, nullptr);
        EXPECT_EQ(member->id, id);
        EXPECT_EQ(member->flags & (OBJECT_NO_REMOVE | OBJECT_NO_SAVE), OBJECT_NO_REMOVE | OBJECT_NO_SAVE);
        int listed = 0;
        for (Object* obj = obj_iter_all_first(); obj != nullptr; obj = obj_iter_all_next()) {
            if (obj->pid == kSamplePartyMemberPid) listed++;
        }
        EXPECT_EQ(listed, 1);
    });
}

TEST_F(SaveGame, AFailingWriteAnywhereKeepsThePreviousSave) {
    run([&] {
        ASSERT_EQ(save_into(2, "Kept"), 0);
        FileSet kept = files_below(slot_folder(2));
        os_path_fail_operation(0);
        ASSERT_EQ(save_into(2, "Kept"), 0);
        const int operations = os_path_operation_count();
        ASSERT_GT(operations, 10);
        kept = files_below(slot_folder(2));

        std::vector<int> failing;
        for (int n = 1; n <= operations; ++n) {
            if (n <= 40 || n > operations - 40 || n % 29 == 0) failing.push_back(n);
        }
        for (int n : failing) {
            SCOPED_TRACE(n);
            os_path_fail_operation(n);
            const int result = save_into(2, "Kept");
            os_path_fail_operation(0);
            // A leftover of a finished save (its old folder) goes with the
            // next listing.
            ASSERT_EQ(ReadSlotList(), kSaveSlotCount);
            EXPECT_FALSE(leftovers(2));
            if (result == -1) {
                ASSERT_EQ(files_below(slot_folder(2)), kept);
            } else {
                ASSERT_EQ(result, 0);
                ASSERT_EQ(loadsave_slot_status(2), kSlotValid);
                kept = files_below(slot_folder(2));
            }
        }
        // A save into an empty slot that fails leaves it empty.
        os_path_fail_operation(operations / 2);
        EXPECT_EQ(save_into(3, "New"), -1);
        os_path_fail_operation(0);
        EXPECT_FALSE(std::filesystem::exists(slot_folder(3)));
        EXPECT_FALSE(leftovers(3));
    });
}

// The files of a slot with SAVE.DAT's wall-clock date and time (bytes 91 to
// 100) blanked: two saves of one game made a minute apart compare equal.
FileSet without_wall_clock(FileSet files) {
    for (auto& [name, content] : files) {
        if (name == "SAVE.DAT" && content.size() > 101) {
            std::fill(content.begin() + 91, content.begin() + 101, 0);
        }
    }
    return files;
}

void put_files(const std::filesystem::path& folder, const FileSet& files) {
    std::filesystem::remove_all(folder);
    for (const auto& [name, content] : files) {
        std::filesystem::create_directories((folder / name).parent_path());
        std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(content.data()), static_cast<long>(content.size()));
    }
}

// A save over an existing one, in a forked child that the file layer ends
// just before its nth operation that changes the disk (0: never), as a kill
// there would. The child's wait status; *operations gets the count of a child
// that finished.
int save_in_child(const std::function<int()>& save, int n, int* operations) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_ends[0]);
        alarm(60);  // a child that hangs ends all the same
        os_path_fail_operation(0);
        os_path_exit_at_operation(n);
        const int result = save();
        const int count = os_path_operation_count();
        const bool sent = write(pipe_ends[1], &count, sizeof count) == sizeof count;
        _exit(result == 0 && sent ? 0 : 1);
    }
    close(pipe_ends[1]);
    int status = -1;
    if (child > 0) waitpid(child, &status, 0);
    int count = 0;
    if (read(pipe_ends[0], &count, sizeof count) == sizeof count && operations != nullptr) {
        *operations = count;
    }
    close(pipe_ends[0]);
    return status;
}

TEST_F(SaveGame, AKilledSaveLeavesTheOldSaveOrTheNewOne) {
    run([&] {
        // A forked child has only this thread: the audio output (whose thread
        // takes the mixer's lock) is closed while children run.
        // The session's end finds it closed; reopening it here would only
        // leave the device's buffers to the leak checker.
        host_audio_close();
        ASSERT_EQ(game_set_global_var(4, 77), 0);
        ASSERT_EQ(save_into(2, "Old"), 0);
        // Loaded once, the game saves the same bytes every time after.
        ASSERT_EQ(LoadSlot(2), 0);
        const FileSet old_files = files_below(slot_folder(2));
        auto new_save = [&] {
            game_set_global_var(4, 99);
            return save_into(2, "New");
        };
        // Every save below starts from the same slot folder (the restored
        // files), so each one takes the same operations.
        put_files(slot_folder(2), old_files);
        int operations = 0;
        const int finished = save_in_child(new_save, 0, &operations);
        ASSERT_TRUE(WIFEXITED(finished) && WEXITSTATUS(finished) == 0) << finished;
        ASSERT_GT(operations, 10);
        const FileSet new_files = without_wall_clock(files_below(slot_folder(2)));
        ASSERT_NE(new_files, without_wall_clock(old_files));

        // The first and last operations, and a seeded draw of the others.
        std::vector<int> ends;
        for (int n = 1; n <= operations; ++n) {
            if (n <= 4 || n > operations - 4) ends.push_back(n);
        }
        std::mt19937 draw(38);
        for (int i = 0; i < 6 && operations > 8; ++i) {
            ends.push_back(std::uniform_int_distribution<int>(5, operations - 4)(draw));
        }
        int kept_old = 0;
        int got_new = 0;
        for (int n : ends) {
            SCOPED_TRACE(n);
            put_files(slot_folder(2), old_files);
            const int status = save_in_child(new_save, n, nullptr);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kOsPathEndedExit) << status;
            // What the next start of the game does.
            os_path_forget();
            InitLoadSave();
            ASSERT_EQ(ReadSlotList(), kSaveSlotCount);
            EXPECT_FALSE(leftovers(2));
            const FileSet found = files_below(slot_folder(2));
            const bool is_old = found == old_files;
            const bool is_new = without_wall_clock(found) == new_files;
            ASSERT_TRUE(is_old || is_new) << "the slot holds neither save";
            ASSERT_EQ(LoadSlot(2), 0) << session_.log();
            EXPECT_EQ(game_get_global_var(4), is_old ? 77 : 99);
            ++(is_old ? kept_old : got_new);
        }
        // Kills before the swap keep the old save, kills after it the new one.
        EXPECT_GT(kept_old, 0);
        EXPECT_GT(got_new, 0);
    });
}

TEST_F(SaveGame, ABrokenSaveIsRefused) {
    run([&] {
        ASSERT_EQ(game_set_global_var(4, 77), 0);
        ASSERT_EQ(save_into(0, "Whole"), 0);
        const std::vector<unsigned char> whole = save_dat(0);
        const size_t rows_before_map_list = 4 + 4 * static_cast<size_t>(game_global_var_count());
        const size_t map_list = kSaveHeaderBytes + rows_before_map_list;
        ASSERT_GT(whole.size(), map_list + 12);
        ASSERT_EQ(load_be32(whole.data() + map_list), 1u);
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(whole.data()) + map_list + 4),
                  "SAVEA.SAV");

        // Cut inside the map list: the load fails after the reset.
        put_save_dat(4, std::vector<unsigned char>(whole.begin(),
                                                   whole.begin() + static_cast<long>(map_list + 6)));
        // A map-state name that leads out of the slot folder.
        std::vector<unsigned char> hostile = whole;
        std::memcpy(hostile.data() + map_list + 4, "..\\AB.SAV", 10);
        put_save_dat(5, hostile);
        std::filesystem::copy(slot_folder(0) / "SAVEA.SAV", slot_folder(5) / "SAVEA.SAV");
        // A count of map states far beyond the file.
        std::vector<unsigned char> counted = whole;
        store_be32(counted.data() + map_list, 0x7FFFFFFF);
        put_save_dat(6, counted);

        for (int slot : {4, 5, 6}) {
            SCOPED_TRACE(slot);
            ASSERT_EQ(ReadSlotList(), kSaveSlotCount);
            ASSERT_EQ(loadsave_slot_status(slot), kSlotValid);
            ASSERT_EQ(game_set_global_var(4, 5), 0);
            EXPECT_EQ(LoadSlot(slot), -1);
            EXPECT_FALSE(IsLoadingGame());
            EXPECT_EQ(game_get_global_var(4), 12) << "the game was reset";
        }
        EXPECT_FALSE(std::filesystem::exists(session_.folder().path() / "data/AB.SAV"));
        // The whole save still loads.
        ASSERT_EQ(LoadSlot(0), 0);
        EXPECT_EQ(game_get_global_var(4), 77);
    });
}

}  // namespace
