// The sample data set's scripts run through the script manager: the map
// script, both spatial triggers, the door, the talking miller and the clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game.h"
#include "platform/files/config.h"
#include "platform/files/db.h"
#include "platform/host/host_clock.h"
#include "platform/ui/input.h"
#include "script/scripts.h"
#include "support/debug_capture.h"
#include "support/sample_folder.h"
#include "support/temp_folder.h"
#include "world/gconfig.h"
#include "world/map.h"
#include "writers/dat_writer.h"
#include "writers/map_writer.h"
#include "writers/sample_data.h"
#include "writers/script_sample.h"

namespace {

// Runs the sample data set's scripts against a private copy of its files and checks that the
// script list, the archives and the sample maps agree. The SampleScripts fixture brings up
// configuration, file database, clock, game globals, script manager and map variables in that
// order, since the later steps read through the earlier ones, and sets ok at the very end. A test
// must check ok first, because a failed step just returns early and the destructor still runs in
// full. Tests then make records by list row, run procedures on them and read the results from
// variables and the debug log.
struct SampleScripts {
    TempFolder folder;
    // Declared after folder, so it is destroyed first and the working directory is left before the
    // temporary folder goes away.
    std::unique_ptr<ScopedCwd> cwd;
    bool ok = false;
    SampleScripts() {
        if (!sample_data_copy_to(folder.path())) return;
        cwd = std::make_unique<ScopedCwd>(folder.path());
        config_reset_current_section();
        char program[] = "vantrel2";
        char* argv[] = {program};
        if (!gconfig_init(1, argv)) return;
        // Lets the test find the lines spoken by scripts in the debug log.
        config_set_int(&game_config, "debug", "show_script_messages", 1);
        char* master = nullptr;
        if (!config_get_string(&game_config, "system", "master_dat", &master)) return;
        if (db_init(master, nullptr, "data", 0) != 0) return;
        host_clock_set_manual(true);
        task_run_all();
        if (game_load_info() != 0) return;
        if (scr_init() != 0 || scr_game_init() != 0) return;
        // No map is loaded here, so the map script's variables need their storage made by hand;
        // its enter procedure writes variable 0.
        map_vars_alloc(2);
        ok = true;
    }
    ~SampleScripts() {
        scr_game_exit();
        scr_exit();
        map_free_vars();
        // Loading a globals file with the bare heading drops the sample's globals before the next
        // test. It has to happen while the file database is still open.
        folder.write_text("data/data/cellar7.gam", "GAME_GLOBAL_VARS:\n");
        game_load_info();
        host_clock_set_manual(false);
        db_exit();
        gconfig_exit(false);
    }
    int32_t record(int type, int row) {
        int32_t sid = -1;
        scr_create(&sid, type);
        ScriptRecord* r = nullptr;
        scr_ptr(sid, &r);
        r->list_index = row;
        return sid;
    }
    int32_t local(int32_t sid, int n) {
        // Starts at -99 so that a read which succeeds without writing a value does not look like a
        // variable holding 0.
        int32_t value = -99;
        scr_local_var_get(sid, n, &value);
        return value;
    }
};

TEST(SampleScripts, EachRowRunsItsProcedure) {
    SampleScripts s;
    ASSERT_TRUE(s.ok);
    ASSERT_EQ(scr_lst_count(), kScriptSampleRowCount);
    EXPECT_STREQ(scr_file_name(5), "miller.int");
    EXPECT_STREQ(scr_file_name(7), "talker.int");
    EXPECT_GE(game_global_var_count(), 495);
    DebugCapture log;

    int32_t cellar = s.record(kScriptTypeSystem, 1);
    scr_set_map_sid(cellar);
    // Cleared first, so that the 1 read below can come only from the map-enter run.
    game_set_global_var(1, 0);
    scr_time_set(302400);
    EXPECT_EQ(exec_script_proc(cellar, kProcMapEnter), 0);
    EXPECT_EQ(game_get_global_var(1), 1);
    EXPECT_EQ(map_var_get(0), 302400);

    int32_t floor = s.record(kScriptTypeSpatial, 2);
    EXPECT_EQ(exec_script_proc(floor, kProcSpatial), 0);
    // The second run finds the count left by the first: local variables outlast a single run.
    EXPECT_EQ(exec_script_proc(floor, kProcSpatial), 0);
    EXPECT_EQ(s.local(floor, 0), 2);
    EXPECT_TRUE(log.contains("The floorboards creak under your feet."));

    int32_t door = s.record(kScriptTypeItem, 4);
    EXPECT_EQ(exec_script_proc(door, kProcUse), 0);
    EXPECT_EQ(s.local(door, 0), 1);

    int32_t miller = s.record(kScriptTypeCritter, 5);
    EXPECT_EQ(exec_script_proc(miller, kProcTalk), 0);
    EXPECT_TRUE(log.contains("Flour for the valley, stranger. What brings you?"));
    EXPECT_EQ(s.local(miller, 1), 1);

    int32_t clock = s.record(kScriptTypeItem, 6);
    // The 3 travels with the event and must arrive as the record's fixed_param, checked below.
    ScriptTimerEvent event{clock, 3};
    EXPECT_EQ(scr_timer_event(nullptr, &event), 0);
    EXPECT_EQ(s.local(clock, 0), 1);
    ScriptRecord* r = nullptr;
    scr_ptr(clock, &r);
    EXPECT_EQ(r->fixed_param, 3);
    // A script that fails at run time still returns 0 from exec_script_proc, so the log is
    // searched for errors as well.
    EXPECT_EQ(log.text().find("Script Error"), std::string::npos) << log.text();
    EXPECT_EQ(log.text().find("Error during execution"), std::string::npos) << log.text();
}

// One writer per archive entry: a second copy of a file would hide one of
// them (the script list was once written twice, and the short one won).
TEST(SampleScripts, TheArchivesNameEachEntryOnce) {
    for (const char* archive : {"master.dat", "critter.dat"}) {
        EXPECT_EQ(sample_archive_duplicates(archive), std::vector<std::string>{}) << archive;
    }
}

// Every row of the list names a script of the data set, and every script the
// sample maps give their objects and themselves is a row of it.
TEST(SampleScripts, EveryScriptTheMapsNameIsOnTheList) {
    SampleScripts s;
    ASSERT_TRUE(s.ok);
    ASSERT_EQ(scr_lst_count(), kScriptSampleRowCount);
    for (int row = 0; row < scr_lst_count(); ++row) {
        const std::string path = std::string("scripts\\") + scr_file_name(row);
        int32_t size = 0;
        EXPECT_EQ(db_file_size(path.c_str(), &size), 0) << path;
    }
    std::vector<int> rows;
    // A sid of -1 marks an object without a script; its script_index is then not a row to check.
    for (const SampleMapObject& row : map_sample_objects()) {
        if (row.object.sid != -1) rows.push_back(row.object.script_index);
    }
    for (const MapFixture& map : {map_sample_test(), map_sample_test2(), map_sample_roadside(10),
                                   map_sample_roadside(11), map_sample_roadside(12)}) {
        // A map counts its script from 1 and uses 0 for none, so index 1 becomes row 0, while
        // objects already hold the row itself.
        if (map.script_index > 0) rows.push_back(map.script_index - 1);
    }
    // Guards the loop below against passing because no rows were collected.
    EXPECT_GE(rows.size(), 5u);
    for (int row : rows) {
        EXPECT_GE(row, 0);
        EXPECT_LT(row, scr_lst_count());
    }
    EXPECT_STREQ(scr_file_name(kScriptSampleHouseDoorRow), "housedr.int");
    EXPECT_STREQ(scr_file_name(kScriptSamplePedlarRow), "pedlar.int");
}

}  // namespace
