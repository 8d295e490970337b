// The character sheet on the running game: in game through the "c" key, in
// creation mode run on the engine's thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/text/font_manager.h"
#include "platform/ui/window_manager.h"
#include "rules/critter.h"
#include "rules/perk.h"
#include "rules/skill.h"
#include "rules/stat.h"
#include "rules/trait.h"
#include "screens/editor.h"
#include "support/game_session.h"
#include "world/object.h"
#include "world/proto.h"
#include "writers/editor_sample.h"
#include "writers/interface_art.h"

namespace {

bool sheet_open() { return char_edit_window() != -1; }
bool sheet_closed() { return char_edit_window() == -1; }

// The top of skill line k as the skill area counts it.
int skill_y(int k) { return 27 + static_cast<int>(k / 0.092307694) + 1; }

class CharEditSheet : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(session_.ok()); }
    void TearDown() override { EXPECT_EQ(GameSession::failures(), std::vector<std::string> {}); }

    static void click(GameDriver& game, int x, int y) {
        game.move(x, y);
        game.poll(2);
        game.click(x, y);
        game.poll(2);
    }
    static bool open(GameDriver& game) {
        game.key('c');
        return game.wait_until(sheet_open, 500, "the sheet");
    }
    static bool close_with(GameDriver& game, int32_t code) {
        game.key(code);
        return game.wait_until(sheet_closed, 500, "the sheet closed");
    }

    GameSession session_;
};

// Whether the screen shows the text in the font with its top left at (x, y):
// the pixels the font sets are of one colour that no other pixel of the
// text's box has.
bool shows_text(const std::vector<uint8_t>& screen, int font, const std::string& text, int x, int y) {
    const int old_font = font_get_current();
    font_select(font);
    const int width = font_string_width(text.c_str());
    const int height = font_line_height();
    std::vector<uint8_t> mask(static_cast<size_t>(std::max(width, 1)) * height, 0);
    if (width > 0) font_draw(mask.data(), text.c_str(), width, width, 1);
    font_select(old_font);
    if (width <= 0 || x < 0 || y < 0 || x + width > 640 || y + height > 480 || screen.size() < 640u * 480u) {
        return false;
    }
    int colour = -1;
    for (int pass = 0; pass < 2; ++pass) {
        for (int row = 0; row < height; ++row) {
            for (int col = 0; col < width; ++col) {
                const bool ink = mask[static_cast<size_t>(row) * width + col] != 0;
                const int seen = screen[static_cast<size_t>(y + row) * 640 + x + col];
                if (pass == 0 && ink) {
                    if (colour == -1) colour = seen;
                    if (seen != colour) return false;
                }
                if (pass == 1 && !ink && seen == colour) return false;
            }
        }
    }
    return colour != -1;
}

// The sheet in the game and the sheet that makes a new character both name
// the seven statistics beside their counters and grade a value with the
// same word.
TEST_F(CharEditSheet, BothSheetsNameTheStatisticsAndGradeThemAlike) {
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        constexpr int kStatTop[7] = {37, 70, 103, 136, 169, 202, 235};
        for (const bool creating : {false, true}) {
            SCOPED_TRACE(creating);
            if (creating) {
                proto_dude_reset();
                game.run_on_engine([] { CharEditRun(true); });
                ASSERT_TRUE(game.wait_until(sheet_open, 500, "the creation sheet"));
            } else {
                ASSERT_TRUE(open(game));
            }
            game.poll(3);
            const std::vector<uint8_t> screen = GameDriver::screen();
            ASSERT_GE(screen.size(), 640u * 480u);
            const uint8_t background = interface_art_colour(creating ? 169 : 177);
            for (int i = 0; i < 7; ++i) {
                SCOPED_TRACE(i);
                int ink = 0;
                for (int y = kStatTop[i] + 8; y < kStatTop[i] + 17; ++y) {
                    for (int x = 5; x < 56; ++x) ink += screen[static_cast<size_t>(y) * 640 + x] != background;
                }
                EXPECT_GT(ink, 0) << "the statistic's name";
                const int value = std::min(stat_value(obj_dude, i), 10);
                EXPECT_TRUE(shows_text(screen, 101, stat_grade_text(value), 103, kStatTop[i] + 8))
                    << stat_grade_text(value);
            }
            ASSERT_TRUE(close_with(game, 27));
        }
    });
    EXPECT_EQ(result, 0);
}

TEST_F(CharEditSheet, InGameTabsSkillPointsDoneKeepsAndCancelUndoes) {
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        stat_pc_set(PC_STAT_UNSPENT_SKILL_POINTS, 6);
        ASSERT_TRUE(open(game));
        // The in-game sheet's background is drawn.
        EXPECT_EQ(GameDriver::pixel(3, 470), interface_art_colour(177));

        // Tab walks the groups: stats, level box, the three folders, ...
        click(game, 60, 40);
        EXPECT_EQ(char_edit_selection(), 0);
        const std::vector<int> expected = {7, 10, 10, 10, 43, 51, 61, 0};
        std::vector<int> seen;
        std::vector<int> folders;
        for (size_t n = 0; n < expected.size(); ++n) {
            game.key(9);
            game.poll(2);
            seen.push_back(char_edit_selection());
            folders.push_back(char_edit_folder());
        }
        EXPECT_EQ(seen, expected);
        EXPECT_EQ(folders, (std::vector<int> {0, 0, 1, 2, 2, 2, 2, 2}));

        // A skill by its line, raised by one point.
        click(game, 420, skill_y(4));
        EXPECT_EQ(char_edit_selection(), 65);
        const int before = skill_value(obj_dude, 4);
        game.key('+');
        game.poll(3);
        EXPECT_GT(skill_value(obj_dude, 4), before);
        EXPECT_EQ(stat_pc_value(PC_STAT_UNSPENT_SKILL_POINTS), 5);
        // Lowering below the level at entry is refused (a box; Enter closes it).
        game.key('-');
        game.poll(3);
        game.key('-');
        game.poll(3);
        game.key(13);
        game.poll(3);
        EXPECT_EQ(skill_value(obj_dude, 4), before);
        ASSERT_TRUE(sheet_open());
        game.key('+');
        game.poll(3);
        const int raised = skill_value(obj_dude, 4);
        ASSERT_TRUE(close_with(game, 13));
        EXPECT_EQ(skill_value(obj_dude, 4), raised);
        EXPECT_EQ(stat_pc_value(PC_STAT_UNSPENT_SKILL_POINTS), 5);

        // Another visit: points spent, then Cancel puts everything back.
        ASSERT_TRUE(open(game));
        const CharEditSnapshot entry = char_edit_take_snapshot();
        click(game, 420, skill_y(2));
        for (int n = 0; n < 3; ++n) {
            game.key('+');
            game.poll(3);
        }
        EXPECT_EQ(stat_pc_value(PC_STAT_UNSPENT_SKILL_POINTS), 2);
        ASSERT_TRUE(close_with(game, 27));
        EXPECT_TRUE(char_edit_take_snapshot() == entry);
    });
    EXPECT_EQ(result, 0);
}

TEST_F(CharEditSheet, LevelsGainedAtOnceCreditPointsAndOfferOnePerk) {
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        stat_pc_set(PC_STAT_UNSPENT_SKILL_POINTS, 0);
        stat_pc_set(PC_STAT_LEVEL, 4);
        const int intelligence = stat_base_value(obj_dude, STAT_INTELLIGENCE);
        int held_before = 0;
        for (int p = 0; p < kPerkCount; ++p) held_before += perk_get_rank(obj_dude, p) > 0;
        game.key('c');
        ASSERT_TRUE(game.wait_until([] { return char_edit_perk_window() != -1; }, 500,
                                    "the perk dialog"));
        // Three levels credited before the dialog.
        EXPECT_EQ(stat_pc_value(PC_STAT_UNSPENT_SKILL_POINTS), 3 * (5 + 2 * intelligence));
        // Esc leaves the perk pending.
        game.key(27);
        ASSERT_TRUE(game.wait_until(sheet_open, 500, "the sheet"));
        ASSERT_TRUE(game.wait_until([] { return char_edit_perk_window() == -1; }, 50, "closed"));
        EXPECT_EQ(char_edit_perk_pending, 1);
        EXPECT_EQ(char_edit_last_level, 4);
        ASSERT_TRUE(close_with(game, 13));

        // The next opening offers it again; Enter takes the first perk.
        game.key('c');
        ASSERT_TRUE(game.wait_until([] { return char_edit_perk_window() != -1; }, 500,
                                    "the perk dialog again"));
        EXPECT_EQ(stat_pc_value(PC_STAT_UNSPENT_SKILL_POINTS), 3 * (5 + 2 * intelligence));
        game.key(13);
        ASSERT_TRUE(game.wait_until([] { return char_edit_perk_window() == -1; }, 500, "taken"));
        EXPECT_EQ(char_edit_perk_pending, 0);
        int held = 0;
        for (int p = 0; p < kPerkCount; ++p) held += perk_get_rank(obj_dude, p) > 0;
        EXPECT_EQ(held, held_before + 1);
        ASSERT_TRUE(close_with(game, 'd'));
        EXPECT_EQ(char_edit_last_level, 4);
    });
    EXPECT_EQ(result, 0);
}

TEST_F(CharEditSheet, ANewCharacterIsMadeOnTheCreationSheet) {
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        int run = 99;
        // A blank character, as the premade selector's Create makes it.
        proto_dude_reset();
        game.run_on_engine([&] { run = CharEditRun(true); });
        ASSERT_TRUE(game.wait_until(sheet_open, 500, "the creation sheet"));
        EXPECT_EQ(GameDriver::pixel(3, 470), interface_art_colour(169));
        EXPECT_EQ(char_edit_tags_left(), 3);
        // The card of the points box: its picture's dark column narrows the text.
        click(game, 40, 290);
        EXPECT_EQ(char_edit_selection(), 7);
        EXPECT_EQ(char_edit_card_wrap_width(), 136 + kEditorDarkColumn - 8);
        click(game, 60, 40);
        EXPECT_EQ(char_edit_card_wrap_width(), 136 + 150 - 8);

        // Done with points left is refused (a box, closed with Enter).
        game.key('d');
        game.poll(5);
        game.key(13);
        game.poll(5);
        ASSERT_TRUE(sheet_open());

        // Name: typed, too long a name is cut at 11.
        game.key('n');
        game.poll(3);
        for (char c : std::string("Mira Vale of the Fen")) {
            game.type(c);
            game.poll(2);
        }
        game.key(13);
        EXPECT_TRUE(game.wait_until([] { return std::string(critter_get_pc_name()) == "Mira Vale o"; },
                                    100, "the name"));
        // Name again, Esc with an empty entry keeps the name.
        game.key('n');
        game.poll(3);
        for (int n = 0; n < 12; ++n) {
            game.key(8);
            game.poll(2);
        }
        game.key(27);
        game.poll(10);
        EXPECT_STREQ(critter_get_pc_name(), "Mira Vale o");

        // Age: up twice, Enter keeps it; then down and Esc restores.
        const int age = stat_value(obj_dude, STAT_AGE);
        game.key('a');
        game.poll(3);
        game.key('+');
        game.poll(2);
        game.key('+');
        game.poll(2);
        game.key(13);
        EXPECT_TRUE(game.wait_until([&] { return stat_value(obj_dude, STAT_AGE) == age + 2; }, 100,
                                    "the age"));
        game.poll(10);
        game.key('a');
        game.poll(3);
        game.key('-');
        EXPECT_TRUE(game.wait_until([&] { return stat_value(obj_dude, STAT_AGE) == age + 1; }, 100,
                                    "one year less"));
        game.key(27);
        EXPECT_TRUE(game.wait_until([&] { return stat_value(obj_dude, STAT_AGE) == age + 2; }, 100,
                                    "the age back"));
        game.poll(10);

        // Sex: the other one.
        const int sex = stat_value(obj_dude, STAT_GENDER);
        game.key('s');
        game.poll(3);
        game.key(333);
        EXPECT_TRUE(game.wait_until([&] { return stat_value(obj_dude, STAT_GENDER) == 1 - sex; },
                                    100, "the other sex"));
        game.key(13);
        game.poll(10);

        // Holding perception's plus: one point at once, nothing for the idle
        // passes, then the rest; a press with no point left is refused.
        const int perception = stat_base_value(obj_dude, STAT_PERCEPTION);
        ASSERT_LE(perception, 5);
        game.move(149 + 5, 70 + 5);
        game.poll(2);
        game.mouse_button(1, true);
        ASSERT_TRUE(game.wait_until([] { return char_edit_unspent_points == 4; }, 20, "one point"));
        game.poll(16);
        EXPECT_EQ(char_edit_unspent_points, 4);
        ASSERT_TRUE(game.wait_until([] { return char_edit_unspent_points == 0; }, 40, "the rest"));
        game.mouse_button(1, false);
        game.poll(3);
        EXPECT_EQ(stat_base_value(obj_dude, STAT_PERCEPTION), perception + 5);
        EXPECT_EQ(char_edit_selection(), 1);
        // '+' on the selected row spends nothing more; '-' gives one back.
        game.key('+');
        game.poll(4);
        EXPECT_EQ(char_edit_unspent_points, 0);
        game.key('-');
        game.poll(4);
        EXPECT_EQ(char_edit_unspent_points, 1);
        EXPECT_EQ(stat_base_value(obj_dude, STAT_PERCEPTION), perception + 4);
        while (char_edit_unspent_points > 0) {
            click(game, 60, 75);
            game.key('+');
            game.poll(4);
        }

        // Three tags; a fourth is refused; untagging the first moves the others up.
        const InterfaceArtRow* tag = interface_art_row(191);
        auto tag_at = [&](int k) { click(game, 347 + tag->width / 2, 26 + k * tag->height + 3); };
        tag_at(1);
        tag_at(4);
        tag_at(9);
        EXPECT_EQ(char_edit_tags_left(), 0);
        tag_at(12);
        game.key(13);
        game.poll(4);
        EXPECT_EQ(std::vector<int>(char_edit_working_tags(), char_edit_working_tags() + 4),
                  (std::vector<int> {1, 4, 9, -1}));
        tag_at(1);
        EXPECT_EQ(std::vector<int>(char_edit_working_tags(), char_edit_working_tags() + 4),
                  (std::vector<int> {4, 9, -1, -1}));
        tag_at(12);

        // Two traits, a third refused.
        const InterfaceArtRow* trait = interface_art_row(193);
        auto trait_at = [&](int k) {
            click(game, (k < 8 ? 23 : 298) + trait->width / 2,
                  352 + (k % 8) * (trait->height + 2) + 3);
        };
        trait_at(3);
        trait_at(10);
        trait_at(5);
        game.key(13);
        game.poll(4);
        EXPECT_EQ(char_edit_working_traits()[0], 3);
        EXPECT_EQ(char_edit_working_traits()[1], 10);
        EXPECT_TRUE(trait_is_chosen(10));

        game.key('d');
        ASSERT_TRUE(game.wait_until([&] { return run != 99; }, 500, "the run's end"));
        EXPECT_EQ(run, 0);
        int tags[4] = {};
        skill_get_tags(tags, 4);
        EXPECT_EQ(std::vector<int>(tags, tags + 4), (std::vector<int> {4, 9, 12, -1}));
        EXPECT_TRUE(trait_is_chosen(3));
        EXPECT_EQ(critter_hp(obj_dude), stat_value(obj_dude, STAT_MAX_HIT_POINTS));
    });
    EXPECT_EQ(result, 0);
}

TEST_F(CharEditSheet, AMissingTableFileIsLoggedAndOpensNothing) {
    ASSERT_TRUE(session_.remove_archive_entry("master.dat", "data\\genrep.txt"));
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        game.key('c');
        ASSERT_TRUE(game.wait_until(
            [&] { return session_.log_has("\n ** Error loading character editor data! **\n"); },
            500, "the failure logged"));
        EXPECT_FALSE(sheet_open());
    });
    EXPECT_EQ(result, 0);
}

}  // namespace
