// The automap: its flag word (saved with the game) and its database of stored
// plans, the working file MAPS\AUTOMAP.DB in the patches folder.
#pragma once

#include <cstdint>

struct File;

// Flags of the automap's flag word.
constexpr int32_t kAutomapInGame = 0x1;
constexpr int32_t kAutomapHighDetail = 0x2;
constexpr int32_t kAutomapScanner = 0x4;

// Database layout: version byte, file length, 160 maps x 3 elevations of
// entry offsets.
constexpr int kAutomapMaps = 160;
constexpr int kAutomapSlots = kAutomapMaps * 3;
constexpr int kAutomapHeaderBytes = 1 + 4 + kAutomapSlots * 4;

// The flag word.
extern int32_t automap_flags;

// Flag word 0 and a new, empty database (version 1, length 1925, the maps
// 0..2 never stored). 0; the database is written to a temporary file renamed
// over the old one, and a failure logs and keeps the old one.
int automap_init();
// Deletes the database.
void automap_exit();
// The flag word as one int32; 0 or -1. The file stays open.
int automap_save(File* file);
int automap_load(File* file);
