// The running map: its header, its map variables and the local variables of
// its scripts.
#pragma once

#include <cstdint>

#include "platform/video/rect.h"

// Header flags.
constexpr int32_t kMapSavedState = 0x1;  // read from a saved state (.SAV)

// The running map's header (the map file's first 236 bytes, in memory).
struct MapHeader {
    int32_t version;
    char name[16];  // empty while no map is loaded
    int32_t entry_tile;
    int32_t entry_elevation;
    int32_t entry_rotation;
    int32_t local_var_count;
    int32_t script_index;  // scripts.lst line + 1; 0 or less: no map script
    int32_t flags;
    int32_t reserved_one;
    int32_t map_var_count;
    int32_t number;
    int32_t time;  // game time of the last save
    int32_t reserved[44];
};

MapHeader* map_header();

// Map variables (read from the map file by the map loader).
int32_t map_var_get(int32_t n);
int map_var_set(int32_t n, int32_t value);
// Makes count zeroed map variables in place of the present ones; 0, or -1
// when there is no memory (the present ones are kept).
int map_vars_alloc(int32_t count);
int32_t map_var_count();

// Local variables of the map's scripts: one array that the script manager
// grows as scripts ask for their variables.
int32_t map_local_var_get(int32_t n);
int map_local_var_set(int32_t n, int32_t value);
// The index of the first of count new zeroed variables, or -1 (nothing
// changed) when there is no memory or count is negative.
int32_t map_add_local_vars(int32_t count);
int32_t map_local_var_count();
// Takes count variables from base out of the array, moving the later ones
// down. 0; -1 when the range lies outside the array (nothing changes); -2
// when the smaller block cannot be had (the variables are moved all the same).
int map_remove_local_vars(int32_t base, int32_t count);

// Frees both arrays.
void map_free_vars();

// A pending map change: map 0 none, -1 the world map, -2 the town map,
// otherwise a map number; the arrival elevation, tile and rotation.
struct MapTransition {
    int32_t map;
    int32_t elevation;
    int32_t tile;
    int32_t rotation;
};

// Posts a map change for the game loop (a map of 0 becomes -2); while combat
// runs it also asks combat to end. 0, or -1 for null.
int map_request_transition(const MapTransition* transition);
// The pending map change (map 0 when none).
MapTransition* map_pending_transition();

// ------------------------------------------------------------ the map view

// The map window's id (-1 until the world view creates it).
extern int32_t map_window;

// Scrolls the view one hex step (dx, dy each -1, 0 or 1): moves the window's
// pixels and redraws the uncovered strips. 0; -1 when nothing moved; -2 when
// called sooner than 33 ms after the previous step.
int map_scroll_view(int dx, int dy);
// Copies a rectangle of the map window to the screen.
void map_window_blit(const Rect* rect);
// Redraw a rectangle of the map window without copying it to the screen.
void map_refresh_game(const Rect* rect, int elevation);
void map_refresh_mapper(const Rect* rect, int elevation);
