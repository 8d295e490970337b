// Weapons and ammunition.
#pragma once

struct Object;

// The weapon animation code of a weapon (0 for anything else).
int item_w_anim_code(Object* weapon);
