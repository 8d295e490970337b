// The story of the sample adventure past Thornwick's street: a root and a moss
// to chew lying in the street, the way to the mill of Oakmere (map 9, "WM009.MAP"),
// whose hoist lifts the player between its three floors, and Maud the miller
// on the top floor, who takes the pedlar's sealed letter and so ends the game.
#pragma once

#include <vector>

#include "writers/map_writer.h"
#include "writers/message_writer.h"

// Where the kettleroot and the bittermoss lie on TEST.MAP.
constexpr int32_t kStorySampleRootTile = 97 + 200 * 103;
constexpr int32_t kStorySampleMossTile = 102 + 200 * 105;
// The exit grids on TEST.MAP that lead to the mill: row 108, columns 98-102;
// the mill's own on its ground floor, row 86, columns 100-104, lead out to
// the world map (whose town map of Thornwick leads back to the street).
constexpr int32_t kStorySampleMillWayTile = 100 + 200 * 108;
constexpr int32_t kStorySampleMillWayOutTile = 102 + 200 * 86;

// The mill: its map number (the line of maps.txt that names "wm009"), where
// the way from Thornwick arrives, and the hoist's kind of elevator panel,
// whose three floors are the mill's three elevations.
constexpr int32_t kStorySampleMillNumber = 9;
constexpr int32_t kStorySampleMillEntryTile = 104 + 200 * 76;
constexpr int kStorySampleHoistKind = 9;
// Where the hoist stands on each floor, and where the panel puts the player
// (the destinations of the hoist's kind of panel): two hexes apart.
constexpr int32_t kStorySampleHoistTiles[3] = {106 + 200 * 68, 104 + 200 * 116, 110 + 200 * 86};
constexpr int32_t kStorySampleFloorTiles[3] = {104 + 200 * 68, 102 + 200 * 116, 108 + 200 * 86};
// Maud the miller, on the top floor.
constexpr int32_t kStorySampleMillerTile = 108 + 200 * 82;

// Rows of scripts.lst: the hoist and the miller.
constexpr int kStorySampleHoistRow = 11;
constexpr int kStorySampleMillerRow = 12;
// The value of the errand's global once the letter is delivered (the game
// then ends: the closing slides, the credits and the question whether to
// go on).
constexpr int kStorySampleLetterDelivered = 2;

// The objects of the story on the sample maps (map_sample_objects adds them).
std::vector<SampleMapObject> story_sample_map_objects();
// The mill's map.
MapFixture story_sample_mill();
// The miller's dialogue file "dialog\oakmill.msg".
std::vector<MessageFixtureEntry> story_sample_miller_messages();
