/*
 * Reads and writes a critter's reaction through its script; with no script a read gives -1 and a
 * write is dropped yet returns 0.
 */
#include "rules/reaction.h"

#include "script/scripts.h"
#include "world/object.h"

int reaction_get_value(Object* critter) {
    if (critter == nullptr || critter->sid == -1) return -1;
    int32_t value;
    if (scr_local_var_get(critter->sid, 0, &value) == -1) return -1;
    return value;
}

int reaction_set_value(Object* critter, int value) {
    if (critter != nullptr && critter->sid != -1) scr_local_var_set(critter->sid, 0, value);
    return 0;
}

// -10 itself is still level 0, and 10 is still level 1.
int reaction_level_of(int value) {
    if (value <= -10) return 0;
    if (value <= 10) return 1;
    return 2;
}
