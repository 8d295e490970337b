/*
 * Fades the movie palette to or from a colour, driven by two callbacks set on the movie player.
 * After moviefx_init, moviefx_start reads the effects from the config file beside the movie and
 * installs the callbacks only if it found some. palette_proc keeps a copy of the palette the movie
 * asks for, and frame_proc blends that copy with the effect's colour and shows the result.
 * g_in_effect links them: while it is set, palette_proc saves but does not show, so the movie
 * cannot overwrite a fade.
 */
#include "platform/movie/moviefx.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files/config.h"
#include "platform/movie/movie.h"
#include "platform/video/palette.h"

namespace {

constexpr int kFadeIn = 1;
constexpr int kFadeOut = 2;
// More effects than this in one file are not read.
constexpr int kMaxEffects = 256;

struct MovieEffect {
    int32_t start;
    int32_t end;
    int32_t steps;
    uint8_t type;
    uint8_t red, green, blue;
};

bool g_set_up = false;
// Newest first: the effect listed later in the file comes first.
std::vector<MovieEffect> g_effects;
uint8_t g_saved_palette[768];
bool g_in_effect = false;

void clear_state() {
    setMovieFrameFunc(nullptr);
    setMoviePaletteFunc(nullptr);
    g_effects.clear();
    g_in_effect = false;
    std::memset(g_saved_palette, 0, sizeof(g_saved_palette));
}

// Swaps the extension: "intro.mve" becomes "intro.cfg". A name without a dot just gets ".cfg"
// added.
std::string effect_file_name(const char* movie_path) {
    std::string path = movie_path;
    size_t dot = path.rfind('.');
    if (dot != std::string::npos) path.erase(dot);
    return path + ".cfg";
}

uint8_t clamp6(int value) {
    return static_cast<uint8_t>(value < 0 ? 0 : (value > 63 ? 63 : value));
}

// Ignores the case of ASCII letters only, whatever the locale; strings of different length are
// unequal.
bool ascii_equal(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        char ca = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a + 32) : *a;
        char cb = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b + 32) : *b;
        if (ca != cb) return false;
    }
    return *a == *b;
}

void read_effect(Config* config, int frame) {
    std::string section = std::to_string(frame);
    char* type_text = nullptr;
    int colour[3];
    int steps = 0;
    if (!config_get_string(config, section.c_str(), "fade_type", &type_text)) return;
    int type = ascii_equal(type_text, "in")    ? kFadeIn
               : ascii_equal(type_text, "out") ? kFadeOut
                                               : 0;
    if (type == 0) return;
    if (!config_get_int_list(config, section.c_str(), "fade_color", colour, 3)) return;
    if (!config_get_int(config, section.c_str(), "fade_steps", &steps)) return;
    // An effect needs at least one frame; the end frame must not overflow.
    if (steps < 1 || frame > INT32_MAX - steps) return;
    // The end frame is inclusive: frame 10 with 5 steps covers 10 to 14. frame_proc takes the
    // first match, so where effects overlap the one listed later wins.
    g_effects.insert(g_effects.begin(),
                     MovieEffect{frame, frame + steps - 1, steps, static_cast<uint8_t>(type),
                                 clamp6(colour[0]), clamp6(colour[1]), clamp6(colour[2])});
    // A palette that arrives before the first frame_proc call is then held back instead of being
    // shown unfaded.
    if (frame < 2) g_in_effect = true;
}

// Here last is an inclusive index, and colours starts at entry first, not at entry 0.
void palette_proc(const uint8_t* colours, int32_t first, int32_t last) {
    if (first < 0 || last > 255 || last < first) return;
    std::memcpy(g_saved_palette + first * 3, colours, static_cast<size_t>(last - first + 1) * 3);
    if (!g_in_effect) palette_switch_range(colours, first, last);
}

void frame_proc(int32_t frames) {
    const MovieEffect* effect = nullptr;
    for (const MovieEffect& e : g_effects) {
        if (e.start <= frames && frames <= e.end) {
            effect = &e;
            break;
        }
    }
    // Between effects the palette stays as last set, and palette_proc shows new ones again.
    if (effect == nullptr) {
        g_in_effect = false;
        return;
    }
    // k runs from 1 to steps, so the last frame lands exactly on the end value. With saved 40,
    // target 0 and 4 steps, a fade in gives 10, 20, 30, 40 and a fade out 30, 20, 10, 0.
    int32_t k = frames - effect->start + 1;
    const uint8_t target[3] = {effect->red, effect->green, effect->blue};
    uint8_t faded[768];
    for (int i = 0; i < 768; ++i) {
        int s = g_saved_palette[i];
        int f = target[i % 3];
        int value = effect->type == kFadeIn ? f - (f - s) * k / effect->steps
                                            : s - (s - f) * k / effect->steps;
        faded[i] = static_cast<uint8_t>(value);
    }
    palette_switch(faded);
    g_in_effect = true;
}

}  // namespace

int moviefx_init() {
    if (g_set_up) return -1;
    std::memset(g_saved_palette, 0, sizeof(g_saved_palette));
    g_set_up = true;
    return 0;
}

int moviefx_start(const char* movie_path) {
    if (!g_set_up || movie_path == nullptr) return -1;
    // Drops the previous movie's effects and callbacks first, so a failed start leaves none of
    // them active.
    clear_state();
    Config config;
    if (!config_init(&config)) return -1;
    std::string name = effect_file_name(movie_path);
    int total = 0;
    if (config_load(&config, name.c_str(), true) &&
        config_get_int(&config, "info", "total_effects", &total) && total > 0) {
        if (total > kMaxEffects) total = kMaxEffects;
        std::vector<int> frames(static_cast<size_t>(total));
        bool have_frames =
            total == 1
                ? config_get_int(&config, "info", "effect_frames", frames.data())
                : config_get_int_list(&config, "info", "effect_frames", frames.data(), total);
        if (have_frames) {
            for (int frame : frames) read_effect(&config, frame);
        }
    }
    config_exit(&config);
    if (g_effects.empty()) {
        g_in_effect = false;
        return -1;
    }
    setMovieFrameFunc(frame_proc);
    setMoviePaletteFunc(palette_proc);
    return 0;
}

// Stays set up, so moviefx_start can be called again without another moviefx_init.
void moviefx_exit() {
    if (!g_set_up) return;
    clear_state();
}

void moviefx_test_forget() {
    moviefx_exit();
    g_set_up = false;
}
