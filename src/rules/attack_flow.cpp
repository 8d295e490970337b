#include "rules/attack_flow.h"

#include "game/intface.h"
#include "rules/attack.h"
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

constexpr int32_t kCritterInvulnerable = 0x400;

bool is_critter(const Object* obj) { return obj != nullptr && obj_art_type(obj) == kArtCritters; }

bool both_party_members(Object* a, Object* b) { return partyMemberIsMember(a) && partyMemberIsMember(b); }

bool on_player_team(Object* critter) {
    return obj_dude != nullptr && is_critter(critter) && critter->data.critter.team == obj_dude->data.critter.team;
}

bool same_team(Object* a, Object* b) {
    return is_critter(a) && is_critter(b) && a->data.critter.team == b->data.critter.team;
}

// The attacker's combat_p_proc told that its attack struck target.
void tell_attacker(Object* attacker, Object* target) {
    if (attacker == nullptr || attacker->sid == -1) return;
    scr_set_source_target(attacker->sid, nullptr, target);
    scr_set_fixed_param(attacker->sid, 2);
    exec_script_proc(attacker->sid, kProcCombat);
}

bool overrides(Object* obj) {
    ScriptRecord* record = nullptr;
    if (obj == nullptr || obj->sid == -1 || scr_ptr(obj->sid, &record) == -1 || record == nullptr) return false;
    return record->overrides != 0;
}

}  // namespace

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
    if (attack_class != ATTACK_CLASS_RANGED && attack_class != ATTACK_CLASS_THROWN && range == 1) {
        return COMBAT_CHECK_OK;
    }
    if (target != nullptr && combat_line_blocked(attacker, attacker->tile, target->tile, target, nullptr)) {
        return COMBAT_CHECK_LINE_BLOCKED;
    }
    return COMBAT_CHECK_OK;
}

void combat_apply_result_flags(Object* critter, int flags) {
    if (!is_critter(critter) || critter_proto_flag(critter->pid, kCritterInvulnerable)) return;
    if (flags & ATTACK_DEAD) {
        queue_remove(critter);
    } else if (flags & ATTACK_KNOCKED_OUT) {
        queue_add(350 - 30 * stat_value(critter, STAT_ENDURANCE), critter, nullptr, EVENT_TYPE_KNOCKOUT);
    }
    critter->data.critter.results |= flags & 0x80FF;
    if (critter == obj_dude && (flags & (ATTACK_CRIP_ARM_LEFT | ATTACK_CRIP_ARM_RIGHT))) {
        int left = 0;
        int right = 0;
        intface_get_item_states(&left, &right);
        intface_update_items(0, left, right);
    }
}

void combat_damage_critter(Object* critter, int damage, int animate, int not_aimed, Object* source) {
    if (!is_critter(critter) || critter_proto_flag(critter->pid, kCritterInvulnerable) || damage <= 0) return;

    critter_hp_change(critter, -damage);
    if (critter == obj_dude) intface_update_hit_points(animate);
    critter->data.critter.damage_last_turn += damage;

    if (!not_aimed && !both_party_members(critter, source) && critter->sid != -1) {
        scr_set_fixed_param(critter->sid, damage);
        exec_script_proc(critter->sid, kProcDamage);
    }

    if ((critter->data.critter.results & DAM_DEAD) == 0) return;
    Object* killer = critter->data.critter.who_hit_me;
    bool overridden = false;
    if (critter->sid != -1) {
        scr_set_source_target(critter->sid, killer, nullptr);
        exec_script_proc(critter->sid, kProcDestroy);
        overridden = overrides(critter);
    }
    item_destroy_hidden(critter);
    if (critter != obj_dude && (killer == obj_dude || on_player_team(killer)) && !overridden) {
        combat_add_kill_experience(critter_kill_exp(critter));
        critter_kill_count_inc(critter_kill_kind(critter));
    }
    if (critter->sid != -1) {
        scr_remove(critter->sid);
        critter->sid = -1;
    }
    partyMemberRemove(critter);
}

void combat_apply_attack(AttackRecord* record, int animate) {
    if (record == nullptr) return;
    Object* attacker = record->attacker;
    Object* defender = record->defender;
    Object* aimed = record->aimed_target;
    Object* weapon = record->weapon;
    const bool hit = (record->attacker_flags & ATTACK_HIT) != 0;

    if (is_critter(attacker) && !critter_is_slain(attacker)) {
        combat_apply_result_flags(attacker, record->attacker_flags);
        combat_damage_critter(attacker, record->attacker_damage, animate, defender == aimed, attacker);
    }

    if (aimed != nullptr && aimed != defender) ai_onlookers_notice(aimed);

    if (is_critter(defender)) {
        if (!critter_is_slain(defender)) {
            combat_apply_result_flags(defender, record->defender_flags);
            if (defender->data.critter.results & (DAM_KNOCKED_OUT | DAM_DEAD)) {
                if (defender == aimed || defender != obj_dude) critter_set_enemy(defender, attacker);
            } else if (defender == aimed || !same_team(defender, attacker)) {
                ai_consider_attacker(defender, attacker);
            }
            if (defender->sid != -1) scr_set_source_target(defender->sid, attacker, weapon);
            combat_damage_critter(defender, record->defender_damage, animate, defender != aimed, attacker);
            ai_onlookers_notice(defender);
            if (record->defender_damage >= 0 && hit) tell_attacker(attacker, defender);
        }
    } else if (defender != nullptr && defender == aimed && defender->sid != -1 &&
               !both_party_members(attacker, defender)) {
        scr_set_fixed_param(defender->sid, record->attacker_damage);
        scr_set_source_target(defender->sid, attacker, weapon);
        exec_script_proc(defender->sid, kProcDamage);
    }

    for (int i = 0; i < record->extras_count && i < kAttackExtrasMax; ++i) {
        Object* extra = record->extras[i];
        if (!is_critter(extra) || critter_is_slain(extra)) continue;
        combat_apply_result_flags(extra, record->extras_flags[i]);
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
