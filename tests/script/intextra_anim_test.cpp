// Game opcodes of animation and floating text: the one-shot animation, the
// steps of script-built sequences, combat, the death-animation choice and the
// floating-text colours.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/files/config.h"
#include "rules/combat.h"
#include "rules/critter.h"
#include "script/intextra.h"
#include "script/obj_ref.h"
#include "script/scripts.h"
#include "support/debug_capture.h"
#include "support/opcode_harness.h"
#include "world/anim.h"
#include "world/art.h"
#include "world/gconfig.h"
#include "world/map.h"
#include "world/object.h"
#include "writers/art_sample.h"
#include "writers/proto_writer.h"

namespace {

using namespace sasm;

// Each test runs opcodes on one real critter and reads back the animation sequence they
// registered, rather than waiting for it to play. The critter, the one-frame art and the script
// runner are rebuilt for each test, but map_elevation, combat_flags and the sequence table are
// globals, so SetUp and TearDown put them in order.
class AnimOpcodes : public ::testing::Test {
  protected:
    AnimOpcodes() : runner("case.int\n"), harness(runner) {}
    void SetUp() override {
        ASSERT_TRUE(runner.started());
        // One-frame files of the sample critter: falls, get-ups, lying and
        // two of the violent deaths (51 and 53; 52 is missing).
        for (int anim : {20, 21, 36, 37, 48, 49, 51, 53}) add_art(anim);
        ASSERT_EQ(obj_create(&critter, art_fid_make(kArtCritters, 0, 0, 0, 0), kSampleCritterPid), 0);
        critter->data.critter.results = 0;
        // Floating text shows only on the elevation in view.
        saved_elevation = map_elevation;
        map_elevation = critter->elevation;
        // steps_of searches the global sequence table, so each test has to begin with no sequence
        // registered.
        anim_stop();
    }
    void TearDown() override {
        // Steps store a raw Object pointer, so the sequences go before the critter they point to
        // is destroyed.
        anim_stop();
        // A failed ASSERT leaves a test before its own line that clears this flag; clearing it
        // here keeps combat from leaking into the next test.
        combat_flags &= ~COMBAT_RUNNING;
        obj_destroy(critter, nullptr);
        map_elevation = saved_elevation;
    }
    void add_art(int anim) {
        const char* path = art_path_for_fid(art_fid_make(kArtCritters, 0, anim, 0, 0));
        ASSERT_NE(path, nullptr);
        runner.world().write(path, art_sample_critter_anim(1, false, 10, 0x50));
    }
    // -1 leaves the preference unset (each fixture starts without it), so
    // those cases come first.
    void violence(int level) {
        // A level of -1 does not undo an earlier call: after violence(3), violence(-1) still runs
        // at 3.
        if (level >= 0) config_set_int(&game_config, "preferences", "violence_level", level);
    }
    // The steps of the sequence that holds the object's first step.
    std::vector<AnimStep> steps_of(Object* obj) {
        // Only the first step's object is compared, so a sequence that reaches the object in a
        // later step is not found. The lowest matching slot wins, and the steps are copied so that
        // callers can go on using them after anim_stop.
        for (int i = 0; i < kAnimSequenceMax; ++i) {
            const AnimSequence* s = anim_sequence(i);
            if (s == nullptr || s->count == 0 || s->steps[0].object != obj) continue;
            return std::vector<AnimStep>(s->steps, s->steps + s->count);
        }
        return {};
    }
    // For opcodes that must leave the program healthy: even a refused call that logs a message may
    // not set the error or blocked flag. Tests that expect a program error, or that need a script
    // record, call the harness directly.
    ScriptProgram* run(int32_t opcode, const std::vector<OpValue>& args) {
        ScriptProgram* p = harness.run(opcode, args, 0);
        EXPECT_NE(p, nullptr);
        if (p != nullptr) {
            EXPECT_EQ(p->flags & (kProgramError | kProgramBlocked), 0);
        }
        return p;
    }
    OpValue obj() { return I(scr_obj_ref(critter)); }

    // The harness is built from the runner, so the runner must be declared first: members are
    // constructed in this order and destroyed in reverse.
    ScriptRunner runner;
    OpcodeHarness harness;
    Object* critter = nullptr;
    int32_t saved_elevation = 0;
};

// Each row makes one 0x810C call and checks the step played, the optional set-fid step that fixes
// the final pose, and the critter's result bits.
TEST_F(AnimOpcodes, OneShotAnimations) {
    struct Case {
        const char* what;
        int violence;  // -1: unreadable
        int32_t anim;
        int32_t parameter;
        int32_t results_before;
        int played;         // the animation of the first step; -1 none
        int shown;          // the animation of the set-fid step; -1 none
        int32_t results_after;
    };
    // Falls 20 and 21 end on 48 and 49, while the reversed get-ups 36 and 37 end the other way
    // round, on 49 and 48. A fall or a stand clears DAM_KNOCKED_DOWN and a reversed get-up sets
    // it; other bits such as DAM_BLIND survive. A death that can't be shown becomes 20 and then
    // 48, as with 51 at violence 2.
    const Case cases[] = {
        {"unreadable violence counts as 3", -1, 53, 0, 0, 53, -1, 0},
        {"violent death shown at 3", 3, 51, 0, 0, 51, -1, 0},
        {"violent death at 2 falls back", 2, 51, 0, 0, 20, 48, 0},
        {"missing death art falls back", 3, 52, 0, 0, 20, 48, 0},
        {"fall keeps crippled bits", 3, 20, 0, DAM_CRIP_LEG_LEFT | DAM_KNOCKED_DOWN, 20, 48, DAM_CRIP_LEG_LEFT},
        {"second fall lies on 49", 3, 21, 0, 0, 21, 49, 0},
        {"get-up backwards lies on 49", 3, 36, 1, DAM_BLIND, 36, 49, DAM_BLIND | DAM_KNOCKED_DOWN},
        {"other get-up backwards lies on 48", 3, 37, 1, 0, 37, 48, DAM_KNOCKED_DOWN},
        {"stand", 3, 0, 0, DAM_KNOCKED_DOWN, 0, -1, 0},
    };
    for (const Case& c : cases) {
        // Without this, steps_of could return the sequence of an earlier row.
        anim_stop();
        violence(c.violence);
        critter->data.critter.results = c.results_before;
        run(0x810C, {obj(), I(c.anim), I(c.parameter)});
        std::vector<AnimStep> steps = steps_of(critter);
        // This must be an ASSERT, since the next lines index steps[0].
        ASSERT_FALSE(steps.empty()) << c.what;
        EXPECT_EQ(steps[0].anim, c.played) << c.what;
        EXPECT_EQ(steps[0].kind, c.parameter != 0 ? ANIM_KIND_ANIMATE_REVERSE : ANIM_KIND_ANIMATE) << c.what;
        if (c.shown >= 0) {
            ASSERT_EQ(steps.size(), 2u) << c.what;
            EXPECT_EQ(steps[1].kind, ANIM_KIND_SET_FID) << c.what;
            // Bits 16 to 23 of a fid hold the animation, so a fid made for animation 48 has 0x30
            // there.
            EXPECT_EQ((steps[1].fid >> 16) & 0xFF, c.shown) << c.what;
        } else {
            EXPECT_EQ(steps.size(), 1u) << c.what;
        }
        EXPECT_EQ(critter->data.critter.results, c.results_after) << c.what;
    }
    violence(3);
}

TEST_F(AnimOpcodes, RotationFrameAndRange) {
    // Starting from 1 shows that the 4 below comes from the opcode. Animation 1000 takes the
    // parameter as a rotation, and 6 and -1 are ignored, leaving 4.
    critter->rotation = 1;
    run(0x810C, {obj(), I(1000), I(4)});
    EXPECT_EQ(critter->rotation, 4);
    run(0x810C, {obj(), I(1000), I(6)});
    run(0x810C, {obj(), I(1000), I(-1)});
    EXPECT_EQ(critter->rotation, 4);
    run(0x810C, {obj(), I(1010), I(0)});
    EXPECT_EQ(critter->frame, 0);
    DebugCapture log;
    // The values fall on both sides of the special numbers 1000 and 1010 as well as below zero.
    // Each must log the message and register nothing, without stopping the program.
    for (int32_t anim : {65, 999, INT_MAX, -1}) {
        run(0x810C, {obj(), I(anim), I(0)});
        EXPECT_TRUE(log.contains("op_anim: anim out of range")) << anim;
        EXPECT_TRUE(steps_of(critter).empty()) << anim;
    }
    run(0x810C, {I(0), I(0), I(0)});
    EXPECT_TRUE(log.contains("op_anim: obj is NULL"));
}

TEST_F(AnimOpcodes, ScriptBuiltSequences) {
    const int32_t ref = scr_obj_ref(critter);
    // 0x810E with 1 opens a sequence and with 3 closes it; the opcodes between append to it. The
    // two 0x810E calls add no steps of their own, so three steps remain.
    harness.run_steps({{0x810E, {I(1), I(1)}, 0},
                       {0x810F, {I(ref), I(20), I(0)}, 0},
                       {0x8110, {I(ref), I(36), I(5)}, 0},
                       {0x813B, {I(ref), S("nosound"), I(0)}, 0},
                       {0x810E, {I(3), I(0)}, 0}});
    std::vector<AnimStep> steps = steps_of(critter);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].kind, ANIM_KIND_ANIMATE);
    EXPECT_EQ(steps[1].kind, ANIM_KIND_ANIMATE_REVERSE);
    // While the registered sequence holds the critter, both the engine call and opcode 0x80E7
    // report it as busy with -1.
    EXPECT_EQ(anim_busy(critter), -1);
    EXPECT_EQ(harness.result(harness.run(0x80E7, {I(ref)}, 1)), -1);
    // reg_anim_func 2 ends the object's sequence.
    harness.run(0x810E, {I(2), I(ref)}, 0);
    EXPECT_TRUE(steps_of(critter).empty());

    // In combat the steps are dropped but the sound step is added: a
    // sequence begun in combat and ended after it holds the sound step and
    // what was added later.
    combat_flags |= COMBAT_RUNNING;
    // The five animation and move opcodes add nothing while COMBAT_RUNNING is set. The sound step
    // carries the critter as its object, which is why steps_of can find this sequence later.
    harness.run_steps({{0x810E, {I(1), I(1)}, 0},
                       {0x810F, {I(ref), I(20), I(0)}, 0},
                       {0x8126, {I(ref), I(20)}, 0},
                       {0x8110, {I(ref), I(20), I(0)}, 0},
                       {0x8113, {I(ref), I(20105), I(0)}, 0},
                       {0x8114, {I(ref), I(20105), I(0)}, 0},
                       {0x813B, {I(ref), S("nosound"), I(0)}, 0}});
    // An open sequence outlives a program that ends normally, so the next run_steps call can add
    // to it and close it.
    EXPECT_NE(anim_building_index(), -1);
    combat_flags &= ~COMBAT_RUNNING;
    harness.run_steps({{0x810F, {I(ref), I(21), I(0)}, 0}, {0x810E, {I(3), I(0)}, 0}});
    steps = steps_of(critter);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].kind, ANIM_KIND_NOTHING);
    EXPECT_EQ(steps[1].anim, 21);
    anim_stop();

    // The burning critter's fall needs violence 2 or more.
    critter->pid = 0x100002F;
    violence(1);
    harness.run_steps({{0x810E, {I(1), I(1)}, 0},
                       {0x810F, {I(ref), I(20), I(0)}, 0},
                       {0x810F, {I(ref), I(21), I(0)}, 0},
                       {0x810E, {I(3), I(0)}, 0}});
    steps = steps_of(critter);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].anim, 21);
    critter->pid = kSampleCritterPid;
    violence(3);
}

TEST_F(AnimOpcodes, ASequenceLeftOpenByAnErrorIsAbandoned) {
    const int32_t ref = scr_obj_ref(critter);
    DebugCapture log;
    // The float in the delay position stops the program on an error while
    // its sequence is still being built.
    ScriptProgram* p = harness.run_steps({{0x810E, {I(1), I(1)}, 0}, {0x810F, {I(ref), I(20), F()}, 0}});
    ASSERT_NE(p, nullptr);
    EXPECT_NE(p->flags & kProgramError, 0);
    EXPECT_EQ(anim_building_index(), -1);
    EXPECT_TRUE(log.contains("animation sequence left open by an error"));
    // The next sequence can begin.
    run(0x810C, {obj(), I(0), I(0)});
    EXPECT_FALSE(steps_of(critter).empty());
}

TEST_F(AnimOpcodes, StandAndMove) {
    // A null object means the running script's own object.
    harness.run(0x80CC, {I(0)}, 0, true, [&](ScriptRecord* r) { r->self = scr_obj_ref(critter); });
    std::vector<AnimStep> steps = steps_of(critter);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].anim, 0);
    anim_stop();
    DebugCapture log;
    // With no script record there is no self to stand in for the null object, so the opcode only
    // logs.
    harness.run(0x80CC, {I(0)}, 0, false);
    EXPECT_TRUE(log.contains("op_animate_stand_obj: can't match program to sid"));
    combat_flags |= COMBAT_RUNNING;
    run(0x80CD, {obj()});
    EXPECT_TRUE(steps_of(critter).empty());
    combat_flags &= ~COMBAT_RUNNING;

    // Moves: only critters able to act, not to tiles below 0.
    critter->data.critter.results = DAM_KNOCKED_OUT;
    run(0x80CE, {obj(), I(20105), I(0)});
    EXPECT_TRUE(steps_of(critter).empty());
    critter->data.critter.results = 0;
    run(0x80CE, {obj(), I(-1), I(0)});
    EXPECT_TRUE(steps_of(critter).empty());
    harness.run(0x80CE, {obj(), I(20105), I(0)}, 0, false);
    EXPECT_TRUE(log.contains("op_animate_move_obj_to_tile: can't match program to sid"));
}

TEST_F(AnimOpcodes, DeathAnimationChoice) {
    struct Case {
        int violence;
        int anim;
        bool fall_back_only;
        int expected;
    };
    // A death that can be shown is returned as asked, even with the flag set, as 51 is at violence
    // 3. Otherwise the flag picks the fall: true gives 20 and false gives 21. SetUp writes no art
    // for 50 or 64, yet both come back unchanged.
    const Case cases[] = {
        {-1, 53, false, 53}, {3, 50, false, 50}, {3, 64, true, 64}, {3, 51, true, 51}, {3, 52, false, 21},
        {3, 52, true, 20},   {2, 51, false, 21}, {2, 53, true, 20},
    };
    for (const Case& c : cases) {
        violence(c.violence);
        EXPECT_EQ(intextra_pick_death_anim(critter, c.anim, c.fall_back_only), c.expected)
            << c.violence << " " << c.anim << " " << c.fall_back_only;
    }
    violence(2);
    // At violence 2, none of 51 to 63 may come back, whether or not its art exists.
    for (int anim = 51; anim <= 63; ++anim) {
        EXPECT_LT(intextra_pick_death_anim(critter, anim, false), 51);
    }
    violence(3);
}

TEST_F(AnimOpcodes, FloatingTextKinds) {
    struct Row {
        int kind;
        int font;
        int r, g, b;
    };
    // Kinds outside the known set, here 13 and -7, get the same font and colour as kind 0. Only -2
    // uses font 103.
    const Row rows[] = {
        {-2, 103, 31, 0, 0},  {0, 101, 31, 31, 11}, {1, 101, 10, 10, 10},  {2, 101, 31, 0, 0},
        {3, 101, 0, 31, 0},   {4, 101, 0, 0, 31},   {5, 101, 10, 10, 10},  {6, 101, 20, 20, 20},
        {7, 101, 31, 10, 10}, {8, 101, 31, 31, 11}, {9, 101, 31, 31, 31},  {10, 101, 10, 10, 10},
        {11, 101, 8, 8, 8},   {12, 101, 15, 15, 15}, {13, 101, 31, 31, 11}, {-7, 101, 31, 31, 11},
    };
    for (const Row& row : rows) {
        int font = 0;
        int32_t rgb = 0;
        intextra_float_style(row.kind, &font, &rgb);
        EXPECT_EQ(font, row.font) << row.kind;
        // Colours are packed with five bits a channel, red highest: 31, 31, 11 gives 31744 + 992 +
        // 11 = 32747.
        EXPECT_EQ(rgb, (row.r << 10) | (row.g << 5) | row.b) << row.kind;
    }
    // Kind -1 cycles 2..12, then 1 (the counter starts with the interpreter).
    intextra_anim_reset();
    std::vector<int> kinds;
    // Twelve calls cover one full cycle: eleven kinds from 2 to 12, then the wrap to 1.
    for (int n = 0; n < 12; ++n) {
        run(0x810A, {obj(), S("Hey"), I(-1)});
        kinds.push_back(intextra_float_last_kind());
    }
    EXPECT_EQ(kinds, (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1}));
    // A non-string text is no text (no error): the object's texts expire.
    run(0x810A, {obj(), I(5), I(2)});
    run(0x810A, {obj(), S(""), I(2)});
    DebugCapture log;
    run(0x810A, {I(0), S("Hey"), I(2)});
    EXPECT_TRUE(log.contains("op_float_msg: obj is NULL"));
}

}  // namespace
