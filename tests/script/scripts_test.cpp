// Script records and their lists, checked against a small model, and the
// rows of scripts.lst.
#include "script/scripts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "support/debug_capture.h"
#include "world/map.h"

namespace {

// Clearing on both construction and destruction means that a test left early by a failed ASSERT
// leaves no records or map variables to the next one.
struct Lists {
    // Objects made by other fixtures (critters of prototypes with scripts)
    // leave the lists' next indexes behind: each test starts from 0.
    Lists() { clear(); }
    ~Lists() { clear(); }
    static void clear() {
        scr_free_all();
        for (int type = 0; type < kScriptTypeCount; ++type) scr_type_list(type)->next_index = 0;
        map_free_vars();
    }
};

// The records of a type in list order.
std::vector<int32_t> sids_of(int type) {
    std::vector<int32_t> sids;
    // Only the first count records of each block are in use, so the walk goes by count and not by
    // the block's size.
    for (ScriptBlock* b = scr_type_list(type)->first; b != nullptr; b = b->next) {
        for (int i = 0; i < b->count; ++i) sids.push_back(b->records[i].sid);
    }
    return sids;
}

// The fixed seed makes a failing step repeatable. About two steps in three create a record, so the
// list grows over several blocks while removals hit first, middle and last places alike.
TEST(ScriptRecords, CreateAndRemoveFollowTheModel) {
    Lists guard;
    std::mt19937 random(7);
    std::vector<int32_t> model;  // list order: removal moves the last into the gap
    int32_t next = 0;
    for (int step = 0; step < 400; ++step) {
        if (model.empty() || random() % 3 != 0) {
            int32_t sid = -1;
            ASSERT_EQ(scr_create(&sid, kScriptTypeCritter), 0);
            // An id holds the type in its top byte and the index in the low 24 bits.
            EXPECT_EQ(sid, (kScriptTypeCritter << 24) | next);
            // Removal does not lower this: an index freed earlier is not handed out again.
            next += 1;
            model.push_back(sid);
        } else {
            size_t at = random() % model.size();
            ASSERT_EQ(scr_remove(model[at]), 0);
            // When the last record itself is drawn, this assigns it to itself and the pop alone
            // removes it.
            model[at] = model.back();
            model.pop_back();
        }
        ASSERT_EQ(sids_of(kScriptTypeCritter), model) << "step " << step;
        ScriptTypeList* list = scr_type_list(kScriptTypeCritter);
        // A block holds 16 records and empty blocks go, so the count rounds up: 0 records need 0
        // blocks, 16 need 1, 17 need 2.
        EXPECT_EQ(list->block_count, static_cast<int>((model.size() + 15) / 16));
        EXPECT_EQ(scr_count_type(kScriptTypeCritter), static_cast<int>(model.size()));
    }
    // Records have moved between slots by now, and each must still be found by its id.
    for (int32_t sid : model) {
        ScriptRecord* record = nullptr;
        ASSERT_EQ(scr_ptr(sid, &record), 0);
        EXPECT_EQ(record->sid, sid);
    }
}

TEST(ScriptRecords, DefaultsAndEdgeCases) {
    Lists guard;
    DebugCapture log;
    // One more than a block holds, so the last record opens a second block.
    int32_t sids[17];
    for (int32_t& sid : sids) ASSERT_EQ(scr_create(&sid, kScriptTypeItem), 0);
    EXPECT_EQ(scr_type_list(kScriptTypeItem)->block_count, 2);
    ScriptRecord* r = nullptr;
    ASSERT_EQ(scr_ptr(sids[3], &r), 0);
    EXPECT_EQ(r->tile_word, -1);
    EXPECT_EQ(r->radius, -1);
    EXPECT_EQ(r->list_index, -1);
    EXPECT_EQ(r->local_base, -1);
    EXPECT_EQ(r->action_being_used, -1);
    EXPECT_EQ(r->flags, 0);
    EXPECT_EQ(r->program, nullptr);
    // Removing a record of the first block moves the 17th into its slot.
    EXPECT_EQ(scr_remove(sids[3]), 0);
    // The second block held just the record that moved, so it goes too.
    EXPECT_EQ(scr_type_list(kScriptTypeItem)->block_count, 1);
    EXPECT_EQ(scr_type_list(kScriptTypeItem)->first->records[3].sid, sids[16]);

    // The next index only grows and skips taken indexes.
    int32_t a, b, c, d;
    scr_create(&a, kScriptTypeCritter);
    scr_create(&b, kScriptTypeCritter);
    scr_create(&c, kScriptTypeCritter);
    scr_remove(b);
    scr_create(&d, kScriptTypeCritter);
    EXPECT_EQ(d, (kScriptTypeCritter << 24) | 3);
    // Winding the index back forces a clash: a holds 0, while 1 has been free since b was removed.
    scr_type_list(kScriptTypeCritter)->next_index = 0;
    int32_t e;
    scr_create(&e, kScriptTypeCritter);
    EXPECT_EQ(e, (kScriptTypeCritter << 24) | 1);  // 0 is taken

    EXPECT_EQ(scr_ptr(kScriptUnsetId, &r), -1);
    EXPECT_TRUE(log.contains("\nERROR: scr_ptr called with UN-SET id #!!!!"));
    EXPECT_EQ(scr_ptr(-1, &r), -1);
    EXPECT_EQ(scr_remove(-1), -1);
    // The type is valid here, but no record has index 99.
    EXPECT_EQ(scr_remove((kScriptTypeCritter << 24) | 99), -1);
    EXPECT_EQ(scr_set_fixed_param(12345, 1), -1);
    EXPECT_EQ(scr_set_action_num(12345, 1), -1);
    EXPECT_EQ(scr_set_source_target(12345, nullptr, nullptr), -1);
    EXPECT_EQ(scr_create(&a, 5), -1);
    EXPECT_FALSE(scr_proc_exists(12345, 1));
}

TEST(ScriptRecords, KeptRecordsStayAndTheirSpatialLinkGoes) {
    Lists guard;
    std::vector<int32_t> sids(20);
    // The first 16 records fill one block and will be kept; the other four sit in a second block.
    for (int i = 0; i < 20; ++i) {
        scr_create(&sids[i], kScriptTypeItem);
        if (i < 16) scr_ptr(sids[i], nullptr);
    }
    for (int i = 0; i < 16; ++i) {
        ScriptRecord* r = nullptr;
        scr_ptr(sids[i], &r);
        r->flags |= kScriptNoRemove;
    }
    scr_remove_all_unkept();
    EXPECT_EQ(sids_of(kScriptTypeItem), std::vector<int32_t>(sids.begin(), sids.begin() + 16));

    // A kept record is not removed, but a spatial-hidden one loses its program.
    ScriptRecord* r = nullptr;
    scr_ptr(sids[0], &r);
    r->flags |= kScriptNoSpatial;
    // The address only has to be non-null, to show that the removal clears it.
    r->program = reinterpret_cast<ScriptProgram*>(&r->sid);
    EXPECT_EQ(scr_remove(sids[0]), 0);
    scr_ptr(sids[0], &r);
    EXPECT_EQ(r->program, nullptr);
}

TEST(ScriptRecords, RemovingRenumbersTheLocalVariablesBehind) {
    Lists guard;
    int32_t s[3];
    // Laid end to end, the three records own variables 0-1, 2-4 and 5-8.
    int32_t counts[3] = {2, 3, 4};
    for (int i = 0; i < 3; ++i) {
        scr_create(&s[i], kScriptTypeItem);
        ScriptRecord* r = nullptr;
        scr_ptr(s[i], &r);
        r->local_count = counts[i];
        r->local_base = map_add_local_vars(counts[i]);
    }
    // Each variable holds its own index, so its value tells where it came from after a shift.
    for (int i = 0; i < 9; ++i) map_local_var_set(i, i);
    ASSERT_EQ(scr_remove(s[1]), 0);
    EXPECT_EQ(map_local_var_count(), 6);
    ScriptRecord* last = nullptr;
    scr_ptr(s[2], &last);
    // The three variables removed lay before this record's, so its base drops from 5 to 2, and
    // slot 2 now holds the old variable 5.
    EXPECT_EQ(last->local_base, 2);
    EXPECT_EQ(map_local_var_get(2), 5);
    // Variables named outside the map's array are left alone and logged.
    DebugCapture log;
    // Base 5 with 4 variables would reach index 8, but only 6 variables are left. The record still
    // goes; the array keeps its size.
    last->local_base = 5;
    EXPECT_EQ(scr_remove(s[2]), 0);
    EXPECT_EQ(map_local_var_count(), 6);
    EXPECT_TRUE(log.contains("scr_remove_local_vars"));
}

TEST(ScriptList, LinesToRows) {
    struct Case {
        const char* line;
        const char* name;
        int32_t local_vars;
    };
    // The variable count needs a hash somewhere in the line, even after it: the fourth row gives
    // 4, the fifth 0. The extension matches in either case and the name keeps its own. A blank
    // line still makes a row, so rows stay in step with lines.
    const Case cases[] = {
        {"player.int ; the player # local_vars=3\n", "player", 3},
        {"door.int\n", "door", 0},
        {"DOOR2.INT  # local_vars=12\r\n", "DOOR2", 12},
        {"local_vars=4 # but no script\n", "", 4},
        {"spatial.int ; local_vars=5 without a hash\n", "spatial", 0},
        {"\n", "", 0},
        {"thirteenchars.int\n", "thirteenchars", 0},
    };
    for (const Case& c : cases) {
        int bad = 0;
        ASSERT_EQ(scr_lst_parse(c.line, &bad), 0) << c.line;
        // One row after each parse shows that a parse replaces the earlier list instead of adding
        // to it.
        ASSERT_EQ(scr_lst_count(), 1) << c.line;
        EXPECT_STREQ(scr_lst_entry(0)->name, c.name) << c.line;
        EXPECT_EQ(scr_lst_entry(0)->local_vars, c.local_vars) << c.line;
    }
    int bad = 0;
    // Thirteen characters are the longest name accepted; the fourteenth fails the parse, and bad
    // receives the line's number counted from 1.
    EXPECT_EQ(scr_lst_parse("a.int\nfourteenchars1.int\n", &bad), -1);
    EXPECT_EQ(bad, 2);
    ASSERT_EQ(scr_lst_parse("a.int\nb.int\nc.int", &bad), 0);
    EXPECT_EQ(scr_lst_count(), 3);
    // The last line counts without a newline, and the file name gets back the extension that the
    // row's name lacks.
    EXPECT_STREQ(scr_file_name(2), "c.int");
    EXPECT_EQ(scr_lst_entry(3), nullptr);
    EXPECT_EQ(scr_lst_entry(-1), nullptr);
    // Past the end the file name is an empty string, where the entry is null.
    EXPECT_STREQ(scr_file_name(7), "");
    // A line longer than the reader's 260 bytes goes on as a second row.
    std::string longLine(300, 'x');
    ASSERT_EQ(scr_lst_parse((longLine + "\nlast.int\n").c_str(), &bad), 0);
    // Two rows from the 300 characters and one from the last line.
    EXPECT_EQ(scr_lst_count(), 3);
    scr_lst_parse("", &bad);
}

}  // namespace
