// The end of the game: the slideshow of "data\endgame.txt" (pictures shown by
// the values of global variables, with narration, subtitles and one panning
// panorama), the closing credits with the question whether to play on, and
// the death endings of "data\enddeath.txt" (one narration picked by weighted
// chance among the endings whose conditions hold).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One slide of "data\endgame.txt".
struct EndgameSlide {
    int32_t global_var;
    int32_t value;
    int32_t picture;    // interface art; the panorama pans
    std::string name;   // narration and subtitles, at most 11 characters
    int32_t direction;  // the panorama: 1 left to right, -1 right to left
};

// One row of "data\enddeath.txt".
struct EndgameDeathEnding {
    int32_t global_var;     // -1 none; else its value must be below the bound
    int32_t bound;
    int32_t known_area;     // -1 none; else that area must be known
    int32_t excluded_area;  // -1 none; else that area must not be known yet
    int32_t min_level;
    int32_t weight;
    std::string name;  // narration under "narrator\", at most 16 characters
    bool chosen;
};

constexpr int kEndgamePanorama = 327;

// The slideshow; nothing when "data\endgame.txt" cannot be read.
void endgameRunSlideshow();
// Music, the rolling credits, then the question whether to go on: a no sets
// the quit request to 2.
void endgameRunCredits();
// Game start-up: the name becomes "narrator\nar_5" and the death endings are
// read. 0; -1 when the table cannot be read (start-up then fails).
int endgameDeathEndingInit();
// Game exit: frees the table.
void endgameDeathEndingExit();
// Picks the death ending: reason 0 the player died, 2 the time ran out (the
// closing movie plays first).
void endgameSetupDeathEnding(int reason);
// The picked narration ("narrator\nar_4" when the table is empty).
char* endgameGetDeathEndingFileName();

// The readers of the two tables (lines with too few fields are left out).
// False when the file cannot be read.
bool endgame_read_slides(std::vector<EndgameSlide>* slides);
bool endgame_read_death_endings(std::vector<EndgameDeathEnding>* rows);
// The death-ending table read at start-up.
const std::vector<EndgameDeathEnding>& endgame_death_endings();

// When each subtitle line ends, in ms from the start of the narration: the
// lines' lengths spread over the speech's whole seconds (speech_seconds below
// 0: no speech, 0.08 s a character).
std::vector<uint32_t> endgame_subtitle_end_times(const std::vector<std::string>& lines,
                                                 int speech_seconds);
// The panorama's step delay in ms for a shift (width - 640) and the speech's
// length in ms (0 without speech).
int endgame_pan_delay(int shift, int speech_ms);
// The share of the palette shown at column x of a pan over a shift, as
// numerator / denominator in 0..1; 1 / 1 away from both ends.
void endgame_pan_fade(int x, int shift, int* numerator, int* denominator);
