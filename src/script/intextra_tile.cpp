// Game opcodes: hex geometry, the current map and requests to leave it.
#include <cstdlib>

#include "script/intextra.h"
#include "script/scripts.h"
#include "world/map.h"
#include "world/object.h"
#include "script/obj_ref.h"
#include "world/tile.h"

void op_tile_distance(ScriptProgram* program) {
    OpArg a[2];
    if (!intextra_args(program, 0x80D2, a)) return;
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
    bool tileGiven = (a[0].value != 0 && a[0].value < kObjRefBase) || (a[1].value != 0 && a[1].value < kObjRefBase);
    if (tileGiven) {
        intextra_soft_error(program, "tile_distance_objs", kReasonFollows);
        intextra_debug(" Passed a tile # instead of an object!!!BADBADBAD!");
    } else {
        Object* first = scr_obj_deref(a[0].value);
        Object* second = scr_obj_deref(a[1].value);
        if (first != nullptr && second != nullptr && first->elevation == second->elevation && first->tile != -1 &&
            second->tile != -1) {
            result = tile_hex_distance(first->tile, second->tile);
        }
    }
    intextra_push_int(program, result);
}

namespace {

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
