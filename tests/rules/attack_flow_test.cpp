// Attack checks and the application of results and damage to critters.
#include "rules/attack_flow.h"

#include <gtest/gtest.h>

#include "rules/attack.h"
#include "rules/combat.h"
#include "rules/critter.h"
#include "rules/item_weapon.h"
#include "rules/stat.h"
#include "support/rules_world.h"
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
constexpr int kCentre = 100 * 200 + 100;

class AttackFlow : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(rules_.ok());
        Proto* p = rules_.item_proto(kPistol, kItemWeapon);
        p->item.common.extended_flags = 6;  // single shot
        p->item.data.weapon.min_damage = 1;
        p->item.data.weapon.max_damage = 4;
        p->item.data.weapon.max_range1 = 5;
        p->item.data.weapon.ammo_capacity = 6;
        p->item.data.weapon.action_point_cost1 = 4;
        Proto* ammo = rules_.item_proto(kAmmo, kItemAmmo);
        ammo->item.data.ammo.quantity = 20;
        RulesWorld::reset_block(obj_dude, 5);
        obj_dude->data.critter.hp = stat_value(obj_dude, STAT_MAX_HIT_POINTS);
        obj_dude->data.critter.results = 0;
        obj_move_to_tile(obj_dude, kCentre, 0, nullptr);
    }
    void TearDown() override {
        Inventory& held = obj_dude->inventory;
        for (int i = 0; i < held.length; ++i) obj_destroy(held.items[i].item, nullptr);
        held.length = 0;
        obj_dude->data.critter.results = 0;
    }
    Object* critter_at(int hexes) {
        Object* c = rules_.critter();
        c->data.critter.team = 1;
        obj_move_to_tile(c, tile_step(kCentre, 1, hexes), 0, nullptr);
        return c;
    }

    RulesWorld rules_;
};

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
    EXPECT_EQ(combat_check_attack(obj_dude, target, mode, 1), COMBAT_CHECK_NO_ACTION_POINTS) << "aimed costs one more";
    obj_dude->data.critter.ap = 10;

    pistol->data.item.ammo_quantity = 0;
    EXPECT_EQ(combat_check_attack(obj_dude, target, mode, 0), COMBAT_CHECK_NO_AMMO);
    pistol->data.item.ammo_quantity = 3;

    Object* far = critter_at(6);
    EXPECT_EQ(combat_check_attack(obj_dude, far, mode, 0), COMBAT_CHECK_OUT_OF_RANGE);

    obj_dude->data.critter.results = DAM_CRIP_ARM_LEFT;
    EXPECT_EQ(combat_check_attack(obj_dude, target, mode, 0), COMBAT_CHECK_OK) << "one arm holds a pistol";
    Proto* p = nullptr;
    proto_ptr(kPistol, &p);
    p->item.common.extended_flags |= kWeaponTwoHandedFlag;
    EXPECT_EQ(combat_check_attack(obj_dude, target, mode, 0), COMBAT_CHECK_CRIPPLED_ARM);
    p->item.common.extended_flags &= ~kWeaponTwoHandedFlag;
    obj_dude->data.critter.results = DAM_CRIP_ARM_LEFT | DAM_CRIP_ARM_RIGHT;
    EXPECT_EQ(combat_check_attack(obj_dude, target, mode, 0), COMBAT_CHECK_CRIPPLED_ARMS);
    EXPECT_EQ(combat_check_attack(obj_dude, target, HIT_MODE_PUNCH, 0), COMBAT_CHECK_OUT_OF_RANGE)
        << "unarmed attacks need no arms";
    obj_dude->data.critter.results = 0;

    Object* wall = nullptr;
    ASSERT_NE(obj_create(&wall, art_fid_make(kArtWalls, 1, 0, 0, 0), kSampleWallPid), -1);
    obj_move_to_tile(wall, tile_step(kCentre, 1, 2), 0, nullptr);
    EXPECT_EQ(combat_check_attack(obj_dude, target, mode, 0), COMBAT_CHECK_LINE_BLOCKED);

    target->data.critter.results = DAM_DEAD;
    EXPECT_EQ(combat_check_attack(obj_dude, target, mode, 0), COMBAT_CHECK_TARGET_DEAD);
}

TEST_F(AttackFlow, ResultFlagsAndDamage) {
    Object* victim = critter_at(1);
    combat_apply_result_flags(victim, ATTACK_KNOCKED_OUT | ATTACK_HIT | ATTACK_CRITICAL | ATTACK_LOSE_TURN);
    EXPECT_EQ(victim->data.critter.results, DAM_KNOCKED_OUT | DAM_LOSE_TURN);
    EXPECT_TRUE(queue_find(victim, EVENT_TYPE_KNOCKOUT));
    combat_apply_result_flags(victim, ATTACK_DEAD);
    EXPECT_FALSE(queue_find(victim, EVENT_TYPE_KNOCKOUT)) << "a death removes its events";
    victim->data.critter.results = 0;

    const int hp = victim->data.critter.hp;
    combat_damage_critter(victim, 0, 0, 0, obj_dude);
    combat_damage_critter(victim, -3, 0, 0, obj_dude);
    EXPECT_EQ(victim->data.critter.hp, hp);
    combat_damage_critter(victim, 4, 0, 0, obj_dude);
    EXPECT_EQ(victim->data.critter.hp, hp - 4);
    EXPECT_EQ(victim->data.critter.damage_last_turn, 4);

    // Killed by the player: its kill type counts.
    const int kind = critter_kill_kind(victim);
    const int kills = critter_kill_count(kind);
    victim->data.critter.who_hit_me = obj_dude;
    combat_damage_critter(victim, 100, 0, 0, obj_dude);
    EXPECT_TRUE(victim->data.critter.results & DAM_DEAD);
    EXPECT_EQ(critter_kill_count(kind), kills + 1);

    // Killed by an outsider: no count.
    Object* other = critter_at(2);
    other->data.critter.who_hit_me = critter_at(4);
    combat_damage_critter(other, 100, 0, 0, other->data.critter.who_hit_me);
    EXPECT_EQ(critter_kill_count(kind), kills + 1);

    // An invulnerable critter takes nothing.
    Object* guard = critter_at(5);
    RulesWorld::block(guard)->flags = 0x400;
    const int guard_hp = guard->data.critter.hp;
    combat_damage_critter(guard, 5, 0, 0, obj_dude);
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
    const int extra_hp = extra->data.critter.hp;
    const int own_hp = obj_dude->data.critter.hp;
    AttackRecord record;
    combat_attack_init(&record, obj_dude, defender, HIT_MODE_PUNCH, HIT_LOCATION_TORSO);
    record.attacker_flags = ATTACK_HIT | ATTACK_BACKWASH;
    record.attacker_damage = 2;
    record.defender_damage = 5;
    record.defender_flags = ATTACK_KNOCKED_DOWN | ATTACK_HIT;
    record.extras_count = 2;
    record.extras[0] = extra;
    record.extras_damage[0] = 3;
    record.extras_flags[0] = ATTACK_CRIP_LEG_LEFT;
    record.extras[1] = dead;
    record.extras_damage[1] = 9;
    combat_apply_attack(&record, 0);
    EXPECT_EQ(defender->data.critter.hp, hp - 5);
    EXPECT_EQ(defender->data.critter.results, DAM_KNOCKED_DOWN);
    EXPECT_EQ(extra->data.critter.hp, extra_hp - 3);
    EXPECT_EQ(extra->data.critter.results, DAM_CRIP_LEG_LEFT);
    EXPECT_EQ(obj_dude->data.critter.hp, own_hp - 2);
    EXPECT_EQ(dead->data.critter.hp, extra_hp) << "a dead extra is left alone";
    obj_dude->data.critter.hp = own_hp;
}

}  // namespace
