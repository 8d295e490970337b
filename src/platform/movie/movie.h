// Movie player: plays a movie file frame by frame into a window, with optional
// subtitles, through the movie stream decoder. It runs no loop of its own:
// stepMovie is called from outside once per input poll.
#pragma once

#include <cstdint>

// Flags of setMovieFlags.
constexpr int32_t kMovieFlagScaled = 0x01;
constexpr int32_t kMovieFlagDirect = 0x02;
constexpr int32_t kMovieFlagDirectCentred = 0x04;
constexpr int32_t kMovieFlagSubtitles = 0x08;

using MovieFrameProc = void (*)(int32_t frames_shown);
// colours: (last - first + 1) entries of 6-bit red, green, blue.
using MoviePaletteProc = void (*)(const uint8_t* colours, int32_t first, int32_t last);
// Turns a movie path into its subtitle path (a static or owned-elsewhere text).
using MovieSubtitlePathProc = const char* (*)(const char* movie_path);

void initMovie();
int startMovie(int32_t window, const char* path);
void stepMovie();
void stopMovie();
bool isMoviePlaying();
void exitMovie();
int setMovieFlags(int32_t flags);
void setMovieSubtitlePathFunc(MovieSubtitlePathProc proc);
void setMovieFrameFunc(MovieFrameProc proc);
void setMoviePaletteFunc(MoviePaletteProc proc);
void setMovieVolume(int32_t volume);

// Decoder procedures (exposed for tests).
void* movieMalloc(int32_t size);
void movieFree(void* block);
void moviePaletteThunk(const uint8_t* palette, int32_t first, int32_t count);
bool readMovieData(void* file, void* buffer, int32_t length);
