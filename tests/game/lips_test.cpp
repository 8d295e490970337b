// Lip-sync files: both versions read, phonemes followed by the speech's
// position (to the end, looping, too few markers), what is only logged, and
// the files refused.
#include "game/lips.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/gsound.h"
#include "platform/host/host_audio.h"
#include "platform/sound/sound.h"
#include "support/debug_capture.h"
#include "support/object_world.h"
#include "world/gconfig.h"
#include "writers/audio_stream_writer.h"
#include "writers/lips_writer.h"

namespace {

// The samples climb in steps of 100 from -2000 to 1900 and start over after 40 of them, so i = 39
// gives 1900 and i = 40 gives -2000 again.
std::vector<unsigned char> speech(int samples) {
    std::vector<int16_t> pcm;
    for (int i = 0; i < samples; ++i) pcm.push_back(int16_t((i % 40) * 100 - 2000));
    return audio_encode_pcm(pcm);
}

// Three phonemes need four markers: phoneme n holds from marker n's position to that of marker n +
// 1, and the last marker only ends the last phoneme. Position 1500 lies between 1000 and 2000,
// which selects phoneme 1, code 9.
LipsFixture four_markers(int32_t flags = 0) {
    LipsFixture lips;
    lips.flags = flags;
    lips.sound_length = 8000;
    lips.phonemes = {5, 9, 12};
    lips.markers = {{0, 0}, {1, 1000}, {0, 2000}, {1, 3000}};
    return lips;
}

// Each test starts with the sound system up and one speech, line.acm, in the folder tova. The
// tests then add their own lip-sync files beside it.
class Lips : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(world_.ok());
        for (const char* key : {"initialize", "sounds", "music", "speech"}) {
            config_set_string(&game_config, "sound", key, "1");
        }
        world_.folder().write("disk/readme.txt", {'x'});
        config_set_string(&game_config, "sound", "cache_size", "448");
        config_set_string(&game_config, "sound", "music_path1", "disk");
        config_set_string(&game_config, "sound", "music_path2", "disk");
        for (const char* key : {"master_volume", "music_volume", "sndfx_volume", "speech_volume"}) {
            config_set_string(&game_config, "sound", key, "32767");
        }
        // Manual mode is set before gsound_init() and dropped only after gsound_exit(), so the
        // sound system spends its whole life in it.
        host_audio_set_manual(true);
        ASSERT_EQ(gsound_init(), 0);
        world_.write("sound\\speech\\tova\\line.acm", speech(4000));
    }
    void TearDown() override {
        // The speech goes first, while the sound system that owns its playback is still up.
        lips_free_speech();
        gsound_exit();
        host_audio_set_manual(false);
    }
    // The default name pairs with the line.acm written in SetUp; under another name the lip-sync
    // file has no speech beside it.
    void write_lips(const LipsFixture& lips, const std::string& name = "line.lip") {
        const std::vector<uint8_t> bytes = lips_file_bytes(lips);
        world_.write("sound\\speech\\tova\\" + name, std::vector<unsigned char>(bytes.begin(), bytes.end()));
    }
    // Puts the speech at a position and lets the lips follow.
    static void at(int position) {
        // A failed assertion here returns from at() only; the calling test carries on with its
        // next line.
        ASSERT_NE(lips_data()->sound, nullptr);
        soundSetPosition(lips_data()->sound, position);
        lips_update_speech();
    }

    ObjectWorld world_;
    // Constructed before SetUp runs, so it is in place for everything the test's loads log.
    DebugCapture log_;
};

TEST_F(Lips, PhonemesFollowTheSpeechAndStopAfterTheLastMarker) {
    write_lips(four_markers());
    // The name is cut at its dot and the head's folder at its own.
    ASSERT_EQ(lips_load_file("LINE.TXT", "TOVA.FRM"), 0);
    EXPECT_TRUE(log_.contains("\nLoading current save-file version (2)"));
    const LipsData& data = *lips_data();
    EXPECT_EQ(data.phoneme_count, 3);
    EXPECT_EQ(data.marker_count, 4);
    EXPECT_STREQ(data.types[0], "ACM");
    EXPECT_STREQ(data.types[2], "LIP");
    // Exactly four bytes are taken, so the check does not depend on a terminator after them.
    EXPECT_EQ(std::string(data.name, 4), "LINE");
    // With the fixture's sound_length of 8000 this comes to 2000 * 8 = 16000.
    EXPECT_EQ(data.timing[0], 8000 / 4 * 8);
    EXPECT_EQ(lips_current_phoneme(), 5);

    ASSERT_EQ(lips_play_speech(), 0);
    EXPECT_TRUE(data.flags & kLipsPlaying);
    at(0);
    // Cleared here so that the flag seen after the next step can only come from the move to 1500.
    lips_clear_phoneme_changed();
    at(1500);
    EXPECT_EQ(lips_current_phoneme(), 9);
    EXPECT_TRUE(lips_phoneme_changed());
    at(2500);
    EXPECT_EQ(lips_current_phoneme(), 12);
    // Past the last marker: back to the first phoneme, and the speech ends.
    at(3500);
    EXPECT_EQ(lips_current_phoneme(), 5);
    EXPECT_FALSE(data.flags & kLipsPlaying);
    // 1500 belongs to phoneme 9, so a speech still being followed would show 9 here and not 5.
    at(1500);
    EXPECT_EQ(lips_current_phoneme(), 5) << "no longer following";
}

TEST_F(Lips, ALoopingSpeechStartsOverAndTooFewMarkersAreLogged) {
    LipsFixture lips = four_markers(kLipsLoop);
    // A fifth marker opens a fourth span, from 3000 to 4000, for which there is no phoneme.
    lips.markers.push_back({0, 4000});
    write_lips(lips);
    ASSERT_EQ(lips_load_file("line", "tova"), 0);
    lips_play_speech();
    // Inside the span without a phoneme: the last one, 12, stays, and the shortage is only logged.
    at(3500);
    EXPECT_EQ(lips_current_phoneme(), 12);
    EXPECT_TRUE(log_.contains("Error: Too few markers to stop speech!"));
    // Past the marker at 4000, the real end. The first phoneme returns as without looping, but the
    // playing flag stays set.
    at(4500);
    EXPECT_EQ(lips_current_phoneme(), 5);
    EXPECT_TRUE(lips_data()->flags & kLipsPlaying) << "it loops";
    at(1500);
    EXPECT_EQ(lips_current_phoneme(), 9);
}

// Covers the oddities that do not make a load fail: the return value is 0 throughout, and the log
// or the empty phoneme data shows what was wrong.
TEST_F(Lips, OldFilesBadCodesAndAMissingSoundLoad) {
    LipsFixture old = four_markers();
    old.version = 1;
    old.file_name = "line.acm";
    old.phonemes = {5, 9, 42};
    old.markers[2].type = 7;
    // 500 is less than the 2000 of the marker before it, so the positions run backwards.
    old.markers[3].position = 500;
    write_lips(old);
    ASSERT_EQ(lips_load_file("line", "tova"), 0);
    EXPECT_TRUE(log_.contains("\nLoading old save-file version (1)"));
    EXPECT_EQ(lips_data()->reserved_word, 0x5800);
    EXPECT_STREQ(lips_data()->file_name, "line.acm");
    EXPECT_TRUE(log_.contains("\nLoad error: Speech phoneme 2 is invalid (42)!"));
    EXPECT_EQ(lips_data()->phonemes[2], 42) << "kept";
    EXPECT_TRUE(log_.contains("\nLoad error: Speech marker 2 is invalid (7)!"));
    EXPECT_TRUE(log_.contains("Load error: Speech marker 3 has invalid position(500)!"));

    // No speech file: the lips load all the same.
    write_lips(four_markers(), "mute.lip");
    // Only mute.lip was written, so the search for mute.ACM finds nothing.
    ASSERT_EQ(lips_load_file("mute", "tova"), 0);
    EXPECT_EQ(lips_data()->sound, nullptr);
    EXPECT_EQ(lips_data()->phoneme_count, 3);
    EXPECT_TRUE(log_.contains("lips_make_speech: soundLoad failed with path "));
    EXPECT_TRUE(log_.contains("SOUND\\SPEECH\\tova\\mute.ACM -- file probably doesn't exist.\n"));
    // Playing without a sound also returns 0; the log line is the only sign. The update after it
    // has to cope with the null sound and leaves the first phoneme showing.
    EXPECT_EQ(lips_play_speech(), 0);
    EXPECT_TRUE(log_.contains("Failed play!\n"));
    lips_update_speech();
    EXPECT_EQ(lips_current_phoneme(), 5);

    // No lip-sync file or an unknown version: no phonemes, the speech loads.
    for (int32_t version : {0, 3}) {
        LipsFixture odd = four_markers();
        odd.version = version;
        write_lips(odd, "odd.lip");
        ASSERT_EQ(lips_load_file("odd", "tova"), 0) << version;
        // The load before this loop left three phonemes, so a count of 0 also shows that the old
        // data was dropped.
        EXPECT_EQ(lips_data()->phoneme_count, 0);
        EXPECT_EQ(lips_data()->markers, nullptr);
    }
    EXPECT_TRUE(log_.contains("\nError: Lips file WRONG version: SOUND\\SPEECH\\tova\\odd.LIP!"));
    EXPECT_EQ(lips_load_file("none", "tova"), 0);
    EXPECT_EQ(lips_data()->phoneme_count, 0);
}

// Unlike a wrong version, a file whose contents do not match its own header makes the load return
// -1.
TEST_F(Lips, UnreadableFilesFail) {
    const std::vector<uint8_t> whole = lips_file_bytes(four_markers());
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"inside the header", std::vector<uint8_t>(whole.begin(), whole.begin() + 30)});
    cases.push_back({"inside the phonemes", std::vector<uint8_t>(whole.begin(), whole.begin() + 45)});
    // Three bytes short, so only the last marker is incomplete.
    cases.push_back({"inside the markers", std::vector<uint8_t>(whole.begin(), whole.end() - 3)});
    LipsFixture huge = four_markers();
    // Only the stored count changes; the file still carries three phonemes.
    huge.phoneme_count = 0x7FFFFFFF;
    cases.push_back({"a phoneme count beyond the file", lips_file_bytes(huge)});
    huge = four_markers();
    // At eight bytes a marker this count would need 2^32 bytes, a size that becomes 0 in 32 bits.
    // The count itself therefore has to be checked, not just the product.
    huge.marker_count = 0x20000000;
    cases.push_back({"a marker count beyond the file", lips_file_bytes(huge)});
    huge = four_markers();
    // With no markers in the file, the negative count is not contradicted by data behind it.
    huge.markers.clear();
    huge.marker_count = -5;
    cases.push_back({"a negative count", lips_file_bytes(huge)});
    LipsFixture old = four_markers();
    old.version = 1;
    const std::vector<uint8_t> old_bytes = lips_file_bytes(old);
    cases.push_back({"inside an old header", std::vector<uint8_t>(old_bytes.begin(), old_bytes.begin() + 200)});
    for (const Case& c : cases) {
        world_.write("sound\\speech\\tova\\bad.lip", std::vector<unsigned char>(c.bytes.begin(), c.bytes.end()));
        EXPECT_EQ(lips_load_file("bad", "tova"), -1) << c.what;
        EXPECT_EQ(lips_data()->phonemes, nullptr) << c.what;
        EXPECT_EQ(lips_data()->markers, nullptr) << c.what;
        // Nothing is checked after this call: it has to return with both pointers null.
        lips_update_speech();
    }
}

}  // namespace
