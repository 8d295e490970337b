/*
 * Animates part of the palette over time, so that pixels drawn with those entries change colour
 * without being drawn again. Everything hangs on one shared State: cycle_init fills it from the
 * colour table and the configuration and adds cycle_tick as a task. An enabled tick copies the
 * live end of the palette, lets whichever groups are due write into the copy, and hands the copy
 * back in one call. The configuration has to be loaded before cycle_init reads it, and cycle_reset
 * does nothing until cycle_init has succeeded.
 */
#include "world/cycle.h"

#include <cstdint>
#include <cstring>

#include "platform/ui/input.h"
#include "platform/video/color.h"
#include "platform/video/palette.h"
#include "world/gconfig.h"

namespace {

constexpr int kFirstEntry = 229;
constexpr int kLastEntry = 255;
constexpr int kPulseEntry = 254;
// Must stay a multiple of the pulse step 4, because the tick turns round only on exactly 0 or this
// value. It must also fit a 6-bit component, at most 63.
constexpr int kPulseTop = 60;

struct ColourGroup {
    int first;        // first palette entry
    int count;        // colours in the group
    uint8_t rgb[18];  // 8-bit components in table order
};

// The stored colours (8-bit); cycle_init makes the 6-bit copies in use.
constexpr ColourGroup kGroups[5] = {
    {229, 4, {0, 108, 0, 11, 115, 7, 27, 123, 15, 43, 131, 27}},
    {248, 6, {83, 63, 43, 75, 59, 43, 67, 55, 39, 63, 51, 39, 55, 47, 35, 51, 43, 35}},
    {238, 5, {255, 0, 0, 215, 0, 0, 147, 43, 11, 255, 119, 0, 255, 59, 0}},
    {243, 5, {71, 0, 0, 123, 0, 0, 179, 0, 0, 123, 0, 0, 71, 0, 0}},
    {233, 5, {107, 107, 111, 99, 103, 127, 87, 107, 143, 0, 147, 163, 107, 187, 255}},
};

struct State {
    bool initialised = false;
    bool enabled = false;
    int speed_factor = 1;
    uint8_t colours[5][18] = {};  // 6-bit copies of the groups
    int offsets[5] = {};          // rotation offset of each group, in bytes
    int pulse = 0;
    int pulse_step = -4;
    uint32_t shared_time = 0;  // groups 1..3
    // The timestamp names count groups from 1 but the table counts from 0: this one times
    // kGroups[3], the next kGroups[4].
    uint32_t group4_time = 0;
    uint32_t group5_time = 0;
    uint32_t pulse_time = 0;
};

State state;

// Rotates group g into the palette slice (entries 229..255): the colours
// move up by one entry per step.
void rotate(int g, uint8_t* slice) {
    const ColourGroup& group = kGroups[g];
    const int size = group.count * 3;
    const int o = state.offsets[g];
    uint8_t* out = slice + (group.first - kFirstEntry) * 3;
    // Copies from the offset to the end, then wraps to the bytes before it. Group 0 has 12 bytes:
    // offset 0 gives table order, then the offset becomes 9, so the next step puts colour 3 in
    // entry 229 and colour 0 in entry 230.
    std::memcpy(out, state.colours[g] + o, static_cast<size_t>(size - o));
    std::memcpy(out + (size - o), state.colours[g], static_cast<size_t>(o));
    state.offsets[g] = o - 3 < 0 ? size - 3 : o - 3;
}

bool due(uint32_t now, uint32_t since, int period) {
    // The factor stretches the period: 200 with factor 2 waits for 400.
    return time_diff(now, since) >= static_cast<uint32_t>(period) * static_cast<uint32_t>(state.speed_factor);
}

}  // namespace

void cycle_init() {
    if (state.initialised) return;
    unsigned char cycling = 1;
    if (config_get_bool(&game_config, "system", "color_cycling", &cycling) && cycling == 0) {
        // Switched off: an enable left over from a screen closed earlier does
        // not count.
        state.enabled = false;
        // Leaves initialised false, so cycle_reset and cycle_exit return at once.
        return;
    }

    for (int g = 0; g < 5; ++g) {
        // Dropping two bits maps 0..255 to 0..63: 255 becomes 63, 108 becomes 27.
        for (int i = 0; i < kGroups[g].count * 3; ++i) state.colours[g][i] = kGroups[g].rgb[i] >> 2;
        state.offsets[g] = 0;
    }
    state.pulse = 0;
    state.pulse_step = -4;
    state.shared_time = state.group4_time = state.group5_time = state.pulse_time = 0;
    task_add(cycle_tick);
    state.initialised = true;
    state.enabled = true;

    int factor = 1;
    if (!config_get_int(&game_config, "system", "cycle_speed_factor", &factor)) factor = 1;
    // A factor below 1 would make every period zero (or wrap); 1 is the fastest.
    if (factor < 1) factor = 1;
    state.speed_factor = factor;
    config_set_int(&game_config, "system", "cycle_speed_factor", factor);
}

void cycle_exit() {
    if (!state.initialised) return;
    task_remove(cycle_tick);
    state.initialised = false;
    state.enabled = false;
}

void cycle_reset() {
    if (!state.initialised) return;
    // Only the timers restart; the rotation offsets and the pulse go on from where they stood.
    state.shared_time = 0;
    state.group4_time = 0;
    state.group5_time = 0;
    state.pulse_time = 0;
    task_add(cycle_tick);
    state.enabled = true;
}

void cycle_disable() {
    state.enabled = false;
}

void cycle_enable() {
    state.enabled = true;
}

bool cycle_is_enabled() {
    return state.enabled;
}

void cycle_tick() {
    if (!state.enabled) return;
    const uint32_t now = input_get_poll_time();
    uint8_t slice[(kLastEntry - kFirstEntry + 1) * 3];
    // Starting from the live colours keeps the groups that are not due as they are, and entry 255
    // passes through unchanged.
    std::memcpy(slice, color_get_palette() + kFirstEntry * 3, sizeof slice);
    bool changed = false;

    if (due(now, state.shared_time, 200)) {
        state.shared_time = now;
        rotate(0, slice);
        rotate(1, slice);
        rotate(2, slice);
        changed = true;
    }
    if (due(now, state.group4_time, 142)) {
        state.group4_time = now;
        rotate(3, slice);
        changed = true;
    }
    if (due(now, state.group5_time, 100)) {
        state.group5_time = now;
        rotate(4, slice);
        changed = true;
    }
    if (due(now, state.pulse_time, 33)) {
        state.pulse_time = now;
        // From 0 with step -4 the first pulse flips the step and gives 4; 15 steps reach 60, and
        // the next one gives 56.
        if (state.pulse == 0 || state.pulse == kPulseTop) state.pulse_step = -state.pulse_step;
        state.pulse += state.pulse_step;
        uint8_t* entry = slice + (kPulseEntry - kFirstEntry) * 3;
        entry[0] = static_cast<uint8_t>(state.pulse);
        entry[1] = 0;
        entry[2] = 0;
        changed = true;
    }
    if (changed) palette_switch_range(slice, kFirstEntry, kLastEntry);
}
