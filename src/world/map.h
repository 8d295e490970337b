// The running map: its header, its map variables and the local variables of
// its scripts.
#pragma once

#include <cstdint>

#include "platform/video/rect.h"

struct File;

// Header flags.
constexpr int32_t kMapSavedState = 0x1;  // read from a saved state (.SAV)
// Elevation e is stored without squares: kMapNoSquares0 << e.
constexpr int32_t kMapNoSquares0 = 0x2;

constexpr int32_t kMapVersion = 20;
constexpr int32_t kMapOldVersion = 19;
constexpr int kMapHeaderBytes = 236;
constexpr int kMapNameBytes = 16;
constexpr int kMapReservedWords = 44;
// Where the player stands on an empty map.
constexpr int kMapDefaultTile = 20100;

// The running map's header (the map file's first 236 bytes, in memory).
struct MapHeader {
    int32_t version;
    // 16 bytes in the file; the 17th byte is always 0. Empty while no map
    // is loaded.
    char name[kMapNameBytes + 1];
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
    int32_t reserved[kMapReservedWords];  // written back as read
};

MapHeader* map_header();

// The current elevation, 0..2.
extern int32_t map_elevation;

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
// The arrays themselves (null while empty), for the map file.
int32_t* map_var_data();
int32_t* map_local_var_data();
// Makes count zeroed local variables in place of the present ones; 0, or -1
// when there is no memory (the present ones are kept).
int map_local_vars_alloc(int32_t count);

// ------------------------------------------------------------ the map file

// Reads a whole map from an open file and makes it the running map. 0, or -1
// after logging "<reason> while loading map." (the map is then empty and the
// player stands on tile 20100).
int map_read_file(File* file);
// Writes the running map. 0, or -1 for a null file or at the first write that
// fails.
int map_write_file(File* file);
// Saves the running map as its saved state (maps\NAME.SAV in the patches
// folder): written to a temporary file renamed over the old state only when
// every write and the close succeeded. With leaving set it also runs the
// map-exit work and empties the map afterwards. 0 (also for no map), or -1.
int map_save(bool leaving);
// Empties the squares, then reads those of every elevation whose no-squares
// flag is clear; 0, or -1 when a stored elevation cannot be read.
int map_read_squares(File* file, int32_t flags);
// Every square of the three elevations becomes empty.
void map_empty_squares();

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

// ------------------------------------------------------------ the running map

// Makes e (0..2) the current elevation; -1 (nothing changes) for any other.
int map_set_elevation(int32_t elevation);
// Where the player arrives with the next load instead of the header's entry
// point (world map entrances). 0.
int map_set_arrival(int32_t elevation, int32_t tile, int32_t rotation);
// The header's entry point.
void map_set_start_position(int32_t tile, int32_t elevation, int32_t rotation);
// Empties the running map: no name, no objects but the player, no variables,
// empty squares, elevation 0 and the player on tile 20100.
void map_clear_to_empty();
// Puts the player back into the map after a load: on the centre tile when it
// is off the grid, lit, marked not to be saved with the map.
void map_place_player();

// The map's background work (critter procedures, floating-text expiry).
// Pause: false when already paused. Resume: nothing when running.
bool map_pause_background();
void map_resume_background();
bool map_background_paused();

// Loads the map of that file name ("NAME.MAP"): its saved state when one
// exists (aged since it was saved), else the fresh map. 0 or -1.
int map_load_by_name(const char* name);
// Loads the map of that number in the world map's table of maps. 0 or -1.
int map_load_by_number(int32_t map);
// Loads the saved state NAME.SAV of a map (loading a saved game). 0 or -1.
int map_load_saved_copy(const char* name);
// Ages the critters of a map the player comes back to after its save time:
// heals the living, turns the dead into remains after six days (what they
// carried is dropped onto their tile unless their kind keeps it) and clears
// away some debris after two weeks. 0, or -1 when memory or an object runs
// out.
int map_age_critters();

// Runs a pending map change; once per pass of the game loop. 0.
int map_process_transition();

// ------------------------------------------------------------ the map view

// Game start-up: the map window (kMapWindowWidth x kMapWindowHeight, hidden
// until a game shows it), art, the grid over the square arrays, the objects,
// colour cycling and the interface bar; the folder of saved map states. 0, or
// -1 after logging the step that failed.
int iso_init();
// Game exit: the interface bar, colour cycling, objects and art end; the map
// and local variables are freed.
void iso_shutdown();
// Game reset: variables freed, objects, colour cycling and the interface bar
// back to a new game, no arrival point.
void iso_new_game_reset();
// Around each game: loads "map.msg", empties the map, runs the game mouse as a
// background task (disabled until a map runs) and shows the map window; stop
// hides it again, shows the arrow cursor and frees "map.msg".
void map_screen_start();
void map_screen_stop();

// The name of a map's elevation (map.msg 200 + 3 x map + elevation); null for
// a map outside the world map's table, an elevation outside 0..2 or no text.
char* map_elevation_name(int32_t map, int32_t elevation);
// The text of a world-map area's name (map.msg 1500 + area); null for a
// negative area or no text.
const char* map_area_message(int32_t area);
// The running map's number in the world map's table.
int32_t map_current_number();
// The name of the area a map belongs to (map.msg 1500 + area), "ERROR! F2"
// for a map of no area.
char* map_area_name(int32_t map);
// The name of the area a map belongs to copied into a buffer of this module
// (overwritten by the next call); empty for a map of no area.
char* map_area_name_to_buf(int32_t map);
// The area of the running map, -1 when none.
int32_t map_current_area();
// The area when both maps lie in the same one, else -1.
int32_t map_common_area(int32_t a, int32_t b);
// Both maps in the world map's table, both kept between visits, one area.
bool map_pair_saved_same_area(int32_t a, int32_t b);

// The map window: the screen's top left, the whole width of the 640 x 480
// screen and its height less the interface bar's 100 rows. The game mouse
// takes the map view's extent from here too.
constexpr int kMapWindowWidth = 640;
constexpr int kMapWindowHeight = 480 - 100;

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
