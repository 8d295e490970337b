/*
 * Puts the world map's mask, messages and three tables into the data folder of a rules world for
 * the map code to read.
 */
#include "support/worldmap_world.h"

#include "screens/worldmap_data.h"
#include "screens/worldmap_travel.h"

WorldMapWorld::WorldMapWorld() : rules_(std::make_unique<RulesWorld>()) {
    if (!rules_->ok()) return;
    world().write("data\\wmford.msk", wm_sample_mask());
    world().write_text("text\\english\\game\\worldmap.msg", wm_sample_messages());
}

WorldMapWorld::~WorldMapWorld() {
    // Runs while the rules world still exists, since members are destroyed after this body.
    wmWorldMap_exit();
}

void WorldMapWorld::write_tables() {
    world().write_text("data\\maps.txt", wm_table_text(maps));
    world().write_text("data\\city.txt", wm_table_text(areas));
    world().write_text("data\\worldmap.txt", wm_table_text(tiles));
}

int WorldMapWorld::read() {
    write_tables();
    return wmConfigRead();
}

int WorldMapWorld::start() {
    write_tables();
    return wmWorldMap_init();
}
