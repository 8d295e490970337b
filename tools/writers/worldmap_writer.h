// Writer of the world map's text tables ("data\maps.txt", "data\city.txt",
// "data\worldmap.txt": sections of key=value lines), its walk masks and its
// message file, and the sample world: 160 maps, 49 areas and four world
// tiles of our own.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct WmTableSection {
    std::string name;
    std::vector<std::pair<std::string, std::string>> keys;

    // The value of a key, null when absent.
    std::string* find(const std::string& key);
    // Sets (or appends) a key; erase removes it.
    void set(const std::string& key, const std::string& value);
    void erase(const std::string& key);
};
using WmTable = std::vector<WmTableSection>;

// "[name]" and "key=value" lines, CR LF line ends.
std::string wm_table_text(const WmTable& table);
// The section of that name, null when absent.
WmTableSection* wm_table_section(WmTable& table, const std::string& name);

// A walk mask (13200 bytes: 300 rows of 44 bytes) that blocks the points of
// the given rectangles (tile pixels, inclusive), bit (x / 8) mod 4 of byte
// y * 44 + x / 8.
struct WmMaskRect {
    int left, top, right, bottom;
};
std::vector<uint8_t> wm_walk_mask(const std::vector<WmMaskRect>& blocked);

// The sample world. Maps: [Map NNN] for 0..159, lookup names "Map NNN";
// map 0 is "test", 1 "test2", 19 "test19", 149 the day-35 map "hollow";
// 10, 11 and 12 random-encounter maps (not saved).
WmTable wm_sample_maps();
// Our own area names (7 beginnings x 7 endings), also map.msg 1500 + area.
std::string wm_sample_area_name(int area);
// 49 areas of our own names inside the world; area 0 with town-map art and
// three entrances (the last the adventure's mill, map 9), 21 the car, 45 and
// 46 the swap.
WmTable wm_sample_areas();
// Frequencies, five terrains (difficulty 1..5; two with random maps), two
// encounter tables, encounter types of every formation, and 2 x 2 tiles.
WmTable wm_sample_world();
// The walk mask of tile 0 ("data\wmford.msk"): a river at x 240..255 below
// y 150 with a ford at y 200..219.
std::vector<uint8_t> wm_sample_mask();
// "worldmap.msg" of the sample world.
std::string wm_sample_messages();
// Interface art numbers the sample world uses.
constexpr int kWmSampleTileArt = 480;     // 480..483, 350 x 300
constexpr int kWmSampleTownArt = 484;     // 450 x 443
constexpr int kWmSampleLabelArt = 485;    // 485..487
// The world-map point where a new game puts the party: the start town
// (area 0, Thornwick) lies there.
constexpr int kWmSampleStartX = 173;
constexpr int kWmSampleStartY = 122;
