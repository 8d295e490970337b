/*
 * Sets pairs of traits on the player and checks the modifiers they add to stats and skills, then
 * the pair itself and the text and picture lookups; the chosen pair is shared state, so each
 * trait_set_pair call replaces what the checks before it relied on.
 */
#include "rules/trait.h"

#include <gtest/gtest.h>

#include "rules/skill.h"
#include "rules/stat.h"
#include "support/rules_world.h"
#include "world/object.h"

namespace {

TEST(Traits, StatAndSkillModifiers) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    // -1 marks an empty slot, so this holds only while a slot is free.
    EXPECT_TRUE(trait_is_chosen(-1));
    trait_set_pair(0, 15);
    EXPECT_FALSE(trait_is_chosen(-1));
    // Traits 0 and 15: healing rate +2, primaries +1, resistances 31/32 twice their base.
    EXPECT_EQ(trait_stat_mod(14), 2);
    for (int stat = 0; stat < 7; stat++) EXPECT_EQ(trait_stat_mod(stat), 1) << stat;
    EXPECT_EQ(trait_stat_mod(31), stat_base_stored(obj_dude, 31));
    EXPECT_EQ(stat_value(obj_dude, 31), 2 * stat_base_stored(obj_dude, 31));
    EXPECT_EQ(trait_skill_mod(0), -10);

    trait_set_pair(10, 15);
    EXPECT_EQ(trait_skill_mod(0), -20);
    EXPECT_EQ(trait_skill_mod(6), 5);
    EXPECT_EQ(trait_skill_mod(8), -10);

    // Trait 5 loses armour class from agility; trait 2 costs carry weight.
    trait_set_pair(5, 2);
    EXPECT_EQ(trait_stat_mod(9), -stat_base_stored(obj_dude, 9));
    // The modifier cancels the stored base exactly, even though the same pair raises agility by 1.
    EXPECT_EQ(stat_value(obj_dude, 9), 0);
    EXPECT_EQ(trait_stat_mod(12), -50);
    EXPECT_EQ(trait_stat_mod(13), 5);
    EXPECT_EQ(trait_stat_mod(5), 1);

    int first = 0, second = 0;
    trait_get_pair(&first, &second);
    EXPECT_EQ(first, 5);
    EXPECT_EQ(second, 2);
    trait_reset();
    EXPECT_TRUE(trait_is_chosen(-1));
}

TEST(Traits, TextsAndPictures) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    EXPECT_STREQ(trait_name_str(15), "All-Rounder");
    // Traits end at 15. Past that, texts are null but the picture number is 0.
    EXPECT_EQ(trait_name_str(16), nullptr);
    EXPECT_EQ(trait_desc_str(-1), nullptr);
    EXPECT_EQ(trait_image_num(13), 94);
    EXPECT_EQ(trait_image_num(16), 0);
}

}  // namespace
