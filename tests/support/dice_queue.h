// Scripted dice: values handed to roll_random in order while the fixture
// lives. A die drawn with another bound, or left over at the end, fails the
// running test. Header-only: the fixture library links no test framework.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "rules/roll.h"

class DiceQueue {
public:
    DiceQueue() {
        roll_queue_clear();
        roll_queue_clear_mismatches();
    }
    ~DiceQueue() {
        int left = roll_queue_clear();
        std::string mismatches = roll_queue_mismatches();
        roll_queue_clear_mismatches();
        if (left != 0) ADD_FAILURE() << left << " scripted dice were never drawn";
        if (!mismatches.empty()) {
            ADD_FAILURE() << "scripted dice drawn with another bound:\n" << mismatches;
        }
    }
    DiceQueue(const DiceQueue&) = delete;
    DiceQueue& operator=(const DiceQueue&) = delete;

    // The next roll_range(lo, hi) (bounds in either order) gives value.
    DiceQueue& range(int lo, int hi, int value) {
        if (lo > hi) std::swap(lo, hi);
        roll_queue_push(hi - lo + 1, value - lo);
        return *this;
    }
    // The next roll_random(bound) gives value.
    DiceQueue& raw(int bound, int value) {
        roll_queue_push(bound, value);
        return *this;
    }
    // A percentile die: roll_range(1, 100) gives value.
    DiceQueue& d100(int value) { return range(1, 100, value); }
    int left() const { return roll_queue_size(); }
};
