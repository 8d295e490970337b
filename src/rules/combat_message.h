// The lines an attack leaves on the message monitor: who hit whom where and
// for how much, critical effects, crippling and death, misses, self-inflicted
// damage and the critters hit besides the target, built from "combat.msg".
#pragma once

struct AttackRecord;
struct Object;

// Room every buffer handed to these functions must have.
constexpr int kCombatMessageLength = 512;

void combat_show_attack_messages(AttackRecord* record);
// Writes the name and a hit text for damage into buffer.
void combat_describe_damage(char* buffer, Object* critter, int damage);
// Appends the phrases of result flags to buffer.
void combat_describe_flags(char* buffer, int flags, Object* critter);
// The name of a location on a critter of its kind; null when it has none.
const char* combat_location_name(Object* critter, int location);
