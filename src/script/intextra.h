// The game's opcodes (0x80A1..0x8155): one registration table of
// {opcode, handler, name, fatal text} rows, the argument reader every handler
// uses, the soft-error line and the handlers themselves.
#pragma once

#include <cstdint>
#include <string>

#include "script/interpreter.h"

struct Object;
struct ScriptRecord;

constexpr int32_t kIntextraFirst = 0x80A1;
constexpr int32_t kIntextraLast = 0x8155;
constexpr int kIntextraCount = kIntextraLast - kIntextraFirst + 1;  // 181

// Soft-error reasons.
constexpr int kReasonUnimped = 0;
constexpr int kReasonObjNull = 1;
constexpr int kReasonNoSid = 2;
constexpr int kReasonFollows = 3;

struct IntextraOpcode {
    int32_t opcode;
    OpcodeHandler handler;
    const char* name;   // without "op_"
    // Argument kinds in script order, one letter each: 'i' integer or
    // object, 's' string, 'x' integer or string, 'a' any value.
    const char* args;
    int results;        // values pushed: 0 or 1
    const char* fatal;  // "script error: %s: invalid arg[ %d] to <name>"
    // The argument number the fatal text names whatever argument was bad
    // (-1: the position counted from the last argument).
    int fixed_position;
};

// The rows built so far, in opcode order.
const IntextraOpcode* intextra_table(int* count);
// The row of an opcode, or null.
const IntextraOpcode* intextra_row(int32_t opcode);

void intextra_register_opcodes();
void intextra_soft_error(ScriptProgram* program, const char* opcode_name, int reason);
void intextra_debug(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- The argument reader
struct OpArg {
    uint16_t tag;
    int32_t value;
    std::string text;  // a string argument's text (copied before release)
    bool is_string() const { return (tag & kValueTypeMask) == kValueString; }
};
// Pops the arguments of the opcode (its row's kinds), last first, into
// args[0..n-1] in script order. A bad type raises the row's fatal text and
// does not come back; false only when no program runs.
bool intextra_args(ScriptProgram* program, int32_t opcode, OpArg* args);
void intextra_push_int(ScriptProgram* program, int32_t value);
void intextra_push_object(ScriptProgram* program, Object* object);
void intextra_push_string(ScriptProgram* program, const char* text);
// The record of the running program's script, or null.
ScriptRecord* intextra_record(ScriptProgram* program);
// Sets the blocked flag while it lives.
class IntextraBlocked {
  public:
    explicit IntextraBlocked(ScriptProgram* program);
    ~IntextraBlocked();
    IntextraBlocked(const IntextraBlocked&) = delete;
    IntextraBlocked& operator=(const IntextraBlocked&) = delete;

  private:
    ScriptProgram* program_;
};


// ---- Script context, variables and settings
void op_scr_return(ScriptProgram* program);
void op_script_overrides(ScriptProgram* program);
void op_self_obj(ScriptProgram* program);
void op_source_obj(ScriptProgram* program);
void op_target_obj(ScriptProgram* program);
void op_obj_being_used_with(ScriptProgram* program);
void op_script_action(ScriptProgram* program);
void op_fixed_param(ScriptProgram* program);
void op_action_being_used(ScriptProgram* program);
void op_local_var(ScriptProgram* program);
void op_set_local_var(ScriptProgram* program);
void op_map_var(ScriptProgram* program);
void op_set_map_var(ScriptProgram* program);
void op_game_difficulty(ScriptProgram* program);
void op_combat_difficulty(ScriptProgram* program);
void op_running_burning_guy(ScriptProgram* program);
void op_debug_msg(ScriptProgram* program);
void op_display_msg(ScriptProgram* program);
void op_message_str(ScriptProgram* program);

void op_dude_obj(ScriptProgram* program);
void op_combat_is_running(ScriptProgram* program);
void op_global_var(ScriptProgram* program);
void op_set_global_var(ScriptProgram* program);

// ---- Objects
void op_obj_pid(ScriptProgram* program);
void op_obj_type(ScriptProgram* program);
void op_tile_num(ScriptProgram* program);
void op_elevation(ScriptProgram* program);
void op_obj_art_fid(ScriptProgram* program);
void op_art_anim(ScriptProgram* program);
void op_proto_data(ScriptProgram* program);
void op_obj_set_light_level(ScriptProgram* program);
void op_obj_name(ScriptProgram* program);
void op_item_subtype(ScriptProgram* program);
void op_obj_on_screen(ScriptProgram* program);
void op_create_object(ScriptProgram* program);
void op_destroy_object(ScriptProgram* program);
void op_destroy_mult_objs(ScriptProgram* program);
void op_move_to(ScriptProgram* program);
void op_critter_attempt_placement(ScriptProgram* program);
void op_set_obj_visibility(ScriptProgram* program);
void op_obj_can_see_obj(ScriptProgram* program);
void op_obj_can_hear_obj(ScriptProgram* program);
void op_obj_is_locked(ScriptProgram* program);
void op_obj_lock(ScriptProgram* program);
void op_obj_unlock(ScriptProgram* program);
void op_obj_is_open(ScriptProgram* program);
void op_obj_open(ScriptProgram* program);
void op_obj_close(ScriptProgram* program);
void op_jam_lock(ScriptProgram* program);

// ---- Tiles, map and world map
void op_tile_distance_objs(ScriptProgram* program);
void op_tile_contains_obj_pid(ScriptProgram* program);
void op_tile_contains_pid_obj(ScriptProgram* program);
void op_set_exit_grids(ScriptProgram* program);
void op_tile_distance(ScriptProgram* program);
void op_tile_num_in_direction(ScriptProgram* program);
void op_rotation_to_tile(ScriptProgram* program);
void op_tile_in_tile_rect(ScriptProgram* program);
void op_tile_is_visible(ScriptProgram* program);
void op_map_current_number(ScriptProgram* program);
void op_explosion(ScriptProgram* program);
void op_world_map_request(ScriptProgram* program);
void op_set_map_start(ScriptProgram* program);
void op_override_map_start(ScriptProgram* program);
void op_load_map(ScriptProgram* program);
void op_set_light_level(ScriptProgram* program);
void op_set_map_music(ScriptProgram* program);
void op_wm_area_set_pos(ScriptProgram* program);
void op_mark_area_known(ScriptProgram* program);

// ---- Stats, skills, perks, traits and rolls
void op_get_critter_stat(ScriptProgram* program);
void op_set_critter_stat(ScriptProgram* program);
void op_get_pc_stat(ScriptProgram* program);
void op_give_exp_points(ScriptProgram* program);
void op_has_skill(ScriptProgram* program);
void op_using_skill(ScriptProgram* program);
void op_roll_vs_skill(ScriptProgram* program);
void op_do_check(ScriptProgram* program);
void op_how_much(ScriptProgram* program);
void op_success(ScriptProgram* program);
void op_critical(ScriptProgram* program);
void op_random(ScriptProgram* program);
void op_roll_dice(ScriptProgram* program);
void op_skill_contest(ScriptProgram* program);
void op_reaction_influence(ScriptProgram* program);
void op_critter_mod_skill(ScriptProgram* program);
void op_has_trait(ScriptProgram* program);
void op_critter_rm_trait(ScriptProgram* program);
void op_critter_add_trait(ScriptProgram* program);

// ---- Critter condition, damage and death
void op_critter_state(ScriptProgram* program);
void op_critter_heal(ScriptProgram* program);
void op_critter_injure(ScriptProgram* program);
void op_poison(ScriptProgram* program);
void op_get_poison(ScriptProgram* program);
void op_radiation_inc(ScriptProgram* program);
void op_radiation_dec(ScriptProgram* program);
void op_critter_is_fleeing(ScriptProgram* program);
void op_critter_set_flee_state(ScriptProgram* program);
void op_kill_critter(ScriptProgram* program);
void op_kill_critter_type(ScriptProgram* program);
void op_critter_damage(ScriptProgram* program);

// ---- Inventory, items and use
void op_add_obj_to_inven(ScriptProgram* program);
void op_add_mult_objs_to_inven(ScriptProgram* program);
void op_rm_mult_objs_from_inven(ScriptProgram* program);
void op_critter_inven_obj(ScriptProgram* program);
void op_inven_cmds(ScriptProgram* program);
void op_obj_carrying_pid_obj(ScriptProgram* program);
void op_obj_is_carrying_obj_pid(ScriptProgram* program);
void op_item_caps_total(ScriptProgram* program);
void op_item_caps_adjust(ScriptProgram* program);
void op_rm_obj_from_inven(ScriptProgram* program);
void op_move_obj_inven_to_obj(ScriptProgram* program);
void op_wield_obj_critter(ScriptProgram* program);
void op_inven_unwield(ScriptProgram* program);
void op_drop_obj(ScriptProgram* program);
void op_pickup_obj(ScriptProgram* program);
void op_use_obj(ScriptProgram* program);
void op_use_obj_on_obj(ScriptProgram* program);
// After an item with slot marks (its flags from before) left a critter: the
// player's bar hands are refreshed, the critter loses the look of a weapon
// that was in its shown hand, and taking off armour takes off its protection
// (the player also goes back to the base look).
void intextra_critter_item_removed(Object* critter, Object* item, int32_t slot_flags);

// ---- Animation and floating text
void op_anim(ScriptProgram* program);
void op_anim_busy(ScriptProgram* program);
void op_anim_action_frame(ScriptProgram* program);
void op_animate_stand_obj(ScriptProgram* program);
void op_animate_stand_reverse_obj(ScriptProgram* program);
void op_animate_move_obj_to_tile(ScriptProgram* program);
void op_reg_anim_func(ScriptProgram* program);
void op_reg_anim_animate(ScriptProgram* program);
void op_reg_anim_animate_reverse(ScriptProgram* program);
void op_reg_anim_animate_forever(ScriptProgram* program);
void op_reg_anim_obj_move_to_obj(ScriptProgram* program);
void op_reg_anim_obj_run_to_obj(ScriptProgram* program);
void op_reg_anim_obj_move_to_tile(ScriptProgram* program);
void op_reg_anim_obj_run_to_tile(ScriptProgram* program);
void op_reg_anim_play_sfx(ScriptProgram* program);
void op_float_msg(ScriptProgram* program);
// A violent death animation (51..63) the critter may show: itself when the
// violence preference (3 when unreadable) is 3 or more and its frame file
// exists; else 20 with fall_back_only, or 21 when that file exists, or 20.
// Other animations come back unchanged.
int intextra_pick_death_anim(Object* critter, int anim, bool fall_back_only);
// Font and 5-bit colour of a floating-text kind.
void intextra_float_style(int kind, int* font, int32_t* rgb555);
// The kind of the last floating text made on the current elevation (tests).
int intextra_float_last_kind();
// Forgets the open sequence's program and starts the colour cycle of
// floating texts again (interpreter start-up).
void intextra_anim_reset();
// Called when a program stops on an error: a sequence it began and left
// open is abandoned.
void intextra_program_failed(ScriptProgram* program);

// ---- Combat and party
void op_attack(ScriptProgram* program);
void op_attack_setup(ScriptProgram* program);
void op_critter_stop_attacking(ScriptProgram* program);
void op_end_combat(ScriptProgram* program);
void op_party_add(ScriptProgram* program);
void op_party_remove(ScriptProgram* program);
void op_party_member_obj(ScriptProgram* program);

// ---- Sound, fades, the game interface and the end of the game
void op_play_sfx(ScriptProgram* program);
void op_sfx_build_ambient_name(ScriptProgram* program);
void op_sfx_build_interface_name(ScriptProgram* program);
void op_sfx_build_item_name(ScriptProgram* program);
void op_sfx_build_scenery_name(ScriptProgram* program);
void op_sfx_build_open_name(ScriptProgram* program);
void op_sfx_build_char_name(ScriptProgram* program);
void op_sfx_build_weapon_name(ScriptProgram* program);
void op_play_gmovie(ScriptProgram* program);
void op_gfade_out(ScriptProgram* program);
void op_gfade_in(ScriptProgram* program);
void op_game_ui_disable(ScriptProgram* program);
void op_game_ui_enable(ScriptProgram* program);
void op_game_ui_is_disabled(ScriptProgram* program);
void op_endgame_request(ScriptProgram* program);
void op_endgame_credits(ScriptProgram* program);

// ---- Metarules
void op_metarule(ScriptProgram* program);
void op_metarule3(ScriptProgram* program);

// ---- Game time
void op_game_time(ScriptProgram* program);
void op_game_time_in_seconds(ScriptProgram* program);
void op_game_clock(ScriptProgram* program);
void op_game_month(ScriptProgram* program);
void op_game_day(ScriptProgram* program);
void op_map_days_elapsed(ScriptProgram* program);
void op_game_ticks(ScriptProgram* program);
void op_game_time_advance(ScriptProgram* program);
void op_add_timer_event(ScriptProgram* program);
void op_rm_timer_event(ScriptProgram* program);

// ---- Dialogue
// The player's intelligence test of an IQ option: iq >= 0 shows it from that
// intelligence (plus the Glib perk's ranks) up, -iq up to it.
bool intextra_iq_test_passes(int iq);
void op_gdialog_request(ScriptProgram* program);
void op_start_gdialog(ScriptProgram* program);
void op_gdialog_close(ScriptProgram* program);
void op_gsay_start(ScriptProgram* program);
void op_gsay_reply(ScriptProgram* program);
void op_gsay_option(ScriptProgram* program);
void op_giq_option(ScriptProgram* program);
void op_gsay_message(ScriptProgram* program);
void op_gsay_end(ScriptProgram* program);
void op_dialogue_reaction(ScriptProgram* program);
void op_gdialog_barter(ScriptProgram* program);
void op_gdialog_set_barter_mod(ScriptProgram* program);
