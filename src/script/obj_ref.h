// Object references: how game objects cross into scripts. A script sees an
// object as an integer: 0 is no object, every other value is 40000 or more
// and names one slot of a process-wide table together with that slot's
// generation. A value stays valid while its object lives; once the object
// module reports the object freed, every value handed out for it reads as
// no object, and a later object never gets the same value.
#pragma once

#include <cstdint>

struct Object;

constexpr int32_t kObjRefNone = 0;
// No reference lies below this value (scripts pass tile numbers 0..39999 in
// the same integers).
constexpr int32_t kObjRefBase = 40000;

// The reference of an object (0 for null). The same object keeps the same
// value until it is freed.
int32_t scr_obj_ref(Object* object);
// The object of a reference; null for 0, for values that were never handed
// out and for references of freed objects.
Object* scr_obj_deref(int32_t ref);
// Called by the object module whenever it frees an object.
void scr_obj_ref_forget(Object* object);
// Number of objects that currently hold a reference (tests).
int scr_obj_ref_count();
