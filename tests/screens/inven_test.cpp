// Inventory finders: hand and worn items by their marks or the open screen's
// slots, objects by id at any depth, and the screens' current critter.
#include "screens/inven.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/memory/memory.h"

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

}  // namespace
