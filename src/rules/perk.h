// Perks: the 119 numbered advantages, a rank row for the player and for every
// recruitable party member, the requirement test, and adding and removing
// ranks with their stat effects.
#pragma once

#include <cstdint>

struct File;
struct Object;

constexpr int kPerkCount = 119;

// Perks more than one module asks about.
constexpr int kPerkBlastCraft = 82;  // the player's explosives: armed safely, blast harder
constexpr int kPerkKindler = 101;    // the player's fire: more damage, fiercer deaths
constexpr int kPerkFirmGrip = 106;   // the player's weapons need 3 less strength

int perk_init();
void perk_reset();
void perk_exit();
int perk_save(File* file);
int perk_load(File* file);

char* perk_name_str(int perk);
char* perk_desc_str(int perk);
int perk_image_num(int perk);

// The rank row of a critter (the player's for any critter of no party pid).
int32_t* perkGetLevelData(Object* critter);
int perk_get_rank(Object* critter, int perk);
bool perk_can_add(Object* critter, int perk);
int perk_list_available(Object* critter, int* perks);
int perk_add_checked(Object* critter, int perk);
int perk_add_force(Object* critter, int perk);
int perk_sub(Object* critter, int perk);
void perk_add_effect(Object* critter, int perk);
void perk_remove_effect(Object* critter, int perk);
