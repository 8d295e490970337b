// The premade selector: from the main menu's new game, on the sample premades.
#include "screens/charselect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/main.h"
#include "platform/text/font_manager.h"
#include "platform/video/color.h"
#include "rules/critter.h"
#include "rules/skill.h"
#include "rules/stat.h"
#include "rules/trait.h"
#include "screens/editor.h"
#include "support/game_session.h"
#include "support/rules_world.h"
#include "world/object.h"
#include "writers/interface_art.h"
#include "writers/premade_sample.h"

namespace {

// Key codes that page backwards and forwards; from premade 0, kLeft wraps to 2.
constexpr int kLeft = 331;
constexpr int kRight = 333;

// The window handle is -1 while the selector isn't open. These small predicates are plain
// functions so that they can be passed to wait_until.
bool selector_open() {
    return char_select_window() != -1;
}
bool selector_closed() {
    return char_select_window() == -1;
}
bool sheet_open() {
    return char_edit_window() != -1;
}
bool sheet_closed() {
    return char_edit_window() == -1;
}
std::string pc_name() {
    return critter_get_pc_name();
}
std::string sample_name(int n) {
    return premade_samples()[static_cast<size_t>(n)].character.name;
}

// A pixel well inside the portrait (below its label).
uint8_t portrait_pixel() {
    return GameDriver::pixel(27 + 20, 23 + 200);
}

// Each test gets a session of its own. The tests drive the whole program through run_main, start
// at the main menu and close that menu again at the end, since that is what lets run_main return.
class CharSelect : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(session_.ok()); }
    void TearDown() override { EXPECT_EQ(GameSession::failures(), std::vector<std::string>{}); }

    // Gives false on a timeout instead of failing, so callers wrap it in ASSERT_TRUE. The menu
    // gets the longer limit, as the game is still starting then.
    static bool open(GameDriver& game) {
        if (!game.wait_until([] { return main_menu_is_shown(); }, 2000, "the menu")) return false;
        game.key('n');
        return game.wait_until(selector_open, 500, "the selector");
    }
    // The pointer is moved and polled before the press, so the game has seen it over the button
    // when the click comes.
    static void click(GameDriver& game, int x, int y) {
        game.move(x, y);
        game.poll(2);
        game.click(x, y);
        game.poll(2);
    }
    // Takes the shown character with 't'.
    static bool take(GameDriver& game) {
        game.key('t');
        return game.wait_until(selector_closed, 500, "the game");
    }
    // In the game: checks the player's name, then leaves the game and the menu.
    static void leave_game(GameDriver& game, const std::string& name) {
        // The main menu's handle being -1 shows that the game itself is running. Key 17 and the
        // yes that follows lead back to the menu, and Esc there ends the run.
        game.poll(10);
        EXPECT_EQ(main_menu_window(), -1);
        EXPECT_EQ(pc_name(), name);
        game.key(17);
        game.poll(10);
        game.key('y');
        ASSERT_TRUE(game.wait_until([] { return main_menu_is_shown(); }, 2000, "the menu"));
        game.key(27);
        game.poll(5);
    }
    // Leaves the selector with a key: back at the menu, which is then closed.
    static void back_to_menu(GameDriver& game, int32_t code) {
        game.key(code);
        ASSERT_TRUE(game.wait_until([] { return main_menu_is_shown(); }, 500, "the menu"));
        EXPECT_TRUE(selector_closed());
        EXPECT_EQ(QuitRequest, 0);
        game.key(27);
        game.poll(5);
    }

    GameSession session_;
};

TEST_F(CharSelect, PagesBothWaysAndTakesTheShownPremade) {
    const int result = session_.run_main([&](GameDriver& game) {
        ASSERT_TRUE(open(game));
        EXPECT_EQ(char_select_index(), 0);
        EXPECT_EQ(pc_name(), sample_name(0));
        EXPECT_EQ(portrait_pixel(), interface_art_colour(201));

        // Keys and arrow buttons, each way across the ends.
        struct Step {
            int32_t key;  // 0: the button
            int direction;
            int index;
        };
        // Starting at 0 the steps give 2, 1, 2, 0, 1: the key wraps backwards from 0 to 2, the
        // button forwards from 2 to 0. The last step must end on 1, the premade that the rest of
        // the test reads.
        const Step steps[] = {{kLeft, -1, 2}, {0, -1, 1}, {kRight, 1, 2}, {0, 1, 0}, {0, 1, 1}};
        for (const Step& step : steps) {
            SCOPED_TRACE(step.index);
            if (step.key != 0) {
                game.key(step.key);
            } else {
                click(game, (step.direction < 0 ? 292 : 318) + 10, 320 + 9);
            }
            ASSERT_TRUE(
                game.wait_until([&] { return char_select_index() == step.index; }, 50, "the page"));
            game.poll(2);
            EXPECT_EQ(pc_name(), sample_name(step.index));
            EXPECT_EQ(portrait_pixel(), interface_art_colour(201 + step.index));
        }

        // The stealth premade: two tags and one trait give three lines after
        // the derived stats.
        const int line_height = [] {
            // The selected font is shared with the game, so it is put back once font 101 is
            // measured.
            const int font = font_get_current();
            font_select(101);
            const int height = font_line_height();
            font_select(font);
            return height;
        }();
        std::vector<std::string> tail;
        const std::vector<CharSelectText> texts = char_select_summary(line_height);
        // Three lines down to the stats, seven stats with a blank line, then four derived lines.
        // For a line height of 10 this is 190, the blank line above the first slot at 200, so the
        // >= below keeps the slots and drops the derived texts.
        const int first_skill_y = 40 + 3 * line_height + 8 * line_height + 4 * line_height;
        for (const CharSelectText& text : texts) {
            if (text.y >= first_skill_y && text.align == CharSelectText::kRight) {
                tail.push_back(text.text);
            }
        }
        EXPECT_EQ(tail, (std::vector<std::string>{"Stealth", "Pilfer", "Night Owl"}));
        // The summary's stat lines are drawn in the text colour left of x 362.
        const std::vector<uint8_t> shot = GameDriver::screen();
        const uint8_t ink = color_rgb555_to_index(0x03E0);
        int stat_ink = 0;
        for (int y = 40 + 3 * line_height; y < 40 + 10 * line_height; ++y) {
            for (int x = 250; x < 362; ++x)
                stat_ink += shot[static_cast<size_t>(y) * 640 + x] == ink;
        }
        EXPECT_GT(stat_ink, 50);

        // Taken with the button.
        click(game, 81 + 7, 323 + 8);
        ASSERT_TRUE(game.wait_until(selector_closed, 500, "the game"));
        int tags[4] = {};
        skill_get_tags(tags, 4);
        EXPECT_EQ(std::vector<int>(tags, tags + 4), (std::vector<int>{8, 10, -1, -1}));
        EXPECT_TRUE(trait_is_chosen(13));
        leave_game(game, sample_name(1));
    });
    EXPECT_EQ(result, 0);
}

// Paging through the premades leaves nothing of one character's text on
// the next: every biography stays inside the panel the selector clears
// (up to x 600). The four buttons are named beside them.
TEST_F(CharSelect, PagingLeavesNoOldTextAndTheButtonsAreNamed) {
    const int result = session_.run_main([&](GameDriver& game) {
        ASSERT_TRUE(open(game));
        const uint8_t ink = color_rgb555_to_index(0x03E0);
        // Four rounds on three premades show 0, 1, 2 and then 0 again, so the first page is also
        // checked after the others have been drawn over it.
        for (int page = 0; page < 4; ++page) {
            SCOPED_TRACE(page);
            game.poll(2);
            const std::vector<uint8_t> shot = GameDriver::screen();
            ASSERT_GE(shot.size(), 640u * 480u);
            int outside = 0;
            for (int y = 30; y < 330; ++y) {
                for (int x = 600; x < 640; ++x) outside += shot[static_cast<size_t>(y) * 640 + x] == ink;
            }
            EXPECT_EQ(outside, 0);
            game.key(kRight);
            game.poll(3);
        }
        const std::vector<uint8_t> shot = GameDriver::screen();
        const uint8_t background = interface_art_colour(174);
        const struct {
            int x, y;
        } buttons[] = {{81, 323}, {435, 320}, {80, 425}, {461, 425}};
        for (const auto& button : buttons) {
            int name = 0;
            for (int y = button.y + 4; y < button.y + 13; ++y) {
                for (int x = button.x + 20; x < button.x + 44; ++x) {
                    name += shot[static_cast<size_t>(y) * 640 + x] != background;
                }
            }
            EXPECT_GT(name, 0) << button.x << "," << button.y;
        }
        back_to_menu(game, 'b');
    });
    EXPECT_EQ(result, 0);
}

TEST_F(CharSelect, TheLongBiographyStopsAboveTheCut) {
    const int result = session_.run_main([&](GameDriver& game) {
        ASSERT_TRUE(open(game));
        game.key(kLeft);
        ASSERT_TRUE(game.wait_until([] { return char_select_index() == 2; }, 50, "the diplomat"));
        game.poll(2);
        // 260 / 20 is 13, so the last inked row must lie between 234 and 259: above the cut, yet
        // close enough to it to show that the text filled the panel.
        const int line_height = 260 / 20;  // an upper bound for the sample's font 101
        const std::vector<uint8_t> shot = GameDriver::screen();
        const uint8_t ink = color_rgb555_to_index(0x03E0);
        // Stays -1 if no ink is found, which fails the lower bound below.
        int lowest = -1;
        for (int y = 30; y < 330; ++y) {
            for (int x = 438; x < 640; ++x) {
                if (shot[static_cast<size_t>(y) * 640 + x] == ink) lowest = y;
            }
        }
        EXPECT_LT(lowest, 260);
        EXPECT_GE(lowest, 260 - 2 * line_height);
        back_to_menu(game, 'b');
    });
    EXPECT_EQ(result, 0);
}

TEST_F(CharSelect, ModifyAndCreateCancelledThenTaken) {
    const int result = session_.run_main([&](GameDriver& game) {
        ASSERT_TRUE(open(game));
        // Modify, then Cancel: the premade stays the player.
        game.key('m');
        ASSERT_TRUE(game.wait_until(sheet_open, 500, "the sheet"));
        game.key(27);
        ASSERT_TRUE(game.wait_until(sheet_closed, 500, "the sheet closed"));
        game.poll(3);
        ASSERT_TRUE(selector_open());
        EXPECT_EQ(pc_name(), sample_name(0));

        // Create, then Cancel: a blank character while the panel still shows
        // the premade.
        click(game, 80 + 7, 425 + 8);
        ASSERT_TRUE(game.wait_until(sheet_open, 500, "the sheet"));
        EXPECT_EQ(pc_name(), "None");
        // A new character has the default player file's points to spend.
        EXPECT_EQ(char_edit_unspent_points, 5);
        EXPECT_EQ(stat_pc_value(PC_STAT_UNSPENT_SKILL_POINTS), 0);
        game.key(27);
        ASSERT_TRUE(game.wait_until(sheet_closed, 500, "the sheet closed"));
        game.poll(3);
        ASSERT_TRUE(selector_open());
        // Only the player was reset: the page shown is still premade 0, while name and tags belong
        // to the blank character, which is the one that gets taken.
        EXPECT_EQ(portrait_pixel(), interface_art_colour(201));
        EXPECT_EQ(pc_name(), "None");
        int tags[4] = {};
        skill_get_tags(tags, 4);
        EXPECT_EQ(std::vector<int>(tags, tags + 4), (std::vector<int>{-1, -1, -1, -1}));
        ASSERT_TRUE(take(game));
        leave_game(game, "None");
    });
    EXPECT_EQ(result, 0);
}

TEST_F(CharSelect, ModifyDoneStartsTheGameWithTheChange) {
    const int result = session_.run_main([&](GameDriver& game) {
        ASSERT_TRUE(open(game));
        const int presence = stat_base_value(obj_dude, STAT_CHARISMA);
        const int strength = stat_base_value(obj_dude, STAT_STRENGTH);
        click(game, 435 + 7, 320 + 8);
        ASSERT_TRUE(game.wait_until(sheet_open, 500, "the sheet"));
        // The premade's file leaves no points to spend: a point taken from
        // strength goes onto presence.
        EXPECT_EQ(char_edit_unspent_points, premade_samples()[0].character.unspent_points);
        EXPECT_EQ(char_edit_unspent_points, 0);
        // A click selects the row and the key changes it: strength is at y 37, presence three rows
        // of 33 pixels lower at 136. The minus must come first, since it frees the one point that
        // the plus spends (0, 1, 0); Done would refuse a point left over.
        click(game, 60, 37 + 5);
        game.key('-');
        game.poll(4);
        click(game, 60, 136 + 5);
        game.key('+');
        game.poll(4);
        game.key('d');
        ASSERT_TRUE(game.wait_until(selector_closed, 500, "the game"));
        EXPECT_EQ(stat_base_value(obj_dude, STAT_CHARISMA), presence + 1);
        EXPECT_EQ(stat_base_value(obj_dude, STAT_STRENGTH), strength - 1);
        leave_game(game, sample_name(0));
    });
    EXPECT_EQ(result, 0);
}

TEST_F(CharSelect, BackQuitAndAMissingBackgroundReturnToTheMenu) {
    // Both values are written as int32_t because the braced list needs one type. Each code gets a
    // fresh session, as every round runs the program from start to end.
    for (int32_t code : {int32_t{27}, int32_t{'B'}}) {
        SCOPED_TRACE(code);
        GameSession session;
        ASSERT_TRUE(session.ok());
        const int result = session.run_main([&](GameDriver& game) {
            ASSERT_TRUE(open(game));
            back_to_menu(game, code);
        });
        EXPECT_EQ(result, 0);
    }

    // F10's question answered yes ends the screen; the menu clears the request.
    int result = session_.run_main([&](GameDriver& game) {
        ASSERT_TRUE(open(game));
        game.key(324);
        game.poll(10);
        game.key('y');
        ASSERT_TRUE(game.wait_until([] { return main_menu_is_shown(); }, 500, "the menu"));
        EXPECT_TRUE(selector_closed());
        // The polls give the shown menu time to clear the request before it is read.
        game.poll(3);
        EXPECT_EQ(QuitRequest, 0);
        game.key(27);
        game.poll(5);
    });
    EXPECT_EQ(result, 0);

    GameSession broken;
    // Taken out before the run starts, so that the selector can't load its background and has to
    // give up.
    ASSERT_TRUE(broken.remove_archive_entry("master.dat", "art\\intrface\\pickchar.frm"));
    result = broken.run_main([&](GameDriver& game) {
        ASSERT_TRUE(game.wait_until([] { return main_menu_is_shown(); }, 2000, "the menu"));
        game.key('n');
        // The old menu may still be up right after the key, and the wait below would pass on it at
        // once; the polls let the attempt to open the selector happen first.
        game.poll(5);
        ASSERT_TRUE(game.wait_until([] { return main_menu_is_shown(); }, 500, "the menu again"));
        EXPECT_TRUE(selector_closed());
        game.key(27);
        game.poll(5);
    });
    EXPECT_EQ(result, 0);
}

// F12 saves the selector as it is shown: the composed screen in the game's
// colours (the selector fades in from the menu's black).
TEST_F(CharSelect, TheScreenshotKeySavesTheShownScreen) {
    std::vector<uint8_t> screen;
    std::vector<uint8_t> palette;
    const int result = session_.run_main([&](GameDriver& game) {
        ASSERT_TRUE(open(game));
        game.poll(2);
        screen = GameDriver::screen();
        palette.assign(color_loaded_palette(), color_loaded_palette() + 768);
        ASSERT_TRUE(game.key(390));
        game.poll(2);
        EXPECT_TRUE(selector_open());
        back_to_menu(game, 27);
    });
    EXPECT_EQ(result, 0);
    const std::vector<uint8_t> bmp = session_.folder().read("scr00000.bmp");
    // A BMP with 256 colours has 14 + 40 bytes of headers and 256 * 4 bytes of colour table, so
    // the pixels start at 1078.
    ASSERT_EQ(bmp.size(), 1078u + 640u * 480u);
    ASSERT_EQ(screen.size(), 640u * 480u);
    for (size_t y = 0; y < 480; ++y) {
        // BMP rows are stored from bottom to top: screen row 0 is compared with file row 479. A
        // row of 640 bytes is a multiple of four and needs no padding.
        ASSERT_EQ(std::memcmp(&bmp[1078 + (479 - y) * 640], &screen[y * 640], 640), 0) << y;
    }
    // The file's colours are the game palette's (blue, green, red, 0), not black.
    ASSERT_EQ(palette.size(), 768u);
    std::vector<uint8_t> colours;
    // The game's components are 6-bit values, so 63 becomes 252 in the file, and the order red,
    // green, blue is turned round.
    for (size_t i = 0; i < 768; i += 3) {
        colours.insert(colours.end(), {static_cast<uint8_t>(palette[i + 2] << 2),
                                       static_cast<uint8_t>(palette[i + 1] << 2),
                                       static_cast<uint8_t>(palette[i] << 2), 0});
    }
    // 256 entries of four bytes make 1024; that many zeros would mean an all-black palette, on
    // which the comparison below would prove little.
    EXPECT_NE(std::count(colours.begin(), colours.end(), 0), 1024);
    EXPECT_TRUE(std::equal(colours.begin(), colours.end(), bmp.begin() + 54));
}

// The summary of odd characters: slots outside their ranges give no line.
TEST(CharSelectSummary, EmptyAndUnknownSlotsGiveNoLine) {
    RulesWorld world;
    ASSERT_TRUE(world.ok());
    // One row of input and the lines expected from it: four tag slots, two trait slots, then the
    // texts in order from top to bottom.
    struct Case {
        std::vector<int> tags;
        std::vector<int> traits;
        std::vector<std::string> lines;
    };
    // The fourth tag slot gives no line even with a skill in range: tag 6 in the first case adds
    // nothing to the three skills before it, and neither does tag 0 in the last. Skill 18, trait
    // 16 and negative numbers are out of range.
    const Case cases[] = {
        {{3, 4, 1, 6}, {1, 7}, {"Fists", "Blades", "Long Guns", "Heavy Frame", "Quick Draw"}},
        {{-1, 9, -1, -1}, {-1, 12}, {"Locks", "Clean Living"}},
        {{18, -2, 99999, 0}, {16, -7}, {}},
    };
    const int line_height = 10;
    for (const Case& c : cases) {
        skill_set_tags(c.tags.data(), 4);
        trait_set_pair(c.traits[0], c.traits[1]);
        const std::vector<CharSelectText> texts = char_select_summary(line_height);
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts[0].x, 318);
        EXPECT_EQ(texts[0].align, CharSelectText::kCentre);
        // Name, 7 x 2 stat texts, 4 x 2 derived texts, then the slots on
        // consecutive lines ending at x 379.
        std::vector<std::string> lines;
        int y = 40 + (3 + 7 + 1 + 4 + 1) * line_height;
        for (size_t n = 1 + 14 + 8; n < texts.size(); ++n) {
            if (texts[n].align != CharSelectText::kRight) continue;
            EXPECT_EQ(texts[n].y, y);
            EXPECT_EQ(texts[n].x, 379);
            // Moves down only for a line that is there, so an empty slot must not leave a gap: in
            // the second case Locks is at 200 and Clean Living at 210.
            y += line_height;
            lines.push_back(texts[n].text);
        }
        EXPECT_EQ(lines, c.lines);
    }
    // Empties the slots again, so that the odd values don't stay behind for later tests.
    const int none[4] = {-1, -1, -1, -1};
    skill_set_tags(none, 4);
    trait_set_pair(-1, -1);
}

}  // namespace
