// Posting a map change.
#include <gtest/gtest.h>

#include "game/main.h"
#include "rules/combat.h"
#include "world/map.h"

namespace {

struct TransitionReset {
    int32_t flags = combat_flags;
    ~TransitionReset() {
        *map_pending_transition() = MapTransition{0, 0, 0, 0};
        combat_flags = flags;
        QuitRequest = 0;
    }
};

TEST(MapTransition, RequestCopiesAndEndsCombat) {
    TransitionReset reset;
    EXPECT_EQ(map_request_transition(nullptr), -1);
    MapTransition t{5, 1, 20100, 3};
    ASSERT_EQ(map_request_transition(&t), 0);
    EXPECT_EQ(map_pending_transition()->map, 5);
    EXPECT_EQ(map_pending_transition()->tile, 20100);
    EXPECT_EQ(QuitRequest, 0);

    t.map = 0;
    combat_flags |= COMBAT_RUNNING;
    ASSERT_EQ(map_request_transition(&t), 0);
    EXPECT_EQ(map_pending_transition()->map, -2);
    EXPECT_EQ(QuitRequest, 1);
}

}  // namespace
