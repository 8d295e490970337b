// Map variables and script local variables of the running map.
#include "world/map.h"

#include <gtest/gtest.h>

#include "support/debug_capture.h"

namespace {

// Checks the bounds and the resizing of two global arrays, the map variables and the script local
// variables. Both outlive a test, so each test holds a MapVars guard whose destructor frees them
// and the next one starts with none.
struct MapVars {
    ~MapVars() { map_free_vars(); }
};

TEST(MapVars, OutOfRangeLogsAndChangesNothing) {
    MapVars guard;
    DebugCapture log;
    ASSERT_EQ(map_vars_alloc(3), 0);
    EXPECT_EQ(map_var_set(2, 7), 0);
    EXPECT_EQ(map_var_get(2), 7);
    // A failed read also returns 0, so the log is what tells it from a variable holding 0.
    EXPECT_EQ(map_var_get(3), 0);
    EXPECT_TRUE(log.contains("ERROR: attempt to reference map var out of range: 3"));
    EXPECT_EQ(map_var_set(-1, 1), -1);
    EXPECT_EQ(map_local_var_get(0), 0);
    EXPECT_TRUE(log.contains("ERROR: attempt to reference local var out of range: 0"));
    EXPECT_EQ(map_local_var_set(0, 1), -1);
}

TEST(MapVars, LocalVariablesGrowZeroedAndShrinkFromTheMiddle) {
    MapVars guard;
    EXPECT_EQ(map_add_local_vars(2), 0);
    // The result is the index of the first new variable.
    EXPECT_EQ(map_add_local_vars(3), 2);
    EXPECT_EQ(map_add_local_vars(-1), -1);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(map_local_var_get(i), 0);
        map_local_var_set(i, 10 + i);
    }
    // Removes two from index 1: 10, 11, 12, 13, 14 becomes 10, 13, 14.
    EXPECT_EQ(map_remove_local_vars(1, 2), 0);
    ASSERT_EQ(map_local_var_count(), 3);
    EXPECT_EQ(map_local_var_get(0), 10);
    EXPECT_EQ(map_local_var_get(1), 13);
    EXPECT_EQ(map_local_var_get(2), 14);
    // Ranges outside the array change nothing.
    EXPECT_EQ(map_remove_local_vars(2, 2), -1);
    EXPECT_EQ(map_remove_local_vars(-1, 1), -1);
    EXPECT_EQ(map_remove_local_vars(0, INT32_MAX), -1);
    EXPECT_EQ(map_local_var_count(), 3);
    EXPECT_EQ(map_remove_local_vars(0, 3), 0);
    EXPECT_EQ(map_local_var_count(), 0);
}

}  // namespace
