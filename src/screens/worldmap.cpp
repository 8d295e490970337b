/*
 * Keeps the table of map records in one vector, filled from the numbered sections of the maps
 * file, and answers lookups by index, by name and by flag. wmMapRead empties the table and hands
 * each section to read_map on top of default values; wmMapInit adds the exit on a fatal result.
 * Reading stops at the first absent section number, so a record's index equals its section number.
 * The flag queries go through flags_of, so an index outside the table gets the default flags.
 * Pointers from wmMapRecord point into the vector and end with the next read or wmMapExit.
 */
#include "screens/worldmap.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/files/config.h"
#include "platform/files/os_path.h"
#include "platform/memory/debug.h"
#include "world/map.h"
#include "world/object.h"
#include "world/tile.h"
#include "world/str_parse.h"

namespace {

constexpr const char* kMapsFile = "data\\maps.txt";

std::vector<WmMap> maps;

// Cuts the text to 39 characters plus the terminator; out must have room for kWmMapNameSize bytes.
void copy_name(char* out, const char* text) {
    std::snprintf(out, kWmMapNameSize, "%s", text);
}

void lower(char* text) {
    for (char* p = text; *p != '\0'; ++p) *p = os_path_fold(*p);
}

// The default flags 63 have all six low bits set (1, 2, 4 and the rest bits 8, 16, 32), so a key
// absent from the section counts as "yes" and only a "no" changes anything.
WmMap default_map() {
    WmMap map{};
    map.reserved[0] = -1;
    map.reserved[1] = -1;
    map.flags = kWmMapDefaultFlags;
    for (WmStartPoint& point : map.start_points) point = {0, -1, -1};
    return map;
}

// One "no"/"yes" item into a flag; -1 for any other word.
int parse_flag(char** cursor, WmMap* map, uint32_t flag) {
    static const char* const kNoYes[] = {"no", "yes"};
    int value = 0;
    // The cursor belongs to the caller, so repeated calls can take successive words of one value,
    // as can_rest_here needs.
    if (strParseStrFromList(cursor, &value, kNoYes, 2) == -1) return -1;
    if (value == 1) {
        map->flags |= flag;
    } else {
        map->flags &= ~flag;
    }
    return 0;
}

// A random start point: "elev" and "tile_num" items in any order, either
// missing taking its default (elevation 0, tile -1). false when an item is
// neither or the point is not on the map's grid.
bool read_start_point(char* text, WmStartPoint* point) {
    char* cursor = text;
    for (;;) {
        while (*cursor == ' ' || *cursor == '\t' || *cursor == ',') ++cursor;
        if (*cursor == '\0') break;
        if (strParseKeyValue(&cursor, "elev", &point->elevation, ":") == 0) continue;
        if (strParseKeyValue(&cursor, "tile_num", &point->tile, ":") == 0) continue;
        return false;
    }
    // The default tile -1 fails this test, so "elev:1" alone is refused, while a valid "tile_num"
    // alone gives a point on elevation 0.
    return point->elevation >= 0 && point->elevation < kElevationCount && point->tile >= 0 &&
           point->tile < kObjTileCount;
}

int read_map(Config* config, const char* section, WmMap* map) {
    char* text = nullptr;
    // The one required key here. Its result -2 differs from the -1 of a malformed value because
    // wmMapInit ends the program only for -2.
    if (!config_get_string(config, section, "map_name", &text)) {
        debug_printf("\nwmConfigInit::Error loading maps!");
        return -2;
    }
    copy_name(map->map_name, text);
    lower(map->map_name);

    if (config_get_string(config, section, "music", &text)) copy_name(map->music, text);

    if (config_get_string(config, section, "ambient_sfx", &text)) {
        char* cursor = text;
        while (cursor != nullptr && *cursor != '\0') {
            // Tested before the slot is used: a sound beyond the sixth is logged and the rest of
            // the list dropped, but the map still loads.
            if (map->ambient_count == kWmMapAmbientSounds) {
                debug_printf(
                    "\nwmMapInit::Error reading ambient sfx.  Too many!  Str: %s, MapIdx: %d",
                    map->map_name, static_cast<int>(maps.size()));
                break;
            }
            WmAmbientSound& sound = map->ambient[map->ambient_count];
            if (strParseNameAndInt(&cursor, sound.name, kWmMapNameSize, &sound.chance, ":") == -1) {
                return -1;
            }
            ++map->ambient_count;
        }
    }

    static const struct {
        const char* key;
        uint32_t flag;
    } kFlags[] = {{"saved", kWmMapSaved},
                  {"dead_bodies_age", kWmMapDeadBodiesAge},
                  {"tbxbody_active", kWmMapTbxBodyActive}};
    for (const auto& entry : kFlags) {
        if (!config_get_string(config, section, entry.key, &text)) continue;
        char* cursor = text;
        if (parse_flag(&cursor, map, entry.flag) == -1) return -1;
    }
    if (config_get_string(config, section, "can_rest_here", &text)) {
        char* cursor = text;
        // Takes three words, one per elevation, and shifts the base bit along: 0x8 << 0 is 8, << 1
        // is 16, << 2 is 32. Fewer than three valid words fail the load.
        for (int elevation = 0; elevation < 3; ++elevation) {
            if (parse_flag(&cursor, map, kWmMapCanRestElevation0 << elevation) == -1) return -1;
        }
    }

    // n counts keys while start_point_count counts stored points. If point 0 is skipped and point
    // 1 is good, point 1 lands in slot 0, so the array has no holes. The first absent key ends the
    // list.
    for (int n = 0; map->start_point_count < kWmMapStartPoints; ++n) {
        char key[40];
        std::snprintf(key, sizeof key, "random_start_point_%1d", n);
        if (!config_get_string(config, section, key, &text)) break;
        WmStartPoint point = {0, -1, -1};
        if (!read_start_point(text, &point)) {
            debug_printf("\nwmMapInit: %s of map %d skipped: no usable elev and tile_num: %s", key,
                         static_cast<int>(maps.size()), text);
            continue;
        }
        map->start_points[map->start_point_count++] = point;
    }
    return 0;
}

uint32_t flags_of(int map) {
    const WmMap* record = wmMapRecord(map);
    // A map the table does not describe has the default flags.
    return record != nullptr ? record->flags : kWmMapDefaultFlags;
}

}  // namespace

int wmMapInit() {
    const int result = wmMapRead();
    if (result == -2) std::exit(1);
    return result;
}

int wmMapRead() {
    // Cleared first, so a failure leaves no old records behind. A maps file that cannot be loaded
    // gives an empty table and still returns 0.
    maps.clear();
    Config config;
    if (!config_init(&config)) return -1;
    int result = 0;
    if (config_load(&config, kMapsFile, true)) {
        for (int n = 0;; ++n) {
            char section[40];
            std::snprintf(section, sizeof section, "Map %03d", n);
            char* lookup = nullptr;
            if (!config_get_string(&config, section, "lookup_name", &lookup)) break;
            WmMap map = default_map();
            copy_name(map.lookup_name, lookup);
            result = read_map(&config, section, &map);
            // Leaves the loop instead of returning so that config_exit still runs. The failing map
            // is not added; the maps before it stay in the table.
            if (result != 0) break;
            maps.push_back(map);
        }
    }
    config_exit(&config);
    return result;
}

void wmMapExit() {
    maps.clear();
    // clear keeps the vector's capacity, so this asks for the memory itself to be given back.
    maps.shrink_to_fit();
}

int wmMapCount() {
    return static_cast<int>(maps.size());
}

WmMap* wmMapRecord(int map) {
    if (map < 0 || map >= wmMapCount()) return nullptr;
    return &maps[static_cast<size_t>(map)];
}

int wmMapFileName(int map, char* buffer, int size) {
    if (buffer == nullptr || size <= 0) return -1;
    buffer[0] = '\0';
    const WmMap* record = wmMapRecord(map);
    if (record == nullptr) return -1;
    // snprintf returns the length the whole name needs. "abc.MAP" is 7 characters and needs a size
    // of 8; with 7 the name would be cut, so the buffer is emptied and the call fails.
    if (std::snprintf(buffer, static_cast<size_t>(size), "%s.MAP", record->map_name) >= size) {
        buffer[0] = '\0';
        return -1;
    }
    return 0;
}

int wmMapIndexByName(const char* name) {
    if (name == nullptr) return -1;
    const char* dot = std::strchr(name, '.');
    const size_t length = dot != nullptr ? static_cast<size_t>(dot - name) : std::strlen(name);
    for (size_t i = 0; i < maps.size(); ++i) {
        const char* candidate = maps[i].map_name;
        // Lengths are compared first, so "ab.map" cannot match a map named "abc" by its prefix.
        // With duplicate names the lowest index wins.
        if (std::strlen(candidate) != length) continue;
        bool same = true;
        for (size_t k = 0; k < length && same; ++k) {
            same = os_path_fold(candidate[k]) == os_path_fold(name[k]);
        }
        if (same) return static_cast<int>(i);
    }
    return -1;
}

bool wmCurMapIsSaveable() {
    return (flags_of(map_header()->number) & kWmMapSaved) != 0;
}

bool wmMapIsSaveable(int map) {
    return (flags_of(map) & kWmMapSaved) != 0;
}

bool wmMapDeadBodiesAge() {
    return (flags_of(map_header()->number) & kWmMapDeadBodiesAge) != 0;
}

bool wmMapCanRestHere(int elevation) {
    // Keeps the shift inside the three rest bits; elevation 3 would test 0x40, which is none of
    // them.
    if (elevation < 0 || elevation > 2) return false;
    return (flags_of(map_header()->number) & (kWmMapCanRestElevation0 << elevation)) != 0;
}
