/*
 * Starts the game configuration from a made-up command line inside a temporary folder, then checks
 * the values in memory and the text written to disk. Values come in three layers, with built-in
 * defaults at the bottom, the file above them and command line words on top. The configuration is
 * one global object, so a test has to leave it before the next can start it, and TearDown does so
 * in any case.
 */
#include "world/gconfig.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a missing file fails the text checks.
std::string read_text(const fs::path& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class GameConfig : public ::testing::Test {
  protected:
    void SetUp() override {
        config_reset_current_section();
        // The process id in the name keeps test processes running at the same time out of each
        // other's folder.
        dir_ = fs::temp_directory_path() / ("gconfig_test_" + std::to_string(getpid()));
        fs::create_directories(dir_);
        // The program's path as the engine sees it: folders end at a backslash.
        program_ = dir_.string() + "\\vantrel2";
    }
    void TearDown() override {
        gconfig_exit(false);
        fs::remove_all(dir_);
    }

    bool init(std::vector<std::string> extra = {}) {
        // The pointers in argv_ refer to the characters of words_, so words_ must be complete
        // before they are taken: growing the vector later could move the strings. Both are members
        // so that they outlive this call.
        words_ = {program_};
        words_.insert(words_.end(), extra.begin(), extra.end());
        argv_.clear();
        for (auto& w : words_) argv_.push_back(w.data());
        return gconfig_init(static_cast<int>(argv_.size()), argv_.data());
    }

    std::string get(const char* section, const char* key) {
        char* value = nullptr;
        return config_get_string(&game_config, section, key, &value) ? value : "<absent>";
    }

    fs::path dir_;
    std::string program_;
    std::vector<std::string> words_;
    std::vector<char*> argv_;
};

TEST_F(GameConfig, WithoutFileTheSavedFileListsEveryDefault) {
    ASSERT_TRUE(init());
    // Dropping the 8 characters of "vantrel2" leaves the folder with its backslash. The returned
    // path keeps that backslash, although the file is found inside dir_.
    EXPECT_EQ(std::string(gconfig_path()),
              program_.substr(0, program_.size() - 8) + "vantrel2.cfg");
    ASSERT_TRUE(gconfig_exit(true));
    std::string text = read_text(dir_ / "vantrel2.cfg");
    // Sections and keys are saved in alphabetical order. The fragments that span several lines pin
    // that order, and the blank line after a section, as well as the values.
    const char* expected_lines[] = {
        "[debug]\nmode=environment\noutput_map_data_info=0\nshow_load_info=0\n"
        "show_script_messages=0\nshow_tile_num=0\n\n[preferences]\n",
        "brightness=1.000000\n",
        "combat_difficulty=1\n",
        "language_filter=0\n",
        "mouse_sensitivity=1.000000\n",
        "text_base_delay=3.500000\n",
        "text_line_delay=1.399994\n",
        "violence_level=3\n",
        "[sound]\ncache_size=448\ndevice=-1\n",
        "music_path1=sound\\music\\\nmusic_path2=sound\\music\\\n",
        "speech_volume=22281\n",
        "[system]\nart_cache_size=8\ncolor_cycling=1\ncritter_dat=critter.dat\n"
        "critter_patches=data\nexecutable=game\nfree_space=20480\nhashing=1\n"
        "interrupt_walk=1\nlanguage=english\nmaster_dat=master.dat\nmaster_patches=data\n"
        "scroll_lock=0\nsplash=0\n\n",
    };
    for (const char* line : expected_lines) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    size_t keys = 0;
    // Counts keys by their equals signs, which works because no default value contains one.
    for (char c : text) keys += c == '=';
    EXPECT_EQ(keys, 50u);  // the keys without a default are absent
    EXPECT_EQ(text.find("cycle_speed_factor"), std::string::npos);
}

TEST_F(GameConfig, FileThenCommandLine) {
    std::ofstream(dir_ / "vantrel2.cfg") << "[preferences]\r\nrunning=0\r\nbrightness=1.1\r\n"
                                            "[system]\r\ncycle_speed_factor=2\r\n";
    // The file says running=0 and the command line wins with 1. A word without the section and key
    // form is passed over and does not make the start fail.
    ASSERT_TRUE(init({"[preferences]running=1", "ignored"}));
    EXPECT_EQ(get("preferences", "running"), "1");
    EXPECT_EQ(get("preferences", "brightness"), "1.1");
    EXPECT_EQ(get("system", "cycle_speed_factor"), "2");
    EXPECT_EQ(get("system", "language"), "english");
}

TEST_F(GameConfig, InitTwiceKeepsTheFirstAndExitNeedsInit) {
    ASSERT_TRUE(init({"[system]language=german"}));
    // The second start returns false and leaves the first one's values alone.
    EXPECT_FALSE(init({"[system]language=french"}));
    EXPECT_EQ(get("system", "language"), "german");
    EXPECT_TRUE(gconfig_exit(false));
    EXPECT_FALSE(fs::exists(dir_ / "vantrel2.cfg"));  // no save asked
    EXPECT_FALSE(gconfig_exit(false));
    EXPECT_FALSE(gconfig_save());
}

TEST_F(GameConfig, ProgramPathWithoutBackslashUsesTheCurrentFolder) {
    std::vector<std::string> words = {"/usr/games/vantrel2"};
    std::vector<char*> argv = {words[0].data()};
    ASSERT_TRUE(gconfig_init(1, argv.data()));
    EXPECT_STREQ(gconfig_path(), "vantrel2.cfg");
    EXPECT_TRUE(gconfig_exit(false));
    // An empty argument list is accepted too and gives the same path. Neither start here asks for
    // a save, which would write into the current folder.
    ASSERT_TRUE(gconfig_init(0, nullptr));
    EXPECT_STREQ(gconfig_path(), "vantrel2.cfg");
}

TEST_F(GameConfig, SaveWritesChangesBack) {
    ASSERT_TRUE(init());
    // The default is 0, so finding 3 in the file proves that the changed value was saved.
    ASSERT_TRUE(config_set_int(&game_config, "system", "splash", 3));
    ASSERT_TRUE(gconfig_save());
    EXPECT_NE(read_text(dir_ / "vantrel2.cfg").find("splash=3\n"), std::string::npos);
}

}  // namespace
