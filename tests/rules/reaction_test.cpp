// Reaction values and the three reaction levels.
#include "rules/reaction.h"

#include <gtest/gtest.h>

#include "world/object.h"

namespace {

// Level 1 runs from -9 to 10 inclusive, so it is not symmetric: -10 is level 0 but 10 is still
// level 1.
TEST(Reaction, LevelsChangeBetweenMinusTenAndMinusNineAndBetweenTenAndEleven) {
    struct Case {
        int value;
        int level;
    };
    const Case cases[] = {
        {-1000, 0}, {-11, 0}, {-10, 0}, {-9, 1}, {-1, 1}, {0, 1}, {10, 1}, {11, 2}, {1000, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(reaction_level_of(c.value), c.level) << "value " << c.value;
}

// Setting returns 0 even when there is no script to hold the value, so 0 does not prove that
// anything was stored. The -1 read back falls inside -9 to 10, hence level 1.
TEST(Reaction, NoCritterOrNoScriptReadsMinusOneWhichIsNeutralAndWritesNothing) {
    EXPECT_EQ(reaction_get_value(nullptr), -1);
    Object critter{};
    critter.sid = -1;
    EXPECT_EQ(reaction_get_value(&critter), -1);
    EXPECT_EQ(reaction_level_of(reaction_get_value(&critter)), 1);
    EXPECT_EQ(reaction_set_value(&critter, 20), 0);
    EXPECT_EQ(reaction_set_value(nullptr, 20), 0);
    EXPECT_EQ(reaction_get_value(&critter), -1);
}

}  // namespace
