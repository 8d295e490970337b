// Game movies: finding a row's file by language, playing it to its end or
// until a key, a click or a quit ends it, the fades it leaves, subtitle paths
// and the played flags of saved games.
#include "game/gmovie.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/main.h"
#include "platform/files/db.h"
#include "platform/host/host_display.h"
#include "platform/host/host_input.h"
#include "platform/movie/movie.h"
#include "platform/movie/moviefx.h"
#include "platform/ui/input.h"
#include "platform/ui/window.h"
#include "support/debug_capture.h"
#include "support/window_session.h"
#include "world/gconfig.h"
#include "writers/movie_writer.h"

namespace {

// gmovie_play returns only when the movie is over, so what happens meanwhile is recorded in these
// globals by the task and the pump hook. SetUp resets them for each fixture test.
int g_steps = 0;
// Stays true once a play has been seen from inside the poll, because after gmovie_play returns
// gmovie_is_playing is false again.
bool g_seen_playing = false;
// Pumps left before the button is released; zero or less means the hook does nothing.
int g_release_after = -1;

// The movie advances inside the input poll, as the script tick makes it do
// in the game.
void step_task() {
    if (window_movie_step() == 1) ++g_steps;
    if (gmovie_is_playing()) g_seen_playing = true;
}

// Releases the left button after a number of pumps.
void release_hook() {
    // With 5, the fifth pump brings the count to 0 and releases the button; later pumps find 0 and
    // do nothing more.
    if (g_release_after > 0 && --g_release_after == 0) host_test_inject_mouse_button(1, false);
}

// Starts the movie library and the game movies on a window session with a fresh configuration in
// English. The tests supply the movie files, and step_task moves them on during input polls.
class GameMovie : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(session_.ok());
        ASSERT_TRUE(config_init(&game_config));
        config_set_string(&game_config, "system", "language", "english");
        initMovie();
        gmovie_init();
        g_steps = 0;
        g_seen_playing = false;
        g_release_after = -1;
        task_add(step_task);
    }
    void TearDown() override {
        // The task is taken off first, so no poll can step a movie while the library is being
        // closed.
        task_remove(step_task);
        host_test_set_pump_hook(nullptr);
        gmovie_reset();
        moviefx_test_forget();
        exitMovie();
        setMovieSubtitlePathFunc(nullptr);
        config_exit(&game_config);
        // A quit request left set would end the next test's movie at once.
        QuitRequest = 0;
    }
    void put(const std::string& relative, const std::vector<uint8_t>& bytes) {
        session_.folder().write("data/" + relative, bytes);
    }
    static bool palette_black_now() {
        // 256 colours of three bytes each.
        std::vector<uint8_t> palette(768);
        host_display_get_palette(palette.data());
        return std::all_of(palette.begin(), palette.end(), [](uint8_t c) { return c == 0; });
    }
    WindowSession session_;
};

TEST_F(GameMovie, PlaysToTheEndAndMarksTheRowPlayed) {
    put("art/cuts/opening.mve", mve_solid_movie(6, 7));
    EXPECT_FALSE(gmovie_has_been_played(2));
    EXPECT_EQ(gmovie_play(2, 0), 0);
    // At least one step per frame is expected, and an extra one at the end does no harm.
    EXPECT_GE(g_steps, 6);
    EXPECT_TRUE(g_seen_playing);
    EXPECT_FALSE(gmovie_is_playing());
    EXPECT_FALSE(isMoviePlaying());
    EXPECT_TRUE(gmovie_has_been_played(2));
    // Only the row that was played is marked.
    EXPECT_FALSE(gmovie_has_been_played(1));
    gmovie_reset();
    EXPECT_FALSE(gmovie_has_been_played(2));
}

TEST_F(GameMovie, MissingFilesAndLanguagesTouchNothing) {
    DebugCapture log;
    EXPECT_EQ(gmovie_play(5, kGameMovieFadeOut), -1);
    EXPECT_TRUE(log.contains("\nPlaying movie: ruins.mve\n"));
    EXPECT_TRUE(log.contains("\ngmovie_play() - Error: Unable to open ruins.mve\n"));
    EXPECT_FALSE(gmovie_has_been_played(5));
    EXPECT_FALSE(gmovie_is_playing());
    EXPECT_FALSE(palette_black_now()) << "no fade before the file is found";
    // Rows 17 and -1 lie just outside the table, whose valid rows are 0 to 16.
    EXPECT_EQ(gmovie_play(17, 0), -1);
    EXPECT_EQ(gmovie_play(-1, 0), -1);

    // Opening the configuration anew drops the language key. The movie file is then supplied, so
    // the missing language is the only thing left to fail on.
    config_exit(&game_config);
    ASSERT_TRUE(config_init(&game_config));
    put("art/cuts/ruins.mve", mve_solid_movie(2, 7));
    EXPECT_EQ(gmovie_play(5, 0), -1);
    EXPECT_TRUE(log.contains("\ngmovie_play() - Error: Unable to determine language!\n"));
}

TEST_F(GameMovie, ALanguageWithoutItsOwnCopyPlaysTheCommonOne) {
    config_set_string(&game_config, "system", "language", "german");
    put("art/cuts/ruins.mve", mve_solid_movie(3, 7));
    EXPECT_EQ(gmovie_play(5, 0), 0);
    EXPECT_TRUE(gmovie_has_been_played(5));
    // Its own copy is found first (a longer one here).
    g_steps = 0;
    // Both copies now exist. The common one has 3 frames and the German one 9, so nine steps prove
    // which was played.
    put("art/german/cuts/ruins.mve", mve_solid_movie(9, 7));
    EXPECT_EQ(gmovie_play(5, 0), 0);
    EXPECT_GE(g_steps, 9);
}

TEST_F(GameMovie, KeysClicksAndQuitsEndIt) {
    put("art/cuts/tower.mve", mve_solid_movie(500, 7));

    // A key waiting before the play ends it at the first poll.
    host_test_inject_key(0x39, true);
    host_test_inject_key(0x39, false);
    EXPECT_EQ(gmovie_play(9, 0), 0);
    // Far fewer than the 500 frames, so the key cut the play short. The row still counts as
    // played.
    EXPECT_LT(g_steps, 10);
    EXPECT_TRUE(gmovie_has_been_played(9));

    // A quit request ends it too.
    g_steps = 0;
    QuitRequest = 1;
    EXPECT_EQ(gmovie_play(9, 0), 0);
    EXPECT_LT(g_steps, 10);
    QuitRequest = 0;
    // The request and any waiting input are cleared, since either would end the next play early.
    input_clear_queue();

    // A button held from before: the play waits for its release, then runs
    // on until the movie ends by itself.
    put("art/cuts/tower.mve", mve_solid_movie(20, 7));
    g_steps = 0;
    host_test_inject_mouse_button(1, true);
    // If the held button or its release counted as a click, the play would stop before its 20
    // frames.
    g_release_after = 5;
    host_test_set_pump_hook(release_hook);
    EXPECT_EQ(gmovie_play(9, 0), 0);
    EXPECT_GE(g_steps, 20);
    host_test_set_pump_hook(nullptr);
    input_clear_queue();
}

TEST_F(GameMovie, AFadeOutWaitsForTheNextMapLoad) {
    put("art/cuts/bqlogo.mve", mve_solid_movie(2, 7));
    EXPECT_EQ(gmovie_play(0, kGameMovieFadeOut), 0);
    EXPECT_TRUE(palette_black_now());
    // The fade out left the palette black and a fade in pending, and this call carries it out.
    gmovie_fade_in_after_play();
    EXPECT_FALSE(palette_black_now());

    // Faded in at once: nothing left for the map load.
    EXPECT_EQ(gmovie_play(0, kGameMovieFadeOut | kGameMovieFadeIn), 0);
    EXPECT_FALSE(palette_black_now());
    // With no flags the palette also ends up black, but nothing is pending, so the later fade-in
    // call must leave it black.
    EXPECT_EQ(gmovie_play(0, 0), 0);
    EXPECT_TRUE(palette_black_now());
    gmovie_fade_in_after_play();
    EXPECT_TRUE(palette_black_now()) << "no fade pending";
}

TEST_F(GameMovie, SubtitledPlaysGiveTheTextColourBack) {
    put("art/cuts/opening.mve", mve_solid_movie(8, 7));
    // Each line is a number, a colon and the text to show; both numbers fall within the 8 frames
    // of the movie.
    const std::string sve = "2:Hello\n5:Again\n";
    put("text/english/cuts/opening.sve", std::vector<uint8_t>(sve.begin(), sve.end()));
    config_set_string(&game_config, "preferences", "subtitles", "1");
    window_set_text_color(1.0f, 0.0f, 0.0f);
    // Red is read back as the reference value, so a subtitle colour left behind would be noticed.
    const int32_t colour = window_get_text_color();
    EXPECT_EQ(gmovie_play(2, kGameMovieFadeIn), 0);
    EXPECT_EQ(window_get_text_color(), colour);
    EXPECT_FALSE(palette_black_now());
    window_set_text_color(0.0f, 0.0f, 0.0f);
}

TEST(GameMovieSubtitles, PathsTakeTheLanguageAndTheFileName) {
    ASSERT_TRUE(config_init(&game_config));
    const struct {
        const char* language;
        const char* movie;
        const char* path;
    } cases[] = {
        {"english", "art\\cuts\\story.mve", "text\\english\\cuts\\story.SVE"},
        {"german", "art\\german\\cuts\\intro.mve", "text\\german\\cuts\\intro.SVE"},
        {"english", "plain.mve", "text\\english\\cuts\\plain.SVE"},
        {"english", "art\\cuts.d\\noext", "text\\english\\cuts\\noext.SVE"},
    };
    // Only the part after the last backslash is kept and its extension replaced. The dot in the
    // folder name cuts.d must not be taken for an extension, so noext simply gets .SVE added.
    for (const auto& c : cases) {
        config_set_string(&game_config, "system", "language", c.language);
        EXPECT_STREQ(gmovie_subtitle_path(c.movie), c.path) << c.movie;
    }
    config_exit(&game_config);
}

TEST(GameMovieSaves, SeventeenBytesGoThroughOrNothingChanges) {
    WindowSession session;
    ASSERT_TRUE(session.ok());
    gmovie_reset();
    // Sets the flag directly, so no movie has to be played.
    gmovie_played_list[2] = 1;
    File* out = db_open(".\\played.bin", "wb");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(gmovie_save(out), 0);
    db_close(out);
    const std::vector<unsigned char> bytes = session.folder().read("played.bin");
    // One byte per row, with row 2 at offset 2.
    std::vector<unsigned char> expected(17, 0);
    expected[2] = 1;
    EXPECT_EQ(bytes, expected);

    gmovie_reset();
    File* in = db_open(".\\played.bin", "rb");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(gmovie_load(in), 0);
    EXPECT_TRUE(gmovie_has_been_played(2));
    // At the end of the file: -1 and the flags stay.
    EXPECT_EQ(gmovie_load(in), -1);
    EXPECT_TRUE(gmovie_has_been_played(2));
    db_close(in);
    EXPECT_EQ(gmovie_save(nullptr), -1);
    EXPECT_EQ(gmovie_load(nullptr), -1);
    gmovie_reset();
}

}  // namespace
