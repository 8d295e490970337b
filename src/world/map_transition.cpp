// Map changes posted by scripts, exit grids and the world map, run one frame
// later by the game loop.
#include "game/gmouse.h"
#include "game/main.h"
#include "platform/memory/debug.h"
#include "rules/combat.h"
#include "screens/worldmap.h"
#include "screens/worldmap_query.h"
#include "screens/worldmap_travel.h"
#include "world/anim.h"
#include "script/scripts.h"
#include "world/map.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/tile.h"

namespace {

MapTransition pending = {0, 0, 0, 0};

// Maps whose arrival point the transition never moves the player to.
bool keeps_arrival_of_file(int32_t map) {
    return map == 19 || map == 37;
}

}  // namespace

int map_request_transition(const MapTransition* transition) {
    if (transition == nullptr) return -1;
    pending = *transition;
    if (pending.map == 0) pending.map = -2;
    if (combat_flags & 0x1) QuitRequest = 1;
    return 0;
}

MapTransition* map_pending_transition() {
    return &pending;
}

int map_process_transition() {
    if (pending.map == 0) return 0;
    gmouse_hex_cursor_hide();
    gmouse_set_cursor(0);
    if (combat_flags & 0x1) return 0;

    if (pending.map < 0) {
        // The world map (-1) or the town map (-2): the screen's own loop runs
        // now; a place chosen there is loaded from inside it.
        // The request is taken first: a map entered from the screen may post
        // its own change.
        const bool town = pending.map == -2;
        pending = MapTransition{0, 0, 0, 0};
        anim_stop();
        if (town) {
            wmWorldMapRequest();
        } else {
            wmWorldMap();
        }
        return 0;
    }

    const MapTransition transition = pending;
    if (transition.map != map_header()->number || transition.elevation == map_elevation) {
        map_load_by_number(transition.map);
    }
    if (transition.tile != -1 && transition.tile != 0 && !keeps_arrival_of_file(transition.map) &&
        transition.elevation >= 0 && transition.elevation < kElevationCount && obj_dude != nullptr) {
        obj_move_to_tile(obj_dude, transition.tile, transition.elevation, nullptr);
        map_set_elevation(transition.elevation);
        obj_set_rotation(obj_dude, transition.rotation, nullptr);
    }
    if (obj_dude == nullptr || tile_set_center(obj_dude->tile, kTileCenterRedraw) == -1) {
        debug_printf("\nError: map: attempt to center out-of-bounds!");
    }
    pending = MapTransition{0, 0, 0, 0};
    int area = -1;
    if (wmFindAreaByMap(transition.map, &area) == -1 || wmJumpToArea(area) == -1) {
        debug_printf("\nError: couldn't make jump on worldmap for map jump!");
    }
    return 0;
}
