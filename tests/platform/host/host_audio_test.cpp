/*
 * Drives the host mixer and timers by hand: manual mode is switched on first, then each mix or
 * advance call moves them by an exact amount that the tests can predict. Sound data goes in
 * through lock, copy and unlock, and the mixed result comes back as interleaved 16-bit stereo at
 * 22050 Hz. The timer test needs no audio, so it runs without the fixture and counts its ticks in
 * globals.
 */
#include "platform/host/host_audio.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Each frame is a left and a right sample, hence two values per frame. Mixing also moves the
// cursor of playing buffers, so successive calls continue where the last one ended.
std::vector<int16_t> mix(int frames) {
    std::vector<int16_t> out(size_t(frames) * 2);
    host_audio_mix(out.data(), frames);
    return out;
}

// The rate equals the output rate, so one sample becomes exactly one output frame. Locking the
// whole buffer from 0 cannot wrap, so the copy needs the first region alone. The caller releases
// the buffer.
HostSoundBuffer* mono16(const std::vector<int16_t>& samples) {
    HostSoundBuffer* b = host_sound_buffer_create({1, 16, 22050}, uint32_t(samples.size() * 2));
    void *p1, *p2;
    uint32_t n1, n2;
    EXPECT_EQ(host_sound_buffer_lock(b, 0, uint32_t(samples.size() * 2), &p1, &n1, &p2, &n2),
              kHostAudioOk);
    std::memcpy(p1, samples.data(), n1);
    EXPECT_EQ(host_sound_buffer_unlock(b, p1, n1, p2, n2), kHostAudioOk);
    return b;
}

class HostAudioTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Manual mode is set before opening and left after closing, so the device is open only
        // while mixing is manual.
        host_audio_set_manual(true);
        HostAudioFormat f{};
        ASSERT_TRUE(host_audio_open(22050, &f));
        EXPECT_EQ(f.channels, 2);
        EXPECT_EQ(f.bits, 16);
        EXPECT_EQ(f.rate, 22050);
    }
    void TearDown() override {
        host_audio_close();
        host_audio_set_manual(false);
    }
};

TEST_F(HostAudioTest, CreateRefusesBadFormatsAndLengths) {
    EXPECT_EQ(host_sound_buffer_create({3, 16, 22050}, 64), nullptr);
    EXPECT_EQ(host_sound_buffer_create({1, 12, 22050}, 64), nullptr);
    EXPECT_EQ(host_sound_buffer_create({1, 16, 0}, 64), nullptr);
    EXPECT_EQ(host_sound_buffer_create({1, 16, 22050}, 0), nullptr);
    // A 16-bit stereo frame takes 4 bytes, so 6 bytes would end in half a frame.
    EXPECT_EQ(host_sound_buffer_create({2, 16, 22050}, 6), nullptr);
}

TEST_F(HostAudioTest, LockWrapsIntoTwoRegionsAndUnlockWrites) {
    HostSoundBuffer* b = host_sound_buffer_create({1, 8, 22050}, 16);
    void *p1, *p2;
    uint32_t n1, n2;
    // Eight bytes from offset 12 of 16 give bytes 12 to 15 in the first region and 0 to 3 in the
    // second.
    ASSERT_EQ(host_sound_buffer_lock(b, 12, 8, &p1, &n1, &p2, &n2), kHostAudioOk);
    EXPECT_EQ(n1, 4u);
    EXPECT_EQ(n2, 4u);
    EXPECT_EQ(static_cast<uint8_t*>(p1)[0], 0x80);  // silence of an 8-bit buffer
    std::memset(p1, 0xFF, n1);
    std::memset(p2, 0x00, n2);
    ASSERT_EQ(host_sound_buffer_unlock(b, p1, n1, p2, n2), kHostAudioOk);
    // Written bytes are what the next lock sees.
    ASSERT_EQ(host_sound_buffer_lock(b, 0, 16, &p1, &n1, &p2, &n2), kHostAudioOk);
    EXPECT_EQ(n1, 16u);
    EXPECT_EQ(n2, 0u);
    EXPECT_EQ(p2, nullptr);
    auto* bytes = static_cast<uint8_t*>(p1);
    // Byte 0 came from the second region, byte 4 was not locked and keeps its silence, and byte 15
    // ends the first region.
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[4], 0x80);
    EXPECT_EQ(bytes[15], 0xFF);
    host_sound_buffer_unlock(b, p1, n1, p2, n2);
    // An offset equal to the length is already outside, and a lock may not exceed the whole
    // buffer.
    EXPECT_NE(host_sound_buffer_lock(b, 16, 1, &p1, &n1, &p2, &n2), kHostAudioOk);
    EXPECT_NE(host_sound_buffer_lock(b, 0, 17, &p1, &n1, &p2, &n2), kHostAudioOk);
    uint8_t elsewhere[4];
    EXPECT_NE(host_sound_buffer_unlock(b, elsewhere, 4, nullptr, 0), kHostAudioOk);
    host_sound_buffer_release(b);
}

TEST_F(HostAudioTest, OneShotPlaysItsSamplesThenStops) {
    HostSoundBuffer* b = mono16({100, -200, 300, 32767});
    ASSERT_EQ(host_sound_buffer_play(b, false), kHostAudioOk);
    uint32_t status = 0, play = 99, write = 99;
    host_sound_buffer_get_status(b, &status);
    EXPECT_EQ(status, kHostBufferPlaying);
    auto out = mix(3);
    EXPECT_EQ(out, (std::vector<int16_t>{100, 100, -200, -200, 300, 300}));
    host_sound_buffer_get_position(b, &play, &write);
    // Positions count the buffer's own bytes: three mono samples of 2 bytes make 6, although 12
    // bytes were output.
    EXPECT_EQ(play, 6u);
    out = mix(3);
    // One sample was left; the rest of the request is filled with silence, and the end clears the
    // status and rewinds the cursor.
    EXPECT_EQ(out, (std::vector<int16_t>{32767, 32767, 0, 0, 0, 0}));
    host_sound_buffer_get_status(b, &status);
    EXPECT_EQ(status, 0u);
    host_sound_buffer_get_position(b, &play, &write);
    EXPECT_EQ(play, 0u);
    host_sound_buffer_release(b);
}

TEST_F(HostAudioTest, LoopingWrapsAndStopHolds) {
    HostSoundBuffer* b = mono16({1, 2, 3});
    host_sound_buffer_play(b, true);
    uint32_t status = 0;
    host_sound_buffer_get_status(b, &status);
    EXPECT_EQ(status, kHostBufferPlaying | kHostBufferLooping);
    EXPECT_EQ(mix(4), (std::vector<int16_t>{1, 1, 2, 2, 3, 3, 1, 1}));
    host_sound_buffer_stop(b);
    EXPECT_EQ(mix(1), (std::vector<int16_t>{0, 0}));
    host_sound_buffer_play(b, true);
    // The first mix ended one sample into the second pass. Stopping kept that place and the silent
    // mix did not move it, so playing resumes at the second sample.
    EXPECT_EQ(mix(1), (std::vector<int16_t>{2, 2}));
    ASSERT_EQ(host_sound_buffer_set_position(b, 4), kHostAudioOk);
    EXPECT_EQ(mix(1), (std::vector<int16_t>{3, 3}));
    host_sound_buffer_release(b);
}

TEST_F(HostAudioTest, AttenuationPanAndMixing) {
    HostSoundBuffer* a = mono16({20000, 20000});
    HostSoundBuffer* b = mono16({20000, -1000});
    host_sound_buffer_play(a, true);
    host_sound_buffer_play(b, true);
    // Two buffers add up and clamp.
    EXPECT_EQ(mix(2), (std::vector<int16_t>{32767, 32767, 19000, 19000}));
    ASSERT_EQ(host_sound_buffer_set_volume(b, kHostVolumeSilent), kHostAudioOk);
    // Read as hundredths of a decibel, -602 gives 10^(-6.02 / 20), about 0.5, so 20000 comes out
    // near 10000.
    ASSERT_EQ(host_sound_buffer_set_volume(a, -602), kHostAudioOk);  // about half
    auto out = mix(1);
    EXPECT_NEAR(out[0], 10000, 10);
    int32_t att = 0;
    host_sound_buffer_get_volume(a, &att);
    EXPECT_EQ(att, -602);
    // Zero is full volume; a positive value would amplify and is refused.
    EXPECT_NE(host_sound_buffer_set_volume(a, 1), kHostAudioOk);
    host_sound_buffer_set_volume(a, 0);
    ASSERT_EQ(host_sound_buffer_set_pan(a, 10000), kHostAudioOk);
    out = mix(1);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 20000);
    host_sound_buffer_release(a);
    host_sound_buffer_release(b);
}

TEST_F(HostAudioTest, EightBitStereoAndRateConversion) {
    HostSoundBuffer* b = host_sound_buffer_create({2, 8, 11025}, 4);
    void *p1, *p2;
    uint32_t n1, n2;
    host_sound_buffer_lock(b, 0, 4, &p1, &n1, &p2, &n2);
    // 8-bit samples are unsigned around 0x80 and widen by 256: 0x81 gives 256, 0x7F gives -256,
    // 0xFF gives 127 * 256 = 32512 and 0x00 gives -32768.
    const uint8_t bytes[4] = {0x80 + 1, 0x80 - 1, 0xFF, 0x00};
    std::memcpy(p1, bytes, 4);
    host_sound_buffer_unlock(b, p1, n1, p2, n2);
    host_sound_buffer_play(b, false);
    // 11025 Hz into 22050: every frame twice.
    EXPECT_EQ(mix(5),
              (std::vector<int16_t>{256, -256, 256, -256, 32512, -32768, 32512, -32768, 0, 0}));
    host_sound_buffer_release(b);
}

int g_ticks = 0;
// A global, because a lambda passed as a plain callback cannot capture the id.
int g_self_remove_id = 0;

TEST(HostTimer, ManualTicksFireEveryPeriodAndStopAfterRemoval) {
    host_timer_set_manual(true);
    g_ticks = 0;
    int id = host_timer_add(
        40, [](void* user) { ++*static_cast<int*>(user); }, &g_ticks);
    ASSERT_GT(id, 0);
    host_timer_advance(39);
    EXPECT_EQ(g_ticks, 0);
    host_timer_advance(1);
    EXPECT_EQ(g_ticks, 1);
    // One large step delivers every tick due: 400 / 40 = 10 more, 11 in total.
    host_timer_advance(400);
    EXPECT_EQ(g_ticks, 11);
    host_timer_remove(id);
    EXPECT_FALSE(host_timer_exists(id));
    host_timer_advance(400);
    EXPECT_EQ(g_ticks, 11);

    // A tick may remove its own timer.
    g_ticks = 0;
    g_self_remove_id = host_timer_add(
        10,
        [](void*) {
            ++g_ticks;
            host_timer_remove(g_self_remove_id);
        },
        nullptr);
    // Ten periods pass, but the removal during the first tick must cancel the other nine.
    host_timer_advance(100);
    EXPECT_EQ(g_ticks, 1);
    EXPECT_EQ(host_timer_add(
                  0, [](void*) {}, nullptr),
              -1);
    host_timer_set_manual(false);
}

}  // namespace
