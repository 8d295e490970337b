// Sample data of the game shell: the global variables file "data\cellar7.gam",
// the splash picture "art\splash\splash0.rix", the palettes of the death and
// help screens and a self-running demo file.
#pragma once

#include <string>
#include <vector>

// Variables in the sample global variables file.
constexpr int kGameSampleGlobalVarCount = 500;

// The variables file: comments, an empty line and the marker before the
// variables; among them a comment line, an empty line, a value after blanks
// (index 2, -7) and a line without '=' (index 3, 0); variable n >= 5 holds 10 n,
// except those the engine or the sample scripts read (7, 45, 47, 494).
std::string game_sample_global_vars();
// A 640 x 480 splash file: 10 header bytes, the palette, the pixels.
std::vector<unsigned char> game_sample_splash();
