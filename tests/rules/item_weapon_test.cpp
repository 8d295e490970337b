/*
 * Checks the item rules for weapons, ammunition and armour against a small set of item prototypes
 * built in memory. The fixture fills those prototypes before a test runs; a test then makes
 * objects from them, rewrites prototype fields or object state, and compares what the item
 * functions return. Objects refer to their prototype by pid, so one object can stand for many
 * kinds of weapon as its prototype changes. Perks, traits, the ambient light and the player's
 * injuries live outside the fixture, so they have to be put back after use.
 */
#include "rules/item_weapon.h"

#include <gtest/gtest.h>

#include "rules/critter.h"
#include "rules/item.h"
#include "rules/perk.h"
#include "rules/skill.h"
#include "rules/stat.h"
#include "rules/trait.h"
#include "support/dice_queue.h"
#include "support/rules_world.h"
#include "support/scope_exit.h"
#include "world/light.h"
#include "world/object.h"
#include "world/proto.h"

namespace {

constexpr Pid kGun = 0x50;     // ranged, magazine 12, caliber 3, costs 5 and 6
constexpr Pid kAmmo = 0x51;    // caliber 3, pack 20
constexpr Pid kOther = 0x52;   // caliber 3, pack 20, another kind of round
constexpr Pid kShell = 0x53;   // caliber 4
constexpr Pid kKnife = 0x54;   // melee (swing), then thrust
constexpr Pid kSpear = 0x55;   // thrown, range 20
constexpr Pid kRock = 0x56;    // misc
constexpr Pid kArmour = 0x57;  // armour

// Attack types are stored as nibbles in a weapon's extended flags: the low nibble serves the
// primary mode, the next one the secondary mode.
constexpr int kTypeSingle = 6;
constexpr int kTypeBurst = 7;
constexpr int kTypeSwing = 3;
constexpr int kTypeThrust = 4;
constexpr int kTypeThrow = 5;

// GoogleTest builds a new fixture object for each test and calls SetUp before the body, so a test
// may overwrite prototype fields freely; the next one starts from the numbers set here.
class Weapons : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test works on a world
        // that did not come up.
        ASSERT_TRUE(rules.ok());
        ItemProto& gun = rules.item_proto(kGun, kItemWeapon)->item;
        // The shift binds tighter than the or, so this is 6 | 0x70 = 0x76: single shot as primary,
        // burst as secondary.
        gun.common.extended_flags = kTypeSingle | kTypeBurst << 4;
        gun.data.weapon.min_damage = 4;
        gun.data.weapon.max_damage = 9;
        gun.data.weapon.max_range1 = 20;
        gun.data.weapon.max_range2 = 15;
        gun.data.weapon.action_point_cost1 = 5;
        gun.data.weapon.action_point_cost2 = 6;
        gun.data.weapon.caliber = 3;
        gun.data.weapon.ammo_capacity = 12;
        // Both kinds agree in caliber and pack size, so when a loaded gun takes one and refuses
        // the other, only the pid can be the cause.
        for (Pid pid : {kAmmo, kOther}) {
            ItemProto& ammo = rules.item_proto(pid, kItemAmmo)->item;
            ammo.data.ammo.caliber = 3;
            ammo.data.ammo.quantity = 20;
        }
        ItemProto& shell = rules.item_proto(kShell, kItemAmmo)->item;
        shell.data.ammo.caliber = 4;
        shell.data.ammo.quantity = 20;
        ItemProto& knife = rules.item_proto(kKnife, kItemWeapon)->item;
        knife.common.extended_flags = kTypeSwing | kTypeThrust << 4;
        knife.data.weapon.min_damage = 1;
        knife.data.weapon.max_damage = 6;
        knife.data.weapon.max_range1 = 1;
        knife.data.weapon.max_range2 = 1;
        knife.data.weapon.action_point_cost1 = 3;
        knife.data.weapon.action_point_cost2 = 4;
        ItemProto& spear = rules.item_proto(kSpear, kItemWeapon)->item;
        // The second nibble stays 0, which means the spear has no secondary attack.
        spear.common.extended_flags = kTypeThrow;
        spear.data.weapon.max_range1 = 20;
        spear.data.weapon.action_point_cost1 = 4;
        ASSERT_NE(rules.item_proto(kRock, kItemMisc), nullptr);
        ASSERT_NE(rules.item_proto(kArmour, kItemArmor), nullptr);
        critter = rules.critter();
        ASSERT_NE(critter, nullptr);
    }
    // Perk ranks and traits belong to the player, not to the fixture. Left in place, perk 1 would
    // take a point off the player's melee costs in whichever test runs next.
    void TearDown() override {
        perk_reset();
        trait_reset();
    }

    // Returns a reference to the shared prototype, so a write through it shows at once in objects
    // that already exist. The check is an EXPECT because ASSERT can be used only in functions
    // returning void.
    static ItemProto& proto(Pid pid) {
        Proto* p = nullptr;
        EXPECT_EQ(proto_ptr(pid, &p), 0);
        return p->item;
    }
    Object* hold(Object* who, Pid pid, int32_t hand = OBJECT_IN_LEFT_HAND) {
        return rules.give(who, pid, 1, hand);
    }
    // The count goes into the object while the pack size stays in the prototype, so a box of 15
    // can come from a pack of 20. The box has no holder; the test that makes it destroys it.
    Object* rounds(Pid pid, int count) {
        Object* obj = rules.loose(pid);
        obj->data.item.ammo_quantity = count;
        return obj;
    }

    RulesWorld rules;
    Object* critter = nullptr;
};

TEST_F(Weapons, AttackTypesGiveAnimationClassAndSkill) {
    // A type of 0 or one beyond 8 yields animation 0, class 0 and skill -1, so -1 has to be
    // expected by callers that use the skill as an index.
    struct Case {
        int type, anim, attack_class, skill;
    } cases[] = {
        {0, 0, 0, -1},  {1, 16, 1, 3}, {2, 17, 1, 3}, {3, 42, 2, 4}, {4, 41, 2, 4},
        {5, 18, 3, 5},  {6, 45, 4, 0}, {7, 46, 4, 0}, {8, 47, 4, 0},
        // Nibbles past the table count as no attack.
        {9, 0, 0, -1},  {15, 0, 0, -1},
    };
    Object* gun = rules.loose(kGun);
    for (const Case& c : cases) {
        // The type goes into the second nibble alone: type 6 gives 0x60, which the secondary modes
        // read as 6 and the primary modes as 0. Even 15 gives only 0xF0, below the 0x100 flag used
        // further down.
        proto(kGun).common.extended_flags = c.type << 4;
        EXPECT_EQ(item_weapon_attack_anim(gun, HIT_MODE_RIGHT_WEAPON_SECONDARY), c.anim) << c.type;
        EXPECT_EQ(item_weapon_attack_class(gun, HIT_MODE_LEFT_WEAPON_SECONDARY), c.attack_class) << c.type;
        EXPECT_EQ(item_weapon_skill(gun, HIT_MODE_LEFT_WEAPON_SECONDARY), c.skill) << c.type;
        EXPECT_EQ(item_weapon_attack_class(gun, HIT_MODE_LEFT_WEAPON_PRIMARY), 0) << "primary nibble is 0";
    }

    // Guns: the damage type picks energy weapons, the flag big guns.
    struct Gun {
        int damage;
        int32_t flags;
        int skill;
    } guns[] = {{0, 0, 0}, {1, 0, 2}, {3, 0, 2}, {4, 0, 2}, {2, 0, 0}, {0, 0x100, 1}, {1, 0x100, 2}};
    // Damage types 1, 3 and 4 give skill 2, while 0 and 2 leave skill 0. The flag turns 0 into 1,
    // but damage type 1 with the flag still gives 2, so the damage type outranks the flag.
    for (const Gun& g : guns) {
        proto(kGun).common.extended_flags = kTypeSingle | g.flags;
        proto(kGun).data.weapon.damage_type = g.damage;
        EXPECT_EQ(item_weapon_skill(gun, HIT_MODE_LEFT_WEAPON_PRIMARY), g.skill) << g.damage << " " << g.flags;
    }

    // No weapon, and the unarmed modes.
    EXPECT_EQ(item_weapon_attack_class(nullptr, 0), ATTACK_CLASS_UNARMED);
    // Without a weapon the answers match the row for type 1 above: animation 16 and skill 3.
    EXPECT_EQ(item_weapon_skill(nullptr, 0), 3);
    EXPECT_EQ(item_weapon_attack_anim(nullptr, 0), 16);
    for (int mode = 4; mode < kHitModeCount; mode++) {
        // Modes 6 and 7 are no attacks; the cost table in the next test marks them with -1 as
        // well.
        if (mode == 6 || mode == 7) continue;
        const int anim = mode == 5 || mode >= 14 ? 17 : 16;
        EXPECT_EQ(item_attack_anim(critter, mode), anim) << mode;
        // The gun is passed in but must be ignored: from mode 4 on, the mode alone decides, so
        // modes 5 and 14 to 19 give 17 and the others 16.
        EXPECT_EQ(item_weapon_attack_anim(gun, mode), anim) << mode;
        EXPECT_EQ(item_weapon_attack_class(gun, mode), ATTACK_CLASS_UNARMED) << mode;
    }
    EXPECT_EQ(item_attack_anim(critter, HIT_MODE_LEFT_WEAPON_PRIMARY), 16) << "empty hand";
    Object* held = hold(critter, kKnife, OBJECT_IN_RIGHT_HAND);
    // The mode names the hand, for reloading too. A punch belongs to neither hand and gives null
    // even though the right hand holds a knife.
    EXPECT_EQ(item_hand_item(critter, HIT_MODE_RIGHT_WEAPON_RELOAD), held);
    EXPECT_EQ(item_hand_item(critter, HIT_MODE_LEFT_WEAPON_PRIMARY), nullptr);
    EXPECT_EQ(item_hand_item(critter, HIT_MODE_PUNCH), nullptr);
    EXPECT_EQ(item_attack_anim(critter, HIT_MODE_RIGHT_WEAPON_PRIMARY), 42);
    EXPECT_EQ(item_attack_anim(critter, HIT_MODE_RIGHT_WEAPON_SECONDARY), 41);
    // The right hand's knife swings with skill 4. The empty left hand falls back to the unarmed
    // skill 3, the same as a kick.
    EXPECT_EQ(item_attack_skill_value(critter, HIT_MODE_RIGHT_WEAPON_PRIMARY), skill_value(critter, 4));
    EXPECT_EQ(item_attack_skill_value(critter, HIT_MODE_LEFT_WEAPON_PRIMARY), skill_value(critter, 3));
    EXPECT_EQ(item_attack_skill_value(critter, HIT_MODE_KICK), skill_value(critter, 3));
    obj_destroy(gun, nullptr);
}

TEST_F(Weapons, ActionPointCosts) {
    // Unarmed modes, plain and aimed (a critter: no player adjustments).
    const int unarmed[kHitModeCount] = {3, 3, 3, 3, 3, 3, -1, -1, 3, 3, 3, 3, 6, 8, 4, 4, 4, 7, 7, 9};
    for (int mode = 0; mode < kHitModeCount; mode++) {
        if (unarmed[mode] == -1) continue;
        EXPECT_EQ(item_attack_ap_cost(critter, mode, false), unarmed[mode]) << mode;
        EXPECT_EQ(item_attack_ap_cost(critter, mode, true), unarmed[mode] + 1) << mode;
    }

    // A weapon's own costs, and reloading.
    Object* gun = hold(critter, kGun);
    EXPECT_EQ(item_attack_ap_cost(critter, HIT_MODE_LEFT_WEAPON_PRIMARY, false), 5);
    // The secondary cost of 6 plus 1 for aiming makes 7. Reloading stays at 2 on the next line
    // although aiming is asked for, so the extra point belongs to attacks only.
    EXPECT_EQ(item_attack_ap_cost(critter, HIT_MODE_LEFT_WEAPON_SECONDARY, true), 7);
    EXPECT_EQ(item_attack_ap_cost(critter, HIT_MODE_LEFT_WEAPON_RELOAD, true), 2);
    // Weapon perk 65 takes one point off reloading, 2 to 1. It is cleared again because the gun's
    // prototype is used further down.
    proto(kGun).data.weapon.perk = 65;
    EXPECT_EQ(item_attack_ap_cost(critter, HIT_MODE_LEFT_WEAPON_RELOAD, false), 1);
    proto(kGun).data.weapon.perk = 0;
    ItemProto& light = rules.item_proto(kPidLightWeapon, kItemWeapon)->item;
    light.data.weapon.ammo_capacity = 30;
    hold(critter, kPidLightWeapon, OBJECT_IN_RIGHT_HAND);
    // The lower limit of 1 holds for attacks but not for reloading: this weapon reloads for 0,
    // while its unset attack cost is raised to 1.
    EXPECT_EQ(item_attack_ap_cost(critter, HIT_MODE_RIGHT_WEAPON_RELOAD, false), 0);
    EXPECT_EQ(item_attack_ap_cost(critter, HIT_MODE_RIGHT_WEAPON_PRIMARY, false), 1) << "a cost of 0 is 1";

    // Holding something that is no weapon.
    Object* bag = rules.critter();
    hold(bag, kRock);
    // Using a held item that is no weapon costs 2 in either hand mode shown. A punch ignores the
    // item and keeps its unarmed cost of 3, and for a real weapon the result is the attack cost, 5
    // + 1 for an aimed shot.
    EXPECT_EQ(item_hand_ap_cost(bag, HIT_MODE_LEFT_WEAPON_PRIMARY, false), 2);
    EXPECT_EQ(item_hand_ap_cost(bag, HIT_MODE_LEFT_WEAPON_RELOAD, false), 2);
    EXPECT_EQ(item_hand_ap_cost(bag, HIT_MODE_PUNCH, false), 3);
    EXPECT_EQ(item_hand_ap_cost(critter, HIT_MODE_LEFT_WEAPON_PRIMARY, true), 6);
    (void)gun;

    // The player's trait 7 and perks 1 and 5, one table of hand and mode.
    hold(obj_dude, kGun);
    hold(obj_dude, kKnife, OBJECT_IN_RIGHT_HAND);
    // Trait 7 and perk 5 each take a point off the gun (5 to 4) and leave the knife at 3. Perk 1
    // works the other way round: knife 3 to 2, punch 3 to 2, piercing kick 9 to 8, gun unchanged.
    struct Case {
        int trait, perk, mode, cost;
    } cases[] = {
        {-1, -1, HIT_MODE_LEFT_WEAPON_PRIMARY, 5},   {7, -1, HIT_MODE_LEFT_WEAPON_PRIMARY, 4},
        {7, -1, HIT_MODE_RIGHT_WEAPON_PRIMARY, 3},   {7, -1, HIT_MODE_PUNCH, 3},
        {-1, 1, HIT_MODE_RIGHT_WEAPON_PRIMARY, 2},   {-1, 1, HIT_MODE_PIERCING_KICK, 8},
        {-1, 1, HIT_MODE_LEFT_WEAPON_PRIMARY, 5},    {-1, 5, HIT_MODE_LEFT_WEAPON_PRIMARY, 4},
        {-1, 5, HIT_MODE_RIGHT_WEAPON_PRIMARY, 3},   {-1, 1, HIT_MODE_PUNCH, 2},
    };
    for (const Case& c : cases) {
        trait_set_pair(c.trait, -1);
        // Ranks from the case before would otherwise add up with this one, so perks are cleared
        // even when the case gives none.
        perk_reset();
        if (c.perk != -1) {
            ASSERT_EQ(perk_add_force(obj_dude, c.perk), 0);
        }
        EXPECT_EQ(item_attack_ap_cost(obj_dude, c.mode, false), c.cost)
            << "trait " << c.trait << " perk " << c.perk << " mode " << c.mode;
    }
    // Never below 1.
    perk_reset();
    trait_set_pair(-1, -1);
    ASSERT_EQ(perk_add_force(obj_dude, 1), 0);
    // The cost of 1 less 1 for the perk would be 0; the limit brings it back to 1.
    proto(kKnife).data.weapon.action_point_cost1 = 1;
    EXPECT_EQ(item_attack_ap_cost(obj_dude, HIT_MODE_RIGHT_WEAPON_PRIMARY, false), 1);
}

TEST_F(Weapons, Ranges) {
    EXPECT_EQ(item_attack_range(critter, HIT_MODE_LEFT_WEAPON_PRIMARY), 1) << "empty hand";
    RulesWorld::block(critter)->flags |= CRITTER_FLAG_LONG_REACH;
    EXPECT_EQ(item_attack_range(critter, HIT_MODE_KICK), 2);
    // The flag must go before the gun checks, or the punch below would reach 2 hexes instead of 1.
    RulesWorld::block(critter)->flags &= ~CRITTER_FLAG_LONG_REACH;

    hold(critter, kGun);
    EXPECT_EQ(item_attack_range(critter, HIT_MODE_LEFT_WEAPON_PRIMARY), 20);
    EXPECT_EQ(item_attack_range(critter, HIT_MODE_LEFT_WEAPON_SECONDARY), 15);
    // The gun in hand does not lengthen a punch: the range follows the mode, not what is held.
    EXPECT_EQ(item_attack_range(critter, HIT_MODE_PUNCH), 1);

    // Thrown: at most 3 x strength; the player's perk 35 adds 2 per rank.
    hold(critter, kSpear, OBJECT_IN_RIGHT_HAND);
    // The numbers below rest on strength 5: 3 x 5 = 15, which is under the spear's own range of 20
    // and therefore wins.
    ASSERT_EQ(stat_value(critter, STAT_STRENGTH), 5);
    EXPECT_EQ(item_attack_range(critter, HIT_MODE_RIGHT_WEAPON_PRIMARY), 15);
    hold(obj_dude, kSpear);
    EXPECT_EQ(item_attack_range(obj_dude, HIT_MODE_LEFT_WEAPON_PRIMARY), 15);
    // The perk raises the strength that counts, not the range itself: 3 x (5 + 2) = 21. The
    // spear's range still limits that to 20 until it is raised to 30, when 21 shows.
    ASSERT_EQ(perk_add_force(obj_dude, 35), 0);
    EXPECT_EQ(item_attack_range(obj_dude, HIT_MODE_LEFT_WEAPON_PRIMARY), 20) << "21 caps at the range";
    proto(kSpear).data.weapon.max_range1 = 30;
    EXPECT_EQ(item_attack_range(obj_dude, HIT_MODE_LEFT_WEAPON_PRIMARY), 21);
}

TEST_F(Weapons, CalledShots) {
    // Types 7 and 8 rule out aiming even with plain damage. Damage types 2, 5 and 6 rule it out
    // for a single shot, while 3 depends on the attack: allowed when fired, refused when thrown.
    struct Case {
        int type, damage, result;
    } cases[] = {
        {kTypeSingle, 0, 1}, {kTypeBurst, 0, 0}, {8, 0, 0},        {kTypeSingle, 2, 0},
        {kTypeSingle, 5, 0}, {kTypeSingle, 6, 0}, {kTypeSingle, 3, 1}, {kTypeThrow, 3, 0},
        {kTypeThrow, 4, 1},  {kTypeSwing, 1, 1},
    };
    hold(critter, kGun);
    for (const Case& c : cases) {
        proto(kGun).common.extended_flags = c.type;
        proto(kGun).data.weapon.damage_type = c.damage;
        EXPECT_EQ(item_attack_can_call_shot(critter, HIT_MODE_LEFT_WEAPON_PRIMARY), c.result)
            << c.type << " " << c.damage;
    }
    // Unarmed: the critter's natural damage type.
    RulesWorld::block(critter)->damage_type = 0;
    EXPECT_EQ(item_attack_can_call_shot(critter, HIT_MODE_PUNCH), 1);
    // With no weapon in play the damage type comes from the critter's own data, so the same punch
    // can be aimed with type 0 but not with type 2. Passing a null weapon reads that same value.
    RulesWorld::block(critter)->damage_type = 2;
    EXPECT_EQ(item_attack_can_call_shot(critter, HIT_MODE_PUNCH), 0);
    EXPECT_EQ(item_weapon_damage_type(critter, nullptr), 2);
    // The player with trait 7 never aims.
    EXPECT_EQ(item_attack_can_call_shot(obj_dude, HIT_MODE_PUNCH), 1);
    // The trait outranks the attack: the same punch by the player was allowed just before.
    trait_set_pair(7, -1);
    EXPECT_EQ(item_attack_can_call_shot(obj_dude, HIT_MODE_PUNCH), 0);
}

TEST_F(Weapons, DamageRolls) {
    const int melee = stat_value(critter, STAT_MELEE_DAMAGE);
    // The bonus per hit mode moves both ends of the roll. With 7 the roll runs from 8 to melee +
    // 9, so a bonus is part of the minimum as well and not merely a higher maximum.
    const int extra[kHitModeCount] = {0, 0, 0, 0, 0, 0, 0, 0, 3, 4, 7, 3, 7, 10, 4, 7, 9, 7, 9, 12};
    for (int mode = 0; mode < kHitModeCount; mode++) {
        // Declared inside the loop so that the queue is gone before the next mode sets up its own,
        // and before the one below is made.
        DiceQueue dice;
        dice.range(1 + extra[mode], melee + 2 + extra[mode], 1 + extra[mode]);
        EXPECT_EQ(item_weapon_damage_roll(critter, mode), 1 + extra[mode]) << mode;
    }
    hold(critter, kGun);
    hold(critter, kKnife, OBJECT_IN_RIGHT_HAND);
    DiceQueue dice;
    // The rolls are queued in the order of the three calls that use them. Melee damage raises only
    // the knife's upper end, 6 to 6 + melee, and leaves its minimum at 1; the gun rolls its plain
    // 4 to 9.
    dice.range(4, 9, 9).range(1, 6 + melee, 6 + melee).range(1 + 3, melee + 2 + 3, 5);
    EXPECT_EQ(item_weapon_damage_roll(critter, HIT_MODE_LEFT_WEAPON_PRIMARY), 9) << "ranged: no bonus";
    EXPECT_EQ(item_weapon_damage_roll(critter, HIT_MODE_RIGHT_WEAPON_PRIMARY), 6 + melee);
    EXPECT_EQ(item_weapon_damage_roll(critter, HIT_MODE_STRONG_PUNCH), 5) << "hands full: still unarmed";
}

TEST_F(Weapons, LoadingAndUnloading) {
    Object* gun = rules.loose(kGun);
    gun->data.item.ammo_pid = kAmmo;
    gun->data.item.ammo_quantity = 5;
    Object* box = rounds(kAmmo, 15);
    EXPECT_TRUE(item_weapon_ammo_fits(gun, box));
    // The return value is what stays in the box, not what was loaded: the gun has room for 12 - 5
    // = 7, so 15 - 7 = 8 remain. A full gun is no error and returns the untouched 8, while
    // ammunition that does not fit returns -1.
    EXPECT_EQ(item_weapon_load_ammo(gun, box), 8);
    EXPECT_EQ(item_ammo_count(gun), 12);
    EXPECT_EQ(item_ammo_count(box), 8);
    EXPECT_EQ(item_weapon_load_ammo(gun, box), 8) << "full: nothing taken";

    // Caliber and a different round already loaded.
    Object* shell = rounds(kShell, 20);
    // The caliber matches here, but rounds of one kind cannot be mixed with those of another. The
    // same box fits later, once the gun is empty.
    Object* other = rounds(kOther, 20);
    EXPECT_FALSE(item_weapon_ammo_fits(gun, shell));
    EXPECT_FALSE(item_weapon_ammo_fits(gun, other));
    EXPECT_EQ(item_weapon_load_ammo(gun, other), -1);
    // A weapon is not ammunition, and a null weapon takes nothing; both are answered with false.
    EXPECT_FALSE(item_weapon_ammo_fits(gun, gun));
    EXPECT_FALSE(item_weapon_ammo_fits(nullptr, box));

    // Unloading takes at most one pack.
    proto(kGun).data.weapon.ammo_capacity = 40;
    // The magazine was widened to 40 so that it can hold more than a pack: 30 rounds come out as
    // 20 and then 10.
    gun->data.item.ammo_quantity = 30;
    EXPECT_TRUE(item_weapon_can_unload(gun));
    Object* pack = item_weapon_unload(gun);
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(pack->pid, kAmmo);
    EXPECT_EQ(item_ammo_count(pack), 20);
    EXPECT_EQ(pack->owner, nullptr);
    EXPECT_EQ(item_ammo_count(gun), 10);
    // Unloading makes a new object that nobody holds, so the caller has to destroy it, here before
    // the pointer is used for the second pack.
    obj_destroy(pack, nullptr);
    pack = item_weapon_unload(gun);
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(item_ammo_count(pack), 10);
    EXPECT_EQ(item_ammo_count(gun), 0);
    obj_destroy(pack, nullptr);
    EXPECT_FALSE(item_weapon_can_unload(gun)) << "empty";
    EXPECT_EQ(item_weapon_unload(gun), nullptr);
    // Now empty, another round fits.
    EXPECT_TRUE(item_weapon_ammo_fits(gun, other));

    // Nothing to unload from an unknown round or a weapon without magazine.
    gun->data.item.ammo_quantity = 5;
    // The pack is made from the loaded round's pid, so a pid that is no ammunition leaves nothing
    // to unload even with 5 rounds counted.
    gun->data.item.ammo_pid = kRock;
    EXPECT_FALSE(item_weapon_can_unload(gun));
    gun->data.item.ammo_pid = kAmmo;
    proto(kGun).data.weapon.ammo_capacity = 0;
    EXPECT_FALSE(item_weapon_can_unload(gun));

    // Setting a count stays within 0..capacity.
    proto(kGun).data.weapon.ammo_capacity = 12;
    // Out-of-range counts are clamped and still reported as success: 99 becomes 12 and -4 becomes
    // 0. Only an item that holds no rounds gives -1.
    EXPECT_EQ(item_ammo_set_count(gun, 99), 0);
    EXPECT_EQ(item_ammo_count(gun), 12);
    EXPECT_EQ(item_ammo_set_count(gun, -4), 0);
    EXPECT_EQ(item_ammo_count(gun), 0);
    Object* rock = rules.loose(kRock);
    EXPECT_EQ(item_ammo_set_count(rock, 3), -1);
    for (Object* obj : {gun, box, shell, other, rock}) obj_destroy(obj, nullptr);
}

TEST_F(Weapons, ReloadingFromTheInventory) {
    Object* gun = hold(critter, kGun);
    // An empty gun still remembers the kind it last held, and that memory decides which stack is
    // used first.
    gun->data.item.ammo_pid = kOther;
    gun->data.item.ammo_quantity = 0;
    // Two stacks that fit: the loaded kind comes first.
    Object* plain = rules.give(critter, kAmmo, 2);
    plain->data.item.ammo_quantity = 20;
    Object* loaded_kind = rules.give(critter, kOther, 3);
    // In a stack of three, the count describes the one opened pack, with 7 rounds; the other two
    // are full. That is less than the 20 in the stack given first, so neither order nor fullness
    // explains the choice.
    loaded_kind->data.item.ammo_quantity = 7;
    // The gun takes the 7 rounds and stops there, although it has room for 5 more: one call draws
    // on one pack.
    ASSERT_EQ(item_weapon_reload_from_inven(critter, gun), 0);
    EXPECT_EQ(item_ammo_count(gun), 7);
    EXPECT_EQ(gun->data.item.ammo_pid, kOther);
    // The emptied pack left: two full packs of that kind remain.
    EXPECT_EQ(item_count_pid_deep(critter, kOther), 2);
    Object* head = item_find_pid_deep(critter, kOther);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(item_ammo_count(head), 20);

    // Now 12 - 7 = 5 rounds are missing, so the opened pack goes from 20 to 15 and stays in the
    // stack.
    ASSERT_EQ(item_weapon_reload_from_inven(critter, gun), 0);
    EXPECT_EQ(item_ammo_count(gun), 12);
    EXPECT_EQ(item_ammo_count(head), 15);
    EXPECT_EQ(item_weapon_reload_from_inven(critter, gun), -1) << "full";

    // Only ammunition of another kind that fits an empty weapon.
    Object* bag = rules.critter();
    Object* empty = hold(bag, kGun);
    empty->data.item.ammo_quantity = 0;
    // The shells are of caliber 4 against the gun's 3, so even an empty gun refuses them and the
    // reload fails with -1.
    rules.give(bag, kShell, 1)->data.item.ammo_quantity = 20;
    EXPECT_EQ(item_weapon_reload_from_inven(bag, empty), -1);
    // A pack that is used up leaves the inventory, so after loading these 4 rounds the count of
    // that pid is 0.
    rules.give(bag, kAmmo, 1)->data.item.ammo_quantity = 4;
    ASSERT_EQ(item_weapon_reload_from_inven(bag, empty), 0);
    EXPECT_EQ(item_ammo_count(empty), 4);
    EXPECT_EQ(item_count_pid_deep(bag, kAmmo), 0);
}

TEST_F(Weapons, LightChargedWeaponNeedsBrightLight) {
    const int32_t ambient = light_ambient_level();
    // Ambient light is shared beyond this test, so the old level is captured by value and set
    // again on whatever way the test ends.
    ScopeExit restore([ambient] { light_ambient_set(ambient, false); });
    ItemProto& light = rules.item_proto(kPidLightWeapon, kItemWeapon)->item;
    light.data.weapon.ammo_capacity = 30;
    // The caliber is made to match the box, which leaves the light as the only thing that can
    // refuse it.
    light.data.weapon.caliber = 3;
    Object* weapon = hold(critter, kPidLightWeapon);
    Object* box = rounds(kAmmo, 20);

    // The level itself is not enough; the light must be above it, as the step to level + 1 shows.
    light_ambient_set(kLightWeaponChargeLevel, false);
    EXPECT_FALSE(item_weapon_ammo_fits(weapon, box));
    EXPECT_EQ(item_weapon_load_ammo(weapon, box), -1);
    EXPECT_EQ(item_weapon_reload_from_inven(critter, weapon), -1);

    light_ambient_set(kLightWeaponChargeLevel + 1, false);
    EXPECT_TRUE(item_weapon_ammo_fits(weapon, box));
    // Here 0 means the weapon was charged, not that the box is empty. The magazine goes straight
    // to its full 30.
    EXPECT_EQ(item_weapon_load_ammo(weapon, box), 0);
    EXPECT_EQ(item_ammo_count(weapon), 30);
    EXPECT_EQ(item_ammo_count(box), 20) << "the charge comes from the light";
    weapon->data.item.ammo_quantity = 3;
    // The critter carries no ammunition at all, yet reloading works, since the light fills the
    // weapon from 3 to 30.
    EXPECT_EQ(item_weapon_reload_from_inven(critter, weapon), 0);
    EXPECT_EQ(item_ammo_count(weapon), 30);
    // A round's pid and 30 charges would be enough to unload an ordinary gun. Refusing it here
    // keeps light from being turned into packs of ammunition.
    weapon->data.item.ammo_pid = kAmmo;
    EXPECT_FALSE(item_weapon_can_unload(weapon));
    obj_destroy(box, nullptr);
}

TEST_F(Weapons, AmmunitionAndArmourWords) {
    ItemProto& ammo = proto(kAmmo);
    ammo.data.ammo.armor_class_mod = -10;
    ammo.data.ammo.damage_resistance_mod = 20;
    ammo.data.ammo.damage_multiplier = 3;
    ammo.data.ammo.damage_divisor = 2;
    Object* gun = rules.loose(kGun);
    // With no round named, the modifiers are neutral: 0 where they are added, 1 where they
    // multiply or divide, so damage can be worked out without a special case.
    gun->data.item.ammo_pid = -1;
    EXPECT_EQ(item_weapon_ammo_pid(gun), -1);
    EXPECT_EQ(item_weapon_ammo_ac_mod(gun), 0);
    EXPECT_EQ(item_weapon_ammo_dr_mod(gun), 0);
    EXPECT_EQ(item_weapon_ammo_dmg_mult(gun), 1);
    EXPECT_EQ(item_weapon_ammo_dmg_div(gun), 1);
    // The caliber is that of the loaded round, not of the weapon: the gun's own prototype says 3,
    // but the answer is 0 until a round is named.
    EXPECT_EQ(item_ammo_caliber(gun), 0);
    gun->data.item.ammo_pid = kAmmo;
    EXPECT_EQ(item_weapon_ammo_ac_mod(gun), -10);
    EXPECT_EQ(item_weapon_ammo_dr_mod(gun), 20);
    EXPECT_EQ(item_weapon_ammo_dmg_mult(gun), 3);
    EXPECT_EQ(item_weapon_ammo_dmg_div(gun), 2);
    EXPECT_EQ(item_ammo_caliber(gun), 3);
    // Capacity means the magazine for a weapon (12) and the pack for ammunition (20), whatever the
    // present count is.
    EXPECT_EQ(item_ammo_capacity(gun), 12);
    Object* box = rounds(kAmmo, 9);
    EXPECT_EQ(item_ammo_capacity(box), 20);
    EXPECT_EQ(item_ammo_count(box), 9);
    EXPECT_EQ(item_ammo_dmg_mult(box), 3);
    Object* rock = rules.loose(kRock);
    EXPECT_EQ(item_weapon_ammo_pid(rock), -1);
    EXPECT_EQ(item_ammo_capacity(rock), 0);

    ItemArmorData& armour = proto(kArmour).data.armor;
    armour.armor_class = 15;
    // There are seven damage types, and no two slots share a value, so reading a wrong slot or the
    // wrong table would show: resistance 6 is 16, threshold 0 is 20.
    for (int i = 0; i < 7; i++) {
        armour.damage_resistance[i] = 10 + i;
        armour.damage_threshold[i] = 20 + i;
    }
    armour.perk = 40;
    armour.male_fid = 0x1000011;
    armour.female_fid = 0x1000012;
    Object* coat = rules.loose(kArmour);
    EXPECT_EQ(item_armor_class(coat), 15);
    EXPECT_EQ(item_armor_dr(coat, 6), 16);
    EXPECT_EQ(item_armor_dt(coat, 0), 20);
    // The nearest indexes outside 0 to 6 must give 0 instead of reading past the arrays.
    for (int bad : {-1, 7}) {
        EXPECT_EQ(item_armor_dr(coat, bad), 0);
        EXPECT_EQ(item_armor_dt(coat, bad), 0);
    }
    EXPECT_EQ(item_armor_perk(coat), 40);
    EXPECT_EQ(item_armor_male_fid(coat), 0x1000011);
    EXPECT_EQ(item_armor_female_fid(coat), 0x1000012);
    // For items that are not armour, the art id is -1 and the armour class 0.
    EXPECT_EQ(item_armor_male_fid(gun), -1);
    EXPECT_EQ(item_armor_class(gun), 0);
    for (Object* obj : {gun, box, rock, coat}) obj_destroy(obj, nullptr);
}

TEST_F(Weapons, WeaponWordsAndExplosions) {
    ItemProto& gun_proto = proto(kGun);
    gun_proto.data.weapon.projectile_pid = 0x5000001;
    gun_proto.data.weapon.min_strength = 6;
    gun_proto.data.weapon.rounds = 10;
    gun_proto.data.weapon.critical_fail_type = 2;
    gun_proto.data.weapon.animation_code = 8;
    gun_proto.data.weapon.sound_id = 'Q';
    Object* gun = rules.loose(kGun);
    int lo = 0;
    int hi = 0;
    EXPECT_EQ(item_weapon_damage_range(gun, &lo, &hi), 0);
    EXPECT_EQ(lo, 4);
    EXPECT_EQ(hi, 9);
    EXPECT_EQ(item_weapon_projectile_pid(gun), 0x5000001);
    EXPECT_EQ(item_weapon_min_strength(gun), 6);
    EXPECT_EQ(item_weapon_burst(gun), 10);
    EXPECT_EQ(item_weapon_crit_fail_table(gun), 2);
    EXPECT_EQ(item_weapon_primary_ap(gun), 5);
    EXPECT_EQ(item_weapon_anim_code(gun), 8);
    EXPECT_EQ(item_weapon_sound_id(gun), 'Q');
    EXPECT_EQ(item_weapon_primary_ap(nullptr), -1);
    EXPECT_EQ(item_weapon_projectile_pid(nullptr), -1);
    EXPECT_EQ(item_weapon_anim_code(nullptr), -1);
    Object* rock = rules.loose(kRock);
    EXPECT_EQ(item_weapon_damage_range(rock, &lo, &hi), -1);
    // A null item gives -1 but an item that is no weapon gives 0, so callers cannot treat the two
    // alike.
    EXPECT_EQ(item_weapon_anim_code(rock), 0);

    // The kind needs both values: damage type 6 gives 3 for a single shot, 2 when thrown and 0 for
    // a burst or a swing. Area damage looks at the damage type alone, true for 3, 5 and 6.
    struct Case {
        int type, damage, kind;
        bool area;
    } cases[] = {
        {kTypeSingle, 6, 3, true}, {kTypeBurst, 6, 0, true},  {kTypeSingle, 3, 0, true},
        {kTypeThrow, 3, 2, true},  {kTypeThrow, 5, 2, true},  {kTypeThrow, 6, 2, true},
        {kTypeThrow, 2, 0, false}, {kTypeSwing, 6, 0, true},  {kTypeSingle, 0, 0, false},
    };
    for (const Case& c : cases) {
        gun_proto.common.extended_flags = c.type;
        gun_proto.data.weapon.damage_type = c.damage;
        EXPECT_EQ(item_weapon_explosive_kind(gun, HIT_MODE_LEFT_WEAPON_PRIMARY), c.kind) << c.type << " " << c.damage;
        EXPECT_EQ(item_weapon_area_damage(gun), c.area) << c.damage;
    }
    EXPECT_EQ(item_weapon_blast_radius(gun), 2);
    EXPECT_EQ(item_blast_radius(), 3);

    EXPECT_EQ(item_weapon_double_for(gun, 7), 7);
    // These two pids double the value passed in, 7 to 14; the gun above returns it unchanged.
    for (Pid pid : {399, 407}) {
        ASSERT_NE(rules.item_proto(pid, kItemWeapon), nullptr);
        Object* special = rules.loose(pid);
        EXPECT_EQ(item_weapon_double_for(special, 7), 14) << pid;
        obj_destroy(special, nullptr);
    }

    // Hidden and two-handed flags; crippled arms.
    proto(kGun).common.extended_flags = kWeaponTwoHandedFlag | kItemHiddenFlag;
    EXPECT_TRUE(item_weapon_two_handed(gun));
    EXPECT_TRUE(item_is_hidden(gun));
    EXPECT_FALSE(item_is_hidden(rock));
    // One crippled arm, left or right, blocks only two-handed weapons. With both crippled, a
    // one-handed weapon is blocked too.
    struct Arms {
        int32_t results;
        bool two_handed, blocked;
    } arms[] = {
        {0, true, false},
        {DAM_CRIP_ARM_LEFT, false, false},
        {DAM_CRIP_ARM_LEFT, true, true},
        {DAM_CRIP_ARM_RIGHT, true, true},
        {DAM_CRIP_ARM_LEFT | DAM_CRIP_ARM_RIGHT, false, true},
    };
    // The player's injuries are kept and put back on leaving the test, since the player object is
    // reached through a global.
    const int32_t results = obj_dude->data.critter.results;
    ScopeExit restore([results] { obj_dude->data.critter.results = results; });
    for (const Arms& a : arms) {
        proto(kGun).common.extended_flags = a.two_handed ? kWeaponTwoHandedFlag : 0;
        obj_dude->data.critter.results = a.results;
        EXPECT_EQ(item_weapon_blocked_by_arms(gun), a.blocked) << a.results << " " << a.two_handed;
    }
    // Both arms are still crippled from the last case, so this shows that an item that is no
    // weapon is not blocked even then.
    EXPECT_FALSE(item_weapon_blocked_by_arms(rock));
    for (Object* obj : {gun, rock}) obj_destroy(obj, nullptr);
}

}  // namespace
