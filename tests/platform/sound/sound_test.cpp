/*
 * Tests the sound library from loading to fading and deletion, with files kept in memory. The
 * SoundTest fixture installs the in-memory file procedures, puts the mixer and timer under manual
 * control and opens the library with a very small ring, so a test decides exactly how many frames
 * are mixed and how much time passes. Tests load a sound, play it through play_out, which
 * alternates mixing with the library's service call, and compare the samples heard and the
 * callbacks counted. The plain tests at the end cover the library before initialisation, without a
 * device, and with real threads.
 */
#include "platform/sound/sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/host/host_audio.h"
#include "platform/host/host_clock.h"
#include "support/debug_capture.h"
#include "support/scope_exit.h"

namespace {

// In-memory files behind the seven file procedures. A file may claim a longer
// length than it delivers.
struct MemFile {
    std::vector<uint8_t> bytes;
    // A negative value makes mem_length report the real size. Reads stop at the real bytes in
    // either case.
    long claimed = -1;
    size_t pos = 0;
};
// Map elements keep their address when others are added, so the pointers in g_open stay valid. Two
// handles on one name share a single position.
std::map<std::string, MemFile> g_files;
// Entries are removed only by mem_close or a clear, which lets TearDown use this map as a check
// for leaked files.
std::map<int, MemFile*> g_open;
// Handles are never reused, so using a closed one makes at() throw instead of reaching another
// file.
int g_next_handle = 1;

int mem_open(const char* name, int) {
    auto it = g_files.find(name);
    if (it == g_files.end()) return -1;
    it->second.pos = 0;
    g_open[g_next_handle] = &it->second;
    return g_next_handle++;
}
int mem_close(int handle) {
    g_open.erase(handle);
    return 0;
}
// Delivers at most what is left and returns 0 at the end. The copy is skipped for zero bytes
// because an empty vector's data pointer may be null.
int mem_read(int handle, void* buffer, unsigned int length) {
    MemFile* f = g_open.at(handle);
    size_t n = std::min<size_t>(length, f->bytes.size() - f->pos);
    if (n > 0) std::memcpy(buffer, f->bytes.data() + f->pos, n);
    f->pos += n;
    return int(n);
}
int mem_write(int, const void*, unsigned int) {
    return 0;
}
// Returns 0 whatever the target, not the new position. Any whence other than 0 or 1 counts from
// the real end, even when a longer length is claimed.
long mem_seek(int handle, long offset, int whence) {
    MemFile* f = g_open.at(handle);
    f->pos = size_t(whence == 0   ? offset
                    : whence == 1 ? long(f->pos) + offset
                                  : long(f->bytes.size()) + offset);
    return 0;
}
long mem_tell(int handle) {
    return long(g_open.at(handle)->pos);
}
long mem_length(int handle) {
    MemFile* f = g_open.at(handle);
    return f->claimed >= 0 ? f->claimed : long(f->bytes.size());
}

// Writes the low byte first, so 321, or 0x0141, becomes 0x41, 0x01.
std::vector<uint8_t> pcm_bytes(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> out;
    for (int16_t s : samples) {
        out.push_back(uint8_t(s));
        out.push_back(uint8_t(uint16_t(s) >> 8));
    }
    return out;
}

// Starts at 1 by default, so no sample of a short ramp can be mistaken for the zeros of silence.
std::vector<int16_t> ramp(int count, int start = 1) {
    std::vector<int16_t> out;
    for (int i = 0; i < count; ++i) out.push_back(int16_t(start + i));
    return out;
}

// The callback is a plain function pointer, so record is static and finds its counters through the
// user pointer. Reasons other than the two named are ignored.
struct Calls {
    int done = 0;
    int rewound = 0;
    static void record(void* user, int reason) {
        auto* c = static_cast<Calls*>(user);
        if (reason == kSoundCallbackDone) ++c->done;
        if (reason == kSoundCallbackRewound) ++c->rewound;
    }
};

// Small rings so that tests stay small: 4 chunks of 64 bytes (32 mono frames).
constexpr int kChunks = 4;
constexpr int kChunkSize = 64;

class SoundTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_files.clear();
        g_open.clear();
        // Both manual modes are set before soundInit, so from the start sound is mixed and time
        // moves only when a test asks for it.
        host_audio_set_manual(true);
        host_timer_set_manual(true);
        soundSetDefaultFileIO(mem_open, mem_close, mem_read, mem_write, mem_seek, mem_tell,
                              mem_length);
        ASSERT_EQ(soundInit(0, kChunks, 0, kChunkSize, 22050), 0);
    }
    void TearDown() override {
        // Closing comes first because several tests leave sounds alive. Their files must be closed
        // by this call for the map check below to pass.
        soundClose();
        host_audio_set_manual(false);
        host_timer_set_manual(false);
        EXPECT_TRUE(g_open.empty()) << "files left open";
    }

    Sound* load(const std::string& name, const std::vector<int16_t>& samples, int type,
                int flags = kSoundFlag16Bit, int loops = 0) {
        g_files[name].bytes = pcm_bytes(samples);
        Sound* s = soundAllocate(type, flags);
        // Expectations are used here because gtest's fatal assertions cannot appear in a function
        // that returns a value.
        EXPECT_NE(s, nullptr);
        if (loops != 0) soundSetLooping(s, loops);
        EXPECT_EQ(soundLoad(s, name.c_str()), 0);
        return s;
    }

    // Mixes frames in small steps with a service after each, as the game's
    // poll does; returns the left channel.
    static std::vector<int16_t> play_out(int frames, int step = 8) {
        std::vector<int16_t> left;
        std::vector<int16_t> out(size_t(step) * 2);
        // Whole steps are mixed, so a frame count that is not a multiple of step is rounded up: 20
        // frames with step 8 give 24. The default step is a quarter of a 32-frame chunk, so the
        // service gets several chances to refill each chunk.
        for (int done = 0; done < frames; done += step) {
            host_audio_mix(out.data(), step);
            // The mixer's output is interleaved stereo, so frame i has its left sample at index 2
            // * i.
            for (int i = 0; i < step; ++i) left.push_back(out[2 * i]);
            soundContinueAll();
        }
        return left;
    }

    static std::vector<int16_t> silence(int n) { return std::vector<int16_t>(size_t(n), 0); }
    static std::vector<int16_t> concat(std::vector<std::vector<int16_t>> parts) {
        std::vector<int16_t> out;
        for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    }
};

TEST_F(SoundTest, MemorySoundPlaysItsFileThenSilenceAndCallsBackOnce) {
    auto samples = ramp(40);
    Sound* s = load("a.raw", samples, kSoundTypeMemory);
    EXPECT_TRUE(g_open.empty()) << "a memory sound closes its file after loading";
    Calls calls;
    soundSetCallback(s, Calls::record, &calls);
    ASSERT_EQ(soundPlay(s), 0);
    EXPECT_TRUE(soundPlaying(s));
    auto out = play_out(64);
    EXPECT_EQ(out, concat({samples, silence(24)}));
    EXPECT_EQ(calls.done, 1);
    EXPECT_TRUE(soundDone(s));
    EXPECT_FALSE(soundPlaying(s));
    // The service runs twice more after the end, and the count must stay at 1.
    play_out(16);
    EXPECT_EQ(calls.done, 1);
    // Played again it starts from the start.
    ASSERT_EQ(soundPlay(s), 0);
    EXPECT_FALSE(soundDone(s));
    EXPECT_EQ(play_out(8), ramp(8));
}

TEST_F(SoundTest, ShortReadsFillWithSilenceOrRepeats) {
    g_files["short"].bytes = pcm_bytes({5, 6, 7});
    g_files["short"].claimed = 16;  // 8 samples claimed, 3 delivered
    Sound* once = soundAllocate(kSoundTypeMemory, kSoundFlag16Bit);
    ASSERT_EQ(soundLoad(once, "short"), 0);
    Sound* loop = soundAllocate(kSoundTypeMemory, kSoundFlag16Bit | kSoundFlagLooping);
    ASSERT_EQ(soundLoad(loop, "short"), 0);
    soundPlay(once);
    EXPECT_EQ(play_out(8), (std::vector<int16_t>{5, 6, 7, 0, 0, 0, 0, 0}));
    soundDelete(once);
    soundPlay(loop);
    // The three samples are repeated to fill the claimed 8, giving 5 6 7 5 6 7 5 6. The whole
    // buffer then loops, so the second pass begins with 5 although the first stopped at 6.
    EXPECT_EQ(play_out(16), (std::vector<int16_t>{5, 6, 7, 5, 6, 7, 5, 6, 5, 6, 7, 5, 6, 7, 5, 6}));
}

TEST_F(SoundTest, StreamedSoundsReproduceTheFileThenEnd) {
    // Longer than the ring (128 frames), shorter than it, and shorter than one chunk.
    for (int count : {300, 70, 20}) {
        SCOPED_TRACE(count);
        auto samples = ramp(count, 100);
        Sound* s = load("stream.raw", samples, kSoundTypeStreamed);
        EXPECT_LE(host_sound_buffer_bytes(s->buffer), uint32_t(kChunks * kChunkSize));
        Calls calls;
        soundSetCallback(s, Calls::record, &calls);
        ASSERT_EQ(soundPlay(s), 0);
        // The extra 160 frames exceed the 128-frame ring, so playback passes everything buffered
        // and the end is reported.
        int total = count + 160;
        auto out = play_out(total);
        ASSERT_GE(out.size(), samples.size());
        EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + count), samples);
        EXPECT_EQ(calls.done, 1);
        EXPECT_TRUE(soundDone(s));
        // Removes the sound before the next round, so its callback cannot outlive the local
        // counters and the next mix holds one sound.
        soundDelete(s);
    }
}

TEST_F(SoundTest, StreamedLoopCountRewindsThenEndsOnce) {
    auto samples = ramp(50, 1000);
    Calls calls;
    Sound* s = soundAllocate(kSoundTypeStreamed, kSoundFlag16Bit);
    g_files["loop.raw"].bytes = pcm_bytes(samples);
    // The count is of repeats, not plays: 2 gives three passes, or 150 frames of sound, and two
    // rewind callbacks.
    soundSetLooping(s, 2);
    soundSetCallback(s, Calls::record, &calls);
    ASSERT_EQ(soundLoad(s, "loop.raw"), 0);
    soundSetCallback(s, Calls::record, &calls);
    ASSERT_EQ(soundPlay(s), 0);
    auto out = play_out(400);
    EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 150),
              concat({samples, samples, samples}));
    EXPECT_EQ(std::vector<int16_t>(out.begin() + 150, out.begin() + 160), silence(10));
    EXPECT_EQ(calls.rewound, 2);
    EXPECT_EQ(calls.done, 1);
    EXPECT_TRUE(soundDone(s));
}

TEST_F(SoundTest, LoopCount0xFFFFRewinds65535TimesThenReplaysFromTheStart) {
    Calls calls;
    Sound* s = soundAllocate(kSoundTypeStreamed, kSoundFlag16Bit);
    g_files["one"].bytes = pcm_bytes({321});
    // This must be counted down and not taken for the endless -1, whose low 16 bits are the same.
    // One play plus 65535 rewinds gives 65536 samples.
    soundSetLooping(s, 0xFFFF);
    soundSetCallback(s, Calls::record, &calls);
    ASSERT_EQ(soundLoad(s, "one"), 0);
    ASSERT_EQ(soundPlay(s), 0);
    auto out = play_out(65536 + 128);
    EXPECT_EQ(calls.rewound, 65535);
    EXPECT_EQ(calls.done, 1);
    EXPECT_EQ(std::count(out.begin(), out.end(), 321), 65536);
    EXPECT_EQ(std::vector<int16_t>(out.begin() + 65536, out.begin() + 65600), silence(64));
    // A done stream played again starts from the start of its file.
    soundSetCallback(s, Calls::record, &calls);
    ASSERT_EQ(soundPlay(s), 0);
    // The sample is heard once and then silence, so the used-up loop count is not renewed by
    // playing again.
    EXPECT_EQ(play_out(8), (std::vector<int16_t>{321, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(SoundTest, EndlessLoopKeepsRewindingAndEmptyLoopEnds) {
    auto samples = ramp(100, 7);
    Sound* s = load("loop.raw", samples, kSoundTypeStreamed, kSoundFlag16Bit, -1);
    Calls calls;
    soundSetCallback(s, Calls::record, &calls);
    soundPlay(s);
    auto out = play_out(1000);
    EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 300),
              concat({samples, samples, samples}));
    // The ring is filled ahead of what is heard, so the test sets a lower bound instead of an
    // exact count. Ten passes of 100 samples are heard.
    EXPECT_GE(calls.rewound, 8);
    EXPECT_EQ(calls.done, 0);
    soundDelete(s);
    EXPECT_EQ(calls.done, 1) << "freeing a sound tells its callback";

    // A looping stream over an empty file must not spin.
    g_files["empty"].bytes.clear();
    Sound* e = soundAllocate(kSoundTypeStreamed, kSoundFlag16Bit);
    soundSetLooping(e, -1);
    ASSERT_EQ(soundLoad(e, "empty"), 0);
    soundPlay(e);
    // This call would never return if the service kept rewinding a file that yields no bytes. 304
    // frames go round the 128-frame ring more than twice.
    auto quiet = play_out(304);
    EXPECT_EQ(quiet, silence(304));
}

TEST_F(SoundTest, DeleteWhenDoneFreesAfterItsCallback) {
    int allocated = 0;
    // A lambda without captures is needed to become a function pointer, so it reaches the local
    // count through a static pointer.
    static int* counter = nullptr;
    counter = &allocated;
    soundSetMemoryProcs(
        [](int32_t size) -> void* {
            ++*counter;
            return std::malloc(size_t(size));
        },
        nullptr,
        [](void* p) {
            // Freeing null is allowed and matches no allocation, so it must not lower the count.
            if (p) --*counter;
            std::free(p);
        });
    Sound* s = load("a.raw", ramp(10), kSoundTypeStreamed | kSoundTypeDeleteWhenDone);
    Calls calls;
    soundSetCallback(s, Calls::record, &calls);
    soundPlay(s);
    play_out(200);
    EXPECT_EQ(calls.done, 1);
    EXPECT_EQ(allocated, 0) << "the sound was freed";
    EXPECT_TRUE(g_open.empty());
    // The procedures stay installed after the test and counter points at a local variable, so they
    // must be replaced before this function returns.
    soundSetMemoryProcs([](int32_t size) { return std::malloc(size_t(size)); },
                        [](void* p, int32_t size) { return std::realloc(p, size_t(size)); },
                        [](void* p) { std::free(p); });
}

TEST_F(SoundTest, CallbackMayDeleteSoundsWhileServed) {
    // Sound records counted through the memory procedures.
    static int live = 0;
    static int callbacks = 0;
    // Statics keep their values if the test is run again in the same process, so they are reset
    // here.
    live = 0;
    callbacks = 0;
    // Restores the procedures on every way out, including a failed ASSERT, which returns early.
    ScopeExit restore([] {
        soundSetMemoryProcs([](int32_t size) { return std::malloc(size_t(size)); },
                            [](void* p, int32_t size) { return std::realloc(p, size_t(size)); },
                            [](void* p) { std::free(p); });
    });
    soundSetMemoryProcs(
        [](int32_t size) -> void* {
            ++live;
            return std::malloc(size_t(size));
        },
        nullptr,
        [](void* p) {
            if (p) --live;
            std::free(p);
        });
    static Sound* other = nullptr;
    Sound* a = load("a.raw", ramp(8), kSoundTypeMemory);
    other = load("b.raw", ramp(200), kSoundTypeMemory);
    ASSERT_GT(live, 0);
    // The short sound ends first; its callback deletes the long one, which is
    // still playing, and then its own sound.
    soundSetCallback(
        a,
        [](void* self, int reason) {
            if (reason != kSoundCallbackDone) return;
            ++callbacks;
            // The service is in the middle of its sounds when both the current one and another
            // vanish, so it must not follow pointers it saved before the callback.
            soundDelete(other);
            soundDelete(static_cast<Sound*>(self));
        },
        a);
    soundPlay(a);
    soundPlay(other);
    std::vector<int16_t> heard = play_out(64);
    // Freeing a sound normally reports done to its callback, as the endless loop test shows. A
    // count of 1 therefore also proves that deleting a sound inside its own callback does not call
    // it again.
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(live, 0) << "both sounds freed from inside the service";
    // The mixer goes on with nothing: silence after the first sound's end.
    ASSERT_EQ(heard.size(), 64u);
    // The second sound has 200 samples and would still be audible in the last 16 of these 64
    // frames had it not been deleted.
    EXPECT_EQ(std::vector<int16_t>(heard.end() - 16, heard.end()), std::vector<int16_t>(16, 0));

    // And the service still serves a new sound.
    Sound* next = load("c.raw", ramp(8), kSoundTypeMemory);
    soundPlay(next);
    EXPECT_TRUE(soundPlaying(next));
    play_out(64);
    EXPECT_FALSE(soundPlaying(next));
    soundDelete(next);
    EXPECT_EQ(live, 0);
}

TEST_F(SoundTest, FadeToSilenceTakesTheSpecifiedStepsAndEndsAtTheTarget) {
    Sound* s = load("a.raw", ramp(64), kSoundTypeMemory, kSoundFlag16Bit | kSoundFlagLooping);
    soundPlay(s);
    // The expected values match one step for each 25 ms requested: 2000 / 25 = 80 steps of 32767 /
    // 80 = 409, truncated. The test moves the clock 40 ms for each step.
    ASSERT_EQ(soundFade(s, 2000, 0), 0);
    EXPECT_EQ(s->status & kSoundStatusFading, kSoundStatusFading);
    host_timer_advance(40 * 80);
    EXPECT_EQ(s->volume, 0x7FFF - 80 * 409);
    EXPECT_EQ(s->volume, 47);
    EXPECT_TRUE(soundPlaying(s));
    // After 80 steps 47 is left, less than a step, so the 81st tick lands on 0 instead of going
    // below it. Reaching 0 also stops the sound, although it loops.
    host_timer_advance(40);
    EXPECT_EQ(s->volume, 0);
    EXPECT_FALSE(soundPlaying(s));
    EXPECT_EQ(s->status & kSoundStatusFading, 0u);
    int32_t attenuation = 0;
    host_sound_buffer_get_volume(s->buffer, &attenuation);
    EXPECT_EQ(attenuation, -10000);
    host_timer_advance(40);  // the tick that finds no fade removes the timer
    host_timer_advance(400);
    EXPECT_EQ(s->volume, 0);
}

TEST_F(SoundTest, FadeEdgeCases) {
    Sound* s = load("a.raw", ramp(64), kSoundTypeMemory, kSoundFlag16Bit | kSoundFlagLooping);
    soundPlay(s);
    // A rising fade ends exactly at its target, not at the last step's value.
    soundVolume(s, 1000);
    // The distance of 1001 over four steps truncates to 250, so a fifth tick is needed for the
    // last 1.
    soundFade(s, 100, 2001);  // step 250: 1250, 1500, 1750, 2000, then the target
    host_timer_advance(40 * 3);
    EXPECT_EQ(s->volume, 1750);
    host_timer_advance(40);
    EXPECT_EQ(s->volume, 2000);
    host_timer_advance(40);
    EXPECT_EQ(s->volume, 2001);
    // A step that rounds to zero still moves.
    soundFade(s, 100000, 2004);
    // A distance of 3 over so long a fade gives a step of 0, which is raised to 1: 2002, 2003,
    // then 2004.
    host_timer_advance(40 * 2);
    EXPECT_EQ(s->volume, 2003);
    host_timer_advance(40);
    EXPECT_EQ(s->volume, 2004);
    // No time: the target at once.
    EXPECT_EQ(soundFade(s, 0, 3000), 0);
    EXPECT_EQ(s->volume, 3000);
    // A negative time counts as no time, and arriving at 0 this way stops the sound just as a
    // timed fade does.
    EXPECT_EQ(soundFade(s, -5, 0), 0);
    EXPECT_EQ(s->volume, 0);
    EXPECT_FALSE(soundPlaying(s));
    EXPECT_EQ(s->status & kSoundStatusFading, 0u);
}

TEST_F(SoundTest, FadedDeleteWhenDoneSoundIsFreedOnTheMainThread) {
    Sound* s = load("a.raw", ramp(64), kSoundTypeMemory | kSoundTypeDeleteWhenDone,
                    kSoundFlag16Bit | kSoundFlagLooping);
    Calls calls;
    soundSetCallback(s, Calls::record, &calls);
    soundPlay(s);
    soundFade(s, 200, 0);
    // 200 ms gives 8 steps of 4095, which leave 7, so the ninth tick reaches 0 and the tenth is
    // spare.
    host_timer_advance(40 * 10);
    EXPECT_EQ(calls.done, 0) << "the fade tick runs no game callback";
    // Ticks can run on the host's timer thread, so the done callback and the freeing wait for this
    // call. The sound must not be touched afterwards.
    soundContinueAll();
    EXPECT_EQ(calls.done, 1);
}

TEST_F(SoundTest, VolumesBecomeAttenuations) {
    const struct {
        int volume, attenuation;
    } cases[] = {{32767, 0},  {16383, -1000}, {8191, -2000}, {4095, -3000},
                 {1, -10000}, {0, -10000},    {-3, -10000},  {40000, 0}};
    // Each halving of the volume takes off 1000, down to a floor of -10000. Volume 1 is about 15
    // halvings below full and so hits the floor, and values out of range are clamped first.
    for (auto c : cases) EXPECT_EQ(soundVolumeToAttenuation(c.volume), c.attenuation) << c.volume;

    Sound* s = load("a.raw", ramp(8), kSoundTypeMemory);
    int32_t attenuation = 1;
    // The new master volume reaches the buffer of a sound that is already loaded. The sound itself
    // is at full volume, so the result is the master's -1000 alone.
    ASSERT_EQ(soundSetMasterVolume(16383), 0);
    host_sound_buffer_get_volume(s->buffer, &attenuation);
    EXPECT_EQ(attenuation, -1000);
    // One past the maximum is refused with an error, whereas soundVolume clamps such a value.
    EXPECT_EQ(soundSetMasterVolume(0x8000), kSoundUnknownError);
    soundSetMasterVolume(0x7FFF);
    // soundVolume clamps its argument.
    soundVolume(s, 40000);
    EXPECT_EQ(s->volume, 0x7FFF);
    soundVolume(s, -7);
    EXPECT_EQ(s->volume, 0);
    host_sound_buffer_get_volume(s->buffer, &attenuation);
    EXPECT_EQ(attenuation, -10000);
}

TEST_F(SoundTest, ErrorCodesAndTexts) {
    EXPECT_STREQ(soundError(-1), "sound: No error");
    EXPECT_STREQ(soundError(40), "sound: unknown error");
    EXPECT_STREQ(soundError(25), "sound: file not found");
    Sound* s = soundAllocate(kSoundTypeMemory, kSoundFlag16Bit);
    EXPECT_EQ(soundPlay(s), kSoundNoSound);
    // This function can only answer true or false, so the reason for the failure has to be fetched
    // with soundError(-1), which gives the text of the latest result.
    EXPECT_FALSE(soundPlaying(nullptr));
    EXPECT_STREQ(soundError(-1), "sound: no sound");
    EXPECT_EQ(soundSetReadLimit(nullptr, 10), kSoundNoDevice);
    EXPECT_EQ(soundLoad(s, "missing"), kSoundFileNotFound);
    // A failed load leaves no handle behind, and the same sound can then load another file.
    EXPECT_EQ(s->file, -1);
    g_files["a"].bytes = pcm_bytes(ramp(100));
    ASSERT_EQ(soundLoad(s, "a"), 0);
    EXPECT_EQ(soundStop(s), kSoundNotPlaying);
    EXPECT_EQ(soundPause(s), kSoundNotPlaying);
    EXPECT_EQ(soundResume(s), kSoundNotPaused);
    soundPlay(s);
    play_out(8);
    ASSERT_EQ(soundPause(s), 0);
    EXPECT_TRUE(soundPaused(s));
    // A paused sound does not count as playing, so a second pause and a continue are both refused.
    EXPECT_EQ(soundPause(s), kSoundNotPlaying);
    EXPECT_EQ(soundContinue(s), kSoundNotPlaying);
    // Positions are in bytes: 8 mono frames of 2 bytes make 16. Resuming then goes on with the
    // ninth sample.
    EXPECT_EQ(soundGetPosition(s), 16);
    EXPECT_EQ(soundResume(s), 0);
    EXPECT_EQ(play_out(8), ramp(8, 9));
    EXPECT_EQ(soundLength(s), 1);
    EXPECT_EQ(soundSetPosition(s, 20), 0);
    EXPECT_EQ(soundGetPosition(s), 20);
    EXPECT_EQ(soundDelete(nullptr), kSoundNoSound);

    // Channels: 2 changes nothing, 3 makes the format stereo.
    Sound* c = soundAllocate(kSoundTypeMemory, kSoundFlag16Bit);
    soundSetChannels(c, 2);
    EXPECT_EQ(c->description.format->channels, 1);
    soundSetChannels(c, 3);
    EXPECT_EQ(c->description.format->channels, 2);
    // Two channels of 2 bytes make 4 bytes a frame, so changing the channels must also update the
    // values derived from them.
    EXPECT_EQ(c->description.format->block_align, 4);
    EXPECT_EQ(c->description.format->average_bytes_per_second, 22050u * 4);
}

TEST(SoundLibrary, CallsBeforeInitReturnNotInitialized) {
    // This is a plain TEST because the fixture would initialise the library. It needs the library
    // closed, which the fixture's TearDown ensures after each of its tests.
    EXPECT_EQ(soundAllocate(kSoundTypeMemory, 0), nullptr);
    EXPECT_EQ(soundPlay(nullptr), kSoundNotInitialized);
    EXPECT_EQ(soundSetMasterVolume(5), kSoundNotInitialized);
    EXPECT_EQ(soundFade(nullptr, 10, 10), kSoundNotInitialized);
    EXPECT_EQ(soundGetPosition(nullptr), kSoundNotInitialized);
    EXPECT_FALSE(soundDone(nullptr));
    EXPECT_STREQ(soundError(-1), "sound: not initialized");
    soundContinueAll();
}

TEST(SoundLibrary, NoAudioDeviceIsALoggedFailure) {
    const char* old = std::getenv("SDL_AUDIODRIVER");
    // Copied because a later setenv may invalidate the pointer that getenv returned.
    std::string saved = old ? old : "";
    // SDL reads this variable when audio starts, so it must be set before soundInit.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    DebugCapture capture;
    EXPECT_EQ(soundInit(0, 24, 0, 0x8000, 22050), kSoundDetectionFailure);
    EXPECT_TRUE(capture.contains("soundInit: no audio device"));
    EXPECT_EQ(soundAllocate(kSoundTypeMemory, 0), nullptr);
    if (old)
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
}

}  // namespace

namespace {

// Through the dummy audio driver and the host's timer thread: real threads, so
// the waits below are bounded polls, not timings.
TEST(SoundSmoke, DummyDeviceAdvancesACursorAndEndsAFade) {
    // Without the fixture the file table has to be cleared and the file procedures installed by
    // hand.
    g_files.clear();
    g_files["tone"].bytes = pcm_bytes(ramp(22050));
    soundSetDefaultFileIO(mem_open, mem_close, mem_read, mem_write, mem_seek, mem_tell, mem_length);
    ASSERT_EQ(soundInit(0, 24, 0, 0x8000, 22050), 0);
    ASSERT_TRUE(host_audio_is_open());
    // The tone lasts one second and loops, so it cannot end by itself while the fade is awaited.
    Sound* s = soundAllocate(kSoundTypeMemory, kSoundFlag16Bit | kSoundFlagLooping);
    ASSERT_EQ(soundLoad(s, "tone"), 0);
    ASSERT_EQ(soundPlay(s), 0);
    bool advanced = false;
    // Waits at most about 5 seconds and leaves as soon as the cursor moves.
    for (int i = 0; i < 500 && !advanced; ++i) {
        host_delay(10);
        advanced = soundGetPosition(s) > 0;
    }
    EXPECT_TRUE(advanced);
    ASSERT_EQ(soundFade(s, 200, 0), 0);
    bool ended = false;
    for (int i = 0; i < 500 && !ended; ++i) {
        host_delay(10);
        soundContinueAll();
        ended = !soundPlaying(s);
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(s->volume, 0);
    soundClose();
}

}  // namespace
