/*
 * Models a text table as a list of sections with ordered key and value pairs, and uses it to build
 * a small world and the files that describe it. The sample functions fill their tables section by
 * section, and wm_table_text writes them out in that same order. The tables refer to each other by
 * text: areas name maps by lookup name, world tiles name encounter tables by theirs, and encounter
 * entries name the sections that describe the groups. A renamed entry therefore has to be renamed
 * wherever it is used.
 */
#include "writers/worldmap_writer.h"

#include <cstdio>

#include "writers/dat_writer.h"
#include "writers/message_writer.h"
#include "writers/sound_sample.h"

// The pointer leads into keys, so a later append or erase can leave it dangling; use it at once,
// as set does. The comparison is exact, case included.
std::string* WmTableSection::find(const std::string& key) {
    for (auto& [name, value] : keys) {
        if (name == key) return &value;
    }
    return nullptr;
}

// An existing key keeps its place and gets the new value; a new one goes to the end, so the order
// of first calls is the order of lines in the file.
void WmTableSection::set(const std::string& key, const std::string& value) {
    if (std::string* old = find(key); old != nullptr) {
        *old = value;
    } else {
        keys.emplace_back(key, value);
    }
}

void WmTableSection::erase(const std::string& key) {
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        if (it->first == key) {
            // Erasing invalidates the iterator, so the search ends here; a second entry with the
            // same key would stay.
            keys.erase(it);
            return;
        }
    }
}

// Names and values go out as they are, with no escaping, so a line break inside one would change
// the structure of the text. The empty line follows the last section too.
std::string wm_table_text(const WmTable& table) {
    std::string text;
    for (const WmTableSection& section : table) {
        text += "[" + section.name + "]\r\n";
        for (const auto& [key, value] : section.keys) text += key + "=" + value + "\r\n";
        text += "\r\n";
    }
    return text;
}

WmTableSection* wm_table_section(WmTable& table, const std::string& name) {
    for (WmTableSection& section : table) {
        if (section.name == name) return &section;
    }
    return nullptr;
}

std::vector<uint8_t> wm_walk_mask(const std::vector<WmMaskRect>& blocked) {
    std::vector<uint8_t> mask(13200, 0);
    for (const WmMaskRect& rect : blocked) {
        for (int y = rect.top; y <= rect.bottom && y < 300; ++y) {
            for (int x = rect.left; x <= rect.right && x < 350; ++x) {
                // Negative points are skipped: -3 / 8 is 0 in C++ and would mark the first strip,
                // and a negative row would index outside the mask.
                if (x < 0 || y < 0) continue;
                const int b = x / 8;
                // A strip of 8 points shares one bit, so a rectangle starting at x 243 blocks from
                // 240 on. For x 248, y 150: b is 31, the byte is 150 * 44 + 31 = 6631 and the bit
                // is 31 % 4 = 3, value 8. The or keeps the bits set by earlier rectangles.
                mask[static_cast<size_t>(y * 44 + b)] |= static_cast<uint8_t>(1 << (b % 4));
            }
        }
    }
    return mask;
}

namespace {

std::string number(const char* format, int value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string map_lookup(int map) {
    return number("Map %03d", map);
}

std::vector<uint8_t> bytes_of(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace

// Splits the number into a beginning and an ending: 8 / 7 = 1 and 8 % 7 = 1 give Ashford. Numbers
// outside 0 to 48 give an empty text.
std::string wm_sample_area_name(int area) {
    static const char* const kFirst[] = {"Thorn", "Ash", "Mill", "Brack", "Cold", "Elder", "Fern"};
    static const char* const kLast[] = {"wick", "ford", "stead", "holm", "mere", "gate", "crest"};
    if (area < 0 || area >= 49) return "";
    return std::string(kFirst[area / 7]) + kLast[area % 7];
}

WmTable wm_sample_maps() {
    WmTable table;
    for (int m = 0; m < 160; ++m) {
        WmTableSection section{number("Map %03d", m), {}};
        section.set("lookup_name", map_lookup(m));
        std::string name = number("wm%03d", m);
        if (m == 0) name = "test";
        if (m == 1) name = "test2";
        if (m == 19) name = "test19";
        if (m == 149) name = "hollow";
        section.set("map_name", name);
        section.set("music", sound_sample_map_music(m));
        if (m < 3) section.set("ambient_sfx", "brdchir1:40, wind1:20, brdchirp:10");
        // Maps 10 to 12 are the ones that the Random Maps sections of wm_sample_world name; the
        // two places have to agree.
        const bool random = m >= 10 && m <= 12;
        section.set("saved", random ? "no" : "yes");
        section.set("dead_bodies_age", random ? "no" : "yes");
        section.set("can_rest_here", m == 1 ? "no, yes, yes" : "yes, yes, no");
        if (random) {
            section.set("random_start_point_0", "elev:0, tile_num:20100");
            section.set("random_start_point_1", "elev:0, tile_num:19700");
        }
        table.push_back(section);
    }
    return table;
}

WmTable wm_sample_areas() {
    WmTable table;
    for (int a = 0; a < 49; ++a) {
        WmTableSection section{number("Area %02d", a), {}};
        section.set("area_name", wm_sample_area_name(a));
        section.set("townmap_art_idx", a == 0 ? std::to_string(kWmSampleTownArt) : "-1");
        if (a <= 2) section.set("townmap_label_art_idx", std::to_string(kWmSampleLabelArt + a));
        // Thornwick lies where a new game puts the party.
        const int x = a == 0 ? kWmSampleStartX : 30 + (a % 7) * 95;
        // The other areas stand on a 7 by 7 grid: area 8 is at 125, 110, and the last, area 48, at
        // 600, 510, still inside the 700 by 600 points of the four tiles.
        const int y = a == 0 ? kWmSampleStartY : 30 + (a / 7) * 80;
        section.set("world_pos", std::to_string(x) + ", " + std::to_string(y));
        const bool on = a <= 2 || a == 21 || a == 45;
        section.set("start_state", on ? "on" : "off");
        if (a == 2) section.set("lock_state", "on");
        section.set("size", a % 3 == 0 ? "large" : (a % 3 == 1 ? "medium" : "small"));
        // The order of the tests matters: 1 and 21 are below 40 as well and would otherwise get
        // the general entrance, 21 leading to map 41 and not to 149. Areas 40 to 44, 47 and 48
        // match no branch and have no entrance.
        if (a == 0) {
            section.set("entrance_0", "on, 120, 140, " + map_lookup(0) + ", 0, 20100, 2");
            section.set("entrance_1", "off, 300, 260, " + map_lookup(1) + ", -1, 18500, 0");
            // The mill (map 9), walked to from the street.
            section.set("entrance_2", "off, -1, -1, " + map_lookup(9) + ", 0, -1, 0");
        } else if (a == 1) {
            section.set("entrance_0", "on, -1, -1, " + map_lookup(2) + ", 0, -1, 0");
        } else if (a == 21) {
            section.set("entrance_0", "on, -1, -1, " + map_lookup(149) + ", 0, -1, 0");
        } else if (a == 45 || a == 46) {
            section.set("entrance_0", "on, -1, -1, " + map_lookup(100 + a) + ", 0, -1, 0");
        } else if (a < 40) {
            // Areas 2 to 39, without 21, get maps 22 to 59 here, so 61 as the second map of area 5
            // is taken by no other area.
            section.set("entrance_0", "off, -1, -1, " + map_lookup(20 + a) + ", 0, -1, 0");
            // Two maps of one area (the wrist computer groups their plans).
            if (a == 5) section.set("entrance_1", "off, -1, -1, " + map_lookup(61) + ", 0, -1, 0");
        }
        table.push_back(section);
    }
    return table;
}

WmTable wm_sample_world() {
    WmTable table;
    table.push_back({"data",
                     {{"none", "0"},
                      {"rare", "5"},
                      {"uncommon", "10"},
                      {"common", "20"},
                      {"frequent", "40"},
                      {"forced", "100"},
                      {"terrain_types", "meadow:1, fen:2, ridge:3, crag:4, peaks:5"}}});
    table.push_back({"Random Maps: meadow", {{"map_00", "Map 010"}, {"map_01", "Map 011"}}});
    table.push_back({"Random Maps: fen", {{"map_00", "Map 012"}}});
    // The names after enc: are those of the Encounter sections below, without the prefix. The four
    // chances add up to 100.
    table.push_back(
        {"Encounter Table 0",
         {{"lookup_name", "Meadow Roads"},
          {"maps", "Map 010, Map 011"},
          {"enc_00", "chance:40, enc:(2-3) drovers, scenery:light"},
          {"enc_01",
           "chance:30, counter:3, enc:(1-2) reivers ambush player, if(global(5) > 0) and "
           "if(rand(50))"},
          {"enc_02", "chance:10, special, map:Map 002, enc:hermit, scenery:none"},
          {"enc_03", "chance:20, enc:(2) pilgrims and (1-2) wolves, if(player(level) > 3)"}}});
    table.push_back(
        {"Encounter Table 1",
         {{"lookup_name", "Fen Tracks"},
          {"enc_00",
           "chance:50, enc:(3-5) bog_wights fighting (2) reivers, scenery:heavy, "
           "if(time_of_day > 1800) or if(days_played > 10)"},
          {"enc_01", "chance:20, counter:0, enc:drovers"}}});
    table.push_back({"Encounter: drovers",
                     {{"type_00", "ratio:60%, pid:16777217, distance:3, item:(1-3) 41, "
                                  "item:7 {wielded}, script:12"},
                      {"type_01", "ratio:40%, pid:16777218, item:(5) 41"},
                      {"type_02", "dead, pid:16777219"},
                      {"team_num", "7"},
                      {"position", "wedge, spacing:2, distance:5"}}});
    table.push_back({"Encounter: reivers",
                     {{"type_00", "pid:16777220, item:8 (wielded), if(enctr(num_critters) > 2)"},
                      {"position", "straight_line, spacing:1"}}});
    table.push_back({"Encounter: hermit",
                     {{"type_00", "pid:16777221, tilenum:20300"}, {"position", "huddle"}}});
    table.push_back({"Encounter: bog_wights",
                     {{"type_00", "ratio:100%, pid:16777222"},
                      {"position", "surrounding, distance:4"}}});
    table.push_back({"Encounter: pilgrims",
                     {{"type_00", "pid:16777217, item:(2-4) 41"},
                      {"position", "double_line, spacing:2"}}});
    table.push_back({"Encounter: wolves",
                     {{"type_00", "pid:0"}, {"type_01", "pid:16777223"},
                      {"position", "cone, spacing:1"}}});
    table.push_back({"Tile Data", {{"num_horizontal_tiles", "2"}}});
    static const char* const kTerrain[] = {"meadow", "fen", "ridge", "crag"};
    static const char* const kTable[] = {"Meadow Roads", "Fen Tracks", "Meadow Roads", "Fen Tracks"};
    for (int t = 0; t < 4; ++t) {
        WmTableSection section{"Tile " + std::to_string(t), {}};
        section.set("art_idx", std::to_string(kWmSampleTileArt + t));
        section.set("encounter_difficulty", std::to_string(t * 5));
        if (t == 0) section.set("walk_mask_name", "wmford");
        // Six rows of seven columns cut the 350 by 300 tile into squares of 50. The key has the
        // column first: column 6, row 2 is "6_2".
        for (int row = 0; row < 6; ++row) {
            for (int column = 0; column < 7; ++column) {
                std::string terrain = kTerrain[t];
                // The fifth terrain type is not in kTerrain; this column is where it gets onto the
                // map.
                if (t == 3 && column == 6) terrain = "peaks";
                std::string fill = "no_fill";
                if (t == 0 && row == 3 && column == 3) fill = "fill_s";
                if (t == 1 && row == 2 && column == 1) fill = "fill_w";
                section.set(std::to_string(column) + "_" + std::to_string(row),
                            terrain + ", " + fill + ", common, uncommon, rare, " + kTable[t]);
            }
        }
        table.push_back(section);
    }
    return table;
}

// Two rectangles, not one, leave rows 200 to 219 open. x 240 to 255 is exactly bytes 30 and 31 of
// a row, so the strips of 8 do not widen the river.
std::vector<uint8_t> wm_sample_mask() {
    return wm_walk_mask({{240, 150, 255, 199}, {240, 220, 255, 299}});
}

// An encounter's text has number 3000 + 50 * table + entry: enc_01 of table 1 is 3051, the drovers
// in the fen. An entry added to a table needs its line here.
std::string wm_sample_messages() {
    std::vector<MessageFixtureEntry> entries = {
        {200, "", "Mill Lane"},
        {201, "", "Old Cellars"},
        {1004, "", "Unknown"},
        {1502, "", "The fuel tank is empty."},
        {2998, "", "You come upon a meeting on the road."},
        {2999, "", "Travellers ahead"},
        {3000, "", "Cattle drovers on the road."},
        {3001, "", "Reivers lying in wait."},
        {3002, "", "An old hermit by the wayside."},
        {3003, "", "Pilgrims and wolves."},
        {3050, "", "Bog wights fighting reivers."},
        {3051, "", "Drovers lost in the fen."},
    };
    return message_file_text(entries);
}

SAMPLE_ARCHIVE_ENTRY("master.dat", "data\\maps.txt", true,
                     [] { return bytes_of(wm_table_text(wm_sample_maps())); });
SAMPLE_ARCHIVE_ENTRY("master.dat", "data\\city.txt", true,
                     [] { return bytes_of(wm_table_text(wm_sample_areas())); });
SAMPLE_ARCHIVE_ENTRY("master.dat", "data\\worldmap.txt", true,
                     [] { return bytes_of(wm_table_text(wm_sample_world())); });
// The mask is made as bytes already, so it needs no conversion; the file's stem has to match the
// walk_mask_name of tile 0.
SAMPLE_ARCHIVE_ENTRY("master.dat", "data\\wmford.msk", true, wm_sample_mask);
SAMPLE_ARCHIVE_ENTRY("master.dat", "text\\english\\game\\worldmap.msg", true,
                     [] { return bytes_of(wm_sample_messages()); });
