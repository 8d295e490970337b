// The sheet's folders on the running game: kills sorted without regard to
// case, scrolling by page fill, the karma tab's rows, towns and marks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game.h"
#include "rules/critter.h"
#include "screens/editor.h"
#include "screens/worldmap_query.h"
#include "support/game_session.h"

namespace {

bool sheet_open() { return char_edit_window() != -1; }
bool sheet_closed() { return char_edit_window() == -1; }

class CharEditFolders : public ::testing::Test {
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
    static bool close(GameDriver& game) {
        game.key(13);
        return game.wait_until(sheet_closed, 500, "the sheet closed");
    }

    GameSession session_;
};

TEST_F(CharEditFolders, KillsSortIgnoringCaseAndScrollOnlyOverAFullPage) {
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        // Kinds 0..6 and 14 ("bears"): eight lines.
        for (int kind : {0, 1, 2, 3, 4, 5, 6, 14}) critter_kill_count_inc(kind);
        struct Step {
            int add_kind;  // -1 none
            int lines;
            int tops[2];   // after one and two scrolls down
        };
        const Step steps[] = {{-1, 8, {0, 0}}, {7, 9, {1, 1}}, {8, 9, {1, 2}}};
        for (const Step& step : steps) {
            SCOPED_TRACE(step.lines);
            if (step.add_kind != -1) critter_kill_count_inc(step.add_kind);
            ASSERT_TRUE(open(game));
            click(game, 260, 340);  // the kills tab
            EXPECT_EQ(char_edit_folder(), 2);
            EXPECT_EQ(char_edit_folder_lines(), step.lines);
            CharEditScrollFolder(1);
            EXPECT_EQ(char_edit_folder_top(), step.tops[0]);
            CharEditScrollFolder(1);
            EXPECT_EQ(char_edit_folder_top(), step.tops[1]);
            CharEditScrollFolder(-1);
            CharEditScrollFolder(-1);
            EXPECT_EQ(char_edit_folder_top(), 0);
            // The first line, then the second: "bears" sorts before "Boars".
            click(game, 60, 365);
            EXPECT_EQ(char_edit_selection(), 10);
            EXPECT_EQ(std::string(char_edit_card_title()), "bears Kills");
            game.key(336);
            game.poll(3);
            EXPECT_EQ(std::string(char_edit_card_title()), "Boars Kills");
            ASSERT_TRUE(close(game));
        }
    });
    EXPECT_EQ(result, 0);
}

TEST_F(CharEditFolders, KarmaRowsTownsAndMarks) {
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        int known = 0;
        for (int area : {0, 2, 1, 4, 5, 3, 8, 6, 7, 13, 10, 11, 14, 17, 19, 18, 25, 9, 20}) {
            known += wmAreaIsKnown(area) != 0;
        }
        const int towns = known > 0 ? known + 1 : 0;
        // The sample game's variables hold values: the flag and the marks go to 0.
        for (int global : {21, 22, 23, 24, 25, 26, 30, 295, 296}) game_set_global_var(global, 0);
        game_set_global_var(0, 150);
        ASSERT_TRUE(open(game));
        click(game, 160, 340);  // the karma tab
        EXPECT_EQ(char_edit_folder(), 1);
        // The karma line only (and the towns known).
        EXPECT_EQ(char_edit_folder_lines(), std::min(9, 1 + towns));
        click(game, 60, 365);
        EXPECT_EQ(std::string(char_edit_card_title()), "Karma");

        ASSERT_TRUE(close(game));

        // A reputation flag and a mark add their lines (the mark with its heading).
        game_set_global_var(30, 1);
        game_set_global_var(21, 1);
        ASSERT_TRUE(open(game));
        click(game, 160, 340);
        EXPECT_EQ(char_edit_folder_lines(), std::min(9, 2 + towns + 2));
        ASSERT_TRUE(close(game));
        game_set_global_var(30, 0);
        game_set_global_var(21, 0);
    });
    EXPECT_EQ(result, 0);
}

}  // namespace
