// Sample talking heads ("art\heads\") and the head-area background
// ("art\backgrnd\"): Tovar, an old ferryman drawn by our writer, with one good,
// two neutral and three bad fidgets, the nine mood transitions and three lip
// sets of nine mouth shapes; and a second head whose only neutral fidget is a
// frame larger than the head area.
#pragma once

#include <string>
#include <utility>
#include <vector>

// List lines: heads 1 "tovar", 2 "bighead"; backgrounds 2 "backyard.frm".
constexpr int kHeadSampleTovar = 1;
constexpr int kHeadSampleBig = 2;
constexpr int kHeadSampleBackground = 2;
// Frames of the sample animations.
constexpr int kHeadSampleLipFrames = 9;
constexpr int kHeadSampleTransitionFrames = 3;
// Frame counts of the fidgets by mood (good, neutral, bad) and number 1-3.
int head_sample_fidget_frames(int mood_index, int number);
// The size of the oversized frame.
constexpr int kHeadSampleBigWidth = 500;
constexpr int kHeadSampleBigHeight = 260;

// The lists' texts and every frame file as (path with '\', bytes).
std::string head_sample_list();
std::string head_sample_background_list();
std::vector<std::pair<std::string, std::vector<unsigned char>>> head_sample_files();
