/*
 * Keeps the palette shown last in g_fade_start, where the next fade begins, and updates it with
 * each change made here. palette_init times one trial fade and derives the step count that
 * palette_fade uses later, so it has to run before fades can take time. The idle procedure is set
 * just around a fade and cleared afterwards.
 */
#include "platform/video/palette.h"

#include <array>
#include <cstring>

#include "platform/video/color.h"
#include "platform/memory/debug.h"
#include "platform/host/host_clock.h"

namespace {

constexpr int32_t kMeasureSteps = 60;

uint8_t g_fade_start[kColorPaletteSize] = {};
int32_t g_fade_steps = 0;
int32_t g_test_fade_steps = 0;
PaletteSoundHooks g_sound{};

constexpr std::array<uint8_t, kColorPaletteSize> filled_palette(uint8_t value) {
    std::array<uint8_t, kColorPaletteSize> palette{};
    for (uint8_t& component : palette) component = value;
    return palette;
}

constexpr auto kBlack = filled_palette(0);
constexpr auto kWhite = filled_palette(63);

// During a fade the sound layer keeps streaming when music or speech plays.
void set_sound_idle() {
    bool playing = g_sound.music_or_speech_enabled != nullptr && g_sound.continue_all != nullptr &&
                   g_sound.music_or_speech_enabled();
    if (playing) color_set_fade_idle_proc(g_sound.continue_all);
}

}  // namespace

void palette_init() {
    std::memcpy(g_fade_start, color_loaded_palette(), sizeof g_fade_start);
    uint32_t start = host_ticks();
    set_sound_idle();
    // Start and target are equal, so the trial takes the time of 60 steps without a visible
    // change.
    color_fade_palette(g_fade_start, g_fade_start, kMeasureSteps);
    color_set_fade_idle_proc(nullptr);
    uint32_t elapsed = host_ticks() - start;
    if (elapsed == 0) elapsed = 46;
    // The factor is 1 / 700, so this is 42000 / elapsed: 1400 ms for 60 steps gives 30 steps per
    // fade. The check above avoids a division by zero.
    g_fade_steps = static_cast<int32_t>(kMeasureSteps / (elapsed * 0.0014285714285714286));
    if (g_test_fade_steps != 0) g_fade_steps = g_test_fade_steps;
    debug_printf("\nFade time is %u\nFade steps are %d\n", elapsed, g_fade_steps);
}

void palette_fade(const uint8_t* palette) {
    uint8_t target[kColorPaletteSize];
    // Idle calls can run during the fade; the copy keeps the target fixed even if the caller's
    // buffer changes.
    std::memcpy(target, palette, sizeof target);
    bool cycling = cycle_is_enabled();
    cycle_disable();
    set_sound_idle();
    color_fade_palette(g_fade_start, target, g_fade_steps);
    color_set_fade_idle_proc(nullptr);
    std::memcpy(g_fade_start, target, sizeof g_fade_start);
    if (cycling) cycle_enable();
}

void palette_switch(const uint8_t* palette) {
    std::memmove(g_fade_start, palette, sizeof g_fade_start);
    color_set_palette(g_fade_start);
}

void palette_switch_range(const uint8_t* colours, int32_t first, int32_t last) {
    if (first < 0 || last > 255 || first > last) return;
    // Three bytes per entry: first = 16 starts at byte 48.
    std::memmove(g_fade_start + first * 3, colours, static_cast<size_t>(last - first + 1) * 3);
    color_set_palette_range(g_fade_start + first * 3, first, last);
}

const uint8_t* palette_black() {
    return kBlack.data();
}
const uint8_t* palette_white() {
    return kWhite.data();
}

void palette_test_set_fade_steps(int32_t steps) {
    g_test_fade_steps = steps;
    if (steps != 0) g_fade_steps = steps;
}

int32_t palette_fade_steps() {
    return g_fade_steps;
}

void palette_set_sound_hooks(const PaletteSoundHooks& hooks) {
    g_sound = hooks;
}
