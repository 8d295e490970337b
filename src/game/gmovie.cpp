/*
 * Plays the numbered movies full screen and remembers which have been shown. gmovie_play finds the
 * file for the configured language, optionally fades out and quiets the music, runs the movie in a
 * modal window, then puts cursor, font and colours back. The played list is cleared by gmovie_init
 * and gmovie_reset and goes through gmovie_save and gmovie_load as raw bytes. A fade-out may stay
 * open after playback, and gmovie_fade_in_after_play closes it.
 */
#include "game/gmovie.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "game/gmouse.h"
#include "game/gsound.h"
#include "game/main.h"
#include "platform/files/db.h"
#include "platform/memory/debug.h"
#include "platform/movie/movie.h"
#include "platform/movie/moviefx.h"
#include "platform/text/font_manager.h"
#include "platform/ui/input.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/mouse.h"
#include "platform/ui/window.h"
#include "platform/ui/window_manager.h"
#include "platform/video/color.h"
#include "platform/video/palette.h"
#include "platform/video/video.h"
#include "world/cycle.h"
#include "world/gconfig.h"

// Indexed by movie number, 1 once played. The bytes are saved as they are, so the movie count and
// order are part of the save format.
uint8_t gmovie_played_list[kGameMovieCount];

namespace {

constexpr const char* kDefaultSubtitlePalette = "art\\cuts\\subtitle.pal";
constexpr int kSubtitleFont = 101;
constexpr int kMovieWidth = 640;
constexpr int kMovieHeight = 480;
// setMovieFlags: straight to the screen and centred; with subtitles.
constexpr int32_t kMovieDirect = 0x4;
constexpr int32_t kMovieSubtitles = 0x8;
// 5-bit colour components back to the window library's 0..1 scale.
constexpr float kComponentScale = 0.032258064f;

struct MovieRow {
    const char* file;
    const char* subtitle_palette;  // null: the default
};

// The position is the movie number used by callers and by the played list, so moving a row changes
// what existing saves mean.
constexpr MovieRow kMovies[kGameMovieCount] = {
    {"bqlogo.mve", nullptr},
    {"intro.mve", "art\\cuts\\introsub.pal"},
    {"opening.mve", "art\\cuts\\opensub.pal"},
    {"outfit.mve", nullptr},
    {"signal.mve", "art\\cuts\\storysub.pal"},
    {"ruins.mve", nullptr},
    {"harbor.mve", nullptr},
    {"council.mve", nullptr},
    {"flood.mve", "art\\cuts\\storysub.pal"},
    {"tower.mve", nullptr},
    {"exodus.mve", nullptr},
    {"ember.mve", nullptr},
    {"dream1.mve", "art\\cuts\\storysub.pal"},
    {"dream2.mve", "art\\cuts\\storysub.pal"},
    {"dream3.mve", "art\\cuts\\storysub.pal"},
    {"dream4.mve", "art\\cuts\\storysub.pal"},
    {"credits.mve", "art\\cuts\\credsub.pal"},
};

bool playing = false;
// Set by a fade-out; cleared by the fade-in that answers it, whether in gmovie_play or later.
bool fade_pending = false;
// Holds the result of gmovie_subtitle_path, so each call overwrites the path returned before.
char subtitle_buffer[260];

// The configured language, null when it cannot be read.
const char* language() {
    char* value = nullptr;
    if (!config_get_string(&game_config, "system", "language", &value) || value == nullptr) {
        return nullptr;
    }
    return value;
}

bool data_file_exists(const char* path) {
    int32_t size = 0;
    return db_file_size(path, &size) == 0;
}

// A preference that cannot be read counts as off.
bool subtitles_preferred() {
    unsigned char on = 0;
    if (!config_get_bool(&game_config, "preferences", "subtitles", &on)) return false;
    return on != 0;
}

// Waits until no mouse button is down, with the cursor shown meanwhile when
// it was hidden. Returns whether it was hidden.
bool wait_for_released_buttons() {
    const bool hidden = mouse_is_hidden();
    if (hidden) {
        gmouse_set_cursor(kCursorMap);
        mouse_cursor_on();
    }
    // Without this wait, a button still held from before the movie would count as pressed during
    // it, and letting go would end playback at once.
    for (;;) {
        keyboard_read_events();
        mouse_poll();
        if (mouse_button_flags() == 0) break;
        input_idle_wait(kInputIdleFrameMs);
    }
    // The cursor ends up hidden in both cases; the caller shows it again after the movie when this
    // returns false.
    mouse_cursor_off();
    return hidden;
}

// Runs the movie until it ends, a key or a mouse event arrives, a button
// pressed during the movie is released, or a quit is requested. The movie
// itself advances inside the input poll (the script tick steps it).
void play_until_done() {
    bool button_seen = false;
    while (isMoviePlaying() && QuitRequest == 0) {
        if (input_get_event() != -1) break;
        int32_t x = 0;
        int32_t y = 0;
        int32_t buttons = 0;
        mouse_read_raw(&x, &y, &buttons);
        if (buttons != 0) {
            // A press only arms the flag; the first later poll with no button down ends the loop,
            // so the release is used up here.
            button_seen = true;
        } else if (button_seen) {
            break;
        }
        input_idle_wait(kInputIdleFrameMs);
    }
}

}  // namespace

int gmovie_init() {
    // With background music disabled the movie is silent too.
    setMovieVolume(gsound_background_is_enabled() ? gsound_background_volume_get() : 0);
    // The movie library gets the same path function that gmovie_play uses for its check, so both
    // look for the same subtitle file.
    setMovieSubtitlePathFunc(gmovie_subtitle_path);
    std::memset(gmovie_played_list, 0, sizeof gmovie_played_list);
    playing = false;
    fade_pending = false;
    return 0;
}

void gmovie_reset() {
    std::memset(gmovie_played_list, 0, sizeof gmovie_played_list);
    playing = false;
    fade_pending = false;
}

const char* gmovie_file_name(int movie) {
    if (movie < 0 || movie >= kGameMovieCount) return nullptr;
    return kMovies[movie].file;
}

// Keeps only the file name of the movie path and swaps its extension: with "english",
// "art\cuts\intro.mve" becomes "text\english\cuts\intro.SVE". An unreadable language falls back to
// English here, whereas gmovie_play gives up.
const char* gmovie_subtitle_path(const char* movie_path) {
    const char* lang = language();
    if (lang == nullptr) lang = "english";
    if (movie_path == nullptr) movie_path = "";
    const char* slash = std::strrchr(movie_path, '\\');
    const char* name = slash != nullptr ? slash + 1 : movie_path;
    std::snprintf(subtitle_buffer, sizeof subtitle_buffer, "text\\%s\\cuts\\%s", lang, name);
    char* dot = std::strrchr(subtitle_buffer, '.');
    // Only a dot of the file name counts, not one of a folder.
    char* last_slash = std::strrchr(subtitle_buffer, '\\');
    if (dot != nullptr && dot > last_slash) *dot = '\0';
    const size_t length = std::strlen(subtitle_buffer);
    // Five bytes are the four characters of the extension and the terminating zero; a name too
    // long for them stays without extension.
    if (length + 5 <= sizeof subtitle_buffer) {
        std::memcpy(subtitle_buffer + length, ".SVE", 5);
    }
    return subtitle_buffer;
}

// Returns 0 both when the movie ran out and when the player cut it short, -1 when it could not
// start.
int gmovie_play(int movie, int flags) {
    if (movie < 0 || movie >= kGameMovieCount) return -1;
    const MovieRow& row = kMovies[movie];
    playing = true;
    debug_printf("\nPlaying movie: %s\n", row.file);

    const char* lang = language();
    if (lang == nullptr) {
        debug_printf("\ngmovie_play() - Error: Unable to determine language!\n");
        playing = false;
        return -1;
    }

    char path[260];
    bool found = false;
    // A translated movie is preferred, such as "art\german\cuts\intro.mve"; if there is none, the
    // common one in "art\cuts" is used. From here on, path holds the file that was found.
    if (strcasecmp(lang, "english") != 0) {
        std::snprintf(path, sizeof path, "art\\%s\\cuts\\%s", lang, row.file);
        found = data_file_exists(path);
    }
    if (!found) {
        std::snprintf(path, sizeof path, "art\\cuts\\%s", row.file);
        if (!data_file_exists(path)) {
            debug_printf("\ngmovie_play() - Error: Unable to open %s\n", row.file);
            playing = false;
            return -1;
        }
    }

    // Comes after the file checks, so a missing movie returns with the picture and the music
    // untouched.
    if (flags & kGameMovieFadeOut) {
        palette_fade(palette_black());
        fade_pending = true;
    }

    const int32_t window = win_add(0, 0, kMovieWidth, kMovieHeight, 0, kWindowModal);
    if (window == -1) {
        playing = false;
        return -1;
    }

    if (flags & kGameMovieStopMusic) {
        gsound_background_stop();
    } else if (flags & kGameMoviePauseMusic) {
        gsound_background_pause();
    }
    win_refresh(window);

    // The preference alone is not enough: without a subtitle file the movie runs plain, and font
    // and colours are left alone.
    bool subtitles = subtitles_preferred() && data_file_exists(gmovie_subtitle_path(path));
    setMovieFlags(subtitles ? kMovieDirect | kMovieSubtitles : kMovieDirect);

    int32_t old_text_colour = 0;
    int old_font = 0;
    if (subtitles) {
        color_read_table_file(row.subtitle_palette != nullptr ? row.subtitle_palette
                                                              : kDefaultSubtitlePalette);
        // Saved before the change to white, and put back after playback under the same subtitles
        // condition.
        old_text_colour = window_get_text_color();
        window_set_text_color(1.0f, 1.0f, 1.0f);
        old_font = font_get_current();
        window_set_font(kSubtitleFont);
    }

    const bool cursor_was_hidden = wait_for_released_buttons();

    cycle_disable();
    moviefx_start(path);
    video_clear_screen();
    startMovie(window, path);

    play_until_done();

    stopMovie();
    moviefx_exit();
    stepMovie();
    // Black hides the window's removal and the change of colour table until a fade-in.
    palette_switch(palette_black());
    // Also reached when the movie was interrupted, so a skipped movie counts as played.
    gmovie_played_list[movie] = 1;
    cycle_enable();
    gmouse_set_cursor(kCursorArrow);
    if (!cursor_was_hidden) mouse_cursor_on();

    if (subtitles) {
        color_read_table_file("color.pal");
        window_set_font(old_font);
        // The saved colour is an index, but the setter takes three components. Each 5-bit field is
        // scaled by about 1/31: 0x7C00 gives red 31, so 1.0, and green and blue 0.
        const int32_t rgb = color_index_to_rgb555(old_text_colour);
        window_set_text_color(static_cast<float>((rgb >> 10) & 0x1F) * kComponentScale,
                              static_cast<float>((rgb >> 5) & 0x1F) * kComponentScale,
                              static_cast<float>(rgb & 0x1F) * kComponentScale);
    }

    win_remove(window);
    if (flags & kGameMoviePauseMusic) gsound_background_resume();

    if (flags & kGameMovieFadeIn) {
        // With subtitles the table was already read again above.
        if (!subtitles) color_read_table_file("color.pal");
        palette_fade(color_loaded_palette());
        fade_pending = false;
    }

    playing = false;
    return 0;
}

bool gmovie_is_playing() {
    return playing;
}

bool gmovie_has_been_played(int movie) {
    if (movie < 0 || movie >= kGameMovieCount) return false;
    return gmovie_played_list[movie] == 1;
}

// Does nothing unless a fade-out is still open, so it can be called after any movie.
void gmovie_fade_in_after_play() {
    if (!fade_pending) return;
    palette_fade(color_loaded_palette());
    fade_pending = false;
}

int gmovie_save(File* file) {
    if (file == nullptr) return -1;
    return db_write(gmovie_played_list, 1, kGameMovieCount, file) == kGameMovieCount ? 0 : -1;
}

int gmovie_load(File* file) {
    if (file == nullptr) return -1;
    // Read into a local copy first, so a short read leaves the current list as it was.
    uint8_t flags[kGameMovieCount];
    if (db_read(flags, 1, kGameMovieCount, file) != kGameMovieCount) return -1;
    std::memcpy(gmovie_played_list, flags, sizeof flags);
    return 0;
}
