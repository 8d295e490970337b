// Chance to hit, damage, criticals, bursts, stray shots, explosions and line
// checks over a small world: the player and sample critters on the grid, a
// pistol, a burst gun and a grenade made for the test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rules/attack.h"
#include "rules/combat.h"
#include "rules/combat_ai.h"
#include "rules/critter.h"
#include "rules/item_weapon.h"
#include "rules/perk.h"
#include "rules/roll.h"
#include "rules/skill.h"
#include "rules/stat.h"
#include "rules/trait.h"
#include "script/scripts.h"
#include "support/debug_capture.h"
#include "support/dice_queue.h"
#include "support/rules_world.h"
#include "world/art.h"
#include "world/gconfig.h"
#include "world/light.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/proto.h"
#include "world/tile.h"
#include "writers/proto_writer.h"

namespace {

constexpr Pid kPistol = 0x00000014;
constexpr Pid kBurstGun = 0x00000015;
constexpr Pid kGrenade = 0x00000016;
constexpr Pid kAmmo = 0x00000017;
constexpr Pid kKnife = 0x00000018;
constexpr int kCentre = 100 * 200 + 100;  // a hex in the middle of the grid
constexpr int kTicksPerDay = 864000;

class Attack : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(rules_.ok());
        scr_time_set(0);  // day 0: rolls draw no critical die
        make_weapon(kPistol, 6, 1, 10, 0, 20, 4, 1);
        make_weapon(kBurstGun, 7, 1, 10, 0, 20, 4, 0);
        proto(kBurstGun)->item.data.weapon.rounds = 10;
        make_weapon(kGrenade, 5, 5, 5, 6, 15, 2, 0);
        make_weapon(kKnife, 4, 1, 6, 0, 1, 2, 0);
        Proto* ammo = rules_.item_proto(kAmmo, kItemAmmo);
        ammo->item.data.ammo.quantity = 20;
        ammo->item.data.ammo.damage_multiplier = 1;
        ammo->item.data.ammo.damage_divisor = 1;
        skill_get_tags(saved_tags_, kSkillTagCount);
        const int tags[kSkillTagCount] = {0, -1, -1, -1};  // small guns
        skill_set_tags(tags, kSkillTagCount);
        RulesWorld::reset_block(obj_dude, 5);
        obj_dude->data.critter.hp = stat_value(obj_dude, STAT_MAX_HIT_POINTS);
        obj_dude->data.critter.results = 0;
        obj_dude->data.critter.team = 0;
        place(obj_dude, kCentre);
        obj_dude->rotation = 1;
    }
    void TearDown() override {
        // The player outlives the world: its items go with the test.
        Inventory& held = obj_dude->inventory;
        for (int i = 0; i < held.length; ++i) obj_destroy(held.items[i].item, nullptr);
        held.length = 0;
        skill_set_tags(saved_tags_, kSkillTagCount);
        trait_set_pair(-1, -1);
        light_ambient_set(kLightFull, false);
        combat_flags = COMBAT_PLAYER_MAY_ACT;
        roll_set_seed(-1);
    }

    Proto* proto(Pid pid) {
        Proto* p = nullptr;
        proto_ptr(pid, &p);
        return p;
    }
    // A weapon of an attack type (primary nibble), damage min..max of a
    // damage type, range, minimum strength and magazine.
    void make_weapon(Pid pid, int attack_type, int min, int max, int type, int range, int strength, int magazine) {
        Proto* p = rules_.item_proto(pid, kItemWeapon);
        p->item.common.extended_flags = attack_type;
        ItemWeaponData& w = p->item.data.weapon;
        w.min_damage = min;
        w.max_damage = max;
        w.damage_type = type;
        w.max_range1 = range;
        w.min_strength = strength;
        w.ammo_capacity = magazine;
        w.ammo_pid = magazine > 0 ? kAmmo : -1;
        w.critical_fail_type = 1;
    }
    // A weapon in an owner's first hand, loaded with rounds.
    Object* arm(Object* owner, Pid pid, int rounds = 0) {
        Object* weapon = rules_.give(owner, pid, 1, OBJECT_IN_LEFT_HAND);
        if (weapon != nullptr) {
            weapon->data.item.ammo_pid = rounds > 0 ? kAmmo : -1;
            weapon->data.item.ammo_quantity = rounds;
        }
        return weapon;
    }
    static void place(Object* obj, int tile) { obj_move_to_tile(obj, tile, 0, nullptr); }
    // A sample critter (every primary 5, team 1) on a tile.
    Object* critter_at(int tile) {
        Object* c = rules_.critter();
        c->data.critter.team = 1;
        c->rotation = 1;
        place(c, tile);
        return c;
    }
    static int east(int tile, int n) { return tile_step(tile, 1, n); }

    RulesWorld rules_;
    int saved_tags_[kSkillTagCount] = {};
};

TEST_F(Attack, AnchorChanceOfATaggedPistolShot) {
    arm(obj_dude, kPistol, 5);
    Object* target = critter_at(east(kCentre, 1));
    target->data.critter.ap = 7;
    combat_flags |= COMBAT_RUNNING;  // off its turn: its action points add to its armour class
    EXPECT_EQ(combat_to_hit(obj_dude, target, HIT_LOCATION_UNCALLED, HIT_MODE_LEFT_WEAPON_PRIMARY), 45 + 20 - 12);
}

// Chance of the player's pistol shot at an all-5 critter (armour class 5) in
// several situations; 45 is the tagged skill.
TEST_F(Attack, ChanceToHitTable) {
    struct Case {
        const char* name;
        int hexes;
        int location;
        int weapon_perk;
        int ambient;
        int expected;
    };
    // Perception 5: the player subtracts 2 x (5 - 2) = 6 hexes; at most -10.
    const Case cases[] = {
        {"adjacent", 1, HIT_LOCATION_UNCALLED, 0, kLightFull, 45 + 20 - 5},
        {"ten hexes", 10, HIT_LOCATION_UNCALLED, 0, kLightFull, 45 - 16 - 5},
        {"long range perk", 10, HIT_LOCATION_UNCALLED, 58, kLightFull, 45 + 8 - 5},
        {"scope at 3 counts 11", 3, HIT_LOCATION_UNCALLED, 64, kLightFull, 45 - 44 - 5},
        {"scope at 9", 9, HIT_LOCATION_UNCALLED, 64, kLightFull, 45 + 24 - 5},
        {"accurate", 1, HIT_LOCATION_UNCALLED, 59, kLightFull, 45 + 20 + 20 - 5},
        {"head shot whole", 1, HIT_LOCATION_HEAD, 0, kLightFull, 45 + 20 - 5 - 40},
        {"eyes shot whole", 1, HIT_LOCATION_EYES, 0, kLightFull, 45 + 20 - 5 - 60},
        {"dark", 1, HIT_LOCATION_UNCALLED, 0, 0x6666, 45 + 20 - 5 - 40},
        {"dim", 1, HIT_LOCATION_UNCALLED, 0, 0x6667, 45 + 20 - 5 - 25},
        {"dim top", 1, HIT_LOCATION_UNCALLED, 0, 0x9999, 45 + 20 - 5 - 25},
        {"dusk", 1, HIT_LOCATION_UNCALLED, 0, 0x999A, 45 + 20 - 5 - 10},
        {"dusk top", 1, HIT_LOCATION_UNCALLED, 0, 0xCCCC, 45 + 20 - 5 - 10},
        {"bright", 1, HIT_LOCATION_UNCALLED, 0, 0xCCCD, 45 + 20 - 5},
        {"night sight", 1, HIT_LOCATION_UNCALLED, 66, 0x1000, 45 + 20 - 5},
    };
    arm(obj_dude, kPistol, 5);
    for (const Case& c : cases) {
        proto(kPistol)->item.data.weapon.perk = c.weapon_perk;
        light_ambient_set(c.ambient, false);
        Object* target = critter_at(east(kCentre, c.hexes));
        EXPECT_EQ(combat_to_hit(obj_dude, target, c.location, HIT_MODE_LEFT_WEAPON_PRIMARY), c.expected) << c.name;
        obj_destroy(target, nullptr);
    }
    proto(kPistol)->item.data.weapon.perk = 0;
}

// Modifiers outside the pistol table.
TEST_F(Attack, ChanceToHitModifiers) {
    Object* weapon = arm(obj_dude, kPistol, 5);
    Object* target = critter_at(east(kCentre, 1));
    const int base = 45 + 20 - 5;
    auto chance = [&] { return combat_to_hit(obj_dude, target, HIT_LOCATION_UNCALLED, HIT_MODE_LEFT_WEAPON_PRIMARY); };

    trait_set_pair(3, -1);  // one hander: +20 one-handed, -40 two-handed
    EXPECT_EQ(chance(), base + 20);
    proto(kPistol)->item.common.extended_flags |= kWeaponTwoHandedFlag;
    EXPECT_EQ(chance(), base - 40);
    proto(kPistol)->item.common.extended_flags &= ~kWeaponTwoHandedFlag;
    trait_set_pair(-1, -1);

    proto(kPistol)->item.data.weapon.min_strength = 7;  // strength 5: 2 short
    EXPECT_EQ(chance(), base - 40);
    perk_add_force(obj_dude, 106);  // weapon handling: 3 more
    EXPECT_EQ(chance(), base);
    perk_sub(obj_dude, 106);
    proto(kPistol)->item.data.weapon.min_strength = 4;

    proto(kAmmo)->item.data.ammo.armor_class_mod = -3;
    EXPECT_EQ(chance(), base + 3);
    proto(kAmmo)->item.data.ammo.armor_class_mod = -30;  // never below armour class 0
    EXPECT_EQ(chance(), base + 5);
    proto(kAmmo)->item.data.ammo.armor_class_mod = 0;

    target->flags |= OBJECT_MULTIHEX;  // +15; the distance counts to its edge: +4 more
    EXPECT_EQ(chance(), base + 15 + 4);
    target->flags &= ~OBJECT_MULTIHEX;

    target->data.critter.results = DAM_KNOCKED_DOWN;
    EXPECT_EQ(chance(), 95);  // base + 40, capped
    target->data.critter.results = 0;

    obj_dude->data.critter.results = DAM_BLIND;  // -25; perception 1: 1 + 2 hexes past, x -12
    EXPECT_EQ(chance(), 45 - 36 - 5 - 25);
    obj_dude->data.critter.results = 0;

    // Halved location penalty for melee and unarmed attacks.
    const int unarmed = skill_value(obj_dude, 3);
    EXPECT_EQ(combat_to_hit(obj_dude, target, HIT_LOCATION_HEAD, HIT_MODE_PUNCH), unarmed - 5 - 20);
    EXPECT_EQ(combat_to_hit(obj_dude, target, HIT_LOCATION_EYES, HIT_MODE_PUNCH), unarmed - 5 - 30);
    (void)weapon;
}

// The difficulty counts for attackers outside the player's team; the result
// is capped at 95 and a value below -100 is logged.
TEST_F(Attack, DifficultyCapAndLog) {
    Object* attacker = critter_at(east(kCentre, 1));
    const int unarmed = skill_value(attacker, 3) - 5;  // the player's armour class 5
    const int expected[3] = {unarmed - 20, unarmed, unarmed + 20};
    for (int level = 0; level < 3; ++level) {
        config_set_int(&game_config, "preferences", "combat_difficulty", level);
        EXPECT_EQ(combat_to_hit(attacker, obj_dude, HIT_LOCATION_UNCALLED, HIT_MODE_PUNCH), expected[level]) << level;
    }
    config_set_int(&game_config, "preferences", "combat_difficulty", 1);
    obj_dude->data.critter.results = DAM_KNOCKED_OUT;
    RulesWorld::block(attacker)->skills[3] = 200;
    EXPECT_EQ(combat_to_hit(attacker, obj_dude, HIT_LOCATION_UNCALLED, HIT_MODE_PUNCH), 95);
    obj_dude->data.critter.results = 0;
    RulesWorld::block(attacker)->skills[3] = -300;
    DebugCapture log;
    EXPECT_LT(combat_to_hit(attacker, obj_dude, HIT_LOCATION_UNCALLED, HIT_MODE_PUNCH), -100);
    EXPECT_NE(log.text().find("Whoa! Bad skill value in determine_to_hit!"), std::string::npos);
    RulesWorld::block(attacker)->skills[3] = 0;
}

// x2 ammunition, DT 2, DR 20: rolls 5, 8 and 10 give 7, 12 and 15.
TEST_F(Attack, DamageAnchor) {
    arm(obj_dude, kPistol, 5);
    proto(kAmmo)->item.data.ammo.damage_multiplier = 2;
    Object* target = critter_at(east(kCentre, 1));
    RulesWorld::block(target)->base_stats[STAT_DAMAGE_THRESHOLD] = 2;
    RulesWorld::block(target)->base_stats[STAT_DAMAGE_RESISTANCE] = 20;
    AttackRecord record;
    const int rolls[3] = {5, 8, 10};
    const int damage[3] = {7, 12, 15};
    for (int i = 0; i < 3; ++i) {
        combat_attack_init(&record, obj_dude, target, HIT_MODE_LEFT_WEAPON_PRIMARY, HIT_LOCATION_TORSO);
        record.attacker_flags = ATTACK_HIT;
        DiceQueue dice;
        dice.range(1, 10, rolls[i]);
        attack_compute_damage(&record, 1, 2);
        EXPECT_EQ(record.defender_damage, damage[i]) << rolls[i];
        EXPECT_EQ(record.defender_knockback, 0);  // a pistol knocks nothing back
    }
    // Three rounds add up; an attacker flag without the hit bit hurts the attacker.
    combat_attack_init(&record, obj_dude, target, HIT_MODE_LEFT_WEAPON_PRIMARY, HIT_LOCATION_TORSO);
    record.attacker_flags = ATTACK_HIT;
    {
        DiceQueue dice;
        dice.range(1, 10, 5).range(1, 10, 8).range(1, 10, 10);
        attack_compute_damage(&record, 3, 2);
    }
    EXPECT_EQ(record.defender_damage, 34);
    combat_attack_init(&record, obj_dude, target, HIT_MODE_LEFT_WEAPON_PRIMARY, HIT_LOCATION_TORSO);
    {
        DiceQueue dice;
        dice.range(1, 10, 10);
        attack_compute_damage(&record, 1, 2);
    }
    EXPECT_EQ(record.defender_damage, 0);
    EXPECT_EQ(record.attacker_damage, 20);  // the player has no DT or DR
    proto(kAmmo)->item.data.ammo.damage_multiplier = 1;
    RulesWorld::block(target)->base_stats[STAT_DAMAGE_THRESHOLD] = 0;
    RulesWorld::block(target)->base_stats[STAT_DAMAGE_RESISTANCE] = 0;
}

// DT, DR, bypass, ammunition DR, difficulty and knockback of one roll of 10.
TEST_F(Attack, DamageModifiers) {
    Object* knife = arm(obj_dude, kKnife);
    Object* target = critter_at(east(kCentre, 1));
    CritterProtoData* block = RulesWorld::block(target);
    struct Case {
        const char* name;
        int dt;
        int dr;
        int32_t flags;
        int expected;
    };
    // A knife: roll 1..6 + melee damage 1; 7 x 2 / 2 = 7.
    const Case cases[] = {
        {"plain", 0, 0, 0, 7},
        {"DT above the roll", 8, 0, 0, 0},
        {"DT and DR", 2, 50, 0, 3},
        {"DR capped at 90 by its stat", 0, 100, 0, 1},
        {"bypass cuts DT and DR to a fifth", 10, 50, ATTACK_BYPASS, 5},
    };
    for (const Case& c : cases) {
        block->base_stats[STAT_DAMAGE_THRESHOLD] = c.dt;
        block->base_stats[STAT_DAMAGE_RESISTANCE] = c.dr;
        AttackRecord record;
        combat_attack_init(&record, obj_dude, target, HIT_MODE_LEFT_WEAPON_PRIMARY, HIT_LOCATION_TORSO);
        record.attacker_flags = ATTACK_HIT;
        record.defender_flags = c.flags;
        DiceQueue dice;
        dice.range(1, 7, 7);
        attack_compute_damage(&record, 1, 2);
        EXPECT_EQ(record.defender_damage, c.expected) << c.name;
    }
    block->base_stats[STAT_DAMAGE_THRESHOLD] = 0;
    block->base_stats[STAT_DAMAGE_RESISTANCE] = 0;

    // Melee knockback: damage / 10; with weapon perk 61 damage / 5; none for
    // prototype flag 0x4000.
    AttackRecord record;
    combat_attack_init(&record, obj_dude, target, HIT_MODE_LEFT_WEAPON_PRIMARY, HIT_LOCATION_TORSO);
    record.attacker_flags = ATTACK_HIT;
    {
        DiceQueue dice;
        dice.range(1, 7, 7);
        attack_compute_damage(&record, 1, 6);  // x3: 21
    }
    EXPECT_EQ(record.defender_damage, 21);
    EXPECT_EQ(record.defender_knockback, 2);
    proto(kKnife)->item.data.weapon.perk = 61;
    {
        DiceQueue dice;
        dice.range(1, 7, 7);
        attack_compute_damage(&record, 1, 6);
    }
    EXPECT_EQ(record.defender_knockback, 4);
    block->flags = 0x4000;
    record.defender_knockback = 0;
    {
        DiceQueue dice;
        dice.range(1, 7, 7);
        attack_compute_damage(&record, 1, 6);
    }
    EXPECT_EQ(record.defender_knockback, 0);
    block->flags = 0;
    proto(kKnife)->item.data.weapon.perk = 0;

    // A critter attacking the player at difficulty 0 does 75%.
    config_set_int(&game_config, "preferences", "combat_difficulty", 0);
    Object* attacker = critter_at(east(kCentre, 5));
    AttackRecord against;
    combat_attack_init(&against, attacker, obj_dude, HIT_MODE_PUNCH, HIT_LOCATION_TORSO);
    against.attacker_flags = ATTACK_HIT;
    {
        DiceQueue dice;
        dice.range(1, 3, 3);  // unarmed 1..(melee damage 1 + 2)
        attack_compute_damage(&against, 1, 8);  // x4: 3 x 8 / 2 = 12, x 75% = 9
    }
    EXPECT_EQ(against.defender_damage, 9);
    config_set_int(&game_config, "preferences", "combat_difficulty", 1);
    (void)knife;
}

// Critical hits: the level bands, the stat roll and its failure row, the
// player's table and an invulnerable defender.
TEST_F(Attack, CriticalHits) {
    Object* target = critter_at(east(kCentre, 1));
    RulesWorld::block(target)->kill_type = 0;
    struct Case {
        const char* name;
        int location;
        int level_die;
        int stat_die;  // 0: no stat roll
        int multiplier;
        int32_t flags;
        int message;
    };
    const Case cases[] = {
        {"head level 0", HIT_LOCATION_HEAD, 20, 0, 4, 0, 5001},
        {"head level 1 roll made", HIT_LOCATION_HEAD, 21, 5, 4, 0x800, 5002},
        {"head level 1 roll failed", HIT_LOCATION_HEAD, 45, 6, 4, 0x801, 5003},
        {"head level 4 roll failed", HIT_LOCATION_HEAD, 100, 9, 6, 0x841, 5006},
        {"eyes level 3", HIT_LOCATION_EYES, 90, 0, 6, 0x8840, 5030},
        {"torso level 2 (our row)", HIT_LOCATION_TORSO, 70, 0, 5, 0x800, 5000},
    };
    for (const Case& c : cases) {
        AttackRecord record;
        combat_attack_init(&record, obj_dude, target, HIT_MODE_PUNCH, c.location);
        DiceQueue dice;
        dice.d100(c.level_die);
        if (c.stat_die != 0) dice.range(1, 10, c.stat_die);
        EXPECT_EQ(attack_critical_hit(&record), c.multiplier) << c.name;
        EXPECT_EQ(record.defender_flags, c.flags) << c.name;
        EXPECT_EQ(record.critical_message_id, c.message) << c.name;
        EXPECT_EQ(record.attacker_flags, ATTACK_CRITICAL) << c.name;
    }

    // Better criticals push a roll of 100 into level 5.
    RulesWorld::block(obj_dude)->bonus_stats[STAT_BETTER_CRITICALS] = 10;
    {
        AttackRecord record;
        combat_attack_init(&record, obj_dude, target, HIT_MODE_PUNCH, HIT_LOCATION_HEAD);
        DiceQueue dice;
        dice.d100(100);
        EXPECT_EQ(attack_critical_hit(&record), 6);
        EXPECT_EQ(record.defender_flags, ATTACK_DEAD);
        EXPECT_EQ(record.critical_message_id, 5007);
    }
    RulesWorld::block(obj_dude)->bonus_stats[STAT_BETTER_CRITICALS] = 0;

    // The player's table when the player is struck.
    {
        AttackRecord record;
        combat_attack_init(&record, target, obj_dude, HIT_MODE_PUNCH, HIT_LOCATION_HEAD);
        DiceQueue dice;
        dice.d100(1);
        EXPECT_EQ(attack_critical_hit(&record), 3);
        EXPECT_EQ(record.critical_message_id, 6500);
    }

    // An invulnerable defender: x1 and no critical flag.
    RulesWorld::block(target)->flags = 0x400;
    {
        AttackRecord record;
        combat_attack_init(&record, obj_dude, target, HIT_MODE_PUNCH, HIT_LOCATION_HEAD);
        EXPECT_EQ(attack_critical_hit(&record), 2);
        EXPECT_EQ(record.attacker_flags, 0);
    }
    RulesWorld::block(target)->flags = 0;

    // A kill type beyond the tables counts as 0.
    RulesWorld::block(target)->kill_type = 40;
    {
        AttackRecord record;
        combat_attack_init(&record, obj_dude, target, HIT_MODE_PUNCH, HIT_LOCATION_HEAD);
        DiceQueue dice;
        dice.d100(1);
        attack_critical_hit(&record);
        EXPECT_EQ(record.critical_message_id, 5001);
    }
    RulesWorld::block(target)->kill_type = 0;
}

// Critical failures: none for the player in the first six days; the bands;
// type 1 band 4 hurting the attacker; the random limb.
TEST_F(Attack, CriticalFailures) {
    arm(obj_dude, kPistol, 5);
    Object* target = critter_at(east(kCentre, 1));
    AttackRecord record;
    combat_attack_init(&record, obj_dude, target, HIT_MODE_LEFT_WEAPON_PRIMARY, HIT_LOCATION_TORSO);
    record.rounds = 1;
    scr_time_set(6 * kTicksPerDay - 1);
    attack_critical_failure(&record);  // no dice
    EXPECT_EQ(record.attacker_flags, 0);

    scr_time_set(6 * kTicksPerDay);
    {
        DiceQueue dice;
        dice.d100(96).range(1, 10, 10);  // band 4 of type 1: hits itself for 10
        attack_critical_failure(&record);
    }
    EXPECT_EQ(record.attacker_flags, ATTACK_HIT_SELF | ATTACK_CRITICAL);
    EXPECT_EQ(record.attacker_damage, 10);
    EXPECT_EQ(record.defender_damage, 0);

    struct Case {
        int type;
        int die;
        int32_t flags;
    };
    const Case cases[] = {
        {1, 20, 0},
        {1, 21, 0x8000},
        {1, 51, 0x4000},
        {2, 51, 0x4000},
        {0, 76, 0x80002},
        {3, 75, 0xC000},
        {0, 96, 0x10},  // a random limb: the third of left leg, right leg, left arm, right arm
    };
    for (const Case& c : cases) {
        proto(kPistol)->item.data.weapon.critical_fail_type = c.type;
        combat_attack_init(&record, obj_dude, target, HIT_MODE_LEFT_WEAPON_PRIMARY, HIT_LOCATION_TORSO);
        obj_dude->data.critter.ap = 5;
        DiceQueue dice;
        dice.d100(c.die);
        if (c.type == 0 && c.die == 96) dice.range(0, 3, 2);
        attack_critical_failure(&record);
        EXPECT_EQ(record.attacker_flags, c.flags == 0 ? 0 : (c.flags | ATTACK_CRITICAL)) << c.type << " " << c.die;
        if (c.flags & ATTACK_LOSE_TURN) {
            EXPECT_EQ(obj_dude->data.critter.ap, 0);
        }
    }
    proto(kPistol)->item.data.weapon.critical_fail_type = 1;
    // An out-of-range failure type counts as 0.
    proto(kPistol)->item.data.weapon.critical_fail_type = 9;
    combat_attack_init(&record, obj_dude, target, HIT_MODE_LEFT_WEAPON_PRIMARY, HIT_LOCATION_TORSO);
    {
        DiceQueue dice;
        dice.d100(21);
        attack_critical_failure(&record);
    }
    EXPECT_EQ(record.attacker_flags, ATTACK_LOSE_TURN | ATTACK_CRITICAL);
    proto(kPistol)->item.data.weapon.critical_fail_type = 1;

    // Type 1 band 3 strikes someone else: nobody else around leaves the
    // aimed target; a critter in front of the shooter takes the hit.
    obj_dude->data.critter.ap = 10;
    combat_attack_init(&record, obj_dude, target, HIT_MODE_LEFT_WEAPON_PRIMARY, HIT_LOCATION_HEAD);
    {
        DiceQueue dice;
        dice.d100(80);
        attack_critical_failure(&record);
    }
    EXPECT_EQ(record.attacker_flags, ATTACK_RANDOM_HIT | ATTACK_CRITICAL);
    EXPECT_EQ(record.defender, target);
    Object* bystander = critter_at(east(kCentre, 2));
    Object* combatants[] = {obj_dude, target, bystander};
    ai_set_combatants(combatants, 3);
    combat_attack_init(&record, obj_dude, target, HIT_MODE_LEFT_WEAPON_PRIMARY, HIT_LOCATION_HEAD);
    record.rounds = 1;
    {
        DiceQueue dice;
        dice.d100(80).range(0, 2, 0).range(1, 10, 3);
        attack_critical_failure(&record);
    }
    ai_clear_combatants();
    EXPECT_EQ(record.defender, bystander);
    EXPECT_EQ(record.target_tile, bystander->tile);
    EXPECT_EQ(record.defender_location, HIT_LOCATION_TORSO);
    EXPECT_EQ(record.attacker_flags, ATTACK_RANDOM_HIT | ATTACK_HIT);
    EXPECT_GT(record.defender_damage, 0);
}

// Bursts of one and three rounds at an adjacent target with nobody else in
// the lines.
TEST_F(Attack, ShortBursts) {
    Object* gun = arm(obj_dude, kBurstGun, 1);
    Object* target = critter_at(east(kCentre, 1));
    AttackRecord record;
    combat_attack_init(&record, obj_dude, target, HIT_MODE_LEFT_WEAPON_PRIMARY, HIT_LOCATION_TORSO);
    int hits = -1;
    int rounds = -1;
    {
        DiceQueue dice;
        dice.d100(10).d100(10);  // the roll, one centre roll
        EXPECT_EQ(attack_burst(&record, 60, &hits, &rounds, kAnimFireBurst), ROLL_SUCCESS);
    }
    EXPECT_EQ(rounds, 1);
    EXPECT_EQ(hits, 1);

    gun->data.item.ammo_quantity = 3;
    combat_attack_init(&record, obj_dude, target, HIT_MODE_LEFT_WEAPON_PRIMARY, HIT_LOCATION_TORSO);
    {
        DiceQueue dice;
        dice.d100(10).d100(90);   // made, but the one centre roll misses; the stray
                                  // shot passes the defender and finds nothing
        dice.d100(100).d100(100);  // both side lines cross the adjacent defender and miss
        EXPECT_EQ(attack_burst(&record, 60, &hits, &rounds, kAnimFireBurst), ROLL_FAILURE);
    }
    EXPECT_EQ(rounds, 3);
    EXPECT_EQ(hits, 0);
}

// A missed shot that flies on strikes a critter standing in the line.
TEST_F(Attack, StrayShot) {
    arm(obj_dude, kPistol, 5);
    Object* target = critter_at(east(kCentre, 3));
    Object* bystander = critter_at(east(kCentre, 1));
    AttackRecord record;
    combat_attack_init(&record, obj_dude, target, HIT_MODE_LEFT_WEAPON_PRIMARY, HIT_LOCATION_HEAD);
    {
        DiceQueue dice;
        dice.d100(1).range(1, 10, 4);
        EXPECT_TRUE(attack_stray_shot(&record));
    }
    EXPECT_EQ(record.defender, bystander);
    EXPECT_EQ(record.aimed_target, target);
    EXPECT_EQ(record.defender_location, HIT_LOCATION_TORSO);
    EXPECT_EQ(record.target_tile, bystander->tile);
    EXPECT_EQ(record.defender_damage, 4);
    EXPECT_TRUE(record.attacker_flags & ATTACK_HIT);

    combat_attack_init(&record, obj_dude, target, HIT_MODE_LEFT_WEAPON_PRIMARY, HIT_LOCATION_TORSO);
    {
        DiceQueue dice;
        dice.d100(100);  // the bystander is passed; the defender too; nothing else
        EXPECT_FALSE(attack_stray_shot(&record));
    }
    EXPECT_EQ(record.defender, target);
}

// A blast among seven critters records six; with no damage asked they take none.
TEST_F(Attack, BlastRecordsAtMostSixExtras) {
    const int centre = east(kCentre, 6);
    std::vector<Object*> critters;
    for (int dir = 0; dir < 6; ++dir) critters.push_back(critter_at(tile_step(centre, dir, 1)));
    critters.push_back(critter_at(tile_step(centre, 1, 2)));
    AttackRecord record;
    combat_attack_init(&record, obj_dude, nullptr, HIT_MODE_LEFT_WEAPON_PRIMARY, HIT_LOCATION_TORSO);
    record.target_tile = centre;
    compute_explosion_on_extras(&record, 0, 0, 1);
    EXPECT_EQ(record.extras_count, 6);
    for (int i = 0; i < record.extras_count; ++i) {
        EXPECT_NE(record.extras[i], critters[6]);
        EXPECT_EQ(record.extras_damage[i], 0);
        EXPECT_EQ(record.extras_location[i], HIT_LOCATION_TORSO);
    }

    // No centre: logged, nothing recorded.
    AttackRecord bad;
    combat_attack_init(&bad, obj_dude, nullptr, HIT_MODE_LEFT_WEAPON_PRIMARY, HIT_LOCATION_TORSO);
    DebugCapture log;
    compute_explosion_on_extras(&bad, 0, 0, 1);
    EXPECT_EQ(bad.extras_count, 0);
    EXPECT_TRUE(log.contains("compute_explosion_on_extras: Called with bad target/tileNum"));
}

// Critters in the line are counted and let it through (every check ends);
// anything else blocks it.
TEST_F(Attack, LineChecks) {
    Object* target = critter_at(east(kCentre, 6));
    Object* first = critter_at(east(kCentre, 2));
    Object* big = critter_at(east(kCentre, 4));
    big->flags |= OBJECT_MULTIHEX;
    int count = -1;
    EXPECT_FALSE(combat_line_blocked(obj_dude, kCentre, target->tile, target, &count));
    EXPECT_EQ(count, 2);
    target->flags |= OBJECT_MULTIHEX;
    EXPECT_FALSE(combat_line_blocked(obj_dude, kCentre, target->tile, target, &count));
    EXPECT_EQ(count, 4);
    target->flags &= ~OBJECT_MULTIHEX;
    EXPECT_FALSE(combat_line_blocked(obj_dude, kCentre, target->tile, target, nullptr));

    Object* wall = nullptr;
    ASSERT_NE(obj_create(&wall, art_fid_make(kArtWalls, 1, 0, 0, 0), kSampleWallPid), -1);
    place(wall, east(kCentre, 5));
    EXPECT_TRUE(combat_line_blocked(obj_dude, kCentre, target->tile, target, &count));
    (void)first;
}

// Deaths: damage reaching the hit points marks 0x80; not for an invulnerable
// critter or no damage.
TEST_F(Attack, MarkDeaths) {
    Object* target = critter_at(east(kCentre, 1));
    Object* extra = critter_at(east(kCentre, 2));
    AttackRecord record;
    combat_attack_init(&record, obj_dude, target, HIT_MODE_PUNCH, HIT_LOCATION_TORSO);
    record.defender_damage = target->data.critter.hp;
    record.attacker_damage = obj_dude->data.critter.hp - 1;
    record.extras_count = 1;
    record.extras[0] = extra;
    record.extras_damage[0] = 0;
    extra->data.critter.hp = 0;
    combat_mark_deaths(&record);
    EXPECT_EQ(record.defender_flags, ATTACK_DEAD);
    EXPECT_EQ(record.attacker_flags, 0);
    EXPECT_EQ(record.extras_flags[0], 0);
    RulesWorld::block(target)->flags = 0x400;
    record.defender_flags = 0;
    combat_mark_deaths(&record);
    EXPECT_EQ(record.defender_flags, 0);
    RulesWorld::block(target)->flags = 0;
}

// The whole computation: out of range, a plain hit, a miss.
TEST_F(Attack, ComputeAttack) {
    arm(obj_dude, kKnife);
    Object* far = critter_at(east(kCentre, 3));
    AttackRecord record;
    combat_attack_init(&record, obj_dude, far, HIT_MODE_LEFT_WEAPON_PRIMARY, HIT_LOCATION_UNCALLED);
    EXPECT_EQ(combat_compute_attack(&record), -1);

    Object* target = critter_at(east(kCentre, 1));
    combat_attack_init(&record, obj_dude, target, HIT_MODE_LEFT_WEAPON_PRIMARY, HIT_LOCATION_UNCALLED);
    {
        DiceQueue dice;
        dice.d100(1).range(1, 7, 5);
        EXPECT_EQ(combat_compute_attack(&record), 0);
    }
    EXPECT_EQ(record.defender_location, HIT_LOCATION_TORSO);
    EXPECT_EQ(record.attacker_flags, ATTACK_HIT);
    EXPECT_EQ(record.defender_damage, 5);
    EXPECT_EQ(record.rounds, 0);

    combat_attack_init(&record, obj_dude, target, HIT_MODE_LEFT_WEAPON_PRIMARY, HIT_LOCATION_UNCALLED);
    {
        DiceQueue dice;
        dice.d100(100);
        EXPECT_EQ(combat_compute_attack(&record), 0);
    }
    EXPECT_EQ(record.attacker_flags, 0);
    EXPECT_EQ(record.defender_damage, 0);
}

}  // namespace
