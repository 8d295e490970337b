#include "screens/worldmap_travel.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/dialog.h"
#include "game/display.h"
#include "game/game.h"
#include "game/intface.h"
#include "platform/files/db.h"
#include "platform/memory/debug.h"
#include "platform/memory/memory.h"
#include "game/main.h"
#include "platform/ui/input.h"
#include "platform/ui/mouse.h"
#include "platform/video/color.h"
#include "rules/party_member.h"
#include "rules/item.h"
#include "rules/perk.h"
#include "rules/roll.h"
#include "rules/skill.h"
#include "rules/stat.h"
#include "screens/worldmap_data.h"
#include "screens/worldmap_query.h"
#include "screens/worldmap_save.h"
#include "screens/worldmap_screen.h"
#include "script/scripts.h"
#include "world/art.h"
#include "world/gconfig.h"
#include "world/map.h"
#include "world/message.h"
#include "world/object.h"
#include "world/queue.h"

namespace {

constexpr int kViewWidth = kWmViewWidth;
constexpr int kViewHeight = kWmViewHeight;
constexpr int kStartX = 173;
constexpr int kStartY = 122;

// The area circles' colour (0, 31, 0) and its blend table while held.
int32_t circle_colour = -1;

constexpr int kTicksPerDay = 864000;
constexpr int kSkillOutdoorsman = 17;
constexpr int kPidMotionSensor = 59;
constexpr int kStatLuck = 6;
constexpr int kCarArea = 21;
constexpr int kSpecialMap = 149;
constexpr int kSpecialDay = 35;
constexpr int kMarkerArt = 168;
constexpr uint32_t kCheckInterval = 1500;
constexpr uint32_t kBlinkMs = 200;

// The width and height of frame 0 of an interface art (0 x 0 when missing).
void art_size(int index, int* width, int* height) {
    *width = 0;
    *height = 0;
    CacheEntry* handle = nullptr;
    const Fid fid = art_fid_make(kArtInterface, index, 0, 0, 0);
    if (art_lock_first_frame(fid, &handle, width, height) != nullptr) art_unlock_handle(handle);
}

int difficulty() {
    int value = 1;
    if (!config_get_int(&game_config, "preferences", "game_difficulty", &value)) value = 1;
    return value;
}

int game_days() {
    return scr_time_ticks() / kTicksPerDay;
}

// 0 morning (6:00-11:59), 1 afternoon (12:00-17:59), 2 night.
int day_part() {
    const int hour = scr_time_clock() / 100;
    if (hour >= 6 && hour < 12) return 0;
    if (hour >= 12 && hour < 18) return 1;
    return 2;
}

int player_perk(int perk) {
    return obj_dude != nullptr ? perk_get_rank(obj_dude, perk) : 0;
}

void make_marker_area_current() {
    int area = -1;
    wmFindAreaByPos(wmState()->x, wmState()->y, &area);
    wmState()->area = area;
}

// Loads a map chosen on the screen. In the car the car stays in that map's
// area, or, when the party leaves the car here, in the current area (the
// map's area outside every area). A map that does not load (the data has no
// file for it) leaves the car and the screen as they were and the world's
// music playing: leaving the screen then would strand the party on the
// emptied map it came from. True when the map is loaded.
bool load_map(int map, bool leave_car) {
    WmWorldState* state = wmState();
    const int32_t was_in_car = state->in_car;
    const int32_t was_car_area = state->car_area;
    if (state->in_car != 0) {
        if (leave_car && state->area != -1) {
            state->car_area = state->area;
        } else {
            wmFindAreaByMap(map, &state->car_area);
        }
        if (leave_car) state->in_car = 0;
    }
    if (map_load_by_number(map) == 0) return true;
    debug_printf("\nWorldMap: couldn't load map %d, staying on the world map", map);
    state->in_car = was_in_car;
    state->car_area = was_car_area;
    wmWorldMusicStart();
    return false;
}

// A walk's end: not walking, no destination.
void end_walk(WmWorldState* state) {
    state->walking = false;
    state->dest_x = 0;
    state->dest_y = 0;
}

void stop_walk() {
    WmWorldState* state = wmState();
    state->steps_left = 0;
    end_walk(state);
}

// Moves an area's circle next to the marker (when that lies in the world).
void move_area_to_marker(WmArea* area) {
    int circle_w = 0, circle_h = 0, marker_w = 0, marker_h = 0;
    wmCircleSize(area->size, &circle_w, &circle_h);
    art_size(kMarkerArt, &marker_w, &marker_h);
    const WmWorldState* state = wmState();
    const int x = state->x + circle_w / 2 + marker_w / 2;
    const int y = state->y + circle_h / 2 + marker_h / 2;
    if (x >= 0 && x < wmWorldWidth() && y >= 0 && y < wmWorldHeight()) {
        area->x = x;
        area->y = y;
    }
}

bool term_holds(const WmConditionTerm& term, int group_size) {
    int value = 0;
    switch (term.kind) {
        case kWmCondNone:
            return true;
        case kWmCondRandom:
            return roll_range(0, 100) <= term.argument;
        case kWmCondGlobal:
            value = game_get_global_var(term.argument);
            break;
        case kWmCondCritterCount:
            if (group_size < 0) return true;
            value = group_size;
            break;
        case kWmCondPlayerLevel:
            value = stat_pc_value(PC_STAT_LEVEL);
            break;
        case kWmCondDaysPlayed:
            value = game_days();
            break;
        case kWmCondTimeOfDay:
            value = scr_time_clock() / 100;
            break;
        default:
            return false;
    }
    switch (term.op) {
        case kWmOpEqual:
            return value == term.value;
        case kWmOpNotEqual:
            return value != term.value;
        case kWmOpLess:
            return value < term.value;
        case kWmOpGreater:
            return value > term.value;
        default:
            return false;
    }
}

// The blink of a found encounter: seven icon changes, 200 ms apart, each
// drawn on an open screen. False when a redraw failed.
bool blink(bool special) {
    WmWorldState* state = wmState();
    for (int i = 0; i < 7; ++i) {
        state->icon = (special ? 3 : 1) - state->icon;
        if (wmInterfaceRefresh() == -1) return false;
        const uint32_t start = time_now();
        while (time_elapsed_since(start) < kBlinkMs) input_idle_wait(kBlinkMs);
    }
    return true;
}

// Whether the party sees the encounter coming (and earns experience for it).
bool party_spots_it(const WmTile* tile) {
    int chance = partyMemberBestSkillLevel(kSkillOutdoorsman);
    if (obj_dude != nullptr) {
        Object* sensor = item_find_pid_deep(obj_dude, kPidMotionSensor);
        if (sensor != nullptr && sensor->owner == obj_dude) chance += 20;
    }
    chance = std::min(chance, 95);
    const int modifier = tile != nullptr ? tile->encounter_difficulty : 0;
    debug_printf("\nEncounter Difficulty Mod: %d", modifier);
    chance += modifier;
    if (roll_range(1, 100) >= chance) return false;
    const int experience = 100 - chance;
    if (experience > 0) {
        MessageListItem item;
        const char* format = getmsg(&misc_message_list, &item, 8500);
        char text[256];
        const int length = message_format(text, sizeof text, format, experience);
        if (length >= 110) {
            debug_printf("WorldMap: Error: Rnd Encounter string too long!");
        } else {
            display_print(text);
        }
    }
    debug_printf("WorldMap: Giving Player [%d] Experience For Catching Rnd Encounter!", experience);
    if (experience > 0 && experience < 100) stat_pc_exp_gain(experience);
    return true;
}

bool ask_about_encounter() {
    const WmWorldState* state = wmState();
    const char* title = wmMessage(2999);
    const char* line = wmMessage(3000 + 50 * state->pending_table + state->pending_entry);
    const char* body[] = {line != nullptr ? line : ""};
    const int orange = color_rgb555_to_index((31 << 10) | (18 << 5) | 8);
    return dialog_out(title != nullptr ? title : "", body, 1, 169, 116, orange, nullptr, orange,
                      kDialogYesNo) == 1;
}

}  // namespace

int wmWorldMap_init() {
    wmStateReset();
    if (!wmMessagesLoad()) {
        debug_printf("\nwmWorldMap_init: couldn't load worldmap.msg");
        return -1;
    }
    if (wmConfigInit() == -1) {
        wmWorldMap_exit();
        return -1;
    }
    WmWorldState* state = wmState();
    state->view_max_x = std::max(0, wmWorldWidth() - kViewWidth);
    state->view_max_y = std::max(0, wmWorldHeight() - kViewHeight);
    circle_colour = color_rgb555_to_index(31 << 5);
    if (color_blend_table_acquire(circle_colour) == nullptr) {
        circle_colour = -1;
        wmWorldMap_exit();
        return -1;
    }
    wmRevealAround(kStartX, kStartY, wmRevealRadius());
    wmWorldMapKeepStart();
    return 0;
}

void wmWorldMap_exit() {
    wmConfigExit();
    wmMessagesFree();
    if (circle_colour != -1) {
        color_blend_table_release(circle_colour);
        circle_colour = -1;
    }
    wmWorldMapForgetStart();
    WmWorldState* state = wmState();
    state->view_max_x = 0;
    state->view_max_y = 0;
    wmStateReset();
}

// ---------------------------------------------------------------- travel

void wmStartWalk(int x, int y) {
    WmWorldState* state = wmState();
    state->dest_x = x;
    state->dest_y = y;
    state->area = -1;
    state->walking = true;
    const int dx = std::abs(x - state->x);
    const int dy = std::abs(y - state->y);
    const int sx = x > state->x ? 1 : (x < state->x ? -1 : 0);
    const int sy = y > state->y ? 1 : (y < state->y ? -1 : 0);
    const bool major_y = dx < dy;
    const int major = major_y ? dy : dx;
    const int minor = major_y ? dx : dy;
    state->steps_left = major;
    state->diag_dx = sx;
    state->diag_dy = sy;
    state->straight_dx = major_y ? 0 : sx;
    state->straight_dy = major_y ? sy : 0;
    state->error = 2 * minor - major;
    state->straight_increment = 2 * minor;
    state->diag_increment = 2 * (minor - major);
    if (state->x < state->view_x || state->x >= state->view_x + kViewWidth ||
        state->y < state->view_y || state->y >= state->view_y + kViewHeight) {
        wmCenterView();
    }
}

namespace {

// What the travel steps looked at, kept while the tables stay the same
// (wmConfigGeneration): the subtile under the marker with its 50 x 50 box,
// the world tile of a step's target with its 350 x 300 box and its walk mask,
// and the terrain table. An empty box (size 0) holds nothing.
//
// From them comes the inner box: the marker points from which a step in any
// direction stays inside the kept subtile, when that subtile lies inside the
// kept tile. A step from the inner box needs no box but that one, and it
// takes the terrain's difficulty kept with it while the subtile's terrain
// index stays the same. The fields a step reads come first, in one cache
// line.
struct alignas(64) StepCache {
    uint32_t generation = 0;
    int inner_x0 = 0;
    int inner_y0 = 0;
    unsigned inner_size = 0;
    const WmSubTile* subtile = nullptr;
    // The kept tile's walk mask (null: it blocks nothing). The mask is read
    // when the tile is looked up, and a tile whose mask was tried keeps it
    // (or its lack) until the tables change.
    const unsigned char* mask = nullptr;
    int32_t terrain = -1;     // the kept subtile's terrain index, as last seen
    int32_t difficulty = 1;   // that terrain's difficulty (1 for none)
    int tile_x0 = 0;
    int tile_y0 = 0;
    unsigned tile_width = 0;
    int cell_x0 = 0;
    int cell_y0 = 0;
    unsigned cell_size = 0;
    const WmTerrain* terrains = nullptr;
    unsigned terrain_count = 0;
    const WmTile* tile = nullptr;  // the kept tile (its box is the tile box)
    // The run box of a batch of steps (below), its subtile, that subtile's
    // terrain index when the box was opened and the terrain's difficulty.
    int run_x0 = 0;
    int run_y0 = 0;
    unsigned run_width = 0;
    unsigned run_height = 0;
    const WmSubTile* run_subtile = nullptr;
    int32_t run_terrain = -1;
    int32_t run_difficulty = 1;
};

StepCache step;

// The travel state and the tables' generation counter (both at fixed
// addresses).
WmWorldState* const travel = wmState();
const uint32_t* const generation = wmConfigGenerationCounter();

bool inside_box(int x, int y, int x0, int y0, unsigned width, unsigned height) {
    return static_cast<unsigned>(x) - static_cast<unsigned>(x0) < width &&
           static_cast<unsigned>(y) - static_cast<unsigned>(y0) < height;
}

void check_step_cache() {
    if (step.generation == *generation) return;
    step = StepCache{};
    step.generation = *generation;
    step.terrains = wmTerrainRecord(0);
    step.terrain_count = static_cast<unsigned>(std::max(0, wmTerrainCount()));
}

// Loads a tile's walk mask on first use; false when it has none.
[[gnu::noinline]] bool load_walk_mask(WmTile* tile) {
    if (tile->walk_mask != nullptr) return true;
    if (tile->walk_mask_tried || tile->walk_mask_name[0] == '\0') return false;
    tile->walk_mask_tried = true;
    char path[64];
    std::snprintf(path, sizeof path, "data\\%s.msk", tile->walk_mask_name);
    File* file = db_open(path, "rb");
    if (file == nullptr) return false;
    auto* mask = static_cast<unsigned char*>(internal_malloc(kWmWalkMaskSize));
    if (mask != nullptr &&
        db_read(mask, 1, kWmWalkMaskSize, file) == static_cast<size_t>(kWmWalkMaskSize)) {
        tile->walk_mask = mask;
    } else {
        debug_printf("\nwmWalkMaskBlocks: couldn't read %s", path);
        mem_free(mask);
    }
    db_close(file);
    return tile->walk_mask != nullptr;
}

// Whether a walk mask blocks the point (dx, dy) of its tile.
bool mask_bit(const unsigned char* mask, int dx, int dy) {
    const unsigned b = static_cast<unsigned>(dx) / 8;
    return (mask[static_cast<unsigned>(dy) * 44 + b] & (1u << (b % 4))) != 0;
}

// Keeps the subtile under (x, y), or none outside the world.
void find_subtile(int x, int y) {
    step.subtile = wmSubTileAt(x, y, nullptr, nullptr, nullptr);
    step.cell_size = step.subtile != nullptr ? kWmSubtileSize : 0;
    step.cell_x0 = x / kWmSubtileSize * kWmSubtileSize;
    step.cell_y0 = y / kWmSubtileSize * kWmSubtileSize;
}

// Keeps the world tile under (x, y) with its walk mask (read now when not yet
// tried); false outside the world.
bool find_tile(int x, int y) {
    int index = -1;
    WmTile* tile = wmSubTileAt(x, y, &index, nullptr, nullptr) != nullptr ? wmTileRecord(index)
                                                                          : nullptr;
    step.tile_width = 0;
    step.run_width = 0;  // the run box belongs to the kept tile
    if (tile == nullptr) return false;
    step.tile = tile;
    step.mask = load_walk_mask(tile) ? tile->walk_mask : nullptr;
    step.tile_x0 = x / kWmTileWidth * kWmTileWidth;
    step.tile_y0 = y / kWmTileHeight * kWmTileHeight;
    step.tile_width = kWmTileWidth;
    return true;
}

// A terrain index's difficulty (1 for none).
int terrain_difficulty(int32_t terrain) {
    return static_cast<unsigned>(terrain) < step.terrain_count ? step.terrains[terrain].difficulty
                                                               : 1;
}

// The difficulty of the kept subtile's terrain as it is now (1 for none), kept
// with the terrain index it came from.
int kept_difficulty() {
    const WmSubTile* subtile = step.subtile;
    if (subtile == nullptr) return 1;
    const int32_t terrain = subtile->terrain;
    if (terrain != step.terrain) {
        step.terrain = terrain;
        step.difficulty = terrain_difficulty(terrain);
    }
    return step.difficulty;
}

// Opens the inner box of the kept subtile when it lies inside the kept tile.
void open_inner_box() {
    step.inner_size = 0;
    if (step.cell_size == 0 || step.tile_width == 0) return;
    if (!inside_box(step.cell_x0, step.cell_y0, step.tile_x0, step.tile_y0, step.tile_width,
                    kWmTileHeight) ||
        !inside_box(step.cell_x0 + kWmSubtileSize - 1, step.cell_y0 + kWmSubtileSize - 1,
                    step.tile_x0, step.tile_y0, step.tile_width, kWmTileHeight)) {
        return;
    }
    step.inner_x0 = step.cell_x0 + 1;
    step.inner_y0 = step.cell_y0 + 1;
    step.inner_size = kWmSubtileSize - 2;
}

// A view corner kept within 0 .. the limit (the limit taken as 0 below 0).
int follow(int corner, int limit) {
    corner = corner > limit ? limit : corner;
    return corner < 0 ? 0 : corner;
}

[[gnu::noinline]] void block_walk() {
    stop_walk();
    make_marker_area_current();
}

// Moves the marker by (dx, dy) with the error it reaches; the view follows
// within its limits, and the last step ends the walk. The limits are tested
// by branches, so that a view's corner does not wait on the previous step's
// comparisons.
[[gnu::always_inline]] inline void move_marker(WmWorldState* state, int dx, int dy, int error) {
    state->x += dx;
    state->y += dy;
    state->error = error;
    int view_x = state->view_x + dx;
    int view_y = state->view_y + dy;
    if (view_x < 0 || view_x > state->view_max_x) view_x = follow(view_x, state->view_max_x);
    if (view_y < 0 || view_y > state->view_max_y) view_y = follow(view_y, state->view_max_y);
    state->view_x = view_x;
    state->view_y = view_y;
    if (--state->steps_left == 0) end_walk(state);
}

// One step with the given rank of the Sure Footing perk that looks up whatever
// the kept boxes miss. Every step outside the inner box comes here.
[[gnu::noinline]] void step_looking_up(int rank) {
    WmWorldState* const state = travel;
    const int x = state->x;
    const int y = state->y;
    check_step_cache();
    if (!inside_box(x, y, step.cell_x0, step.cell_y0, step.cell_size, step.cell_size)) {
        find_subtile(x, y);
        open_inner_box();
    }
    const int divisor = std::max(1, kept_difficulty() - rank);
    // 1, 2, 3, 4, then 1 again.
    const int phase = state->speed_phase >= 4 ? 1 : state->speed_phase + 1;
    state->speed_phase = phase;
    // phase / divisor < 1, without the division (divisor is at least 1).
    if (phase < divisor) return;

    const int error = state->error;
    const bool straight = error < 0;
    const int dx = straight ? state->straight_dx : state->diag_dx;
    const int dy = straight ? state->straight_dy : state->diag_dy;
    const int nx = x + dx;
    const int ny = y + dy;
    if (!inside_box(nx, ny, step.tile_x0, step.tile_y0, step.tile_width, kWmTileHeight)) {
        const bool found = find_tile(nx, ny);
        open_inner_box();
        if (!found) return block_walk();
    }
    if (step.mask != nullptr && mask_bit(step.mask, nx - step.tile_x0, ny - step.tile_y0)) {
        return block_walk();
    }
    move_marker(state, dx, dy,
                error + (straight ? state->straight_increment : state->diag_increment));
}

// One step from the inner box of the kept subtile with its terrain unchanged;
// anything else (the tables changed, the marker elsewhere, another terrain, a
// speed phase out of 0..4) hands the whole step to the looking-up kind before
// anything changed.
[[gnu::always_inline]] inline void step_kept(int rank) {
    WmWorldState* const state = travel;
    const int x = state->x;
    const int y = state->y;
    if (step.generation != *generation ||
        !inside_box(x, y, step.inner_x0, step.inner_y0, step.inner_size, step.inner_size) ||
        step.subtile->terrain != step.terrain) {
        return step_looking_up(rank);
    }
    const int old_phase = state->speed_phase;
    if (static_cast<unsigned>(old_phase) > 4) return step_looking_up(rank);
    // 1, 2, 3, 4, then 1 again (0 gives 1 as well).
    const int phase = (old_phase & 3) + 1;
    if (phase < step.difficulty - rank) {
        state->speed_phase = phase;
        return;
    }
    const int error = state->error;
    int dx, dy, increment;
    if (error < 0) {
        dx = state->straight_dx;
        dy = state->straight_dy;
        increment = state->straight_increment;
    } else {
        dx = state->diag_dx;
        dy = state->diag_dy;
        increment = state->diag_increment;
    }
    state->speed_phase = phase;
    if (const unsigned char* mask = step.mask;
        mask != nullptr && mask_bit(mask, x + dx - step.tile_x0, y + dy - step.tile_y0)) {
        return block_walk();
    }
    move_marker(state, dx, dy, error + increment);
}

[[gnu::noinline]] void step_with_player() {
    step_kept(perk_get_rank(obj_dude, kPerkSureFooting));
}

// ---- batches of step calls
//
// Step calls made back to back (a car frame's) have nothing between them that
// could change the travel state or the tables, so a batch keeps the walk's
// terms in locals. It goes by runs. A run starts with the tables unchanged,
// the marker in the run box, the box's subtile with the terrain it had when
// the box was opened, the speed phase in 0..4 and the view within its limits;
// any other call opens the run box anew or is a looking-up step.
//
// The run box holds the points of one subtile of the kept tile that lie a
// pixel or more inside the tile, so that every step's target lies in that
// tile too. A run lasts as many moves as surely start inside the box: a move
// changes x and y by at most one, in the walk's direction. The view follows
// the marker; from within its limits, moving one way, keeping it within them
// move by move is the same as keeping the run's whole move within them.

// Opens the run box around the marker when it lies in the kept tile, a pixel
// or more inside it; false (the box empty) otherwise.
bool open_run_box(const WmWorldState* state) {
    step.run_width = 0;
    const int u = state->x - step.tile_x0;
    const int v = state->y - step.tile_y0;
    if (step.tile_width == 0 || static_cast<unsigned>(u - 1) >= kWmTileWidth - 2 ||
        static_cast<unsigned>(v - 1) >= kWmTileHeight - 2) {
        return false;
    }
    const int column = u / kWmSubtileSize;
    const int row = v / kWmSubtileSize;
    const int left = std::max(column * kWmSubtileSize, 1);
    const int top = std::max(row * kWmSubtileSize, 1);
    const int right = std::min((column + 1) * kWmSubtileSize, kWmTileWidth - 1);
    const int bottom = std::min((row + 1) * kWmSubtileSize, kWmTileHeight - 1);
    step.run_subtile = &step.tile->subtiles[row][column];
    step.run_terrain = step.run_subtile->terrain;
    step.run_difficulty = terrain_difficulty(step.run_terrain);
    step.run_x0 = step.tile_x0 + left;
    step.run_y0 = step.tile_y0 + top;
    step.run_width = static_cast<unsigned>(right - left);
    step.run_height = static_cast<unsigned>(bottom - top);
    return true;
}

[[gnu::always_inline]] inline bool run_fits(const WmWorldState* state) {
    return step.generation == *generation &&
           inside_box(state->x, state->y, step.run_x0, step.run_y0, step.run_width,
                      step.run_height) &&
           step.run_subtile->terrain == step.run_terrain &&
           static_cast<unsigned>(state->speed_phase) <= 4 && state->view_x >= 0 &&
           state->view_x <= state->view_max_x && state->view_y >= 0 &&
           state->view_y <= state->view_max_y;
}

// When no run fits: opens the run box anew if a run can start then, or else
// makes one looking-up step. The new count of calls made.
[[gnu::noinline]] int open_run_or_step(WmWorldState* state, int made, int rank) {
    check_step_cache();
    if (open_run_box(state) && run_fits(state)) return made;
    step_looking_up(rank);
    return made + 1;
}

// The moves of sign `sign` (-1, 0, 1) from p that start inside [low, low + size).
int moves_inside(int p, int sign, int low, unsigned size) {
    if (sign > 0) return low + static_cast<int>(size) - p;
    if (sign < 0) return p - low + 1;
    return kWmTileWidth;
}

// A run of step calls, made + 1 for each, while made < calls. The new count of
// calls made.
[[gnu::always_inline]] inline int kept_run(WmWorldState* state, int made, int calls, int rank) {
    const int x0 = state->x;
    const int y0 = state->y;
    const int tile_x0 = step.tile_x0;
    const int tile_y0 = step.tile_y0;
    // The marker within the tile.
    int u = x0 - tile_x0;
    int v = y0 - tile_y0;
    int error = state->error;
    int phase = state->speed_phase;
    const int straight_dx = state->straight_dx;
    const int straight_dy = state->straight_dy;
    const int straight_increment = state->straight_increment;
    const int diag_dx = state->diag_dx;
    const int diag_dy = state->diag_dy;
    const int diag_increment = state->diag_increment;
    const int divisor = step.run_difficulty - rank;
    const unsigned char* const mask = step.mask;
    const int moves = std::min({state->steps_left,
                                moves_inside(x0, diag_dx, step.run_x0, step.run_width),
                                moves_inside(y0, diag_dy, step.run_y0, step.run_height)});
    int moves_left = moves;
    bool blocked = false;
    do {
        ++made;
        // 1, 2, 3, 4, then 1 again (0 gives 1 as well).
        phase = (phase & 3) + 1;
        if (phase < divisor) continue;
        const bool straight = error < 0;
        const int dx = straight ? straight_dx : diag_dx;
        const int dy = straight ? straight_dy : diag_dy;
        if (mask != nullptr && mask_bit(mask, u + dx, v + dy)) {
            blocked = true;
            break;
        }
        u += dx;
        v += dy;
        error += straight ? straight_increment : diag_increment;
        if (--moves_left == 0) break;
    } while (made < calls);
    const int x = u + tile_x0;
    const int y = v + tile_y0;
    state->x = x;
    state->y = y;
    state->error = error;
    state->speed_phase = phase;
    state->steps_left -= moves - moves_left;
    state->view_x = follow(state->view_x + x - x0, state->view_max_x);
    state->view_y = follow(state->view_y + y - y0, state->view_max_y);
    if (blocked) {
        block_walk();
    } else if (state->steps_left == 0) {
        end_walk(state);
    }
    return made;
}

}  // namespace

bool wmWalkMaskBlocks(int x, int y) {
    int tile_index = -1;
    if (wmSubTileAt(x, y, &tile_index, nullptr, nullptr) == nullptr) return true;
    WmTile* tile = wmTileRecord(tile_index);
    if (!load_walk_mask(tile)) return false;
    return mask_bit(tile->walk_mask, x % kWmTileWidth, y % kWmTileHeight);
}

void wmTravelStep() {
    if (travel->steps_left <= 0) return;
    if (obj_dude != nullptr) return step_with_player();
    step_kept(0);
}

int wmTravelSteps(int calls) {
    WmWorldState* const state = travel;
    if (calls <= 0 || state->steps_left <= 0) return 0;
    const int rank = obj_dude != nullptr ? perk_get_rank(obj_dude, kPerkSureFooting) : 0;
    int made = 0;
    do {
        if (run_fits(state)) {
            made = kept_run(state, made, calls, rank);
        } else {
            made = open_run_or_step(state, made, rank);
        }
    } while (made < calls && state->steps_left > 0);
    return made;
}

int wmCarFrame() {
    int calls = 4;
    if (game_get_global_var(439) != 0) calls += 1;
    if (game_get_global_var(455) != 0) calls += 1;
    if (game_get_global_var(456) != 0) calls += 3;
    wmTravelSteps(calls);

    int cost = game_get_global_var(456) != 0 ? 10 : 100;
    if (game_get_global_var(455) != 0) cost -= cost / 10;
    if (game_get_global_var(453) != 0) cost /= 2;
    WmWorldState* state = wmState();
    state->car_fuel = std::max(0, state->car_fuel - cost);
    if (state->car_fuel > 0) return calls;

    stop_walk();
    state->in_car = 0;
    make_marker_area_current();
    if (state->area == -1) {
        state->car_area = kCarArea;
        if (WmArea* car = wmAreaRecord(kCarArea); car != nullptr) {
            move_area_to_marker(car);
            car->start_state = 1;
            car->known_state = kWmStateKnown;
            state->area = kCarArea;
        }
    } else {
        state->car_area = state->area;
    }
    debug_printf("\nRan outta gas!");
    return calls;
}

// ---------------------------------------------------------------- encounters

bool wmConditionHolds(const WmCondition* condition, int group_size) {
    if (condition == nullptr || condition->count <= 0) return true;
    const int count = std::min(condition->count, kWmConditionTerms);
    bool result = true;
    for (int i = 0; i < count; ++i) {
        result = term_holds(condition->terms[i], group_size);
        if (!result && i < count - 1 && condition->links[i] == kWmLinkAnd) return false;
    }
    return result;
}

int wmPickEncounter() {
    WmWorldState* state = wmState();
    int tile_index = -1;
    const WmSubTile* subtile = wmSubTileAt(state->x, state->y, &tile_index, nullptr, nullptr);
    WmEncTable* table = subtile != nullptr ? wmEncTableRecord(subtile->table) : nullptr;
    if (table == nullptr) return -1;

    int candidates[kWmEncTableEntries];
    int count = 0;
    int total = 0;
    for (int e = 0; e < table->entry_count; ++e) {
        const WmEncEntry& entry = table->entries[e];
        if (entry.counter == 0 || !wmConditionHolds(&entry.condition, -1)) continue;
        candidates[count++] = e;
        total += std::max(0, entry.chance);
    }
    if (count == 0) return -1;

    int n = (obj_dude != nullptr ? stat_value(obj_dude, kStatLuck) : 5) - 5 + roll_range(0, total);
    if (player_perk(kPerkRoadSense) != 0) n += 2;
    if (player_perk(kPerkTrailwise) != 0) n += 1;
    if (player_perk(kPerkWideHorizon) != 0) n += 1;
    const int level = difficulty();
    if (level == 0) n = std::min(total, n + 5);
    if (level == 2) n = std::max(0, n - 5);
    int chosen = candidates[count - 1];
    for (int i = 0; i < count; ++i) {
        const int chance = std::max(0, table->entries[candidates[i]].chance);
        if (chance > n) {
            chosen = candidates[i];
            break;
        }
        n -= chance;
    }

    WmEncEntry& entry = table->entries[chosen];
    int map = entry.map;
    if (map == -1) {
        if (table->map_count > 0) {
            map = table->maps[roll_range(0, table->map_count - 1)];
        } else if (const WmTerrain* terrain = wmTerrainRecord(subtile->terrain);
                   terrain != nullptr && terrain->map_count > 0) {
            map = terrain->maps[roll_range(0, terrain->map_count - 1)];
        }
    }
    if (wmMapRecord(map) == nullptr) return -1;
    state->pending_table = static_cast<int32_t>(table - wmEncTableRecord(0));
    state->pending_entry = chosen;
    state->pending_map = map;
    if (entry.counter > 0) --entry.counter;
    return 0;
}

int wmRndEncounterCheck(uint32_t now) {
    WmWorldState* state = wmState();
    if (time_diff(now, state->last_check_time) < kCheckInterval) return 0;
    state->last_check_time = now;
    if (std::abs(state->x - state->last_check_x) < 3 || std::abs(state->y - state->last_check_y) < 3) {
        return 0;
    }
    int area = -1;
    if (wmFindAreaByPos(state->x, state->y, &area) == 0) return 0;

    if (state->special_done == 0 && game_days() > kSpecialDay) {
        state->pending_map = -1;
        // Done once the party stands on its map: a map that failed to load
        // leaves the meeting to come.
        if (!load_map(kSpecialMap, false)) return 0;
        state->special_done = 1;
        return 1;
    }

    int tile_index = -1;
    const WmSubTile* subtile = wmSubTileAt(state->x, state->y, &tile_index, nullptr, nullptr);
    if (subtile == nullptr) return 0;
    const int part = day_part();
    const int frequency = subtile->frequency[part];
    if (frequency < 0 || frequency >= kWmFrequencies) return 0;
    int chance = wmFrequency(frequency);
    if (chance > 0 && chance < 100) {
        const int level = difficulty();
        if (level == 0) chance -= chance / 15;
        if (level == 2) chance += chance / 15;
    }
    const int roll = roll_range(0, 100);
    if (roll >= chance) return 0;
    if (wmPickEncounter() != 0) return 0;

    state->encounter_shown = 1;
    state->icon = 0;
    const WmEncEntry& entry =
        wmEncTableRecord(state->pending_table)->entries[state->pending_entry];
    const bool special = (entry.flags & kWmEntrySpecial) != 0;
    if (special) {
        state->icon = 2;
        int area_index = -1;
        if (wmFindAreaByMap(state->pending_map, &area_index) == 0) {
            WmArea* moved = wmAreaRecord(area_index);
            move_area_to_marker(moved);
            if (moved->lock_state != 1) moved->start_state = 1;
        }
    }
    if (!blink(special)) return -1;

    if (state->in_car != 0) {
        static const int kCarLowers[] = {40, 30, 0};
        chance -= kCarLowers[part];
    }
    if (roll < chance) {
        if (!party_spots_it(wmTileRecord(tile_index))) {
            state->last_check_x = state->x;
            state->last_check_y = state->y;
            return 1;
        }
    }
    state->last_check_x = state->x;
    state->last_check_y = state->y;
    if (ask_about_encounter()) return 1;
    state->encounter_shown = 0;
    state->pending_map = -1;
    state->pending_table = -1;
    state->pending_entry = -1;
    return 0;
}

// ---------------------------------------------------------------- the travel loop

namespace {

constexpr int kTicksPerFrame = 18000;
// The party heals by time at most once a second of travel.
constexpr uint32_t kHealEveryMs = 1000;
constexpr int kCityCodeFirst = 350;

bool near_marker(int x, int y) {
    return std::abs(x - wmState()->x) < 5 && std::abs(y - wmState()->y) < 5;
}

bool inside_view(int mx, int my) {
    return mx >= kWmViewX && mx <= kWmViewX + kWmViewWidth && my >= kWmViewY &&
           my <= kWmViewY + kWmViewHeight;
}

// The map of the current place: 0 outside every area, the town map's choice
// in a visited area with one, else its first open entrance. -2 when the town
// map failed, -1 when nothing is chosen.
int enter_current_place() {
    WmWorldState* state = wmState();
    WmArea* area = wmAreaRecord(state->area);
    if (area == nullptr) return 0;
    if (area->known_state == kWmStateVisited && area->townmap_art != -1) {
        int map = -1;
        if (wmTownMap(&map) == -1) return -2;
        return map;
    }
    if (area->entrance_count <= 0) return -1;
    int chosen = -1;
    for (int e = 0; e < area->entrance_count && chosen == -1; ++e) {
        if (area->entrances[e].state == 1) chosen = e;
    }
    if (chosen == -1) {
        chosen = 0;
        area->entrances[0].state = 1;
    }
    area->known_state = kWmStateVisited;
    return area->entrances[chosen].map;
}

void scroll_view(int dx, int dy) {
    WmWorldState* state = wmState();
    state->view_x = std::clamp(state->view_x + dx, 0, std::max(0, state->view_max_x));
    state->view_y = std::clamp(state->view_y + dy, 0, std::max(0, state->view_max_y));
    wmInterfaceRefresh();
}

int travel_loop() {
    WmWorldState* state = wmState();
    if (wmInterfaceInit() == -1) {
        wmInterfaceExit();
        return -1;
    }
    wmFindAreaByPos(state->x, state->y, &state->area);
    int result = 0;
    uint32_t last_heal = time_now();
    for (bool done = false; !done;) {
        const int32_t code = input_get_event();
        const uint32_t now = time_now();
        int32_t mx = 0, my = 0;
        mouse_read_position(&mx, &my);
        const int wx = mx + state->view_x - kWmViewX;
        const int wy = my + state->view_y - kWmViewY;
        if (code == 17 || code == 24 || code == 324) game_quit_with_confirm();
        int movie = -1;
        scr_check_timed_movies(&movie, wmInterfaceWindow());
        if (QuitRequest != 0) break;

        // Game time passes only while the party travels: a frame of the
        // walk spends half an hour.
        const bool travelled = state->walking;
        if (state->walking) {
            if (state->in_car != 0) {
                wmCarFrame();
                wmCarAnimate();
            } else {
                wmTravelStep();
            }
            wmInterfaceRefresh();
            if (now - last_heal > kHealEveryMs) {
                last_heal = now;
                if (partyMemberHealByTime(3) != 0) intface_update_hit_points(0);
            }
            wmRevealAround(state->x, state->y, wmRevealRadius());
            if (!state->walking) make_marker_area_current();
            wmInterfaceRefresh();
        }
        if (travelled) {
            scr_time_add_ticks(kTicksPerFrame);
            queue_process();
        }
        wmRefreshInterfaceOverlay(true);
        if (QuitRequest != 0) break;

        if (state->walking && wmRndEncounterCheck(now) == 1) {
            if (state->pending_map == -1 || load_map(state->pending_map, false)) break;
            // The meeting's map did not load: the party walks on.
            state->encounter_shown = 0;
            state->pending_map = -1;
            state->pending_table = -1;
            state->pending_entry = -1;
        }

        const int32_t buttons = mouse_button_flags();
        if ((buttons & kMouseLeftPressed) != 0 && (buttons & kMouseLeftHeld) == 0) {
            if (!inside_view(mx, my)) continue;
            if (!state->walking && near_marker(wx, wy)) {
                state->pressed_on_marker = true;
                wmInterfaceRefresh();
            }
        }
        if ((buttons & kMouseLeftReleased) != 0) {
            if (state->pressed_on_marker) {
                state->pressed_on_marker = false;
                wmInterfaceRefresh();
                if (near_marker(wx, wy)) {
                    const int map = enter_current_place();
                    if (map == -2) {
                        result = -1;
                        break;
                    }
                    if (map == -1) {
                        if (wmAreaRecord(state->area) != nullptr &&
                            wmAreaRecord(state->area)->entrance_count <= 0) {
                            break;
                        }
                        continue;
                    }
                    if (load_map(map, true)) break;
                    continue;
                }
            } else if (inside_view(mx, my)) {
                wmStartWalk(wx, wy);
            }
        }

        if (code == 'T' || code == 't') {
            const WmArea* area = wmAreaRecord(state->area);
            if (!state->walking && area != nullptr && area->known_state == kWmStateVisited &&
                area->townmap_art != -1) {
                int map = -1;
                if (wmTownMap(&map) == -1) {
                    result = -1;
                    break;
                }
                if (map != -1 && load_map(map, false)) break;
            }
        } else if (code == 327) {
            wmCenterView();
        } else if (code == 328) {
            scroll_view(0, -20);
        } else if (code == 331) {
            scroll_view(-20, 0);
        } else if (code == 333) {
            scroll_view(20, 0);
        } else if (code == 336) {
            scroll_view(0, 20);
        } else if (code == 397 || code == 401) {
            wmCityListScrollStart(code == 397 ? -1 : 1);
        } else if (code >= kCityCodeFirst && code < kCityCodeFirst + 7) {
            const int area_index =
                wmCityListArea(code - kCityCodeFirst + wmCityListScroll() / 27);
            const WmArea* area = wmAreaRecord(area_index);
            if (area != nullptr && area->start_state == 1 && area->known_state != kWmStateUnknown &&
                area_index != state->area) {
                wmStartWalk(area->x, area->y);
                state->pressed_on_marker = false;
            }
        }
        wmCityListScrollStep();
        if (code == -1 && !state->walking) input_idle_wait(kInputIdleFrameMs);
    }
    if (wmInterfaceExit() == -1) return -1;
    return result;
}

}  // namespace

int wmWorldMap() {
    return travel_loop();
}

int wmWorldMapRequest() {
    return travel_loop();
}
