#include "game/dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/gsound.h"
#include "game/main.h"
#include "support/scope_exit.h"
#include "support/game_session.h"
#include "writers/interface_art.h"

namespace {

// The boxes run from the script's side of a game run, over the main menu.
TEST(DialogOut, AnswersByKeyAndButton) {
    GameSession session;
    ASSERT_TRUE(session.ok());
    int result = session.run_main([&](GameDriver& game) {
        if (!game.wait_until([] { return main_menu_is_shown(); }, 2000, "the menu")) return;
        const char* lines[] = {"A short line."};
        const struct {
            int flags;
            const char* second;
            int32_t key;
            int answer;
        } cases[] = {
            {kDialogYesNo, nullptr, 'y', 1},  {kDialogYesNo, nullptr, 'N', 0},
            {kDialogYesNo, nullptr, 27, 0},   {kDialogYesNo, nullptr, 13, 1},
            {0, nullptr, 'y', -2},            {0, nullptr, 13, 1},
            {0, "LATER", 27, 0},              {kDialogNoFirstButton, nullptr, 13, 1},
        };
        for (const auto& c : cases) {
            game.key(c.key);
            // A key the box ignores: Esc afterwards answers it.
            if (c.answer == -2) game.key(27);
            const int answer = dialog_out("Title", lines, 1, 100, 100, 1, c.second, 1, c.flags);
            EXPECT_EQ(answer, c.answer == -2 ? 0 : c.answer) << c.flags << " " << c.key;
        }
        // The small box for one short line, the large one for six lines.
        game.key(13);
        const char* six[] = {"1", "2", "3", "4", "5", "6"};
        EXPECT_EQ(dialog_out(nullptr, six, 6, 0, 0, 1, nullptr, 1, 0), 1);
        // A quit request closes the box with yes.
        QuitRequest = 1;
        EXPECT_EQ(dialog_out(nullptr, lines, 1, 0, 0, 1, nullptr, 1, kDialogYesNo), 1);
        QuitRequest = 0;
        game.key(27);
        game.poll(5);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(GameSession::failures(), std::vector<std::string>{});
}

std::vector<std::string> g_effects;

// Enter and the box's button click as the small buttons do: the press sound
// on Enter and on the button's press, the release sound on its release.
TEST(DialogOut, EnterAndTheButtonClick) {
    GameSession session;
    ASSERT_TRUE(session.ok());
    int result = session.run_main([&](GameDriver& game) {
        if (!game.wait_until([] { return main_menu_is_shown(); }, 2000, "the menu")) return;
        ASSERT_TRUE(gsound_is_initialized());
        g_effects.clear();
        gsound_set_sfx_played_proc([](const char* name) { g_effects.emplace_back(name); });
        ScopeExit quiet([] { gsound_set_sfx_played_proc(nullptr); });
        const char* lines[] = {"A short line."};
        int answer = -2;
        game.run_on_engine([&] { answer = dialog_out(nullptr, lines, 1, 100, 100, 1, nullptr, 1, 0); });
        game.poll(3);
        game.key(13);
        ASSERT_TRUE(game.wait_until([&] { return answer != -2; }, 200, "the answer"));
        EXPECT_EQ(answer, 1);
        EXPECT_EQ(g_effects, std::vector<std::string>{"ib1p1xx1"});

        // The DONE button: the plate centred on the small box's button row.
        g_effects.clear();
        answer = -2;
        game.run_on_engine([&] { answer = dialog_out(nullptr, lines, 1, 100, 100, 1, nullptr, 1, 0); });
        game.poll(3);
        const int plate_x = (interface_art_row(218)->width - interface_art_row(209)->width) / 2;
        const int x = 100 + plate_x + 13 + interface_art_row(9)->width / 2;
        const int y = 100 + 81 + 4 + interface_art_row(9)->height / 2;
        game.move(x, y);
        game.poll(2);
        game.click(x, y);
        ASSERT_TRUE(game.wait_until([&] { return answer != -2; }, 200, "the answer"));
        EXPECT_EQ(answer, 1);
        EXPECT_EQ(g_effects, (std::vector<std::string>{"ib1p1xx1", "ib1lu1x1"}));
        game.key(27);
        game.poll(5);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(GameSession::failures(), std::vector<std::string>{});
}

TEST(DialogOut, AMissingBoxArtGivesMinusOne) {
    GameSession session;
    ASSERT_TRUE(session.ok());
    ASSERT_TRUE(session.remove_archive_entry("master.dat", "art\\intrface\\dlgsmall.frm"));
    int result = session.run_main([&](GameDriver& game) {
        if (!game.wait_until([] { return main_menu_is_shown(); }, 2000, "the menu")) return;
        const char* lines[] = {"x"};
        EXPECT_EQ(dialog_out(nullptr, lines, 1, 0, 0, 1, nullptr, 1, 0), -1);
        game.key(27);
        EXPECT_EQ(dialog_out(nullptr, lines, 1, 0, 0, 1, nullptr, 1, kDialogLarge), 0)
            << "the large box is still there";
        game.key(27);
        game.poll(5);
    });
    EXPECT_EQ(result, 0);
}

}  // namespace
