// The world view of the map module: the map window and the square arrays, the
// start-up, reset and exit of everything drawn in that window, the map screen
// shown around each game, and the names of maps, elevations and areas from
// "map.msg".
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "game/game.h"
#include "game/gmouse.h"
#include "game/intface.h"
#include "platform/files/os_path.h"
#include "platform/memory/debug.h"
#include "platform/ui/input.h"
#include "platform/ui/window.h"
#include "platform/ui/window_manager.h"
#include "screens/worldmap.h"
#include "screens/worldmap_query.h"
#include "world/art.h"
#include "world/cycle.h"
#include "world/gconfig.h"
#include "world/map.h"
#include "world/map_internal.h"
#include "world/message.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/tile.h"

namespace {

// Each map has three consecutive messages, one per elevation: map 4, elevation 2 is message 200 +
// 12 + 2 = 214. Areas have one each, so area 3 is message 1503.
constexpr int kElevationMessageBase = 200;
constexpr int kAreaMessageBase = 1500;

// The squares of the three elevations, one floor and roof word each.
int32_t squares[kElevationCount][kSquareGridSize];

// Both are filled by iso_init from the map window; the tile and object modules are handed this
// same buffer to draw in.
uint8_t* window_buffer = nullptr;
Rect window_rect{0, 0, 0, 0};

MessageList map_messages{};
// True from a successful load in map_screen_start until map_screen_stop. map_message relies on it
// and answers null outside that span.
bool messages_loaded = false;

int player_tile() {
    return obj_dude != nullptr ? obj_dude->tile : -1;
}

bool scroll_blocker_at(int tile, int elevation) {
    // The object module answers 0 when the tile holds a blocker.
    return obj_tile_has_scroll_blocker(tile, elevation) == 0;
}

int current_elevation() {
    return map_elevation;
}

// The comparison ignores case. A missing setting counts as the game, not the mapper.
bool is_mapper() {
    char* executable = nullptr;
    return config_get_string(&game_config, "system", "executable", &executable) &&
           executable != nullptr && strcasecmp(executable, "mapper") == 0;
}

// The folder that holds the saved states of maps ("DATA" without the key).
std::string patches_folder() {
    char* folder = nullptr;
    // A missing key, a null value and an empty string all lead to "DATA".
    if (!config_get_string(&game_config, "system", "master_patches", &folder) || folder == nullptr ||
        *folder == '\0') {
        return "DATA";
    }
    return folder;
}

// The text of a message of map.msg, null when there is none.
const char* map_message(int number) {
    if (!messages_loaded) return nullptr;
    MessageListItem item;
    item.number = number;
    if (!message_search(&map_messages, &item)) return nullptr;
    return item.text;
}


// The area one of whose entrances leads to the map, -1 when none.
int area_of(int32_t map) {
    int area = -1;
    if (wmFindAreaByMap(map, &area) != 0) return -1;
    return area;
}

}  // namespace

// ---------------------------------------------------------------- the world view

int iso_init() {
    tile_scroll_limit_off();
    tile_scroll_blocking_off();
    // The three rows are listed by hand. Raising kElevationCount without adding to this list would
    // leave null pointers at its end.
    int32_t* elevations[kElevationCount] = {squares[0], squares[1], squares[2]};

    // Created hidden; map_screen_start shows it and map_screen_stop hides it again.
    map_window = win_add(0, 0, kMapWindowWidth, kMapWindowHeight, kWindowBackgroundColour,
                         kWindowDontMoveTop | kWindowHidden);
    if (map_window == -1) {
        debug_printf("win_add failed in iso_init\n");
        return -1;
    }
    window_buffer = win_get_buf(map_window);
    if (window_buffer == nullptr) {
        debug_printf("win_get_buf failed in iso_init\n");
        return -1;
    }
    if (win_get_rect(map_window, &window_rect) != 0) {
        debug_printf("win_get_rect failed in iso_init\n");
        return -1;
    }

    if (art_init() != 0) {
        debug_printf("art_init failed in iso_init\n");
        return -1;
    }
    debug_printf(">art_init\t\t");

    // The corners of the rectangle are inclusive, hence the + 1: x from 0 to 639 is a width of
    // 640.
    const int width = window_rect.x1 - window_rect.x0 + 1;
    const int height = window_rect.y1 - window_rect.y0 + 1;
    TileWorldProcs procs;
    procs.player_tile = player_tile;
    procs.scroll_blocker_at = scroll_blocker_at;
    procs.current_elevation = current_elevation;
    if (tile_init(elevations, kSquareGridWidth, kSquareGridHeight, kTileGridWidth, kTileGridHeight,
                  window_buffer, width, height, width, map_window_blit, &procs) != 0) {
        debug_printf("tile_init failed in iso_init\n");
        return -1;
    }
    debug_printf(">tile_init\t\t");

    if (obj_init(window_buffer, width, height, width) != 0) {
        debug_printf("obj_init failed in iso_init\n");
        return -1;
    }
    debug_printf(">obj_init\t\t");

    cycle_init();
    debug_printf(">cycle_init\t\t");

    tile_scroll_blocking_on();
    tile_scroll_limit_on();

    if (intface_init() != 0) {
        debug_printf("intface_init failed in iso_init\n");
        return -1;
    }
    debug_printf(">intface_init\t\t");

    // Makes sure the folder for saved map states exists, "DATA\MAPS" when no patches folder is
    // configured.
    os_path_make_folders((patches_folder() + "\\MAPS").c_str());
    map_clear_arrival();
    return 0;
}

// Closes the modules in the reverse of the order in which iso_init started them, then releases the
// map variables.
void iso_shutdown() {
    intface_exit();
    cycle_exit();
    obj_exit();
    art_exit();
    map_free_vars();
}

// Empties the modules for another game without closing them, so the window, its buffer and the
// loaded art stay in use.
void iso_new_game_reset() {
    map_free_vars();
    obj_reset();
    cycle_reset();
    intface_reset();
    map_clear_arrival();
}

// Failing to load the messages does not stop the screen from opening; names looked up later simply
// come back as null or as the error text.
void map_screen_start() {
    map_choose_scroll_refresh(is_mapper());

    if (!message_init(&map_messages)) {
        debug_printf("\nError initing map_msg_file!");
    } else {
        char path[64];
        std::snprintf(path, sizeof path, "%smap.msg", "game\\");
        messages_loaded = message_load(&map_messages, path);
        if (!messages_loaded) debug_printf("\nError loading map_msg_file!");
    }

    // The map is emptied and redrawn before the window appears at the end, so nothing from an
    // earlier game is shown.
    map_clear_to_empty();
    task_add(gmouse_bk_process);
    gmouse_disable(0);
    if (map_window != -1) win_show_and_raise(map_window);
}

void map_screen_stop() {
    if (map_window != -1) win_set_hidden(map_window);
    gmouse_set_cursor(kCursorArrow);
    task_remove(gmouse_bk_process);
    // Reset before the list is released, so that later lookups do not search it.
    messages_loaded = false;
    if (!message_exit(&map_messages)) debug_printf("\nError exiting map_msg_file!");
}

// ---------------------------------------------------------------- texts and areas

char* map_elevation_name(int32_t map, int32_t elevation) {
    // The range check matters because the message number is computed: elevation 3 of map 0 would
    // otherwise give the text of map 1, elevation 0.
    if (map < 0 || map >= wmMapCount() || elevation < 0 || elevation >= kElevationCount) {
        return nullptr;
    }
    return const_cast<char*>(map_message(kElevationMessageBase + 3 * map + elevation));
}

const char* map_area_message(int32_t area) {
    if (area < 0) return nullptr;
    return map_message(kAreaMessageBase + area);
}

int32_t map_current_number() {
    return map_header()->number;
}

// Does not return null: a map without an area, or an area without a message, gives the error text.
// The name comes from map.msg, while map_area_name_to_buf asks the world map.
char* map_area_name(int32_t map) {
    static char error_text[] = "ERROR! F2";
    const int area = area_of(map);
    if (area == -1) return error_text;
    const char* text = map_message(kAreaMessageBase + area);
    return text != nullptr ? const_cast<char*>(text) : error_text;
}

char* map_area_name_to_buf(int32_t map) {
    // One buffer serves every call, so the next call overwrites the name. A caller that needs two
    // names must copy the first.
    static char buffer[kWmMapNameSize];
    buffer[0] = '\0';
    const int area = area_of(map);
    // Emptied again on failure, in case something was written before the call gave up.
    if (area != -1 && wmGetAreaName(area, buffer) != 0) buffer[0] = '\0';
    return buffer;
}

int32_t map_current_area() {
    return area_of(map_current_number());
}

int32_t map_common_area(int32_t a, int32_t b) {
    const int area = area_of(a);
    // The test for -1 keeps two maps that both lack an area from counting as sharing one.
    if (area == -1 || area != area_of(b)) return -1;
    return area;
}

// Both numbers are checked against the map count before being used for lookups. A map paired with
// itself passes if it is saveable and has an area.
bool map_pair_saved_same_area(int32_t a, int32_t b) {
    const int count = wmMapCount();
    if (a < 0 || a >= count || b < 0 || b >= count) return false;
    if (!wmMapIsSaveable(a) || !wmMapIsSaveable(b)) return false;
    return map_common_area(a, b) != -1;
}

