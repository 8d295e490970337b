// The world map's table of maps ("data\maps.txt"): every map the game knows,
// its file name, music, ambient sounds, flags and random start points, and the
// queries the map loader and map transitions make of it.
#pragma once

#include <cstdint>

constexpr int kWmMapNameSize = 40;
constexpr int kWmMapAmbientSounds = 6;
constexpr int kWmMapStartPoints = 15;

// Map flags.
constexpr uint32_t kWmMapSaved = 0x1;          // its state is kept between visits
constexpr uint32_t kWmMapDeadBodiesAge = 0x2;  // dead critters turn into remains
constexpr uint32_t kWmMapTbxBodyActive = 0x4;
constexpr uint32_t kWmMapCanRestElevation0 = 0x8;  // << elevation
constexpr uint32_t kWmMapDefaultFlags = 63;

struct WmAmbientSound {
    char name[kWmMapNameSize];
    int32_t chance;
};

struct WmStartPoint {
    int32_t elevation;
    int32_t tile;
    int32_t reserved;  // -1
};

struct WmMap {
    char lookup_name[kWmMapNameSize];
    int32_t reserved[2];             // -1
    char map_name[kWmMapNameSize];   // lower case; the file is "<map_name>.MAP"
    char music[kWmMapNameSize];
    uint32_t flags;
    int32_t ambient_count;
    WmAmbientSound ambient[kWmMapAmbientSounds];
    int32_t start_point_count;
    WmStartPoint start_points[kWmMapStartPoints];
};

// Reads "data\maps.txt" into the table. 0; -1 when a flag is neither "no" nor
// "yes" or an ambient sound is not NAME:CHANCE. A map without map_name ends
// the program (exit code 1). A random start point takes elevation 0 without
// "elev"; one with no usable tile or elevation is logged and skipped.
int wmMapInit();
// The reading of wmMapInit without ending the program: -2 for a map without
// map_name.
int wmMapRead();
// Frees the table.
void wmMapExit();

int wmMapCount();
// The record of a map, null outside 0..count-1.
WmMap* wmMapRecord(int map);
// The file name "<map_name>.MAP" of a map into a buffer of size bytes; -1 and
// an empty buffer outside 0..count-1.
int wmMapFileName(int map, char* buffer, int size);
// The map whose map_name is the name up to its first '.', compared without
// regard to case; -1 when none. The name is not changed.
int wmMapIndexByName(const char* name);
// Flags of the current map (the running map's number) or of a given one.
bool wmCurMapIsSaveable();
bool wmMapIsSaveable(int map);
bool wmMapDeadBodiesAge();
bool wmMapCanRestHere(int elevation);
