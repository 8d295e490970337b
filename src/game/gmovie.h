// Game movies: the seventeen full-screen movies of the game and which of them
// have been played in this game.
#pragma once

#include <cstdint>

constexpr int kGameMovieCount = 17;

// 1 when the row's movie has been played in this game, else 0.
extern uint8_t gmovie_played_list[kGameMovieCount];

// True when the row's played flag is 1 (false for rows outside 0..16).
bool gmovie_has_been_played(int movie);
