/*
 * Plays one movie at a time by joining the stream decoder to a window, the palette, the subtitles
 * and the sound volume. initMovie installs the decoder's callbacks and has to run before
 * startMovie, which opens the file and picks the show callback. Each stepMovie then runs the
 * decoder up to its next frame, draws the subtitles that are due and reports the frame count. All
 * state sits in g_player, and end_movie resets the per-movie part, flags included, so
 * setMovieFlags has to be called again before each startMovie that needs them.
 */
#include "platform/movie/movie.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/video/color.h"
#include "platform/files/config.h"
#include "platform/files/db.h"
#include "platform/memory/debug.h"
#include "platform/text/font_manager.h"
#include "platform/host/host_audio.h"
#include "platform/memory/memory.h"
#include "platform/movie/movie_lib.h"
#include "platform/video/rect.h"
#include "platform/sound/sound.h"
#include "platform/video/video.h"
#include "platform/ui/window.h"
#include "platform/ui/window_manager.h"

namespace {

// The error and abort bits are requests which the next stepMovie turns into end_movie; the other
// bits hold the choices made in setMovieFlags.
constexpr int32_t kFlagError = 0x01;
constexpr int32_t kFlagAbort = 0x02;
constexpr int32_t kFlagDirect = 0x04;
constexpr int32_t kFlagCentred = 0x08;
constexpr int32_t kFlagSubtitles = 0x10;
constexpr int32_t kSubtitleLine = 259;

struct Subtitle {
    int32_t frame;
    std::string text;
};

struct Player {
    bool playing = false;
    int32_t window = -1;
    int32_t area_x = 0, area_y = 0, area_width = 0, area_height = 0;
    // Corners are inclusive, so these defaults give a width of -1 - 0 + 1 = 0. startMovie fills
    // the rectangle in direct mode only.
    Rect window_rect{0, 0, -1, -1};
    File* file = nullptr;
    int32_t flags = 0;
    bool scaled = false;
    // Where the last frame went on screen.
    int32_t last_left = 0, last_top = 0, last_width = 0, last_height = 0;
    bool sound_available = false;
    MovieFrameProc frame_proc = nullptr;
    MoviePaletteProc palette_proc = color_set_palette_range;
    MovieSubtitlePathProc subtitle_path_proc = nullptr;
    std::vector<Subtitle> subtitles;  // in file order; shown ones are taken off the front
    // Index of the first subtitle not yet drawn. The vector keeps its entries until end_movie
    // clears it.
    size_t next_subtitle = 0;
    int32_t band_height = 0;
    int32_t screen_width = 640;
};

Player g_player;

void direct_blit(const uint8_t* surface, int32_t frame_width, int32_t frame_height,
                 int32_t region_x, int32_t region_y, int32_t region_width, int32_t region_height,
                 int32_t, int32_t) {
    Player& p = g_player;
    int32_t left = 0;
    int32_t top = 0;
    if (p.flags & kFlagCentred) {
        int32_t window_width = p.window_rect.x1 - p.window_rect.x0 + 1;
        int32_t window_height = p.window_rect.y1 - p.window_rect.y0 + 1;
        left = (window_width - region_width) / 2;
        top = (window_height - region_height) / 2;
    } else {
        left = p.window_rect.x0 + p.area_x;
        top = p.window_rect.y0 + p.area_y;
    }
    // Stored before the test for an empty region, so draw_subtitles works from the newest geometry
    // even when nothing is blitted.
    p.last_left = left;
    p.last_top = top;
    p.last_width = region_width;
    p.last_height = region_height;
    if (region_width <= 0 || region_height <= 0) return;
    video_blit_8(surface, frame_width, frame_height, region_x, region_y, region_width,
                 region_height, left, top);
}

// Show callback of the buffered mode: it draws nothing and only keeps the geometry that
// draw_subtitles needs to find the bottom of the picture.
void record_geometry(const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t region_width,
                     int32_t region_height, int32_t x, int32_t y) {
    g_player.last_left = x;
    g_player.last_top = y;
    g_player.last_width = region_width;
    g_player.last_height = region_height;
}

void load_subtitles(const char* movie_path) {
    Player& p = g_player;
    p.screen_width = window_get_width();
    p.band_height = font_line_height() + 4;
    const char* path =
        p.subtitle_path_proc != nullptr ? p.subtitle_path_proc(movie_path) : movie_path;
    // A path callback may decline by returning null; the movie path itself is then tried.
    if (path == nullptr) path = movie_path;
    debug_printf("Opening subtitle file %s\n", path);
    File* file = db_open(path, "r");
    if (file == nullptr) {
        debug_printf("Couldn't open subtitle file %s\n", path);
        // Without a file the flag goes off, so draw_subtitles returns at once and the movie plays
        // on without text.
        p.flags &= ~kFlagSubtitles;
        return;
    }
    int lines = 0;
    char line[kSubtitleLine];
    // A blank line still holds its line break here, so it doesn't end the loop; it fails the colon
    // test below and is skipped.
    while (db_gets(line, sizeof(line), file) != nullptr && line[0] != '\0') {
        ++lines;
        line[std::strcspn(line, "\n")] = '\0';
        line[std::strcspn(line, "\r")] = '\0';
        // Only the first colon splits the line: "120:Wait: stop" gives frame 120 and the text
        // "Wait: stop".
        char* colon = std::strchr(line, ':');
        if (colon == nullptr) {
            debug_printf("subtitle: couldn't parse %s\n", line);
            continue;
        }
        *colon = '\0';
        p.subtitles.push_back({config_atoi(line), colon + 1});
    }
    db_close(file);
    debug_printf("Read %d subtitles\n", lines);
}

void draw_subtitles() {
    Player& p = g_player;
    if ((p.flags & kFlagSubtitles) == 0 || p.next_subtitle >= p.subtitles.size()) return;
    int32_t frames = 0;
    mveFrameCounts(&frames, nullptr);
    int32_t bottom = p.last_top + p.last_height;
    int32_t line_height = font_line_height();
    // Centres one text line between the picture and row 480. With the picture ending at 400 and a
    // line height of 10, y is 400 + (480 - 400 - 10) / 2 = 435.
    int32_t y = bottom + (480 - bottom - line_height) / 2;
    int32_t band = p.band_height;
    int32_t screen_height = window_get_height();
    // Cuts the band at the window system's height, so that the fill and the refresh stay on
    // screen.
    if (y + band > screen_height) band = screen_height - y;
    if (band <= 0) return;  // no room for a band below the picture
    // Entries are taken strictly in file order, so one with a high frame number holds back those
    // after it. When several are due together each overwrites the one before and the last stays
    // visible. The band is cleared only when another entry is due.
    while (p.next_subtitle < p.subtitles.size() && p.subtitles[p.next_subtitle].frame <= frames) {
        const Subtitle& subtitle = p.subtitles[p.next_subtitle];
        win_fill_rect(p.window, 0, y, p.screen_width, band, 0);
        // Subtitles take the window system's text font and colour as they
        // are when the text is due.
        const int32_t old_font = font_get_current();
        font_select(window_get_font());
        const int32_t colour = window_get_text_color();
        window_print_wrapped(p.window, subtitle.text.c_str(), p.screen_width, band, 0, y, colour,
                             kWindowAlignCentre);
        Rect rect{0, y, p.screen_width - 1, y + band - 1};
        win_refresh_rect(p.window, &rect);
        font_select(old_font);
        ++p.next_subtitle;
    }
}

// The one teardown path for a finished, aborted or failed movie. The decoder is closed before the
// file because it holds the same handle.
void end_movie() {
    Player& p = g_player;
    int32_t shown = 0, dropped = 0;
    mveFrameCounts(&shown, &dropped);
    debug_printf("Frames %d, dropped %d\n", shown, dropped);
    mveStopSound();
    mveClose();
    if (p.file != nullptr) db_close(p.file);
    p.file = nullptr;
    p.subtitles.clear();
    p.next_subtitle = 0;
    p.playing = false;
    p.scaled = false;
    // Also drops the error and abort requests, which would otherwise end the next movie at its
    // first step.
    p.flags = 0;
    p.window = -1;
}

}  // namespace

void* movieMalloc(int32_t size) {
    return mem_malloc_or_exit(static_cast<size_t>(size), __FILE__, __LINE__);
}

void movieFree(void* block) {
    mem_free_or_exit(block, __FILE__, __LINE__);
}

// Turns the decoder's first and count into the inclusive range that the palette callback takes:
// first 16 and count 32 become entries 16 to 47, read from byte 48. A count of 0 has no such range
// and is skipped.
void moviePaletteThunk(const uint8_t* palette, int32_t first, int32_t count) {
    if (count == 0 || g_player.palette_proc == nullptr) return;
    g_player.palette_proc(palette + first * 3, first, first + count - 1);
}

// A short read counts as failure, so a truncated file ends in a chunk error instead of running on
// stale buffer bytes.
bool readMovieData(void* file, void* buffer, int32_t length) {
    if (length < 0) return false;
    return db_read(buffer, 1, static_cast<size_t>(length), static_cast<File*>(file)) ==
           static_cast<size_t>(length);
}

void initMovie() {
    mveSetMemoryProcs(movieMalloc, movieFree);
    // Asked once, here: if host audio isn't open yet, movies stay silent and setMovieVolume does
    // nothing until initMovie runs again.
    g_player.sound_available = host_audio_is_open();
    mveSetDirectSound(g_player.sound_available);
    mveSetDirectDraw(true);
    mveSetPaletteProc(moviePaletteThunk);
    mveSetScreen(640, 480, 0, 0, 0, 0, 0, 0, 0);
    mveSetReadProc(readMovieData);
}

// Returns 1 if a movie is already playing or the file can't be opened, otherwise 0. A 0 doesn't
// prove that the stream is valid, because a failed mveOpen is only recorded in the flags.
int startMovie(int32_t window, const char* path) {
    Player& p = g_player;
    if (p.playing) return 1;
    p.file = db_open(path, "rb");
    if (p.file == nullptr) {
        debug_printf("Couldn't find movie file %s\n", path);
        return 1;
    }
    p.window = window;
    p.playing = true;
    p.flags &= ~kFlagError;
    p.area_x = 0;
    p.area_y = 0;
    p.area_width = win_get_width(window);
    p.area_height = win_get_height(window);
    if (p.flags & kFlagSubtitles) load_subtitles(path);
    int32_t x = 0;
    int32_t y = 0;
    if (p.flags & kFlagDirect) {
        debug_printf("Direct ");
        win_get_rect(window, &p.window_rect);
        x = p.window_rect.x0 + p.area_x;
        y = p.window_rect.y0 + p.area_y;
        debug_printf("Playing at (%d, %d)  ", x, y);
        mveSetShowProc(direct_blit);
    } else {
        debug_printf("Buffered ");
        mveSetShowProc(record_geometry);
    }
    // A movie that cannot be opened ends at its first step.
    if (mveOpen(p.file, x, y, 0) != kMveOk) p.flags |= kFlagError;
    debug_printf(p.scaled ? "scaled\n" : "not scaled\n");
    return 0;
}

void stepMovie() {
    Player& p = g_player;
    if (!p.playing) return;
    if (p.flags & kFlagAbort) {
        debug_printf("Movie aborted\n");
        end_movie();
        return;
    }
    if (p.flags & kFlagError) {
        debug_printf("Movie error\n");
        end_movie();
        return;
    }
    // Runs opcodes up to the next frame, and may block while the decoder waits for its timer or
    // for sound.
    int result = mveStep();
    if (result == kMveEnd) {
        end_movie();
        return;
    }
    // A damaged movie ends at the next step instead of playing on for ever.
    if (result != kMveOk) {
        p.flags |= kFlagError;
        return;
    }
    // Has to follow the step, which updates both the frame count and the picture's last position.
    draw_subtitles();
    if (p.frame_proc != nullptr) {
        int32_t shown = 0;
        mveFrameCounts(&shown, nullptr);
        p.frame_proc(shown);
    }
}

// Only asks for the end: the movie counts as playing until the next stepMovie closes it. exitMovie
// closes it at once.
void stopMovie() {
    if (g_player.playing) g_player.flags |= kFlagAbort;
}

bool isMoviePlaying() {
    return g_player.playing;
}

void exitMovie() {
    if (g_player.playing) end_movie();
}

int setMovieFlags(int32_t flags) {
    Player& p = g_player;
    // The centred flag wins if both direct flags are given. The error and abort bits are left
    // untouched, so a pending stop survives a change of flags.
    if (flags & kMovieFlagDirectCentred) {
        p.flags |= kFlagDirect | kFlagCentred;
    } else if (flags & kMovieFlagDirect) {
        p.flags |= kFlagDirect;
        p.flags &= ~kFlagCentred;
    } else {
        p.flags &= ~(kFlagDirect | kFlagCentred);
    }
    if (flags & kMovieFlagSubtitles)
        p.flags |= kFlagSubtitles;
    else
        p.flags &= ~kFlagSubtitles;
    p.scaled = (flags & kMovieFlagScaled) != 0;
    mveSetScale(p.scaled ? 3 : 4);
    return 0;
}

void setMovieSubtitlePathFunc(MovieSubtitlePathProc proc) {
    g_player.subtitle_path_proc = proc;
}

void setMovieFrameFunc(MovieFrameProc proc) {
    g_player.frame_proc = proc;
}

// Null brings back the default palette setter, whereas a null frame callback simply turns that
// report off.
void setMoviePaletteFunc(MoviePaletteProc proc) {
    g_player.palette_proc = proc != nullptr ? proc : color_set_palette_range;
}

void setMovieVolume(int32_t volume) {
    if (g_player.sound_available) mveSetVolume(soundVolumeToAttenuation(volume));
}
