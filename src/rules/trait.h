// Traits: the 16 character features with a good and a bad side, the player's
// chosen pair, and what they add to the player's stats and skills.
#pragma once

struct File;

constexpr int kTraitCount = 16;

int trait_init();
void trait_reset();
void trait_exit();
int trait_save(File* file);
int trait_load(File* file);

char* trait_name_str(int trait);
char* trait_desc_str(int trait);
int trait_image_num(int trait);

void trait_set_pair(int first, int second);
void trait_get_pair(int* first, int* second);
// True when either of the pair equals trait (so -1 is chosen while a slot is
// empty).
bool trait_is_chosen(int trait);

// Modifiers of the player's stats and skills.
int trait_stat_mod(int stat);
int trait_skill_mod(int skill);
