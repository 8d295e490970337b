// The sample set's movies (in "art\cuts\"): logo, intro, the opening of a new
// game, the credits movie and the story movie of the pedlar's errand (game
// movie 3, which opens the wrist computer), each a few frames of one colour.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SampleMovie {
    const char* file;  // name in art\cuts\ (the game's movie list names it)
    int frames;
    uint8_t colour;  // palette index of every frame
};

const std::vector<SampleMovie>& sample_movies();
// The intro's subtitle file ("text\english\cuts\intro.SVE").
std::string sample_intro_subtitles();
