// A running map for the map tests: the script-program runner's world (art
// lists, sample prototypes, the object system with the player, the script
// manager) with map files written into its data folder, the world map's table
// of maps read from a given "data\maps.txt", and every piece of map state put
// back when the fixture goes.
#pragma once

#include <string>
#include <vector>

#include "support/script_runner.h"
#include "writers/map_writer.h"

class MapWorld {
  public:
    // maps_txt: the text of "data\maps.txt" (empty: no table); party_txt
    // that of "data\party.txt" (empty: one entry, the player).
    explicit MapWorld(const std::string& maps_txt = "",
                      const std::string& scripts_lst = "map.int ; a map script\r\n",
                      const std::string& party_txt = "");
    ~MapWorld();
    MapWorld(const MapWorld&) = delete;
    MapWorld& operator=(const MapWorld&) = delete;

    bool ok() const { return ok_; }
    ScriptRunner& runner() { return runner_; }
    ObjectWorld& world() { return runner_.world(); }

    // Writes maps\<name> from a fixture (or bytes).
    void write_map(const std::string& name, const MapFixture& map);
    void write_map(const std::string& name, const std::vector<unsigned char>& bytes);
    // Bytes of a file below the data folder ('\' paths); empty when missing.
    std::vector<unsigned char> read(const std::string& path) const;
    bool exists(const std::string& path) const;
    // Opens maps\<name> and reads it with map_read_file.
    int read_map(const std::string& name);
    // The running map written by map_write_file into a file, as bytes.
    std::vector<unsigned char> written();

  private:
    ScriptRunner runner_;
    bool ok_ = false;
    int32_t saved_number_ = 0;
    int32_t saved_elevation_ = 0;
};

// "data\maps.txt" text with count maps: [Map NNN] lookup "Map NNN", map_name
// "mapNNN" except those given by name (index, map name, saved flag).
struct MapTableRow {
    int index;
    std::string map_name;
    bool saved = true;
};
std::string map_table_text(int count, const std::vector<MapTableRow>& rows);
