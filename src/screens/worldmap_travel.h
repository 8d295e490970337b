// The world map's life: start-up (tables, messages, the new-game state) and
// exit.
#pragma once

#include <cstdint>

// Game start-up: the travel state at its start values, "worldmap.msg", the
// tables, the view limits, the circle colour's blend table, the start
// surroundings revealed and the new-game state kept (and written to
// "worldmap.dat"). 0, or -1 when a step fails.
int wmWorldMap_init();
// Game exit: frees the tables, the messages, the blend table and the
// new-game state.
void wmWorldMap_exit();

struct WmCondition;

// Starts a walk from the marker to (x, y): no current area, the line-walk
// terms set, the view centred when the marker is out of it.
void wmStartWalk(int x, int y);
// One travel-step call: the speed phase advances and, when the terrain lets
// it, the marker moves one pixel along the line; a blocked walk mask stops
// the walk there.
void wmTravelStep();
// `calls` travel-step calls back to back, as a car frame makes them: the same
// outcome as that many wmTravelStep calls, with the walk kept at hand between
// them. The number of those calls that found the walk going (fewer than
// `calls` when it ends or is blocked; 0 for calls below 1).
int wmTravelSteps(int calls);
// Whether a tile's walk mask blocks a world point (its mask read on first
// use; points outside the world are blocked).
bool wmWalkMaskBlocks(int x, int y);
// One car frame: 4 step calls and more by the car globals, the fuel burnt
// (cost 100, 10 with global 456, less a tenth with 455, halved with 453);
// an empty tank ends the drive. The number of step calls made.
int wmCarFrame();
// Evaluates a condition; group_size -1 when there is none (its terms hold).
bool wmConditionHolds(const WmCondition* condition, int group_size);
// Chooses an entry of the current subtile's table: pending table, entry and
// map set, a limited entry's counter spent. 0; -1 when there is no candidate
// or no map to pick (pending left at -1).
int wmPickEncounter();
// The encounter check of a walking step at time now (ms): 1 to load the
// pending map, 0 to go on, -1 when a redraw failed.
int wmRndEncounterCheck(uint32_t now);

// The world-map screen and its travel loop (a map transition to the world
// map, and the scripts' request): 0, or -1 when the screen could not be
// built or closed, or the town map failed.
int wmWorldMap();
int wmWorldMapRequest();
