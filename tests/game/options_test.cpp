// Preferences on the sample data: clamping of configured values, the saved
// section, the brightness keys, the preferences screen's controls, the
// options menu's first key and the pause window.
#include "game/options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "game/main.h"
#include "platform/files/config.h"
#include "platform/files/db.h"
#include "platform/ui/mouse.h"
#include "support/game_session.h"
#include "world/gconfig.h"
#include "writers/interface_art.h"

namespace {

constexpr int32_t kEsc = 27;
constexpr double kBrightnessTop = 1.17999267578125;

// A click where the mouse has already been seen: buttons take the press of
// a mouse that entered them on an earlier poll.
void click_at(GameDriver& game, int x, int y) {
    game.move(x, y);
    game.poll(2);
    game.click(x, y);
    game.poll(2);
}

class Options : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(session_.ok()); }
    void TearDown() override { EXPECT_EQ(GameSession::failures(), std::vector<std::string>{}); }

    // Runs the script beside the main menu and leaves with Esc.
    void on_menu(const std::function<void(GameDriver&)>& script) {
        const int result = session_.run_main([&](GameDriver& game) {
            if (!game.wait_until([] { return main_menu_is_shown(); }, 2000, "the menu")) return;
            script(game);
            game.wait_until([] { return main_menu_is_shown(); }, 2000, "the menu again");
            game.key(kEsc);
            game.poll(5);
        });
        EXPECT_EQ(result, 0);
    }
    std::string config_text() {
        const std::vector<unsigned char> bytes = session_.folder().read("vantrel2.cfg");
        return std::string(bytes.begin(), bytes.end());
    }

    GameSession session_;
};

std::string config_value(const char* section, const char* key) {
    char* text = nullptr;
    if (!config_get_string(&game_config, section, key, &text)) return "";
    return text;
}

TEST_F(Options, ConfiguredValuesAreClampedAndTheLineDelayFollows) {
    on_menu([](GameDriver&) {
        const struct {
            const char* section;
            const char* key;
            const char* text;
            double expected;
        } cases[] = {
            {"preferences", "combat_speed", "70", 50},
            {"preferences", "violence_level", "-2", 0},
            {"preferences", "running", "5", 1},
            {"preferences", "game_difficulty", "0", 0},
            {"preferences", "brightness", "2.0", kBrightnessTop},
            {"preferences", "mouse_sensitivity", "0.5", 1.0},
            {"preferences", "text_base_delay", "nan", 3.5},
            {"sound", "music_volume", "40000", 32767},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.key);
            config_set_string(&game_config, c.section, c.key, c.text);
            init_options_menu();
            EXPECT_DOUBLE_EQ(preferences_value(c.key), c.expected);
        }
        const struct {
            const char* base;
            double line;
        } delays[] = {{"3.5", 1.0}, {"6.0", 2.0}, {"1.0", 0.0}};
        for (const auto& d : delays) {
            config_set_string(&game_config, "preferences", "text_base_delay", d.base);
            init_options_menu();
            preferences_save_config(false);
            double line = -1;
            config_get_double(&game_config, "preferences", "text_line_delay", &line);
            EXPECT_NEAR(line, d.line, 1e-9) << d.base;
        }
        EXPECT_TRUE(std::isnan(preferences_value("no_such_key")));
    });
}

// The defaults' words (text delay 3.5 as its single-precision pattern), a
// round trip, and a short section that keeps the configuration's values.
TEST_F(Options, SavedSectionWordsRoundTripAndShortRead) {
    on_menu([&](GameDriver&) {
        preferences_set_defaults(false);
        // Written files go to the first folder of the search path, "data".
        File* out = db_open("prefs.sav", "wb");
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(options_save(out), 0);
        db_close(out);
        const std::vector<unsigned char> bytes = session_.folder().read("data/prefs.sav");
        ASSERT_EQ(bytes.size(), 80u);
        auto word = [&](int i) {
            return (static_cast<uint32_t>(bytes[i * 4]) << 24) | (bytes[i * 4 + 1] << 16) |
                   (bytes[i * 4 + 2] << 8) | bytes[i * 4 + 3];
        };
        const uint32_t expected[20] = {1, 1, 3, 2, 0, 1, 1, 0, 0, 0,
                                       1, 0, 0, 0x40600000, 22281, 22281, 22281, 22281,
                                       0x3F800000, 0x3F800000};
        for (int i = 0; i < 20; ++i) EXPECT_EQ(word(i), expected[i]) << "word " << i;

        // Round trip: what the section holds comes back over other values.
        config_set_string(&game_config, "preferences", "combat_speed", "20");
        init_options_menu();
        out = db_open("prefs.sav", "wb");
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(options_save(out), 0);
        db_close(out);
        preferences_set_defaults(false);
        File* in = db_open("prefs.sav", "rb");
        ASSERT_NE(in, nullptr);
        EXPECT_EQ(options_load(in), 0);
        db_close(in);
        EXPECT_EQ(preferences_value("combat_speed"), 20);

        // A short section: -1, the configuration's values kept and unchanged.
        config_set_string(&game_config, "preferences", "combat_speed", "33");
        session_.folder().write("data/short.sav", std::vector<unsigned char>(bytes.begin(), bytes.begin() + 40));
        in = db_open("short.sav", "rb");
        ASSERT_NE(in, nullptr);
        EXPECT_EQ(options_load(in), -1);
        db_close(in);
        EXPECT_EQ(preferences_value("combat_speed"), 33);
        EXPECT_EQ(config_value("preferences", "combat_speed"), "33");
        EXPECT_TRUE(session_.log_has("\nOPTION MENU: Error loading option data!, using defaults.\n"));
        config_set_string(&game_config, "preferences", "combat_speed", "0");
        init_options_menu();
    });
}

TEST_F(Options, BrightnessKeysStepToTheTopAndBack) {
    on_menu([&](GameDriver&) {
        config_set_double(&game_config, "preferences", "brightness", 1.0);
        for (int i = 0; i < 16; ++i) brightness_increase();
        EXPECT_DOUBLE_EQ(preferences_value("brightness"), kBrightnessTop);
        EXPECT_NE(config_text().find("brightness=1.179993"), std::string::npos) << config_text();
        brightness_increase();
        EXPECT_DOUBLE_EQ(preferences_value("brightness"), kBrightnessTop);
        for (int i = 0; i < 20; ++i) brightness_decrease();
        EXPECT_DOUBLE_EQ(preferences_value("brightness"), 1.0);
    });
}

// The preferences screen, opened from the main menu (the options menu with
// 'p' as its first key): knob, toggle and slider clicks, Cancel, and the
// options menu closing with the preferences.
TEST_F(Options, PreferencesControlsAndCancel) {
    on_menu([&](GameDriver& game) {
        game.key('o');
        ASSERT_TRUE(game.wait_until(
            [] { return GameDriver::pixel(630, 240) == interface_art_colour(240); }, 2000,
            "the preferences"));
        game.poll(2);
        // The game difficulty knob at (76, 71): its first label sets 0, then
        // clicks on the centre bounce at both ends.
        click_at(game, 60, 84);
        EXPECT_EQ(preferences_value("game_difficulty"), 0);
        std::vector<int> seen;
        for (int i = 0; i < 5; ++i) {
            click_at(game, 76 + 23, 71 + 21);
            seen.push_back(static_cast<int>(preferences_value("game_difficulty")));
        }
        EXPECT_EQ(seen, (std::vector<int>{1, 2, 1, 0, 1}));
        // Toggles: the left label is off, the right one on; combat messages
        // are the other way round.
        const struct {
            int y;
            const char* key;
            double left;
        } toggles[] = {{141, "combat_taunts", 0}, {74, "combat_messages", 1}};
        for (const auto& t : toggles) {
            click_at(game, 297, t.y - 2);
            EXPECT_EQ(preferences_value(t.key), t.left) << t.key;
            click_at(game, 322, t.y - 2);
            EXPECT_EQ(preferences_value(t.key), 1 - t.left) << t.key;
        }
        // The music slider follows the mouse while the button is held.
        const double music = preferences_value("music_volume");
        game.move(384 + 50, 240);
        game.poll(2);
        game.mouse_button(kMouseButtonLeft, true);
        game.poll(3);
        game.move(500, 240);
        game.poll(6);
        game.mouse_button(kMouseButtonLeft, false);
        game.poll(6);
        EXPECT_EQ(preferences_value("music_volume"),
                  static_cast<int>((494 - 384) / (219.0 / 32767)));
        // Cancel restores what the screen opened with.
        click_at(game, 263 + 7, 450 + 8);
        EXPECT_EQ(preferences_value("music_volume"), music);
        EXPECT_EQ(preferences_value("game_difficulty"), 1);
    });
}

// The preferences screen shows its title once: between the title and the
// combat speed's name the top band holds nothing but the panel.
TEST_F(Options, PreferencesShowTheirTitleOnce) {
    on_menu([&](GameDriver& game) {
        game.key('o');
        ASSERT_TRUE(game.wait_until(
            [] { return GameDriver::pixel(630, 240) == interface_art_colour(240); }, 2000,
            "the preferences"));
        game.poll(2);
        const std::vector<uint8_t> screen = GameDriver::screen();
        ASSERT_GE(screen.size(), 640u * 480u);
        int other = 0;
        for (int y = 3; y < 30; ++y) {
            for (int x = 250; x < 375; ++x) other += screen[static_cast<size_t>(y) * 640 + x] != interface_art_colour(240);
        }
        EXPECT_EQ(other, 0);
        click_at(game, 263 + 7, 450 + 8);
    });
}

// Controls whose art reaches past the window are drawn cut at its edge: a
// slider thumb 60 rows high on the lowest slider.
TEST_F(Options, ControlsLargerThanTheirPlaceAreCutAtTheWindowsEdge) {
    InterfaceArtRow thumb = *interface_art_row(241);
    thumb.height = 60;
    session_.folder().write("data/art/intrface/" + std::string(thumb.file),
                            interface_art_frame_file(thumb));
    on_menu([&](GameDriver& game) {
        game.key('o');
        ASSERT_TRUE(game.wait_until(
            [] { return GameDriver::pixel(630, 240) == interface_art_colour(240); }, 2000,
            "the preferences"));
        game.poll(2);
        // The mouse sensitivity thumb at (384, 451) down to the last row.
        EXPECT_EQ(GameDriver::pixel(384 + 10, 470), interface_art_colour(241));
        // A click on that slider draws the thumb again.
        click_at(game, 384 + 10, 455);
        EXPECT_EQ(GameDriver::pixel(384 + 10, 470), interface_art_colour(241));
        game.key(kEsc);
    });
}

TEST_F(Options, DoneWithChangesWritesTheConfiguration) {
    on_menu([&](GameDriver& game) {
        game.key('o');
        ASSERT_TRUE(game.wait_until(
            [] { return GameDriver::pixel(630, 240) == interface_art_colour(240); }, 2000,
            "the preferences"));
        game.poll(2);
        click_at(game, 60, 226 + 10 + 3);  // violence level: its first label, none
        EXPECT_EQ(preferences_value("violence_level"), 0);
        EXPECT_EQ(config_text().find("violence_level=0"), std::string::npos);
        click_at(game, 148 + 7, 450 + 8);  // Done
        EXPECT_NE(config_text().find("violence_level=0"), std::string::npos);
    });
}

// The pause window in a game: brightness keys keep it open, another key
// closes it.
TEST_F(Options, PauseWindowEndsOnAKeyButNotOnBrightness) {
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        game.poll(2);
        config_set_double(&game_config, "preferences", "brightness", 1.0);
        game.key(16);  // Ctrl+P
        const uint8_t panel = interface_art_colour(208);
        ASSERT_TRUE(game.wait_until([&] { return GameDriver::pixel(380, 221) == panel; }, 500,
                                    "the pause window"));
        game.key('+');
        game.poll(4);
        EXPECT_EQ(GameDriver::pixel(380, 221), panel);
        EXPECT_GT(preferences_value("brightness"), 1.0);
        game.key('x');
        EXPECT_TRUE(game.wait_until([&] { return GameDriver::pixel(380, 221) != panel; }, 500,
                                    "closed"));
    });
    EXPECT_EQ(result, 0);
}

}  // namespace
