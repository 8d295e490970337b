/*
 * Measures sound decoding and buffer mixing as multiples of real time. The decoding half builds a
 * random stream once per level count, feeds it to the decoder through read_source and drains it in
 * 32 KB chunks, with a plain copy of as much PCM as the yardstick. The mixing half puts the host
 * audio in manual mode, starts looping buffers and pulls the output by calling host_audio_mix
 * itself.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/host/host_audio.h"
#include "platform/sound/sound_decoder.h"
#include "writers/audio_stream_writer.h"

namespace {

constexpr int kRate = 22050;
constexpr int kSeconds = 60;
// Counts both channels: 22,050 * 60 * 2 = 2,646,000 samples.
constexpr int kStereoSamples = kRate * kSeconds * 2;

// A read position over borrowed bytes; the vector must outlive the decoder that reads from it.
struct Source {
    const std::vector<uint8_t>* bytes;
    size_t pos;
};

// Gives a short count near the end and 0 after it: with 10 bytes left, a request for 64 returns
// 10, then 0. pos never passes the size, so the subtraction cannot wrap.
int read_source(void* user, void* buffer, unsigned int length) {
    auto* s = static_cast<Source*>(user);
    size_t n = std::min<size_t>(length, s->bytes->size() - s->pos);
    if (n > 0) std::memcpy(buffer, s->bytes->data() + s->pos, n);
    s->pos += n;
    return int(n);
}

// One synthesised minute of stereo at the game's usual settings (levels 7, 16 rows).
const std::vector<uint8_t>& minute_stream(int levels) {
    // Each level count gets its stream on first use and keeps it for later calls, so levels must
    // be 0 to 15. Being static, the returned reference stays valid.
    static std::vector<uint8_t> streams[16];
    if (streams[levels].empty()) {
        std::mt19937 rng(42);
        streams[levels] = audio_random_stream(rng, levels, 16, kStereoSamples, 2).bytes;
    }
    return streams[levels];
}

void decode_minute(benchmark::State& state, int levels) {
    // Fetched before the loop, so building the stream is not timed.
    const auto& bytes = minute_stream(levels);
    std::vector<uint8_t> out(0x8000);
    for (auto _ : state) {
        // A new Source starts each pass at the first byte. The decoder holds its address, so it is
        // closed before the Source goes out of scope. Opening and closing are part of the time.
        Source source{&bytes, 0};
        SoundDecoder* d = soundDecoderOpen(read_source, &source, nullptr, nullptr, nullptr);
        int64_t total = 0;
        for (int n; (n = soundDecoderRead(d, out.data(), int(out.size()))) > 0;) total += n;
        soundDecoderClose(d);
        benchmark::DoNotOptimize(total);
    }
    // Seconds of sound decoded per second of work: the speed against real time.
    state.counters["x_realtime"] = benchmark::Counter(double(kSeconds) * double(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}

void BM_DecodeMinuteStereoLevels7(benchmark::State& state) {
    decode_minute(state, 7);
}
BENCHMARK(BM_DecodeMinuteStereoLevels7)->Unit(benchmark::kMillisecond);

void BM_DecodeMinuteStereoLevels0(benchmark::State& state) {
    decode_minute(state, 0);
}
BENCHMARK(BM_DecodeMinuteStereoLevels0)->Unit(benchmark::kMillisecond);

// Baseline: copying the same minute of decoded PCM in the same chunk size.
void BM_CopyMinuteStereoPcm(benchmark::State& state) {
    std::vector<uint8_t> pcm(size_t(kStereoSamples) * 2, 1);
    std::vector<uint8_t> out(0x8000);
    for (auto _ : state) {
        // 5,292,000 bytes make 161 full chunks and one of 16,352; std::min trims that last copy.
        for (size_t pos = 0; pos < pcm.size(); pos += out.size()) {
            std::memcpy(out.data(), pcm.data() + pos, std::min(out.size(), pcm.size() - pos));
            benchmark::ClobberMemory();
        }
    }
    state.counters["x_realtime"] = benchmark::Counter(double(kSeconds) * double(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CopyMinuteStereoPcm)->Unit(benchmark::kMillisecond);

// Mixing 16 looping buffers (mono 16-bit at the output rate) into one second
// of stereo output, against mixing a single buffer.
void mix_second(benchmark::State& state, int buffers) {
    // Manual mode goes on before the device is opened and off again after it is closed.
    host_audio_set_manual(true);
    host_audio_open(kRate, nullptr);
    std::vector<HostSoundBuffer*> playing;
    std::vector<uint8_t> bytes(0x8000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7);
    for (int i = 0; i < buffers; ++i) {
        // 32 KB of mono 16-bit sound is 16,384 samples, about 0.74 seconds at this rate, so a
        // buffer has to loop to last through the second being mixed.
        HostSoundBuffer* b = host_sound_buffer_create({1, 16, kRate}, uint32_t(bytes.size()));
        void *p1, *p2;
        uint32_t n1, n2;
        host_sound_buffer_lock(b, 0, uint32_t(bytes.size()), &p1, &n1, &p2, &n2);
        std::memcpy(p1, bytes.data(), n1);
        host_sound_buffer_unlock(b, p1, n1, p2, n2);
        host_sound_buffer_set_volume(b, -600);
        host_sound_buffer_play(b, true);
        playing.push_back(b);
    }
    std::vector<int16_t> out(1024 * 2);
    for (auto _ : state) {
        // Whole blocks of 1,024 frames: 22 calls give 22,528 frames, slightly more than the 22,050
        // in one second.
        for (int done = 0; done < kRate; done += 1024) host_audio_mix(out.data(), 1024);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["x_realtime"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    for (HostSoundBuffer* b : playing) host_sound_buffer_release(b);
    host_audio_close();
    host_audio_set_manual(false);
}

void BM_MixSecond16Buffers(benchmark::State& state) {
    mix_second(state, 16);
}
BENCHMARK(BM_MixSecond16Buffers)->Unit(benchmark::kMicrosecond);

void BM_MixSecond1Buffer(benchmark::State& state) {
    mix_second(state, 1);
}
BENCHMARK(BM_MixSecond1Buffer)->Unit(benchmark::kMicrosecond);

}  // namespace
