// Combat: finding a combatant by combat id.
#include "rules/combat.h"

#include <gtest/gtest.h>

#include "world/object.h"

namespace {

TEST(Combat, FindCombatId) {
    Object a{}, b{}, c{};
    a.cid = 4;
    b.cid = 3;
    c.cid = 3;
    Object* list[] = {&a, &b, &c};
    EXPECT_EQ(combat_find_combat_id(0, 3, list, 3), 1);
    EXPECT_EQ(combat_find_combat_id(2, 3, list, 3), 2);
    EXPECT_EQ(combat_find_combat_id(0, 9, list, 3), 3);
    EXPECT_EQ(combat_find_combat_id(3, 4, list, 3), 3);
    EXPECT_EQ(combat_find_combat_id(0, 4, nullptr, 0), 0);
}

}  // namespace
