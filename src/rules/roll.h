// Random numbers and rolls: one shuffled minimal-standard generator for every
// chance of the game, its range draw and the percentile roll.
#pragma once

// Result of a percentile roll.
enum RollResult {
    ROLL_CRITICAL_FAILURE = 0,
    ROLL_FAILURE = 1,
    ROLL_SUCCESS = 2,
    ROLL_CRITICAL_SUCCESS = 3,
};

// Start-up: seeds from the clock and runs the self-test (log only).
void roll_init();
void roll_reset();
void roll_exit();
// -1 picks a fresh seed from the runtime's generator.
void roll_set_seed(int seed);
// Seeds the generator; 0 and negative seeds act as 1.
void roll_seed(int seed);
// One generator step: 0..n-1. n <= 0 is logged and gives 0.
int roll_random(int n);
// A value between a and b inclusive; the bounds may come in either order.
int roll_range(int a, int b);
// The percentile roll of a chance (a RollResult); margin (may be null) gets
// chance - die. Criticals need a second draw and only happen from day 2 on.
int roll_check(int chance, int critical_bonus, int* margin);
// The generator's distribution test; its results go to the debug log.
void roll_self_test();

// Test seam: told of every value roll_random gives (its bound and the value,
// from the generator or the dice queue); null for none.
using RollObserver = void (*)(int bound, int value);
void roll_set_observer(RollObserver observer);

// Scripted dice for tests: while the queue holds values, roll_random takes the
// next one instead of stepping the generator. Each value names the bound it
// expects; a different bound, or a value outside 0..bound-1, is recorded as a
// mismatch and the generator is used instead.
void roll_queue_push(int bound, int value);
// Empties the queue; returns how many values were left in it.
int roll_queue_clear();
int roll_queue_size();
// Mismatches recorded since the last clear (texts joined by newlines).
const char* roll_queue_mismatches();
void roll_queue_clear_mismatches();
