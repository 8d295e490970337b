// Stats and experience: the 38 stats of every critter (seven primary stats,
// derived and stored combat values, hit points, poison and radiation), the
// effective-value rule over base, traits, bonus and perks, derived stats, the
// stat roll, and the player's five stats with experience and level-ups.
#pragma once

#include <cstdint>

struct File;
struct Object;
struct CritterProtoData;

constexpr int kStatCount = 38;
constexpr int kStatSavedCount = 35;  // 0-34 have a stored base and bonus
constexpr int kPcStatCount = 5;

enum StatId : int {
    STAT_STRENGTH = 0,
    STAT_PERCEPTION = 1,
    STAT_ENDURANCE = 2,
    STAT_CHARISMA = 3,
    STAT_INTELLIGENCE = 4,
    STAT_AGILITY = 5,
    STAT_LUCK = 6,
    STAT_MAX_HIT_POINTS = 7,
    STAT_MAX_ACTION_POINTS = 8,
    STAT_ARMOR_CLASS = 9,
    STAT_UNUSED_10 = 10,
    STAT_MELEE_DAMAGE = 11,
    STAT_CARRY_WEIGHT = 12,
    STAT_SEQUENCE = 13,
    STAT_HEALING_RATE = 14,
    STAT_CRITICAL_CHANCE = 15,
    STAT_BETTER_CRITICALS = 16,
    STAT_DAMAGE_THRESHOLD = 17,  // 17-23 by damage type
    STAT_DAMAGE_RESISTANCE = 24,  // 24-30 by damage type
    STAT_RADIATION_RESISTANCE = 31,
    STAT_POISON_RESISTANCE = 32,
    STAT_AGE = 33,
    STAT_GENDER = 34,
    STAT_CURRENT_HIT_POINTS = 35,
    STAT_CURRENT_POISON_LEVEL = 36,
    STAT_CURRENT_RADIATION_LEVEL = 37,
};

enum PcStatId : int {
    PC_STAT_UNSPENT_SKILL_POINTS = 0,
    PC_STAT_LEVEL = 1,
    PC_STAT_EXPERIENCE = 2,
    PC_STAT_REPUTATION = 3,
    PC_STAT_KARMA = 4,
};

// Life cycle and save slot 13.
int stat_init();
void stat_reset();
void stat_exit();
int stat_save(File* file);
// -1, the player stats unchanged, on a short read or a value outside its
// player stat's range.
int stat_load(File* file);

// Stat values of a critter.
int stat_base_stored(Object* critter, int stat);
int stat_base_value(Object* critter, int stat);
int stat_bonus_value(Object* critter, int stat);
int stat_value(Object* critter, int stat);
int stat_base_assign(Object* critter, int stat, int value);
int stat_base_inc(Object* critter, int stat);
int stat_base_dec(Object* critter, int stat);
int stat_bonus_assign(Object* critter, int stat, int value);
void stat_derive_secondary(Object* critter);
// A RollResult (1 or 2): d10 against the stat plus the modifier.
int stat_roll_check(Object* critter, int stat, int modifier, int* margin);

// Texts.
char* stat_name_str(int stat);
char* stat_desc_str(int stat);
int stat_image_num(int stat);
char* stat_grade_text(int value);
char* stat_pc_name_str(int pc_stat);
char* stat_pc_desc_str(int pc_stat);
// Minimum and maximum of a stat (0 outside 0-37).
int stat_min(int stat);
int stat_max(int stat);

// Player stats and experience.
int stat_pc_value(int pc_stat);
int stat_pc_set(int pc_stat, int value);
int stat_pc_exp_gain(int amount);
int stat_pc_exp_apply(int amount, bool party);
int stat_exp_for_level(int level);
int stat_pc_exp_next();
void stat_pc_defaults();
void stat_block_defaults(CritterProtoData* data);
