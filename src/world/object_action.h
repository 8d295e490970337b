// Object actions: the scripts of objects.
#pragma once

#include <cstdint>

#include "world/object.h"

// Creates the script the object's prototype names (type in its top byte,
// scripts-list index below) and writes its sid (-1 first; -1 stays when the
// prototype names none). 0, or -1 when no script was made.
int obj_new_sid(Object* obj, int32_t* sid);
// The same for a given script type and scripts-list index; the object always
// gets a new id and its sid word is set.
int obj_new_sid_inst(Object* obj, int type, int index);
// Copies the sid word; -1 when it is -1.
int obj_sid(Object* obj, int32_t* sid);

// Destroys an object wherever it is: its timed events are removed and it is
// destroyed; a map object's area is redrawn. 0, -1 for no object or an
// object held in an inventory (which keeps it).
int obj_remove_and_destroy(Object* obj);
