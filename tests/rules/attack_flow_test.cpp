// Attack checks and the application of results and damage to critters.
#include "rules/attack_flow.h"

#include <gtest/gtest.h>

#include "platform/host/host_clock.h"
#include "game/game.h"
#include "rules/action.h"
#include "rules/attack.h"
#include "rules/combat.h"
#include "rules/combat_ai.h"
#include "rules/critter.h"
#include "rules/item_weapon.h"
#include "rules/stat.h"
#include "script/interpreter.h"
#include "script/scripts.h"
#include "support/dice_queue.h"
#include "support/rules_world.h"
#include "support/scope_exit.h"
#include "support/script_runner.h"
#include "world/anim.h"
#include "world/art.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/proto.h"
#include "world/queue.h"
#include "world/tile.h"
#include "writers/proto_writer.h"

namespace {

constexpr Pid kPistol = 0x00000014;
constexpr Pid kAmmo = 0x00000017;
// Works out to tile 20100. The fixtures put the player here, and each critter_at helper counts its
// hexes from this tile, so the distances in the tests are distances from the player.
constexpr int kCentre = 100 * 200 + 100;

// Fixture for the rule checks that need no animation. It prepares one weapon, its ammunition and a
// player at full health, and leaves each test to add its own critters. The player is a global
// object that outlasts the test, so what a test hangs on it has to be taken off again in TearDown.
class AttackFlow : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(rules_.ok());
        Proto* p = rules_.item_proto(kPistol, kItemWeapon);
        p->item.common.extended_flags = 6;  // single shot
        p->item.data.weapon.min_damage = 1;
        p->item.data.weapon.max_damage = 4;
        // Lies between the critters that CheckResults places at 3 and 6 hexes, so the first is in
        // reach and the second is not.
        p->item.data.weapon.max_range1 = 5;
        p->item.data.weapon.ammo_capacity = 6;
        p->item.data.weapon.action_point_cost1 = 4;
        Proto* ammo = rules_.item_proto(kAmmo, kItemAmmo);
        ammo->item.data.ammo.quantity = 20;
        RulesWorld::reset_block(obj_dude, 5);
        // Read after reset_block, so the maximum already reflects whatever the reset did to the
        // player's stats.
        obj_dude->data.critter.hp = stat_value(obj_dude, STAT_MAX_HIT_POINTS);
        obj_dude->data.critter.results = 0;
        obj_move_to_tile(obj_dude, kCentre, 0, nullptr);
    }
    void TearDown() override {
        Inventory& held = obj_dude->inventory;
        for (int i = 0; i < held.length; ++i) obj_destroy(held.items[i].item, nullptr);
        // The items are destroyed by now, so the list must be emptied too, or the player would go
        // on holding pointers to them.
        held.length = 0;
        obj_dude->data.critter.results = 0;
    }
    // Puts a new critter of team 1 the given number of steps from the player in direction 1. Since
    // the direction is fixed, critters at different distances stand in one line, and anything
    // placed at a smaller distance is between the player and those further out.
    Object* critter_at(int hexes) {
        Object* c = rules_.critter();
        c->data.critter.team = 1;
        obj_move_to_tile(c, tile_step(kCentre, 1, hexes), 0, nullptr);
        return c;
    }

    RulesWorld rules_;
};

// Starts from an attack that is allowed, then spoils one condition at a time and puts it right
// before the next, so each result has a single cause. The last two checks are different: the wall
// stays up when the target is marked dead.
TEST_F(AttackFlow, CheckResults) {
    Object* pistol = rules_.give(obj_dude, kPistol, 1, OBJECT_IN_LEFT_HAND);
    pistol->data.item.ammo_pid = kAmmo;
    pistol->data.item.ammo_quantity = 3;
    Object* target = critter_at(3);
    const int mode = HIT_MODE_LEFT_WEAPON_PRIMARY;
    obj_dude->data.critter.ap = 10;
    EXPECT_EQ(combat_check_attack(obj_dude, target, mode, 0), COMBAT_CHECK_OK);

    obj_dude->data.critter.ap = 3;  // costs 4
    EXPECT_EQ(combat_check_attack(obj_dude, target, mode, 0), COMBAT_CHECK_NO_ACTION_POINTS);
    obj_dude->data.critter.ap = 4;
    // The aimed shot needs 4 + 1 = 5 points and the player has 4, so it is refused.
    EXPECT_EQ(combat_check_attack(obj_dude, target, mode, 1), COMBAT_CHECK_NO_ACTION_POINTS) << "aimed costs one more";
    obj_dude->data.critter.ap = 10;

    pistol->data.item.ammo_quantity = 0;
    EXPECT_EQ(combat_check_attack(obj_dude, target, mode, 0), COMBAT_CHECK_NO_AMMO);
    pistol->data.item.ammo_quantity = 3;

    Object* far = critter_at(6);
    // 6 hexes against a max_range1 of 5.
    EXPECT_EQ(combat_check_attack(obj_dude, far, mode, 0), COMBAT_CHECK_OUT_OF_RANGE);

    obj_dude->data.critter.results = DAM_CRIP_ARM_LEFT;
    EXPECT_EQ(combat_check_attack(obj_dude, target, mode, 0), COMBAT_CHECK_OK) << "one arm holds a pistol";
    Proto* p = nullptr;
    proto_ptr(kPistol, &p);
    // The flag goes on the prototype, not on this pistol, so it holds for whatever is made from
    // kPistol until it is cleared below. With the left arm still crippled, the same attack that
    // just passed is now refused.
    p->item.common.extended_flags |= kWeaponTwoHandedFlag;
    EXPECT_EQ(combat_check_attack(obj_dude, target, mode, 0), COMBAT_CHECK_CRIPPLED_ARM);
    p->item.common.extended_flags &= ~kWeaponTwoHandedFlag;
    obj_dude->data.critter.results = DAM_CRIP_ARM_LEFT | DAM_CRIP_ARM_RIGHT;
    EXPECT_EQ(combat_check_attack(obj_dude, target, mode, 0), COMBAT_CHECK_CRIPPLED_ARMS);
    // The target is 3 hexes off, too far for a punch. Getting the range result, and not the
    // crippled arms one, shows that the arm check was passed over for an unarmed mode.
    EXPECT_EQ(combat_check_attack(obj_dude, target, HIT_MODE_PUNCH, 0), COMBAT_CHECK_OUT_OF_RANGE)
        << "unarmed attacks need no arms";
    obj_dude->data.critter.results = 0;

    Object* wall = nullptr;
    ASSERT_NE(obj_create(&wall, art_fid_make(kArtWalls, 1, 0, 0, 0), kSampleWallPid), -1);
    // Step 2 of the line, between the player and the target at step 3.
    obj_move_to_tile(wall, tile_step(kCentre, 1, 2), 0, nullptr);
    EXPECT_EQ(combat_check_attack(obj_dude, target, mode, 0), COMBAT_CHECK_LINE_BLOCKED);

    target->data.critter.results = DAM_DEAD;
    // The wall still blocks the line here, so this also fixes the order of the answers: a dead
    // target is reported ahead of a blocked line.
    EXPECT_EQ(combat_check_attack(obj_dude, target, mode, 0), COMBAT_CHECK_TARGET_DEAD);
}

TEST_F(AttackFlow, ResultFlagsAndDamage) {
    Object* victim = critter_at(1);
    // Attack flags are translated into critter results, not copied. ATTACK_HIT and ATTACK_CRITICAL
    // describe the blow itself and leave nothing on the victim, so two of the four flags show up
    // in the next check.
    combat_apply_result_flags(victim, ATTACK_KNOCKED_OUT | ATTACK_HIT | ATTACK_CRITICAL | ATTACK_LOSE_TURN);
    EXPECT_EQ(victim->data.critter.results, DAM_KNOCKED_OUT | DAM_LOSE_TURN);
    EXPECT_TRUE(queue_find(victim, EVENT_TYPE_KNOCKOUT));
    combat_apply_result_flags(victim, ATTACK_DEAD);
    EXPECT_FALSE(queue_find(victim, EVENT_TYPE_KNOCKOUT)) << "a death removes its events";
    // Takes the death back, so the damage calls below act on a living critter.
    victim->data.critter.results = 0;

    const int hp = victim->data.critter.hp;
    combat_damage_critter(victim, 0, 0, 0, obj_dude);
    // A negative amount must not heal: the hit points stay as they were.
    combat_damage_critter(victim, -3, 0, 0, obj_dude);
    EXPECT_EQ(victim->data.critter.hp, hp);
    combat_damage_critter(victim, 4, 0, 0, obj_dude);
    EXPECT_EQ(victim->data.critter.hp, hp - 4);
    // A running total that had taken in the -3 would read 1 here, not 4.
    EXPECT_EQ(victim->data.critter.damage_last_turn, 4);

    // Killed by the player: its kill type counts.
    const int kind = critter_kill_kind(victim);
    // Kill counts are kept outside the critter and may not start at zero, so the test compares
    // with the count taken before the kill.
    const int kills = critter_kill_count(kind);
    // The player is named both here and in the last argument of the call. The outsider case below
    // likewise gives one critter in both places.
    victim->data.critter.who_hit_me = obj_dude;
    combat_damage_critter(victim, 100, 0, 0, obj_dude);
    EXPECT_TRUE(victim->data.critter.results & DAM_DEAD);
    EXPECT_EQ(critter_kill_count(kind), kills + 1);

    // Killed by an outsider: no count.
    Object* other = critter_at(2);
    other->data.critter.who_hit_me = critter_at(4);
    combat_damage_critter(other, 100, 0, 0, other->data.critter.who_hit_me);
    // Still one more than at the start: the player's kill above is in the count and this one is
    // not.
    EXPECT_EQ(critter_kill_count(kind), kills + 1);

    // An invulnerable critter takes nothing.
    Object* guard = critter_at(5);
    RulesWorld::block(guard)->flags = 0x400;
    const int guard_hp = guard->data.critter.hp;
    combat_damage_critter(guard, 5, 0, 0, obj_dude);
    // Neither damage nor result flags get through, so both hit points and results are checked.
    combat_apply_result_flags(guard, ATTACK_KNOCKED_DOWN);
    EXPECT_EQ(guard->data.critter.hp, guard_hp);
    EXPECT_EQ(guard->data.critter.results, 0);
    RulesWorld::block(guard)->flags = 0;
}

// The record reaches the defender, the extras and the attacker once each.
TEST_F(AttackFlow, ApplyAttack) {
    Object* defender = critter_at(1);
    Object* extra = critter_at(2);
    Object* dead = critter_at(3);
    dead->data.critter.results = DAM_DEAD;
    const int hp = defender->data.critter.hp;
    // Also serves as the expected value for the dead critter below, since both come from
    // critter_at with the same starting hit points.
    const int extra_hp = extra->data.critter.hp;
    const int own_hp = obj_dude->data.critter.hp;
    AttackRecord record;
    // Only sets the record up. The outcome is then written in by hand, so the test depends on no
    // dice and each number below can be traced to the critter that receives it.
    combat_attack_init(&record, obj_dude, defender, HIT_MODE_PUNCH, HIT_LOCATION_TORSO);
    // With the backwash flag, attacker_damage is taken off the attacker's own hit points, here 2.
    record.attacker_flags = ATTACK_HIT | ATTACK_BACKWASH;
    record.attacker_damage = 2;
    record.defender_damage = 5;
    record.defender_flags = ATTACK_KNOCKED_DOWN | ATTACK_HIT;
    record.extras_count = 2;
    record.extras[0] = extra;
    record.extras_damage[0] = 3;
    record.extras_flags[0] = ATTACK_CRIP_LEG_LEFT;
    // Carries 9 damage, so the loss would show if the dead critter were not skipped.
    record.extras[1] = dead;
    record.extras_damage[1] = 9;
    combat_apply_attack(&record, 0);
    EXPECT_EQ(defender->data.critter.hp, hp - 5);
    EXPECT_EQ(defender->data.critter.results, DAM_KNOCKED_DOWN);
    EXPECT_EQ(extra->data.critter.hp, extra_hp - 3);
    EXPECT_EQ(extra->data.critter.results, DAM_CRIP_LEG_LEFT);
    EXPECT_EQ(obj_dude->data.critter.hp, own_hp - 2);
    EXPECT_EQ(dead->data.critter.hp, extra_hp) << "a dead extra is left alone";
    // TearDown does not restore hit points, so the 2 lost to backwash are given back here.
    obj_dude->data.critter.hp = own_hp;
}

// A shot that misses still tells its target of the fight: the target turns on
// the shooter and, aware now, joins at the end of the round, while a critter
// too far off to notice stays out.
TEST_F(AttackFlow, AMissedTargetJoinsTheFight) {
    Object* target = critter_at(6);
    Object* far_off = critter_at(40);
    Object* list[] = {obj_dude, target, far_off};
    ai_set_combatants(list, 3);
    // Clears the combatants on every way out, including the early return of a failed ASSERT below.
    ScopeExit forget(ai_clear_combatants);
    AttackRecord record;
    combat_attack_init(&record, obj_dude, target, HIT_MODE_LEFT_WEAPON_PRIMARY, HIT_LOCATION_UNCALLED);
    // A freshly set up record has no hit flag, so applying it unchanged stands for a miss. The
    // check guards that assumption, on which the whole test rests.
    ASSERT_EQ(record.attacker_flags & ATTACK_HIT, 0);
    combat_apply_attack(&record, 0);
    EXPECT_EQ(target->data.critter.who_hit_me, obj_dude);
    EXPECT_EQ(target->data.critter.damage_last_turn, 0);
    EXPECT_NE(target->data.critter.combat_state & AI_STATE_AWARE, 0);
    EXPECT_TRUE(ai_wants_to_join(target));
    EXPECT_EQ(far_off->data.critter.combat_state & AI_STATE_AWARE, 0);
    EXPECT_FALSE(ai_wants_to_join(far_off));
}


// A player knocked out by an attack: the critter answerable is recorded (so
// the fight ends after the turn and the player stays down) only when the map
// script's combat procedure, told that critter's team, takes it over. The map
// script here keeps the team in global 1 and takes over team 3 only.
class KnockOutHook : public ::testing::Test {
  protected:
    // Builds the map script and brings the combat globals to a known start. What is changed here
    // for the whole process is undone in TearDown.
    void SetUp() override {
        ASSERT_TRUE(runner_.started());
        sasm::Assembler warden = scriptProgram(2);
        warden.procedure("combat_p_proc", "combat");
        // Stores the fixed parameter, the attacker's team, in global 1, then compares it with 3.
        // For team 3 the override opcode runs; for team 1 the comparison gives 0 and the branch
        // skips to the end, leaving only the stored 1 as a trace that the script ran.
        warden.procBegin("combat")
            .op(kOpFixedParam).pushInt(1).op(sasm::StoreGlobal)
            .op(kOpFixedParam).pushInt(3).op(sasm::Equal).branchIfZero("done")
            .op(kOpScriptOverrides)
            .label("done")
            .procEnd();
        runner_.addProgram("warden", warden.build());
        anim_init();
        // Combat is started only if its messages are not loaded yet. combat_loaded_ remembers
        // this, so TearDown shuts down only what this fixture started.
        if (combat_message_list()->count == 0) {
            ASSERT_EQ(combat_init(), 0);
            combat_loaded_ = true;
        }
        saved_flags_ = combat_flags;
        combat_flags = COMBAT_PLAYER_MAY_ACT;
        // knock_out waits for this counter to come back to 0, so a leftover from earlier would
        // spoil the wait.
        combat_pending_animations = 0;
        combat_attack_clear_pending();
        RulesWorld::reset_block(obj_dude, 5);
        obj_dude->data.critter.hp = stat_value(obj_dude, STAT_MAX_HIT_POINTS);
        obj_dude->data.critter.results = 0;
        obj_dude->data.critter.who_hit_me = nullptr;
        obj_move_to_tile(obj_dude, kCentre, 0, nullptr);
    }
    void TearDown() override {
        anim_reset();
        combat_set_knocked_out_by(nullptr);
        queue_remove_this(obj_dude, EVENT_TYPE_KNOCKOUT);
        obj_dude->data.critter.results = 0;
        obj_dude->data.critter.who_hit_me = nullptr;
        combat_flags = saved_flags_;
        combat_pending_animations = 0;
        combat_attack_clear_pending();
        if (combat_loaded_) combat_shutdown();
        scr_set_map_sid(-1);
    }
    Object* critter_at(int hexes, int team) {
        Object* c = nullptr;
        // A critter that can't be created comes back as null, which the tests check before using
        // it.
        if (obj_create(&c, art_fid_make(kArtCritters, 0, 0, 0, 0), kSampleCritterPid) == -1) return nullptr;
        RulesWorld::reset_block(c, 5);
        c->data.critter.hp = stat_value(c, STAT_MAX_HIT_POINTS);
        c->data.critter.team = team;
        obj_move_to_tile(c, tile_step(kCentre, 1, hexes), 0, nullptr);
        // The critter stands in direction 1 from the player, and the opposite of 1 among six hex
        // directions is 4, so it faces the player.
        obj_set_rotation(c, 4, nullptr);
        return c;
    }
    // attacker's punch knocks the player out; a stray one was aimed at
    // someone else.
    void knock_out(Object* attacker, Object* aimed) {
        {
            // The queued rolls are meant for combat_attack alone, so the inner block ends the
            // queue before the animations are ticked.
            DiceQueue dice;
            dice.range(1, 4, 2).d100(1).range(1, 3, 1);
            ASSERT_EQ(combat_attack(attacker, obj_dude, HIT_MODE_PUNCH, HIT_LOCATION_UNCALLED), 0);
        }
        attack_main_record()->defender_flags |= ATTACK_KNOCKED_OUT;
        attack_main_record()->aimed_target = aimed;
        // At most 400 steps of 100 on the host clock, 40000 in all. An animation that never ends
        // makes the check after the loop fail instead of hanging the test.
        for (int i = 0; i < 400 && combat_pending_animations > 0; ++i) {
            host_clock_advance(100);
            anim_tick();
        }
        ASSERT_EQ(combat_pending_animations, 0);
        ASSERT_NE(obj_dude->data.critter.results & DAM_KNOCKED_OUT, 0);
    }
    static constexpr uint16_t kOpFixedParam = 0x80F7;
    static constexpr uint16_t kOpScriptOverrides = 0x80B9;

    ScriptRunner runner_{"warden.int\n"};
    bool combat_loaded_ = false;
    int32_t saved_flags_ = 0;
};

TEST_F(KnockOutHook, TheMapScriptDecidesWhetherTheKnockOutIsRecorded) {
    struct Case {
        const char* name;
        bool map_script;
        int attacker_team;  // the player's team is 0
        int recorded;       // team answering for the knock-out, -1 none
        int32_t seen;       // the team the map script was told, -1 not run
    };
    // In the last row the attacker is on team 0, the player's own, and was aiming at the shooter.
    // The answer passes to the shooter, who is on team 3 and is set as who_hit_me, so the script
    // is told 3 and takes it over.
    const Case cases[] = {
        {"taken over", true, 3, 3, 3},
        {"declined", true, 1, -1, 1},
        {"no map script", false, 3, -1, -1},
        {"a teammate's stray shot answers to whoever hit the player", true, 0, 3, 3},
    };
    Object* shooter = critter_at(5, 3);
    ASSERT_NE(shooter, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new script record for each case, so a team stored in global 1 by one case can't be
        // mistaken for the next one's. -1 means no map script.
        const int32_t sid = c.map_script ? runner_.record(kScriptTypeSystem, 0) : -1;
        scr_set_map_sid(sid);
        Object* attacker = critter_at(1, c.attacker_team);
        ASSERT_NE(attacker, nullptr);
        // Set again in each round, because being hit may change who is recorded.
        obj_dude->data.critter.who_hit_me = shooter;
        knock_out(attacker, c.attacker_team == 0 ? shooter : obj_dude);
        EXPECT_EQ(combat_get_knockout_team(), c.recorded);
        if (sid != -1) {
            ScriptRecord* r = runner_.rec(sid);
            ASSERT_NE(r, nullptr);
            // A script without a loaded program has not run, which counts as -1. The global is
            // read before scr_remove takes the record away.
            EXPECT_EQ(r->program != nullptr ? programGlobal(r->program, 1) : -1, c.seen);
            scr_remove(sid);
        }
        // The player and the recorded culprit carry over between cases, so both are cleared: a
        // team 3 left from the first case would make the declined one fail.
        combat_set_knocked_out_by(nullptr);
        queue_remove_this(obj_dude, EVENT_TYPE_KNOCKOUT);
        obj_dude->data.critter.results = 0;
        obj_dude->data.critter.hp = stat_value(obj_dude, STAT_MAX_HIT_POINTS);
        obj_destroy(attacker, nullptr);
    }
}

// Deaths the dying critter's script hears of: whatever kills it, an attack,
// a blast set off as the player leaves the map or damage dealt straight, its
// damage_p_proc runs (counting in game global 1) and then its destroy_p_proc
// (setting game global 0) before its script goes; the kill counts for the
// player's side.
class ScriptedDeath : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(runner_.started());
        sasm::Assembler victim = scriptProgram(2);
        victim.procedure("damage_p_proc", "damage");
        victim.procedure("destroy_p_proc", "destroy");
        // Adds 1 to game global 1: the first 1 is the index to write, the second the index to
        // read, the third the amount. Counting, not just setting, lets the test see a second run,
        // which would leave 2.
        victim.procBegin("damage")
            .pushInt(1).pushInt(1).op(kOpGlobalVar).pushInt(1).op(sasm::Add).op(kOpSetGlobalVar)
            .procEnd();
        victim.procBegin("destroy").pushInt(0).pushInt(1).op(kOpSetGlobalVar).procEnd();
        runner_.addProgram("victim", victim.build());
        // Globals are numbered by their place in the file, so GVAR_SLAIN is 0 and GVAR_HURT is 1,
        // the numbers the script uses. The file must be written before game_load_info reads it.
        runner_.writeFile("data/cellar7.gam", "GAME_GLOBAL_VARS:\nGVAR_SLAIN :=0;\nGVAR_HURT :=0;\n");
        ASSERT_EQ(game_load_info(), 0);
        anim_init();
        if (combat_message_list()->count == 0) {
            ASSERT_EQ(combat_init(), 0);
            combat_loaded_ = true;
        }
        saved_flags_ = combat_flags;
        combat_flags = COMBAT_PLAYER_MAY_ACT;
        combat_pending_animations = 0;
        combat_attack_clear_pending();
        RulesWorld::reset_block(obj_dude, 5);
        obj_dude->data.critter.hp = stat_value(obj_dude, STAT_MAX_HIT_POINTS);
        obj_dude->data.critter.results = 0;
        obj_move_to_tile(obj_dude, kCentre, 0, nullptr);
    }
    void TearDown() override {
        anim_reset();
        combat_flags = saved_flags_;
        combat_pending_animations = 0;
        combat_attack_clear_pending();
        if (combat_loaded_) combat_shutdown();
        // Leaves a file with no variables and loads it again, so the two globals do not reach
        // later tests.
        runner_.writeFile("data/cellar7.gam", "GAME_GLOBAL_VARS:\n");
        game_load_info();
    }
    Object* critter_at(int hexes, int team) {
        Object* c = nullptr;
        if (obj_create(&c, art_fid_make(kArtCritters, 0, 0, 0, 0), kSampleCritterPid) == -1) return nullptr;
        RulesWorld::reset_block(c, 5);
        c->data.critter.hp = stat_value(c, STAT_MAX_HIT_POINTS);
        c->data.critter.team = team;
        obj_move_to_tile(c, tile_step(kCentre, 1, hexes), 0, nullptr);
        obj_set_rotation(c, 4, nullptr);
        return c;
    }
    // A critter with the victim's script and one hit point left.
    Object* victim_at(int hexes) {
        Object* c = critter_at(hexes, 1);
        if (c == nullptr) return nullptr;
        c->sid = runner_.record(kScriptTypeCritter, 0);
        // Links the script record back to its critter; the sid set above is the link the other
        // way.
        if (ScriptRecord* r = runner_.rec(c->sid)) r->owner_id = c->id;
        // One hit point, so that even the smallest damage in the cases is deadly.
        c->data.critter.hp = 1;
        return c;
    }
    static constexpr uint16_t kOpGlobalVar = 0x80C5;
    static constexpr uint16_t kOpSetGlobalVar = 0x80C6;

    ScriptRunner runner_{"victim.int\n"};
    bool combat_loaded_ = false;
    int32_t saved_flags_ = 0;
};

// Kills a fresh victim in three ways and makes the same checks after each, so the ways can't drift
// apart in which procedures run or who gets the kill.
TEST_F(ScriptedDeath, TheDyingCritterHearsOfItsDamageAndItsDeath) {
    enum Way { kPunch, kBlast, kStraight };
    const struct {
        const char* name;
        Way way;
    } cases[] = {
        {"a teammate's punch", kPunch},
        {"a charge going off unseen", kBlast},
        {"damage dealt straight", kStraight},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both globals start each round at 0, so the 1 expected below can only come from this
        // victim's script.
        game_set_global_var(0, 0);
        game_set_global_var(1, 0);
        Object* victim = victim_at(1);
        ASSERT_NE(victim, nullptr);
        ASSERT_NE(victim->sid, -1);
        // Names the player as the one who hit the victim.
        victim->data.critter.who_hit_me = obj_dude;
        const int kills = critter_kill_count(critter_kill_kind(victim));
        Object* attacker = nullptr;
        switch (c.way) {
        case kPunch: {
            // On the player's team but not the player: the kill still has to be counted.
            attacker = critter_at(2, obj_dude->data.critter.team);
            ASSERT_NE(attacker, nullptr);
            obj_set_rotation(attacker, 3, nullptr);
            {
                DiceQueue dice;
                dice.range(1, 4, 2).d100(1).range(1, 3, 3);
                ASSERT_EQ(combat_attack(attacker, victim, HIT_MODE_PUNCH, HIT_LOCATION_UNCALLED), 0);
            }
            // The punch lands through animations, so they must run out before the victim is looked
            // at.
            for (int i = 0; i < 400 && combat_pending_animations > 0; ++i) {
                host_clock_advance(100);
                anim_tick();
            }
            ASSERT_EQ(combat_pending_animations, 0);
            break;
        }
        case kBlast: {
            DiceQueue dice;
            // The roll takes the top of the 10 to 12 damage passed to action_explode. No animation
            // is ticked after the call, so the death must be complete when it returns.
            dice.range(10, 12, 12);
            ASSERT_EQ(action_explode(victim->tile, 0, 10, 12, obj_dude, 0), 0);
            break;
        }
        case kStraight:
            combat_damage_critter(victim, 5, 0, 0, obj_dude);
            break;
        }
        EXPECT_TRUE(critter_is_slain(victim));
        EXPECT_EQ(game_get_global_var(1), 1) << "damage_p_proc";
        EXPECT_EQ(game_get_global_var(0), 1) << "destroy_p_proc";
        // The script is detached from the critter by now, which is why the procedures have to run
        // before it goes.
        EXPECT_EQ(victim->sid, -1);
        EXPECT_EQ(critter_kill_count(critter_kill_kind(victim)), kills + 1);
        // Drops running animations before the critters they may involve are destroyed.
        anim_reset();
        if (attacker != nullptr) obj_destroy(attacker, nullptr);
        obj_destroy(victim, nullptr);
    }
}

}  // namespace
