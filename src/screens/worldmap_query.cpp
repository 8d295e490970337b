/*
 * Answers questions about the world map and changes it, working straight on the shared area, map
 * and tile records and on the travel state behind wmState. Maps are tied to areas through the
 * areas' entrance lists, so a question about a map first searches those lists. Marking an area
 * known or visited also clears fog: wmAreaSetKnownState calls wmRevealAround, which marks the
 * subtiles around a point and then applies the fill rule of the centre one. Music and ambient
 * sounds come from the record of the running map. Apart from a small cache of circle sizes, the
 * code keeps no state of its own.
 */
#include "screens/worldmap_query.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "game/display.h"
#include "game/gmovie.h"
#include "game/gsound.h"
#include "platform/memory/debug.h"
#include "rules/perk.h"
#include "rules/roll.h"
#include "screens/worldmap_data.h"
#include "script/scripts.h"
#include "world/anim_path.h"
#include "world/art.h"
#include "world/map.h"
#include "world/object.h"
#include "world/object_place.h"

namespace {

constexpr int kCarArea = 21;
constexpr int kSwapFrom = 45;
constexpr int kSwapTo = 46;
constexpr int kCircleArts[] = {336, 337, 338};
constexpr int kMusicPlayType = 12;

// Sizes read so far, filled by wmCircleSize; a width of 0 means the art has not been read yet.
int circle_width[3];
int circle_height[3];

// The record of the running map, null when it is not in the table.
WmMap* current_map() {
    return wmMapRecord(map_header()->number);
}

// The area whose entrances lead to the map and the first such entrance.
WmArea* area_of_map(int map, int* area_index, WmAreaEntrance** entrance) {
    // The lowest area index wins when several areas lead to the map. The out values stay untouched
    // when no entrance matches, so callers set their own defaults first.
    for (int a = 0; a < wmAreaCount(); ++a) {
        WmArea* area = wmAreaRecord(a);
        for (int e = 0; e < area->entrance_count; ++e) {
            if (area->entrances[e].map != map) continue;
            if (area_index != nullptr) *area_index = a;
            if (entrance != nullptr) *entrance = &area->entrances[e];
            return area;
        }
    }
    return nullptr;
}

// Rows of tiles inside the world.
int world_tile_count() {
    const int per_row = wmTilesPerRow();
    // The division drops an incomplete last row: 20 tiles at 3 per row give 18. A row length of 0
    // gives 0 instead of a division by zero.
    return per_row > 0 ? wmTileCount() / per_row * per_row : 0;
}

// Marks the subtile (column + dc, row + dr) of a tile, stepping into the
// neighbouring tile once; a step past the world's edge does nothing. State 1
// only changes an unknown subtile; state 2 always changes it.
void mark_subtile(int tile, int column, int row, int dc, int dr, int state) {
    const int per_row = wmTilesPerRow();
    const int count = world_tile_count();
    column += dc;
    row += dr;
    if (column < 0) {
        // The first tile of a row has no western neighbour; without this test tile - 1 would be
        // the last tile of the row above.
        if (tile % per_row == 0) return;
        tile -= 1;
        column += kWmSubtileColumns;
    } else if (column >= kWmSubtileColumns) {
        if (tile % per_row == per_row - 1) return;
        tile += 1;
        column -= kWmSubtileColumns;
    }
    if (row < 0) {
        // Moving up subtracts a whole row of tiles. Row -1 then becomes the last subtile row of
        // the tile above.
        if (tile - per_row < 0) return;
        tile -= per_row;
        row += kWmSubtileRows;
    } else if (row >= kWmSubtileRows) {
        if (tile + per_row >= count) return;
        tile += per_row;
        row -= kWmSubtileRows;
    }
    // Only one tile border is crossed in each direction, so an offset that is still outside after
    // that step is dropped here rather than used as an index.
    if (column < 0 || column >= kWmSubtileColumns || row < 0 || row >= kWmSubtileRows) return;
    WmTile* record = wmTileRecord(tile);
    if (record == nullptr) return;
    WmSubTile& subtile = record->subtiles[row][column];
    // Keeps a visited subtile visited when a later reveal passes over it.
    if (state == kWmStateKnown && subtile.state != kWmStateUnknown) return;
    subtile.state = state;
}

// Spreads the visited state from one subtile by its fill rule. One rule takes the rows above it in
// the same column of the tile; the other takes the columns to its left and the same row of the
// whole tile to the west. The tile must be valid, as its record is used without a test;
// wmRevealAround makes sure of that by finding the centre first.
void apply_fill(int tile, int column, int row) {
    WmTile* record = wmTileRecord(tile);
    const int fill = record->subtiles[row][column].fill;
    if (fill == kWmFillS) {
        for (int r = 0; r < row; ++r) record->subtiles[r][column].state = kWmStateVisited;
    } else if (fill == kWmFillW) {
        for (int c = 0; c < column; ++c) record->subtiles[row][c].state = kWmStateVisited;
        // In the first tile of a row, tile - 1 would belong to the far end of the row above.
        if (tile % wmTilesPerRow() != 0) {
            WmTile* west = wmTileRecord(tile - 1);
            for (WmSubTile& subtile : west->subtiles[row]) subtile.state = kWmStateVisited;
        }
    }
}

}  // namespace

// ---------------------------------------------------------------- areas

int wmAreaIsKnown(int area) {
    const WmArea* record = wmAreaRecord(area);
    if (record == nullptr) return 0;
    return record->known_state != kWmStateUnknown && record->start_state == 1 ? 1 : 0;
}

bool wmAreaSetKnownState(int area, int state) {
    WmArea* record = wmAreaRecord(area);
    if (record == nullptr || state < kWmStateUnknown || state > kWmStateVisited) return false;
    // Clears the fog before the requested state is adjusted, so even a visit that ends up as known
    // reveals the surroundings. Setting an area back to unknown leaves the fog as it is.
    if (record->start_state == 1 && state != kWmStateUnknown) {
        wmRevealAround(record->x, record->y, wmRevealRadius());
    }
    // An unknown area has to become known before it can become visited, so two calls with state 2
    // take it from 0 to 1 and then to 2.
    if (state == kWmStateVisited && record->known_state == kWmStateUnknown) {
        state = kWmStateKnown;
    }
    if (state == kWmStateKnown) {
        // For a switched-on area the reveal above has already made this subtile visited. The step
        // therefore matters for a switched-off area, whose own subtile becomes known without its
        // neighbours.
        WmSubTile* subtile = wmSubTileAt(record->x, record->y, nullptr, nullptr, nullptr);
        if (subtile != nullptr && subtile->state != kWmStateVisited) subtile->state = kWmStateKnown;
    }
    record->known_state = state;
    return true;
}

bool wmAreaSetStartState(int area, int value, int force) {
    WmArea* record = wmAreaRecord(area);
    if (record == nullptr) return false;
    // The lock holds back ordinary changes; a nonzero force overrides it. The value itself is
    // stored unchecked, and the queries here treat only 1 as switched on.
    if (record->lock_state == 1 && force == 0) return false;
    record->start_state = value;
    return true;
}

int wmAreaKnownState(int area) {
    const WmArea* record = wmAreaRecord(area);
    if (record == nullptr || record->start_state != 1) return 0;
    return record->known_state;
}

int wmAreaSetPos(int area, int x, int y) {
    WmArea* record = wmAreaRecord(area);
    if (record == nullptr) return -1;
    // Valid points run from 0 to width - 1 and height - 1. Moving an area changes neither the fog
    // nor the player's marker.
    if (x < 0 || x >= wmWorldWidth() || y < 0 || y >= wmWorldHeight()) return -1;
    record->x = x;
    record->y = y;
    return 0;
}

int wmGetAreaName(int area, char* name) {
    if (name == nullptr) return -1;
    // Emptied first, so that the caller has a valid string on each failure after this point.
    name[0] = '\0';
    const char* text = wmAreaRecord(area) != nullptr ? map_area_message(area) : nullptr;
    if (text == nullptr) return -1;
    std::snprintf(name, kWmMapNameSize, "%s", text);
    return 0;
}

int wmFindAreaByMap(int map, int* area) {
    int found = 0;
    const bool known = area_of_map(map, &found, nullptr) != nullptr;
    if (area != nullptr) *area = known ? found : 0;
    return known ? 0 : -1;
}

int wmCircleSize(int size, int* width, int* height) {
    *width = 0;
    *height = 0;
    if (size < 0 || size > 2) return -1;
    // A failed read leaves the cached width at 0, so the next call tries the art again.
    if (circle_width[size] == 0) {
        CacheEntry* handle = nullptr;
        int w = 0;
        int h = 0;
        const Fid fid = art_fid_make(kArtInterface, kCircleArts[size], 0, 0, 0);
        if (art_lock_first_frame(fid, &handle, &w, &h) == nullptr) return -1;
        // Only the dimensions are needed and they are already copied, so the art is released at
        // once.
        art_unlock_handle(handle);
        circle_width[size] = w;
        circle_height[size] = h;
    }
    *width = circle_width[size];
    *height = circle_height[size];
    return 0;
}

int wmFindAreaByPos(int x, int y, int* area) {
    // The tested point lies 22 to the right of and 21 below the given position.
    const int px = x + 22;
    const int py = y + 21;
    for (int a = 0; a < wmAreaCount(); ++a) {
        const WmArea* record = wmAreaRecord(a);
        if (record->start_state != 1) continue;
        int width = 0;
        int height = 0;
        // The result is not checked: when the art cannot be read the size is 0 x 0 and only the
        // area's exact point matches.
        wmCircleSize(record->size, &width, &height);
        // The test uses the circle's bounding box with both edges included. An area at x 100 with
        // a width of 25 accepts px 100 to 125, which is x 78 to 103.
        if (px >= record->x && px <= record->x + width && py >= record->y &&
            py <= record->y + height) {
            if (area != nullptr) *area = a;
            return 0;
        }
    }
    if (area != nullptr) *area = -1;
    return -1;
}

int wmMapIsKnown(int map) {
    WmAreaEntrance* entrance = nullptr;
    if (area_of_map(map, nullptr, &entrance) == nullptr) return 0;
    return entrance->state == 1 ? 1 : 0;
}

int wmMapSetEntranceState(int map, int elevation, int state) {
    if (wmMapRecord(map) == nullptr || !wmMapIsSaveable(map)) return -1;
    WmArea* area = area_of_map(map, nullptr, nullptr);
    if (area == nullptr) return -1;
    for (int e = 0; e < area->entrance_count; ++e) {
        WmAreaEntrance& entrance = area->entrances[e];
        if (entrance.map != map) continue;
        // Either side can be the wildcard -1. The loop stops at the first match, so with elevation
        // -1 only one entrance of the map changes.
        if (elevation == -1 || entrance.elevation == -1 || entrance.elevation == elevation) {
            entrance.state = state;
            return 0;
        }
    }
    return -1;
}

int wmMapMarkAreaVisited(int map) {
    if (wmMapRecord(map) == nullptr) return -1;
    int area = 0;
    if (area_of_map(map, &area, nullptr) == nullptr) return -1;
    // A map whose state is not kept still counts as success but leaves its area alone.
    if (wmMapIsSaveable(map)) wmAreaSetKnownState(area, kWmStateVisited);
    return 0;
}

void wmAreaSwapOnLoad() {
    if (wmState()->area != kSwapFrom) return;
    if (WmArea* from = wmAreaRecord(kSwapFrom); from != nullptr) from->start_state = 0;
    if (WmArea* to = wmAreaRecord(kSwapTo); to != nullptr) {
        // Must come before the call below, which reveals the surroundings only of a switched-on
        // area.
        to->start_state = 1;
        wmAreaSetKnownState(kSwapTo, kWmStateVisited);
    }
}

int wmJumpToArea(int area) {
    const WmArea* record = wmAreaRecord(area);
    if (record == nullptr) return -1;
    WmWorldState* state = wmState();
    state->area = area;
    state->x = record->x;
    state->y = record->y;
    // Ends any walk in progress along with the jump, so that the old destination and remaining
    // steps do not carry over to the new position.
    state->dest_x = 0;
    state->dest_y = 0;
    state->walking = false;
    state->steps_left = 0;
    return 0;
}

int wmGetCurrentArea(int* area) {
    if (area == nullptr) return -1;
    *area = wmState()->area;
    return 0;
}

int wmGetPos(int* x, int* y) {
    if (x == nullptr || y == nullptr) return -1;
    *x = wmState()->x;
    *y = wmState()->y;
    return 0;
}

// ---------------------------------------------------------------- map music and sounds

int wmSetMapMusic(int map, const char* name) {
    WmMap* record = wmMapRecord(map);
    if (record == nullptr || name == nullptr) return -1;
    debug_printf("\nwmSetMapMusic: %d, %s", map, name);
    std::snprintf(record->music, kWmMapNameSize, "%s", name);
    // The new name is already in the record, and wmMapMusicStart reads it from there. Its result
    // is ignored, so a track that fails to start does not make the call fail.
    if (map == map_header()->number) {
        gsound_background_stop();
        wmMapMusicStart();
    }
    return 0;
}

int wmMapMusicStart() {
    const WmMap* map = current_map();
    if (map == nullptr || map->music[0] == '\0' ||
        gsound_background_play_level_music(map->music, kMusicPlayType) == -1) {
        debug_printf("\nWorldMap Error: Couldn't start map Music!");
        return -1;
    }
    return 0;
}

int wmSfxCount() {
    const WmMap* map = current_map();
    return map != nullptr ? map->ambient_count : -1;
}

int wmSfxName(int n, const char** name) {
    const WmMap* map = current_map();
    if (map == nullptr || name == nullptr || n < 0 || n >= map->ambient_count) return -1;
    *name = map->ambient[n].name;
    const int clock = scr_time_clock();
    // Day runs from 601 to 1799; at 600 and at 1800 the two bird sounds are replaced by crickets.
    // Only the returned name changes, not the map's record.
    if (clock < 601 || clock > 1799) {
        if (std::strcmp(*name, "brdchir1") == 0) {
            *name = "cricket";
        } else if (std::strcmp(*name, "brdchirp") == 0) {
            *name = "cricket1";
        }
    }
    return 0;
}

int wmSfxPickRandom() {
    const WmMap* map = current_map();
    if (map == nullptr || map->ambient_count <= 0) return -1;
    int total = 0;
    // Negative chances count as 0 here and in the loop below, which keeps the total in step with
    // the choice.
    for (int i = 0; i < map->ambient_count; ++i) total += std::max(0, map->ambient[i].chance);
    // Each chance takes its share of the roll. With chances 30 and 70, a roll of 29 picks sound 0,
    // and 30 becomes 0 after the subtraction and picks sound 1. A roll equal to the total picks
    // nothing and gives -1.
    int r = roll_range(0, total);
    for (int i = 0; i < map->ambient_count; ++i) {
        const int chance = std::max(0, map->ambient[i].chance);
        if (chance > r) return i;
        r -= chance;
    }
    return -1;
}

// ---------------------------------------------------------------- the car

int wmCarAddFuel(int amount) {
    WmWorldState* state = wmState();
    // Summed in 64 bits so that a large amount cannot overflow before the limits are applied.
    const int64_t sum = static_cast<int64_t>(state->car_fuel) + amount;
    if (sum > kWmFuelMax) {
        const int rest = kWmFuelMax - state->car_fuel;
        state->car_fuel = kWmFuelMax;
        return rest;
    }
    // A negative amount takes fuel out and stops at empty: 300 with -500 gives 0.
    state->car_fuel = static_cast<int32_t>(std::max<int64_t>(0, sum));
    return 0;
}

int wmCarFuel() {
    return wmState()->car_fuel;
}

int wmCarArea() {
    return wmState()->car_area;
}

bool wmCarIsOutOfGas() {
    return wmState()->car_fuel <= 0;
}

int wmCarEnter() {
    WmWorldState* state = wmState();
    if (state->car_fuel <= 0) {
        if (const char* text = wmMessage(1502); text != nullptr) display_print(text);
        return -1;
    }
    state->in_car = 1;
    const MapTransition transition{-2, 0, 0, 0};
    map_request_transition(&transition);
    // While the player is in the car its own area is taken off the map. The fields are written
    // directly, so a lock on the area does not prevent this.
    if (WmArea* car = wmAreaRecord(kCarArea); car != nullptr) {
        car->start_state = 0;
        car->known_state = kWmStateUnknown;
    }
    return 0;
}

bool wmTbxAvailable() {
    return gmovie_has_been_played(3);
}

bool wmTileFreeAndReachable(int tile) {
    if (obj_dude == nullptr) return false;
    // The blocker test comes first and spares the path search for an occupied tile. A path of
    // length 0 counts as unreachable.
    if (obj_blocker_at_tile(obj_dude, tile, map_elevation) != nullptr) return false;
    return anim_make_path(obj_dude, obj_dude->tile, tile, nullptr, 0) > 0;
}

// ---------------------------------------------------------------- fog

int wmGetSubTileState(int x, int y) {
    const WmSubTile* subtile = wmSubTileAt(x, y, nullptr, nullptr, nullptr);
    return subtile != nullptr ? subtile->state : kWmStateUnknown;
}

void wmRevealAround(int x, int y, int radius) {
    int tile = 0;
    int column = 0;
    int row = 0;
    WmSubTile* centre = wmSubTileAt(x, y, &tile, &column, &row);
    if (centre == nullptr) return;
    // Limits the square to what mark_subtile can reach vertically, as it steps over one tile
    // border only. Radius 1 covers 3 x 3 subtiles and radius 2 covers 5 x 5.
    radius = std::clamp(radius, 0, kWmSubtileRows);
    for (int dr = -radius; dr <= radius; ++dr) {
        for (int dc = -radius; dc <= radius; ++dc) {
            mark_subtile(tile, column, row, dc, dr, kWmStateKnown);
        }
    }
    centre->state = kWmStateVisited;
    apply_fill(tile, column, row);
}

int wmRevealRadius() {
    // Without a player object the plain radius of 1 applies.
    return obj_dude != nullptr && perk_get_rank(obj_dude, kPerkWideHorizon) != 0 ? 2 : 1;
}
