/*
 * Tests a conversation screen from its smallest rules up to whole talks on a running sample game.
 * The first groups feed tables of input and expected output to plain functions: panel state,
 * fidget choice, lip frames, moods, option and review lists, and a text writer that draws into a
 * bare buffer. The later groups start a game session, queue dialogue calls on the engine, and
 * drive them from the test side with keys, clicks and polls until a state or a pixel shows the
 * result. The dialogue state is shared by the tests, so the fixtures reset it in TearDown. A reply
 * block stays inside gdialogSayEnd until a choice arrives, which is why the tests wait for the
 * reply loop before they send input.
 */
#include "screens/gdialog.h"
#include "screens/inven_screen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/lips.h"
#include "platform/host/host_process.h"
#include "platform/sound/sound.h"
#include "platform/text/font_manager.h"
#include "platform/ui/input.h"
#include "platform/ui/window_manager.h"
#include "platform/video/color.h"
#include "rules/perk.h"
#include "rules/stat.h"
#include "support/debug_capture.h"
#include "support/game_session.h"
#include "support/scope_exit.h"
#include "support/window_session.h"
#include "world/map.h"
#include "game/game.h"
#include "world/object.h"
#include "world/object_action.h"
#include "world/object_place.h"
#include "world/proto.h"
#include "world/tile.h"
#include "rules/party_member.h"
#include "script/scripts.h"
#include "writers/proto_writer.h"
#include "writers/talker_sample.h"
#include "writers/interface_art.h"

namespace {

// ---------------------------------------------------------------- screen mode and panel requests

TEST(GdialogPanels, EventsMoveModeAndRequest) {
    // The brace pairs in the rows are {mode, request}, and the name in what is printed with a
    // failed check.
    struct Case {
        const char* what;
        GdialogPanels from;
        GdPanelEvent event;
        bool accepted;
        GdialogPanels to;
    };
    // Requests 2, 8 and 11 mean a panel is wanted but not yet shown, and Close is refused for
    // them. Once the panel runs, as with request 3, Close is accepted: {4, 3} becomes {0, 3}, with
    // the mode cleared and the request left for later. BarterDone from {10, 3} is refused because
    // the mode has already moved on from 4.
    const Case cases[] = {
        {"open", {0, 0}, GdPanelEvent::Open, true, {1, 0}},
        {"barter button", {1, 0}, GdPanelEvent::Barter, true, {4, 2}},
        {"control button", {1, 0}, GdPanelEvent::Control, true, {10, 8}},
        {"custom from control", {10, 9}, GdPanelEvent::Custom, true, {13, 11}},
        {"custom loop ends", {13, 12}, GdPanelEvent::CustomDone, true, {10, 8}},
        {"control back", {10, 9}, GdPanelEvent::Back, true, {1, 1}},
        {"control trade", {10, 9}, GdPanelEvent::Barter, true, {4, 2}},
        {"barter screen ends", {4, 3}, GdPanelEvent::BarterDone, true, {1, 1}},
        {"barter end after a mode change", {10, 3}, GdPanelEvent::BarterDone, false, {10, 3}},
        {"close, nothing pending", {1, 0}, GdPanelEvent::Close, true, {0, 0}},
        {"close with the barter running", {4, 3}, GdPanelEvent::Close, true, {0, 3}},
        {"close while barter is wanted", {4, 2}, GdPanelEvent::Close, false, {4, 2}},
        {"close while control is wanted", {10, 8}, GdPanelEvent::Close, false, {10, 8}},
        {"close while custom is wanted", {13, 11}, GdPanelEvent::Close, false, {13, 11}},
    };
    // Refused rows have the same pair in from and to, so the last two checks also prove that a
    // refusal leaves both fields untouched.
    for (const Case& c : cases) {
        GdialogPanels panels = c.from;
        EXPECT_EQ(gdialog_panels_apply(&panels, c.event), c.accepted) << c.what;
        EXPECT_EQ(panels.mode, c.to.mode) << c.what;
        EXPECT_EQ(panels.request, c.to.request) << c.what;
    }
}

TEST(GdialogPanels, TheHeadTaskCarriesPendingRequestsOut) {
    struct Case {
        int request;
        int next;
        GdPanelSwap swap;
    };
    // Wanted requests step to their running value and name a swap: 2 to 3, 8 to 9, 11 to 12, while
    // 1 falls back to 0. The settled values 0, 3, 9 and 12 stay put and ask for no swap, so
    // calling this on each pass cannot repeat a swap.
    const Case cases[] = {
        {0, 0, GdPanelSwap::None},
        {1, 0, GdPanelSwap::BarterToDialogue},
        {2, 3, GdPanelSwap::DialogueToBarter},
        {3, 3, GdPanelSwap::None},
        {8, 9, GdPanelSwap::DialogueToControl},
        {9, 9, GdPanelSwap::None},
        {11, 12, GdPanelSwap::DialogueToCustom},
        {12, 12, GdPanelSwap::None},
    };
    for (const Case& c : cases) {
        // Mode 4 is used for each request, even where the pair would be odd, to show that
        // advancing works from the request alone and leaves the mode as it is.
        GdialogPanels panels{4, c.request};
        EXPECT_EQ(gdialog_panels_advance(&panels), c.swap) << c.request;
        EXPECT_EQ(panels.request, c.next) << c.request;
        EXPECT_EQ(panels.mode, 4) << c.request;
    }
    // A whole barter round: button, head task, screen done, head task.
    GdialogPanels panels{1, 0};
    // The pair runs {1, 0}, {4, 2}, {4, 3}, {1, 1}, {1, 0}. The events set the mode at once, but
    // the picture changes only in the two advance calls between them.
    gdialog_panels_apply(&panels, GdPanelEvent::Barter);
    EXPECT_EQ(gdialog_panels_advance(&panels), GdPanelSwap::DialogueToBarter);
    gdialog_panels_apply(&panels, GdPanelEvent::BarterDone);
    EXPECT_EQ(gdialog_panels_advance(&panels), GdPanelSwap::BarterToDialogue);
    EXPECT_EQ(panels.mode, 1);
    EXPECT_EQ(panels.request, 0);
}

// ---------------------------------------------------------------- talking head rules

TEST(GdialogHeadRules, FidgetPickByCountRollAndBoredom) {
    struct Case {
        int count, roll, boredom, fidget, boredom_after;
    };
    // Half the boredom is added to the roll before the limits are applied. With two fidgets the
    // second starts at 68; with three the limits are 52 and 77. Roll 46 at boredom 60 counts as 76
    // and gives fidget 2, while roll 47 counts as 77 and gives fidget 3. Boredom drops to 0 in the
    // rows with three fidgets and is kept in the others.
    const Case cases[] = {
        {1, 100, 40, 1, 40},
        {2, 67, 0, 1, 0},
        {2, 68, 0, 2, 0},
        {2, 58, 20, 2, 20},  // 58 + 10
        {3, 51, 0, 1, 0},
        {3, 52, 0, 2, 0},
        {3, 76, 0, 2, 0},
        {3, 77, 0, 3, 0},
        {3, 21, 60, 1, 0},   // with boredom 60 fidget 1 only up to 21
        {3, 22, 60, 2, 0},
        {3, 46, 60, 2, 0},
        {3, 47, 60, 3, 0},   // and fidget 3 from 47 on
        {4, 1, 9, 4, 9},
        {0, 50, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The pick may write boredom back through the pointer, so each row works on its own copy
        // and the table stays constant.
        int boredom = c.boredom;
        EXPECT_EQ(gdialog_fidget_pick(c.roll, &boredom, c.count), c.fidget)
            << c.count << " fidgets, roll " << c.roll << ", boredom " << c.boredom;
        EXPECT_EQ(boredom, c.boredom_after) << c.count << " " << c.roll;
    }
}

TEST(GdialogHeadRules, PhonemesPickLipFrames) {
    // The index is the phoneme code and the value is the frame expected for it, so the order of
    // the entries matters.
    const int table[42] = {0, 3, 1, 1, 3, 1, 1, 1, 7, 8, 7, 3, 1, 8, 1, 7, 7, 6, 6, 2, 2,
                           2, 2, 4, 4, 5, 5, 2, 2, 2, 2, 2, 6, 2, 2, 5, 8, 2, 2, 2, 2, 8};
    for (int phoneme = 0; phoneme < 42; ++phoneme) EXPECT_EQ(gdialog_lip_frame(phoneme), table[phoneme]);
    // Codes past the table rest the mouth.
    for (int phoneme : {42, 200, 255, -1}) EXPECT_EQ(gdialog_lip_frame(phoneme), 0) << phoneme;
}

TEST(GdialogHeadRules, ReactionsChangeTheMoodThroughTransitions) {
    struct Case {
        int mood, reaction;
        bool changes;
        int animation, new_mood;
    };
    // Moods are 1, 4 and 7, and a reaction moves one step along them. Reaction 1 takes 1 to 4 with
    // animation 2, then 4 to 7 with animation 5. At the ends the mood stays where it is, yet the
    // call still returns true with an animation to play: 0 at the low end, 8 at the high end.
    const Case cases[] = {
        {1, -1, true, 0, 1}, {1, 1, true, 2, 4}, {4, -1, true, 3, 1},
        {4, 1, true, 5, 7},  {7, -1, true, 6, 4}, {7, 1, true, 8, 7},
        {4, 0, false, -9, -9}, {-1, -1, false, -9, -9},
    };
    for (const Case& c : cases) {
        // -9 is no valid result, so finding it afterwards proves that a refused transition did not
        // write to its outputs.
        int animation = -9;
        int mood = -9;
        EXPECT_EQ(gdialog_mood_transition(c.mood, c.reaction, &animation, &mood), c.changes)
            << c.mood << " " << c.reaction;
        EXPECT_EQ(animation, c.animation) << c.mood << " " << c.reaction;
        EXPECT_EQ(mood, c.new_mood) << c.mood << " " << c.reaction;
    }
}

// ---------------------------------------------------------------- replies, options and the review list

class GdialogLists : public ::testing::Test {
  protected:
    // Options, reply and review list outlive a test, so without this reset the counts checked by
    // the next test would start from leftovers.
    void TearDown() override { gdialog_reset_for_tests(); }
    // Being a fixture member, the capture is in place before the test body runs, so error lines
    // printed by the calls under test can be searched afterwards.
    DebugCapture log;
};

TEST_F(GdialogLists, TheThirtyFirstOptionIsRefused) {
    gdialogSayStart();
    // Number and procedure both follow i, so any slot can be recognised later: slot 29 must hold
    // number 129 and procedure 29.
    for (int i = 0; i < kGdialogOptionMax; ++i) {
        ASSERT_EQ(gdialogOptionMsgProc(3, 100 + i, i, kGdialogReactionNeutral), 0) << i;
    }
    // The message must be absent here, otherwise finding it after the next call would not prove
    // that this call caused it.
    EXPECT_FALSE(log.contains("Ran out of options"));
    EXPECT_EQ(gdialogOptionStr(0, "one more", 0, kGdialogReactionGood), -1);
    EXPECT_TRUE(log.contains("\nError: dialog: Ran out of options!"));
    // A refused option must leave the list as it was: still full, with the last slot not
    // overwritten by the new text.
    const GdialogView view = gdialog_view();
    ASSERT_EQ(view.option_count, kGdialogOptionMax);
    EXPECT_EQ(view.options[29].number, 129);
    EXPECT_EQ(view.options[29].procedure, 29);
}

TEST_F(GdialogLists, InlineTextsGetTheBulletAndAreCutLikeMessages) {
    gdialogSayStart();
    // Far longer than the limit, so the stored text shows where the cut falls. The limit counts
    // the caller's characters only, and the two of the bullet prefix come on top.
    const std::string long_text(2000, 'x');
    ASSERT_EQ(gdialogOptionStrProc(0, long_text.c_str(), 7, kGdialogReactionBad), 0);
    ASSERT_EQ(gdialogOptionStr(0, "Who are you?", 0, kGdialogReactionGood), 0);
    const GdialogView view = gdialog_view();
    const GdialogOption& cut = view.options[0];
    EXPECT_EQ(cut.list, kGdialogListInline);
    EXPECT_EQ(cut.procedure, 7);
    EXPECT_EQ(std::strlen(cut.text), 2u + kGdialogOptionTextMax);
    // The bullet is byte 0x95, which is 149. Where char is signed the plain value would be
    // negative and would not equal 149, hence the cast.
    EXPECT_EQ(static_cast<unsigned char>(cut.text[0]), 149);
    EXPECT_EQ(std::string(view.options[1].text), "\x95 Who are you?");
    EXPECT_EQ(view.options[1].procedure, 0);
}

TEST_F(GdialogLists, RepliesFillTheReviewUpToEightyEntries) {
    gdialogSayStart();
    // This option exists only so that the next reply has something to drop.
    gdialogOptionMsg(3, 100, 0, kGdialogReactionNeutral);
    gdialogSetReplyStr(nullptr, 0, "A plain line.");
    GdialogView view = gdialog_view();
    // A new reply drops the options and is copied into the review.
    EXPECT_EQ(view.option_count, 0);
    EXPECT_EQ(view.reply_list, kGdialogListInline);
    EXPECT_STREQ(view.reply_text, "A plain line.");
    ASSERT_EQ(view.review_count, 1);
    EXPECT_STREQ(view.review[0].reply_text, "A plain line.");
    // An entry starts without an answer; the option fields are filled in later, when the player
    // chooses.
    EXPECT_EQ(view.review[0].option_list, kGdialogListNoOption);
    // One entry exists already, so the loop starts at 1 and adds 79 more. Entry i gets number 100
    // + i, which puts 179 in slot 79.
    for (int i = 1; i < kGdialogReviewMax; ++i) gdialogSetReplyMsg(nullptr, 3, 100 + i);
    EXPECT_FALSE(log.contains("Ran out of review slots"));
    // The 81st reply must fail only as a review entry. It still becomes the current reply, so the
    // talk can go on with a full list.
    gdialogSetReplyMsg(nullptr, 3, 999);
    EXPECT_TRUE(log.contains("\nError: Ran out of review slots!"));
    view = gdialog_view();
    EXPECT_EQ(view.review_count, kGdialogReviewMax);
    // The reply itself is still set.
    EXPECT_EQ(view.reply_number, 999);
    EXPECT_EQ(view.review[79].reply_number, 179);
    // A long inline reply keeps 899 characters.
    const std::string long_reply(1200, 'y');
    // Starting a new block empties the full review list, so the long reply finds a slot and the
    // count goes back to 1.
    gdialogSayStart();
    gdialogSetReplyStr(nullptr, 0, long_reply.c_str());
    view = gdialog_view();
    EXPECT_EQ(std::strlen(view.reply_text), 899u);
    ASSERT_EQ(view.review_count, 1);
    // The review holds its own copy, which is not cut like the reply on screen: all 1200
    // characters are there, against 899 in the current reply.
    EXPECT_EQ(std::strlen(view.review[0].reply_text), 1200u);
}

// ---------------------------------------------------------------- the text writer

class GdialogText : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(session.ok());
        // The font must be chosen before anything is measured, because the line height here and
        // the word widths in the tests depend on it.
        font_select(101);
        line = font_line_height();
        ASSERT_GT(line, 0);
        buffer.assign(kPitch * kRows, 0);
    }
    // Columns of row band [top, top + line) that hold ink.
    std::vector<int> inked_columns(int top) const {
        // Columns are gathered from left to right, so front() is the leftmost ink and back() the
        // rightmost. The break lists a column once however much ink it has, and the kRows bound
        // keeps a band near the bottom inside the buffer.
        std::vector<int> columns;
        for (int x = 0; x < kPitch; ++x) {
            for (int y = top; y < top + line && y < kRows; ++y) {
                if (buffer[y * kPitch + x] != 0) {
                    columns.push_back(x);
                    break;
                }
            }
        }
        return columns;
    }
    static constexpr int kPitch = 300;
    static constexpr int kRows = 100;
    WindowSession session;
    DebugCapture log;
    std::vector<uint8_t> buffer;
    int line = 0;
};

TEST_F(GdialogText, WrapsAtBlanksAndIndentsTheFirstLine) {
    const int word = font_string_width("word");
    // The blank is measured as what remains of two joined words, so any spacing the font puts
    // between characters is counted as part of it.
    const int blank = font_string_width("word word") - 2 * word;
    // Room for three words and a bit: every line holds three.
    Rect rect = {0, 0, 3 * word + 2 * blank + 2, kRows};
    const char* text = "word word word word word word word";
    struct Case {
        int indent_mode;
        int indent;  // how far the first line starts right of the second
    };
    for (const Case& c : {Case{1, 10}, Case{0, 0}}) {
        buffer.assign(kPitch * kRows, 0);
        // The writer moves y0 of the rectangle down as it fills lines, so each round needs a fresh
        // copy.
        Rect r = rect;
        const int top = display_msg(buffer.data(), &r, text, nullptr, line, kPitch, 5, c.indent_mode);
        // Seven words at three to a line make 3 + 3 + 1, so the writer ends three line heights
        // below the top.
        EXPECT_EQ(top, 3 * line) << c.indent_mode;
        // Calling front() on an empty vector is undefined, so the test has to stop here if the
        // second line has no ink.
        ASSERT_FALSE(inked_columns(line).empty());
        const int second = inked_columns(line).front();
        // Both lines start with the same letter, so its empty left margin cancels out and the
        // difference is the indent alone.
        EXPECT_EQ(inked_columns(0).front() - second, c.indent) << c.indent_mode;
        // Mode 1 indents only the first line, so the second starts within 2 pixels of the edge.
        // Mode 0 puts both lines at the same start, at most 12 pixels in.
        EXPECT_LE(second, 10 - c.indent + 2) << c.indent_mode;
        // Third line: one word.
        EXPECT_LT(inked_columns(2 * line).back(), second + word) << c.indent_mode;
    }
}

TEST_F(GdialogText, StopsAtTheBottomAndResumesFromThePosition) {
    const std::string text = "word word word word word word";
    const int width = font_string_width("word word") + 2;
    // Two lines and one pixel in height: a third line does not fit, so the writer has to stop with
    // text left over.
    Rect rect = {0, 0, width, 2 * line + 1};
    int position = 0;
    // The position is both input and output: where to start reading, then where the next page
    // begins. Each word takes five characters with its blank, so the fifth word begins at 4 * 5 =
    // 20.
    display_msg(buffer.data(), &rect, text.c_str(), &position, line, kPitch, 5, 1);
    // Two lines of two words: the fifth word is the first unwritten one.
    EXPECT_EQ(position, 20);
    EXPECT_EQ(rect.y0, 2 * line);
    EXPECT_TRUE(inked_columns(2 * line).empty());
    // The next page starts there, indented again.
    buffer.assign(kPitch * kRows, 0);
    // The first call moved y0 to 2 * line, so the rectangle has to be set up again for the new
    // page.
    rect = {0, 0, width, kRows};
    display_msg(buffer.data(), &rect, text.c_str(), &position, line, kPitch, 5, 1);
    // Zero means that all text has been written. The same value is a valid start, so a caller has
    // to use it to tell that no page follows.
    EXPECT_EQ(position, 0);
    EXPECT_EQ(rect.y0, line);
    EXPECT_GE(inked_columns(0).front(), 10);
}

TEST_F(GdialogText, AWordWiderThanTheRectangleStopsTheText) {
    Rect rect = {0, 0, 40, kRows};
    // Offset 3 skips "ok " and starts right at the word that cannot fit in 40 pixels.
    int position = 3;
    const int top = display_msg(buffer.data(), &rect, "ok unbreakablewordthatistoolong more", &position,
                                line, kPitch, 5, 1);
    EXPECT_TRUE(log.contains("\nError: display_msg: word too long!"));
    // Giving up also sets the position to 0, so a caller that pages through the text sees an end
    // and does not try the same word for ever. The short word after it is not drawn either.
    EXPECT_EQ(position, 0);
    EXPECT_EQ(top, rect.y0);
    EXPECT_TRUE(inked_columns(0).empty());
}

// ---------------------------------------------------------------- the screen on the sample game

uint8_t colour(int r, int g, int b) { return color_rgb555_to_index((r << 10) | (g << 5) | b); }

// Pixels of a colour inside a screen rectangle (inclusive).
int count_colour(const std::vector<uint8_t>& screen, Rect r, uint8_t value) {
    // The screen is 640 pixels wide and nothing is clipped here, so the rectangle must lie wholly
    // inside it.
    int n = 0;
    for (int y = r.y0; y <= r.y1; ++y) {
        for (int x = r.x0; x <= r.x1; ++x) n += screen[y * 640 + x] == value ? 1 : 0;
    }
    return n;
}

constexpr Rect kReplyArea = {135, 225, 513, 282};
constexpr Rect kOptionArea = {127, 335, 519, 451};

// The depth is counted while gdialogSayEnd waits for a choice. Input sent before it reaches 1
// could arrive before there are options to take it.
bool in_reply_loop() { return gdialog_view().loop_depth == 1; }
bool window_closed() { return !gdialog_view().window_open; }

// Onto the point, a few passes for the window to see the mouse, then a click.
void click(GameDriver& game, int x, int y) {
    game.move(x, y);
    game.poll(3);
    // Passes between press and release let the engine see the button down before it comes up; both
    // within one pass might not register as a click.
    game.mouse_button(1, true);
    game.poll(3);
    game.mouse_button(1, false);
    game.poll(3);
}

// The game's script list as a loose file, with the ferryman on his row.
void write_script_list(const GameSession& session) {
    // A script's row is its line in this list, so the order matters: one sample line and six
    // fillers put the ferryman on the eighth line, which kTalkerScriptRow has to match. The tests
    // write the list before the game starts.
    std::string list = "sample.int ; the sample script # local_vars=0\r\n";
    for (const char* name : {"cellar", "floor", "stone", "celdoor", "miller", "clock"}) {
        list += std::string(name) + ".int ; # local_vars=2\r\n";
    }
    list += "talker.int ; Tovar the ferryman # local_vars=1\r\n";
    session.folder().write_text("data/scripts/scripts.lst", list);
}

// The sample ferryman next to the player, with his talk script.
Object* make_ferryman() {
    // Needs a running game, since the tile and elevation come from obj_dude. Null is returned if
    // any step fails, so callers assert on it, and they destroy the object themselves when the
    // talk is over.
    Object* ferryman = nullptr;
    if (obj_create_from_pid(&ferryman, kSampleCritterPid) != 0) return nullptr;
    if (obj_move_to_tile(ferryman, obj_dude->tile + 4, obj_dude->elevation, nullptr) != 0) return nullptr;
    if (obj_new_sid_inst(ferryman, kScriptTypeCritter, kTalkerScriptRow) != 0) return nullptr;
    return ferryman;
}

class GdialogScreen : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(session_.ok()); }
    void TearDown() override {
        // Comparing the whole list with an empty one makes a failed check print the collected
        // messages, not just their number.
        EXPECT_EQ(GameSession::failures(), std::vector<std::string> {});
        gdialog_reset_for_tests();
    }
    // Opens a head-less screen and runs one reply block with the given
    // options; the block's result and the close's land in the two ints.
    static void run_block(GameDriver& game, const char* reply, std::vector<std::string> options, int* said,
                          int* closed) {
        // The block is still waiting for a choice after this function has returned, so the lambda
        // captures by value and owns the option texts. Only pointers are copied for the reply,
        // said and closed, so what they point to must live until the window has closed.
        game.run_on_engine([=] {
            gdialogOpenWindow(-1, kGdMoodNeutral);
            gdialogSayStart();
            gdialogSetReplyStr(nullptr, 0, reply);
            for (const std::string& text : options) gdialogOptionStr(0, text.c_str(), 0, kGdialogReactionNeutral);
            *said = gdialogSayEnd();
            *closed = gdialogCloseWindow();
        });
    }
    GameSession session_;
};

TEST_F(GdialogScreen, AReplyBlockShowsItsTextsAndTakesAChoice) {
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        // Counted before the screen opens and compared at the end, to show that closing removes
        // all windows the screen created.
        const int windows = win_window_count();
        int said = -9;
        int closed = -9;
        game.run_on_engine([&] {
            gdialogOpenWindow(-1, kGdMoodNeutral);
            gdialogSayStart();
            gdialogSetReplyStr(nullptr, 0, "Well met, traveller.");
            gdialogOptionStr(0, "Who are you?", 0, kGdialogReactionNeutral);
            gdialogOptionStr(0, "Goodbye.", 0, kGdialogReactionGood);
            said = gdialogSayEnd();
            closed = gdialogCloseWindow();
        });
        // The queued block runs while this side polls. The limit of 500 ends the test with the
        // name of the awaited state if it never comes.
        ASSERT_TRUE(game.wait_until(in_reply_loop, 500, "the reply loop"));
        game.poll(2);
        std::vector<uint8_t> screen = GameDriver::screen();
        const uint8_t green = colour(0, 31, 0);
        EXPECT_GT(count_colour(screen, kReplyArea, green), 20);
        EXPECT_GT(count_colour(screen, kOptionArea, green), 20);
        EXPECT_EQ(screen[100 * 640 + 40], interface_art_colour(103));
        EXPECT_EQ(screen[470 * 640 + 300], interface_art_colour(99));
        // Without a head the head area shows the map view's block at 126,74.
        ASSERT_NE(map_window, -1);
        const uint8_t* map = win_get_buf(map_window);
        const int pitch = win_get_width(map_window);
        // The picture is shifted by 60 rows: the map block at 126,74 appears on screen at 126,14.
        // Screen row 114, for example, has to equal map row 174 in the same column.
        for (int y : {60, 114, 150}) {
            EXPECT_EQ(screen[y * 640 + 320], map[(y + 60) * pitch + 320]) << y;
        }
        // The mouse over the second option lights it.
        const int line = font_line_height();
        // Options start 5 pixels below kGdOptionY and each takes the line height plus 4. Adding
        // one such step and half a line lands in the middle of the second option.
        game.move(kGdOptionX + 60, kGdOptionY + 5 + line + 4 + line / 2);
        game.poll(3);
        screen = GameDriver::screen();
        EXPECT_GT(count_colour(screen, kOptionArea, colour(31, 31, 11)), 10);
        game.type('2');
        ASSERT_TRUE(game.wait_until(window_closed, 500, "the window closed"));
        EXPECT_EQ(said, 0);
        EXPECT_EQ(closed, 0);
        EXPECT_EQ(win_window_count(), windows);
        EXPECT_EQ(gdialog_screen_mode(), kGdModeClosed);
    });
    EXPECT_EQ(result, 0);
}

TEST_F(GdialogScreen, AClickChoosesAndDigitsPastTheOptionsDoNothing) {
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        int said = -9;
        int closed = -9;
        run_block(game, "Pick one.", {"Left.", "Right."}, &said, &closed);
        ASSERT_TRUE(game.wait_until(in_reply_loop, 500, "the reply loop"));
        // 0 and 3 choose nothing.
        game.type('0');
        game.type('3');
        game.poll(4);
        EXPECT_TRUE(in_reply_loop());
        EXPECT_EQ(gdialog_view().option_count, 2);
        // Seven pixels down is two pixels into the first option, because the list begins 5 below
        // kGdOptionY.
        click(game, kGdOptionX + 60, kGdOptionY + 7);
        ASSERT_TRUE(game.wait_until(window_closed, 500, "the window closed"));
    });
    EXPECT_EQ(result, 0);
}

// With the Read the Room perk good answers show blue and bad ones red; lit, purple and pink.
TEST_F(GdialogScreen, ReadTheRoomColoursTheOptionsByReaction) {
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        // The perk must be in place before the block opens, since the colours are checked on the
        // first picture drawn.
        ASSERT_EQ(perk_add_force(obj_dude, 22), 0);
        game.run_on_engine([] {
            gdialogOpenWindow(-1, kGdMoodNeutral);
            gdialogSayStart();
            gdialogSetReplyStr(nullptr, 0, "Well?");
            gdialogOptionStr(0, "Kindly.", 0, kGdialogReactionGood);
            gdialogOptionStr(0, "Rudely.", 0, kGdialogReactionBad);
            gdialogOptionStr(0, "Plainly.", 0, kGdialogReactionNeutral);
            gdialogSayEnd();
            gdialogCloseWindow();
        });
        ASSERT_TRUE(game.wait_until(in_reply_loop, 500, "the reply loop"));
        game.poll(2);
        std::vector<uint8_t> screen = GameDriver::screen();
        // The mouse has not been moved onto an option yet, so the three unlit colours are all
        // visible, one for each reaction.
        EXPECT_GT(count_colour(screen, kOptionArea, colour(0, 0, 31)), 10);
        EXPECT_GT(count_colour(screen, kOptionArea, colour(31, 0, 0)), 10);
        EXPECT_GT(count_colour(screen, kOptionArea, colour(0, 31, 0)), 10);
        const int line = font_line_height();
        struct Hover {
            int option;
            uint8_t lit;
        };
        for (const Hover hover : {Hover{0, colour(31, 0, 31)}, Hover{1, colour(31, 10, 10)}}) {
            // With a line height of 10, for example, option 0 is aimed at 5 + 5 = 10 pixels down
            // and option 1 at 5 + 14 + 5 = 24.
            game.move(kGdOptionX + 60, kGdOptionY + 5 + hover.option * (line + 4) + line / 2);
            game.poll(3);
            screen = GameDriver::screen();
            EXPECT_GT(count_colour(screen, kOptionArea, hover.lit), 10) << hover.option;
        }
        game.type('3');
        ASSERT_TRUE(game.wait_until(window_closed, 500, "the window closed"));
    });
    EXPECT_EQ(result, 0);
}

TEST_F(GdialogScreen, TheDefaultOptionFollowsIntelligence) {
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        // These two values sit on either side of the limit: at 3 the player mumbles, from 4 on the
        // default line is empty.
        for (int iq : {3, 4}) {
            SCOPED_TRACE(iq);
            ASSERT_EQ(stat_base_assign(obj_dude, STAT_INTELLIGENCE, iq), 0);
            int said = -9;
            int closed = -9;
            // No options are given, so the screen has to supply one of its own; without it the
            // reply loop would have nothing to choose.
            run_block(game, "Hm?", {}, &said, &closed);
            ASSERT_TRUE(game.wait_until(in_reply_loop, 500, "the reply loop"));
            const GdialogView view = gdialog_view();
            ASSERT_EQ(view.option_count, 1);
            EXPECT_EQ(view.options[0].list, kGdialogListDefault);
            EXPECT_STREQ(view.options[0].text, iq == 3 ? "Uh... hm?" : "");
            // Even the empty line answers to '1'.
            game.type('1');
            ASSERT_TRUE(game.wait_until(window_closed, 500, "the window closed"));
        }
    });
    EXPECT_EQ(result, 0);
}

TEST_F(GdialogScreen, ALongReplyPagesByTimeSpaceAndArrows) {
    // The loop stops at 39 copies of 23 characters, 897 in all. That is within the 899 an inline
    // reply keeps, so the end of the text is not cut off.
    std::string reply;
    while (reply.size() < 880) reply += "The ferry rope creaks. ";
    reply.resize(899);
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        int said = -9;
        int closed = -9;
        run_block(game, reply.c_str(), {"Go on."}, &said, &closed);
        ASSERT_TRUE(game.wait_until(in_reply_loop, 500, "the reply loop"));
        const int first_end = gdialog_view().reply_position;
        // Zero would mean that the whole reply fits on one page, and the rest of the test would
        // have nothing to turn.
        ASSERT_GT(first_end, 0);
        EXPECT_EQ(gdialog_view().page_count, 1);
        // The second page comes by itself after ten seconds.
        const uint32_t start = time_now();
        ASSERT_TRUE(game.wait_until([] { return gdialog_view().page_count == 2; }, 1000, "page two"));
        // The wait is allowed to miss ten seconds by up to 100 milliseconds either way, as the
        // page turns on a polling pass and not at an exact moment.
        EXPECT_GE(time_elapsed_since(start), 10000u - 100u);
        EXPECT_LT(time_elapsed_since(start), 10000u + 100u);
        const int second_end = gdialog_view().reply_position;
        // The second page either ends the text, which gives 0, or stops further on than the first.
        // How much fits depends on the font, so both are accepted.
        ASSERT_TRUE(second_end == 0 || second_end > first_end);
        struct Step {
            int key;
            int pages;
            int position;
        };
        // 328 goes back and 336 goes forward. Pages already shown stay in the count, so it remains
        // 2 while the position moves between the ends of page one and page two.
        const Step steps[] = {
            {328, 2, first_end},   // back to the first page
            {328, 2, first_end},   // nothing before it
            {336, 2, second_end},  // a page already seen
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.key);
            game.key(step.key);
            game.poll(3);
            const GdialogView view = gdialog_view();
            EXPECT_EQ(view.page_count, step.pages);
            EXPECT_EQ(view.reply_position, step.position);
        }
        // Space shows a new page while text is left.
        game.key(' ');
        game.poll(3);
        // A third page exists only if the second left text over; otherwise Space has nothing to
        // show and the count stays at 2.
        EXPECT_EQ(gdialog_view().page_count, second_end != 0 ? 3 : 2);
        const int pages = gdialog_view().page_count;
        // The keys stopped the automatic paging.
        game.advance(25000);
        game.poll(3);
        EXPECT_EQ(gdialog_view().page_count, pages);
        game.type('1');
        ASSERT_TRUE(game.wait_until(window_closed, 500, "the window closed"));
    });
    EXPECT_EQ(result, 0);
}

TEST_F(GdialogScreen, AChoiceIsRecordedOnlyWithTheReplyThatMadeAnEntry) {
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        int early_reviews = -9;
        int last_option_list = -9;
        // Starts as true so that the final false can only come from the engine block, not from the
        // initial value.
        bool last_option_text = true;
        int reviews = -9;
        game.run_on_engine([&] {
            gdialogOpenWindow(-1, kGdMoodNeutral);
            // A reply set before the review list is emptied has no entry.
            gdialogSetReplyStr(nullptr, 0, "Too early.");
            gdialogSayStart();
            gdialogOptionStr(0, "Fine.", 0, kGdialogReactionNeutral);
            gdialogSayEnd();
            // Still 0 after an answer was given: the choice has no entry to go into, and it must
            // not create one or write outside the empty list.
            early_reviews = gdialog_view().review_count;
            // The 81st reply makes no entry either.
            gdialogSayStart();
            for (int i = 0; i < kGdialogReviewMax; ++i) gdialogSetReplyStr(nullptr, 0, "Again.");
            gdialogSetReplyStr(nullptr, 0, "One too many.");
            gdialogOptionStr(0, "Enough.", 0, kGdialogReactionNeutral);
            gdialogSayEnd();
            const GdialogView view = gdialog_view();
            reviews = view.review_count;
            // The choice answered the 81st reply, which has no entry. Entry 80 belongs to the
            // reply before it and must not pick up that answer.
            last_option_list = view.review[kGdialogReviewMax - 1].option_list;
            last_option_text = view.review[kGdialogReviewMax - 1].option_text != nullptr;
            gdialogCloseWindow();
        });
        for (int block = 0; block < 2; ++block) {
            ASSERT_TRUE(game.wait_until(in_reply_loop, 500, "the reply loop"));
            game.type('1');
            // These passes let the engine leave the first loop. Without them the next wait could
            // be satisfied by the old loop, and the second key would be sent too early.
            game.poll(2);
        }
        ASSERT_TRUE(game.wait_until(window_closed, 500, "the window closed"));
        EXPECT_EQ(early_reviews, 0);
        EXPECT_EQ(reviews, kGdialogReviewMax);
        EXPECT_EQ(last_option_list, kGdialogListNoOption);
        EXPECT_FALSE(last_option_text);
    });
    EXPECT_EQ(result, 0);
}

TEST_F(GdialogScreen, AWholeConversationWithTheSampleFerryman) {
    write_script_list(session_);
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        const int windows = win_window_count();
        const int centre = tile_center_tile;
        // The number of options depends on intelligence, so it is fixed here. At 5 the screen
        // lists three, and later the key '3' or a click would otherwise hit a different line.
        ASSERT_EQ(stat_base_assign(obj_dude, STAT_INTELLIGENCE, 5), 0);
        Object* ferryman = make_ferryman();
        ASSERT_NE(ferryman, nullptr);
        // Talking posts the dialogue request; the game loop serves it.
        ASSERT_EQ(scr_request_dialogue(ferryman), 0);
        ASSERT_TRUE(game.wait_until(in_reply_loop, 500, "the first reply"));
        EXPECT_TRUE(gdialogIsActive());
        EXPECT_EQ(gdialog_talk_target(), ferryman);

        // The head on its river bank, the spoken first line and three options:
        // the dull one is hidden from intelligence 5.
        EXPECT_TRUE(session_.log_has("Starting lipsynch speech"));
        // The spoken line ends: the mouth rests.
        if (lips_data()->sound != nullptr) soundStop(lips_data()->sound);
        // The mouth only rests once the speech has stopped, so the test waits for frame 0 before
        // it reads pixels from the head area.
        ASSERT_TRUE(game.wait_until([] { return gdialog_view().lip_frame_shown == 0; }, 500, "the head"));
        std::vector<uint8_t> screen = GameDriver::screen();
        EXPECT_EQ(screen[30 * 640 + 200], static_cast<uint8_t>(36 * 1 + 6 * 2 + 5));
        GdialogView view = gdialog_view();
        EXPECT_EQ(view.reply_list, kTalkerList);
        EXPECT_EQ(view.reply_number, 100);
        EXPECT_STREQ(view.reply_text, talker_messages()[0].text.c_str());
        ASSERT_EQ(view.option_count, 3);
        EXPECT_STREQ(view.options[0].text, "\x95 Tell me about the river.");
        EXPECT_STREQ(view.options[1].text, "\x95 What does the crossing cost?");
        EXPECT_EQ(view.options[2].list, kGdialogListInline);
        EXPECT_GT(count_colour(screen, kOptionArea, colour(0, 31, 0)), 20);
        EXPECT_EQ(view.music_volume_memory, -1);

        // A click on the first option runs its procedure: the long tale.
        click(game, kGdOptionX + 60, kGdOptionY + 7);
        ASSERT_TRUE(game.wait_until([] { return gdialog_view().reply_number == 104; }, 500, "the tale"));
        view = gdialog_view();
        // The tale is cut at 899 characters like an inline reply, and the position above 0 on the
        // next check shows that it needs more than one page.
        EXPECT_EQ(std::strlen(view.reply_text), 899u);
        EXPECT_GT(view.reply_position, 0);
        ASSERT_EQ(view.option_count, 1);
        // The first entry now carries the answer just clicked, message 101. The second is the
        // tale, which has no answer yet.
        ASSERT_EQ(view.review_count, 2);
        EXPECT_EQ(view.review[0].option_list, kTalkerList);
        EXPECT_EQ(view.review[0].option_number, 101);
        EXPECT_EQ(view.review[1].option_list, kGdialogListNoOption);

        // The review window: both lines, then only the second.
        click(game, 13 + 25, 290 + 154 + 14);
        // The pixel at 600,300 serves as a marker: it has this colour while the review window is
        // up, and losing it later shows that the window is gone.
        const uint8_t review_colour = interface_art_colour(102);
        ASSERT_TRUE(game.wait_until([&] { return GameDriver::pixel(600, 300) == review_colour; }, 500,
                                    "the review window"));
        const Rect text_area = {88, 76, 422, 418};
        struct Step {
            int key;
            bool choice_shown;
        };
        // Key 0 stands for no key, to check the first picture. Going forward leaves only the tale,
        // which has no answer, so the choice colour vanishes. Pressing again at either end changes
        // nothing.
        const Step steps[] = {{0, true}, {336, false}, {336, false}, {328, true}, {328, true}};
        for (const Step& step : steps) {
            SCOPED_TRACE(step.key);
            if (step.key != 0) game.key(step.key);
            game.poll(3);
            screen = GameDriver::screen();
            EXPECT_GT(count_colour(screen, text_area, colour(0, 31, 0)), 10);
            EXPECT_GT(count_colour(screen, text_area, colour(0, 24, 0)), 10);
            EXPECT_EQ(count_colour(screen, text_area, colour(15, 15, 15)) > 0, step.choice_shown);
        }
        game.key(27);
        ASSERT_TRUE(game.wait_until([&] { return GameDriver::pixel(600, 300) != review_colour; }, 500,
                                    "the review closed"));
        // The review ran on top of the reply loop, so the same reply must still be waiting for its
        // answer after Esc.
        EXPECT_TRUE(in_reply_loop());

        // The last choice ends the block; the script closes the screen.
        game.type('1');
        ASSERT_TRUE(game.wait_until([] { return !gdialogIsActive(); }, 500, "the end of the talk"));
        EXPECT_TRUE(window_closed());
        EXPECT_EQ(gdialog_talk_target(), nullptr);
        EXPECT_EQ(gdialog_screen_mode(), kGdModeClosed);
        // Windows, map centre, talk target and review list must all be back to their state before
        // the talk, so that nothing from it leaks into the game that goes on.
        EXPECT_EQ(win_window_count(), windows);
        EXPECT_EQ(tile_center_tile, centre);
        EXPECT_EQ(gdialog_view().review_count, 0);
        obj_destroy(ferryman, nullptr);
    });
    EXPECT_EQ(result, 0);
}

// A script's own request for a conversation goes through the game loop's
// pending step; the barter button of a critter without goods only answers,
// a trader's panel comes and goes.
TEST_F(GdialogScreen, ARequestedConversationAndTheBarterButton) {
    write_script_list(session_);
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        Object* ferryman = make_ferryman();
        ASSERT_NE(ferryman, nullptr);
        Proto* proto = nullptr;
        ASSERT_EQ(proto_ptr(ferryman->pid, &proto), 0);
        // The prototype is shared game data, not a copy, so its flags are saved here and put back
        // after the rounds.
        const int32_t flags = proto->critter.data.flags;
        // Bit 0x2 makes the critter a trader. It must be clear at first, or the round without
        // goods would open the barter screen.
        ASSERT_EQ(flags & 0x2, 0);
        // What op_gdialog_request does.
        ASSERT_EQ(game_request_mode(kGameModeDialogue), 0);
        gdialog_set_talk_target(ferryman);
        ASSERT_TRUE(game.wait_until(in_reply_loop, 500, "the first reply"));
        EXPECT_EQ(game_get_mode(), kGameModeDialogue);

        const uint8_t dialogue_panel = interface_art_colour(99);
        struct Round {
            bool trader;
        };
        for (const Round round : {Round{false}, Round{true}}) {
            SCOPED_TRACE(round.trader);
            proto->critter.data.flags = round.trader ? (flags | 0x2) : flags;
            session_.clear_log();
            // The button first goes through a request. For a critter without the trader bit the
            // talk goes on with no barter screen, so there is nothing to leave.
            game.type('b');
            game.poll(10);
            if (round.trader) {
                // The barter screen runs until the player goes back to talking.
                ASSERT_TRUE(game.wait_until([] { return inven_screen_kind() == kInvenKindBarter; }, 500,
                                            "the barter screen"));
                game.type('t');
                game.poll(4);
            }
            // All three parts are needed: mode and request can settle before the panel has been
            // redrawn, and the pixel alone could still be from before the button was pressed.
            ASSERT_TRUE(game.wait_until(
                [&] {
                    return gdialog_pending_request() == kGdRequestNone && gdialog_screen_mode() == kGdModeDialogue &&
                           GameDriver::pixel(300, 470) == dialogue_panel;
                },
                1000, "the dialogue panel"));
            EXPECT_TRUE(in_reply_loop());
            Object* player_table = nullptr;
            Object* trader_table = nullptr;
            gdialog_barter_tables(&player_table, &trader_table);
            // Both tables must be gone after either round, whether or not a barter took place.
            EXPECT_EQ(player_table, nullptr);
            EXPECT_EQ(trader_table, nullptr);
        }
        proto->critter.data.flags = flags;
        game.type('3');
        ASSERT_TRUE(game.wait_until([] { return !gdialogIsActive(); }, 500, "the end of the talk"));
        // A talk asked for by a script goes through the game's modes, so the end of the talk shows
        // here as well as in the dialogue state.
        EXPECT_EQ(game_get_mode(), kGameModeAfterDialogue);
        obj_destroy(ferryman, nullptr);
    });
    EXPECT_EQ(result, 0);
}

// A reply whose text cannot be fetched ends the program after a system box.
void box_to_stderr(HostMessageBoxKind, const char*, const char* text) {
    // The death test can only match text on the error stream, so the text of the box is sent there
    // instead of opening a window that would wait for a click.
    std::fputs(text, stderr);
}

void talk_with_a_missing_reply() {
    // This runs in the child process of the death test, so it builds its own session and cannot
    // rely on a fixture.
    GameSession session;
    session.run_in_new_game([](GameDriver& game) {
        host_set_message_box_capture(box_to_stderr);
        game.run_on_engine([] {
            gdialogOpenWindow(-1, kGdMoodNeutral);
            gdialogSayStart();
            // Setting the reply stores only list and number; the text is looked up later, so it
            // takes the rest of the block to bring on the failure.
            gdialogSetReplyMsg(nullptr, 1400, 100);
            gdialogSayEnd();
        });
        // Gives the engine enough passes to reach the failure. If the program did not end, the
        // function would return and the death test would fail.
        game.poll(100);
    });
}

TEST(GdialogScreenDeathTest, AMissingReplyTextEndsTheProgram) {
    // The statement runs in a child process, so its exit with code 1 does not end the test
    // program. Both the code and the message have to match.
    EXPECT_EXIT(talk_with_a_missing_reply(), ::testing::ExitedWithCode(1), "GDialog::Error Grabbing text message!");
}

}  // namespace

namespace {

// The talk partner joining or leaving the party during a conversation
// changes the panel's buttons.
TEST_F(GdialogScreen, ThePanelFollowsThePartyDuringAConversation) {
    write_script_list(session_);
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        Object* ferryman = make_ferryman();
        ASSERT_NE(ferryman, nullptr);
        ASSERT_EQ(scr_request_dialogue(ferryman), 0);
        ASSERT_TRUE(game.wait_until(in_reply_loop, 500, "the first reply"));
        EXPECT_FALSE(gdialog_target_is_party_member());
        // Party changes are made on the engine side, while the reply loop is waiting, as a script
        // would make them in the middle of a talk.
        game.run_on_engine([&] { EXPECT_EQ(partyMemberAdd(ferryman), 0); });
        // The passes give the open screen time to notice the change before its answer is checked.
        game.poll(2);
        EXPECT_TRUE(gdialog_target_is_party_member());
        game.run_on_engine([&] { EXPECT_EQ(partyMemberRemove(ferryman), 0); });
        game.poll(2);
        EXPECT_FALSE(gdialog_target_is_party_member());

        // Removing the ferryman from the party does not end the talk, so the third option is still
        // needed to close it before he is destroyed.
        game.type('3');
        ASSERT_TRUE(game.wait_until([] { return !gdialogIsActive(); }, 500, "the end of the talk"));
        obj_destroy(ferryman, nullptr);
    });
    EXPECT_EQ(result, 0);
}

}  // namespace
