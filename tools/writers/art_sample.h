// The frames we draw ourselves for the sample data set and the tests: a floor
// tile, a wall, a critter standing in six directions and an interface picture,
// with the art lists that name them.
#pragma once

#include <string>
#include <utility>
#include <vector>

// Every file of the sample art as (path with '\', bytes): the eleven art
// lists and the frame files.
std::vector<std::pair<std::string, std::vector<unsigned char>>> art_sample_files();

// The frame files alone, by their lists.
std::vector<unsigned char> art_sample_floor();
std::vector<unsigned char> art_sample_wall();
std::vector<unsigned char> art_sample_door();
std::vector<unsigned char> art_sample_chest();
std::vector<unsigned char> art_sample_critter();
std::vector<unsigned char> art_sample_interface();
// A critter animation: frames per direction, moving a quarter hex per frame
// or in place, its frame rate, first colour and action frame.
std::vector<unsigned char> art_sample_critter_anim(int frames, bool moving, int fps, int colour,
                                                   int action_frame = 0);
// A blast of the explosion arts in one colour family; a bullet; the 170 x 225
// called-shot picture of a critter.
std::vector<unsigned char> art_sample_blast(int colour);
std::vector<unsigned char> art_sample_bullet();
std::vector<unsigned char> art_sample_critter_portrait();
