// Game opcodes: scripted fights (combat requests, awareness, leaving and
// ending combat) and the player's party.
#include <cstdint>

#include "game/main.h"
#include "rules/combat.h"
#include "rules/combat_ai.h"
#include "rules/critter.h"
#include "rules/party_member.h"
#include "screens/gdialog.h"
#include "script/intextra.h"
#include "script/obj_ref.h"
#include "script/scripts.h"
#include "world/object.h"
#include "world/proto.h"

namespace {

constexpr int32_t kNoDamageLimit = 0x7FFFFFFF;
// QuitRequest value that ends a running combat.
constexpr int32_t kQuitEndCombat = 1;

Object* object_arg(const OpArg& arg) {
    return scr_obj_deref(arg.value);
}

bool is_critter(Object* obj) {
    return obj != nullptr && pid_kind(obj->pid) == kProtoCritter;
}

// The combat-state and attacker words belong to critters only: anything else
// is refused with reason 3.
bool refuse_non_critter(ScriptProgram* program, const char* name, Object* obj) {
    if (is_critter(obj)) return false;
    intextra_soft_error(program, name, kReasonFollows);
    intextra_debug(" Not a critter!");
    return true;
}

bool can_fight(Object* critter) {
    return critter_can_act(critter) && (critter->flags & OBJECT_HIDDEN) == 0;
}

// The checks and the request shared by attack and attack_setup: the fight
// starts outside combat, inside combat an unaware attacker only takes note.
void start_attack(Object* attacker, Object* target, const CombatStart& start, const char* inactive,
                  bool not_in_conversation) {
    if (!can_fight(attacker)) {
        intextra_debug("%s", inactive);
        return;
    }
    if (!is_critter(target) || !can_fight(target)) {
        intextra_debug("\n   But target is already dead or invisible");
        return;
    }
    if ((target->data.critter.combat_state & AI_STATE_FLEEING) != 0) {
        intextra_debug("\n   But target is AFRAID");
        return;
    }
    if (not_in_conversation && gdialogIsActive()) return;
    if (combat_is_running()) {
        if ((attacker->data.critter.combat_state & AI_STATE_AWARE) == 0) {
            attacker->data.critter.who_hit_me = target;
            attacker->data.critter.combat_state |= AI_STATE_AWARE;
        }
        return;
    }
    scr_request_combat(&start);
}

void stop_attacking(Object* critter) {
    critter->data.critter.combat_state |= AI_STATE_LEAVING;
    critter->data.critter.who_hit_me = nullptr;
    combat_set_last_target(critter, nullptr);
}

}  // namespace

// attack (0x80D0 and 0x80DD share one handler and signature): the running
// script's own critter attacks the target with the given bonus and damage
// range; equal result arguments replace both results of the fight.
void op_attack(ScriptProgram* program) {
    OpArg a[8];
    if (!intextra_args(program, 0x80D0, a)) return;
    Object* target = object_arg(a[0]);
    if (target == nullptr) {
        intextra_soft_error(program, "attack", kReasonObjNull);
        return;
    }
    IntextraBlocked blocked(program);
    Object* attacker = scr_find_obj_from_program(program);
    if (attacker == nullptr || refuse_non_critter(program, "attack", attacker)) return;
    CombatStart start{};
    start.attacker = attacker;
    start.defender = target;
    start.to_hit_bonus = a[3].value;
    start.min_damage = a[4].value;
    start.max_damage = a[5].value;
    if (a[6].value == a[7].value) {
        start.override_results = 1;
        start.attacker_results = a[6].value;
        start.target_results = a[7].value;
    }
    start_attack(attacker, target, start, "\n   But is already Inactive (Dead/Stunned/Invisible)", true);
}

void op_attack_setup(ScriptProgram* program) {
    OpArg a[2];
    if (!intextra_args(program, 0x8143, a)) return;
    IntextraBlocked blocked(program);
    Object* attacker = object_arg(a[0]);
    Object* target = object_arg(a[1]);
    if (attacker == nullptr || refuse_non_critter(program, "attack_setup", attacker)) return;
    CombatStart start{};
    start.attacker = attacker;
    start.defender = target;
    start.max_damage = kNoDamageLimit;
    // Attacking oneself keeps the results as they are; the result words stay 0.
    start.override_results = attacker == target ? 1 : 0;
    start_attack(attacker, target, start, "\n   But is already dead or invisible", false);
}

void op_critter_stop_attacking(ScriptProgram* program) {
    OpArg a[1];
    if (!intextra_args(program, 0x8155, a)) return;
    Object* who = object_arg(a[0]);
    if (who == nullptr) {
        intextra_soft_error(program, "critter_stop_attacking", kReasonObjNull);
        return;
    }
    if (refuse_non_critter(program, "critter_stop_attacking", who)) return;
    stop_attacking(who);
}

void op_end_combat(ScriptProgram* program) {
    if (!combat_is_running()) return;
    QuitRequest = kQuitEndCombat;
    Object* self = scr_find_obj_from_program(program);
    if (is_critter(self)) stop_attacking(self);
}

void op_party_add(ScriptProgram* program) {
    OpArg a[1];
    if (!intextra_args(program, 0x8124, a)) return;
    Object* who = object_arg(a[0]);
    if (who == nullptr) {
        intextra_soft_error(program, "party_add", kReasonObjNull);
        return;
    }
    partyMemberAdd(who);
}

void op_party_remove(ScriptProgram* program) {
    OpArg a[1];
    if (!intextra_args(program, 0x8125, a)) return;
    Object* who = object_arg(a[0]);
    if (who == nullptr) {
        intextra_soft_error(program, "party_remove", kReasonObjNull);
        return;
    }
    partyMemberRemove(who);
}

void op_party_member_obj(ScriptProgram* program) {
    OpArg a[1];
    if (!intextra_args(program, 0x814B, a)) return;
    intextra_push_object(program, partyMemberFindByPid(a[0].value));
}
