// Weapons, ammunition and armour: the item a hit mode attacks with, its
// animation, class and skill, action-point cost, range and damage roll,
// called-shot rules, the ammunition and armour values of item prototypes, and
// loading and unloading cartridges.
#pragma once

#include <cstdint>

struct Object;

// Hit modes: 0/1 primary and secondary attack of the first hand slot, 2/3 of
// the second, 4 and 8-13 unarmed kinds drawn with animation 16, 5 and 14-19
// unarmed kinds drawn with animation 17, 6/7 reloading the first or second
// hand's weapon.
enum HitMode : int {
    HIT_MODE_LEFT_WEAPON_PRIMARY = 0,
    HIT_MODE_LEFT_WEAPON_SECONDARY = 1,
    HIT_MODE_RIGHT_WEAPON_PRIMARY = 2,
    HIT_MODE_RIGHT_WEAPON_SECONDARY = 3,
    HIT_MODE_PUNCH = 4,
    HIT_MODE_KICK = 5,
    HIT_MODE_LEFT_WEAPON_RELOAD = 6,
    HIT_MODE_RIGHT_WEAPON_RELOAD = 7,
    HIT_MODE_STRONG_PUNCH = 8,
    HIT_MODE_HAMMER_PUNCH = 9,
    HIT_MODE_HAYMAKER = 10,
    HIT_MODE_JAB = 11,
    HIT_MODE_PALM_STRIKE = 12,
    HIT_MODE_PIERCING_STRIKE = 13,
    HIT_MODE_STRONG_KICK = 14,
    HIT_MODE_SNAP_KICK = 15,
    HIT_MODE_POWER_KICK = 16,
    HIT_MODE_HIP_KICK = 17,
    HIT_MODE_HOOK_KICK = 18,
    HIT_MODE_PIERCING_KICK = 19,
};
constexpr int kHitModeCount = 20;

enum AttackClass : int {
    ATTACK_CLASS_NONE = 0,
    ATTACK_CLASS_UNARMED = 1,
    ATTACK_CLASS_MELEE = 2,
    ATTACK_CLASS_THROWN = 3,
    ATTACK_CLASS_RANGED = 4,
};

// Attack animation codes of the attack types.
constexpr int kAnimThrowPunch = 16;
constexpr int kAnimKick = 17;
constexpr int kAnimThrowAnim = 18;
constexpr int kAnimThrust = 41;
constexpr int kAnimSwing = 42;
constexpr int kAnimFireSingle = 45;
constexpr int kAnimFireBurst = 46;
constexpr int kAnimFireContinuous = 47;

// Weapon extended flags (item prototype word 6).
constexpr int32_t kWeaponBigGunFlag = 0x100;
constexpr int32_t kWeaponTwoHandedFlag = 0x200;

// The ambient light the light-charged weapon needs to charge (it charges when
// the level is above this).
constexpr int32_t kLightWeaponChargeLevel = 62259;

// Hit modes.
bool hit_mode_is_unarmed(int hit_mode);
// The item a hit mode uses: the first hand slot's for modes 0, 1 and 6, the
// second's for 2, 3 and 7, none otherwise.
Object* item_hand_item(Object* critter, int hit_mode);

// Animation, class and skill of attacks.
// Word 9 of a weapon; 0 for other items, -1 for no object.
int item_weapon_anim_code(Object* weapon);
int item_attack_anim(Object* critter, int hit_mode);
int item_weapon_attack_anim(Object* weapon, int hit_mode);
int item_weapon_attack_class(Object* weapon, int hit_mode);
int item_weapon_skill(Object* weapon, int hit_mode);
int item_attack_skill_value(Object* critter, int hit_mode);

// Weapon prototype values; 0 (or the stated value) for anything else.
int item_weapon_damage_range(Object* weapon, int* min_damage, int* max_damage);
int item_weapon_damage_type(Object* critter, Object* weapon);
int item_weapon_min_strength(Object* weapon);
int item_weapon_burst(Object* weapon);
int item_weapon_crit_fail_table(Object* weapon);
int item_weapon_perk(Object* weapon);
int item_weapon_sound_id(Object* weapon);
int item_weapon_primary_ap(Object* weapon);      // -1 for no object
int item_weapon_projectile_pid(Object* weapon);  // -1 for no object
bool item_weapon_two_handed(Object* weapon);
bool item_is_hidden(Object* item);

// Ammunition.
// The loaded ammunition prototype; -1 for none or a non-weapon.
int item_weapon_ammo_pid(Object* weapon);
int item_ammo_caliber(Object* item);
int item_ammo_capacity(Object* item);
int item_ammo_count(Object* item);
// Sets the cartridges held, capped at 0..capacity; -1 for other items.
int item_ammo_set_count(Object* item, int count);
int item_ammo_ac_mod(Object* ammo);
int item_ammo_dr_mod(Object* ammo);
int item_ammo_dmg_mult(Object* ammo);
int item_ammo_dmg_div(Object* ammo);
int item_weapon_ammo_ac_mod(Object* weapon);
int item_weapon_ammo_dr_mod(Object* weapon);
int item_weapon_ammo_dmg_mult(Object* weapon);
int item_weapon_ammo_dmg_div(Object* weapon);

// Armour.
int item_armor_class(Object* armor);
int item_armor_dr(Object* armor, int damage_type);
int item_armor_dt(Object* armor, int damage_type);
int item_armor_perk(Object* armor);
int item_armor_male_fid(Object* armor);    // -1 for non-armour
int item_armor_female_fid(Object* armor);  // -1 for non-armour

// Explosions.
int item_weapon_explosive_kind(Object* weapon, int hit_mode);
int item_weapon_blast_radius(Object* weapon);
int item_blast_radius();
bool item_weapon_area_damage(Object* weapon);
int item_weapon_double_for(Object* weapon, int value);

// Costs, ranges, damage.
int item_attack_ap_cost(Object* critter, int hit_mode, bool called_shot);
int item_hand_ap_cost(Object* critter, int hit_mode, bool called_shot);
int item_attack_range(Object* critter, int hit_mode);
int item_attack_can_call_shot(Object* critter, int hit_mode);
int item_weapon_damage_roll(Object* critter, int hit_mode);
bool item_weapon_blocked_by_arms(Object* item);

// Reloading.
bool item_weapon_ammo_fits(Object* weapon, Object* ammo);
// The cartridges left in the ammunition object; -1 when it does not fit.
int item_weapon_load_ammo(Object* weapon, Object* ammo);
int item_weapon_reload_from_inven(Object* critter, Object* weapon);
// A new ammunition object (held by nobody, in no list) with at most one pack
// taken out of the weapon; null when there is nothing to unload.
Object* item_weapon_unload(Object* weapon);
bool item_weapon_can_unload(Object* weapon);
