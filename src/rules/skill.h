// Skills: the 18 skills of every critter, the value rule over stats, ranks,
// tags, traits, perks and difficulty, buying and refunding ranks, the skill
// roll, healing, repairing and stealing, and experience for their use.
#pragma once

#include <cstdint>

struct File;
struct Object;

constexpr int kSkillCount = 18;
constexpr int kSkillTagCount = 4;
constexpr int kSkillMax = 300;

enum SkillId : int {
    SKILL_FIRST_AID = 6,
    SKILL_DOCTOR = 7,
    SKILL_SNEAK = 8,
    SKILL_LOCKPICK = 9,
    SKILL_STEAL = 10,
    SKILL_TRAPS = 11,
    SKILL_SCIENCE = 12,
    SKILL_REPAIR = 13,
    SKILL_BARTER = 15,
};

int skill_init();
void skill_reset();
void skill_exit();
int skill_tags_save(File* file);
int skill_tags_load(File* file);
int skill_uses_save(File* file);
int skill_uses_load(File* file);

int skill_value(Object* critter, int skill);
int perk_skill_mod(Object* critter, int skill);
char* skill_name_str(int skill);
char* skill_desc_str(int skill);
char* skill_attr_str(int skill);
int skill_image_num(int skill);
int skill_base(int skill);

bool skill_is_tagged(int skill);
void skill_get_tags(int* tags, int count);
void skill_set_tags(const int* tags, int count);

int skill_point_cost(int value);
int skill_rank_inc(Object* critter, int skill);
int skill_rank_dec(Object* critter, int skill);
int skill_rank_add_free(Object* critter, int skill);
int skill_rank_sub_free(Object* critter, int skill);
void skill_block_clear(struct CritterProtoData* data);

int skill_roll_check(Object* critter, int skill, int modifier, int* margin);
int skill_apply_on(Object* user, Object* target, int skill, int modifier);
// Stealing: the steal screen starts each visit (its move count back to 0);
// each check counts one more move, and the chance falls by one a move.
void skill_steal_begin();
// The moves checked since the visit started.
int skill_steal_moves();
int skill_steal_check(Object* thief, Object* victim, Object* item, bool planting);
void skill_award_exp(Object* critter, int skill, Object* target, int uses, int modifier);
int skill_use_slot(int skill);
int skill_use_record(int skill);
char* skill_refusal_text(bool flag);
