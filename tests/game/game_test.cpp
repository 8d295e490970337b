/*
 * Checks the state that a game keeps outside its maps: variables read from a text file, the
 * requested and committed mode, the interface switch, global variables, number keys and the splash
 * counter. VarFiles and the splash test set up the file layer by hand over a temporary folder,
 * while GameRun starts a whole session and works from a script inside it. The mode and interface
 * tests need no session but change state shared by the process, so they put it back before they
 * end.
 */
#include "game/game.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/gmouse.h"
#include "game/main.h"
#include "platform/files/db.h"
#include "platform/host/host_clock.h"
#include "platform/memory/memory.h"
#include "platform/video/color.h"
#include "platform/video/palette.h"
#include "rules/critter.h"
#include "support/debug_capture.h"
#include "support/game_session.h"
#include "support/temp_folder.h"
#include "world/gconfig.h"
#include "writers/game_sample.h"

namespace {

// Files under a loose data folder, found through the data-file layer.
class VarFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // Writing a file creates the data folder, which must exist before db_init is given its
        // name.
        folder_.write_text("data/x.txt", "");
        // "data" is a relative name, so the working directory has to change before db_init.
        cwd_ = std::make_unique<ScopedCwd>(folder_.path());
        ASSERT_EQ(db_init("data", nullptr, nullptr, 0), 0);
    }
    void TearDown() override {
        // The loader hands over an array from the memory layer, so it goes back through mem_free.
        // It stays null if nothing was loaded.
        if (array_ != nullptr) mem_free(array_);
        db_exit();
    }
    // Loads into the same count_ and array_ at each call, so the loader also has to replace what
    // the previous call left there. The result is a copy and outlives the next load.
    std::vector<int32_t> read(const std::string& text, const char* marker) {
        folder_.write_text("data/vars.gam", text);
        EXPECT_EQ(game_load_var_file("vars.gam", marker, &count_, &array_), 0);
        return std::vector<int32_t>(array_, array_ + count_);
    }

    // Declared before cwd_ so that it is destroyed after it: the working directory is left before
    // its folder goes.
    TempFolder folder_;
    std::unique_ptr<ScopedCwd> cwd_;
    int32_t count_ = 0;
    int32_t* array_ = nullptr;
};

// In the first case "junk=5" stands before the marker and is skipped, "A:=1; a comment = 9" stops
// at the semicolon and gives 1, the empty and the // line give nothing, C gives -7 and D, without
// a value, gives 0. "GAME_GLOBAL_VARS" is 16 characters long, so an X in place of the colon is
// past the compared part and still matches.
TEST_F(VarFiles, LinesAfterTheMarkerGiveOneValueEach) {
    const struct {
        const char* name;
        std::string text;
        const char* marker;
        std::vector<int32_t> values;
    } cases[] = {
        {"comment, empty, // line, -7, no '='",
         "junk=5\nGAME_GLOBAL_VARS:\nA:=1; a comment = 9\n\n// B:=2\nC  :=   -7;\nD;\n",
         "GAME_GLOBAL_VARS:", {1, -7, 0}},
        {"only 16 characters of the marker are compared",
         "GAME_GLOBAL_VARSX\nA:=3;\n", "GAME_GLOBAL_VARS:", {3}},
        {"no marker line: nothing is read", "A:=3;\nB:=4;\n", "GAME_GLOBAL_VARS:", {}},
        {"a marker of 16 characters or more is compared on 16",
         "MAP_GLOBAL_VARS:\nA:=3;\n", "MAP_GLOBAL_VARS:", {3}},
        {"no marker given: every line", "A:=3;\nB:=4;\n", nullptr, {3, 4}},
        {"CR LF line ends", "MAP_GLOBAL_VARS:\r\n\r\nA:=8;\r\n", "MAP_GLOBAL_VARS:", {8}},
        {"values beyond 32 bits saturate",
         "GAME_GLOBAL_VARS:\nA:=99999999999999;\nB:=-99999999999999;\nC:=2147483647;\n",
         "GAME_GLOBAL_VARS:", {2147483647,
         -2147483647 - 1, 2147483647}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read(c.text, c.marker), c.values) << c.name;
    }
}

TEST_F(VarFiles, ReadingAgainReplacesTheArrayAndAMissingFileChangesNothingUntilItIsWritten) {
    const char* marker = "GAME_GLOBAL_VARS:";
    EXPECT_EQ(read("GAME_GLOBAL_VARS:\nA:=1;\nB:=2;\n", marker).size(), 2u);
    EXPECT_EQ(read("GAME_GLOBAL_VARS:\nA:=5;\n", marker), std::vector<int32_t>{5});
    EXPECT_EQ(game_load_var_file("missing.gam", marker, &count_, &array_), -1);
    // The failed load keeps the count of 1 from the load before, and the array with it.
    EXPECT_EQ(count_, 1);
    // Written through the file layer afterwards, it is found.
    File* file = db_open("missing.gam", "wt");
    ASSERT_NE(file, nullptr);
    db_printf(file, "GAME_GLOBAL_VARS:\nA:=6;\n");
    // Closed before the load so that the text is written out by then.
    db_close(file);
    EXPECT_EQ(game_load_var_file("missing.gam", marker, &count_, &array_), 0);
    EXPECT_EQ(std::vector<int32_t>(array_, array_ + count_), std::vector<int32_t>{6});
}

// An accepted even request is stored one higher until the commit: 2 is kept as 3 and becomes 2. A
// 7 is stored as it is and stays 7 through the commit. Once 4 is committed, requests for 4 and 5
// are refused with -1 and change nothing.
TEST(GameMode, RequestsAndCommits) {
    const struct {
        int start;
        int request;
        int result;
        int stored;
        int committed;
    } cases[] = {
        {0, 0, 0, 1, 0}, {0, 2, 0, 3, 2}, {0, 4, 0, 5, 4}, {4, 4, -1, 4, 4},
        {4, 5, -1, 4, 4}, {2, 7, 0, 7, 7}, {5, 0, 0, 1, 0},
    };
    for (const auto& c : cases) {
        // Bring the mode to the start value through requests and commits.
        game_request_mode(0);
        game_commit_mode();
        if (c.start != 0) {
            game_request_mode(c.start);
            // An odd start value is left uncommitted, since a commit would turn 5 into 4.
            if (c.start % 2 == 0) game_commit_mode();
        }
        ASSERT_EQ(game_get_mode(), c.start);
        EXPECT_EQ(game_request_mode(c.request), c.result) << c.start << " " << c.request;
        EXPECT_EQ(game_get_mode(), c.stored) << c.start << " " << c.request;
        game_commit_mode();
        EXPECT_EQ(game_get_mode(), c.committed) << c.start << " " << c.request;
    }
    game_request_mode(0);
    game_commit_mode();
}

// Two disables are undone by one enable, where a counter would still report disabled. The second
// enable finds the interface on and leaves it so.
TEST(GameInterface, DisableDoesNotNest) {
    ASSERT_FALSE(game_ui_is_disabled());
    game_ui_disable(0);
    game_ui_disable(0);
    EXPECT_TRUE(game_ui_is_disabled());
    game_ui_enable();
    EXPECT_FALSE(game_ui_is_disabled());
    game_ui_enable();
    EXPECT_FALSE(game_ui_is_disabled());
}

// The running game on the sample set: globals, reset and splash.
class GameRun : public ::testing::Test {
  protected:
    // A fatal failure in SetUp makes the framework skip the test body, so the tests can rely on
    // the session.
    void SetUp() override { ASSERT_TRUE(session_.ok()); }
    void TearDown() override { EXPECT_EQ(GameSession::failures(), std::vector<std::string>{}); }
    GameSession session_;
};

TEST_F(GameRun, GlobalsComeFromTheVariablesFileAndTheResetReadsThemAgain) {
    int result = session_.run_main([&](GameDriver& game) {
        if (!game.wait_until([] { return main_menu_is_shown(); }, 2000, "the menu")) return;
        EXPECT_EQ(game_global_var_count(), kGameSampleGlobalVarCount);
        EXPECT_EQ(game_get_global_var(2), -7);
        EXPECT_EQ(game_get_global_var(3), 0);
        // The last valid index; 500 and -1 below lie just outside on either side.
        EXPECT_EQ(game_get_global_var(499), 4990);
        session_.clear_log();
        // A read out of range gives 0, the same as a variable that holds 0, so the log is what
        // tells them apart. It was cleared just before, which lets the three messages be compared
        // exactly and in call order.
        EXPECT_EQ(game_get_global_var(500), 0);
        EXPECT_EQ(game_get_global_var(-1), 0);
        EXPECT_EQ(game_set_global_var(500, 1), -1);
        EXPECT_EQ(session_.log(),
                  "ERROR: attempt to reference global var out of range: 500"
                  "ERROR: attempt to reference global var out of range: -1"
                  "ERROR: attempt to reference global var out of range: 500");
        EXPECT_EQ(game_set_global_var(4, 77), 0);
        EXPECT_EQ(game_get_global_var(4), 77);
        // A dialogue requested in the last pass of a game does not outlive it.
        game_request_mode(4);
        game_reset();
        // The 77 set above is gone: the reset takes 12 from the file again.
        EXPECT_EQ(game_get_global_var(4), 12);
        EXPECT_EQ(game_get_mode(), 0);
        EXPECT_EQ(QuitRequest, 0);
        game.key(27);
        game.poll(5);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(game_global_var_count(), 0) << "freed at exit";
}

// The number keys are the skilldex's buttons: 1 (and !) toggles sneaking,
// 2..8 and their shifted keys put the mouse into a skill's mode.
TEST_F(GameRun, NumberKeysToggleSneakingAndPickSkillModes) {
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        // The flag is compared with its value at the start, so the test holds whether or not the
        // player begins sneaking.
        const bool sneaking = critter_pc_flag_test(PC_FLAG_SNEAKING);
        game.key('1');
        ASSERT_TRUE(game.wait_until([&] { return critter_pc_flag_test(PC_FLAG_SNEAKING) != sneaking; }, 200,
                                    "sneaking toggled"));
        game.key('!');
        ASSERT_TRUE(game.wait_until([&] { return critter_pc_flag_test(PC_FLAG_SNEAKING) == sneaking; }, 200,
                                    "sneaking toggled back"));
        struct Case {
            char key;
            int mode;
        };
        // On a US keyboard '#' is shifted 3 and '%' is shifted 5. Modes do not follow the order of
        // the keys: 2 gives 6 but 5 gives 4.
        for (const Case c : {Case{'2', 6}, Case{'#', 7}, Case{'8', 10}, Case{'%', 4}}) {
            SCOPED_TRACE(c.key);
            game.key(c.key);
            EXPECT_TRUE(game.wait_until([&] { return gmouse_get_mode() == c.mode; }, 200, "the skill's mode"));
        }
    });
    EXPECT_EQ(result, 0);
}

// The search starts at the counter and goes up to the next file there is, and the number after it
// is stored. Counter 5 with file 7 shows 7 and stores 8; counter 9 with file 0 comes round to 0
// and stores 1. With no files the counter stays. A file cut short still uses up its turn: 6 stores
// 7, and the good file 7 is not tried.
TEST(GameSplash, TheCounterPicksTheFileAndMovesOn) {
    // Files by number; -n is a file n cut short.
    const struct {
        int counter;
        std::vector<int> files;
        bool shown;
        int stored;
    } cases[] = {
        {0, {0}, true, 1},  {3, {0, 3}, true, 4},   {9, {0}, true, 1},
        {5, {7}, true, 8},  {2, {}, false, 2},      {6, {-6, 7}, false, 7},
    };
    const std::vector<unsigned char> splash = game_sample_splash();
    // The palette follows 10 bytes of header: 256 colours of 3 bytes, 768 in all, up to byte 778.
    const std::vector<uint8_t> file_palette(splash.begin() + 10, splash.begin() + 778);
    for (const auto& c : cases) {
        GameSession session(false);
        // Makes the data folder even for the case without splash files, as db_init needs it.
        session.folder().write_text("data/x.txt", "");
        for (int n : c.files) {
            std::vector<unsigned char> bytes = splash;
            // One byte short of 778 + 640 * 480 = 307978, so just the last pixel is missing.
            if (n < 0) bytes.resize(307977);
            session.folder().write("data/art/splash/splash" + std::to_string(n < 0 ? -n : n) +
                                       ".rix",
                                   bytes);
        }
        ASSERT_TRUE(gconfig_init(0, nullptr));
        config_set_int(&game_config, "system", "splash", c.counter);
        ASSERT_EQ(db_init("data", nullptr, nullptr, 0), 0);
        // Starts from white, so that finding the file's palette or black afterwards must be the
        // splash's doing.
        color_set_palette(palette_white());
        game_splash();
        // Without fade steps measured the fade jumps to the file's palette.
        const std::vector<uint8_t> shown(color_get_palette(), color_get_palette() + 768);
        if (c.shown) {
            EXPECT_EQ(shown, file_palette) << c.counter;
        } else if (!c.files.empty()) {
            EXPECT_EQ(shown, std::vector<uint8_t>(768, 0)) << c.counter << ": black, no picture";
        }
        // Starts at -1, which no case expects, so a value that cannot be read fails the check.
        int stored = -1;
        config_get_int(&game_config, "system", "splash", &stored);
        EXPECT_EQ(stored, c.stored) << c.counter;
        db_exit();
        gconfig_exit(false);
    }
}

}  // namespace
