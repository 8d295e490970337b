// What the map module's files share among themselves.
#pragma once

#include <cstdint>

// Where the player arrives with the next load (each -1 when unset).
struct MapArrival {
    int32_t elevation;
    int32_t tile;
    int32_t rotation;
};

MapArrival map_arrival();
// Takes the header's entry point as the arrival unless one was set.
void map_take_entry_as_arrival();
void map_clear_arrival();
// Takes over an array of count map variables (made by the variables-file
// reader) in place of the present one, which that reader has freed.
void map_vars_adopt(int32_t* vars, int32_t count);

// Deletes the saved state of a map (NAME.SAV for NAME.MAP) from the MAPS
// folder of the patches folder.
void map_remove_saved_state(const char* name);

// The refresh procedure scrolling uses: the map editor's variant or the game's.
void map_choose_scroll_refresh(bool mapper);
