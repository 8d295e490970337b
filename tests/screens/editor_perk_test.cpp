// The perk dialog on the running game: the perks with a second choice or an
// extra effect, a cancelled choice and an empty list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/text/font_manager.h"
#include "rules/critter.h"
#include "rules/perk.h"
#include "rules/skill.h"
#include "rules/stat.h"
#include "rules/trait.h"
#include "screens/editor.h"
#include "support/game_session.h"
#include "world/object.h"

namespace {

bool dialog_open() { return char_edit_perk_window() != -1; }
bool dialog_closed() { return char_edit_perk_window() == -1; }
bool sheet_closed() { return char_edit_window() == -1; }

// The place of a perk in the dialog's list (sorted by name, byte-wise).
int list_index(int perk) {
    int perks[kPerkCount];
    const int count = perk_list_available(obj_dude, perks);
    std::vector<int> list(perks, perks + count);
    std::sort(list.begin(), list.end(),
              [](int a, int b) { return std::strcmp(perk_name_str(a), perk_name_str(b)) < 0; });
    const auto at = std::find(list.begin(), list.end(), perk);
    return at == list.end() ? -1 : static_cast<int>(at - list.begin());
}

class CharEditPerks : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(session_.ok()); }
    void TearDown() override { EXPECT_EQ(GameSession::failures(), std::vector<std::string> {}); }

    // Opens the sheet with a perk owed and moves the chooser onto the perk.
    static bool offer(GameDriver& game, int perk) {
        char_edit_perk_pending = 1;
        game.key('c');
        if (!game.wait_until(dialog_open, 500, "the perk dialog")) return false;
        const int index = list_index(perk);
        EXPECT_GE(index, 0) << perk;
        if (index < 0) return false;
        game.key(327);
        game.poll(2);
        for (int n = 0; n < index; ++n) {
            game.key(336);
            game.poll(2);
        }
        return true;
    }
    static bool close_sheet(GameDriver& game) {
        game.key(13);
        return game.wait_until(sheet_closed, 500, "the sheet closed");
    }

    GameSession session_;
};

TEST_F(CharEditPerks, SpecialPerksAndACancelledSecondChoice) {
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        // Level 12 and intelligence 6 make perks 18, 28, 51 and 52 available.
        stat_pc_set(PC_STAT_LEVEL, 12);
        char_edit_last_level = 12;
        stat_base_assign(obj_dude, STAT_INTELLIGENCE, 6);
        trait_set_pair(-1, -1);
        const int tags[4] = {0, 1, 2, -1};
        skill_set_tags(tags, 4);

        // Perk 18: two more skill points at once.
        stat_pc_set(PC_STAT_UNSPENT_SKILL_POINTS, 0);
        ASSERT_TRUE(offer(game, 18));
        game.key(13);
        ASSERT_TRUE(game.wait_until(dialog_closed, 500, "perk 18 taken"));
        EXPECT_EQ(perk_get_rank(obj_dude, 18), 1);
        EXPECT_EQ(stat_pc_value(PC_STAT_UNSPENT_SKILL_POINTS), 2);
        EXPECT_EQ(char_edit_perk_pending, 0);
        ASSERT_TRUE(close_sheet(game));

        // Perk 28: four more maximum and current hit points.
        const int bonus = stat_bonus_value(obj_dude, STAT_MAX_HIT_POINTS);
        critter_hp_change(obj_dude, -10);
        const int hp = critter_hp(obj_dude);
        ASSERT_TRUE(offer(game, 28));
        game.key(13);
        ASSERT_TRUE(game.wait_until(dialog_closed, 500, "perk 28 taken"));
        EXPECT_EQ(stat_bonus_value(obj_dude, STAT_MAX_HIT_POINTS), bonus + 4);
        EXPECT_EQ(critter_hp(obj_dude), hp + 4);
        ASSERT_TRUE(close_sheet(game));

        // Perk 51 with the skill choice cancelled: no perk, the old tags, still 1.
        ASSERT_TRUE(offer(game, 51));
        game.key(13);
        game.poll(4);
        ASSERT_TRUE(dialog_open());
        EXPECT_EQ(perk_get_rank(obj_dude, 51), 1);
        game.key(27);
        ASSERT_TRUE(game.wait_until(dialog_closed, 500, "the skill choice cancelled"));
        EXPECT_EQ(perk_get_rank(obj_dude, 51), 0);
        EXPECT_EQ(char_edit_perk_pending, 0);
        int now[4] = {};
        skill_get_tags(now, 4);
        EXPECT_EQ(std::vector<int>(now, now + 4), std::vector<int>(tags, tags + 4));
        ASSERT_TRUE(close_sheet(game));

        // Perk 51 again, a fourth tag chosen (the first untagged skill by name).
        ASSERT_TRUE(offer(game, 51));
        game.key(13);
        game.poll(4);
        game.key(13);
        ASSERT_TRUE(game.wait_until(dialog_closed, 500, "the fourth tag"));
        skill_get_tags(now, 4);
        EXPECT_NE(now[3], -1);
        EXPECT_EQ(char_edit_working_tags()[3], now[3]);
        ASSERT_TRUE(close_sheet(game));

        // Perk 52 with no trait held: every trait is offered; the first by
        // name is taken into the first slot.
        ASSERT_TRUE(offer(game, 52));
        game.key(13);
        game.poll(4);
        game.key(13);
        ASSERT_TRUE(game.wait_until(dialog_closed, 500, "the new trait"));
        int first = -1;
        int second = -1;
        trait_get_pair(&first, &second);
        EXPECT_NE(first, -1);
        EXPECT_EQ(second, -1);
        EXPECT_EQ(perk_get_rank(obj_dude, 52), 1);
        ASSERT_TRUE(close_sheet(game));
    });
    EXPECT_EQ(result, 0);
}

TEST_F(CharEditPerks, CancelKeepsThePerkOwedAndAnEmptyListCannotBeChosen) {
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        // At level 1 no perk can be taken: Done on the empty list cancels.
        char_edit_perk_pending = 1;
        game.key('c');
        ASSERT_TRUE(game.wait_until(dialog_open, 500, "the perk dialog"));
        game.key(13);
        ASSERT_TRUE(game.wait_until(dialog_closed, 500, "closed"));
        EXPECT_EQ(char_edit_perk_pending, 1);
        int held = 0;
        for (int p = 0; p < kPerkCount; ++p) held += perk_get_rank(obj_dude, p);
        EXPECT_EQ(held, 0);
        ASSERT_TRUE(close_sheet(game));
    });
    EXPECT_EQ(result, 0);
}

TEST_F(CharEditPerks, ADoubleClickChoosesOnlyWithinOneClearingPeriod) {
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        stat_pc_set(PC_STAT_LEVEL, 12);
        char_edit_last_level = 12;
        char_edit_perk_pending = 1;
        const int font = font_get_current();
        font_select(101);
        const int step = font_line_height() + 2;
        font_select(font);
        // Lines of the list on the screen (the dialog sits at (33, 91)).
        auto line_y = [&](int line) { return 134 + line * step + step / 2; };
        game.key('c');
        ASSERT_TRUE(game.wait_until(dialog_open, 500, "the perk dialog"));
        game.move(100, line_y(0));
        game.poll(1);
        game.click(100, line_y(0));
        // The memory of the click is cleared before the second one.
        game.advance(800);
        game.poll(3);
        game.click(100, line_y(0));
        game.poll(3);
        EXPECT_TRUE(dialog_open());
        int held = 0;
        for (int p = 0; p < kPerkCount; ++p) held += perk_get_rank(obj_dude, p);
        EXPECT_EQ(held, 0);

        // Two clicks on line 1 at once choose its perk.
        int perks[kPerkCount];
        const int count = perk_list_available(obj_dude, perks);
        ASSERT_GE(count, 2);
        std::vector<int> list(perks, perks + count);
        std::sort(list.begin(), list.end(),
                  [](int a, int b) { return std::strcmp(perk_name_str(a), perk_name_str(b)) < 0; });
        game.move(100, line_y(1));
        game.poll(1);
        game.click(100, line_y(1));
        game.click(100, line_y(1));
        ASSERT_TRUE(game.wait_until(dialog_closed, 100, "chosen"));
        EXPECT_EQ(perk_get_rank(obj_dude, list[1]), 1);
        ASSERT_TRUE(close_sheet(game));
    });
    EXPECT_EQ(result, 0);
}

}  // namespace
