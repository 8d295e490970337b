/*
 * Checks the seeded number generator, the range draws built on it, the queue of scripted dice, and
 * roll_check, which turns percentile dice into a result and a margin. The generator, the dice
 * queue and the game clock are shared by the whole process, so tests reseed, empty the queue or
 * restore the time. Scripted dice are used up before the generator is asked, which lets the
 * roll_check tables fix every outcome.
 */
#include "rules/roll.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

#include "support/debug_capture.h"
#include "script/scripts.h"
#include "support/dice_queue.h"

namespace {

// Reseeds from the clock when done, so no test leaves a known sequence behind.
class Rolls : public ::testing::Test {
  protected:
    void TearDown() override { roll_set_seed(-1); }

    // Reseeds on every call, so two calls with equal arguments give equal vectors; the comparisons
    // below depend on that.
    static std::vector<int> draws(int seed, int count, int lo, int hi) {
        roll_seed(seed);
        std::vector<int> out;
        for (int i = 0; i < count; i++) out.push_back(roll_range(lo, hi));
        return out;
    }
};

// Both lines start from seed 1 and so share the first raw draw: 1580723810 mod 100 is 10, and
// adding the low bound 1 gives the 11 that opens the list.
TEST_F(Rolls, SeedOneGivesTheKnownSequence) {
    roll_seed(1);
    EXPECT_EQ(roll_random(INT_MAX), 1580723810);
    EXPECT_EQ(draws(1, 6, 1, 100), (std::vector<int>{11, 50, 100, 17, 27, 70}));
}

TEST_F(Rolls, ShuffleTableHoldsTheUnshuffledSteps) {
    // Entry k holds step 40 - k; the first draw reads entry 5 (784558821 & 31),
    // the second the entry the first output names, and so on.
    std::minstd_rand0 reference(1);
    // Slot 0 is filler, so that an index equals the number of steps taken. Of the 80 steps, 40 go
    // into seeding and one more is used by each of the 40 draws.
    std::vector<int32_t> steps(1, 0);
    for (int i = 1; i <= 80; i++) steps.push_back(static_cast<int32_t>(reference()));
    ASSERT_EQ(steps[1], 16807);
    ASSERT_EQ(steps[2], 282475249);
    ASSERT_EQ(steps[3], 1622650073);
    ASSERT_EQ(steps[40], 784558821);

    int32_t table[32];
    // Entries 0 to 31 take steps 40 down to 9. Steps 1 to 8 are warm-up and never reach the table.
    for (int k = 0; k < 32; k++) table[k] = steps[40 - k];
    int32_t previous = table[0];
    roll_seed(1);
    for (int draw = 1; draw <= 40; draw++) {
        // The previous output picks the entry, and the entry is refilled only after it is read.
        // Draw 1 returns entry 5, which is step 35, and puts step 41 in its place.
        int index = previous & 31;
        int32_t expected = table[index];
        table[index] = steps[40 + draw];
        previous = expected;
        ASSERT_EQ(roll_random(INT_MAX), expected) << "draw " << draw;
    }
}

TEST_F(Rolls, ZeroAndNegativeSeedsActAsOne) {
    std::vector<int> one = draws(1, 20, 1, 1000);
    EXPECT_EQ(draws(0, 20, 1, 1000), one);
    EXPECT_EQ(draws(-5, 20, 1, 1000), one);
    // A different sequence for seed 2 shows that the matches above do not come from the seed being
    // ignored.
    EXPECT_NE(draws(2, 20, 1, 1000), one);
}

// Swapped bounds must give the very same draws, not just draws from the same range. The 500 draws
// use a fixed seed, so the check that all ten values appear cannot fail by chance.
TEST_F(Rolls, RangeBoundsInEitherOrder) {
    EXPECT_EQ(draws(7, 50, 1, 10), draws(7, 50, 10, 1));
    for (int v : draws(7, 50, 5, 5)) EXPECT_EQ(v, 5);
    bool seen[11] = {};
    for (int v : draws(7, 500, 10, 1)) {
        ASSERT_GE(v, 1);
        ASSERT_LE(v, 10);
        seen[v] = true;
    }
    for (int v = 1; v <= 10; v++) EXPECT_TRUE(seen[v]) << v;
}

// From INT_MIN to INT_MAX there are 2^32 values, a count that does not fit in an int, so the span
// needs wider or unsigned arithmetic.
TEST_F(Rolls, WideRangesStayInside) {
    struct Case {
        int a, b;
    } cases[] = {{INT_MIN, INT_MAX}, {INT_MAX, INT_MIN}, {INT_MIN, 0}, {-1, INT_MAX},
                 {INT_MAX - 1, INT_MAX}, {INT_MIN, INT_MIN + 1}};
    roll_seed(3);
    for (const Case& c : cases) {
        int lo = c.a < c.b ? c.a : c.b;
        int hi = c.a < c.b ? c.b : c.a;
        for (int i = 0; i < 200; i++) {
            int v = roll_range(c.a, c.b);
            ASSERT_GE(v, lo);
            ASSERT_LE(v, hi);
        }
    }
    // A full-width draw reaches both halves.
    bool negative = false, positive = false;
    for (int i = 0; i < 100; i++) (roll_range(INT_MIN, INT_MAX) < 0 ? negative : positive) = true;
    EXPECT_TRUE(negative && positive);
}

TEST_F(Rolls, NonPositiveBoundGivesZeroAndLogs) {
    DebugCapture log;
    EXPECT_EQ(roll_random(0), 0);
    EXPECT_EQ(roll_random(-7), 0);
    EXPECT_TRUE(log.contains("roll_random"));
}

TEST_F(Rolls, SelfTestLogsChiSquaredAndVerdict) {
    DebugCapture log;
    // The verdict depends on the sequence. With a clock seed, a test at the 0.05 level would
    // reject a good generator about once in twenty runs.
    roll_seed(1);
    roll_self_test();
    EXPECT_TRUE(log.contains("Chi squared is ")) << log.text();
    EXPECT_TRUE(log.contains(", P = 36.420000 at 0.05\n")) << log.text();
    EXPECT_TRUE(log.contains("Sequence is random, 95% confidence.\n")) << log.text();
}

TEST_F(Rolls, ScriptedDiceComeFirstInOrder) {
    DiceQueue dice;
    // The range die is queued with its bounds reversed and still matches roll_range(1, 10).
    dice.d100(42).range(10, 1, 3).raw(7, 6);
    EXPECT_EQ(roll_range(1, 100), 42);
    EXPECT_EQ(roll_range(1, 10), 3);
    EXPECT_EQ(roll_random(7), 6);
    EXPECT_EQ(dice.left(), 0);
}

// A die queued for bound 100 meets a request for bound 6. The result must still lie in 0 to 5, the
// request is written to the mismatch text, and the die is used up, so nothing is left to clear.
// Old mismatches are cleared first so that they cannot satisfy the search.
TEST_F(Rolls, ScriptedDieOfAnotherBoundIsRecorded) {
    roll_queue_clear_mismatches();
    roll_queue_push(100, 5);
    int v = roll_random(6);
    EXPECT_GE(v, 0);
    EXPECT_LT(v, 6);
    EXPECT_NE(std::string(roll_queue_mismatches()).find("roll_random(6)"), std::string::npos);
    roll_queue_clear_mismatches();
    EXPECT_EQ(roll_queue_clear(), 0);
}

}  // namespace

namespace {

// Sets game time for one test and puts the old time back.
class GameTimeAt {
  public:
    explicit GameTimeAt(int32_t ticks) : saved_(scr_time_ticks()) { scr_time_set(ticks); }
    ~GameTimeAt() { scr_time_set(saved_); }

  private:
    int32_t saved_;
};

// Results are 0 critical failure, 1 failure, 2 success and 3 critical success. The margin is
// chance minus the first die.
struct CheckCase {
    const char* what;
    int32_t time;
    int chance, bonus;
    std::vector<int> dice;  // percentile dice in draw order
    int result, margin;
};

TEST(RollCheck, PercentileTable) {
    // The last tick of the first day and the first tick of the second. Only from 864000 on is a
    // second die drawn for criticals.
    const int32_t day1 = 864000 - 1, day2 = 864000;
    // A second die at or below a tenth of the margin's size makes the result critical. Margin 35
    // gives 3, so 3 is critical and 4 is not; margin -100 gives 10; margin -9 gives 0, which no
    // die can reach. The bonus is added on successes only.
    const CheckCase cases[] = {
        {"first day: one draw, never critical", day1, 100, 0, {1}, 2, 99},
        {"first day: failure only", day1, 0, 0, {100}, 1, -100},
        {"first day: huge bonus changes nothing", day1, 50, 100, {50}, 2, 0},
        {"chance 0, die 100, second 10: critical failure", day2, 0, 0, {100, 10}, 0, -100},
        {"chance 0, die 100, second 11: failure", day2, 0, 0, {100, 11}, 1, -100},
        {"margin 35 allows criticals up to 3", day2, 60, 0, {25, 3}, 3, 35},
        {"margin 35, second 4: success", day2, 60, 0, {25, 4}, 2, 35},
        {"bonus 100 makes every success critical", day2, 1, 100, {1, 100}, 3, 0},
        {"bonus is not applied to failures", day2, 0, 100, {5, 100}, 1, -5},
        {"margin -9: no critical failure", day2, 1, 0, {10, 1}, 1, -9},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.what);
        GameTimeAt time(c.time);
        DiceQueue dice;
        for (int d : c.dice) dice.d100(d);
        // An odd starting value, so that a margin left unwritten shows up as a mismatch.
        int margin = 12345;
        EXPECT_EQ(roll_check(c.chance, c.bonus, &margin), c.result);
        EXPECT_EQ(margin, c.margin);
    }
}

// INT_MIN minus a die, and a tenth of the margin plus a bonus of INT_MAX, both leave the int
// range. The results must still be the two critical ones, and a null margin pointer is accepted.
TEST(RollCheck, ExtremeChancesAndNullMargin) {
    GameTimeAt time(864000 * 3);
    DiceQueue dice;
    dice.d100(50).d100(100).d100(50).d100(1);
    EXPECT_EQ(roll_check(INT_MIN, 0, nullptr), 0);
    int margin = 0;
    EXPECT_EQ(roll_check(INT_MAX, INT_MAX, &margin), 3);
    EXPECT_EQ(margin, INT_MAX - 50);
}

}  // namespace
