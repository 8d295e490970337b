// Object persistence: one object as a 72-byte record, its kind data and its
// inventory; the objects section of a map file; the player's section of a
// saved game; the fix-ups of maps that were never saved; the death animations
// the violence preference forbids; and the art preloading and seen-marking
// that go with reading and writing a map. Every integer is a big-endian
// int32 read and written field by field through the data-file layer.
#pragma once

#include <cstdint>

#include "platform/files/file.h"
#include "world/object.h"

// Deepest inventory nesting a file may hold.
constexpr int kObjMaxInventoryDepth = 32;
// The least bytes one inventory entry takes in a file: quantity, record and
// the three inventory words of the kind data.
constexpr int kObjMinEntryBytes = 88;

int obj_write(Object* obj, File* file);
int obj_load(Object* obj, File* file);
int obj_read_kind_data(Object* obj, File* file);
int obj_write_kind_data(Object* obj, File* file);
int obj_write_with_inventory(File* file, Object* obj);
// 0, -1, or -2 for an object whose art does not exist (nothing is kept).
int obj_read_with_inventory(File* file, Object** out, int elevation, Object* owner);

int obj_save_map_objects(File* file);
int obj_load_map_objects(File* file);

int obj_save_dude(File* file);
int obj_load_dude(File* file);

void obj_apply_violence_level(Fid* fid);
void obj_preload_art(int32_t map_flags);
void obj_mark_seen_near_visited();
