// Game opcodes of conversations, run through script procedures: replies and
// options by number or text, the intelligence tests, the barter modifier and
// the request for a conversation. The reply loop itself runs on the sample
// game (screens/gdialog_test.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game.h"
#include "rules/perk.h"
#include "rules/stat.h"
#include "screens/gdialog.h"
#include "script/intextra.h"
#include "script/obj_ref.h"
#include "script/scripts.h"
#include "support/debug_capture.h"
#include "support/opcode_harness.h"
#include "support/rules_world.h"
#include "world/art.h"
#include "world/object.h"
#include "writers/proto_writer.h"

namespace {

// The opcodes by number, so that the step lists below read like the script calls they make.
constexpr int32_t kGsayStart = 0x811C;
constexpr int32_t kGsayReply = 0x811E;
constexpr int32_t kGsayOption = 0x811F;
constexpr int32_t kGsayMessage = 0x8120;
constexpr int32_t kGiqOption = 0x8121;
constexpr int32_t kDialogueReaction = 0x80E0;
constexpr int32_t kGdialogBarter = 0x8129;
constexpr int32_t kSetBarterMod = 0x814E;
constexpr int32_t kGdialogRequest = 0x80F9;
constexpr int32_t kStartGdialog = 0x80DE;

// A test writes its script as a list of steps, runs them as one program and then reads the
// conversation through gdialog_view and its companions. That state stays after a program ends,
// which lets a second program build on the first and makes the reset in TearDown necessary.
class DialogOpcodes : public ::testing::Test {
  protected:
    DialogOpcodes() : runner("case.int\n"), harness(runner) {}
    void SetUp() override {
        ASSERT_TRUE(runner.started());
        stat_reset();
        perk_reset();
        RulesWorld::reset_block(obj_dude, 5);
    }
    void TearDown() override {
        // The conversation is reset before the objects go, because its talk target may be one of
        // them.
        gdialog_reset_for_tests();
        for (Object* obj : made) obj_destroy(obj, nullptr);
        stat_reset();
        perk_reset();
        if (game_get_mode() != kGameModeNormal) {
            // A requested mode does not count as entered until it is committed, so going back to
            // normal takes both calls.
            game_request_mode(kGameModeNormal);
            game_commit_mode();
        }
    }
    ScriptProgram* run(const std::vector<OpStep>& steps) {
        ScriptProgram* p = harness.run_steps(steps);
        // Unlike a missing program, an error flag is no failure here: the bad argument test
        // expects it and checks the flags itself.
        EXPECT_NE(p, nullptr);
        return p;
    }
    Object* make(int32_t pid) {
        Object* obj = nullptr;
        if (obj_create(&obj, art_fid_make(kArtCritters, 0, 0, 0, 0), pid) == -1) return nullptr;
        made.push_back(obj);
        return obj;
    }

    ScriptRunner runner;
    OpcodeHarness harness;
    std::vector<Object*> made;
};

TEST_F(DialogOpcodes, RepliesAndOptionsTakeMessageNumbersOrTexts) {
    // An option takes a list, a message number or a text, a procedure and a reaction. When a text
    // is given the list number 3 is dropped, and the entry is marked as inline instead.
    run({{kGsayStart, {}, 0},
         {kGsayReply, {I(3), S("Mind the rope.")}, 0},
         {kGsayOption, {I(3), I(101), I(2), I(49)}, 0},
         {kGsayOption, {I(3), S("Goodbye."), I(0), I(51)}, 0}});
    GdialogView view = gdialog_view();
    EXPECT_EQ(view.reply_list, kGdialogListInline);
    EXPECT_STREQ(view.reply_text, "Mind the rope.");
    ASSERT_EQ(view.option_count, 2);
    EXPECT_EQ(view.options[0].list, 3);
    EXPECT_EQ(view.options[0].number, 101);
    EXPECT_EQ(view.options[0].procedure, 2);
    EXPECT_EQ(view.options[0].reaction, 49);
    EXPECT_EQ(view.options[1].list, kGdialogListInline);
    // A text option gets the byte \x95 and a space in front of it. The space also ends the hex
    // escape in the literal, which would otherwise take in further hex digits.
    EXPECT_STREQ(view.options[1].text, "\x95 Goodbye.");
    EXPECT_EQ(view.options[1].reaction, 51);
    // A message reply drops the options.
    run({{kGsayReply, {I(3), I(100)}, 0}});
    view = gdialog_view();
    EXPECT_EQ(view.reply_list, 3);
    EXPECT_EQ(view.reply_number, 100);
    EXPECT_EQ(view.option_count, 0);
    // The review count stands at 2 after the two replies, so it carries over from the first
    // program to the second although the options are gone.
    EXPECT_EQ(view.review_count, 2);
}

// A positive number is the least intelligence that sees the option, a negative one the greatest,
// and a Smooth Talker rank adds 1 to the player's side. With 5 and intelligence 4 the option is
// hidden, but 4 + 1 shows it. With -3 and intelligence 3 the rank works against the player: 4 is
// more than 3, so it is hidden. Zero shows the option to all the intelligences tried.
TEST_F(DialogOpcodes, IqOptionsFollowIntelligenceAndSmoothTalker) {
    struct Case {
        int iq, intelligence, smooth_talker;
        bool shown;
    };
    const Case cases[] = {
        {4, 4, 0, true},   {5, 4, 0, false}, {5, 4, 1, true},  {-4, 4, 0, true},
        {-4, 5, 0, false}, {-4, 3, 1, true}, {-3, 3, 1, false}, {0, 1, 0, true},
        {0, 10, 0, true},
    };
    for (const Case& c : cases) {
        // Without this the rank given in an earlier case would still count in the next one.
        perk_reset();
        ASSERT_EQ(stat_base_assign(obj_dude, STAT_INTELLIGENCE, c.intelligence), 0);
        if (c.smooth_talker != 0) {
            ASSERT_EQ(perk_add_force(obj_dude, 49), 0);
        }
        // Starting with gsay_start drops the option of the case before, so the count is 0 or 1 for
        // this case alone.
        run({{kGsayStart, {}, 0}, {kGiqOption, {I(c.iq), I(3), I(100), I(0), I(50)}, 0}});
        EXPECT_EQ(gdialog_view().option_count, c.shown ? 1 : 0)
            << "iq " << c.iq << ", intelligence " << c.intelligence << " + " << c.smooth_talker;
    }
}

// A value of the wrong type must end the program with the error flag and a message. The number in
// the message counts from the last argument: a bad list, the first of the two for gsay_reply, is
// reported as arg 1 and a bad message as arg 0.
TEST_F(DialogOpcodes, BadArgumentsStopTheProgram) {
    struct Case {
        std::vector<OpStep> steps;
        const char* text;
    };
    const Case cases[] = {
        {{{kGsayReply, {S("three"), I(100)}, 0}}, "invalid arg 1 to gsay_reply"},
        {{{kGsayReply, {I(3), F()}, 0}}, "invalid arg 0 to gsay_reply"},
        {{{kGsayOption, {I(3), I(100), S("proc"), I(50)}, 0}}, "to gsay_option"},
        {{{kGiqOption, {S("4"), I(3), I(100), I(0), I(50)}, 0}}, "to giq_option"},
        {{{kGsayMessage, {I(3), F(), I(0)}, 0}}, "to gsay_message"},
        {{{kDialogueReaction, {S("good")}, 0}}, "invalid arg to dialogue_reaction"},
        {{{kGdialogBarter, {S("10")}, 0}}, "invalid arg to gdialog_barter"},
        {{{kSetBarterMod, {F()}, 0}}, "invalid arg to gdialog_set_barter_mod"},
        {{{kStartGdialog, {I(0), I(0), I(4), S("head"), I(-1)}, 0}}, "to start_gdialog"},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so that the message found belongs to this program.
        DebugCapture log;
        ScriptProgram* p = run(c.steps);
        ASSERT_NE(p, nullptr);
        EXPECT_NE(p->flags & kProgramError, 0) << c.text;
        EXPECT_TRUE(log.contains(c.text)) << c.text << ": " << log.text();
        // The option opcodes must fail before they add anything.
        EXPECT_EQ(gdialog_view().option_count, 0) << c.text;
    }
}

// The modifier can be set with no conversation open, but a request to barter is refused. The
// refused request must leave no trace: its 10 does not replace the -25, and neither the screen nor
// the pending request changes.
TEST_F(DialogOpcodes, BarterModifierAndBarterOutsideAConversation) {
    DebugCapture log;
    run({{kSetBarterMod, {I(-25)}, 0}});
    EXPECT_EQ(gdialog_barter_modifier(), -25);
    // No conversation runs: the barter request is refused.
    run({{kGdialogBarter, {I(10)}, 0}});
    EXPECT_TRUE(log.contains("\nScript Error: gdialog_barter: failed"));
    EXPECT_EQ(gdialog_barter_modifier(), -25);
    EXPECT_EQ(gdialog_screen_mode(), kGdModeClosed);
    EXPECT_EQ(gdialog_pending_request(), kGdRequestNone);
}

TEST_F(DialogOpcodes, AConversationIsRequestedWithTheScriptsOwnObject) {
    Object* ferryman = make(kSampleCritterPid);
    ASSERT_NE(ferryman, nullptr);
    // Without a record nothing is asked.
    harness.run(kGdialogRequest, {}, 0, false);
    EXPECT_EQ(game_get_mode(), kGameModeNormal);
    EXPECT_EQ(gdialog_talk_target(), nullptr);
    harness.run(kGdialogRequest, {}, 0, true,
                [&](ScriptRecord* r) { r->self = scr_obj_ref(ferryman); });
    EXPECT_EQ(game_get_mode(), kGameModeDialogueRequested);
    // The target is the record's self; the opcode takes no arguments that could name it.
    EXPECT_EQ(gdialog_talk_target(), ferryman);
    // While a conversation runs another one is refused.
    game_commit_mode();
    // Cleared so that a second request that got through would show itself by setting the ferryman
    // again.
    gdialog_set_talk_target(nullptr);
    harness.run(kGdialogRequest, {}, 0, true,
                [&](ScriptRecord* r) { r->self = scr_obj_ref(ferryman); });
    EXPECT_EQ(game_get_mode(), kGameModeDialogue);
    EXPECT_EQ(gdialog_talk_target(), nullptr);
}

// The ferryman is given as an argument, yet that is not enough: the program has no record, so
// start_gdialog reports it and returns before it opens the screen or sets a target.
TEST_F(DialogOpcodes, AConversationWithoutTheScriptsOwnObjectNeverOpens) {
    Object* ferryman = make(kSampleCritterPid);
    ASSERT_NE(ferryman, nullptr);
    DebugCapture log;
    harness.run(kStartGdialog, {I(0), I(scr_obj_ref(ferryman)), I(4), I(-1), I(-1)}, 0, false);
    EXPECT_TRUE(log.contains("op_start_gdialog: can't match program to sid"));
    EXPECT_EQ(gdialog_screen_mode(), kGdModeClosed);
    EXPECT_EQ(gdialog_talk_target(), nullptr);
}

}  // namespace
