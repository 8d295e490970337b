#include "platform/movie/movie.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/video/color.h"
#include "platform/host/host_audio.h"
#include "platform/movie/moviefx.h"
#include "platform/text/font_manager.h"
#include "platform/ui/window.h"
#include "platform/ui/window_manager.h"
#include "support/debug_capture.h"
#include "writers/movie_writer.h"
#include "support/window_session.h"

namespace {

using W = MveFileWriter;

constexpr uint8_t kPictureColour = 7;

std::vector<uint8_t> synth_movie(int frames, uint16_t first_palette_count = 2) {
    return mve_solid_movie(frames, kPictureColour, first_palette_count);
}

const char* subtitle_path(const char*) {
    return "text\\english\\cuts\\test.sve";
}

std::vector<int32_t> g_frames_seen;

class MoviePlayer : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(session_.ok());
        initMovie();
        window_ = win_add(0, 0, 640, 480, 0, 0);
        ASSERT_GE(window_, 0);
        g_frames_seen.clear();
        setMovieFrameFunc([](int32_t frames) { g_frames_seen.push_back(frames); });
        setMovieSubtitlePathFunc(subtitle_path);
    }
    void TearDown() override {
        moviefx_test_forget();
        exitMovie();
        setMovieFrameFunc(nullptr);
        setMoviePaletteFunc(nullptr);
        setMovieSubtitlePathFunc(nullptr);
        win_remove(window_);
    }
    void put(const std::string& relative, const std::vector<uint8_t>& bytes) {
        session_.folder().write("data/" + relative, bytes);
    }
    // Steps until the movie ends (bounded).
    int play_to_end() {
        int steps = 0;
        while (isMoviePlaying() && steps < 1000) {
            stepMovie();
            ++steps;
        }
        return steps;
    }
    WindowSession session_;
    int32_t window_ = -1;
};

TEST_F(MoviePlayer, PlaysCentredWithSubtitlesToTheEnd) {
    put("art/cuts/test.mve", synth_movie(30));
    std::string sve = "10:first line\r\n25:second\nno colon here\n7:\n";
    put("text/english/cuts/test.sve", std::vector<uint8_t>(sve.begin(), sve.end()));
    DebugCapture log;
    window_set_text_color(1.0f, 1.0f, 1.0f);  // as the game movies do
    setMovieFlags(kMovieFlagDirectCentred | kMovieFlagSubtitles);
    ASSERT_EQ(startMovie(window_, "art\\cuts\\test.mve"), 0);
    EXPECT_TRUE(isMoviePlaying());
    EXPECT_EQ(startMovie(window_, "art\\cuts\\test.mve"), 1);  // one at a time

    // The window system steps the movie (the script tick calls this every poll).
    for (int i = 0; i < 9; ++i) EXPECT_EQ(window_movie_step(), 1);
    // The picture sits centred in the window: (640 - 64) / 2, (480 - 32) / 2.
    EXPECT_EQ(WindowSession::pixel(288, 224), kPictureColour);
    EXPECT_EQ(WindowSession::pixel(287, 224), 0);
    // Band under the picture: y = 256 + (480 - 256 - h) / 2. The empty
    // subtitle of frame 7 drew nothing but the blank band.
    auto band_has_text = [] {
        const std::vector<uint8_t> screen = WindowSession::screen();
        for (int y = 300; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                if (screen[static_cast<size_t>(y) * 640 + x] != 0) return true;
        return false;
    };
    EXPECT_FALSE(band_has_text());
    stepMovie();  // the tenth frame shows the first text
    EXPECT_TRUE(band_has_text());

    play_to_end();
    EXPECT_FALSE(isMoviePlaying());
    ASSERT_EQ(g_frames_seen.size(), 30u);
    EXPECT_EQ(g_frames_seen.back(), 30);
    EXPECT_TRUE(log.contains("subtitle: couldn't parse no colon here\n"));
    EXPECT_TRUE(log.contains("Read 4 subtitles\n"));
    EXPECT_TRUE(log.contains("Frames 30, dropped 0\n"));
    // Entries 1 and 2 of the movie's palette reached the screen.
    EXPECT_EQ(color_get_palette()[3], 60);
    EXPECT_EQ(color_get_palette()[7], 60);
}

// Subtitles are drawn in the window system's text colour and font as they
// are when each text is due; the current font is given back afterwards.
TEST_F(MoviePlayer, SubtitlesTakeTheWindowTextColourAndFont) {
    put("art/cuts/test.mve", synth_movie(12));
    std::string sve = "2:WWWW\n6:WWWW\n";
    put("text/english/cuts/test.sve", std::vector<uint8_t>(sve.begin(), sve.end()));
    window_set_text_color(1.0f, 0.0f, 0.0f);
    window_set_font(0);  // the bitmap font writes the colour as it is
    font_select(100);    // the current font differs from the window system's
    const uint8_t red = color_rgb555_to_index(0x7C00);
    ASSERT_NE(red, 0);
    // Ink pixels below the picture, and whether all of them are red.
    auto band_ink = [red](bool* all_red) {
        int ink = 0;
        *all_red = true;
        const std::vector<uint8_t> screen = WindowSession::screen();
        for (int y = 260; y < 480; ++y) {
            for (int x = 0; x < 640; ++x) {
                const uint8_t pixel = screen[static_cast<size_t>(y) * 640 + x];
                if (pixel == 0) continue;
                ++ink;
                if (pixel != red) *all_red = false;
            }
        }
        return ink;
    };
    setMovieFlags(kMovieFlagDirectCentred | kMovieFlagSubtitles);
    ASSERT_EQ(startMovie(window_, "art\\cuts\\test.mve"), 0);
    stepMovie();
    stepMovie();
    bool all_red = false;
    const int first_ink = band_ink(&all_red);
    EXPECT_GT(first_ink, 0);
    EXPECT_TRUE(all_red) << "the subtitle is drawn in the window system's text colour";
    EXPECT_EQ(font_get_current(), 100) << "the current font is given back";

    // A font change during playback reaches the next subtitle.
    window_set_font(100);
    for (int i = 0; i < 4; ++i) stepMovie();
    const int second_ink = band_ink(&all_red);
    EXPECT_GT(second_ink, 0);
    EXPECT_NE(second_ink, first_ink) << "the same text in another font";
    play_to_end();
    window_set_text_color(0.0f, 0.0f, 0.0f);
}

TEST_F(MoviePlayer, StopMissingFilesAndDamagedMoviesEndCleanly) {
    DebugCapture log;
    EXPECT_EQ(startMovie(window_, "art\\cuts\\none.mve"), 1);
    EXPECT_TRUE(log.contains("Couldn't find movie file art\\cuts\\none.mve\n"));
    EXPECT_FALSE(isMoviePlaying());

    put("art/cuts/stop.mve", synth_movie(10));
    setMovieFlags(kMovieFlagDirectCentred | kMovieFlagSubtitles);
    ASSERT_EQ(startMovie(window_, "art\\cuts\\stop.mve"), 0);
    EXPECT_TRUE(log.contains("Couldn't open subtitle file text\\english\\cuts\\test.sve\n"));
    stepMovie();
    stopMovie();
    EXPECT_TRUE(isMoviePlaying());
    stepMovie();
    EXPECT_TRUE(log.contains("Movie aborted\n"));
    EXPECT_FALSE(isMoviePlaying());

    std::vector<uint8_t> damaged = synth_movie(10);
    damaged.resize(damaged.size() / 2);
    put("art/cuts/damaged.mve", damaged);
    setMovieFlags(kMovieFlagDirectCentred);
    ASSERT_EQ(startMovie(window_, "art\\cuts\\damaged.mve"), 0);
    EXPECT_LT(play_to_end(), 1000);
    EXPECT_TRUE(log.contains("Movie error\n"));
}

TEST_F(MoviePlayer, PaletteEffectsFadeInAndOut) {
    ASSERT_EQ(moviefx_init() == 0 || moviefx_init() == -1, true);
    put("art/cuts/fx.mve", synth_movie(30));
    std::string cfg =
        "[info]\ntotal_effects=2\neffect_frames=1,20\n"
        "[1]\nfade_type=in\nfade_color=0,0,0\nfade_steps=10\n"
        "[20]\nfade_type=OUT\nfade_color=63,63,63\nfade_steps=5\n";
    put("art/cuts/fx.cfg", std::vector<uint8_t>(cfg.begin(), cfg.end()));
    ASSERT_EQ(moviefx_start("art\\cuts\\fx.mve"), 0);
    setMovieFlags(kMovieFlagDirectCentred);
    ASSERT_EQ(startMovie(window_, "art\\cuts\\fx.mve"), 0);
    stepMovie();  // frame 1: a tenth of the saved palette
    EXPECT_EQ(color_get_palette()[3], 6);
    for (int i = 2; i <= 10; ++i) stepMovie();
    EXPECT_EQ(color_get_palette()[3], 60);  // frame 10: the saved palette itself
    for (int i = 11; i <= 24; ++i) stepMovie();
    // Frame 24, the last of a 5-step fade out to white: every entry 63.
    EXPECT_EQ(color_get_palette()[3], 63);
    EXPECT_EQ(color_get_palette()[4], 63);
    EXPECT_EQ(color_get_palette()[0], 63);
    play_to_end();
    // The last faded palette stays after the effect.
    EXPECT_EQ(color_get_palette()[4], 63);
    moviefx_exit();

    // No effect file: no hooks.
    EXPECT_EQ(moviefx_start("art\\cuts\\none.mve"), -1);
}

// Two effects over the same frames: the one listed later in the file wins
// where they overlap, whichever frame it starts at.
TEST_F(MoviePlayer, OverlappingPaletteEffectsTheLaterListedWins) {
    moviefx_init();
    put("art/cuts/overlap.mve", synth_movie(12));
    const std::string sections =
        "[3]\nfade_type=out\nfade_color=0,0,0\nfade_steps=10\n"
        "[5]\nfade_type=out\nfade_color=63,63,63\nfade_steps=2\n";
    struct Case {
        const char* frames;
        std::vector<int> red;  // entry 1's red at frames 1..7 (60 in the movie's palette)
    };
    const Case cases[] = {
        // Frame 5 and 6 belong to the white fade listed last; 4 and 7 to the black one.
        {"3,5", {60, 60, 54, 48, 61, 63, 30}},
        // Listed first, the white fade loses everywhere: 60 - 60 * k / 10.
        {"5,3", {60, 60, 54, 48, 42, 36, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        const std::string cfg =
            "[info]\ntotal_effects=2\neffect_frames=" + std::string(c.frames) + "\n" + sections;
        put("art/cuts/overlap.cfg", std::vector<uint8_t>(cfg.begin(), cfg.end()));
        ASSERT_EQ(moviefx_start("art\\cuts\\overlap.mve"), 0);
        setMovieFlags(kMovieFlagDirectCentred);
        ASSERT_EQ(startMovie(window_, "art\\cuts\\overlap.mve"), 0);
        std::vector<int> red;
        for (int frame = 1; frame <= 7; ++frame) {
            stepMovie();
            red.push_back(color_get_palette()[3]);
        }
        EXPECT_EQ(red, c.red);
        play_to_end();
        moviefx_exit();
    }
}

TEST_F(MoviePlayer, PlaysItsSoundThroughTheHostMixer) {
    host_audio_set_manual(true);
    HostAudioFormat format{};
    ASSERT_TRUE(host_audio_open(22050, &format));
    initMovie();  // sound is available now
    W w;
    w.op(5, 0, W::words({8, 4}));
    // 16-bit mono at 22050 Hz, buffer for 2000 bytes of minimum length.
    w.op(3, 0, W::words({0, 2, 22050, 2000}));
    for (int i = 0; i < 6; ++i) {
        std::vector<uint8_t> samples;
        for (int s = 0; s < 200; ++s) {
            int16_t v = static_cast<int16_t>((s % 20 < 10) ? 8000 : -8000);
            samples.push_back(static_cast<uint8_t>(v));
            samples.push_back(static_cast<uint8_t>(v >> 8));
        }
        w.op(8, 0, W::join(W::words({0, 1, 400}), samples));
        w.op(4, 0);
        w.op(15, 0, mve_pack_map(std::vector<int>(32, 14)));
        w.op(17, 3,
             W::join(W::words({0, 0, 0, 0, 8, 4, 0}), std::vector<uint8_t>(32, kPictureColour)));
        w.op(7, 1, W::words({0, 0, 0}));
    }
    put("art/cuts/sound.mve", w.finish());
    setMovieFlags(kMovieFlagDirectCentred);
    ASSERT_EQ(startMovie(window_, "art\\cuts\\sound.mve"), 0);
    stepMovie();
    stepMovie();
    std::vector<int16_t> out(2 * 256);
    host_audio_mix(out.data(), 256);
    int loud = 0;
    for (int16_t v : out) loud += (v > 1000 || v < -1000) ? 1 : 0;
    EXPECT_GT(loud, 100);
    play_to_end();
    EXPECT_FALSE(isMoviePlaying());
    host_audio_close();
    host_audio_set_manual(false);
    initMovie();
}

}  // namespace
