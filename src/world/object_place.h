// Object placement and changes: putting objects on tiles and taking them off,
// moving them to tiles or screen positions, turning them, changing their art
// and frame, flattening, hiding, outlining and switching their light, each
// keeping the tile lists ordered and the light map right. Moving the player
// also handles exit grids, the visited tiles, the roof over the player, the
// mask object and the current elevation. And the queries other modules ask of
// objects: blockers, distances, names, the outermost holder.
//
// Operations taking a Rect* return in it (replacing its content) the screen
// area they changed; null when the caller does not need it.
#pragma once

#include "platform/video/rect.h"
#include "world/object.h"

// The critter obj_blocker_passing_critter let through (the AI clears it before
// a search and reads it after).
extern Object* obj_passed_critter;

// Placement.
int obj_place_on_tile(Object* obj, int tile, int elevation, Rect* rect);
int obj_node_place(ObjectListNode* node, int tile, int elevation, Rect* rect);
int obj_take_off_map(Object* obj, Rect* rect);
int obj_move_to_tile(Object* obj, int tile, int elevation, Rect* rect);
int obj_move_to_screen(Object* obj, int x, int y, int elevation, Rect* rect);
int obj_shift_offset(Object* obj, int dx, int dy, Rect* rect);
void obj_show_dude_roof();

// Changes.
int obj_set_rotation(Object* obj, int rotation, Rect* rect);
int obj_rotate_clockwise(Object* obj, Rect* rect);
int obj_set_fid(Object* obj, Fid fid, Rect* rect);
int obj_set_current_frame(Object* obj, int frame, Rect* rect);
int obj_next_frame(Object* obj, Rect* rect);
int obj_prev_frame(Object* obj, Rect* rect);
int obj_flip_flat(Object* obj, Rect* rect);
int obj_hide(Object* obj, Rect* rect);
int obj_unhide(Object* obj, Rect* rect);
int obj_outline_set(Object* obj, int outline, Rect* rect);
int obj_outline_clear(Object* obj, Rect* rect);
int obj_outline_hide(Object* obj, Rect* rect);
int obj_outline_show(Object* obj, Rect* rect);
int obj_light_on(Object* obj, Rect* rect);
int obj_light_off(Object* obj, Rect* rect);
int obj_set_light_params(Object* obj, int radius, int intensity, Rect* rect);

// Queries.
Object* obj_blocker_at_tile(Object* except, int tile, int elevation);
Object* obj_shoot_blocker_at_tile(Object* except, int tile, int elevation);
Object* obj_blocker_passing_critter(Object* except, int tile, int elevation);
Object* obj_sight_blocker_at_tile(Object* except, int tile, int elevation);
// Whether anything but the game mouse's hex cursor lies on the tile at that
// elevation.
bool obj_tile_occupied_except(int tile, int elevation);
int obj_tile_has_scroll_blocker(int tile, int elevation);
int obj_hex_distance(const Object* a, const Object* b);
int obj_hex_distance_tiles(const Object* a, int tile_a, const Object* b, int tile_b);
char* obj_display_name(Object* obj);
char* obj_description(Object* obj);
Object* obj_outermost_owner(Object* obj);
bool obj_can_be_talked_to(Object* obj);
bool obj_can_be_used(Object* obj);
bool obj_scenery_data_flag(Object* obj);
int obj_light_level_seen(Object* obj);

// The player's remembered square: forgotten by obj_remove_all (no square, no
// elevation, no roof to show again).
void obj_forget_dude_square();
