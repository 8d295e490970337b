// The world map over the rules' small object world: the sample world's
// tables (or changed copies), its walk mask and "worldmap.msg" written into
// the data folder. Every table and the travel state are freed when the
// fixture goes.
#pragma once

#include <memory>
#include <string>

#include "support/rules_world.h"
#include "writers/worldmap_writer.h"

class WorldMapWorld {
  public:
    WorldMapWorld();
    ~WorldMapWorld();
    WorldMapWorld(const WorldMapWorld&) = delete;
    WorldMapWorld& operator=(const WorldMapWorld&) = delete;

    bool ok() const { return rules_ != nullptr && rules_->ok(); }
    RulesWorld& rules() { return *rules_; }
    ObjectWorld& world() { return rules_->world(); }

    // The tables written by write_tables (the sample world until changed).
    WmTable maps = wm_sample_maps();
    WmTable areas = wm_sample_areas();
    WmTable tiles = wm_sample_world();
    // Writes the three tables; an empty text skips a file.
    void write_tables();
    // write_tables, then the tables read without ending the program.
    int read();
    // write_tables, then the whole start-up.
    int start();

  private:
    std::unique_ptr<RulesWorld> rules_;
};
