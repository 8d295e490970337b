// The story of the sample adventure past Thornwick's street: a root to chew
// lying in the street, the way to the mill of Oakmere, whose hoist lifts the
// player between its three floors, and the miller at the top who takes the
// pedlar's letter and so ends the game.
#pragma once

#include <vector>

#include "writers/map_writer.h"

// Where the kettleroot lies on TEST.MAP.
constexpr int32_t kStorySampleRootTile = 97 + 200 * 103;

// The objects of the story on the sample maps (map_sample_objects adds them).
std::vector<SampleMapObject> story_sample_map_objects();
