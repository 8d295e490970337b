// Reactions: a critter's attitude towards the player, kept in local variable
// 0 of its script, and the three reaction levels.
#pragma once

struct Object;

int reaction_get_value(Object* critter);
int reaction_set_value(Object* critter, int value);
int reaction_level_of(int value);
