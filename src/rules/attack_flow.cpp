/*
 * Carries an attack from the request to its consequences. combat_player_attack checks the player's
 * choice and either opens a fight or calls combat_attack, which computes the shared main record,
 * starts the animation sequence and charges action points. The results wait until the count of
 * running animations falls back to zero in combat_attack_anim_done, which spends ammunition,
 * prints the messages and passes the record to combat_apply_attack. The pending flags join these
 * two halves, so the main record must not be refilled between them. Applying goes from attacker to
 * defender to extras, and a critter gets its result flags before its damage because the damage
 * step reads the dead flag.
 */
#include "rules/attack_flow.h"

#include <algorithm>

#include "game/game.h"
#include "game/gmouse.h"
#include "game/gsound.h"
#include "game/intface.h"
#include "game/display.h"
#include "platform/memory/debug.h"
#include "platform/files/config.h"
#include "rules/action.h"
#include "rules/combat_message.h"
#include "rules/roll.h"
#include "world/art.h"
#include "world/gconfig.h"
#include "world/message.h"
#include "rules/attack.h"
#include "rules/called_shot.h"
#include "rules/combat.h"
#include "rules/combat_ai.h"
#include "rules/critter.h"
#include "rules/item.h"
#include "rules/item_weapon.h"
#include "rules/party_member.h"
#include "rules/stat.h"
#include "script/scripts.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/queue.h"

namespace {

// Critters with this prototype bit take neither result flags nor damage here, and the damage
// limits of a CombatStart leave their ATTACK_DEAD flag as computed.
constexpr int32_t kCritterInvulnerable = 0x400;

bool is_critter(const Object* obj) { return obj != nullptr && obj_art_type(obj) == kArtCritters; }

bool both_party_members(Object* a, Object* b) { return partyMemberIsMember(a) && partyMemberIsMember(b); }

// Null gives false, so a critter with no recorded killer is not credited to the player's side.
bool on_player_team(Object* critter) {
    return obj_dude != nullptr && is_critter(critter) && critter->data.critter.team == obj_dude->data.critter.team;
}

bool same_team(Object* a, Object* b) {
    return is_critter(a) && is_critter(b) && a->data.critter.team == b->data.critter.team;
}

// The attacker's combat_p_proc told that its attack struck target.
void tell_attacker(Object* attacker, Object* target) {
    // A sid of -1 means the object has no script, the convention used throughout these functions.
    if (attacker == nullptr || attacker->sid == -1) return;
    scr_set_source_target(attacker->sid, nullptr, target);
    scr_set_fixed_param(attacker->sid, 2);
    exec_script_proc(attacker->sid, kProcCombat);
}

// Tells whether the object's script took over the event it was just run for. It has to be asked
// before the script is removed, and a missing script or record counts as no.
bool overrides(Object* obj) {
    ScriptRecord* record = nullptr;
    if (obj == nullptr || obj->sid == -1 || scr_ptr(obj->sid, &record) == -1 || record == nullptr) return false;
    return record->overrides != 0;
}

// Set by combat_attack: the record's ammunition, messages and application
// are due when its last animation ends.
bool g_attack_pending = false;
bool g_messages_pending = false;

// The observer of applied attacks, and the chance of the attack computed last
// while it watches.
AppliedAttackObserver g_applied_observer = nullptr;
// -1 stands for no known chance. It is handed out once and reset, so a later record cannot inherit
// the chance of an earlier attack.
int g_observed_to_hit = -1;


// The fallback is assigned again after a failed read, whatever the call left in value. At 2 the
// outlines are hidden while the player's attack plays and shown again once it is applied.
int target_highlight() {
    int value = 2;
    if (!config_get_int(&game_config, "preferences", "target_highlight", &value)) value = 2;
    return value;
}

// Builds the art id of the kick from the critter's own: the low 12 bits are kept and bits 12 to 15
// are passed on separately. An id ending in 0x3005, for example, gives 0x005 and 3. Critters
// without such art must not be switched to a kick.
bool has_kick(Object* critter) {
    const Fid fid = art_fid_make(kArtCritters, critter->fid & 0xFFF, kAnimKick, (critter->fid >> 12) & 0xF,
                                 critter->rotation + 1);
    return art_exists(fid);
}


}  // namespace

bool combat_attack_pending() { return g_attack_pending; }

// Needed when a sequence fails to start; otherwise the end of some later animation would apply a
// record whose attack was never shown.
void combat_attack_clear_pending() {
    g_attack_pending = false;
    g_messages_pending = false;
}

// Returns -1 without an attacker, when the computation refuses the attack, or when the sequence
// cannot start, and in those cases no action points are spent. On 0 the results are usually still
// to come, but a sequence that ends at once may already have applied them.
int combat_attack(Object* attacker, Object* defender, int mode, int location) {
    if (attacker == nullptr) return -1;
    // A critter other than the player kicks instead of punching when the roll gives 1 and the art
    // exists. The switch comes before the record is filled, so weapon, damage and cost all follow
    // the final mode.
    if (attacker != obj_dude && mode == HIT_MODE_PUNCH && roll_range(1, 4) == 1 && has_kick(attacker)) {
        mode = HIT_MODE_KICK;
    }
    AttackRecord* record = attack_main_record();
    combat_attack_init(record, attacker, defender, mode, location);
    g_observed_to_hit = -1;
    // The chance is taken before the attack is computed, because the computation may replace the
    // defender with a stray target.
    if (g_applied_observer != nullptr && defender != nullptr) {
        g_observed_to_hit =
            determine_to_hit(attacker, attacker->tile, defender, record->defender_location, record->hit_mode, 1);
    }
    debug_printf("computing attack...\n");
    if (combat_compute_attack(record) == -1) return -1;

    CombatStart* start = combat_start_record();
    if (start != nullptr) {
        // The sum is made in 64 bits so that a large bonus cannot wrap. The maximum is applied
        // last and wins over a larger minimum: 12 damage with a bonus of 5 and limits of 0 and 10
        // gives 10.
        const int64_t damage = static_cast<int64_t>(record->defender_damage) + start->damage_bonus;
        record->defender_damage = static_cast<int32_t>(
            std::min<int64_t>(std::max<int64_t>(damage, start->min_damage), start->max_damage));
        // An override replaces the defender's flags whole, including the dead flag, so death is
        // not worked out again from the damage.
        if (start->override_results != 0) {
            record->defender_flags = start->target_results;
        } else if (is_critter(record->defender) &&
                   !critter_proto_flag(record->defender->pid, kCritterInvulnerable)) {
            // The bonus and the limits decide again whether the defender dies.
            record->defender_flags &= ~ATTACK_DEAD;
            // A defender with 20 hit points and 25 computed damage carries the dead flag; a
            // maximum of 15 leaves it 5, so the flag stays off. Without positive damage nobody is
            // marked dead.
            if (record->defender_damage > 0 && critter_hp(record->defender) - record->defender_damage <= 0) {
                record->defender_flags |= ATTACK_DEAD;
            }
        }
    }

    // A torso or uncalled location does not count as aimed by itself. For the player the interface
    // bar decides then, so a called shot at the torso is still charged as an aimed one.
    bool aimed = location != HIT_LOCATION_TORSO && location != HIT_LOCATION_UNCALLED;
    if (!aimed && attacker == obj_dude) {
        int bar_mode = 0;
        int bar_aimed = 0;
        if (intface_get_attack(&bar_mode, &bar_aimed) == 0) aimed = bar_aimed != 0;
    }
    const int cost = item_attack_ap_cost(attacker, mode, aimed);
    debug_printf("sequencing attack...\n");

    // Pending before the sequence starts: a sequence that ends at once still
    // applies its record.
    g_attack_pending = true;
    g_messages_pending = true;
    if (action_attack_sequence(record) == -1) {
        combat_attack_clear_pending();
        return -1;
    }

    if (is_critter(attacker)) {
        // The points stop at zero: a cost of 5 with 3 left gives 0, not -2.
        attacker->data.critter.ap = std::max(0, attacker->data.critter.ap - cost);
        if (attacker == obj_dude) {
            intface_update_move_points(obj_dude->data.critter.ap, combat_free_move);
            critter_set_enemy(obj_dude, defender);
        }
    }
    // The target remembered is the one attacked, not record->defender, which a stray shot may have
    // changed.
    if (combat_is_running() && attacker->cid != -1 && defender != nullptr && defender != attacker) {
        combat_set_last_target(attacker, defender);
    }
    debug_printf("running attack...\n");
    return 0;
}

// Animations are counted because several can overlap in one attack. Only the first one locks the
// interface, and only for the player's attack, so the main record must be filled before the
// sequence starts.
void combat_attack_anim_started() {
    ++combat_pending_animations;
    if (combat_pending_animations != 1 || attack_main_record()->attacker != obj_dude) return;
    game_ui_disable(1);
    gmouse_set_cursor(kCursorWait);
    if (target_highlight() == 2) combat_hide_outlines();
}

// With three animations running, the first two calls only lower the count to 2 and 1; the third
// reaches 0 and goes on to apply the attack.
void combat_attack_anim_done() {
    if (combat_pending_animations > 0) --combat_pending_animations;
    if (combat_pending_animations > 0) return;
    AttackRecord* record = attack_main_record();
    Object* attacker = record->attacker;
    // This precedes the pending test so that the interface is unlocked even when no attack waits
    // to be applied.
    if (attacker == obj_dude) game_ui_enable();
    if (!g_attack_pending) return;
    // Lowered before anything is applied, so an animation that ends during the scripts below
    // cannot apply the same record twice.
    g_attack_pending = false;

    Object* weapon = item_hand_item(attacker, record->hit_mode);
    if (weapon != nullptr && item_ammo_capacity(weapon) > 0) {
        // Spending 12 rounds from a count of 10 leaves 0; the upper bound keeps the count within
        // the weapon's capacity.
        const int left = std::clamp(item_ammo_count(weapon) - record->rounds, 0, item_ammo_capacity(weapon));
        item_ammo_set_count(weapon, left);
        if (attacker == obj_dude) intface_update_ammo_bar();
    }
    // The messages come before the application, which changes hit points and may run scripts or
    // remove them.
    if (g_messages_pending) {
        combat_show_attack_messages(record);
        g_messages_pending = false;
    }
    combat_apply_attack(record, 1);
    if (attacker == obj_dude && target_highlight() == 2) combat_show_outlines();

    // A player knocked out: the critter answerable (the attacker, or for a
    // teammate's stray shot whoever hit the player last) is recorded, which
    // ends the fight after this turn and keeps the player down, only when the
    // map script's combat procedure takes the knock-out over. The hook reads
    // the team from the record, so the record is made first and dropped again
    // when the script declines.
    if (obj_dude != nullptr && (obj_dude->data.critter.results & DAM_KNOCKED_OUT) != 0 && attacker != nullptr &&
        combat_get_knockout_team() == -1) {
        combat_set_knocked_out_by(on_player_team(attacker) ? obj_dude->data.critter.who_hit_me : attacker);
        if (!scr_map_combat_hook()) combat_set_knocked_out_by(nullptr);
    }
    // The finished record is emptied but keeps its attacker, so no stale defender, damage or
    // extras remain for the next reader.
    combat_attack_init(record, attacker, nullptr, HIT_MODE_PUNCH, HIT_LOCATION_UNCALLED);
    // The attacker rises only if knocked down is the sole one of these four conditions. Knocked
    // down together with a lost turn gives 0x8002, which is not 0x2, so it stays down.
    if (is_critter(attacker) && (attacker->data.critter.results & (DAM_KNOCKED_DOWN | DAM_DEAD | DAM_KNOCKED_OUT |
                                                                    DAM_LOSE_TURN)) == DAM_KNOCKED_DOWN) {
        combat_stand_up(attacker);
    }
}

// The first failed test decides the answer, so the order matters: a target both out of range and
// behind a wall is reported as out of range. Without a target the distance counts as 1 and the
// death and line tests are skipped.
int combat_check_attack(Object* attacker, Object* target, int mode, int aimed) {
    if (attacker == nullptr) return COMBAT_CHECK_OK;
    int distance = 1;
    if (target != nullptr) {
        distance = obj_hex_distance(attacker, target);
        if (critter_is_slain(target)) return COMBAT_CHECK_TARGET_DEAD;
    }
    Object* weapon = item_hand_item(attacker, mode);
    if (weapon != nullptr && is_critter(attacker)) {
        const int32_t arms = attacker->data.critter.results & (DAM_CRIP_ARM_LEFT | DAM_CRIP_ARM_RIGHT);
        // Two crippled arms rule out any weapon, one rules out only two-handed ones. Unarmed
        // attacks have no weapon and pass both tests.
        if (arms == (DAM_CRIP_ARM_LEFT | DAM_CRIP_ARM_RIGHT)) return COMBAT_CHECK_CRIPPLED_ARMS;
        if (arms != 0 && item_weapon_two_handed(weapon)) return COMBAT_CHECK_CRIPPLED_ARM;
    }
    if (is_critter(attacker) && item_attack_ap_cost(attacker, mode, aimed != 0) > attacker->data.critter.ap) {
        return COMBAT_CHECK_NO_ACTION_POINTS;
    }
    const int range = item_attack_range(attacker, mode);
    if (range < distance) return COMBAT_CHECK_OUT_OF_RANGE;
    if (weapon != nullptr && item_ammo_capacity(weapon) > 0 && item_ammo_count(weapon) == 0) {
        return COMBAT_CHECK_NO_AMMO;
    }
    const int attack_class = item_weapon_attack_class(weapon, mode);
    // An attack of reach 1 that is neither ranged nor thrown needs no clear line. A longer reach
    // of the same class still goes through the line test.
    if (attack_class != ATTACK_CLASS_RANGED && attack_class != ATTACK_CLASS_THROWN && range == 1) {
        return COMBAT_CHECK_OK;
    }
    if (target != nullptr && combat_line_blocked(attacker, attacker->tile, target->tile, target, nullptr)) {
        return COMBAT_CHECK_LINE_BLOCKED;
    }
    return COMBAT_CHECK_OK;
}

namespace {

// The line of combat.msg for a refused attack; the cost fills message 100.
void print_refusal(int check, Object* weapon, int hit_mode, bool aimed) {
    // The index is the numeric value of the check, so this table must keep the order of the
    // COMBAT_CHECK constants. A 0 marks a check that prints nothing.
    static constexpr int kMessages[] = {0, 101, 102, 100, 0, 104, 106, 105};
    if (check <= 0 || check > COMBAT_CHECK_CRIPPLED_ARMS || kMessages[check] == 0) return;
    if (check == COMBAT_CHECK_NO_AMMO && weapon != nullptr) {
        const char* sound = gsound_build_weapon_sfx_name(2, weapon, hit_mode, nullptr);
        if (sound != nullptr) gsound_play_sfx_file(sound);
    }
    MessageListItem item{};
    item.number = kMessages[check];
    if (!message_search(combat_message_list(), &item)) return;
    if (check == COMBAT_CHECK_NO_ACTION_POINTS) {
        char line[260];
        message_format(line, sizeof(line), item.text, item_attack_ap_cost(obj_dude, hit_mode, aimed));
        display_print(line);
    } else {
        display_print(item.text);
    }
}

}  // namespace

void combat_player_attack(Object* target) {
    if (target == nullptr || (combat_flags & COMBAT_PLAYER_MAY_ACT) == 0) return;
    int hit_mode = 0;
    int aimed = 0;
    if (intface_get_attack(&hit_mode, &aimed) == -1) return;
    const int check = combat_check_attack(obj_dude, target, hit_mode, aimed);
    if (check != COMBAT_CHECK_OK) {
        print_refusal(check, item_hand_item(obj_dude, hit_mode), hit_mode, aimed != 0);
        return;
    }
    // Outside combat this click only opens the fight, with the player as attacker. The aimed
    // location is not asked for and combat_attack is not called here.
    if (!combat_is_running()) {
        CombatStart start{obj_dude, target, 0, 0, 0, 0, 0x7FFFFFFF, 0, 0, 0};
        combat_run(&start);
        return;
    }
    int location = HIT_LOCATION_UNCALLED;
    if (aimed != 0) {
        if (aimed != 1) debug_printf("Bad called shot value %d\n", aimed);
        // Backing out of the selection drops the attack before any action points or ammunition are
        // spent. Values of aimed other than 0 and 1 are logged but treated as aimed.
        if (called_shot_select(target, &location, hit_mode) == -1) return;
    }
    combat_attack(obj_dude, target, hit_mode, location);
}

void combat_apply_result_flags(Object* critter, int flags) {
    if (!is_critter(critter) || critter_proto_flag(critter->pid, kCritterInvulnerable)) return;
    // Death takes precedence over a knock-out: the critter's queued events are removed and no
    // wake-up is queued, even if both flags are set.
    if (flags & ATTACK_DEAD) {
        queue_remove(critter);
    } else if (flags & ATTACK_KNOCKED_OUT) {
        // The delay shrinks with endurance: 5 gives 350 - 150 = 200, and 10 gives 50.
        queue_add(350 - 30 * stat_value(critter, STAT_ENDURANCE), critter, nullptr, EVENT_TYPE_KNOCKOUT);
    }
    // Only the critter's own condition bits are kept. Flags of 0x8302 add 0x8002, leaving out the
    // hit and critical bits, and conditions already present stay set.
    critter->data.critter.results |= flags & 0x80FF;
    if (critter == obj_dude && (flags & (ATTACK_CRIP_ARM_LEFT | ATTACK_CRIP_ARM_RIGHT))) {
        int left = 0;
        int right = 0;
        intface_get_item_states(&left, &right);
        intface_update_items(0, left, right);
    }
}

// Expects the result flags to be applied already, because the dead flag decides whether the death
// steps run. not_aimed silences only the damage procedure; the destroy procedure still runs on a
// death.
void combat_damage_critter(Object* critter, int damage, int animate, int not_aimed, Object* source) {
    if (!is_critter(critter) || critter_proto_flag(critter->pid, kCritterInvulnerable) || damage <= 0) return;

    // A blow that kills a critter whose result flags did not already mark it
    // dead: it is marked dead here, as an attack's death result does, so the
    // hit points fall without critter_kill taking its script away. Its script
    // hears of the damage and of its death first; the death itself (pose,
    // light, events) follows once it has.
    const bool slain_here = (critter->data.critter.results & DAM_DEAD) == 0 &&
                            static_cast<int64_t>(critter->data.critter.hp) - damage <= 0;
    if (slain_here) critter->data.critter.results |= DAM_DEAD;
    critter_hp_change(critter, -damage);
    if (critter == obj_dude) intface_update_hit_points(animate);
    critter->data.critter.damage_last_turn += damage;

    if (!not_aimed && !both_party_members(critter, source) && critter->sid != -1) {
        scr_set_fixed_param(critter->sid, damage);
        exec_script_proc(critter->sid, kProcDamage);
    }

    // The flag is read after the damage procedure has run, so the script's own changes to it
    // count.
    if ((critter->data.critter.results & DAM_DEAD) == 0) return;
    // Credit goes to whoever the critter recorded as hitting it last, not to source.
    Object* killer = critter->data.critter.who_hit_me;
    bool overridden = false;
    if (critter->sid != -1) {
        scr_set_source_target(critter->sid, killer, nullptr);
        exec_script_proc(critter->sid, kProcDestroy);
        overridden = overrides(critter);
    }
    item_destroy_hidden(critter);
    // Experience and the kill count need a killer who is the player or on the player's team. The
    // player's own death brings neither, nor does a death that the script took over.
    if (critter != obj_dude && (killer == obj_dude || on_player_team(killer)) && !overridden) {
        combat_add_kill_experience(critter_kill_exp(critter));
        critter_kill_count_inc(critter_kill_kind(critter));
    }
    if (critter->sid != -1) {
        scr_remove(critter->sid);
        // Clearing the id makes later tests for -1 skip the removed script.
        critter->sid = -1;
    }
    partyMemberRemove(critter);
    if (slain_here) critter_kill(critter, -1, true);
}

void combat_set_applied_attack_observer(AppliedAttackObserver observer) {
    g_applied_observer = observer;
    g_observed_to_hit = -1;
}

void combat_apply_attack(AttackRecord* record, int animate) {
    if (record == nullptr) return;
    if (g_applied_observer != nullptr) {
        // The observer sees the record before any party is changed. The stored chance belongs to
        // the main record, so other records report -1.
        g_applied_observer(record, record == attack_main_record() ? g_observed_to_hit : -1);
        g_observed_to_hit = -1;
    }
    Object* attacker = record->attacker;
    Object* defender = record->defender;
    Object* aimed = record->aimed_target;
    Object* weapon = record->weapon;
    const bool hit = (record->attacker_flags & ATTACK_HIT) != 0;

    if (is_critter(attacker) && !critter_is_slain(attacker)) {
        combat_apply_result_flags(attacker, record->attacker_flags);
        combat_damage_critter(attacker, record->attacker_damage, animate, defender == aimed, attacker);
    }

    // The critter aimed at was missed, yet those around it still notice the attack, although
    // something else was struck.
    if (aimed != nullptr && aimed != defender) ai_onlookers_notice(aimed);

    if (is_critter(defender)) {
        if (!critter_is_slain(defender)) {
            combat_apply_result_flags(defender, record->defender_flags);
            // These are the conditions just applied above. A defender now dead or unconscious only
            // gets its enemy recorded, while one still able to act weighs up the attacker. A stray
            // shot from a teammate does not provoke a conscious defender.
            if (defender->data.critter.results & (DAM_KNOCKED_OUT | DAM_DEAD)) {
                if (defender == aimed || defender != obj_dude) critter_set_enemy(defender, attacker);
            } else if (defender == aimed || !same_team(defender, attacker)) {
                ai_consider_attacker(defender, attacker);
            }
            // Source and target are set before the damage, because the damage procedure runs
            // inside the next call.
            if (defender->sid != -1) scr_set_source_target(defender->sid, attacker, weapon);
            combat_damage_critter(defender, record->defender_damage, animate, defender != aimed, attacker);
            ai_onlookers_notice(defender);
            // A hit that does zero damage is still reported to the attacker's script.
            if (record->defender_damage >= 0 && hit) tell_attacker(attacker, defender);
        }
    } else if (defender != nullptr && defender == aimed && defender->sid != -1 &&
               !both_party_members(attacker, defender)) {
        scr_set_fixed_param(defender->sid, record->attacker_damage);
        scr_set_source_target(defender->sid, attacker, weapon);
        exec_script_proc(defender->sid, kProcDamage);
    }

    // The second bound keeps the loop inside the fixed arrays even if extras_count is too large.
    for (int i = 0; i < record->extras_count && i < kAttackExtrasMax; ++i) {
        Object* extra = record->extras[i];
        if (!is_critter(extra) || critter_is_slain(extra)) continue;
        combat_apply_result_flags(extra, record->extras_flags[i]);
        // Extras turn on the attacker only when the main defender is a critter; otherwise they
        // take flags and damage without choosing an enemy here.
        if (is_critter(defender)) {
            if (extra->data.critter.results & (DAM_KNOCKED_OUT | DAM_DEAD)) {
                critter_set_enemy(extra, attacker);
            } else if (!same_team(extra, attacker)) {
                ai_consider_attacker(extra, attacker);
            }
        }
        if (extra->sid != -1) scr_set_source_target(extra->sid, attacker, weapon);
        combat_damage_critter(extra, record->extras_damage[i], animate, defender == aimed, attacker);
        ai_onlookers_notice(extra);
        if (record->extras_damage[i] >= 0 && hit) tell_attacker(attacker, extra);
    }
}
