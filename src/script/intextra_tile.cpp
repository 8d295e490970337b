// Game opcodes: hex geometry, the current map, its start, light and music,
// requests to leave it and world-map areas.
#include <cstdlib>
#include <string>
#include <vector>

#include "game/game.h"
#include "screens/worldmap.h"
#include "screens/worldmap_query.h"
#include "script/intextra.h"
#include "script/scripts.h"
#include "world/light.h"
#include "world/map.h"
#include "world/object.h"
#include "world/object_place.h"
#include "script/obj_ref.h"
#include "world/tile.h"

namespace {

// The global variable that carries the entrance into a loaded map.
constexpr int kGlobalEntrance = 27;
// View centring: redraw, and no scroll limits.
constexpr int kCenterRedraw = 1;
constexpr int kCenterIgnoreLimits = 3;

// The tile of a script's x and y, or -1 off the grid.
int tile_of(int32_t x, int32_t y) {
    // The sum is taken in 64 bits because a script may pass any x and y, and y times the width
    // could overflow 32. The range test sees just the sum, so x = -1 with y = 1 comes out as the
    // last tile of row 0.
    const int64_t tile = static_cast<int64_t>(y) * kTileGridWidth + x;
    return tile >= 0 && tile < kTileGridSize ? static_cast<int>(tile) : -1;
}

}  // namespace

// Elevation, view and stored start are set in this order, and a failure ends the opcode before the
// later steps, so map_set_start_position() is not reached when the view could not be centred. An x
// and y off the grid arrive at tile_set_center() as -1.
void op_set_map_start(ScriptProgram* program) {
    OpArg a[4];
    if (!intextra_args(program, 0x80A8, a)) return;
    const int32_t elevation = a[2].value;
    if (map_set_elevation(elevation) == -1) {
        intextra_debug("\nScript Error: %s: op_set_map_start: map_set_elevation failed", program->name);
        return;
    }
    const int tile = tile_of(a[0].value, a[1].value);
    if (tile_set_center(tile, kCenterIgnoreLimits) == -1) {
        intextra_debug("\nScript Error: %s: op_set_map_start: tile_set_center failed", program->name);
        return;
    }
    map_set_start_position(tile, elevation, a[3].value);
}

void op_override_map_start(ScriptProgram* program) {
    OpArg a[4];
    if (!intextra_args(program, 0x80A9, a)) return;
    IntextraBlocked blocked(program);
    const int32_t x = a[0].value;
    const int32_t y = a[1].value;
    const int32_t elevation = a[2].value;
    intextra_debug("OVERRIDE_MAP_START: x: %d, y: %d", x, y);
    // Read before the player moves, to serve as the fallback tile if the requested one is refused.
    const int centre = tile_center_tile;
    const int64_t wide = static_cast<int64_t>(y) * kTileGridWidth + x;
    // A sum of exactly -1, such as x = -1 and y = 0, ends the opcode without an error. Other sums
    // off the grid also become tile -1 in tile_of(), but they go on to the move below and its
    // fallback.
    if (wide == -1 || obj_dude == nullptr) return;
    const int tile = tile_of(x, y);
    // A refused rotation is only logged; the move is still tried.
    if (obj_set_rotation(obj_dude, a[3].value, nullptr) == -1) {
        intextra_debug("\nError: %s: obj_set_rotation failed in override_map_start!", program->name);
    }
    // A refused tile is followed by a second try at the old view centre, on the requested
    // elevation. Centring and redrawing are skipped only when both moves fail.
    if (obj_move_to_tile(obj_dude, tile, elevation, nullptr) == -1) {
        intextra_debug("\nError: %s: obj_move_to_tile failed in override_map_start!", program->name);
        if (obj_move_to_tile(obj_dude, centre, elevation, nullptr) == -1) {
            // The player stays where it is.
            intextra_debug("\nError: %s: obj_move_to_tile RECOVERY Also failed!", program->name);
            return;
        }
    }
    tile_set_center(tile, kCenterRedraw);
    tile_redraw_all();
}

void op_load_map(ScriptProgram* program) {
    OpArg a[2];
    if (!intextra_args(program, 0x80E4, a)) return;
    const int32_t entrance = a[1].value;
    int map;
    if (a[0].is_string()) {
        // With a name the entrance is stored before the lookup, so an unknown name still changes
        // the global. With a number, a negative map returns first and leaves the global alone.
        game_set_global_var(kGlobalEntrance, entrance);
        // The lookup gets its own copy of the text.
        std::vector<char> name(a[0].text.begin(), a[0].text.end());
        // A vector adds no terminator of its own, and the lookup is given only a pointer, so the
        // end of the text has to be marked here.
        name.push_back('\0');
        map = wmMapIndexByName(name.data());
        if (map == -1) return;
    } else {
        map = a[0].value;
        if (map < 0) return;
        game_set_global_var(kGlobalEntrance, entrance);
    }
    // The request itself names only the map and leaves the other fields at -1; the entrance
    // travels in the global variable set above.
    const MapTransition transition{map, -1, -1, -1};
    map_request_transition(&transition);
}

void op_set_light_level(ScriptProgram* program) {
    OpArg a[1];
    if (!intextra_args(program, 0x80E9, a)) return;
    // Held in 64 bits so that the product with 24576 cannot overflow. Level 0 gives 16384, 25
    // gives 6144 + 16384 = 22528, 50 gives 40960, 75 gives 18432 + 40960 = 59392 and 100 gives
    // 65536.
    const int64_t level = a[0].value;
    int64_t value;
    if (level == 50) {
        value = 0xA000;
    } else {
        value = level * 24576 / 100 + (level <= 50 ? 0x4000 : 0xA000);
    }
    // The light layer clamps; far values only need to stay far.
    constexpr int64_t kFar = 1 << 20;
    // Both bounds must come before the cast to 32 bits. Without them a huge level could wrap round
    // to an ordinary value or change its sign, and the clamp in the light layer would come too
    // late.
    if (value > kFar) value = kFar;
    if (value < -kFar) value = -kFar;
    light_ambient_set(static_cast<int32_t>(value), true);
}

void op_set_map_music(ScriptProgram* program) {
    OpArg a[2];
    if (!intextra_args(program, 0x80E2, a)) return;
    intextra_debug("\nset_map_music: %d, %s", a[0].value, a[1].text.c_str());
    wmSetMapMusic(a[0].value, a[1].text.c_str());
}

void op_wm_area_set_pos(ScriptProgram* program) {
    OpArg a[3];
    if (!intextra_args(program, 0x80E5, a)) return;
    if (wmAreaSetPos(a[0].value, a[1].value, a[2].value) == -1) {
        // kReasonFollows promises that the next debug line gives the reason, so the two calls
        // belong together and in this order. The other opcodes that pass it do the same.
        intextra_soft_error(program, "wm_area_set_pos", kReasonFollows);
        intextra_debug("Invalid Parameter!");
    }
}

// The first argument chooses what the second one means. For 0 it is an area: state -66 sets its
// start state to 0 and leaves the known state untouched, while another state sets the start state
// to 1 and is then stored as the known state. For 1 it goes to wmMapMarkAreaVisited() and the
// state is not used. Other kinds do nothing.
void op_mark_area_known(ScriptProgram* program) {
    OpArg a[3];
    if (!intextra_args(program, 0x80B2, a)) return;
    const int32_t kind = a[0].value;
    const int32_t area = a[1].value;
    const int32_t state = a[2].value;
    if (kind == 0) {
        if (state == -66) {
            wmAreaSetStartState(area, 0, 1);
        } else {
            wmAreaSetStartState(area, 1, 1);
            wmAreaSetKnownState(area, state);
        }
    } else if (kind == 1) {
        wmMapMarkAreaVisited(area);
    }
}

void op_tile_distance(ScriptProgram* program) {
    OpArg a[2];
    if (!intextra_args(program, 0x80D2, a)) return;
    // A missing tile, -1, reads as very far away, so a script that tests for a small distance gets
    // a plain no without a check of its own.
    int32_t result = 9999;
    if (a[0].value != -1 && a[1].value != -1) result = tile_hex_distance(a[0].value, a[1].value);
    intextra_push_int(program, result);
}

void op_tile_num_in_direction(ScriptProgram* program) {
    OpArg a[3];
    if (!intextra_args(program, 0x80D5, a)) return;
    int32_t tile = a[0].value;
    int32_t direction = a[1].value;
    int32_t count = a[2].value;
    // This stays the answer for bad arguments and also for a count of 0, which does not give back
    // the starting tile. Once the arguments are read, each path ends in the single push below.
    int32_t result = -1;
    if (tile == -1) {
        intextra_soft_error(program, "tile_num_in_direction", kReasonFollows);
        intextra_debug(" tileNum is -1!");
    } else if (direction < 0 || direction > 5) {
        intextra_soft_error(program, "tile_num_in_direction", kReasonFollows);
        intextra_debug(" rotation out of Range!");
    } else if (tile < 0 || tile >= kTileGridSize) {
        intextra_debug("\nError: %s: op_tile_num_in_direction got #: %d", program->name, tile);
    } else if (count != 0) {
        result = tile_step(tile, direction, count);
        // A plain -1 from tile_step() is passed on without a message; lower values are logged and
        // folded into -1, so scripts have one failure value to test.
        if (result < -1) {
            intextra_debug("\nError: %s: op_tile_num_in_direction got #: %d", program->name, result);
            result = -1;
        }
    }
    intextra_push_int(program, result);
}

void op_rotation_to_tile(ScriptProgram* program) {
    OpArg a[2];
    if (!intextra_args(program, 0x814C, a)) return;
    intextra_push_int(program, tile_direction_to(a[0].value, a[1].value));
}

void op_tile_in_tile_rect(ScriptProgram* program) {
    OpArg a[5];
    if (!intextra_args(program, 0x80CF, a)) return;
    // Two opposite corners settle the rectangle, so the second and third arguments are taken but
    // not read. Column numbers fall from left to right, which is why the upper left corner gives
    // the highest column. Corners at column 120, row 10 and column 100, row 20 hold column 110,
    // row 15.
    int32_t upperLeft = a[0].value;
    int32_t lowerRight = a[3].value;
    int32_t tile = a[4].value;
    int32_t column = tile % kTileGridWidth;
    int32_t row = tile / kTileGridWidth;
    bool inside = column <= upperLeft % kTileGridWidth && column >= lowerRight % kTileGridWidth &&
                  row >= upperLeft / kTileGridWidth && row <= lowerRight / kTileGridWidth;
    intextra_push_int(program, inside ? 1 : 0);
}

void op_tile_is_visible(ScriptProgram* program) {
    OpArg a[1];
    if (!intextra_args(program, 0x80F8, a)) return;
    // A rough test on the distance between tile numbers, not on screen positions. A distance of
    // 999 passes by the second condition, and 10 * kTileGridWidth + 3 passes by its remainder of
    // 3. The 64 bits keep the subtraction and the change of sign from overflowing.
    int64_t d = static_cast<int64_t>(tile_center_tile) - a[0].value;
    if (d < 0) d = -d;
    intextra_push_int(program, (d % kTileGridWidth < 5 || d < 1000) ? 1 : 0);
}

void op_map_current_number(ScriptProgram* program) {
    intextra_push_int(program, map_header()->number);
}

void op_explosion(ScriptProgram* program) {
    OpArg a[3];
    if (!intextra_args(program, 0x811A, a)) return;
    int32_t tile = a[0].value;
    if (tile < 0 || tile >= kTileGridSize) {
        intextra_debug("\nError: explosion: bad tile_num!");
        return;
    }
    int32_t damage = a[2].value;
    // A damage of 0 is sent as 0 and 0; another value gets 1 in front, so 30 is sent as 1 and 30.
    scr_request_explosion(tile, a[1].value, damage == 0 ? 0 : 1, damage);
}

void op_world_map_request(ScriptProgram* program) {
    (void)program;
    scr_request_world_map();
}

void op_tile_distance_objs(ScriptProgram* program) {
    OpArg a[2];
    if (!intextra_args(program, 0x80D3, a)) return;
    int32_t result = 9999;
    // Tile numbers and references share one integer type and are told apart by kObjRefBase: 1234
    // counts as a tile, 40000 as a reference. 0 is let through as no object and ends in 9999
    // without an error.
    bool tileGiven = (a[0].value != 0 && a[0].value < kObjRefBase) || (a[1].value != 0 && a[1].value < kObjRefBase);
    if (tileGiven) {
        intextra_soft_error(program, "tile_distance_objs", kReasonFollows);
        intextra_debug(" Passed a tile # instead of an object!!!BADBADBAD!");
    } else {
        Object* first = scr_obj_deref(a[0].value);
        Object* second = scr_obj_deref(a[1].value);
        // Tile numbers repeat on each elevation, so a distance has meaning only when both objects
        // stand on the same one.
        if (first != nullptr && second != nullptr && first->elevation == second->elevation && first->tile != -1 &&
            second->tile != -1) {
            result = tile_hex_distance(first->tile, second->tile);
        }
    }
    intextra_push_int(program, result);
}

namespace {

// Gives the first match in the order of the walk, or null for a place off the map, so both opcodes
// below can pass on script values unchecked. The walk keeps its position outside this function, as
// obj_iter_tile_next() takes no argument; do not start another tile walk inside the loop.
Object* object_with_pid(int32_t tile, int32_t elevation, int32_t pid) {
    if (tile < 0 || tile >= kTileGridSize || elevation < 0 || elevation >= kElevationCount) return nullptr;
    for (Object* obj = obj_iter_tile_first(elevation, tile); obj != nullptr; obj = obj_iter_tile_next()) {
        if (obj->pid == pid) return obj;
    }
    return nullptr;
}

}  // namespace

void op_tile_contains_obj_pid(ScriptProgram* program) {
    OpArg a[3];
    if (!intextra_args(program, 0x80BB, a)) return;
    intextra_push_int(program, object_with_pid(a[0].value, a[1].value, a[2].value) != nullptr ? 1 : 0);
}

void op_tile_contains_pid_obj(ScriptProgram* program) {
    OpArg a[3];
    if (!intextra_args(program, 0x80A7, a)) return;
    intextra_push_object(program, object_with_pid(a[0].value, a[1].value, a[2].value));
}

void op_set_exit_grids(ScriptProgram* program) {
    OpArg a[5];
    if (!intextra_args(program, 0x80E6, a)) return;
    // This is the elevation the exit grids stand on; the one they lead to is the third argument.
    // Every exit grid on this elevation gets the same destination.
    int32_t elevation = a[0].value;
    if (elevation < 0 || elevation >= kElevationCount) return;
    // The rotation argument is taken; the grids keep their own rotation.
    for (Object* obj = obj_iter_elev_first(elevation); obj != nullptr; obj = obj_iter_elev_next()) {
        if (!pid_is_exit_grid(obj->pid)) continue;
        obj->data.exit_grid.map = a[1].value;
        obj->data.exit_grid.tile = a[3].value;
        obj->data.exit_grid.elevation = a[2].value;
    }
}
