// The world map's static model read from "data\city.txt" (the areas and their
// entrances) and "data\worldmap.txt" (frequencies, terrains, encounter tables
// and types, world tiles), on top of the table of maps (screens/worldmap.h),
// and the world map's changeable travel state that the queries, the save block
// and the screen share.
#pragma once

#include <cstdint>

#include "screens/worldmap.h"

constexpr int kWmAreaCount = 49;
constexpr int kWmAreaEntrances = 10;
constexpr int kWmTerrainRandomMaps = 20;
constexpr int kWmEncTableMaps = 6;
constexpr int kWmEncTableEntries = 40;
constexpr int kWmEncGroups = 6;
constexpr int kWmEncCritters = 10;
constexpr int kWmEncItems = 10;
constexpr int kWmConditionTerms = 3;
constexpr int kWmFrequencies = 6;

constexpr int kWmTileWidth = 350;
constexpr int kWmTileHeight = 300;
constexpr int kWmSubtileSize = 50;
constexpr int kWmSubtileColumns = 7;
constexpr int kWmSubtileRows = 6;
constexpr int kWmWalkMaskSize = 13200;  // 300 rows of 44 bytes
constexpr int kWmFuelMax = 80000;

// The perks the world map asks about (numbers in the perk table).
constexpr int kPerkFatPurse = 20;       // purses found on the road hold twice the money
constexpr int kPerkRoadSense = 41;      // better road meetings
constexpr int kPerkSureFooting = 43;    // rough country one step easier per rank
constexpr int kPerkWideHorizon = 45;    // sees farther; better road meetings
constexpr int kPerkTrailwise = 47;      // better road meetings
constexpr int kPerkWaryTraveller = 80;  // road meetings start farther away

// Known / subtile states.
constexpr int kWmStateUnknown = 0;
constexpr int kWmStateKnown = 1;
constexpr int kWmStateVisited = 2;

// Fill rules of a subtile.
enum WmFill : int32_t {
    kWmNoFill,
    kWmFillN,
    kWmFillS,
    kWmFillE,
    kWmFillW,
    kWmFillNW,
    kWmFillNE,
    kWmFillSW,
    kWmFillSE,
};

// Condition terms and operators.
enum WmConditionKind : int32_t {
    kWmCondNone,
    kWmCondGlobal,
    kWmCondCritterCount,
    kWmCondRandom,
    kWmCondPlayerLevel,
    kWmCondDaysPlayed,
    kWmCondTimeOfDay,
};
enum WmConditionOp : int32_t { kWmOpNone, kWmOpEqual, kWmOpNotEqual, kWmOpLess, kWmOpGreater };
enum WmConditionLink : int32_t { kWmLinkNone, kWmLinkAnd, kWmLinkOr };

enum WmFormation : int32_t {
    kWmSurrounding,
    kWmStraightLine,
    kWmDoubleLine,
    kWmWedge,
    kWmCone,
    kWmHuddle,
};

enum WmRelation : int32_t { kWmRelNothing, kWmRelAmbush, kWmRelFighting, kWmRelAnd };

constexpr int32_t kWmEntrySpecial = 0x1;
constexpr int32_t kWmCritterDead = 0x1;

struct WmTerrain {
    char name[kWmMapNameSize];
    int32_t difficulty;
    int32_t map_count;
    int32_t maps[kWmTerrainRandomMaps];
};

struct WmAreaEntrance {
    int32_t state;
    int32_t x;
    int32_t y;
    int32_t map;
    int32_t elevation;
    int32_t tile;
    int32_t orientation;
};

struct WmArea {
    char name[kWmMapNameSize];
    int32_t index;
    int32_t x;
    int32_t y;
    int32_t size;         // 0 small, 1 medium, 2 large
    int32_t start_state;  // 0 off, 1 on
    int32_t lock_state;   // 0 off, 1 on
    int32_t known_state;  // kWmState*
    int32_t townmap_art;        // Fid, -1 none
    int32_t townmap_label_art;  // Fid, -1 none
    int32_t entrance_count;
    WmAreaEntrance entrances[kWmAreaEntrances];
};

struct WmSubTile {
    int32_t terrain;     // terrain index, -1 unmatched
    int32_t fill;        // WmFill
    int32_t frequency[3];  // morning, afternoon, night: 0..5 (-1 unmatched)
    int32_t table;       // encounter table, -1 unmatched
    int32_t state;       // kWmState*
};

struct CacheEntry;

struct WmTile {
    int32_t art;  // Fid of interface art, 350 x 300
    CacheEntry* art_handle;
    unsigned char* art_pixels;
    char walk_mask_name[kWmMapNameSize];
    unsigned char* walk_mask;  // loaded on first use, kWmWalkMaskSize bytes
    bool walk_mask_tried;
    int32_t encounter_difficulty;
    WmSubTile subtiles[kWmSubtileRows][kWmSubtileColumns];
};

struct WmConditionTerm {
    int32_t kind;
    int32_t op;
    int32_t argument;
    int32_t value;
};

struct WmCondition {
    int32_t count;
    WmConditionTerm terms[kWmConditionTerms];
    int32_t links[kWmConditionTerms - 1];
};

struct WmEncGroup {
    int32_t min;
    int32_t max;
    int32_t type;  // EncBaseType index, -1 the player
    int32_t relation;
};

struct WmEncEntry {
    int32_t flags;
    int32_t map;      // -1 picks one at random
    int32_t scenery;  // 0 none .. 3 heavy
    int32_t chance;
    int32_t counter;  // -1 unlimited
    WmCondition condition;
    int32_t group_count;
    WmEncGroup groups[kWmEncGroups];
};

struct WmEncTable {
    char lookup_name[kWmMapNameSize];
    int32_t index;
    int32_t map_count;
    int32_t maps[kWmEncTableMaps];
    int32_t unused;
    int32_t entry_count;
    WmEncEntry entries[kWmEncTableEntries + 1];
};

struct WmEncItem {
    int32_t pid;
    int32_t min;
    int32_t max;
    uint8_t wielded;
};

struct WmEncCritter {
    int32_t reserved;  // -1
    int32_t single;
    int32_t ratio;
    int32_t pid;  // -1 none
    int32_t flags;
    int32_t distance;
    int32_t tile;  // -1 none
    int32_t item_count;
    WmEncItem items[kWmEncItems];
    int32_t team;    // -1 keep
    int32_t script;  // scripts-list index + 1, -1 none
    WmCondition condition;
};

struct EncBaseType {
    char name[kWmMapNameSize];
    int32_t formation;
    int32_t spacing;
    int32_t distance;
    int32_t critter_count;
    WmEncCritter critters[kWmEncCritters];
};

// The travel state; the fields up to car_fuel are saved with the game.
struct WmWorldState {
    int32_t special_done;
    int32_t area;
    int32_t x;
    int32_t y;
    int32_t encounter_shown;
    int32_t pending_map;
    int32_t pending_table;
    int32_t pending_entry;
    int32_t in_car;
    int32_t car_area;
    int32_t car_fuel;
    // Not saved.
    int32_t dest_x;
    int32_t dest_y;
    bool walking;
    int32_t diag_dx;
    int32_t diag_dy;
    int32_t straight_dx;
    int32_t straight_dy;
    int32_t diag_increment;
    int32_t straight_increment;
    int32_t error;
    int32_t steps_left;
    int32_t speed_phase;
    WmSubTile* subtile;
    uint32_t last_check_time;
    int32_t last_check_x;
    int32_t last_check_y;
    bool pressed_on_marker;
    int32_t icon;
    int32_t view_x;
    int32_t view_y;
    int32_t view_max_x;
    int32_t view_max_y;
};

// Reads the three tables: maps (wmMapInit), areas (wmAreaInit), then the rest
// of "data\worldmap.txt". 0; -1 when wmAreaInit fails, the configuration
// cannot be made or [Tile Data] has no "num_horizontal_tiles" (also below 1);
// a bad area, tile or encounter table ends the program (exit code 1); a tile
// is bad also when a subtile names a terrain, fill or encounter table that
// is not known.
int wmConfigInit();
// Reads "data\city.txt" after the maps: 0; -1 when the maps fail or an
// entrance item is bad; a bad area or a count other than 49 ends the program.
int wmAreaInit();
// Reads [Encounter: NAME] into a new encounter type: 0 and its index, -1 when
// the section has no "type_00".
int wmReadEncBaseType(const char* name, int* index);
// Frees every table (tiles with their masks) and zeroes the counts.
void wmConfigExit();

// The loading of wmConfigInit without ending the program: -2 where
// wmConfigInit would end it (the fuzz target and the tests use it).
int wmConfigRead();

// A number that changes whenever the tables are read or freed: a caller may
// keep record pointers while it stays the same.
uint32_t wmConfigGeneration();
// Where that number lives (a fixed address), for a caller that checks it on
// every travel step.
const uint32_t* wmConfigGenerationCounter();

// The frequency percentages: none, rare, uncommon, common, frequent, forced.
int wmFrequency(int index);

int wmTerrainCount();
const WmTerrain* wmTerrainRecord(int terrain);
int wmAreaCount();
// Null outside 0..count-1.
WmArea* wmAreaRecord(int area);
int wmTileCount();
int wmTilesPerRow();
WmTile* wmTileRecord(int tile);
int wmEncTableCount();
WmEncTable* wmEncTableRecord(int table);
int wmEncTypeCount();
const EncBaseType* wmEncTypeRecord(int type);

// World size in pixels (0 without tiles).
int wmWorldWidth();
int wmWorldHeight();
// The subtile under a world point: its tile, column and row; null (and -1s)
// outside the world.
WmSubTile* wmSubTileAt(int x, int y, int* tile, int* column, int* row);

// "worldmap.msg": loaded by the world-map start-up, freed at exit. The text
// of a message, or null when it is absent or the list is not loaded.
bool wmMessagesLoad();
void wmMessagesFree();
const char* wmMessage(int number);

// The travel state.
WmWorldState* wmState();
// Puts the travel state to its start values.
void wmStateReset();
