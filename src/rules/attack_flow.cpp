#include "rules/attack_flow.h"

#include "game/intface.h"
#include "rules/attack.h"
#include "rules/combat.h"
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
