/*
 * Draws random numbers from a multiplicative generator whose outputs are shuffled through a
 * 32-entry table. Draws go through roll_random, which takes a queued die first, falls back to the
 * generator, and then tells the observer. roll_range and roll_check build on it, so scripted dice
 * reach them as well. roll_seed has to fill the table before the first draw; roll_init does so and
 * then spends draws on the self-test.
 */
#include "rules/roll.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>

#include "platform/memory/debug.h"
#include "script/scripts.h"

namespace {

constexpr int32_t kModulus = 2147483647;  // 2^31 - 1
constexpr int32_t kMultiplier = 16807;
constexpr int32_t kQuotient = 127773;     // kModulus / kMultiplier
constexpr int kTableSize = 32;
constexpr int kWarmUpSteps = 8;
constexpr int32_t kTicksPerDay = 864000;

int32_t g_state = 1;
int32_t g_table[kTableSize];
// The last output; its low five bits choose the table slot of the next draw.
int32_t g_previous = 0;

struct QueuedDie {
    int bound;
    int value;
};
std::deque<QueuedDie> g_queue;
std::string g_mismatches;
RollObserver g_observer = nullptr;

// One multiplicative step, in wrapping 32-bit arithmetic as Schrage's
// factorisation allows: 16807 x (s mod 127773) - 2836 x (s / 127773).
int32_t lcg_step(int32_t s) {
    int32_t hi = s / kQuotient;
    // Unsigned, because signed overflow is undefined. For s = 127773, hi is 1 and the difference
    // is 2147480811 - 2147483647 = -2836; adding the modulus below gives 2147480811.
    uint32_t product = static_cast<uint32_t>(kMultiplier) * static_cast<uint32_t>(s) -
                       static_cast<uint32_t>(hi) * static_cast<uint32_t>(kModulus);
    int32_t next = static_cast<int32_t>(product);
    if (next < 0) next += kModulus;
    return next;
}

int32_t generator_next() {
    g_state = lcg_step(g_state);
    int index = g_previous & (kTableSize - 1);
    // The old entry goes out and the new state takes its place, so states do not come out in the
    // order they were made.
    int32_t output = g_table[index];
    g_table[index] = g_state;
    g_previous = output;
    return output;
}

int fresh_seed() {
    unsigned high = static_cast<unsigned>(std::rand());
    unsigned low = static_cast<unsigned>(std::rand());
    // The mask clears the sign bit, so the result cannot be the -1 that asks for a fresh seed.
    return static_cast<int>(((high << 16) + low) & 0x7FFFFFFFu);
}

bool take_queued(int n, int* out) {
    if (g_queue.empty()) return false;
    QueuedDie die = g_queue.front();
    g_queue.pop_front();
    // The die is already off the queue here, so a mismatched one is used up and cannot block those
    // behind it.
    if (die.bound != n || die.value < 0 || die.value >= n) {
        g_mismatches += "roll_random(" + std::to_string(n) + ") met queued value " +
                        std::to_string(die.value) + " for bound " + std::to_string(die.bound) +
                        "\n";
        return false;
    }
    *out = die.value;
    return true;
}

}  // namespace

void roll_init() {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::srand(static_cast<unsigned>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count()));
    roll_seed(fresh_seed());
    roll_self_test();
}

void roll_reset() {}

void roll_exit() {}

void roll_set_seed(int seed) {
    if (seed == -1) seed = fresh_seed();
    roll_seed(seed);
}

void roll_seed(int seed) {
    // The step maps 0 to 0, so a zero state would never change again.
    int32_t s = seed > 0 ? seed : 1;
    // Forty steps: the first eight only warm up, the rest fill the table from slot 31 down to 0.
    for (int k = kTableSize + kWarmUpSteps - 1; k >= 0; k--) {
        s = lcg_step(s);
        if (k < kTableSize) g_table[k] = s;
    }
    g_state = s;
    g_previous = g_table[0];
}

int roll_random(int n) {
    if (n <= 0) {
        debug_printf("\nroll_random: bound %d is not positive\n", n);
        return 0;
    }
    int value;
    if (!take_queued(n, &value)) value = generator_next() % n;
    if (g_observer != nullptr) g_observer(n, value);
    return value;
}

int roll_range(int a, int b) {
    int lo = a < b ? a : b;
    int hi = a < b ? b : a;
    // 64 bits, since INT_MIN to INT_MAX spans 2^32 values.
    int64_t span = static_cast<int64_t>(hi) - lo + 1;
    int64_t r;
    if (span <= INT32_MAX) {
        r = lo + static_cast<int64_t>(roll_random(static_cast<int>(span)));
    } else {
        // Wider than one draw can cover: two draws make 62 random bits.
        uint64_t bits = (static_cast<uint64_t>(roll_random(1 << 30)) << 31) |
                        static_cast<uint64_t>(roll_random(INT32_MAX));
        r = lo + static_cast<int64_t>(bits % static_cast<uint64_t>(span));
    }
    if (r < lo || r > hi) {
        debug_printf("Random number %d is not in range %d to %d", static_cast<int>(r), a, b);
        return a;
    }
    return static_cast<int>(r);
}

int roll_check(int chance, int critical_bonus, int* margin) {
    int die = roll_range(1, 100);
    // 64 bits: a script may pass any chance or bonus.
    int64_t d = static_cast<int64_t>(chance) - die;
    bool criticals = scr_time_ticks() >= kTicksPerDay;
    int result;
    if (d < 0) {
        result = ROLL_FAILURE;
        // Each full ten points of shortfall adds one percent: chance 60 against die 95 gives d =
        // -35, so a second draw of 1 to 3 is critical.
        if (criticals && roll_range(1, 100) <= (-d) / 10) result = ROLL_CRITICAL_FAILURE;
    } else {
        result = ROLL_SUCCESS;
        if (criticals && roll_range(1, 100) <= d / 10 + critical_bonus) {
            result = ROLL_CRITICAL_SUCCESS;
        }
    }
    // Only the low end can leave the int range, since the die is at least 1.
    if (margin != nullptr) *margin = static_cast<int>(d < INT32_MIN ? INT32_MIN : d);
    return result;
}

void roll_self_test() {
    constexpr int kBuckets = 25;
    constexpr int kDraws = 100000;
    constexpr double kExpected = static_cast<double>(kDraws) / kBuckets;
    constexpr double kThreshold = 36.42;  // chi-squared, 24 degrees of freedom, 95%
    int counts[kBuckets] = {};
    // These draws take queued dice and reach the observer too; the expected count is 4000 a
    // bucket.
    for (int i = 0; i < kDraws; i++) {
        int v = roll_random(kBuckets) + 1;
        if (v < 1 || v > kBuckets) {
            debug_printf("Random number %d is not in range %d to %d", v, 1, kBuckets);
            v = 1;
        }
        counts[v - 1]++;
    }
    double chi = 0.0;
    for (int count : counts) chi += (count - kExpected) * (count - kExpected) / kExpected;
    debug_printf("Chi squared is %f, P = %f at 0.05\n", chi, kThreshold);
    if (chi < kThreshold) {
        debug_printf("Sequence is random, 95%% confidence.\n");
    } else {
        debug_printf("Warning! Sequence is not random, 95%% confidence.\n");
    }
}

void roll_set_observer(RollObserver observer) { g_observer = observer; }

void roll_queue_push(int bound, int value) { g_queue.push_back(QueuedDie{bound, value}); }

int roll_queue_clear() {
    int left = static_cast<int>(g_queue.size());
    g_queue.clear();
    return left;
}

int roll_queue_size() { return static_cast<int>(g_queue.size()); }

// The pointer holds only until the mismatch text next changes.
const char* roll_queue_mismatches() { return g_mismatches.c_str(); }

void roll_queue_clear_mismatches() { g_mismatches.clear(); }
