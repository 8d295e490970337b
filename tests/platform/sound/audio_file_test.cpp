/*
 * Runs one set of tests over two parallel families of file functions, one working on plain files
 * on disk and the other on entries of a data archive. Each test gets a table of function pointers
 * as its parameter, so both families must agree on handles, lengths, seeks and errors. The fixture
 * writes the same four files for either family, a good stream, one with a refused version, seven
 * raw bytes and a bare header, then initialises the family under test. The last test sends the
 * good stream through the sound library and a hand-driven mixer.
 */
#include "platform/sound/audio_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sound/audio.h"
#include "platform/files/db.h"
#include "platform/host/host_audio.h"
#include "platform/sound/sound.h"
#include "writers/audio_stream_writer.h"
#include "writers/dat_writer.h"
#include "support/debug_capture.h"
#include "support/temp_folder.h"

namespace {

bool always_compressed(char*) {
    return true;
}
bool never_compressed(char*) {
    return false;
}

// One of the two sets with the way its tests reach a file.
struct SetUnderTest {
    // Also used as the prefix of the expected log text and as the name of the test instance, so it
    // has to match the functions' own prefix.
    const char* label;
    int (*init)(AudioQueryProc);
    void (*exit)();
    int (*open)(const char*, int);
    int (*close)(int);
    int (*read)(int, void*, unsigned int);
    int (*write)(int, const void*, unsigned int);
    long (*seek)(int, long, int);
    long (*tell)(int);
    long (*length)(int);
    bool archive;  // files come from a data archive through the data-file layer
};

const SetUnderTest kAudiof = {"Audiof",    AudiofInit,     AudiofExit,  AudiofOpen,
                              AudiofClose, AudiofRead,     AudiofWrite, AudiofSeek,
                              AudiofTell,  AudiofFileSize, false};
const SetUnderTest kAudio = {"Audio",    AudioInit, AudioExit, AudioOpen,     AudioClose, AudioRead,
                             AudioWrite, AudioSeek, AudioTell, AudioFileSize, true};

// For 5000 values this runs from -500 to 14497 without wrapping, so each sample is unique and a
// read from a wrong offset shows up.
std::vector<int16_t> ramp(int count) {
    std::vector<int16_t> out;
    for (int i = 0; i < count; ++i) out.push_back(int16_t(i * 3 - 500));
    return out;
}

// Joins bytes low half first. A count of 0 or -1 gives an empty result, and an odd last byte is
// dropped.
std::vector<int16_t> as_samples(const std::vector<uint8_t>& bytes, int n) {
    std::vector<int16_t> out;
    for (int i = 0; i + 1 < n; i += 2) out.push_back(int16_t(bytes[i] | (bytes[i + 1] << 8)));
    return out;
}

class AudioFileTest : public ::testing::TestWithParam<SetUnderTest> {
  protected:
    void SetUp() override {
        const auto& set = GetParam();
        samples = ramp(5000);
        // 5000 is not a multiple of 37, so the stream ends inside a block: 135 blocks hold 4995
        // samples and the last supplies 5.
        compressed = audio_encode_pcm(samples, 2, 22050, 37);
        std::vector<unsigned char> bad = compressed;
        bad[3] = 2;  // version
        raw = {1, 2, 3, 4, 5, 6, 7};
        // A header claiming 33554433 samples, and no data after it.
        const std::vector<unsigned char> claims = {0x97, 0x28, 0x03, 0x01, 0x01, 0x00, 0x00,
                                                   0x02, 0x01, 0x00, 0x22, 0x56, 0x10, 0x00};
        if (set.archive) {
            DatWriter dat;
            dat.add("SOUND\\MUSIC\\TUNE.ACM", compressed, true);
            dat.add("SOUND\\BAD.ACM", bad);
            dat.add("SOUND\\RAW.BIN", raw);
            dat.add("SOUND\\CLAIMS.ACM", claims);
            ASSERT_TRUE(dat.write(folder.path() / "master.dat"));
            ASSERT_EQ(db_init(folder.at("master.dat").c_str(), nullptr, nullptr, 0), 0);
            // These names differ in case from the archive entries above, so the opens also depend
            // on a lookup that ignores case.
            tune = "sound\\music\\tune.acm";
            bad_name = "sound\\bad.acm";
            raw_name = "Sound\\Raw.bin";
            claims_name = "sound\\claims.acm";
        } else {
            folder.write("tune.acm", compressed);
            folder.write("bad.acm", bad);
            folder.write("raw.bin", raw);
            folder.write("claims.acm", claims);
            tune = folder.at("tune.acm");
            bad_name = folder.at("bad.acm");
            raw_name = folder.at("raw.bin");
            claims_name = folder.at("claims.acm");
        }
        set.init(always_compressed);
    }
    // The set is shut down before the archive layer it reads through.
    void TearDown() override {
        GetParam().exit();
        if (GetParam().archive) db_exit();
    }

    std::vector<int16_t> read_samples(int handle, int bytes) {
        std::vector<uint8_t> buf(static_cast<size_t>(bytes));
        int n = GetParam().read(handle, buf.data(), unsigned(bytes));
        return as_samples(buf, n);
    }

    // gtest destroys the fixture after TearDown, so the files on disk outlast both shutdowns.
    TempFolder folder;
    std::vector<int16_t> samples;
    std::vector<unsigned char> compressed;
    std::vector<unsigned char> raw;
    std::string tune, bad_name, raw_name, claims_name;
};

TEST_P(AudioFileTest, HandlesAreLowestFreeSlotPlusOne) {
    const auto& set = GetParam();
    int a = set.open(tune.c_str(), kSoundOpenBinary);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(set.close(a), 0);
    a = set.open(tune.c_str(), kSoundOpenBinary);
    EXPECT_EQ(a, 1);
    int b = set.open(tune.c_str(), kSoundOpenBinary);
    EXPECT_EQ(b, 2);
    // Slot 1 is free while 2 is in use, so the next open must return 1 again. The refused file
    // then has to leave slot 3 for the open after it.
    set.close(a);
    EXPECT_EQ(set.open(tune.c_str(), kSoundOpenBinary), 1);
    // A file the decoder refuses leaves no slot in use.
    EXPECT_EQ(set.open(bad_name.c_str(), kSoundOpenBinary), -1);
    EXPECT_EQ(set.open(tune.c_str(), kSoundOpenBinary), 3);
    // Handles that are not open are refused.
    for (int h : {0, -1, 4, 99}) {
        EXPECT_EQ(set.close(h), -1) << h;
        EXPECT_EQ(set.tell(h), -1) << h;
        EXPECT_EQ(set.length(h), -1) << h;
        char c;
        EXPECT_EQ(set.read(h, &c, 1), -1) << h;
    }
    std::string longest(300, 'a');
    EXPECT_EQ(set.open(longest.c_str(), kSoundOpenBinary), -1);
    for (int h : {1, 2, 3}) EXPECT_EQ(set.close(h), 0);
}

TEST_P(AudioFileTest, CompressedFilesDeliverTheirSamples) {
    const auto& set = GetParam();
    int h = set.open(tune.c_str(), kSoundOpenBinary);
    ASSERT_GT(h, 0);
    EXPECT_EQ(set.length(h), 2 * 5000) << "twice the sample count, not the size on disk";
    // Asks for one byte more than the 10000 available, so the read must stop at the end with whole
    // samples.
    EXPECT_EQ(read_samples(h, 10001), samples);
    EXPECT_EQ(set.tell(h), 10000);
    EXPECT_TRUE(read_samples(h, 100).empty());
    // Back to 0 restarts decoding.
    EXPECT_EQ(set.seek(h, 0, SEEK_SET), 0);
    // Leaves the position at byte 6. The seek by 2000 then lands on 2006, which is sample 1003.
    EXPECT_EQ(read_samples(h, 6), std::vector<int16_t>(samples.begin(), samples.begin() + 3));
    // Forward from the current position skips decoded bytes.
    EXPECT_EQ(set.seek(h, 2000, SEEK_CUR), 2006);
    EXPECT_EQ(read_samples(h, 2), std::vector<int16_t>{samples[1003]});
    // Backwards from the end restarts and skips.
    EXPECT_EQ(set.seek(h, -10, SEEK_END), 9990);
    EXPECT_EQ(read_samples(h, 100), std::vector<int16_t>(samples.end() - 5, samples.end()));
    // Seeking past the end stops at the end of the data.
    EXPECT_EQ(set.seek(h, 0, SEEK_SET), 0);
    // From position 0 this aims at 50000, and the result is the position reached, 10000, not the
    // one asked for.
    EXPECT_EQ(set.seek(h, 50000, SEEK_CUR), 10000);
    EXPECT_EQ(set.seek(h, 0, SEEK_END), 10000);
    set.close(h);
}

// A header claiming more samples than its file holds: the size is what the
// file can hold, and reads and seeks stop where the data ends.
TEST_P(AudioFileTest, ASampleCountBeyondTheFileIsCut) {
    const auto& set = GetParam();
    int h = set.open(claims_name.c_str(), kSoundOpenBinary);
    ASSERT_GT(h, 0);
    // Fatal on failure, so the seeks below run only once the claimed 33554433 samples, or 67108866
    // bytes, have been cut to none.
    ASSERT_EQ(set.length(h), 0);
    EXPECT_EQ(set.seek(h, 0, SEEK_END), 0);
    EXPECT_EQ(set.seek(h, 1 << 20, SEEK_SET), 0);
    EXPECT_TRUE(read_samples(h, 4096).empty());
    EXPECT_EQ(set.tell(h), 0);
    set.close(h);
}

TEST_P(AudioFileTest, UncompressedFilesPassThrough) {
    const auto& set = GetParam();
    // SetUp already initialised the set, so this second call replaces the query procedure for the
    // opens that follow.
    set.init(never_compressed);
    int h = set.open(raw_name.c_str(), kSoundOpenBinary);
    ASSERT_GT(h, 0);
    EXPECT_EQ(set.length(h), 7);
    uint8_t buf[16] = {};
    EXPECT_EQ(set.read(h, buf, 16), 7);
    EXPECT_EQ(buf[6], 7);
    // A raw file's seek returns 0 on success, while a compressed file's returns the new position.
    // The next read proves the move, since byte 2 holds 3.
    EXPECT_EQ(set.seek(h, 2, SEEK_SET), 0);
    EXPECT_EQ(set.read(h, buf, 1), 1);
    EXPECT_EQ(buf[0], 3);
    set.close(h);
}

TEST_P(AudioFileTest, WriteAndMissingFiles) {
    const auto& set = GetParam();
    DebugCapture capture;
    EXPECT_EQ(set.write(1, "x", 1), 0);
    EXPECT_TRUE(capture.contains(std::string(set.label) + "Write shouldn't be ever called\n"));
    // The temporary string from folder.at lives until the whole expression ends, so its c_str
    // stays valid during the open.
    EXPECT_EQ(
        set.open(set.archive ? "sound\\none.acm" : folder.at("none.acm").c_str(), kSoundOpenBinary),
        -1);
    if (set.archive) {
        EXPECT_TRUE(capture.contains("AudioOpen: Couldn't open sound\\none.acm for read\n"));
    }
}

// A streamed sound over the set plays the decoded samples through the mixer.
TEST_P(AudioFileTest, SoundLibraryPlaysACompressedStream) {
    host_audio_set_manual(true);
    // The ring is 4 chunks of 1024 bytes, smaller than the 10000 decoded bytes, so playback works
    // only if the service refills it.
    ASSERT_EQ(soundInit(0, 4, 0, 0x400, 22050), 0);
    GetParam().init(always_compressed);  // the default procedures of new sounds
    Sound* s = soundAllocate(kSoundTypeStreamed, kSoundFlag16Bit);
    soundSetChannels(s, 3);
    ASSERT_EQ(soundLoad(s, tune.c_str()), 0);
    // 10000 bytes at 88200 a second last about 0.11 seconds, which is reported as 1.
    EXPECT_EQ(soundLength(s), 1);
    ASSERT_EQ(soundPlay(s), 0);
    std::vector<int16_t> got;
    std::vector<int16_t> out(64 * 2);
    // 60 rounds of 64 frames make 3840. The file has 2500 stereo frames, and the other 1340 exceed
    // the 1024-frame ring, enough for the end to be noticed.
    for (int i = 0; i < 60; ++i) {
        host_audio_mix(out.data(), 64);
        got.insert(got.end(), out.begin(), out.end());
        soundContinueAll();
    }
    EXPECT_EQ(std::vector<int16_t>(got.begin(), got.begin() + 5000), samples);
    EXPECT_TRUE(soundDone(s));
    soundClose();
    host_audio_set_manual(false);
}

INSTANTIATE_TEST_SUITE_P(BothSets, AudioFileTest, ::testing::Values(kAudiof, kAudio),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
