// What the rest of the game asks of the world map and changes on it outside
// its screen: areas and their entrances, map music and ambient sounds, the
// car and its fuel, and the fog over the world tiles.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------- areas

// 1 when the area exists, is known and is switched on; else 0.
int wmAreaIsKnown(int area);
// state 0..2; false for a bad area or state. Reveals around a switched-on
// area; 2 on an unknown area gives 1; 1 makes the area's subtile known.
bool wmAreaSetKnownState(int area, int state);
// false for a bad area, or a locked one without force; else stores value.
bool wmAreaSetStartState(int area, int value, int force);
// The known state of a switched-on area, else 0 (also for a bad area).
int wmAreaKnownState(int area);
// 0; -1 for a bad area or a point outside the world.
int wmAreaSetPos(int area, int x, int y);
// The area's name (map.msg 1500 + area) into a buffer of 40 bytes, cut to 39
// characters: 0; -1 and an empty buffer for a bad area or no text.
int wmGetAreaName(int area, char* name);
// The first area with an entrance to the map: 0; -1 and *area 0 when none.
int wmFindAreaByMap(int map, int* area);
// The first switched-on area whose circle holds the marker at (x, y): 0;
// -1 and *area -1 when none.
int wmFindAreaByPos(int x, int y, int* area);
// 1 when the first entrance to the map (in the first area holding it) is on.
int wmMapIsKnown(int map);
// 0; -1 for a bad map, a map whose state is not kept, a map in no area or no
// entrance of that elevation (-1 matches any).
int wmMapSetEntranceState(int map, int elevation, int state);
// Marks the area holding a kept map visited. 0; -1 for a bad map or none.
int wmMapMarkAreaVisited(int map);
// Run on every map load: leaving area 45 swaps it for area 46.
void wmAreaSwapOnLoad();
// Makes the area current and puts the marker on it; -1 for a bad area.
int wmJumpToArea(int area);
// 0; -1 for a null out.
int wmGetCurrentArea(int* area);
int wmGetPos(int* x, int* y);
// The circle of an area size (0..2) from its interface art: 0, -1 when the
// art cannot be read (0 x 0).
int wmCircleSize(int size, int* width, int* height);

// ---------------------------------------------------------------- map music and sounds

// Stores a map's music (cut to 39 characters); restarts the music when it is
// the current map's. 0; -1 for a map outside the table or no name.
int wmSetMapMusic(int map, const char* name);
// Starts the current map's music as looping level music: 0, -1 when it has
// none or it does not start.
int wmMapMusicStart();
// The current map's ambient-sound count; -1 without a current map.
int wmSfxCount();
// The name of ambient sound n (the birds sing only by day): 0; -1 for a bad
// n or no current map.
int wmSfxName(int n, const char** name);
// A random ambient sound weighted by chances; -1 when none.
int wmSfxPickRandom();

// ---------------------------------------------------------------- the car

// Adds fuel within 0..80000; the part that did not fit (0 when it fitted).
int wmCarAddFuel(int amount);
int wmCarFuel();
int wmCarArea();
bool wmCarIsOutOfGas();
// Gets into the car and opens the world map: 0; -1 (and a message) without
// fuel.
int wmCarEnter();
// Whether the wrist computer can be used (its movie has been played).
bool wmTbxAvailable();
// No blocker on the tile at the current elevation and a path from the player.
bool wmTileFreeAndReachable(int tile);

// ---------------------------------------------------------------- fog

// The state of the subtile at a world point; 0 outside the world.
int wmGetSubTileState(int x, int y);
// Every subtile within radius of the point's subtile becomes known, the
// point's visited; then its fill rule. Nothing for a point outside the world.
void wmRevealAround(int x, int y, int radius);
// The reveal radius of the player: 2 with the explorer perk, else 1.
int wmRevealRadius();
