// The game opcode table, its registration, the argument reader and the
// shared soft-error and debug lines.
#include "script/intextra.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/memory/debug.h"
#include "script/obj_ref.h"
#include "script/scripts.h"

namespace {

// Binds script opcodes to their handler functions and carries arguments and results between the
// interpreter's stacks and C++ code. One constant table holds the handler, argument kinds and
// error text for an opcode, and an index built on first use finds a row without a search.
// Registration passes the handlers to the interpreter; intextra_args later uses the same row to
// decide what to pop and check, and the push helpers put results back in the order it expects. A
// wrong argument type raises a program error, while soft errors only print a debug line. ROW makes
// handler symbol and printed name from one token.
#define ROW(code, fn, args, results, fatal) {code, op_##fn, #fn, args, results, fatal, -1}

// The rows of the families built so far, in opcode order. 0x80D1 is the
// shared empty procedure.
const IntextraOpcode kTable[] = {
    ROW(0x80A1, give_exp_points, "i", 0, "script error: %s: invalid arg to give_exp_points"),
    ROW(0x80A2, scr_return, "i", 0, "script error: %s: invalid arg to scr_return"),
    ROW(0x80A3, play_sfx, "s", 0, "script error: %s: invalid arg to play_sfx"),
    ROW(0x80A4, obj_name, "i", 1, "script error: %s: invalid arg to obj_name"),
    ROW(0x80A5, sfx_build_open_name, "ii", 1, "script error: %s: invalid arg %d to sfx_build_open_name"),
    ROW(0x80A6, get_pc_stat, "i", 1, "script error: %s: invalid arg to get_pc_stat"),
    ROW(0x80A7, tile_contains_pid_obj, "iii", 1, "script error: %s: invalid arg %d to tile_contains_pid_obj"),
    ROW(0x80A8, set_map_start, "iiii", 0, "script error: %s: invalid arg %d to set_map_start"),
    ROW(0x80A9, override_map_start, "iiii", 0, "script error: %s: invalid arg %d to override_map_start"),
    ROW(0x80AA, has_skill, "ii", 1, "script error: %s: invalid arg %d to has_skill"),
    ROW(0x80AB, using_skill, "ii", 1, "script error: %s: invalid arg %d to using_skill"),
    ROW(0x80AC, roll_vs_skill, "iii", 1, "script error: %s: invalid arg %d to roll_vs_skill"),
    ROW(0x80AD, skill_contest, "iii", 1, "script error: %s: invalid arg %d to skill_contest"),
    ROW(0x80AE, do_check, "iii", 1, "script error: %s: invalid arg %d to do_check"),
    ROW(0x80AF, success, "i", 1, "script error: %s: invalid arg to success"),
    ROW(0x80B0, critical, "i", 1, "script error: %s: invalid arg to critical"),
    ROW(0x80B1, how_much, "i", 1, "script error: %s: invalid arg to how_much"),
    ROW(0x80B2, mark_area_known, "iii", 0, "script error: %s: invalid arg %d to mark_area_known"),
    ROW(0x80B3, reaction_influence, "iii", 1, "script error: %s: invalid arg %d to reaction_influence"),
    ROW(0x80B4, random, "ii", 1, "script error: %s: invalid arg %d to random"),
    ROW(0x80B5, roll_dice, "ii", 1, "script error: %s: invalid arg %d to roll_dice"),
    ROW(0x80B6, move_to, "iii", 1, "script error: %s: invalid arg %d to move_to"),
    ROW(0x80B7, create_object, "iiii", 1, "script error: %s: invalid arg %d to create_object"),
    ROW(0x80B8, display_msg, "s", 0, "script error: %s: invalid arg to display_msg"),
    ROW(0x80B9, script_overrides, "", 0, nullptr),
    ROW(0x80BA, obj_is_carrying_obj_pid, "ii", 1, "script error: %s: invalid arg %d to obj_is_carrying_obj"),
    ROW(0x80BB, tile_contains_obj_pid, "iii", 1, "script error: %s: invalid arg %d to tile_contains_obj_pid"),
    ROW(0x80BC, self_obj, "", 1, nullptr),
    ROW(0x80BD, source_obj, "", 1, nullptr),
    ROW(0x80BE, target_obj, "", 1, nullptr),
    ROW(0x80BF, dude_obj, "", 1, nullptr),
    ROW(0x80C0, obj_being_used_with, "", 1, nullptr),
    ROW(0x80C1, local_var, "i", 1, "script error: %s: invalid arg to op_local_var"),
    ROW(0x80C2, set_local_var, "ii", 0, "script error: %s: invalid arg %d to set_local_var"),
    ROW(0x80C3, map_var, "i", 1, "script error: %s: invalid arg to op_map_var"),
    ROW(0x80C4, set_map_var, "ii", 0, "script error: %s: invalid arg %d to set_map_var"),
    ROW(0x80C5, global_var, "i", 1, "script error: %s: invalid arg to op_global_var"),
    ROW(0x80C6, set_global_var, "ii", 0, "script error: %s: invalid arg %d to set_global_var"),
    ROW(0x80C7, script_action, "", 1, nullptr),
    ROW(0x80C8, obj_type, "i", 1, "script error: %s: invalid arg to op_obj_type"),
    ROW(0x80C9, item_subtype, "i", 1, "script error: %s: invalid arg to op_item_subtype"),
    ROW(0x80CA, get_critter_stat, "ii", 1, "script error: %s: invalid arg %d to get_critter_stat"),
    ROW(0x80CB, set_critter_stat, "iii", 1, "script error: %s: invalid arg %d to set_critter_stat"),
    ROW(0x80CC, animate_stand_obj, "i", 0, "script error: %s: invalid arg to animate_stand_obj"),
    ROW(0x80CD, animate_stand_reverse_obj, "i", 0, "script error: %s: invalid arg to animate_stand_reverse_obj"),
    ROW(0x80CE, animate_move_obj_to_tile, "iii", 0, "script error: %s: invalid arg %d to animate_move_obj_to_tile"),
    ROW(0x80CF, tile_in_tile_rect, "iiiii", 1, "script error: %s: invalid arg %d to tile_in_tile_rect"),
    ROW(0x80D0, attack, "iiiiiiii", 0, "script error: %s: invalid arg %d to attack"),
    {0x80D1, op_noop, "noop", "", 0, nullptr, -1},
    ROW(0x80D2, tile_distance, "ii", 1, "script error: %s: invalid arg %d to tile_distance"),
    ROW(0x80D3, tile_distance_objs, "ii", 1, "script error: %s: invalid arg %d to tile_distance_objs"),
    ROW(0x80D4, tile_num, "i", 1, "script error: %s: invalid arg to tile_num"),
    ROW(0x80D5, tile_num_in_direction, "iii", 1, "script error: %s: invalid arg %d to tile_num_in_direction"),
    ROW(0x80D6, pickup_obj, "i", 0, "script error: %s: invalid arg to pickup_obj"),
    ROW(0x80D7, drop_obj, "i", 0, "script error: %s: invalid arg to drop_obj"),
    ROW(0x80D8, add_obj_to_inven, "ii", 0, "script error: %s: invalid arg %d to add_obj_to_inven"),
    ROW(0x80D9, rm_obj_from_inven, "ii", 0, "script error: %s: invalid arg %d to rm_obj_from_inven"),
    ROW(0x80DA, wield_obj_critter, "ii", 0, "script error: %s: invalid arg %d to wield_obj_critter"),
    ROW(0x80DB, use_obj, "i", 0, "script error: %s: invalid arg to use_obj"),
    ROW(0x80DC, obj_can_see_obj, "ii", 1, "script error: %s: invalid arg %d to obj_can_see_obj"),
    ROW(0x80DD, attack, "iiiiiiii", 0, "script error: %s: invalid arg %d to attack"),
    ROW(0x80DE, start_gdialog, "iiiii", 0, "script error: %s: invalid arg %d to start_gdialog"),
    ROW(0x80DF, gdialog_close, "", 0, nullptr),
    ROW(0x80E0, dialogue_reaction, "i", 0, "script error: %s: invalid arg to dialogue_reaction"),
    ROW(0x80E1, metarule3, "iiii", 1, "script error: %s: invalid arg %d to metarule3"),
    {0x80E2, op_set_map_music, "set_map_music", "is", 0, "script error: %s: invalid arg %d to set_map_music", 2},
    ROW(0x80E3, set_obj_visibility, "ii", 0, "script error: %s: invalid arg %d to set_obj_visibility"),
    ROW(0x80E4, load_map, "xi", 0, "script error: %s: invalid arg %d to load_map"),
    ROW(0x80E5, wm_area_set_pos, "iii", 0, "script error: %s: invalid arg %d to wm_area_set_pos"),
    ROW(0x80E6, set_exit_grids, "iiiii", 0, "script error: %s: invalid arg %d to set_exit_grids"),
    ROW(0x80E7, anim_busy, "i", 1, "script error: %s: invalid arg to anim_busy"),
    ROW(0x80E8, critter_heal, "ii", 1, "script error: %s: invalid arg %d to critter_heal"),
    ROW(0x80E9, set_light_level, "i", 0, "script error: %s: invalid arg to set_light_level"),
    ROW(0x80EA, game_time, "", 1, nullptr),
    ROW(0x80EB, game_time_in_seconds, "", 1, nullptr),
    ROW(0x80EC, elevation, "i", 1, "script error: %s: invalid arg to elevation"),
    ROW(0x80ED, kill_critter, "ii", 0, "script error: %s: invalid arg %d to kill_critter"),
    ROW(0x80EE, kill_critter_type, "ii", 0, "script error: %s: invalid arg %d to kill_critter_type"),
    ROW(0x80EF, critter_damage, "iii", 0, "script error: %s: invalid arg %d to critter_damage"),
    ROW(0x80F0, add_timer_event, "iii", 0, "script error: %s: invalid arg %d to add_timer_event"),
    ROW(0x80F1, rm_timer_event, "i", 0, "script error: %s: invalid arg to rm_timer_event"),
    ROW(0x80F2, game_ticks, "i", 1, "script error: %s: invalid arg to game_ticks"),
    ROW(0x80F3, has_trait, "iii", 1, "script error: %s: invalid arg %d to has_trait"),
    ROW(0x80F4, destroy_object, "i", 0, "script error: %s: invalid arg to destroy_object"),
    ROW(0x80F5, obj_can_hear_obj, "ii", 1, "script error: %s: invalid arg %d, to obj_can_hear_obj"),
    ROW(0x80F6, game_clock, "", 1, nullptr),
    ROW(0x80F7, fixed_param, "", 1, nullptr),
    ROW(0x80F8, tile_is_visible, "i", 1, "script error: %s: invalid arg to tile_is_visible"),
    ROW(0x80F9, gdialog_request, "", 0, nullptr),
    ROW(0x80FA, action_being_used, "", 1, nullptr),
    ROW(0x80FB, critter_state, "i", 1, "script error: %s: invalid arg to critter_state"),
    ROW(0x80FC, game_time_advance, "i", 0, "script error: %s: invalid arg to game_time_advance"),
    ROW(0x80FD, radiation_inc, "ii", 0, "script error: %s: invalid arg %d to radiation_inc"),
    ROW(0x80FE, radiation_dec, "ii", 0, "script error: %s: invalid arg %d to radiation_dec"),
    ROW(0x80FF, critter_attempt_placement, "iii", 1, "script error: %s: invalid arg %d to critter_attempt_placement"),
    ROW(0x8100, obj_pid, "i", 1, "script error: %s: invalid arg to obj_pid"),
    ROW(0x8101, map_current_number, "", 1, nullptr),
    ROW(0x8102, critter_add_trait, "iiii", 1, "script error: %s: invalid arg %d to critter_add_trait"),
    ROW(0x8103, critter_rm_trait, "iiii", 1, "script error: %s: invalid arg %d to critter_rm_trait"),
    ROW(0x8104, proto_data, "ii", 1, "script error: %s: invalid arg %d to proto_data"),
    ROW(0x8105, message_str, "ii", 1, "script error: %s: invalid arg %d to message_str"),
    ROW(0x8106, critter_inven_obj, "ii", 1, "script error: %s: invalid arg %d to critter_inven_obj"),
    ROW(0x8107, obj_set_light_level, "iii", 0, "script error: %s: invalid arg %d to obj_set_light_level"),
    ROW(0x8108, world_map_request, "", 0, nullptr),
    ROW(0x8109, inven_cmds, "iii", 1, "script error: %s: invalid arg %d to inven_cmds"),
    ROW(0x810A, float_msg, "iai", 0, "script error: %s: invalid arg %d to float_msg"),
    ROW(0x810B, metarule, "ii", 1, "script error: %s: invalid arg %d to metarule"),
    ROW(0x810C, anim, "iii", 0, "script error: %s: invalid arg %d to anim"),
    ROW(0x810D, obj_carrying_pid_obj, "ii", 1, "script error: %s: invalid arg %d to obj_carrying_pid_obj"),
    ROW(0x810E, reg_anim_func, "ii", 0, "script error: %s: invalid arg %d to reg_anim_func"),
    ROW(0x810F, reg_anim_animate, "iii", 0, "script error: %s: invalid arg %d to reg_anim_animate"),
    ROW(0x8110, reg_anim_animate_reverse, "iii", 0, "script error: %s: invalid arg %d to reg_anim_animate_reverse"),
    ROW(0x8111, reg_anim_obj_move_to_obj, "iii", 0, "script error: %s: invalid arg %d to reg_anim_obj_move_to_obj"),
    ROW(0x8112, reg_anim_obj_run_to_obj, "iii", 0, "script error: %s: invalid arg %d to reg_anim_obj_run_to_obj"),
    ROW(0x8113, reg_anim_obj_move_to_tile, "iii", 0, "script error: %s: invalid arg %d to reg_anim_obj_move_to_tile"),
    ROW(0x8114, reg_anim_obj_run_to_tile, "iii", 0, "script error: %s: invalid arg %d to reg_anim_obj_run_to_tile"),
    ROW(0x8115, play_gmovie, "i", 0, "script error: %s: invalid arg to play_gmovie"),
    ROW(0x8116, add_mult_objs_to_inven, "iii", 0, "script error: %s: invalid arg %d to add_mult_objs_to_inven"),
    ROW(0x8117, rm_mult_objs_from_inven, "iii", 1, "script error: %s: invalid arg %d to rm_mult_objs_from_inven"),
    ROW(0x8118, game_month, "", 1, nullptr),
    ROW(0x8119, game_day, "", 1, nullptr),
    ROW(0x811A, explosion, "iii", 0, "script error: %s: invalid arg %d to explosion"),
    ROW(0x811B, map_days_elapsed, "", 1, nullptr),
    ROW(0x811C, gsay_start, "", 0, nullptr),
    ROW(0x811D, gsay_end, "", 0, nullptr),
    ROW(0x811E, gsay_reply, "ix", 0, "script error: %s: invalid arg %d to gsay_reply"),
    ROW(0x811F, gsay_option, "ixii", 0, "script error: %s: invalid arg %d to gsay_option"),
    ROW(0x8120, gsay_message, "ixi", 0, "script error: %s: invalid arg %d to gsay_message"),
    ROW(0x8121, giq_option, "iixii", 0, "script error: %s: invalid arg %d to giq_option"),
    ROW(0x8122, poison, "ii", 0, "script error: %s: invalid arg %d to poison"),
    ROW(0x8123, get_poison, "i", 1, "script error: %s: invalid arg to get_poison"),
    ROW(0x8124, party_add, "i", 0, "script error: %s: invalid arg to party_add"),
    ROW(0x8125, party_remove, "i", 0, "script error: %s: invalid arg to party_remove"),
    ROW(0x8126, reg_anim_animate_forever, "ii", 0, "script error: %s: invalid arg %d to reg_anim_animate_forever"),
    ROW(0x8127, critter_injure, "ii", 0, "script error: %s: invalid arg %d to critter_injure"),
    ROW(0x8128, combat_is_running, "", 1, nullptr),
    ROW(0x8129, gdialog_barter, "i", 0, "script error: %s: invalid arg to gdialog_barter"),
    ROW(0x812A, game_difficulty, "", 1, nullptr),
    ROW(0x812B, running_burning_guy, "", 1, nullptr),
    ROW(0x812C, inven_unwield, "", 0, nullptr),
    ROW(0x812D, obj_is_locked, "i", 1, "script error: %s: invalid arg to obj_is_locked"),
    ROW(0x812E, obj_lock, "i", 0, "script error: %s: invalid arg to obj_lock"),
    ROW(0x812F, obj_unlock, "i", 0, "script error: %s: invalid arg to obj_unlock"),
    ROW(0x8130, obj_is_open, "i", 1, "script error: %s: invalid arg to obj_is_open"),
    ROW(0x8131, obj_open, "i", 0, "script error: %s: invalid arg to obj_open"),
    ROW(0x8132, obj_close, "i", 0, "script error: %s: invalid arg to obj_close"),
    ROW(0x8133, game_ui_disable, "", 0, nullptr),
    ROW(0x8134, game_ui_enable, "", 0, nullptr),
    ROW(0x8135, game_ui_is_disabled, "", 1, nullptr),
    ROW(0x8136, gfade_out, "i", 0, "script error: %s: invalid arg to gfade_out"),
    ROW(0x8137, gfade_in, "i", 0, "script error: %s: invalid arg to gfade_in"),
    ROW(0x8138, item_caps_total, "i", 1, "script error: %s: invalid arg to item_caps_total"),
    ROW(0x8139, item_caps_adjust, "ii", 1, "script error: %s: invalid arg %d to item_caps_adjust"),
    ROW(0x813A, anim_action_frame, "ii", 1, "script error: %s: invalid arg %d to anim_action_frame"),
    ROW(0x813B, reg_anim_play_sfx, "isi", 0, "script error: %s: invalid arg %d to reg_anim_play_sfx"),
    ROW(0x813C, critter_mod_skill, "iii", 1, "script error: %s: invalid arg %d to critter_mod_skill"),
    ROW(0x813D, sfx_build_char_name, "iii", 1, "script error: %s: invalid arg %d to sfx_build_char_name"),
    ROW(0x813E, sfx_build_ambient_name, "s", 1, "script error: %s: invalid arg to sfx_build_ambient_name"),
    ROW(0x813F, sfx_build_interface_name, "s", 1, "script error: %s: invalid arg to sfx_build_interface_name"),
    ROW(0x8140, sfx_build_item_name, "s", 1, "script error: %s: invalid arg to sfx_build_item_name"),
    ROW(0x8141, sfx_build_weapon_name, "iiii", 1, "script error: %s: invalid arg %d to sfx_build_weapon_name"),
    ROW(0x8142, sfx_build_scenery_name, "sii", 1, "script error: %s: invalid arg %d to sfx_build_scenery_name"),
    ROW(0x8143, attack_setup, "ii", 0, "script error: %s: invalid arg %d to attack_setup"),
    ROW(0x8144, destroy_mult_objs, "ii", 1, "script error: %s: invalid arg %d to destroy_mult_objs"),
    ROW(0x8145, use_obj_on_obj, "ii", 0, "script error: %s: invalid arg %d to use_obj_on_obj"),
    ROW(0x8146, endgame_request, "", 0, nullptr),
    ROW(0x8147, move_obj_inven_to_obj, "ii", 0, "script error: %s: invalid arg %d to move_obj_inven_to_obj"),
    ROW(0x8148, endgame_credits, "", 0, nullptr),
    ROW(0x8149, obj_art_fid, "i", 1, "script error: %s: invalid arg to obj_art_fid"),
    ROW(0x814A, art_anim, "i", 1, "script error: %s: invalid arg to art_anim"),
    ROW(0x814B, party_member_obj, "i", 1, "script error: %s: invalid arg to party_member_obj"),
    ROW(0x814C, rotation_to_tile, "ii", 1, "script error: %s: invalid arg %d to rotation_to_tile"),
    ROW(0x814D, jam_lock, "i", 0, "script error: %s: invalid arg to jam_lock"),
    ROW(0x814E, gdialog_set_barter_mod, "i", 0, "script error: %s: invalid arg to gdialog_set_barter_mod"),
    ROW(0x814F, combat_difficulty, "", 1, nullptr),
    ROW(0x8150, obj_on_screen, "i", 1, "script error: %s: invalid arg to obj_on_screen"),
    ROW(0x8151, critter_is_fleeing, "i", 1, "script error: %s: invalid arg to critter_is_fleeing"),
    ROW(0x8152, critter_set_flee_state, "ii", 0, "script error: %s: invalid arg %d to critter_set_flee_state"),
    ROW(0x8153, end_combat, "", 0, nullptr),
    ROW(0x8154, debug_msg, "s", 0, "script error: %s: invalid arg to debug_msg"),
    ROW(0x8155, critter_stop_attacking, "i", 0, "script error: %s: invalid arg to critter_stop_attacking"),
};

#undef ROW

// Taken from the array itself, so a row added to or removed from kTable changes the count that
// intextra_table reports without a second edit.
constexpr int kTableCount = static_cast<int>(sizeof(kTable) / sizeof(kTable[0]));

// Rows by opcode - 0x80A1.
const IntextraOpcode* g_rows[kIntextraCount];
// Turns true at the end of the first build_rows call and stays true, because kTable is constant
// and the index can't go stale.
bool g_rowsBuilt = false;

// Fills the opcode index on first use. Both intextra_row and intextra_register_opcodes call it, so
// a lookup works even before registration has run.
void build_rows() {
    if (g_rowsBuilt) return;
    // The slot is the distance from the first opcode: 0x80A3 lands in slot 2, counting from
    // 0x80A1. A row's opcode must therefore lie between kIntextraFirst and kIntextraLast, or the
    // write would fall outside g_rows. If two rows had the same opcode, the later one would win
    // here. A slot with no row keeps the null it got from static initialization.
    for (const IntextraOpcode& row : kTable) g_rows[row.opcode - kIntextraFirst] = &row;
    g_rowsBuilt = true;
}

// Indexed by the reason code given to intextra_soft_error, so the order matters to its callers.
// Entry 0 doubles as the text for codes out of range.
const char* const kReasons[4] = {"unimped", "obj is NULL", "can't match program to sid", "follows"};


// Formats the row's error text and raises it on the program. The position is the pop position,
// counted from the top of the stack, not the place in the argument string. The program must not be
// null, since its name is read without a check.
void raise_bad_arg_or_return(ScriptProgram* program, const IntextraOpcode* row, int position) {
    char text[260];
    const char* fatal = row != nullptr && row->fatal != nullptr ? row->fatal : "script error: %s: invalid arg %d";
    // A fixed_position of 0 or more replaces the real position. set_map_music has 2 there, so its
    // message shows 2 whichever argument failed; rows made with ROW carry -1 and show the position
    // passed in.
    int shown = row != nullptr && row->fixed_position >= 0 ? row->fixed_position : position;
    // Rows with a single argument mostly leave the number out of their text, so the format is
    // searched for %d and only then given a second value. A new fatal text must take the program
    // name as %s first and may add one %d after it; any other conversion would read an argument
    // that isn't passed.
    if (strstr(fatal, "%d") != nullptr) {
        snprintf(text, sizeof(text), fatal, program->name, shown);
    } else {
        snprintf(text, sizeof(text), fatal, program->name);
    }
    // The finished text goes through "%s" so that a percent sign in the program name is printed as
    // it is and not read as a conversion.
    programRaiseError("%s", text);
}

}  // namespace

// Gives read access to the whole table in its declared order. The count pointer may be null when
// the caller doesn't need the size. The table has static storage, so the returned pointer stays
// valid and must not be freed.
const IntextraOpcode* intextra_table(int* count) {
    if (count != nullptr) *count = kTableCount;
    return kTable;
}

// Looks up a row by opcode in constant time and returns null when there is none, so callers have
// to check the result.
const IntextraOpcode* intextra_row(int32_t opcode) {
    build_rows();
    // The range test has to come before the subtraction is used as an index: 0x80A0 would give -1
    // and read in front of g_rows.
    if (opcode < kIntextraFirst || opcode > kIntextraLast) return nullptr;
    return g_rows[opcode - kIntextraFirst];
}

// Hands the handler of each row to the interpreter under that row's opcode. Two opcodes may share
// a handler, as 0x80D0 and 0x80DD do with op_attack. Calling it again repeats the animation reset
// and the registrations, but not the index build.
void intextra_register_opcodes() {
    build_rows();
    intextra_anim_reset();
    for (const IntextraOpcode& row : kTable) interpreterRegisterOpcode(row.opcode, row.handler);
}

// Reports a problem on the debug output and returns normally, unlike the bad argument path, which
// raises a program error. A null program is accepted and prints an empty name. Pass the opcode
// name without its prefix, because the format adds "op_": obj_name with reason 1 ends in
// "op_obj_name: obj is NULL".
void intextra_soft_error(ScriptProgram* program, const char* opcode_name, int reason) {
    // Keeps the index inside the four entries of kReasons; a reason of 7 or -1 prints "unimped".
    if (reason < 0 || reason > 3) reason = 0;
    char text[260];
    snprintf(text, sizeof(text), "Script Error: %s: op_%s: %s", program != nullptr ? program->name : "",
             opcode_name, kReasons[reason]);
    debug_printf("%s", text);
}

// Takes printf-style arguments and prints one debug line. Text beyond 259 characters is cut, since
// vsnprintf keeps the last byte of the buffer for the terminator.
void intextra_debug(const char* format, ...) {
    char text[260];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // The text is already formatted, so it is passed as data; a percent sign that came in through
    // an argument must not be expanded a second time.
    debug_printf("%s", text);
}

// Pops the arguments the opcode's row describes and stores them in script order, so args[0] is the
// first one the script wrote. The caller must supply room for as many entries as the row has
// kinds, eight for attack. On a wrong type it raises the error and returns false, with deeper
// arguments still on the stack and their entries unfilled, so the caller should use args only
// after true.
bool intextra_args(ScriptProgram* program, int32_t opcode, OpArg* args) {
    const IntextraOpcode* row = intextra_row(opcode);
    // An opcode without a row counts as having no arguments: nothing is popped and the result is
    // true.
    const char* kinds = row != nullptr ? row->args : "";
    int n = static_cast<int>(strlen(kinds));
    for (int position = 0; position < n; ++position) {
        // The last argument is on top of the stack, so the array is filled from its end. With
        // "iii", position 0 writes args[2], position 1 args[1] and position 2 args[0]. An error in
        // the first of three arguments is therefore reported as position 2.
        int index = n - 1 - position;
        OpArg& arg = args[index];
        // The tag must come off before the value, because the push helpers put the value down
        // first and the tag after it.
        arg.tag = popShortStack(program);
        arg.value = popLongStack(program);
        // The type checks use the masked tag, so both forms of string can match kValueString,
        // while arg.tag keeps the full tag that the string lookup and the release need.
        uint16_t type = arg.tag & kValueTypeMask;
        // Clears whatever an earlier use of the same array left behind, so a non-string argument
        // always ends up with empty text.
        arg.text.clear();
        if (type == kValueString) {
            const char* text = programStringText(program, arg.tag, arg.value);
            // A failed string lookup becomes an empty string, so handlers never have to deal with
            // a null text.
            arg.text = text != nullptr ? text : "";
        }
        // Popping a dynamic string gives up the stack's hold on it, so it is released here, after
        // its text has been read. The test compares the whole tag, which leaves other strings
        // alone. It also runs before the type check, so a dynamic string passed where an integer
        // was expected is released too.
        if (arg.tag == kValueDynamicString) stringHeapRelease(program, arg.tag, arg.value);
        char kind = kinds[index];
        // Kind i takes an integer, s a string, x either of the two, and a takes whatever was
        // popped. Thus float_msg, with "iai", leaves it to its handler to sort out the middle
        // argument, while gsay_reply, with "ix", rejects a second argument that is neither integer
        // nor string.
        bool ok = (kind == 'i' && type == kValueInt) || (kind == 's' && type == kValueString) ||
                  (kind == 'x' && (type == kValueInt || type == kValueString)) || kind == 'a';
        if (!ok) {
            // Stops at the first mismatch, counted from the top of the stack. With two bad
            // arguments, only the later one in script order is reported.
            raise_bad_arg_or_return(program, row, position);
            return false;
        }
    }
    return true;
}

// Pushes the value first and its type tag on top, the reverse of the order in which intextra_args
// pops them. Swapping the two calls would make the next reader take the wrong item for the tag.
void intextra_push_int(ScriptProgram* program, int32_t value) {
    pushLongStack(program, value);
    pushShortStack(program, kValueInt);
}

// Scripts get an integer reference from scr_obj_ref, not a pointer, so the result carries the
// integer tag and passes an "i" check when handed to another opcode.
void intextra_push_object(ScriptProgram* program, Object* object) {
    intextra_push_int(program, scr_obj_ref(object));
}

// Adds the text to the program's string heap and pushes the resulting offset under the dynamic
// tag. That tag is what makes intextra_args release the string when it is popped, so a plain
// string tag here would skip the release. Null text is pushed as an empty string.
void intextra_push_string(ScriptProgram* program, const char* text) {
    int32_t offset = stringHeapAdd(program, text != nullptr ? text : "");
    pushLongStack(program, offset);
    pushShortStack(program, kValueDynamicString);
}

// Finds the script record in two steps, from program to sid and from sid to record. Either step
// can fail, and both failures come back as null, so callers must test the result before using it.
ScriptRecord* intextra_record(ScriptProgram* program) {
    int32_t sid = scr_find_sid_from_program(program);
    if (sid == -1) return nullptr;
    ScriptRecord* record = nullptr;
    // The record pointer is used only when scr_ptr reports success; a result of -1 gives null
    // whatever was written to it.
    if (scr_ptr(sid, &record) == -1) return nullptr;
    return record;
}

// Marks the program as blocked for as long as this object lives, so that leaving the scope by any
// return clears the mark again. The program must not be null and has to outlive the guard, because
// the destructor writes to it through the stored pointer.
IntextraBlocked::IntextraBlocked(ScriptProgram* program) : program_(program) {
    program_->flags |= kProgramBlocked;
}

// Clears the flag without looking at its earlier state, and no count is kept. Use one guard per
// program at a time: an inner one would end the blocked state while the outer one still exists.
IntextraBlocked::~IntextraBlocked() {
    // The complement is computed as an int, so the cast brings the mask back to 16 bits. Only the
    // blocked bit is cleared; the program's other flags keep their values.
    program_->flags &= static_cast<uint16_t>(~kProgramBlocked);
}
