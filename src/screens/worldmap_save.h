// The world map's changeable state as one block of big-endian integers: the
// travel state, area positions and states, entrance states, the fog of every
// subtile and the counters of limited encounters. It is a section of saved
// games and, written right after start-up, the new-game state a reset returns
// to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct File;

// 0, or -1 at the first failed write.
int wmWorldMap_save(File* file);
// 0; -1 at the first failed read or for a block that does not fit the loaded
// tables (counts, indexes, positions, fuel), the state then unchanged.
// Centres the view on the marker.
int wmWorldMap_load(File* file);
// Game reset: the areas and entrances of the start-up block, every subtile
// unknown, the travel state at its start values, the start surroundings
// revealed. 0.
int wmWorldMap_reset();

// The block of the current state as bytes.
std::vector<uint8_t> wmWorldMapBlock();
// Reads a block from bytes as wmWorldMap_load does: 0 or -1.
int wmWorldMapReadBlock(const uint8_t* data, size_t size);
// Keeps the current state as the new-game state and writes it to
// "worldmap.dat" (a file that cannot be written is skipped).
void wmWorldMapKeepStart();
// Forgets the new-game state.
void wmWorldMapForgetStart();
