// Object actions: looking, picking up, dropping, taking out of an inventory,
// destroying, placing near a hex and paying action points.
#include "world/object_action.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/memory/memory.h"
#include "rules/combat.h"
#include "rules/item.h"
#include "screens/inven.h"
#include "support/dice_queue.h"
#include "support/rules_world.h"
#include "support/script_runner.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/proto.h"
#include "world/queue.h"
#include "world/tile.h"
#include "writers/proto_writer.h"

namespace {

using namespace sasm;

int hex(int row, int column) { return row * kTileGridWidth + column; }

std::vector<std::string> g_lines;
int capture(const char* text) {
    g_lines.emplace_back(text);
    return 0;
}

class ObjectActionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(world_.ok());
        g_lines.clear();
        saved_combat_ = combat_flags;
        queue_init();
    }
    void TearDown() override {
        queue_clear();
        combat_flags = saved_combat_;
        g_lines.clear();
    }
    Object* critter(int tile) {
        Object* obj = world_.critter();
        EXPECT_NE(obj, nullptr);
        if (obj != nullptr && tile != -1) {
            EXPECT_EQ(obj_move_to_tile(obj, tile, 0, nullptr), 0);
        }
        return obj;
    }
    Object* wall(int tile) {
        Object* obj = nullptr;
        EXPECT_EQ(obj_create(&obj, art_fid_make(kArtWalls, 1, 0, 0, 0), kSampleWallPid), 0);
        EXPECT_EQ(obj_move_to_tile(obj, tile, 0, nullptr), 0);
        return obj;
    }
    Object* on_map(Pid pid, int tile) {
        Object* obj = nullptr;
        EXPECT_EQ(obj_create(&obj, -1, pid), 0);
        EXPECT_EQ(obj_move_to_tile(obj, tile, 0, nullptr), 0);
        return obj;
    }
    RulesWorld world_;
    int32_t saved_combat_ = 0;
};

TEST_F(ObjectActionTest, LookNamesTheTargetAndTheDead) {
    Object* looker = critter(hex(10, 10));
    Object* target = critter(hex(10, 12));
    EXPECT_EQ(obj_look_at_func(looker, target, capture), -1);
    const std::string name = obj_display_name(target);
    EXPECT_EQ(g_lines, std::vector<std::string>{"You see: " + name + "."});

    g_lines.clear();
    target->data.critter.hp = 0;
    {
        DiceQueue dice;
        dice.range(0, 1, 1);
        obj_look_at_func(looker, target, capture);
    }
    EXPECT_EQ(g_lines, std::vector<std::string>{"You see " + name + " lying still."});

    // A dead looker sees nothing; tiles are not looked at.
    g_lines.clear();
    looker->data.critter.hp = 0;
    EXPECT_EQ(obj_look_at_func(looker, critter(-1), capture), -1);
    EXPECT_TRUE(g_lines.empty());
    EXPECT_EQ(obj_look_at_func(nullptr, nullptr, capture), -1);
}

TEST_F(ObjectActionTest, PickingUpMoneyAddsItsAmount) {
    Object* picker = critter(hex(20, 20));
    Object* money = on_map(kPidMoney, hex(20, 21));
    ASSERT_EQ(item_money_set_amount(money, 250), 0);
    ASSERT_EQ(obj_pickup(picker, money), 0);
    EXPECT_EQ(item_money_total(picker), 250);
    EXPECT_EQ(item_money_amount(money), 0);
    EXPECT_EQ(money->tile, -1);
    EXPECT_EQ(obj_tile_list(hex(20, 21)), nullptr);

    // Something too heavy to carry stays where it is.
    const Pid heavy = pid_make(kProtoItem, 40);
    world_.item_proto(heavy, kItemMisc)->item.weight = 5000;
    Object* item = on_map(heavy, hex(20, 22));
    EXPECT_EQ(obj_pickup(picker, item), 0);
    EXPECT_EQ(item->tile, hex(20, 22));
    EXPECT_EQ(item->owner, nullptr);
}

TEST_F(ObjectActionTest, DroppingPutsTheItemAtTheOutermostHoldersFeet) {
    Object* holder = critter(hex(30, 30));
    Object* item = world_.give(holder, kSampleArmorPid, 2);
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(obj_drop(holder, item), 0);
    EXPECT_EQ(item->tile, hex(30, 30));
    EXPECT_EQ(item->owner, nullptr);
    EXPECT_EQ(item_count_pid_deep(holder, kSampleArmorPid), 1);
    // Not held: nothing happens.
    EXPECT_EQ(obj_drop(holder, item), 0);
    EXPECT_EQ(item->tile, hex(30, 30));
    EXPECT_EQ(obj_drop(holder, nullptr), -1);
}

TEST_F(ObjectActionTest, AWieldedItemLeavingTakesTheWeaponOffTheArt) {
    Object* holder = critter(hex(30, 30));
    Object* gun = world_.give(holder, kSampleWeaponPid, 1, OBJECT_IN_RIGHT_HAND);
    ASSERT_EQ(inven_right_hand(holder), gun);
    obj_set_fid(holder, art_fid_make(kArtCritters, 0, 0, 3, 0), nullptr);
    ASSERT_EQ(obj_remove_from_inven(holder, gun), 0);
    EXPECT_EQ(holder->fid, art_fid_make(kArtCritters, 0, 0, 0, 0));
    EXPECT_EQ(inven_right_hand(holder), nullptr);
    // The left hand does not show in another critter's art.
    Object* knife = world_.give(holder, kSampleWeaponPid, 1, OBJECT_IN_LEFT_HAND);
    obj_set_fid(holder, art_fid_make(kArtCritters, 0, 0, 3, 0), nullptr);
    ASSERT_EQ(obj_remove_from_inven(holder, knife), 0);
    EXPECT_EQ(holder->fid, art_fid_make(kArtCritters, 0, 0, 3, 0));
    EXPECT_EQ(obj_remove_from_inven(holder, knife), -1);
    obj_destroy(gun, nullptr);
    obj_destroy(knife, nullptr);
}

TEST_F(ObjectActionTest, DestroyingAHeldItemTakesItOutAndDropsItsEvents) {
    Object* holder = critter(hex(30, 30));
    Object* item = world_.give(holder, kSampleMiscItemPid, 1);
    ASSERT_EQ(queue_add(100, item, nullptr, EVENT_TYPE_FLARE), 0);
    ASSERT_EQ(obj_remove_and_destroy(item), 0);
    EXPECT_EQ(item_count_pid_deep(holder, kSampleMiscItemPid), 0);
    EXPECT_TRUE(queue_is_empty());
    EXPECT_EQ(obj_remove_and_destroy(nullptr), -1);
}

TEST_F(ObjectActionTest, PlacementSearchesAroundABlockedHex) {
    const int target = hex(50, 50);
    ASSERT_EQ(obj_move_to_tile(obj_dude, hex(50, 40), 0, nullptr), 0);
    wall(target);
    struct Case {
        const char* what;
        int radius;
        int expected;
    };
    const Case cases[] = {
        // The first free reachable hex at distance 2 or more.
        {"radius 1", 1, tile_step(target, 0, 2)},
        {"radius 3", 3, tile_step(target, 0, 3)},
        {"radius 7 keeps the hex", 7, target},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Object* item = on_map(kSampleArmorPid, hex(10, 10));
        ASSERT_EQ(obj_hide(item, nullptr), 0);
        ASSERT_EQ(obj_attempt_placement(item, target, 0, c.radius), 0);
        EXPECT_EQ(item->tile, c.expected);
        EXPECT_EQ(item->flags & OBJECT_HIDDEN, 0);
        obj_destroy(item, nullptr);
    }
    // A free hex is kept.
    Object* item = on_map(kSampleArmorPid, hex(10, 10));
    ASSERT_EQ(obj_attempt_placement(item, hex(60, 60), 0, 1), 0);
    EXPECT_EQ(item->tile, hex(60, 60));
    EXPECT_EQ(obj_attempt_placement(item, -1, 0, 1), -1);
}

TEST_F(ObjectActionTest, PlacementTakesANeighbourWhenTheFoundHexIsTooFar) {
    const int target = hex(50, 50);
    ASSERT_EQ(obj_move_to_tile(obj_dude, hex(50, 30), 0, nullptr), 0);
    wall(target);
    // Rings 3 to 5 are blocked in every direction: the search for radius 3
    // ends at distance 6, farther than 5, so a free neighbour is taken.
    for (int d = 3; d <= 5; ++d) {
        for (int direction = 0; direction < 6; ++direction) wall(tile_step(target, direction, d));
    }
    Object* item = on_map(kSampleArmorPid, hex(10, 10));
    ASSERT_EQ(obj_attempt_placement(item, target, 0, 3), 0);
    EXPECT_EQ(item->tile, tile_step(target, 0, 1));
    // Radius 1 finds distance 2 first.
    ASSERT_EQ(obj_attempt_placement(item, target, 0, 1), 0);
    EXPECT_EQ(item->tile, tile_step(target, 0, 2));
}

TEST_F(ObjectActionTest, ActionPointsAreTakenOnlyInCombat) {
    obj_dude->data.critter.ap = 2;
    EXPECT_EQ(obj_pay_action_points(obj_dude, nullptr), 0);
    EXPECT_EQ(obj_dude->data.critter.ap, 2);
    combat_flags |= COMBAT_RUNNING;
    EXPECT_EQ(obj_pay_action_points(obj_dude, nullptr), -1);
    EXPECT_EQ(obj_dude->data.critter.ap, 2);
    obj_dude->data.critter.ap = 5;
    EXPECT_EQ(obj_pay_action_points(obj_dude, nullptr), 0);
    EXPECT_EQ(obj_dude->data.critter.ap, 2);
}

constexpr uint16_t kOpScriptOverrides = 0x80B9;

// The scripts' say: a drop_p_proc that overrides keeps the item held; a
// pickup_p_proc that overrides leaves the item on the map.
std::vector<uint8_t> overriding_program() {
    Assembler a = scriptProgram(4);
    a.procedure("drop_p_proc", "keep");
    a.procedure("pickup_p_proc", "keep");
    a.procedure("look_at_p_proc", "keep");
    a.procBegin("keep").op(kOpScriptOverrides).procEnd();
    return a.build();
}

class ObjectActionScriptTest : public ::testing::Test {
  protected:
    ObjectActionScriptTest() : runner_("keep.int\n") { runner_.addProgram("keep", overriding_program()); }
    void SetUp() override {
        ASSERT_TRUE(runner_.started());
        g_lines.clear();
    }
    void TearDown() override { g_lines.clear(); }
    Object* scripted(Pid pid) {
        Object* obj = nullptr;
        EXPECT_EQ(obj_create(&obj, -1, pid), 0);
        obj->sid = runner_.record(kScriptTypeItem, 0);
        return obj;
    }
    ScriptRunner runner_;
};

TEST_F(ObjectActionScriptTest, OverridingScriptsKeepTheBuiltInBehaviourOut) {
    Object* holder = nullptr;
    ASSERT_EQ(obj_create_from_pid(&holder, kSampleCritterPid), 0);
    ASSERT_EQ(obj_move_to_tile(holder, hex(30, 30), 0, nullptr), 0);
    Object* item = scripted(kSampleArmorPid);
    ObjectListNode* prev = nullptr;
    if (ObjectListNode* node = obj_find_node(item, &prev)) {
        obj_unlink_node(item, node, prev);
        mem_free(node);
    }
    ASSERT_EQ(item_add(holder, item, 1), 0);
    EXPECT_EQ(obj_drop(holder, item), 0);
    EXPECT_EQ(item->owner, holder);

    Object* lying = scripted(kSampleArmorPid);
    ASSERT_EQ(obj_move_to_tile(lying, hex(30, 31), 0, nullptr), 0);
    EXPECT_EQ(obj_pickup(holder, lying), 0);
    EXPECT_EQ(lying->tile, hex(30, 31));
    EXPECT_EQ(obj_look_at_func(holder, lying, capture), -1);
    EXPECT_TRUE(g_lines.empty());

    // A record that cannot be had.
    lying->sid = 0x7FFFFFF0;
    EXPECT_EQ(obj_pickup(holder, lying), -1);
    lying->sid = -1;
}

}  // namespace
