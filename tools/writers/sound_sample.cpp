// Sample data: the sample game's music and effects, simple tones written as
// compressed audio streams.
#include "writers/sound_sample.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "writers/audio_stream_writer.h"
#include "writers/dat_writer.h"
#include "writers/sample_data.h"

namespace {

constexpr int kRate = 22050;

// Notes of the scale used by the tunes (Hz).
constexpr int C4 = 262, D4 = 294, E4 = 330, F4 = 349, G4 = 392, A4 = 440, B4 = 494;
constexpr int C5 = 523, D5 = 587, E5 = 659, G3 = 196, A3 = 220;

std::vector<uint8_t> stream_of(const std::vector<int16_t>& samples) {
    return audio_encode_pcm(samples, 1, kRate);
}

// Music always plays as two channels (effects and speech as one), so a tune
// goes out with each sample in both channels; a one-channel tune would be
// read as pairs and play at twice its speed.
std::vector<uint8_t> two_channel_stream_of(const std::vector<int16_t>& samples) {
    std::vector<int16_t> both;
    both.reserve(samples.size() * 2);
    for (int16_t sample : samples) both.insert(both.end(), {sample, sample});
    return audio_encode_pcm(both, 2, kRate);
}

// A rising or falling sweep from one frequency to another.
std::vector<int16_t> sweep(int from_hz, int to_hz, int ms, int amplitude) {
    const int count = kRate * ms / 1000;
    std::vector<int16_t> out(size_t(count), 0);
    double phase = 0;
    for (int i = 0; i < count; ++i) {
        const double t = double(i) / count;
        phase += 2 * std::numbers::pi * (from_hz + (to_hz - from_hz) * t) / kRate;
        const double envelope = std::min(1.0, std::min(t, 1.0 - t) * 10);
        out[size_t(i)] = int16_t(amplitude * envelope * std::sin(phase));
    }
    return out;
}

std::vector<int16_t> joined(std::initializer_list<std::vector<int16_t>> parts) {
    std::vector<int16_t> out;
    for (const std::vector<int16_t>& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

std::vector<int16_t> silence(int ms) {
    return std::vector<int16_t>(size_t(kRate * ms / 1000), 0);
}

// A soft rush (a fixed pseudo-random sequence with its highs smoothed away)
// that swells and fades: a gust of wind.
std::vector<int16_t> gust(int ms, int amplitude) {
    const int count = kRate * ms / 1000;
    std::vector<int16_t> out(size_t(count), 0);
    uint32_t state = 0x2545F491u;
    double low = 0;
    for (int i = 0; i < count; ++i) {
        state = state * 1664525u + 1013904223u;
        const double white = double(state >> 8) / double(1u << 23) - 1.0;
        low += (white - low) * 0.05;
        const double swell = std::sin(std::numbers::pi * i / count);
        out[size_t(i)] = int16_t(std::clamp(amplitude * swell * low * 4, -32000.0, 32000.0));
    }
    return out;
}

// A cricket: bursts of short high pulses.
std::vector<int16_t> chirring(int hz, int pulses, int bursts, int note_ms) {
    std::vector<int> notes;
    for (int b = 0; b < bursts; ++b) {
        for (int p = 0; p < pulses; ++p) notes.insert(notes.end(), {hz, 0});
        notes.insert(notes.end(), {0, 0, 0, 0});
    }
    return sound_sample_tune(notes, note_ms, 4000);
}

struct Effect {
    const char* name;
    std::vector<int16_t> (*samples)();
};

const Effect kEffects[] = {
    {kSoundSampleDoorOpen, [] { return sweep(180, 320, 150, 9000); }},
    {kSoundSampleDoorClose, [] { return sweep(320, 140, 120, 9000); }},
    {kSoundSampleDoorLocked, [] { return sound_sample_tune({150, 0, 150}, 40, 9000); }},
    {kSoundSampleChestOpen, [] { return sweep(400, 600, 100, 7000); }},
    {kSoundSampleChestClose, [] { return sweep(600, 300, 100, 7000); }},
    {kSoundSamplePistolShot, [] { return sweep(900, 90, 120, 14000); }},
    {kSoundSamplePistolReload, [] { return sound_sample_tune({1200, 0, 900}, 30, 8000); }},
    {kSoundSampleCombatOthers, [] { return sound_sample_tune({E5, C5}, 60, 7000); }},
    {kSoundSampleCombatPlayer, [] { return sound_sample_tune({C5, E5}, 60, 7000); }},
    // The first maps' ambient sounds.
    {kSoundSampleBirds, [] {
         return joined({sweep(2600, 3400, 70, 6000), silence(60), sweep(2600, 3600, 70, 6000), silence(200),
                        sweep(3000, 2400, 90, 5000)});
     }},
    {kSoundSampleBirdCall, [] { return sound_sample_tune({3136, 0, 3520, 0, 3136, 3520}, 50, 5000); }},
    {kSoundSampleCrickets, [] { return chirring(4186, 3, 4, 30); }},
    {kSoundSampleCricketCall, [] { return chirring(3951, 2, 5, 35); }},
    {kSoundSampleWind, [] { return gust(1500, 8000); }},
    // The shell's interface: button presses and releases of the three
    // button kinds and the switches, the main menu's selections, the
    // message monitor's new line, the refusal, the combat panel opening and
    // closing, the effect-volume slider's tick. Short clicks and blips.
    {kSoundSampleButton1Press, [] { return sweep(1800, 1400, 20, 6000); }},
    {kSoundSampleButton1Release, [] { return sweep(1400, 1800, 15, 5000); }},
    {kSoundSampleButton2Press, [] { return sweep(1500, 1100, 20, 6000); }},
    {kSoundSampleButton2Release, [] { return sweep(1100, 1500, 15, 5000); }},
    {kSoundSampleButton3Press, [] { return sweep(1000, 700, 25, 7000); }},
    {kSoundSampleButton3Release, [] { return sweep(700, 1000, 20, 6000); }},
    {kSoundSampleToggle, [] { return sound_sample_tune({2000, 1500}, 10, 6000); }},
    {kSoundSampleMenuPress, [] { return sweep(600, 900, 30, 6000); }},
    {kSoundSampleMenuSelect, [] { return sound_sample_tune({C5, G4}, 30, 6000); }},
    {kSoundSampleMonitor, [] { return sound_sample_tune({2400}, 25, 4000); }},
    {kSoundSampleRefusal, [] { return sound_sample_tune({220, 0, 220}, 40, 8000); }},
    {kSoundSampleCombatPanelOpen, [] { return sweep(300, 700, 60, 7000); }},
    {kSoundSampleCombatPanelClose, [] { return sweep(700, 300, 60, 7000); }},
    {kSoundSampleVolumeTick, [] { return sound_sample_tune({A4}, 30, 6000); }},
};

// Registers one effect entry per row.
bool register_effects() {
    for (const Effect& effect : kEffects) {
        sample_archive_register("master.dat", std::string("sound\\sfx\\") + effect.name + ".ACM", false,
                                [samples = effect.samples] { return stream_of(samples()); });
    }
    return true;
}
const bool g_effects_registered = register_effects();

struct Tune {
    const char* name;
    std::vector<int> notes;
    int note_ms;
};

// Short loops: the town's walking tune, the quay's low one, the road's
// wandering one, the menu's calm one, a low murmur for the wind, the world
// map's striding tune and the car's quicker one.
const Tune kTunes[] = {
    {kSoundSampleTownMusic, {C4, E4, G4, E4, F4, A4, G4, 0, E4, G4, C5, G4, F4, D4, C4, 0}, 220},
    {kSoundSampleQuayMusic, {A3, C4, E4, 0, G3, B4, D4, 0, A3, E4, C4, 0, G3, D4, B4, 0}, 260},
    {kSoundSampleRoadMusic, {D4, F4, A4, D5, C5, A4, F4, 0, E4, G4, B4, E5, D5, B4, G4, 0}, 200},
    {kSoundSampleMenuMusic, {C4, 0, G4, 0, E4, 0, C5, 0, A4, 0, F4, 0, G4, 0, 0, 0}, 250},
    {kSoundSampleWindMusic, {G3, A3, G3, 0, A3, C4, A3, 0}, 400},
    {kSoundSampleWorldMusic, {G3, D4, G4, D4, E4, B4, A4, 0, C4, G4, E4, C4, D4, A4, G4, 0}, 240},
    {kSoundSampleCarMusic, {C4, G4, C5, G4, D4, A4, D5, A4, E4, B4, E5, B4, D4, G4, C5, 0}, 140},
};

}  // namespace

std::string sound_sample_map_music(int m) {
    if (m == 0) return kSoundSampleTownMusic;
    if (m == 1) return kSoundSampleQuayMusic;
    if (m >= 10 && m <= 12) return kSoundSampleRoadMusic;
    return kSoundSampleMenuMusic;
}

std::vector<int16_t> sound_sample_tune(const std::vector<int>& notes, int note_ms, int amplitude) {
    const int per_note = kRate * note_ms / 1000;
    const int ramp = std::max(1, std::min(per_note / 4, kRate / 200));
    std::vector<int16_t> out;
    out.reserve(notes.size() * size_t(per_note));
    for (int hz : notes) {
        for (int i = 0; i < per_note; ++i) {
            double value = 0;
            if (hz > 0) {
                const double envelope = std::min(1.0, double(std::min(i, per_note - 1 - i)) / ramp);
                const double t = double(i) / kRate;
                // A sine with a little of its octave: a soft organ-like note.
                value = envelope * (0.8 * std::sin(2 * std::numbers::pi * hz * t) +
                                    0.2 * std::sin(4 * std::numbers::pi * hz * t));
            }
            out.push_back(int16_t(amplitude * value));
        }
    }
    return out;
}

SAMPLE_DATA_STEP("50-music", [](const std::filesystem::path& root) {
    for (const Tune& tune : kTunes) {
        const std::vector<uint8_t> bytes =
            two_channel_stream_of(sound_sample_tune(tune.notes, tune.note_ms, 9000));
        if (!sample_data_write_file(root, std::string("sound/music/") + tune.name + ".acm",
                                    std::vector<unsigned char>(bytes.begin(), bytes.end()))) {
            return false;
        }
    }
    return true;
});
