/*
 * Answers rule questions about weapons, ammunition and armor, and moves rounds between packs and
 * weapons. The small lookups at the top turn an object into its prototype data and give null for
 * the wrong item kind, so most public getters return a neutral value instead of failing. A hit
 * mode selects the hand item and one nibble of the weapon's flags; that nibble indexes the tables
 * for skill, animation and attack class, on which cost, range and damage build. Capacity and
 * caliber come from the prototype, while the rounds held and the pid of the loaded ammunition
 * belong to the object.
 */
#include "rules/item_weapon.h"

#include <climits>

#include "game/display.h"
#include "rules/critter.h"
#include "rules/item.h"
#include "rules/perk.h"
#include "rules/roll.h"
#include "rules/skill.h"
#include "rules/stat.h"
#include "rules/trait.h"
#include "screens/inven.h"
#include "world/light.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/proto.h"

namespace {

constexpr int kTraitFastShot = 7;
constexpr int kPerkQuickKnuckles = 1;
constexpr int kPerkNimbleTrigger = 5;
constexpr int kPerkLongThrow = 35;
constexpr int kPerkQuickFeed = 65;

// Damage types.
constexpr int kDamageLaser = 1;
constexpr int kDamageFire = 2;
constexpr int kDamagePlasma = 3;
constexpr int kDamageElectrical = 4;
constexpr int kDamageEmp = 5;
constexpr int kDamageExplosion = 6;

constexpr int kSkillSmallGuns = 0;
constexpr int kSkillBigGuns = 1;
constexpr int kSkillEnergyWeapons = 2;
constexpr int kSkillUnarmed = 3;

// The pids for which item_weapon_double_for doubles a value.
constexpr Pid kDoubleForPids[] = {399, 407};

// By attack type (the 4-bit attack nibbles of a weapon; 9..15 count as 0).
constexpr int kAttackTypeCount = 9;
// The three tables are read with the same index and must keep the same length and order. Type 5,
// for example, gives skill 5, animation 18 and class 3. Type 0 has skill -1, meaning none, and the
// 0 of types 6 to 8 is refined further in item_weapon_skill.
constexpr int kAttackSkill[kAttackTypeCount] = {-1, 3, 3, 4, 4, 5, 0, 0, 0};
constexpr int kAttackAnim[kAttackTypeCount] = {0, 16, 17, 42, 41, 18, 45, 46, 47};
constexpr int kAttackClass[kAttackTypeCount] = {0, 1, 1, 2, 2, 3, 4, 4, 4};

constexpr int kItemMessageNoLight = 500;

// Filters out pids that cannot name an item before the prototype is asked for, so callers may pass
// an empty ammunition pid without checking it.
ItemProto* proto_of_pid(Pid pid) {
    if (pid == -1 || pid == kPidNotAnItem || pid_kind(pid) != kProtoItem) return nullptr;
    Proto* proto = nullptr;
    if (proto_ptr(pid, &proto) == -1 || proto == nullptr) return nullptr;
    return &proto->item;
}

// The prototype of an object of one item kind; null for anything else.
ItemProto* proto_of_kind(Object* item, int kind) {
    if (item == nullptr) return nullptr;
    ItemProto* proto = proto_of_pid(item->pid);
    // The kind must match before a caller reads the kind's own data, since those fields mean
    // nothing for another kind.
    return proto != nullptr && proto->type == kind ? proto : nullptr;
}

// The result points into the prototype, which belongs to the pid and not to this one object;
// writing through it would affect every weapon of that pid.
ItemWeaponData* weapon_data(Object* weapon) {
    ItemProto* proto = proto_of_kind(weapon, kItemWeapon);
    return proto != nullptr ? &proto->data.weapon : nullptr;
}

ItemAmmoData* ammo_data(Object* ammo) {
    ItemProto* proto = proto_of_kind(ammo, kItemAmmo);
    return proto != nullptr ? &proto->data.ammo : nullptr;
}

ItemArmorData* armor_data(Object* armor) {
    ItemProto* proto = proto_of_kind(armor, kItemArmor);
    return proto != nullptr ? &proto->data.armor : nullptr;
}

// The ammunition prototype data a weapon has loaded; null for none.
ItemAmmoData* loaded_ammo(Object* weapon) {
    if (weapon_data(weapon) == nullptr) return nullptr;
    ItemProto* proto = proto_of_pid(weapon->data.item.ammo_pid);
    // The rounds left are not looked at, so an emptied weapon still reports the ammunition it last
    // held.
    return proto != nullptr && proto->type == kItemAmmo ? &proto->data.ammo : nullptr;
}

bool is_secondary(int hit_mode) {
    return hit_mode == HIT_MODE_LEFT_WEAPON_SECONDARY || hit_mode == HIT_MODE_RIGHT_WEAPON_SECONDARY;
}

bool is_kick(int hit_mode) {
    // Relies on the kicks being consecutive in the hit mode numbering, from the strong kick to the
    // piercing kick.
    return hit_mode == HIT_MODE_KICK || (hit_mode >= HIT_MODE_STRONG_KICK && hit_mode <= HIT_MODE_PIERCING_KICK);
}

bool is_reload(int hit_mode) {
    return hit_mode == HIT_MODE_LEFT_WEAPON_RELOAD || hit_mode == HIT_MODE_RIGHT_WEAPON_RELOAD;
}

bool uses_hand(int hit_mode) {
    // Relies on the four primary and secondary weapon modes being consecutive; the reload modes
    // are tested separately.
    return (hit_mode >= HIT_MODE_LEFT_WEAPON_PRIMARY && hit_mode <= HIT_MODE_RIGHT_WEAPON_SECONDARY) ||
           is_reload(hit_mode);
}

// The attack type of a weapon's attack in a hit mode: the secondary nibble for
// the secondary modes, the primary one otherwise; 0 for no weapon.
int attack_type(Object* weapon, int hit_mode) {
    ItemProto* proto = proto_of_kind(weapon, kItemWeapon);
    if (proto == nullptr) return 0;
    const int32_t flags = proto->common.extended_flags;
    // With flags ending in 0x63, the primary attack is type 3 and the secondary one type 6.
    const int type = is_secondary(hit_mode) ? (flags >> 4) & 0xF : flags & 0xF;
    return type < kAttackTypeCount ? type : 0;
}

// The weapon a critter attacks with in a hit mode: the hand item when the
// mode uses a hand and the item is a weapon.
Object* weapon_for(Object* critter, int hit_mode) {
    Object* item = item_hand_item(critter, hit_mode);
    // A hand item that is no weapon counts as no weapon, so attacks with it are treated as unarmed
    // by the callers that go through here.
    return weapon_data(item) != nullptr ? item : nullptr;
}

int clamp_int(int64_t v) {
    if (v < INT_MIN) return INT_MIN;
    if (v > INT_MAX) return INT_MAX;
    return static_cast<int>(v);
}

// Shows a message of "item.msg" on the monitor; a missing one is not shown.
void show_item_message(int number) {
    MessageListItem entry{};
    entry.number = number;
    if (message_search(&item_message_file, &entry)) display_print(entry.text);
}

// Base cost before traits and perks. The default of 3 covers the plain punch and kick, the punches
// not listed, and weapon modes used with no weapon in hand.
int unarmed_cost(int hit_mode) {
    switch (hit_mode) {
    case HIT_MODE_PALM_STRIKE:
        return 6;
    case HIT_MODE_PIERCING_STRIKE:
        return 8;
    case HIT_MODE_STRONG_KICK:
    case HIT_MODE_SNAP_KICK:
    case HIT_MODE_POWER_KICK:
        return 4;
    case HIT_MODE_HIP_KICK:
    case HIT_MODE_HOOK_KICK:
        return 7;
    case HIT_MODE_PIERCING_KICK:
        return 9;
    default:
        return 3;
    }
}

// The extra damage of the unarmed kinds.
int unarmed_bonus(int hit_mode) {
    // The value is added to both ends of the unarmed damage roll, so it shifts the range without
    // widening it.
    switch (hit_mode) {
    case HIT_MODE_STRONG_PUNCH:
    case HIT_MODE_JAB:
        return 3;
    case HIT_MODE_HAMMER_PUNCH:
    case HIT_MODE_STRONG_KICK:
        return 4;
    case HIT_MODE_HAYMAKER:
    case HIT_MODE_PALM_STRIKE:
    case HIT_MODE_SNAP_KICK:
    case HIT_MODE_HIP_KICK:
        return 7;
    case HIT_MODE_PIERCING_STRIKE:
        return 10;
    case HIT_MODE_POWER_KICK:
    case HIT_MODE_HOOK_KICK:
        return 9;
    case HIT_MODE_PIERCING_KICK:
        return 12;
    default:
        return 0;
    }
}

}  // namespace

// Beyond the plain punch and kick this relies on all special moves lying in one consecutive run.
// The weapon modes are not unarmed here, even when the hand is empty.
bool hit_mode_is_unarmed(int hit_mode) {
    return hit_mode == HIT_MODE_PUNCH || hit_mode == HIT_MODE_KICK ||
           (hit_mode >= HIT_MODE_STRONG_PUNCH && hit_mode <= HIT_MODE_PIERCING_KICK);
}

// Returns whatever the hand holds, weapon or not; weapon_for adds the weapon test. Unarmed modes
// have no hand item and give null.
Object* item_hand_item(Object* critter, int hit_mode) {
    if (critter == nullptr) return nullptr;
    switch (hit_mode) {
    case HIT_MODE_LEFT_WEAPON_PRIMARY:
    case HIT_MODE_LEFT_WEAPON_SECONDARY:
    case HIT_MODE_LEFT_WEAPON_RELOAD:
        return inven_left_hand(critter);
    case HIT_MODE_RIGHT_WEAPON_PRIMARY:
    case HIT_MODE_RIGHT_WEAPON_SECONDARY:
    case HIT_MODE_RIGHT_WEAPON_RELOAD:
        return inven_right_hand(critter);
    default:
        return nullptr;
    }
}

// No object gives -1, while an item that is no weapon gives 0, so callers can tell the two apart.
int item_weapon_anim_code(Object* weapon) {
    if (weapon == nullptr) return -1;
    ItemWeaponData* data = weapon_data(weapon);
    return data != nullptr ? data->animation_code : 0;
}

int item_attack_anim(Object* critter, int hit_mode) {
    // Kicks are settled first because they use no hand, whatever the critter is holding.
    if (is_kick(hit_mode)) return kAnimKick;
    Object* item = item_hand_item(critter, hit_mode);
    if (item == nullptr) return kAnimThrowPunch;
    return item_weapon_attack_anim(item, hit_mode);
}

int item_weapon_attack_anim(Object* weapon, int hit_mode) {
    if (is_kick(hit_mode)) return kAnimKick;
    if (weapon == nullptr || hit_mode_is_unarmed(hit_mode)) return kAnimThrowPunch;
    // An item that is no weapon has attack type 0 and therefore gets animation 0, not the punch.
    return kAttackAnim[attack_type(weapon, hit_mode)];
}

int item_weapon_attack_class(Object* weapon, int hit_mode) {
    if (weapon == nullptr || hit_mode_is_unarmed(hit_mode)) return ATTACK_CLASS_UNARMED;
    return kAttackClass[attack_type(weapon, hit_mode)];
}

// The attack type decides first. Only when it leads to small guns do the damage type and then the
// big gun flag choose a more specific skill.
int item_weapon_skill(Object* weapon, int hit_mode) {
    if (weapon == nullptr || hit_mode_is_unarmed(hit_mode)) return kSkillUnarmed;
    const int skill = kAttackSkill[attack_type(weapon, hit_mode)];
    if (skill != kSkillSmallGuns) return skill;
    // The prototype cannot be null here: an item that is no weapon has type 0, whose skill of -1
    // was returned above.
    ItemProto* proto = proto_of_kind(weapon, kItemWeapon);
    const int damage = proto->data.weapon.damage_type;
    // Tested before the big gun flag, so a flagged weapon with laser damage still uses energy
    // weapons.
    if (damage == kDamageLaser || damage == kDamagePlasma || damage == kDamageElectrical) {
        return kSkillEnergyWeapons;
    }
    if (proto->common.extended_flags & kWeaponBigGunFlag) return kSkillBigGuns;
    return kSkillSmallGuns;
}

int item_attack_skill_value(Object* critter, int hit_mode) {
    if (critter == nullptr) return 0;
    Object* item = hit_mode_is_unarmed(hit_mode) ? nullptr : item_hand_item(critter, hit_mode);
    const int skill = item == nullptr ? kSkillUnarmed : item_weapon_skill(item, hit_mode);
    // Attack type 0 has no skill, and a negative index must not reach skill_value.
    if (skill < 0) return 0;
    return skill_value(critter, skill);
}

// Either output may be null when the caller wants only one bound. On -1 both are left untouched.
int item_weapon_damage_range(Object* weapon, int* min_damage, int* max_damage) {
    ItemWeaponData* data = weapon_data(weapon);
    if (data == nullptr) return -1;
    if (min_damage != nullptr) *min_damage = data->min_damage;
    if (max_damage != nullptr) *max_damage = data->max_damage;
    return 0;
}

int item_weapon_damage_type(Object* critter, Object* weapon) {
    ItemWeaponData* data = weapon_data(weapon);
    if (data != nullptr) return data->damage_type;
    // Without a weapon the attack does the critter's own kind of damage.
    return critter_damage_type(critter);
}

int item_weapon_min_strength(Object* weapon) {
    ItemWeaponData* data = weapon_data(weapon);
    return data != nullptr ? data->min_strength : 0;
}

int item_weapon_burst(Object* weapon) {
    ItemWeaponData* data = weapon_data(weapon);
    return data != nullptr ? data->rounds : 0;
}

int item_weapon_crit_fail_table(Object* weapon) {
    ItemWeaponData* data = weapon_data(weapon);
    return data != nullptr ? data->critical_fail_type : 0;
}

// Gives 0 both for a weapon whose prototype stores 0 and for an item that is no weapon.
int item_weapon_perk(Object* weapon) {
    ItemWeaponData* data = weapon_data(weapon);
    return data != nullptr ? data->perk : 0;
}

int item_weapon_sound_id(Object* weapon) {
    ItemWeaponData* data = weapon_data(weapon);
    return data != nullptr ? data->sound_id : 0;
}

// Gives -1 for no object but 0 for an object that is no weapon. It reads the primary cost only and
// applies no perk or trait.
int item_weapon_primary_ap(Object* weapon) {
    if (weapon == nullptr) return -1;
    ItemWeaponData* data = weapon_data(weapon);
    return data != nullptr ? data->action_point_cost1 : 0;
}

int item_weapon_projectile_pid(Object* weapon) {
    if (weapon == nullptr) return -1;
    ItemWeaponData* data = weapon_data(weapon);
    return data != nullptr ? data->projectile_pid : -1;
}

bool item_weapon_two_handed(Object* weapon) {
    ItemProto* proto = proto_of_kind(weapon, kItemWeapon);
    return proto != nullptr && (proto->common.extended_flags & kWeaponTwoHandedFlag) != 0;
}

// Works for every item kind, since the flag sits in the part of the prototype common to all items.
bool item_is_hidden(Object* item) {
    ItemProto* proto = item != nullptr ? proto_of_pid(item->pid) : nullptr;
    return proto != nullptr && (proto->common.extended_flags & kItemHiddenFlag) != 0;
}

// Unloading leaves this pid in place, so it may name ammunition of which no rounds remain.
int item_weapon_ammo_pid(Object* weapon) {
    if (weapon_data(weapon) == nullptr) return -1;
    return weapon->data.item.ammo_pid;
}

// For a weapon this is the caliber of its loaded ammunition, not the one its prototype accepts, so
// a weapon with no ammunition pid gives 0.
int item_ammo_caliber(Object* item) {
    if (ItemAmmoData* data = ammo_data(item)) return data->caliber;
    if (ItemAmmoData* data = loaded_ammo(item)) return data->caliber;
    return 0;
}

// For ammunition this is the size of a full pack, for a weapon the size of its magazine; both come
// from the prototype, unlike item_ammo_count.
int item_ammo_capacity(Object* item) {
    if (ItemAmmoData* data = ammo_data(item)) return data->quantity;
    if (ItemWeaponData* data = weapon_data(item)) return data->ammo_capacity;
    return 0;
}

int item_ammo_count(Object* item) {
    if (ammo_data(item) == nullptr && weapon_data(item) == nullptr) return 0;
    return item->data.item.ammo_quantity;
}

// Stores the count limited to what the item can hold: 50 rounds into a capacity of 24 become 24.
int item_ammo_set_count(Object* item, int count) {
    if (ammo_data(item) == nullptr && weapon_data(item) == nullptr) return -1;
    const int capacity = item_ammo_capacity(item);
    if (count > capacity) count = capacity;
    // Done after the upper limit, so a negative capacity also ends as 0.
    if (count < 0) count = 0;
    item->data.item.ammo_quantity = count;
    return 0;
}

int item_ammo_ac_mod(Object* ammo) {
    ItemAmmoData* data = ammo_data(ammo);
    return data != nullptr ? data->armor_class_mod : 0;
}

int item_ammo_dr_mod(Object* ammo) {
    ItemAmmoData* data = ammo_data(ammo);
    return data != nullptr ? data->damage_resistance_mod : 0;
}

// The neutral value is 1, not 0, so multiplying by it changes nothing; the same holds for the
// divisor below, where 0 could not be divided by.
int item_ammo_dmg_mult(Object* ammo) {
    ItemAmmoData* data = ammo_data(ammo);
    return data != nullptr ? data->damage_multiplier : 1;
}

int item_ammo_dmg_div(Object* ammo) {
    ItemAmmoData* data = ammo_data(ammo);
    return data != nullptr ? data->damage_divisor : 1;
}

// This and the three functions after it read the ammunition loaded in a weapon, while the four
// before take the ammunition itself. The count is not checked, so an empty weapon keeps the
// modifiers of its last ammunition.
int item_weapon_ammo_ac_mod(Object* weapon) {
    ItemAmmoData* data = loaded_ammo(weapon);
    return data != nullptr ? data->armor_class_mod : 0;
}

int item_weapon_ammo_dr_mod(Object* weapon) {
    ItemAmmoData* data = loaded_ammo(weapon);
    return data != nullptr ? data->damage_resistance_mod : 0;
}

int item_weapon_ammo_dmg_mult(Object* weapon) {
    ItemAmmoData* data = loaded_ammo(weapon);
    return data != nullptr ? data->damage_multiplier : 1;
}

int item_weapon_ammo_dmg_div(Object* weapon) {
    ItemAmmoData* data = loaded_ammo(weapon);
    return data != nullptr ? data->damage_divisor : 1;
}

int item_armor_class(Object* armor) {
    ItemArmorData* data = armor_data(armor);
    return data != nullptr ? data->armor_class : 0;
}

int item_armor_dr(Object* armor, int damage_type) {
    ItemArmorData* data = armor_data(armor);
    // Seven damage types, 0 to 6, are accepted; the test keeps any other value from indexing past
    // the table.
    if (data == nullptr || damage_type < 0 || damage_type >= 7) return 0;
    return data->damage_resistance[damage_type];
}

int item_armor_dt(Object* armor, int damage_type) {
    ItemArmorData* data = armor_data(armor);
    if (data == nullptr || damage_type < 0 || damage_type >= 7) return 0;
    return data->damage_threshold[damage_type];
}

int item_armor_perk(Object* armor) {
    ItemArmorData* data = armor_data(armor);
    return data != nullptr ? data->perk : 0;
}

int item_armor_male_fid(Object* armor) {
    ItemArmorData* data = armor_data(armor);
    return data != nullptr ? data->male_fid : -1;
}

int item_armor_female_fid(Object* armor) {
    ItemArmorData* data = armor_data(armor);
    return data != nullptr ? data->female_fid : -1;
}

// Depends on the hit mode as well as the weapon, because class and animation come from the chosen
// attack. The same weapon can give 2 when thrown and 0 in its other mode.
int item_weapon_explosive_kind(Object* weapon, int hit_mode) {
    ItemWeaponData* data = weapon_data(weapon);
    if (data == nullptr) return 0;
    const int damage = data->damage_type;
    const int attack_class = item_weapon_attack_class(weapon, hit_mode);
    // Of the ranged attacks only the single shot with explosion damage counts; bursts and
    // continuous fire give 0.
    if (attack_class == ATTACK_CLASS_RANGED && item_weapon_attack_anim(weapon, hit_mode) == kAnimFireSingle &&
        damage == kDamageExplosion) {
        return 3;
    }
    if (attack_class == ATTACK_CLASS_THROWN &&
        (damage == kDamagePlasma || damage == kDamageEmp || damage == kDamageExplosion)) {
        return 2;
    }
    return 0;
}

int item_weapon_blast_radius(Object* /*weapon*/) {
    return 2;
}

int item_blast_radius() {
    return 3;
}

// Looks at the damage type alone, so unlike item_weapon_explosive_kind the answer is the same for
// every hit mode.
bool item_weapon_area_damage(Object* weapon) {
    ItemWeaponData* data = weapon_data(weapon);
    if (data == nullptr) return false;
    const int damage = data->damage_type;
    return damage == kDamagePlasma || damage == kDamageEmp || damage == kDamageExplosion;
}

int item_weapon_double_for(Object* weapon, int value) {
    if (weapon == nullptr) return value;
    for (Pid pid : kDoubleForPids) {
        // Doubled in 64 bits and then capped: 15 becomes 30, and a value above half of INT_MAX
        // becomes INT_MAX instead of wrapping.
        if (weapon->pid == pid) return clamp_int(static_cast<int64_t>(value) * 2);
    }
    return value;
}

// Takes the base cost from the weapon or the unarmed list, lowers it for the player's trait and
// perks, adds 1 for a called shot and never returns less than 1 for an attack.
int item_attack_ap_cost(Object* critter, int hit_mode, bool called_shot) {
    Object* weapon = weapon_for(critter, hit_mode);
    if (is_reload(hit_mode)) {
        // Reloads return early, untouched by traits, perks of the critter or called shots. The
        // weapon's perk is tested before its pid, so a light weapon with perk 65 would cost 1, not
        // 0.
        if (weapon != nullptr && item_weapon_perk(weapon) == kPerkQuickFeed) return 1;
        if (weapon != nullptr && weapon->pid == kPidLightWeapon) return 0;
        return 2;
    }

    int64_t cost;
    int attack_class;
    if (weapon == nullptr || hit_mode_is_unarmed(hit_mode)) {
        cost = unarmed_cost(hit_mode);
        attack_class = ATTACK_CLASS_UNARMED;
    } else {
        // Cannot be null, because weapon_for hands back only items with weapon data.
        ItemWeaponData* data = weapon_data(weapon);
        cost = is_secondary(hit_mode) ? data->action_point_cost2 : data->action_point_cost1;
        attack_class = item_weapon_attack_class(weapon, hit_mode);
    }

    if (critter != nullptr && critter == obj_dude) {
        // The trait helps only attacks reaching beyond distance 2. A range that strength cuts to 2
        // or less therefore loses the reduction as well.
        if (trait_is_chosen(kTraitFastShot) && item_attack_range(critter, hit_mode) > 2) cost--;
        if (perk_get_rank(critter, kPerkQuickKnuckles) > 0 &&
            (attack_class == ATTACK_CLASS_UNARMED || attack_class == ATTACK_CLASS_MELEE)) {
            cost--;
        }
        // Stacks with the trait above: a ranged attack of cost 5 at long range falls to 3, and a
        // called shot then makes it 4.
        if (perk_get_rank(critter, kPerkNimbleTrigger) > 0 && attack_class == ATTACK_CLASS_RANGED) cost--;
    }
    if (called_shot) cost++;
    // The floor matters for cheap attacks: a base cost of 1 with one reduction reaches 0 and is
    // raised back to 1.
    return cost < 1 ? 1 : clamp_int(cost);
}

int item_hand_ap_cost(Object* critter, int hit_mode, bool called_shot) {
    if (uses_hand(hit_mode)) {
        Object* item = item_hand_item(critter, hit_mode);
        // Using an item that is no weapon has a flat cost, whatever the mode. An empty hand goes
        // on to the attack cost, where it counts as unarmed.
        if (item != nullptr && item_kind_of(item) != kItemWeapon) return 2;
    }
    return item_attack_ap_cost(critter, hit_mode, called_shot);
}

int item_attack_range(Object* critter, int hit_mode) {
    if (critter == nullptr) return 0;
    Object* weapon = hit_mode_is_unarmed(hit_mode) ? nullptr : weapon_for(critter, hit_mode);
    // Covers unarmed modes, empty hands and hand items that are no weapons.
    if (weapon == nullptr) return critter_proto_flag(critter->pid, CRITTER_FLAG_LONG_REACH) ? 2 : 1;
    ItemWeaponData* data = weapon_data(weapon);
    int64_t range = is_secondary(hit_mode) ? data->max_range2 : data->max_range1;
    if (item_weapon_attack_class(weapon, hit_mode) == ATTACK_CLASS_THROWN) {
        int64_t strength = stat_value(critter, STAT_STRENGTH);
        // Each perk rank counts as two points of strength for the player. Strength 5 with two
        // ranks gives 9, so a thrown weapon with range 30 reaches 3 * 9 = 27.
        if (critter == obj_dude) strength += 2 * static_cast<int64_t>(perk_get_rank(critter, kPerkLongThrow));
        if (range > 3 * strength) range = 3 * strength;
    }
    return clamp_int(range);
}

// Returns 1 when a called shot is possible. The tests run from the player's trait through the
// animation to the damage type, and the first that objects ends it with 0.
int item_attack_can_call_shot(Object* critter, int hit_mode) {
    if (critter != nullptr && critter == obj_dude && trait_is_chosen(kTraitFastShot)) return 0;
    const int anim = item_attack_anim(critter, hit_mode);
    if (anim == kAnimFireBurst || anim == kAnimFireContinuous) return 0;
    Object* item = hit_mode_is_unarmed(hit_mode) ? nullptr : item_hand_item(critter, hit_mode);
    // With no weapon the critter's own damage type is used, so a critter doing fire damage cannot
    // call shots with bare hands either.
    const int damage = item_weapon_damage_type(critter, item);
    if (damage == kDamageFire || damage == kDamageEmp || damage == kDamageExplosion) return 0;
    // Plasma is refused only when thrown; a fired plasma weapon may still call shots.
    if (damage == kDamagePlasma && anim == kAnimThrowAnim) return 0;
    return 1;
}

int item_weapon_damage_roll(Object* critter, int hit_mode) {
    Object* weapon = hit_mode_is_unarmed(hit_mode) ? nullptr : weapon_for(critter, hit_mode);
    const int64_t melee = stat_value(critter, STAT_MELEE_DAMAGE);
    if (weapon != nullptr) {
        ItemWeaponData* data = weapon_data(weapon);
        const int min_damage = data->min_damage;
        const int64_t max_damage = data->max_damage;
        const int attack_class = item_weapon_attack_class(weapon, hit_mode);
        // Melee damage raises only the upper end, and only for close attacks: a weapon of 2 to 6
        // with melee damage 3 rolls 2 to 9, while a gun keeps its own range.
        const int64_t bonus =
            attack_class == ATTACK_CLASS_UNARMED || attack_class == ATTACK_CLASS_MELEE ? melee : 0;
        return roll_range(min_damage, clamp_int(max_damage + bonus));
    }
    const int extra = unarmed_bonus(hit_mode);
    // With melee damage 2 a plain punch rolls 1 to 4, and a jab, whose extra is 3, rolls 4 to 7.
    return roll_range(1 + extra, clamp_int(melee + 2 + extra));
}

// The player's arms are tested, not those of whoever holds the item. Both crippled block every
// weapon; one blocks only the two-handed ones.
bool item_weapon_blocked_by_arms(Object* item) {
    if (weapon_data(item) == nullptr || obj_dude == nullptr) return false;
    const int32_t results = obj_dude->data.critter.results;
    const bool left = (results & DAM_CRIP_ARM_LEFT) != 0;
    const bool right = (results & DAM_CRIP_ARM_RIGHT) != 0;
    if (left && right) return true;
    return (left || right) && item_weapon_two_handed(item);
}

bool item_weapon_ammo_fits(Object* weapon, Object* ammo) {
    if (weapon == nullptr) return false;
    if (weapon->pid == kPidLightWeapon) {
        // The light weapon needs no pack, so the ammunition argument is not touched and may be
        // null. A failed test also prints a message, so calling this is not silent.
        if (light_ambient_level() > kLightWeaponChargeLevel) return true;
        show_item_message(kItemMessageNoLight);
        return false;
    }
    // Each value is read before the next prototype lookup.
    ItemWeaponData* weapon_words = weapon_data(weapon);
    if (weapon_words == nullptr) return false;
    const int caliber = weapon_words->caliber;
    ItemAmmoData* ammo_words = ammo_data(ammo);
    if (ammo_words == nullptr || ammo_words->caliber != caliber) return false;
    // Kinds are not mixed in one weapon: while rounds remain, only the same pid fits, and an empty
    // weapon takes anything of its caliber.
    return weapon->data.item.ammo_quantity == 0 || weapon->data.item.ammo_pid == ammo->pid;
}

// Returns the rounds left in the pack, or -1 when the ammunition does not fit. A result of 0 tells
// the caller that the pack is used up; the light weapon also gives 0, with no pack involved.
int item_weapon_load_ammo(Object* weapon, Object* ammo) {
    if (!item_weapon_ammo_fits(weapon, ammo)) return -1;
    const int capacity = item_ammo_capacity(weapon);
    if (weapon->pid == kPidLightWeapon) {
        weapon->data.item.ammo_quantity = capacity < 0 ? 0 : capacity;
        return 0;
    }
    // These refer to the counts inside the two objects, so changing them below moves the rounds
    // for real.
    int32_t& held = weapon->data.item.ammo_quantity;
    int32_t& left = ammo->data.item.ammo_quantity;
    if (held >= capacity) return left;
    const int64_t room = static_cast<int64_t>(capacity) - (held < 0 ? 0 : held);
    // With capacity 24, 10 rounds held and 20 in the pack, the room is 14: 14 move, the weapon is
    // full at 24 and 6 stay in the pack.
    const int64_t take = left <= 0 ? 0 : (left < room ? left : room);
    if (held < 0) held = 0;
    held += static_cast<int32_t>(take);
    left -= static_cast<int32_t>(take);
    // Recorded on each load, because the damage modifiers, the next reload and unloading all find
    // the ammunition through this pid.
    weapon->data.item.ammo_pid = ammo->pid;
    return left;
}

// Loads from at most one pack per call, so filling a large magazine from small packs takes several
// calls. Returns 0 once a pack was used, even if the weapon is not full.
int item_weapon_reload_from_inven(Object* critter, Object* weapon) {
    if (critter == nullptr || weapon_data(weapon) == nullptr) return -1;
    if (item_ammo_count(weapon) >= item_ammo_capacity(weapon)) return -1;
    // Null is fine as the pack here, since for this pid the fitting test and the loading both
    // return before using it.
    if (weapon->pid == kPidLightWeapon) return item_weapon_load_ammo(weapon, nullptr) == -1 ? -1 : 0;

    Object* ammo = nullptr;
    const Inventory& inventory = critter->inventory;
    // The first pass looks for the kind already loaded; only if there is none does the second take
    // the first pack that fits. Both loops stop at the first match.
    for (int i = 0; i < inventory.length && ammo == nullptr; i++) {
        Object* item = inventory.items[i].item;
        if (item->pid == weapon->data.item.ammo_pid && item_weapon_ammo_fits(weapon, item)) ammo = item;
    }
    for (int i = 0; i < inventory.length && ammo == nullptr; i++) {
        Object* item = inventory.items[i].item;
        if (item_weapon_ammo_fits(weapon, item)) ammo = item;
    }
    if (ammo == nullptr) return -1;

    if (item_weapon_load_ammo(weapon, ammo) == 0) {
        // An emptied pack leaves the stack; a full one heads what remains.
        if (item_remove_count(critter, ammo, 1) == 0) obj_destroy(ammo, nullptr);
    }
    return 0;
}

// item_weapon_unload relies on these tests: a true result means that at least one round is held
// and that the ammunition pid leads to an ammunition prototype.
bool item_weapon_can_unload(Object* weapon) {
    ItemWeaponData* data = weapon_data(weapon);
    if (data == nullptr || weapon->pid == kPidLightWeapon) return false;
    if (data->ammo_capacity <= 0 || weapon->data.item.ammo_quantity <= 0) return false;
    ItemProto* ammo = proto_of_pid(weapon->data.item.ammo_pid);
    return ammo != nullptr && ammo->type == kItemAmmo;
}

// Takes out at most one pack per call and returns it as a new object owned by the caller. The
// weapon's rounds are lowered only after the object exists, so a failed creation loses none.
Object* item_weapon_unload(Object* weapon) {
    if (!item_weapon_can_unload(weapon)) return nullptr;
    ItemProto* proto = proto_of_pid(weapon->data.item.ammo_pid);
    // Kept at 1 or more, so every successful call removes at least one round and a loop that
    // unloads until null comes to an end.
    const int pack = proto->data.ammo.quantity < 1 ? 1 : proto->data.ammo.quantity;

    Object* ammo = nullptr;
    if (obj_create_from_pid(&ammo, weapon->data.item.ammo_pid) == -1 || ammo == nullptr) return nullptr;
    // New objects start in the off-grid list; the caller decides where it goes.
    obj_take_off_map(ammo, nullptr);

    int32_t& held = weapon->data.item.ammo_quantity;
    // With 30 rounds held and packs of 24, the first call returns 24 and leaves 6; the second
    // returns a pack of 6.
    const int taken = held < pack ? held : pack;
    ammo->data.item.ammo_quantity = taken;
    held -= taken;
    return ammo;
}
