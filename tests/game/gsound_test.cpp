/*
 * Tests the game's sound on a small object world: starting and stopping, the limit on effects,
 * name aliases, music copies, speech, effect names, volume by distance and ambient events. The
 * fixture writes short tones and a sound configuration and puts the host mixer under manual
 * control; a test that needs sound changes settings first and then calls gsound_init. Sounds move
 * on only when play_out mixes frames and serves the library. Results are read from the recorded
 * names, the active effect count and the log text. The last two tests work without the fixture and
 * decode the sample game's own audio.
 */
#include "game/gsound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <strings.h>
#include <vector>

#include "game/sfxcache.h"
#include "platform/files/byte_order.h"
#include "platform/files/config.h"
#include "platform/host/host_audio.h"
#include "platform/host/host_clock.h"
#include "platform/sound/sound.h"
#include "platform/sound/sound_decoder.h"
#include "platform/ui/input.h"
#include "rules/combat.h"
#include "screens/worldmap.h"
#include "script/scripts.h"
#include "rules/stat.h"
#include "support/debug_capture.h"
#include "support/dice_queue.h"
#include "support/object_world.h"
#include "support/scope_exit.h"
#include "support/temp_folder.h"
#include "world/art.h"
#include "world/gconfig.h"
#include "world/map.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/queue.h"
#include "world/str_parse.h"
#include "world/tile.h"
#include "writers/audio_stream_writer.h"
#include "writers/dat_writer.h"
#include "writers/proto_writer.h"
#include "writers/sample_data.h"
#include "writers/sound_sample.h"
#include "writers/worldmap_writer.h"

namespace {

// Builds a rising ramp that repeats every 50 samples, from -5000 at the first to 49 * 200 - 5000 =
// 4800 at the last, and encodes it as an audio stream.
std::vector<unsigned char> tone(int samples) {
    std::vector<int16_t> pcm;
    for (int i = 0; i < samples; ++i) pcm.push_back(int16_t((i % 50) * 200 - 5000));
    return audio_encode_pcm(pcm);
}

// Names in the order they were played. SetUp empties the list, because it outlives each test.
std::vector<std::string> g_played;
void record_played(const char* name) {
    // Stores a copy as a string, so the record holds even if the caller's name buffer changes
    // later.
    g_played.emplace_back(name);
}

// The object world with our sound files and the sound section, sound started
// on the host's manual mixer (nothing plays unless a test mixes).
class GsoundTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(world.ok());
        // There are five door sounds, one more than may be active at a time.
        for (const char* name : {"ib1p1xx1", "toggle", "hmxxxxe1", "mamtntst", "thud", "door1",
                                 "door2", "door3", "door4", "door5"}) {
            world.write(std::string("sound\\sfx\\") + name + ".acm", tone(400));
        }
        world.write("sound\\speech\\narrator\\hello.acm", tone(22050));
        // Music folders as the player's machine has them: the hard disk copy
        // (path 1) and the disc (path 2).
        world.folder().write("disk/readme.txt", {'x'});
        // Two tunes exist only on the disc and one only on the hard disk, so the tests can tell a
        // copied tune from one played where it lies.
        world.folder().write("disc/07desert.acm", tone(30000));
        world.folder().write("disc/town.acm", tone(3000));
        world.folder().write("disk/cave.acm", tone(3000));
        set("initialize", "1");
        set("debug", "1");
        set("sounds", "1");
        set("music", "1");
        set("speech", "1");
        set("cache_size", "448");
        set("music_path1", "disk");
        set("music_path2", "disc\\");
        set("master_volume", "32767");
        set("music_volume", "32767");
        set("sndfx_volume", "32767");
        set("speech_volume", "32767");
        // Manual mixing is set before any test starts sound, so no tone can run out on its own and
        // change a count.
        host_audio_set_manual(true);
        g_played.clear();
        gsound_set_sfx_played_proc(record_played);
    }
    void TearDown() override {
        // Some tests have already shut sound down or never started it; the call then just returns
        // -1.
        gsound_exit();
        gsound_set_sfx_played_proc(nullptr);
        host_audio_set_manual(false);
    }
    // The tests change settings before gsound_init, which reads them at the start.
    static void set(const char* key, const char* value) {
        config_set_string(&game_config, "sound", key, value);
    }
    // Mixes frames and serves the sounds, as the game's polls do.
    static void play_out(int frames) {
        std::vector<int16_t> out(512 * 2);
        // Whole blocks of 512 frames are mixed, so the length is rounded up: 4000 frames become 8
        // blocks, or 4096.
        for (int done = 0; done < frames; done += 512) {
            host_audio_mix(out.data(), 512);
            // Serving after every block lets the library notice a sound that has ended.
            soundContinueAll();
        }
    }

    ObjectWorld world;
    DebugCapture log;
};

TEST_F(GsoundTest, StartsWithTheConfiguredVolumesAndAddsTheBackslashToMusicFolders) {
    ASSERT_EQ(gsound_init(), 0);
    EXPECT_TRUE(gsound_is_initialized());
    EXPECT_TRUE(sfxc_is_enabled());
    EXPECT_TRUE(gsound_background_is_enabled());
    EXPECT_TRUE(gsound_speech_is_enabled());
    char* path = nullptr;
    // The value is read back from the configuration because the start writes the corrected folder
    // there: disk becomes disk with a backslash.
    ASSERT_TRUE(config_get_string(&game_config, "sound", "music_path1", &path));
    EXPECT_STREQ(path, "disk\\");
    EXPECT_EQ(gsound_init(), -1);
    EXPECT_TRUE(log.contains("Trying to initialize gsound twice.\n"));
    // The refused second start left the first one intact: one exit succeeds and the next has
    // nothing to close.
    EXPECT_EQ(gsound_exit(), 0);
    EXPECT_EQ(gsound_exit(), -1);
}

TEST_F(GsoundTest, OversizedCacheFailsTheStartWhateverTheDebugFlag) {
    set("debug", "0");
    set("cache_size", "262144");
    // The setting is in K, so 262144, which would be 256 K as a count of bytes, asks for 256 MB
    // and is refused.
    EXPECT_EQ(gsound_init(), -1);
    EXPECT_FALSE(gsound_is_initialized());
    EXPECT_TRUE(log.contains("cache_size to the new default, which is expressed in K.\n"));
}

TEST_F(GsoundTest, WithSoundSwitchedOffEveryCallFailsCleanly) {
    set("initialize", "0");
    // The start reports success although sound stays off, so callers have to ask
    // gsound_is_initialized to know whether it runs.
    ASSERT_EQ(gsound_init(), 0);
    EXPECT_FALSE(gsound_is_initialized());
    EXPECT_EQ(gsound_load_sfx("thud", nullptr), nullptr);
    EXPECT_EQ(gsound_play_sfx_file("thud"), -1);
    EXPECT_EQ(gsound_background_play("town", kGsoundPlay, kGsoundMemory, kGsoundOnce), -1);
    EXPECT_EQ(gsound_speech_play("narrator\\hello", kGsoundPlay, kGsoundMemory, kGsoundOnce), -1);
    EXPECT_EQ(gsound_master_volume_set(100), -1);
    EXPECT_EQ(gsound_sfx_volume_set(100), -1);
    // These calls report nothing that is checked here; the test is that they return with no sound
    // system behind them.
    gsound_background_volume_set(100);
    gsound_speech_volume_set(100);
    gsound_button1_press();
    gsound_reset();
    EXPECT_EQ(gsound_exit(), -1);
}

TEST_F(GsoundTest, AtMostFourEffectsAndAnUnplayedDeleteFreesExactlyOne) {
    ASSERT_EQ(gsound_init(), 0);
    std::vector<Sound*> sounds;
    for (const char* name : {"door1", "door2", "door3", "door4"}) {
        sounds.push_back(gsound_load_sfx(name, nullptr));
        ASSERT_NE(sounds.back(), nullptr) << name;
    }
    log.clear();
    EXPECT_EQ(gsound_load_sfx("door5", nullptr), nullptr);
    EXPECT_TRUE(log.contains("failed because there are already 4 active effects.\n"));
    // The word is spelled as the log prints it when an alias is tried. Its absence shows that the
    // limit is checked before any search for a file.
    EXPECT_FALSE(log.contains("tyring"));

    // The library's free path reports the end too: the delete counts once.
    gsound_delete_sfx(sounds[0]);
    // Deleting counts down once, from 4 to 3. Counting both the delete and the library's end
    // report would give 2.
    EXPECT_EQ(gsound_active_effect_count(), 3);
    EXPECT_NE(gsound_load_sfx("door5", nullptr), nullptr);
    // The freed place is taken by door5, so the next load is refused again.
    EXPECT_EQ(gsound_load_sfx("thud", nullptr), nullptr);
    EXPECT_EQ(gsound_active_effect_count(), 4);
}

TEST_F(GsoundTest, AFinishedEffectCountsDownOnce) {
    ASSERT_EQ(gsound_init(), 0);
    ASSERT_EQ(gsound_play_sfx_file("door1"), 0);
    Sound* held = gsound_load_sfx("door2", nullptr);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(gsound_active_effect_count(), 2);
    // Well over the 400 samples of door1, so it plays to its end and is counted down by the
    // library's report.
    play_out(4000);
    // The second effect was loaded but not played, so mixing does not end it and it still holds
    // its place.
    EXPECT_EQ(gsound_active_effect_count(), 1);
    // A delete of the one that finished (the library freed it) is ignored.
    gsound_delete_sfx(held);
    EXPECT_EQ(gsound_active_effect_count(), 0);
    // Only playing is recorded; loading door2 left no entry.
    EXPECT_EQ(g_played, std::vector<std::string>{"door1"});
}

TEST_F(GsoundTest, MissingEffectsTryTheirAliases) {
    ASSERT_EQ(gsound_init(), 0);
    Object* critter = obj_dude;
    ASSERT_NE(critter, nullptr);
    ASSERT_EQ(obj_art_type(critter), 1);
    stat_base_assign(critter, 34, 1);  // female

    // The first two letters choose the alias and the last two are kept: HAKNIFE1 becomes HFXXXXE1
    // for a female critter and then HMXXXXE1. Only the male file exists, so the second try
    // succeeds.
    Sound* s = gsound_load_sfx("HAKNIFE1", critter);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(log.contains("tyring HFXXXXE1.ACM "));
    EXPECT_TRUE(log.contains("tyring HMXXXXE1.ACM "));
    EXPECT_TRUE(log.contains("succeeded (with male alias).\n"));
    gsound_play_sfx(s);

    // MALIEUST keeps MA and ST and becomes MAMTNTST. This family needs no critter, unlike the one
    // above.
    ASSERT_NE(gsound_load_sfx("MALIEUST", nullptr), nullptr);
    EXPECT_TRUE(log.contains("tyring MAMTNTST.ACM "));

    // Without a critter, and for names too short to hold the tail, no alias.
    log.clear();
    EXPECT_EQ(gsound_load_sfx("HAKNIFE1", nullptr), nullptr);
    EXPECT_EQ(gsound_load_sfx("MALIE", nullptr), nullptr);
    EXPECT_FALSE(log.contains("tyring"));
    // The two effects found by alias are still active; the failed loads took no place.
    EXPECT_EQ(gsound_active_effect_count(), 2);
    // The alias that was found is reported, not the name asked for.
    EXPECT_EQ(g_played, std::vector<std::string>{"HMXXXXE1"});
}

TEST_F(GsoundTest, EffectsComeFromTheDataFilesWithoutTheCache) {
    set("cache_size", "100");  // 100 K is too small: the cache stays off
    ASSERT_EQ(gsound_init(), 0);
    EXPECT_FALSE(sfxc_is_enabled());
    EXPECT_EQ(gsound_play_sfx_file("toggle"), 0);
    gsound_button1_press();
    // Both effects play with the cache off, including the fixed file of the button press.
    EXPECT_EQ(g_played, (std::vector<std::string>{"toggle", "ib1p1xx1"}));
}

TEST_F(GsoundTest, MusicVolumeZeroMutesAndRaisingItRestarts) {
    ASSERT_EQ(gsound_init(), 0);
    ASSERT_EQ(gsound_background_play("cave", kGsoundPlay, kGsoundMemory, kGsoundLoop), 0);
    ASSERT_NE(gsound_background_sound(), nullptr);
    EXPECT_TRUE(soundPlaying(gsound_background_sound()));

    gsound_background_volume_set(0);
    EXPECT_FALSE(gsound_background_is_enabled());
    // At volume zero the music is removed altogether, not just made silent, so raising the volume
    // has to load it again.
    EXPECT_EQ(gsound_background_sound(), nullptr);
    gsound_background_volume_set(5000);
    EXPECT_TRUE(gsound_background_is_enabled());
    ASSERT_NE(gsound_background_sound(), nullptr);
    // Music is scaled by 0.94 before it reaches the sound: 5000 becomes 4700.
    EXPECT_EQ(gsound_background_sound()->volume, int(5000 * 0.94));

    // Master volume 0 keeps the music off until it is raised.
    EXPECT_EQ(gsound_master_volume_set(0), 0);
    EXPECT_FALSE(gsound_background_is_enabled());
    // A second zero must not make the code forget that music was on, or raising the volume would
    // not bring it back.
    EXPECT_EQ(gsound_master_volume_set(0), 0);
    EXPECT_FALSE(gsound_background_is_enabled());
    EXPECT_EQ(gsound_master_volume_set(20000), 0);
    EXPECT_TRUE(gsound_background_is_enabled());
    EXPECT_NE(gsound_background_sound(), nullptr);
}

TEST_F(GsoundTest, MusicOfTheSecondFolderIsCopiedOnceAndOneCopyIsKept) {
    ASSERT_EQ(gsound_init(), 0);
    const std::filesystem::path disk = world.folder().path() / "disk";
    // The tune exists only in the second folder, so playing it first makes a copy in the first
    // one.
    ASSERT_EQ(gsound_background_play_level_music("07desert", kGsoundPlay), 0);
    EXPECT_TRUE(std::filesystem::exists(disk / "07desert.ACM"));
    EXPECT_TRUE(log.contains("by copy "));
    log.clear();
    ASSERT_EQ(gsound_background_play_level_music("07desert", kGsoundPlay), 0);
    // The copy from the first play is found and used, so nothing is copied again.
    EXPECT_FALSE(log.contains("by copy "));

    ASSERT_EQ(gsound_background_play_level_music("town", kGsoundPlay), 0);
    // Only one copied tune is kept: copying town removes 07desert.
    EXPECT_FALSE(std::filesystem::exists(disk / "07desert.ACM"));
    EXPECT_TRUE(std::filesystem::exists(disk / "town.ACM"));
    // A music only in the first folder is played from there.
    ASSERT_EQ(gsound_background_play("cave", kGsoundPlay, kGsoundMemory, kGsoundOnce), 0);
    // The copy goes at exit.
    gsound_exit();
    EXPECT_FALSE(std::filesystem::exists(disk / "town.ACM"));
    // Clearing up touches the copy alone; cave was in the first folder from the start and stays.
    EXPECT_TRUE(std::filesystem::exists(disk / "cave.acm"));
}

TEST_F(GsoundTest, AFailedMusicCopyLeavesNoFile) {
    set("music_path1", "nowhere\\");
    // The first folder does not exist, so the tune is found on the disc but its copy has nowhere
    // to go.
    ASSERT_EQ(gsound_init(), 0);
    EXPECT_EQ(gsound_background_play_level_music("town", kGsoundPlay), -1);
    EXPECT_TRUE(log.contains("Unable to open music file town for copying to."));
    EXPECT_EQ(gsound_background_sound(), nullptr);
    // The failed copy must not create the missing folder either.
    EXPECT_FALSE(std::filesystem::exists(world.folder().path() / "nowhere"));
    EXPECT_EQ(gsound_background_play("absent", kGsoundPlay, kGsoundMemory, kGsoundOnce), -1);
    EXPECT_TRUE(log.contains("-- find failed "));
}

TEST_F(GsoundTest, SpeechPlaysFromTheSpeechFolder) {
    ASSERT_EQ(gsound_init(), 0);
    ASSERT_EQ(gsound_speech_play("narrator\\hello", kGsoundLoadOnly, kGsoundMemory, kGsoundOnce), 0);
    // 22050 samples make one second.
    EXPECT_EQ(gsound_speech_length(), 1);
    EXPECT_EQ(gsound_speech_play_preloaded(), 0);
    EXPECT_EQ(gsound_speech_play_preloaded(), -1);  // playing already
    gsound_speech_stop();
    // Stopping also lets go of the loaded speech, so nothing is left to start.
    EXPECT_EQ(gsound_speech_play_preloaded(), -1);
    EXPECT_EQ(gsound_speech_play("narrator\\absent", kGsoundPlay, kGsoundMemory, kGsoundOnce), -1);
    EXPECT_TRUE(log.contains("failed because the file could not be found.\n"));
    // The bound counts the name.
    EXPECT_EQ(gsound_speech_play(std::string(250, 'a').c_str(), kGsoundPlay, kGsoundMemory,
                                 kGsoundOnce),
              -1);
    EXPECT_TRUE(log.contains("Full background path too long.\n"));
}

TEST_F(GsoundTest, NameBuilders) {
    Object* scenery = nullptr;
    // The first argument is the art type: 0 for an item, 1 for a critter, 2 for scenery. The
    // objects made this way have pid -1, so only their art says what they are.
    ASSERT_EQ(obj_create(&scenery, art_fid_make(2, 0, 0, 0, 0), -1), 0);
    Object* item = nullptr;
    ASSERT_EQ(obj_create(&item, art_fid_make(0, 0, 0, 0, 0), -1), 0);
    Object* critter = nullptr;
    ASSERT_EQ(obj_create(&critter, art_fid_make(1, 0, 0, 1, 0), -1), 0);  // hmwarr, weapon 1
    Object* weapon = nullptr;
    ASSERT_EQ(obj_create_from_pid(&weapon, kSampleWeaponPid), 0);
    Object* metal = nullptr;
    ASSERT_EQ(obj_create_from_pid(&metal, kSampleAmmoPid), 0);

    // Building a std::string from a null pointer is not allowed, so a refused name becomes the
    // text (null), which the table can compare.
    auto text = [](const char* name) { return name == nullptr ? std::string("(null)") : name; };
    // The result is held as its own string, so rows already filled in stay as they are even if a
    // later builder call reuses the same buffer.
    struct Case {
        std::string got;
        const char* want;
    };
    // Short names are padded on the left: wind fills six places as "  WIND" and lvr fills four as
    // " LVR", while switch is longer than four and is not cut. For a weapon hit the letter before
    // XX is the target's: M for the metal item and F for the critter. Attack 3 gives a 2 in the
    // attack sound, but the ready sound keeps its 1.
    const Case cases[] = {
        {text(gsound_build_ambient_sfx_name("wind")), "A  WIND1"},
        {text(gsound_build_interface_sfx_name("butin")), "N BUTIN1"},
        {text(gsound_build_scenery_sfx_name(1, 0, "lvr")), "SPO LVR1"},
        {text(gsound_build_scenery_sfx_name(0, 4, "switch")), "SAUSWITCH1"},
        {text(gsound_build_scenery_sfx_name(0, 5, "lvr")), "(null)"},
        {text(gsound_build_scenery_sfx_name(0, -1, "lvr")), "(null)"},
        {text(gsound_build_open_sfx_name(scenery, 1)), "SCDOORSA"},
        {text(gsound_build_open_sfx_name(item, 0)), "IOCNTNRA"},
        {text(gsound_build_open_sfx_name(item, 7)), "(null)"},
        {text(gsound_build_character_sfx_name(critter, 0, 0)), "HMWARRDA"},
        {text(gsound_build_character_sfx_name(critter, 16, 4)), "HMWARRZQ"},
        {text(gsound_build_character_sfx_name(critter, 20, 2)), "HMWARRYA"},
        {text(gsound_build_character_sfx_name(critter, 21, 3)), "HMWARRZB"},
        {text(gsound_build_character_sfx_name(critter, 38, 2)), "HMWARREC"},
        {text(gsound_build_character_sfx_name(critter, 38, 0)), "(null)"},
        // The sample weapon's sound code is P; the sample items are of
        // material 1 (metal).
        {text(gsound_build_weapon_sfx_name(0, weapon, 3, nullptr)), "WRP1XXX1"},
        {text(gsound_build_weapon_sfx_name(1, weapon, 3, nullptr)), "WAP2XXX1"},
        {text(gsound_build_weapon_sfx_name(1, weapon, 2, nullptr)), "WAP1XXX1"},
        {text(gsound_build_weapon_sfx_name(4, weapon, 0, metal)), "WHP1MXX1"},
        {text(gsound_build_weapon_sfx_name(4, weapon, 0, critter)), "WHP1FXX1"},
        {text(gsound_build_weapon_sfx_name(3, weapon, 0, metal)), "WFP1XXX1"},
        {text(gsound_build_weapon_sfx_name(5, weapon, 0, nullptr)), "(null)"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
    for (Object* o : {scenery, item, critter, weapon, metal}) obj_destroy(o, nullptr);
}

TEST_F(GsoundTest, RelativeVolumeFallsWithDistanceBeyondPerception) {
    ASSERT_NE(obj_dude, nullptr);
    // Stat 1 is the perception the volume depends on. The value is read back on the next line,
    // because the distances below only fit an effective 8.
    stat_base_assign(obj_dude, 1, 8);
    ASSERT_EQ(stat_value(obj_dude, 1), 8);
    const int home = 100 * 200 + 100;
    ASSERT_EQ(obj_move_to_tile(obj_dude, home, 0, nullptr), 0);
    // Searches the tile numbers from the player's own upwards and returns the first at exactly
    // that distance, or -1 if there is none.
    auto tile_at = [&](int distance) {
        for (int t = home; t < home + 200; ++t) {
            if (tile_hex_distance(home, t) == distance) return t;
        }
        return -1;
    };
    Object* rock = nullptr;
    ASSERT_EQ(obj_create(&rock, art_fid_make(0, 0, 0, 0, 0), -1), 0);
    Object* wall = nullptr;
    ASSERT_EQ(obj_create(&wall, art_fid_make(3, 0, 0, 0, 0), -1), 0);
    Object* pocket = nullptr;
    ASSERT_EQ(obj_create(&pocket, art_fid_make(0, 0, 0, 0, 0), -1), 0);
    struct Case {
        int distance;
        int want;
    };
    // Up to distance 8 the volume is full. Beyond it falls in a line: at 12 it is 32767 - 4 *
    // 21844 / 8 = 21845, and at 15 it is 32767 - 19113 = 13654. From 16, twice the perception, it
    // stays at 10922; the line itself would give 10923 there, so that case tells the two rules
    // apart.
    for (const Case c : {Case{5, 0x7FFF}, Case{8, 0x7FFF}, Case{12, 21845}, Case{15, 0x7FFF - 7 * 21844 / 8},
                         Case{16, 10922}, Case{40, 10922}}) {
        ASSERT_EQ(obj_move_to_tile(rock, tile_at(c.distance), 0, nullptr), 0);
        EXPECT_EQ(gsound_compute_relative_volume(rock), c.want) << c.distance;
    }
    // A carried object sounds from its holder; art other than items,
    // critters and scenery, and no object, at full volume.
    pocket->owner = rock;
    // After the loop the rock lies at distance 40, so its floor volume shows that the holder's
    // place was used.
    EXPECT_EQ(gsound_compute_relative_volume(pocket), 10922);
    // The owner was set by hand without putting the item into an inventory, so the link is cut
    // before both are destroyed.
    pocket->owner = nullptr;
    // The wall stands as far off as the rock did, so its full volume comes from its art type and
    // not from the distance.
    ASSERT_EQ(obj_move_to_tile(wall, tile_at(40), 0, nullptr), 0);
    EXPECT_EQ(gsound_compute_relative_volume(wall), 0x7FFF);
    EXPECT_EQ(gsound_compute_relative_volume(nullptr), 0x7FFF);
    for (Object* o : {rock, wall, pocket}) obj_destroy(o, nullptr);
}

// Ambient sounds of the running map: one event waits for the next (150 to
// 200 ticks on), an effect plays at most every five seconds and never in
// combat, and with no map nothing is queued.
TEST_F(GsoundTest, AmbientSoundsOfTheMap) {
    world.write_text("data\\maps.txt",
                "[Map 000]\r\nlookup_name=Wood\r\nmap_name=wood\r\nambient_sfx=door1:100\r\n\r\n");
    // The table is read here, so it has to be written first.
    ASSERT_EQ(wmMapInit(), 0);
    ScopeExit end_wm(wmMapExit);
    ASSERT_EQ(gsound_init(), 0);
    // A copy of the whole header, since the test overwrites the live one in place.
    const MapHeader header = *map_header();
    const int32_t flags = combat_flags;
    host_clock_set_manual(true);
    // Puts the map header, the combat flags, the queue and the real clock back at the end of the
    // test, also when an ASSERT leaves it early.
    struct Restore {
        MapHeader header;
        int32_t flags;
        ~Restore() {
            *map_header() = header;
            combat_flags = flags;
            queue_clear();
            host_clock_set_manual(false);
        }
    } restore{header, flags};
    // A name together with number 0 makes section Map 000 of the table the running map.
    std::snprintf(map_header()->name, sizeof map_header()->name, "WOOD.MAP");
    map_header()->number = 0;
    // Sets the manual clock and then runs the tasks once at that time.
    const auto poll_at = [](uint32_t ms) {
        host_clock_set(ms);
        task_run_all();
    };
    // Gives the effect index stored in the first waiting ambient event, or -1 if none waits.
    const auto next_event = [] {
        const auto* data = static_cast<const int32_t*>(queue_find_first(nullptr, EVENT_TYPE_AMBIENT_SOUND));
        return data != nullptr ? *data : -1;
    };
    const uint32_t now = static_cast<uint32_t>(scr_time_ticks());
    // Each step picks an effect (0..100 over the one entry of chance 100: 100
    // picks none) and the delay of the next event in tenths of a second.
    DiceQueue dice;
    // The start draws three times: 0 picks the effect to play now, 42 the effect of the next
    // event, and 17 its delay of 1.7 seconds. Both picks are below 100 and so fall on entry 0,
    // door1.
    dice.range(0, 100, 0).range(0, 100, 42).range(15, 20, 17);
    // One pair of draws for each of the four direct calls of the event below; 99 is the highest
    // roll that still picks the entry.
    for (int step = 0; step < 4; ++step) dice.range(0, 100, 99).range(15, 20, 15);

    poll_at(10000);
    ASSERT_EQ(gsound_map_ambient_start(), 0);
    EXPECT_EQ(g_played, std::vector<std::string>{"door1"});
    EXPECT_EQ(next_event(), 0);
    // 17 tenths of a second are 170 ticks.
    EXPECT_EQ(queue_next_time(), now + 170);

    // The event's effect: within five seconds of the last one it stays
    // silent, but the next event is queued in its place.
    int32_t effect = 0;
    // 4999 ms after the first effect, one short of the five seconds.
    poll_at(14999);
    ASSERT_EQ(gsound_map_ambient_event(nullptr, &effect), 0);
    EXPECT_EQ(g_played.size(), 1u);
    EXPECT_EQ(next_event(), 0);
    // Starts the walk of the queue again, so that the next call looks for a second event behind
    // the first.
    queue_find_first(nullptr, EVENT_TYPE_AMBIENT_SOUND);
    EXPECT_EQ(queue_find_next(nullptr, EVENT_TYPE_AMBIENT_SOUND), nullptr) << "one event only";
    combat_flags |= COMBAT_RUNNING;
    poll_at(30000);
    ASSERT_EQ(gsound_map_ambient_event(nullptr, &effect), 0);
    EXPECT_EQ(g_played.size(), 1u) << "silent in combat";
    combat_flags = flags;
    // The time has not changed, so only the end of combat lets the effect through. It also shows
    // that the silent events did not restart the five seconds.
    ASSERT_EQ(gsound_map_ambient_event(nullptr, &effect), 0);
    EXPECT_EQ(g_played, (std::vector<std::string>{"door1", "door1"}));

    // An event without data names no effect: silent, but the next one comes.
    poll_at(40000);
    ASSERT_EQ(gsound_map_ambient_event(nullptr, nullptr), 0);
    EXPECT_EQ(g_played.size(), 2u);
    EXPECT_EQ(next_event(), 0);

    // No map: the waiting event goes and none follows.
    map_header()->name[0] = '\0';
    ASSERT_EQ(gsound_map_ambient_start(), 0);
    EXPECT_EQ(next_event(), -1);
}

TEST_F(GsoundTest, DefaultFileProceduresReadTheDataFilesAndRefuseWriting) {
    // Sound is not started here: the file procedures work on the data files without it.
    int handle = gsound_file_open("sound\\sfx\\thud.acm", kSoundOpenBinary);
    ASSERT_GE(handle, 0);
    long length = gsound_file_length(handle);
    EXPECT_EQ(long(tone(400).size()), length);
    // Seeking gives the new position, so after reading 4 bytes from offset 4 the file stands at 8.
    EXPECT_EQ(gsound_file_seek(handle, 4, SEEK_SET), 4);
    unsigned char bytes[4];
    EXPECT_EQ(gsound_file_read(handle, bytes, 4), 4);
    EXPECT_EQ(gsound_file_tell(handle), 8);
    EXPECT_EQ(gsound_file_close(handle), 0);
    // The handle is no longer valid after the first close, and a second close says so.
    EXPECT_EQ(gsound_file_close(handle), -1);
    EXPECT_EQ(gsound_file_read(-1, bytes, 4), -1);
    EXPECT_EQ(gsound_file_open("sound\\sfx\\thud.acm", kSoundOpenReadWrite), -1);
    EXPECT_EQ(gsound_file_open("sound\\sfx\\absent.acm", kSoundOpenBinary), -1);
}


// A compressed audio stream decoded whole: channels, rate, 16-bit samples.
struct DecodedSound {
    // Stays false if the stream cannot be opened or gives fewer bytes than it announced; check it
    // before using the samples.
    bool ok = false;
    int channels = 0, rate = 0;
    std::vector<uint8_t> pcm;
};

// Decodes a stream held in memory by giving the decoder a read function over the bytes, then asks
// for all the samples in one read.
DecodedSound decode_sound(std::vector<unsigned char> bytes) {
    // Serves the bytes in order. A request past the end gets what is left, and after that 0, which
    // tells the decoder that the data is over.
    struct Source {
        std::vector<unsigned char> bytes;
        size_t at = 0;
        static int read(void* user, void* buffer, unsigned int length) {
            auto* s = static_cast<Source*>(user);
            const size_t n = std::min<size_t>(length, s->bytes.size() - s->at);
            if (n != 0) std::memcpy(buffer, s->bytes.data() + s->at, n);
            s->at += n;
            return int(n);
        }
    };
    Source source{std::move(bytes)};
    DecodedSound sound;
    int count = 0;
    SoundDecoder* decoder = soundDecoderOpen(Source::read, &source, &sound.channels, &sound.rate, &count);
    if (decoder == nullptr) return sound;
    // Declared after the source, so the decoder is closed before the bytes it reads from go away.
    ScopeExit close([decoder] { soundDecoderClose(decoder); });
    // The decoder counts 16-bit samples, so the buffer needs two bytes for each.
    sound.pcm.resize(size_t(count) * 2);
    sound.ok = soundDecoderRead(decoder, sound.pcm.data(), count * 2) == count * 2;
    return sound;
}

// The names the sample maps table lists under a key, each once ("music" one
// name; "ambient_sfx" a list of name:chance).
std::set<std::string> sample_map_names(const std::string& key) {
    std::set<std::string> names;
    for (const WmTableSection& section : wm_sample_maps()) {
        for (const auto& [name, value] : section.keys) {
            if (name != key) continue;
            if (key == "music") {
                names.insert(value);
                continue;
            }
            // The parser moves the cursor through writable text, so it works on a copy and leaves
            // the table as it is.
            std::string text = value;
            char* cursor = text.data();
            char one[kStrParseNameSize];
            int chance = 0;
            while (*cursor != '\0' && strParseStrAndInt(&cursor, one, &chance, ":") == 0) names.insert(one);
        }
    }
    return names;
}

// Music plays as two channels at the mixing rate (effects and speech as one),
// whatever the file says: the sample game's tunes must be two-channel files,
// each sample in both channels, or they play at twice their speed. Every tune
// the maps table names is one of them.
TEST(GsoundSampleMusic, TheSampleTunesAreTwoChannelFilesAtTheMixingRate) {
    TempFolder folder;
    // Writes only the music part of the sample data, which is all this test reads.
    ASSERT_TRUE(sample_data_write_step("50-music", folder.path()));
    std::set<std::string> names = sample_map_names("music");
    // The set drops tunes that the maps table names as well, so each file is decoded once.
    names.insert({kSoundSampleTownMusic, kSoundSampleQuayMusic, kSoundSampleRoadMusic, kSoundSampleMenuMusic,
                  kSoundSampleWindMusic, kSoundSampleWorldMusic, kSoundSampleCarMusic});
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const DecodedSound sound = decode_sound(folder.read("sound/music/" + name + ".acm"));
        ASSERT_TRUE(sound.ok);
        EXPECT_EQ(sound.channels, 2);
        EXPECT_EQ(sound.rate, 22050);
        int differing = 0, sounding = 0;
        // One frame is four bytes: the left sample at i and the right one at i + 2, both
        // little-endian.
        for (size_t i = 0; i + 4 <= sound.pcm.size(); i += 4) {
            const uint16_t left = load_le16(&sound.pcm[i]);
            differing += left != load_le16(&sound.pcm[i + 2]);
            sounding += left != 0;
        }
        EXPECT_EQ(differing, 0);
        // Guards against a file of silence, which would pass the comparison of the channels. Half
        // of 22050 is 11025 frames with a sound.
        EXPECT_GT(sounding, sound.rate / 2);  // at least half a second of notes
    }
}

// The ambient effects the sample maps table lists, and the crickets the world
// map plays in place of the birds at night, are one-channel effects in the
// archive.
TEST(GsoundSampleAmbient, TheMapsAmbientEffectsAreOneChannelEffectFiles) {
    std::set<std::string> names = sample_map_names("ambient_sfx");
    // Without this check an empty list would go unnoticed, since the cricket names are added next.
    ASSERT_FALSE(names.empty());
    names.insert({"cricket", "cricket1"});
    DatWriter master = sample_archive_build("master.dat");
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string path = "sound\\sfx\\" + name + ".acm";
        const auto& entries = master.entries();
        // Names in the archive are compared without regard to case.
        const auto entry = std::find_if(entries.begin(), entries.end(), [&](const DatWriterEntry& e) {
            return strcasecmp(e.name.c_str(), path.c_str()) == 0;
        });
        ASSERT_NE(entry, entries.end());
        // The entry has to be stored uncompressed, because its bytes go straight to the decoder.
        ASSERT_EQ(entry->compression, 0);
        const DecodedSound sound = decode_sound(entry->data);
        ASSERT_TRUE(sound.ok);
        EXPECT_EQ(sound.channels, 1);
        EXPECT_EQ(sound.rate, 22050);
        const auto sounding = std::count_if(sound.pcm.begin(), sound.pcm.end(), [](uint8_t b) { return b != 0; });
        // This counts bytes that are not zero, not whole samples, and more than 2205 of them are
        // needed.
        EXPECT_GT(sounding, sound.rate / 10);
    }
}

}  // namespace
