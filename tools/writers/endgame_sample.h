// The endgame tables of the sample data set: "data\endgame.txt" (the slides
// by global variable, a still one, the panorama both ways, a slide whose
// variable never matches) and "data\enddeath.txt" (thirteen death endings
// with every kind of condition), and the subtitles of their narrations.
#pragma once

#include <string>
#include <vector>

std::string endgame_sample_slides_text();
std::string endgame_sample_deaths_text();
// The narration names of the sample slides with subtitles and their lines.
struct EndgameSubtitleFile {
    std::string name;
    std::string text;
};
std::vector<EndgameSubtitleFile> endgame_sample_subtitles();
