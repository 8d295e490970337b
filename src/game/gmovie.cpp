#include "game/gmovie.h"

uint8_t gmovie_played_list[kGameMovieCount];

bool gmovie_has_been_played(int movie) {
    if (movie < 0 || movie >= kGameMovieCount) return false;
    return gmovie_played_list[movie] == 1;
}
