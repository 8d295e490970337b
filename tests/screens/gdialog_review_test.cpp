// The review window on the sample game: inline lines come from the review
// list's own copies, the arrows page by entries, Esc closes and gives the
// head task back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/video/color.h"
#include "screens/gdialog.h"
#include "support/game_session.h"
#include "writers/interface_art.h"

namespace {

uint8_t colour(int r, int g, int b) { return color_rgb555_to_index((r << 10) | (g << 5) | b); }

// Pixels of a colour in the review's text area and the names left of it.
int count_colour(const std::vector<uint8_t>& screen, uint8_t value) {
    int n = 0;
    for (int y = 76; y <= 418; ++y) {
        for (int x = 88; x <= 422; ++x) n += screen[y * 640 + x] == value ? 1 : 0;
    }
    return n;
}

TEST(GdialogReview, InlineLinesComeFromTheirOwnCopies) {
    GameSession session;
    ASSERT_TRUE(session.ok());
    const int result = session.run_in_new_game([&](GameDriver& game) {
        int reviewed = -9;
        game.run_on_engine([&] {
            gdialogOpenWindow(-1, kGdMoodNeutral);
            gdialogSayStart();
            std::string reply = "Words the script will not keep.";
            gdialogSetReplyStr(nullptr, 0, reply.c_str());
            std::string answer = "An answer of my own.";
            gdialogOptionStr(0, answer.c_str(), 0, kGdialogReactionNeutral);
            // The texts the script handed over are gone before the review.
            reply.assign(reply.size(), '#');
            answer.assign(answer.size(), '#');
            gdialogSayEnd();
            gdialogSetReplyStr(nullptr, 0, "A second line, not answered.");
            reviewed = gdialog_review();
            gdialogCloseWindow();
        });
        ASSERT_TRUE(game.wait_until([] { return gdialog_view().loop_depth == 1; }, 500, "the reply loop"));
        game.type('1');
        const uint8_t review_colour = interface_art_colour(102);
        ASSERT_TRUE(game.wait_until([&] { return GameDriver::pixel(600, 300) == review_colour; }, 500,
                                    "the review window"));
        const GdialogView view = gdialog_view();
        ASSERT_EQ(view.review_count, 2);
        EXPECT_STREQ(view.review[0].reply_text, "Words the script will not keep.");
        EXPECT_STREQ(view.review[0].option_text, "\x95 An answer of my own.");
        EXPECT_EQ(view.review[1].option_list, kGdialogListNoOption);
        std::vector<uint8_t> screen = GameDriver::screen();
        EXPECT_GT(count_colour(screen, colour(0, 24, 0)), 10);
        EXPECT_GT(count_colour(screen, colour(15, 15, 15)), 10);
        // Down shows the unanswered line alone; Down again stays there.
        for (int press = 0; press < 2; ++press) {
            game.key(336);
            game.poll(3);
            screen = GameDriver::screen();
            EXPECT_EQ(count_colour(screen, colour(15, 15, 15)), 0) << press;
            EXPECT_GT(count_colour(screen, colour(0, 24, 0)), 10) << press;
        }
        game.key(27);
        ASSERT_TRUE(game.wait_until([&] { return reviewed != -9; }, 500, "the review closed"));
        EXPECT_EQ(reviewed, 0);
        ASSERT_TRUE(game.wait_until([] { return !gdialog_view().window_open; }, 500, "the close"));
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(GameSession::failures(), std::vector<std::string> {});
    gdialog_reset_for_tests();
}

}  // namespace
