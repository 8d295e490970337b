// Game movies: the seventeen full-screen movies of the game, played by number
// with optional fades and music handling, subtitles in the player's language,
// and which of them have been played in this game (kept in saved games).
#pragma once

#include <cstdint>

struct File;

constexpr int kGameMovieCount = 17;

// Play flags.
constexpr int kGameMovieFadeOut = 0x1;    // fade to black first; the next map load fades in
constexpr int kGameMovieFadeIn = 0x2;     // fade in to the game palette afterwards
constexpr int kGameMovieStopMusic = 0x4;  // stop the background music first
constexpr int kGameMoviePauseMusic = 0x8; // pause the music while it plays

// 1 when the row's movie has been played in this game, else 0.
extern uint8_t gmovie_played_list[kGameMovieCount];

// Start-up: the movie volume from the music settings, the subtitle path
// procedure, every flag cleared. 0.
int gmovie_init();
// New game: the played, playing and fade-pending flags cleared.
void gmovie_reset();
// Plays a row's movie in a modal 640 x 480 window until it ends, a key or a
// click ends it, or a quit is requested. 0; -1 (nothing touched) for a row
// outside 0..16, an unknown language or a missing movie file.
int gmovie_play(int movie, int flags);
// True while gmovie_play runs.
bool gmovie_is_playing();
// True when the row's played flag is 1 (false for rows outside 0..16).
bool gmovie_has_been_played(int movie);
// Fades the screen in to the game palette when a movie left it black.
void gmovie_fade_in_after_play();
// The subtitle file of a movie: "text\<language>\cuts\<name>.SVE". The text
// lives in a buffer of this module, overwritten by the next call.
const char* gmovie_subtitle_path(const char* movie_path);
// The 17 played flags as one block of a saved game. 0, or -1 unless all 17
// bytes went through (a failed read keeps the flags as they were).
int gmovie_save(File* file);
int gmovie_load(File* file);

// The movie file name of a row (null outside 0..16).
const char* gmovie_file_name(int movie);
