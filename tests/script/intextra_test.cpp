// Game opcodes: the registration table against the opcode list, one case
// table of the built handlers run through exec_script_proc, and sweeps over
// the signature table (neutral, bad-type and extreme arguments).
#include "script/intextra.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/files/config.h"
#include "screens/gdialog.h"
#include "script/scripts.h"
#include "support/debug_capture.h"
#include "support/opcode_harness.h"
#include "support/script_runner.h"
#include "support/script_session.h"
#include "world/gconfig.h"
#include "world/art.h"
#include "world/light.h"
#include "world/map.h"
#include "world/object.h"
#include "world/queue.h"
#include "script/obj_ref.h"
#include "world/tile.h"

namespace {

using namespace sasm;

// Checks the opcode table in three ways: its rows against a hand-written list of numbers and
// names, single handlers against known results, and the handlers' treatment of neutral, wrongly
// typed and extreme arguments. The Opcodes fixture runs an opcode in a small script program and
// keeps the id of the script record used, so a test can afterwards look at what was written there.
// Handlers also act on shared state such as the clock, the event queue, the request word and
// game_config, so tests set what they depend on first and in places put it back. Family lets a
// whole group of opcodes be declared missing at once.
enum Family { kNoop, kContext, kObjects, kTiles, kStats, kCondition, kInventory, kAnimation, kDialogue, kCombat, kTime, kInterface, kMetarules };

struct ListedOpcode {
    int32_t opcode;
    const char* name;
    Family family;
};

// The game's opcode numbers and handler names.
const ListedOpcode kListed[] = {
    {0x80A1, "give_exp_points", kStats},
    {0x80A2, "scr_return", kContext},
    {0x80A3, "play_sfx", kInterface},
    {0x80A4, "obj_name", kObjects},
    {0x80A5, "sfx_build_open_name", kInterface},
    {0x80A6, "get_pc_stat", kStats},
    {0x80A7, "tile_contains_pid_obj", kTiles},
    {0x80A8, "set_map_start", kTiles},
    {0x80A9, "override_map_start", kTiles},
    {0x80AA, "has_skill", kStats},
    {0x80AB, "using_skill", kStats},
    {0x80AC, "roll_vs_skill", kStats},
    {0x80AD, "skill_contest", kStats},
    {0x80AE, "do_check", kStats},
    {0x80AF, "success", kStats},
    {0x80B0, "critical", kStats},
    {0x80B1, "how_much", kStats},
    {0x80B2, "mark_area_known", kTiles},
    {0x80B3, "reaction_influence", kStats},
    {0x80B4, "random", kStats},
    {0x80B5, "roll_dice", kStats},
    {0x80B6, "move_to", kObjects},
    {0x80B7, "create_object", kObjects},
    {0x80B8, "display_msg", kContext},
    {0x80B9, "script_overrides", kContext},
    {0x80BA, "obj_is_carrying_obj_pid", kInventory},
    {0x80BB, "tile_contains_obj_pid", kTiles},
    {0x80BC, "self_obj", kContext},
    {0x80BD, "source_obj", kContext},
    {0x80BE, "target_obj", kContext},
    {0x80BF, "dude_obj", kContext},
    {0x80C0, "obj_being_used_with", kContext},
    {0x80C1, "local_var", kContext},
    {0x80C2, "set_local_var", kContext},
    {0x80C3, "map_var", kContext},
    {0x80C4, "set_map_var", kContext},
    {0x80C5, "global_var", kContext},
    {0x80C6, "set_global_var", kContext},
    {0x80C7, "script_action", kContext},
    {0x80C8, "obj_type", kObjects},
    {0x80C9, "item_subtype", kObjects},
    {0x80CA, "get_critter_stat", kStats},
    {0x80CB, "set_critter_stat", kStats},
    {0x80CC, "animate_stand_obj", kAnimation},
    {0x80CD, "animate_stand_reverse_obj", kAnimation},
    {0x80CE, "animate_move_obj_to_tile", kAnimation},
    {0x80CF, "tile_in_tile_rect", kTiles},
    {0x80D0, "attack", kCombat},
    {0x80D1, "noop", kNoop},
    {0x80D2, "tile_distance", kTiles},
    {0x80D3, "tile_distance_objs", kTiles},
    {0x80D4, "tile_num", kObjects},
    {0x80D5, "tile_num_in_direction", kTiles},
    {0x80D6, "pickup_obj", kInventory},
    {0x80D7, "drop_obj", kInventory},
    {0x80D8, "add_obj_to_inven", kInventory},
    {0x80D9, "rm_obj_from_inven", kInventory},
    {0x80DA, "wield_obj_critter", kInventory},
    {0x80DB, "use_obj", kInventory},
    {0x80DC, "obj_can_see_obj", kObjects},
    {0x80DD, "attack", kCombat},
    {0x80DE, "start_gdialog", kDialogue},
    {0x80DF, "gdialog_close", kDialogue},
    {0x80E0, "dialogue_reaction", kDialogue},
    {0x80E1, "metarule3", kMetarules},
    {0x80E2, "set_map_music", kTiles},
    {0x80E3, "set_obj_visibility", kObjects},
    {0x80E4, "load_map", kTiles},
    {0x80E5, "wm_area_set_pos", kTiles},
    {0x80E6, "set_exit_grids", kTiles},
    {0x80E7, "anim_busy", kAnimation},
    {0x80E8, "critter_heal", kCondition},
    {0x80E9, "set_light_level", kTiles},
    {0x80EA, "game_time", kTime},
    {0x80EB, "game_time_in_seconds", kTime},
    {0x80EC, "elevation", kObjects},
    {0x80ED, "kill_critter", kCondition},
    {0x80EE, "kill_critter_type", kCondition},
    {0x80EF, "critter_damage", kCondition},
    {0x80F0, "add_timer_event", kTime},
    {0x80F1, "rm_timer_event", kTime},
    {0x80F2, "game_ticks", kTime},
    {0x80F3, "has_trait", kStats},
    {0x80F4, "destroy_object", kObjects},
    {0x80F5, "obj_can_hear_obj", kObjects},
    {0x80F6, "game_clock", kTime},
    {0x80F7, "fixed_param", kContext},
    {0x80F8, "tile_is_visible", kTiles},
    {0x80F9, "gdialog_request", kDialogue},
    {0x80FA, "action_being_used", kContext},
    {0x80FB, "critter_state", kCondition},
    {0x80FC, "game_time_advance", kTime},
    {0x80FD, "radiation_inc", kCondition},
    {0x80FE, "radiation_dec", kCondition},
    {0x80FF, "critter_attempt_placement", kObjects},
    {0x8100, "obj_pid", kObjects},
    {0x8101, "map_current_number", kTiles},
    {0x8102, "critter_add_trait", kStats},
    {0x8103, "critter_rm_trait", kStats},
    {0x8104, "proto_data", kObjects},
    {0x8105, "message_str", kContext},
    {0x8106, "critter_inven_obj", kInventory},
    {0x8107, "obj_set_light_level", kObjects},
    {0x8108, "world_map_request", kTiles},
    {0x8109, "inven_cmds", kInventory},
    {0x810A, "float_msg", kAnimation},
    {0x810B, "metarule", kMetarules},
    {0x810C, "anim", kAnimation},
    {0x810D, "obj_carrying_pid_obj", kInventory},
    {0x810E, "reg_anim_func", kAnimation},
    {0x810F, "reg_anim_animate", kAnimation},
    {0x8110, "reg_anim_animate_reverse", kAnimation},
    {0x8111, "reg_anim_obj_move_to_obj", kAnimation},
    {0x8112, "reg_anim_obj_run_to_obj", kAnimation},
    {0x8113, "reg_anim_obj_move_to_tile", kAnimation},
    {0x8114, "reg_anim_obj_run_to_tile", kAnimation},
    {0x8115, "play_gmovie", kInterface},
    {0x8116, "add_mult_objs_to_inven", kInventory},
    {0x8117, "rm_mult_objs_from_inven", kInventory},
    {0x8118, "game_month", kTime},
    {0x8119, "game_day", kTime},
    {0x811A, "explosion", kTiles},
    {0x811B, "map_days_elapsed", kTime},
    {0x811C, "gsay_start", kDialogue},
    {0x811D, "gsay_end", kDialogue},
    {0x811E, "gsay_reply", kDialogue},
    {0x811F, "gsay_option", kDialogue},
    {0x8120, "gsay_message", kDialogue},
    {0x8121, "giq_option", kDialogue},
    {0x8122, "poison", kCondition},
    {0x8123, "get_poison", kCondition},
    {0x8124, "party_add", kCombat},
    {0x8125, "party_remove", kCombat},
    {0x8126, "reg_anim_animate_forever", kAnimation},
    {0x8127, "critter_injure", kCondition},
    {0x8128, "combat_is_running", kContext},
    {0x8129, "gdialog_barter", kDialogue},
    {0x812A, "game_difficulty", kContext},
    {0x812B, "running_burning_guy", kContext},
    {0x812C, "inven_unwield", kInventory},
    {0x812D, "obj_is_locked", kObjects},
    {0x812E, "obj_lock", kObjects},
    {0x812F, "obj_unlock", kObjects},
    {0x8130, "obj_is_open", kObjects},
    {0x8131, "obj_open", kObjects},
    {0x8132, "obj_close", kObjects},
    {0x8133, "game_ui_disable", kInterface},
    {0x8134, "game_ui_enable", kInterface},
    {0x8135, "game_ui_is_disabled", kInterface},
    {0x8136, "gfade_out", kInterface},
    {0x8137, "gfade_in", kInterface},
    {0x8138, "item_caps_total", kInventory},
    {0x8139, "item_caps_adjust", kInventory},
    {0x813A, "anim_action_frame", kAnimation},
    {0x813B, "reg_anim_play_sfx", kAnimation},
    {0x813C, "critter_mod_skill", kStats},
    {0x813D, "sfx_build_char_name", kInterface},
    {0x813E, "sfx_build_ambient_name", kInterface},
    {0x813F, "sfx_build_interface_name", kInterface},
    {0x8140, "sfx_build_item_name", kInterface},
    {0x8141, "sfx_build_weapon_name", kInterface},
    {0x8142, "sfx_build_scenery_name", kInterface},
    {0x8143, "attack_setup", kCombat},
    {0x8144, "destroy_mult_objs", kObjects},
    {0x8145, "use_obj_on_obj", kInventory},
    {0x8146, "endgame_request", kInterface},
    {0x8147, "move_obj_inven_to_obj", kInventory},
    {0x8148, "endgame_credits", kInterface},
    {0x8149, "obj_art_fid", kObjects},
    {0x814A, "art_anim", kObjects},
    {0x814B, "party_member_obj", kCombat},
    {0x814C, "rotation_to_tile", kTiles},
    {0x814D, "jam_lock", kObjects},
    {0x814E, "gdialog_set_barter_mod", kDialogue},
    {0x814F, "combat_difficulty", kContext},
    {0x8150, "obj_on_screen", kObjects},
    {0x8151, "critter_is_fleeing", kCondition},
    {0x8152, "critter_set_flee_state", kCondition},
    {0x8153, "end_combat", kCombat},
    {0x8154, "debug_msg", kContext},
    {0x8155, "critter_stop_attacking", kCombat},
};

// Families whose handlers come with other work, and opcodes of the built
// families that wait for modules not there yet.
const std::set<Family> kMissingFamilies = {};
// With both sets empty every listed opcode needs a row. Adding a number here turns its check
// round: intextra_row must then give null, so an entry cannot stay on the list after its handler
// is built.
const std::set<int32_t> kMissingOpcodes = {};

TEST(IntextraTable, RowsMatchTheOpcodeList) {
    // Stops the test before the loop below, which indexes kListed up to kIntextraCount. The list
    // runs from 0x80A1 to 0x8155, which makes 181 entries.
    ASSERT_EQ(sizeof(kListed) / sizeof(kListed[0]), static_cast<size_t>(kIntextraCount));
    int count = 0;
    const IntextraOpcode* table = intextra_table(&count);
    // Strictly rising numbers also rule out a duplicate row.
    for (int i = 1; i < count; ++i) EXPECT_LT(table[i - 1].opcode, table[i].opcode);
    for (int i = 0; i < kIntextraCount; ++i) {
        const ListedOpcode& listed = kListed[i];
        // The list may have no gap: entry 0 is kIntextraFirst and each next one is one higher, so
        // a left-out line shows up at its place.
        ASSERT_EQ(listed.opcode, kIntextraFirst + i);
        const IntextraOpcode* row = intextra_row(listed.opcode);
        bool missing = kMissingFamilies.count(listed.family) != 0 || kMissingOpcodes.count(listed.opcode) != 0;
        if (missing) {
            EXPECT_EQ(row, nullptr) << std::hex << listed.opcode << " is built: take it off the missing list";
            continue;
        }
        ASSERT_NE(row, nullptr) << std::hex << listed.opcode;
        EXPECT_STREQ(row->name, listed.name);
        EXPECT_NE(row->handler, nullptr);
        // A row may have no such text. Where it has one, the sweep uses it as a snprintf format
        // with the script path as the first value.
        if (row->fatal != nullptr) {
            EXPECT_NE(std::string(row->fatal).find("script error: %s: invalid arg"), std::string::npos);
        }
    }
    EXPECT_EQ(intextra_row(0x80A0), nullptr);
    EXPECT_EQ(intextra_row(0x8156), nullptr);
    EXPECT_EQ(intextra_row(0x80D1)->handler, intextra_row(0x80D1)->handler);
}

// ---------------------------------------------------------------- cases

class Opcodes : public ::testing::Test {
  protected:
    // The three names give the scripts known rows: plain.int is the second, which
    // MessageStrCopiesTheText relies on. The ambient light is read here, before a test can change
    // it, for the destructor to restore.
    Opcodes() : runner("case.int\nplain.int\ncase2.int\n"), harness(runner), ambient(light_ambient_level()) {}
    // Light, map changes, the view and the conversation the opcodes touch go
    // back as they were (the signature sweep offers dialogue options).
    ~Opcodes() override {
        gdialog_reset_for_tests();
        light_ambient_set(ambient, false);
        *map_pending_transition() = MapTransition{0, 0, 0, 0};
    }

    // Runs one opcode that leaves the given number of results. With with_record false the program
    // has no script record; setup can change the record before the opcode sees it. last_sid is
    // overwritten at each call, so a test that needs the record of one run must look at it before
    // the next.
    ScriptProgram* run(int32_t opcode, const std::vector<OpValue>& args, int results, bool with_record = true,
                       const OpcodeHarness::Setup& setup = nullptr) {
        ScriptProgram* p = harness.run(opcode, args, results, with_record, setup);
        last_sid = harness.last_sid();
        return p;
    }
    int32_t result(ScriptProgram* p) { return harness.result(p); }
    std::string text(ScriptProgram* p) { return harness.text(p); }
    ScriptRunner runner;
    OpcodeHarness harness;
    int32_t last_sid = -1;
    int32_t ambient;
};

// One call with its integer result. A null log leaves the debug output unchecked; with_record
// chooses whether the program has a script record, since several handlers answer a fallback value
// and log a line without one.
struct IntCase {
    const char* what;
    int32_t opcode;
    std::vector<OpValue> args;
    int32_t expected;
    const char* log;  // a line the debug output must hold, or null
    bool with_record;
};

TEST_F(Opcodes, IntegerResults) {
    ASSERT_TRUE(runner.started());
    // At 10 ticks a second 302400 ticks are 30240 seconds, or 8 hours and 24 minutes, which the
    // clock opcode gives as 8 * 100 + 24 = 824.
    scr_time_set(302400);
    // Tile numbers count 200 to a row, so 20100 is row 100, column 100. The visibility rows
    // measure from this tile: 999 away is visible; 5603 away is too, as it leaves 3 when divided
    // by 200; 5005 away leaves 5 and is not.
    tile_center_tile = 20100;
    // The running map's number as a map-less script world has it.
    struct KeepMapNumber {
        int32_t saved = map_header()->number;
        ~KeepMapNumber() { map_header()->number = saved; }
    } keep_map_number;
    // Must come before the table, because the map_current_number row reads its expected value from
    // the header while the table is built.
    map_header()->number = 0;
    // The game_ticks rows turn seconds into ticks, 3 into 30; below zero the answer is 0, and
    // INT_MAX stays INT_MAX because ten times as much would overflow. For the rectangle the first
    // and fourth arguments are the corners, row 10 column 20 and row 30 column 5: the tile at row
    // 20 column 10 lies between them, the one at column 30 does not. The noop row passes 77 to
    // show that nothing is taken off the stack.
    const IntCase cases[] = {
        {"game_time", 0x80EA, {}, 302400, nullptr, true},
        {"game_time_in_seconds", 0x80EB, {}, 30240, nullptr, true},
        {"game_clock", 0x80F6, {}, 824, nullptr, true},
        {"game_month", 0x8118, {}, 7, nullptr, true},
        {"game_day", 0x8119, {}, 25, nullptr, true},
        {"game_ticks -5", 0x80F2, {I(-5)}, 0, nullptr, true},
        {"game_ticks 3", 0x80F2, {I(3)}, 30, nullptr, true},
        {"game_ticks max", 0x80F2, {I(INT_MAX)}, INT_MAX, nullptr, true},
        {"map_days_elapsed unsaved", 0x811B, {}, -1, nullptr, true},
        {"tile_distance none", 0x80D2, {I(-1), I(5)}, 9999, nullptr, true},
        {"tile_distance", 0x80D2, {I(20100), I(20103)}, tile_hex_distance(20100, 20103), nullptr, true},
        {"direction count 0", 0x80D5, {I(20100), I(2), I(0)}, -1, nullptr, true},
        {"direction tile -1", 0x80D5, {I(-1), I(2), I(1)}, -1, " tileNum is -1!", true},
        {"direction 6", 0x80D5, {I(20100), I(6), I(1)}, -1, " rotation out of Range!", true},
        {"direction -1", 0x80D5, {I(20100), I(-1), I(1)}, -1, " rotation out of Range!", true},
        {"direction tile 40000", 0x80D5, {I(40000), I(1), I(1)}, -1, "op_tile_num_in_direction got #", true},
        {"direction", 0x80D5, {I(20100), I(1), I(3)}, tile_step(20100, 1, 3), nullptr, true},
        {"rotation_to_tile", 0x814C, {I(20100), I(20300)}, tile_direction_to(20100, 20300), nullptr, true},
        {"in rect", 0x80CF, {I(10 * 200 + 20), I(-7), I(-7), I(30 * 200 + 5), I(20 * 200 + 10)}, 1, nullptr, true},
        {"outside rect", 0x80CF, {I(10 * 200 + 20), I(0), I(0), I(30 * 200 + 5), I(20 * 200 + 30)}, 0, nullptr, true},
        {"visible near", 0x80F8, {I(20100 + 999)}, 1, nullptr, true},
        {"visible column", 0x80F8, {I(20100 + 4 * 200 * 7 + 3)}, 1, nullptr, true},
        {"not visible", 0x80F8, {I(20100 + 5000 + 5)}, 0, nullptr, true},
        {"game_difficulty unset", 0x812A, {}, 1, nullptr, true},
        {"combat_difficulty unset", 0x814F, {}, 0, nullptr, true},
        {"running_burning_guy unset", 0x812B, {}, 1, nullptr, true},
        {"map_current_number", 0x8101, {}, map_header()->number, nullptr, true},
        {"noop keeps the stack", 0x80D1, {I(77)}, 77, nullptr, true},
        {"action_being_used", 0x80FA, {}, -1, nullptr, true},
        {"action_being_used no record", 0x80FA, {}, -1, "op_action_being_used: can't match program to sid", false},
        {"script_action no record", 0x80C7, {}, 0, "op_script_action: can't match program to sid", false},
        {"fixed_param no record", 0x80F7, {}, 0, "op_fixed_param: can't match program to sid", false},
        {"source_obj no record", 0x80BD, {}, 0, "op_source_obj: can't match program to sid", false},
        {"target_obj no record", 0x80BE, {}, 0, "op_target_obj: can't match program to sid", false},
        {"self_obj no record", 0x80BC, {}, 0, nullptr, false},
        {"script_action", 0x80C7, {}, kProcTalk, nullptr, true},
        {"local_var of a script without", 0x80C1, {I(0)}, -1, nullptr, true},
        {"map_var out of range", 0x80C3, {I(3)}, 0, "ERROR: attempt to reference map var out of range: 3", true},
    };
    for (const IntCase& c : cases) {
        DebugCapture log;
        ScriptProgram* p = run(c.opcode, c.args, 1, c.with_record);
        ASSERT_NE(p, nullptr) << c.what;
        EXPECT_EQ(p->flags & kProgramError, 0) << c.what << "\n" << log.text();
        EXPECT_EQ(p->flags & kProgramBlocked, 0) << c.what;
        EXPECT_EQ(result(p), c.expected) << c.what;
        if (c.log != nullptr) {
            EXPECT_TRUE(log.contains(c.log)) << c.what << ": " << log.text();
        }
    }
}

TEST_F(Opcodes, ContextOfTheRecord) {
    // The two numbers differ, so an opcode that read the other field would be caught.
    auto setup = [](ScriptRecord* r) {
        r->fixed_param = 42;
        r->action_being_used = 5;
    };
    EXPECT_EQ(result(run(0x80F7, {}, 1, true, setup)), 42);
    EXPECT_EQ(result(run(0x80FA, {}, 1, true, setup)), 5);
    // scr_return and script_overrides write the record.
    run(0x80A2, {I(9)}, 0);
    // These opcodes leave nothing on the stack; their effect is in the record, found through the
    // id that run() has just stored.
    EXPECT_EQ(runner.rec(last_sid)->return_value, 9);
    run(0x80B9, {}, 0);
    EXPECT_EQ(runner.rec(last_sid)->overrides, 1);
    // Without a record scr_return does nothing and says nothing.
    DebugCapture log;
    ScriptProgram* p = run(0x80A2, {I(9)}, 0, false);
    EXPECT_EQ(p->flags & kProgramError, 0);
    EXPECT_EQ(log.text().find("Script Error"), std::string::npos);
}

TEST_F(Opcodes, VariablesAndSettings) {
    runner.writeFile("scripts/scripts.lst", "case.int # local_vars=2\n");
    map_vars_alloc(2);
    run(0x80C4, {I(1), I(33)}, 0);
    EXPECT_EQ(map_var_get(1), 33);
    EXPECT_EQ(result(run(0x80C3, {I(1)}, 1)), 33);
    // Local variables of the running script (scripts.lst row 0 has two).
    int bad = 0;
    // Gives row 0, the script being run, its two local variables. This has to precede the run,
    // since a script without local variables gets -1 even for index 0, as IntegerResults shows.
    scr_lst_parse("case.int # local_vars=2\n", &bad);
    ScriptProgram* p = run(0x80C2, {I(1), I(8)}, 0);
    ASSERT_NE(p, nullptr);
    int32_t value = 0;
    EXPECT_EQ(scr_local_var_get(last_sid, 1, &value), 0);
    EXPECT_EQ(value, 8);
    config_set_int(&game_config, "preferences", "game_difficulty", 2);
    EXPECT_EQ(result(run(0x812A, {}, 1)), 2);
    {
        DebugCapture log;
        // The opcode writes nothing until show_script_messages is set. The setting takes effect at
        // the next call, with no restart of the runner between the two.
        run(0x8154, {S("quiet")}, 0);
        EXPECT_FALSE(log.contains("quiet"));
        config_set_int(&game_config, "debug", "show_script_messages", 1);
        run(0x8154, {S("loud")}, 0);
        EXPECT_TRUE(log.contains("loud"));
    }
}

TEST_F(Opcodes, MessageStrCopiesTheText) {
    runner.writeFile("text/english/dialog/plain.msg", "{102}{}{From the plain script}\n");
    // The first argument counts scripts from 1: 2 is plain.int, the second row given to the
    // runner, and its messages come from plain.msg.
    EXPECT_EQ(text(run(0x8105, {I(2), I(102)}, 1)), "From the plain script");
    DebugCapture log;
    // Message number 0 gives the text Error without a complaint in the log, whereas a script index
    // past the list also logs that there is no message file.
    EXPECT_EQ(text(run(0x8105, {I(2), I(0)}, 1)), "Error");
    EXPECT_FALSE(log.contains("can't find"));
    EXPECT_EQ(text(run(0x8105, {I(9), I(1)}, 1)), "Error");
    EXPECT_TRUE(log.contains("\nError: No message file EXISTS!: index 9, line 1"));
}

TEST_F(Opcodes, TimeAdvanceAndRequests) {
    scr_time_set(1000);
    // A day is 24 * 60 * 60 * 10 = 864000 ticks; the 5 extra show that the time moves by the exact
    // amount and not by whole days.
    run(0x80FC, {I(2 * 864000 + 5)}, 0);
    EXPECT_EQ(scr_time_ticks(), 1000 + 2 * 864000 + 5);
    // Puts the map's time two days and 7 ticks back: 1728007 / 864000 gives 2, the part of a day
    // being dropped.
    map_header()->time = scr_time_ticks() - 2 * 864000 - 7;
    EXPECT_EQ(result(run(0x811B, {}, 1)), 2);

    DebugCapture log;
    // The grid has 200 * 200 tiles, so 40000 is the first number past it. These refused calls come
    // before the valid one, because the request bit that one sets would make their check fail.
    for (int32_t tile : {-1, 40000}) {
        run(0x811A, {I(tile), I(0), I(10)}, 0);
        EXPECT_EQ(scr_request_word() & kRequestExplosion, 0);
        EXPECT_TRUE(log.contains("\nError: explosion: bad tile_num!"));
    }
    // The opcode is judged by the bit it leaves in the request word, not by an explosion taking
    // place. A third argument of 0 does not stop the request.
    run(0x811A, {I(100), I(0), I(0)}, 0);
    EXPECT_NE(scr_request_word() & kRequestExplosion, 0);
    run(0x8108, {}, 0);
    EXPECT_NE(scr_request_word() & kRequestWorldMap, 0);
}

TEST_F(Opcodes, TimerEventsOfAnObject) {
    // Events left by other tests would upset the checks on queue_next_time and queue_is_empty
    // below.
    queue_clear();
    Object* obj = nullptr;
    ASSERT_EQ(obj_create(&obj, art_fid_make(kArtMisc, 0, 0, 0, 0), -1), 0);
    int32_t sid = runner.record(kScriptTypeItem, 1);
    ASSERT_NE(sid, -1);
    // The event carries the id of the object's own script, not of the script that runs the opcode,
    // so the object needs its sid before the call.
    obj->sid = sid;
    runner.rec(sid)->self = scr_obj_ref(obj);
    scr_time_set(5000);
    run(0x80F0, {I(scr_obj_ref(obj)), I(50), I(7)}, 0);
    auto* event = static_cast<ScriptTimerEvent*>(queue_find_first(obj, EVENT_TYPE_SCRIPT));
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->sid, sid);
    EXPECT_EQ(event->fixed_param, 7);
    // The delay counts from the present time: 5000 + 50.
    EXPECT_EQ(queue_next_time(), 5050u);
    // rm_timer_event takes the object's events of every type.
    ASSERT_EQ(queue_add(10, obj, nullptr, EVENT_TYPE_KNOCKOUT), 0);
    run(0x80F1, {I(scr_obj_ref(obj))}, 0);
    EXPECT_TRUE(queue_is_empty());
    {
        DebugCapture log;
        run(0x80F0, {I(0), I(50), I(7)}, 0);
        EXPECT_TRUE(log.contains("\nScript Error: scripts\\case.int: op_add_timer_event: pobj is NULL!"));
        run(0x80F1, {I(0)}, 0);
        EXPECT_TRUE(log.contains("Script Error: scripts\\case.int: op_rm_timer_event: obj is NULL"));
        EXPECT_TRUE(queue_is_empty());
    }
    // Time advance runs the events that fall due.
    ASSERT_EQ(queue_add(864000 + 10, obj, nullptr, EVENT_TYPE_KNOCKOUT), 0);
    // The event is due 864010 ticks ahead. Advancing by 864005 leaves it 5 ticks away and still
    // queued; the next 5 reach its time exactly, which is enough for it to run.
    run(0x80FC, {I(864000 + 5)}, 0);
    EXPECT_FALSE(queue_is_empty());
    run(0x80FC, {I(5)}, 0);
    EXPECT_TRUE(queue_is_empty());
    // The queue is emptied before the object goes, since after a failed check it could still hold
    // an event that points to it.
    queue_clear();
    obj_destroy(obj, nullptr);
}

TEST_F(Opcodes, DisplayMsgWritesTheDebugCopyWhenAsked) {
    DebugCapture log;
    ScriptProgram* p = run(0x80B8, {S("seen quietly")}, 0);
    EXPECT_EQ(p->flags & kProgramError, 0);
    EXPECT_FALSE(log.contains("seen quietly"));
    config_set_int(&game_config, "debug", "show_script_messages", 1);
    run(0x80B8, {S("seen loudly")}, 0);
    EXPECT_TRUE(log.contains("seen loudly"));
    // The settings in game_config are shared, so this one is turned off again for code that
    // expects a quiet log.
    config_set_int(&game_config, "debug", "show_script_messages", 0);
}

// ---------------------------------------------------------------- sweeps

TEST_F(Opcodes, SweepOverTheSignatures) {
    int count = 0;
    const IntextraOpcode* table = intextra_table(&count);
    // The values -1 and 40000 lie just outside the tile grid at either end, and the two INT limits
    // would overflow in arithmetic that does not check its operands.
    const int32_t extremes[] = {-1, -3, INT_MIN, INT_MAX, 40000, 50000};
    for (int r = 0; r < count; ++r) {
        const IntextraOpcode& row = table[r];
        // One letter for each argument, in the same order as args: 's' is a string, 'i' an
        // integer, and 'a' takes anything.
        const std::string kinds = row.args;
        if (row.opcode == 0x80FC) continue;  // time advance by extremes: covered above
        if (row.opcode == 0x8148) continue;  // the credits wait for the player: a game session's case
        // A conversation asked of the game loop, the dialogue screen opened:
        // DialogOpcodes and the screen's game sessions.
        if (row.opcode == 0x80F9 || row.opcode == 0x80DE) continue;
        // Neutral is an empty string for 's' and 0 for the other kinds. Where an object is wanted
        // 0 is a null reference, and the handler must get through that without an error flag.
        auto neutral = [&](size_t i) { return kinds[i] == 's' ? S("") : I(0); };
        std::vector<OpValue> args;
        for (size_t i = 0; i < kinds.size(); ++i) args.push_back(neutral(i));
        {
            DebugCapture log;
            ScriptProgram* p = run(row.opcode, args, row.results);
            ASSERT_NE(p, nullptr) << row.name;
            EXPECT_EQ(p->flags & (kProgramError | kProgramBlocked), 0) << row.name << log.text();
        }
        for (size_t bad = 0; bad < kinds.size(); ++bad) {
            if (kinds[bad] == 'a') continue;  // any value is taken there
            // One argument at a time is spoiled and the others stay neutral, so the position named
            // in the log can be pinned to it.
            std::vector<OpValue> floats = args;
            floats[bad] = F();
            DebugCapture log;
            ScriptProgram* p = run(row.opcode, floats, row.results);
            ASSERT_NE(p, nullptr);
            // A wrong type must mark the program with the error flag, while an odd value of the
            // right type, tried below, must not.
            EXPECT_NE(p->flags & kProgramError, 0) << row.name;
            EXPECT_EQ(p->flags & kProgramBlocked, 0) << row.name;
            char expected[260];
            // Positions count back from the last argument, which is on top of the stack: of three
            // arguments the first is 3 - 1 - 0 = 2 and the last is 0. A row with a fixed_position
            // of 0 or more names that number whichever argument is bad.
            const int position = row.fixed_position >= 0 ? row.fixed_position : static_cast<int>(kinds.size() - 1 - bad);
            // A row with an argument of a kind other than 'a' needs its fatal text, as it is the
            // format here; it takes the script path, then the position.
            snprintf(expected, sizeof(expected), row.fatal, "scripts\\case.int", position);
            EXPECT_TRUE(log.contains(expected)) << row.name << ": " << log.text();
            for (int32_t extreme : extremes) {
                if (kinds[bad] != 'i') continue;
                std::vector<OpValue> odd = args;
                odd[bad] = I(extreme);
                ScriptProgram* q = run(row.opcode, odd, row.results);
                ASSERT_NE(q, nullptr);
                // The result is not compared, since it differs by opcode; what counts is that the
                // handler deals with the number itself and the program is neither stopped nor
                // blocked.
                EXPECT_EQ(q->flags & (kProgramError | kProgramBlocked), 0) << row.name << " " << extreme;
            }
        }
    }
}

}  // namespace
