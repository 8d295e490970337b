// Inventory finders: hand and worn items by their marks or the open screen's
// slots, objects by id at any depth, and the screens' current critter.
#include "screens/inven.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/intface.h"
#include "platform/memory/memory.h"
#include "rules/stat.h"
#include "support/debug_capture.h"
#include "support/rules_world.h"
#include "world/proto.h"

namespace {

class InvenTest : public ::testing::Test {
  protected:
    void TearDown() override {
        for (Object* obj : made_) obj_free(obj);
        inven_dude = nullptr;
        inven_pid = -1;
        i_lhand = i_rhand = i_worn = nullptr;
    }
    Object* make(int id, int32_t flags = 0) {
        Object* obj = nullptr;
        EXPECT_EQ(obj_new_defaults(&obj), 0);
        obj->id = id;
        obj->flags = flags;
        return obj;
    }
    // Gives the holder the items (held objects are freed with it).
    Object* holder(int id, std::vector<Object*> items) {
        Object* obj = make(id);
        obj->inventory.items = static_cast<InventoryItem*>(
            internal_malloc(static_cast<int32_t>(sizeof(InventoryItem) * items.size())));
        obj->inventory.length = obj->inventory.capacity = static_cast<int32_t>(items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            obj->inventory.items[i] = InventoryItem{items[i], 1};
            items[i]->owner = obj;
        }
        return obj;
    }
    Object* keep(Object* obj) {
        made_.push_back(obj);
        return obj;
    }
    std::vector<Object*> made_;
};

TEST_F(InvenTest, HandsAndArmourByMarksAndSlots) {
    Object* sword = make(1, OBJECT_IN_RIGHT_HAND);
    Object* torch = make(2, OBJECT_IN_LEFT_HAND);
    Object* coat = make(3, OBJECT_WORN);
    Object* loose = make(4);
    Object* critter = keep(holder(10, {loose, sword, torch, coat}));
    EXPECT_EQ(inven_right_hand(critter), sword);
    EXPECT_EQ(inven_left_hand(critter), torch);
    EXPECT_EQ(inven_worn(critter), coat);
    EXPECT_EQ(inven_worn(nullptr), nullptr);

    // The open screen's slots answer for its critter only.
    Object* slot_item = keep(make(20));
    inven_dude = critter;
    i_rhand = slot_item;
    EXPECT_EQ(inven_right_hand(critter), slot_item);
    EXPECT_EQ(inven_left_hand(critter), torch);
    Object* other = keep(holder(11, {make(5, OBJECT_IN_RIGHT_HAND)}));
    EXPECT_NE(inven_right_hand(other), slot_item);
}

TEST_F(InvenTest, FindIdSearchesDepthFirst) {
    Object* deep = make(7);
    Object* bag = holder(6, {deep});
    Object* same_id_later = make(7);
    Object* box = keep(holder(5, {bag, same_id_later}));
    EXPECT_EQ(inven_find_id(box, 5), box);
    EXPECT_EQ(inven_find_id(box, 6), bag);
    EXPECT_EQ(inven_find_id(box, 7), deep);
    EXPECT_EQ(inven_find_id(box, 8), nullptr);
    EXPECT_EQ(inven_find_id(nullptr, 5), nullptr);
}

TEST_F(InvenTest, FindTypeWalksTheListWithItsCursor) {
    Object* first = make(1);
    Object* second = make(2);
    Object* box = keep(holder(3, {first, second}));
    int cursor = -1;
    EXPECT_EQ(inven_find_type(box, -1, &cursor), first);
    EXPECT_EQ(cursor, 0);
    EXPECT_EQ(inven_find_type(box, -1, &cursor), second);
    EXPECT_EQ(cursor, 1);
    EXPECT_EQ(inven_find_type(box, -1, &cursor), nullptr);
    EXPECT_EQ(inven_find_type(box, -1, &cursor), nullptr);
    // Without a cursor: the first of the kind; no item here is armour.
    EXPECT_EQ(inven_find_type(box, -1, nullptr), first);
    EXPECT_EQ(inven_find_type(box, 0, nullptr), nullptr);
    EXPECT_EQ(inven_find_type(nullptr, -1, nullptr), nullptr);
}

}  // namespace

// Wielding and unwielding on a critter of the rules world: marks, the look,
// the light item and armour protection.
namespace {

constexpr Pid kHeldRock = 0x50;  // misc item
constexpr Pid kLightItem = 205;  // misc item that lights its holder
constexpr Pid kVest = 0x51;      // armour of class 7
constexpr Pid kRifle = 0x52;     // weapon whose art no critter has

TEST(InvenWield, HandsLightAndArmour) {
    RulesWorld rules;
    ASSERT_TRUE(rules.ok());
    ASSERT_NE(rules.item_proto(kHeldRock, kItemMisc), nullptr);
    ASSERT_NE(rules.item_proto(kLightItem, kItemMisc), nullptr);
    Proto* vest = rules.item_proto(kVest, kItemArmor);
    ASSERT_NE(vest, nullptr);
    vest->item.data.armor.armor_class = 7;
    vest->item.data.armor.male_fid = -1;
    vest->item.data.armor.female_fid = -1;
    Proto* rifle = rules.item_proto(kRifle, kItemWeapon);
    ASSERT_NE(rifle, nullptr);
    rifle->item.data.weapon.animation_code = 9;

    Object* critter = rules.critter();
    Object* rock = rules.give(critter, kHeldRock);
    Object* gun = rules.give(critter, kRifle);
    DebugCapture log;
    EXPECT_EQ(inven_wield(critter, gun, 1, 0), -1);
    EXPECT_TRUE(log.contains("\ninven_wield failed!  ERROR ERROR ERROR!"));
    EXPECT_EQ(gun->flags & (OBJECT_IN_LEFT_HAND | OBJECT_IN_RIGHT_HAND), 0);

    EXPECT_EQ(inven_wield(critter, rock, 1, 0), 0);
    EXPECT_EQ(inven_right_hand(critter), rock);
    Object* other = rules.give(critter, kHeldRock);
    EXPECT_EQ(inven_wield(critter, other, 1, 0), 0);
    EXPECT_EQ(inven_right_hand(critter), other);
    EXPECT_EQ(rock->flags & (OBJECT_IN_LEFT_HAND | OBJECT_IN_RIGHT_HAND), 0);
    EXPECT_EQ(inven_unwield(critter, 1, 0), 0);
    EXPECT_EQ(inven_right_hand(critter), nullptr);

    // The light item lights its holder; replaced, the player's light goes
    // back to radius 4.
    Object* lamp = rules.give(obj_dude, kLightItem);
    lamp->light_radius = 6;
    lamp->light_intensity = 0x8000;
    const int hand = intface_get_current_hand() == 0 ? 0 : 1;
    EXPECT_EQ(inven_wield(obj_dude, lamp, hand, 0), 0);
    EXPECT_EQ(obj_dude->light_radius, 6);
    EXPECT_EQ(inven_wield(obj_dude, rules.give(obj_dude, kHeldRock), hand, 0), 0);
    EXPECT_EQ(obj_dude->light_radius, 4);
    EXPECT_EQ(obj_dude->light_intensity, 0x10000);

    // Armour on another critter moves its protection.
    const int ac = stat_value(critter, STAT_ARMOR_CLASS);
    Object* coat = rules.give(critter, kVest);
    EXPECT_EQ(inven_wield(critter, coat, 0, 0), 0);
    EXPECT_EQ(inven_worn(critter), coat);
    EXPECT_EQ(stat_value(critter, STAT_ARMOR_CLASS), ac + 7);
    inven_apply_armor_change(critter, coat, nullptr);
}

}  // namespace
