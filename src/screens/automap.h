// The automap: its flag word (saved with the game), its window over the game,
// and its database of stored plans, the working file MAPS\AUTOMAP.DB in the
// patches folder, which the wrist computer lists and draws.
#pragma once

#include <cstdint>

struct File;

// Flags of the automap's flag word.
constexpr int32_t kAutomapInGame = 0x1;
constexpr int32_t kAutomapHighDetail = 0x2;
constexpr int32_t kAutomapScanner = 0x4;

// Database layout: version byte, file length, 160 maps x 3 elevations of
// entry offsets (slot = map x 3 + elevation; -1 never stored for this map,
// 0 nothing stored yet, else the entry's file offset). Each entry: int32
// data length, one byte flag (1 packed, 0 stored), the data.
constexpr int kAutomapMaps = 160;
constexpr int kAutomapElevations = 3;
constexpr int kAutomapSlots = kAutomapMaps * kAutomapElevations;
constexpr int kAutomapHeaderBytes = 1 + 4 + kAutomapSlots * 4;
constexpr int kAutomapEntryHeaderBytes = 5;
// A plan: 200 rows of 50 bytes, four 2-bit cells a byte (1 wall, 2 scenery).
constexpr int kAutomapGridBytes = 10000;
// The most a packed plan may take.
constexpr int kAutomapPackedBytes = 11024;

struct AutomapHeader {
    uint8_t version = 0;
    int32_t length = 0;
    int32_t offsets[kAutomapSlots] = {};
};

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

// The database's header: 0, or -1 (logged) when the database cannot be read
// or is damaged (version not 1, a length other than the file's, an offset
// that is neither -1, 0 nor the place of an entry header inside the file).
int ReadAMList(AutomapHeader* header);
// The stored plan of a map elevation into grid (kAutomapGridBytes): 0, or -1
// (logged) when there is none, the map or elevation lies outside the
// database, or the database or the entry is damaged.
int AM_ReadEntry(int32_t map, int32_t elevation, uint8_t* grid);
// Stores the seen walls and scenery of the current map elevation: 1 stored,
// 0 nothing to store (a map the database never keeps), -1 failure (logged;
// the database keeps its previous content).
int automap_tbx_save();
// Stores a plan for a map elevation; the same answers. The database is
// rewritten through a temporary file renamed over it.
int automap_store_grid(int32_t map, int32_t elevation, const uint8_t* grid);
// The cell of a hex tile in a plan (0..39999): byte index and bit shift.
void automap_cell_of_tile(int32_t tile, int* byte, int* shift);

// Whether the wrist computer offers a map's stored plans.
bool automap_tbx_listed(int32_t map);

// The automap window: in game (1) or not, with the motion scanner asked for.
void automap_open(int in_game, int with_scanner);
// Draws the stored plan of a map elevation into a 640-wide window (rows
// below the window are clipped): 0, or -1 when it cannot be read.
int automap_draw_entry(int32_t window, int32_t map, int32_t elevation);
// The automap window's id while it is open, else -1.
int32_t automap_window();
