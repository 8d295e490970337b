/*
 * Checks the inventory rules: how items stack, what an owner accepts, how removal and transfer
 * split stacks, and what weight, price, money, charges and powered devices come to. Tests take
 * loose objects from RulesWorld, put them into critters or containers with the add functions, then
 * read the inventory slots directly. A slot pairs one head object with a quantity; for ammunition
 * the head holds the partial pack and the rest of the stack counts as full packs. Prototypes are
 * shared by all objects of a pid, so a test that edits one changes objects already made. Many
 * tests end by giving leftover loose objects to an owner or destroying them.
 */
#include "rules/item.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "rules/item_weapon.h"
#include "rules/stat.h"
#include "screens/inven.h"
#include "script/scripts.h"
#include "support/debug_capture.h"
#include "support/rules_world.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/proto.h"
#include "world/queue.h"

namespace {

constexpr Pid kAmmo = 0x40;     // pack 20
constexpr Pid kBox = 0x42;      // container of volume 10
constexpr Pid kRock = 0x43;     // misc, size and weight by test
constexpr Pid kGun = 0x44;      // weapon of magazine 12 taking kAmmo
constexpr Pid kBattery = 0x45;  // the power item of kLamp
constexpr Pid kLamp = 0x46;     // misc item taking kBattery, 5 charges
constexpr Pid kStone = 0x47;    // misc of size 6

class Items : public ::testing::Test {
  protected:
    // The prototypes have to be set up before any object of their pid is made. The weights, costs
    // and sizes given here are the base of the sums in the tests below.
    void SetUp() override {
        ASSERT_TRUE(rules.ok());
        Proto* ammo = rules.item_proto(kAmmo, kItemAmmo);
        ASSERT_NE(ammo, nullptr);
        ammo->item.data.ammo.quantity = 20;
        ammo->item.weight = 2;
        ammo->item.cost = 40;
        Proto* box = rules.item_proto(kBox, kItemContainer);
        ASSERT_NE(box, nullptr);
        box->item.data.container.max_size = 10;
        ASSERT_NE(rules.item_proto(kRock, kItemMisc), nullptr);
        Proto* stone = rules.item_proto(kStone, kItemMisc);
        ASSERT_NE(stone, nullptr);
        stone->item.size = 6;
        Proto* gun = rules.item_proto(kGun, kItemWeapon);
        ASSERT_NE(gun, nullptr);
        gun->item.weight = 10;
        gun->item.cost = 300;
        ASSERT_NE(rules.item_proto(kBattery, kItemMisc), nullptr);
        Proto* lamp = rules.item_proto(kLamp, kItemMisc);
        ASSERT_NE(lamp, nullptr);
        // The power type is what lets a lamp accept a battery in a checked add.
        lamp->item.data.misc.power_type_pid = kBattery;
        lamp->item.data.misc.charges = 5;
        owner = rules.critter();
        ASSERT_NE(owner, nullptr);
    }

    // Makes a loose ammunition object whose own pack holds the given number of cartridges. Added
    // with quantity q, it stands for 20 * (q - 1) + cartridges.
    Object* ammo(int cartridges) {
        Object* obj = rules.loose(kAmmo);
        obj->data.item.ammo_quantity = cartridges;
        return obj;
    }
    // Gives the shared prototype for editing, or null when the lookup fails.
    static Proto* proto(Pid pid) {
        Proto* p = nullptr;
        return proto_ptr(pid, &p) == 0 ? p : nullptr;
    }

    RulesWorld rules;
    Object* owner = nullptr;
};

// Merging adds the two partial packs together and keeps 1 to 20 cartridges in the head. For the
// first case, 2 packs with a head of 15 are 35 cartridges and 3 packs with a head of 12 are 52;
// the 87 together make four full packs and 7, so quantity 5.
TEST_F(Items, AmmunitionStacksKeepOnePartialPack) {
    struct Case {
        int head, head_quantity, added, added_quantity;
        int quantity, cartridges;
    } cases[] = {
        {15, 2, 12, 3, 5, 7},   // 27 cartridges: a full pack more, 7 in the partial one
        {5, 1, 10, 1, 1, 15},   // 15 fit the partial pack: no pack more
        {20, 1, 20, 1, 2, 20},  // 40: two full packs
    };
    for (const Case& c : cases) {
        // A fresh critter for each case, so the stacks of one case cannot merge with those of the
        // next.
        Object* bag = rules.critter();
        ASSERT_EQ(item_add(bag, ammo(c.head), c.head_quantity), 0);
        Object* added = ammo(c.added);
        ASSERT_EQ(item_add(bag, added, c.added_quantity), 0);
        ASSERT_EQ(bag->inventory.length, 1);
        EXPECT_EQ(bag->inventory.items[0].item, added) << "the new object heads the stack";
        EXPECT_EQ(bag->inventory.items[0].quantity, c.quantity) << c.head << "+" << c.added;
        EXPECT_EQ(added->data.item.ammo_quantity, c.cartridges) << c.head << "+" << c.added;
        EXPECT_EQ(added->owner, bag);
    }
}

TEST_F(Items, AddRefusals) {
    Object* rock = rules.loose(kRock);
    // Zero and negative quantities are refused by both ways of adding, and the inventory stays
    // empty.
    for (int quantity : {0, -1, INT32_MIN}) {
        EXPECT_EQ(item_add(owner, rock, quantity), -1) << quantity;
        EXPECT_EQ(item_add_checked(owner, rock, quantity), -1) << quantity;
    }
    EXPECT_EQ(owner->inventory.length, 0);

    // An item never goes into itself or into something it holds.
    Object* outer = rules.loose(kBox);
    Object* inner = rules.loose(kBox);
    ASSERT_EQ(item_add(outer, inner, 1), 0);
    EXPECT_EQ(item_add(outer, outer, 1), -1);
    // outer already holds inner, so this would close a ring of owners in which a walk through the
    // contents would not end.
    EXPECT_EQ(item_add(inner, outer, 1), -1);
    EXPECT_EQ(item_add_checked(inner, outer, 1), -1);
    EXPECT_EQ(inner->inventory.length, 0);

    // The same object twice: logged, nothing changes.
    ASSERT_EQ(item_add(owner, rock, 2), 0);
    DebugCapture log;
    // The repeated add still returns 0, but the quantity stays 2 and does not become 5.
    EXPECT_EQ(item_add(owner, rock, 3), 0);
    EXPECT_TRUE(log.contains("Warning! Attempt to add same item twice in item_add()\n"));
    EXPECT_EQ(owner->inventory.items[0].quantity, 2);
    // The owner takes over the outer box, and the inner one with it, so neither is left loose.
    ASSERT_EQ(item_add(owner, outer, 1), 0);
}

TEST_F(Items, StacksOnlyPlainAlikeObjects) {
    Object* first = rules.loose(kRock);
    ASSERT_EQ(item_add(owner, first, 1), 0);
    Object* held = rules.loose(kRock);
    // A hand mark keeps this rock in a slot of its own, since the mark applies to one object and
    // not to a stack.
    held->flags |= OBJECT_IN_LEFT_HAND;
    Object* charged = rules.loose(kRock);
    charged->data.item.charges = 3;
    // Containers stay apart even when both are empty, because each has contents of its own.
    Object* box1 = rules.loose(kBox);
    Object* box2 = rules.loose(kBox);
    for (Object* obj : {held, charged, box1, box2}) ASSERT_EQ(item_add(owner, obj, 1), 0);
    EXPECT_EQ(owner->inventory.length, 5);
    Object* same = rules.loose(kRock);
    // This rock matches the first one, so no slot is added: the quantity becomes 1 + 4 = 5 and the
    // newcomer takes over as head.
    ASSERT_EQ(item_add(owner, same, 4), 0);
    EXPECT_EQ(owner->inventory.length, 5);
    EXPECT_EQ(owner->inventory.items[0].item, same);
    EXPECT_EQ(owner->inventory.items[0].quantity, 5);
}

TEST_F(Items, CheckedAddsMeasureRoomAndOwners) {
    Proto* rock = proto(kRock);
    ASSERT_NE(rock, nullptr);
    Object* box = rules.loose(kBox);
    ASSERT_EQ(item_add_checked(box, rules.loose(kStone), 1), 0);
    Object* four = rules.loose(kRock);
    // The contents must stay below the volume: a stone of 6 and four rocks of 1 make 10 and are
    // refused with -6, while three rocks make 9 and fit.
    EXPECT_EQ(item_add_checked(box, four, 4), -6) << "6 + 4 fills the volume";
    EXPECT_EQ(item_add_checked(box, four, 3), 0);
    // One slot for the stone and one for the rocks; the refused add left nothing behind.
    EXPECT_EQ(box->inventory.length, 2);

    // A misc owner takes its power item only; other items take nothing.
    Object* lamp = rules.loose(kLamp);
    Object* stray = rules.loose(kRock);
    EXPECT_EQ(item_add_checked(lamp, stray, 1), -1);
    // The battery passes because its pid is the lamp's power type.
    EXPECT_EQ(item_add_checked(lamp, rules.loose(kBattery), 1), 0);
    Object* gun = rules.loose(kGun);
    EXPECT_EQ(item_add_checked(gun, stray, 1), -1);
    obj_destroy(gun, nullptr);

    // Critters: body type and carry weight (stat 12).
    const int carry = stat_value(owner, STAT_CARRY_WEIGHT);
    // One rock now weighs as much as the owner may carry. Reaching the limit exactly is allowed,
    // unlike the volume of a box, but the next rock is over it.
    rock->item.weight = carry;
    EXPECT_EQ(item_add_checked(owner, stray, 1), 0);
    Object* more = rules.loose(kRock);
    // A different charge keeps this rock from stacking with the one already carried.
    more->data.item.charges = 1;
    EXPECT_EQ(item_add_checked(owner, more, 1), -6);
    // Made light again, so that the refusal below comes from the body type and not from the
    // weight. It has a code of its own, -5.
    rock->item.weight = 1;
    RulesWorld::block(owner)->body_type = 2;
    EXPECT_EQ(item_add_checked(owner, more, 1), -5);
    RulesWorld::block(owner)->body_type = 0;
    // The weight a container adds counts against its carrier.
    ASSERT_EQ(item_add(owner, box, 1), 0);
    rock->item.weight = carry;
    EXPECT_EQ(item_add_checked(box, more, 1), -6);
    rock->item.weight = 1;
    // The box holds 9 of its 10, and one more rock would reach the limit.
    EXPECT_EQ(item_add_checked(box, more, 1), -6) << "the box is full";
    for (Object* obj : {lamp, more}) ASSERT_EQ(item_add(owner, obj, 1), 0);
}

// The rocks and shells lie two containers deep, yet removal is asked of the outermost owner: the
// search goes down through the boxes to find the object.
TEST_F(Items, RemovingCountsFromNestedStacks) {
    Object* box = rules.loose(kBox);
    Object* inner = rules.loose(kBox);
    ASSERT_EQ(item_add(owner, box, 1), 0);
    ASSERT_EQ(item_add(box, inner, 1), 0);
    Object* rocks = rules.loose(kRock);
    ASSERT_EQ(item_add(inner, rocks, 5), 0);
    Object* shells = ammo(7);
    ASSERT_EQ(item_add(inner, shells, 3), 0);

    // Zero, a negative number and one more than the 5 there are: each is refused before anything
    // changes.
    for (int quantity : {0, -3, 6}) EXPECT_EQ(item_remove_count(owner, rocks, quantity), -1) << quantity;
    EXPECT_EQ(item_quantity_in_inven(owner, rocks), 5);

    // Part of a stack: a copy heads what stays, the object itself leaves.
    ASSERT_EQ(item_remove_count(owner, rocks, 2), 0);
    EXPECT_EQ(rocks->owner, nullptr);
    Object* head = inner->inventory.items[0].item;
    EXPECT_NE(head, rocks);
    EXPECT_EQ(head->owner, inner);
    EXPECT_EQ(inner->inventory.items[0].quantity, 3);
    EXPECT_EQ(item_count_pid_deep(owner, kRock), 3);

    // Ammunition: the packs left are full, the removed object keeps 7.
    ASSERT_EQ(item_remove_count(owner, shells, 1), 0);
    EXPECT_EQ(shells->data.item.ammo_quantity, 7);
    EXPECT_EQ(inner->inventory.items[1].item->data.item.ammo_quantity, 20);
    EXPECT_EQ(inner->inventory.items[1].quantity, 2);

    // A whole stack closes the gap.
    ASSERT_EQ(item_remove_count(owner, head, 3), 0);
    EXPECT_EQ(inner->inventory.length, 1);
    EXPECT_EQ(item_kind_of(inner->inventory.items[0].item), kItemAmmo);
    EXPECT_EQ(item_find_pid_deep(owner, kRock), nullptr);
    EXPECT_EQ(item_find_pid_deep(owner, kAmmo), inner->inventory.items[0].item);
    // head has left the inventory, so it can no longer be found there.
    EXPECT_EQ(item_remove_count(owner, head, 1), -1);
    obj_destroy(head, nullptr);

    // Marks go with the object.
    Object* worn = rules.loose(kRock);
    // The marks are set before the add, so the object is already worn and held when it enters the
    // inventory.
    worn->flags |= OBJECT_WORN | OBJECT_IN_RIGHT_HAND;
    ASSERT_EQ(item_add(owner, worn, 1), 0);
    ASSERT_EQ(item_remove_count(owner, worn, 1), 0);
    EXPECT_EQ(worn->flags & (OBJECT_WORN | OBJECT_IN_RIGHT_HAND), 0);
    // Everything removed above is loose again and goes back to the owner.
    for (Object* obj : {rocks, shells, worn}) ASSERT_EQ(item_add(owner, obj, 1), 0);
}

TEST_F(Items, StealthDeviceInHandMakesItsHolderGlow) {
    ASSERT_NE(rules.item_proto(kPidStealthOn, kItemMisc), nullptr);
    Object* device = rules.loose(kPidStealthOn);
    // The hand mark has to be there before the add, because the glow is decided as the device
    // enters the inventory.
    device->flags |= OBJECT_IN_RIGHT_HAND;
    ASSERT_EQ(item_add(owner, device, 1), 0);
    EXPECT_NE(owner->flags & kObjectStealthGlow, 0);
    ASSERT_EQ(item_remove_count(owner, device, 1), 0);
    EXPECT_EQ(owner->flags & kObjectStealthGlow, 0);
    // Carried, not held: no glow.
    ASSERT_EQ(item_add(owner, device, 1), 0);
    EXPECT_EQ(owner->flags & kObjectStealthGlow, 0);
}

// The sample only tells which kind of stack to look for: it stays loose and is destroyed at the
// end. One copy is taken from the matching stack, wherever it lies, and gets a slot of its own
// beside the rest.
TEST_F(Items, SplitOneFlagged) {
    Object* box = rules.loose(kBox);
    ASSERT_EQ(item_add(owner, box, 1), 0);
    Object* rocks = rules.loose(kRock);
    ASSERT_EQ(item_add(box, rocks, 3), 0);
    Object* sample = rules.loose(kRock);
    Object* one = item_split_one_flagged(owner, sample, OBJECT_IN_LEFT_HAND);
    ASSERT_NE(one, nullptr);
    EXPECT_NE(one->flags & OBJECT_IN_LEFT_HAND, 0);
    EXPECT_EQ(one->owner, box);
    EXPECT_EQ(item_quantity_in_inven(owner, one), 1);
    // The total is unchanged: 3 rocks have become 2 and a marked 1, and the mark keeps them from
    // merging again.
    EXPECT_EQ(item_count_pid_deep(owner, kRock), 3);
    EXPECT_EQ(box->inventory.length, 2);
    Object* shells = ammo(3);
    // With no matching stack anywhere in the owner there is nothing to split, and the result is
    // null.
    EXPECT_EQ(item_split_one_flagged(owner, shells, OBJECT_WORN), nullptr);
    obj_destroy(shells, nullptr);
    obj_destroy(sample, nullptr);
}

TEST_F(Items, WeightAndPrice) {
    Proto* armour = rules.item_proto(3, kItemArmor);
    ASSERT_NE(armour, nullptr);
    armour->item.weight = 35;
    Object* coat = rules.loose(3);
    // Armour of pid 3 weighs half of what its prototype says, rounded down: 35 / 2 = 17.
    EXPECT_EQ(item_weight_of(coat), 17);

    // Loaded ammunition adds the weight of whole packs, rounded up, but the price of single
    // cartridges. With 21 loaded and packs of 20, weight is 10 + 2 * 2 = 14 and price 300 + 42 =
    // 342.
    struct Case {
        int pack, cartridges, weight, cost;
    } cases[] = {
        {20, 0, 10, 300},       // empty: nothing added
        {20, 1, 12, 302},       // one pack, 1 x 40 / 20
        {20, 21, 14, 342},      // two packs, 21 x 40 / 20
        {0, 3, 10 + 6, 300 + 120},  // a pack size of 0 counts as 1
    };
    for (const Case& c : cases) {
        proto(kAmmo)->item.data.ammo.quantity = c.pack;
        Object* loaded = rules.loose(kGun);
        loaded->data.item.ammo_pid = kAmmo;
        loaded->data.item.ammo_quantity = c.cartridges;
        EXPECT_EQ(item_weight_of(loaded), c.weight) << c.pack << "/" << c.cartridges;
        EXPECT_EQ(item_cost(loaded), c.cost) << c.pack << "/" << c.cartridges;
        ASSERT_EQ(item_add(owner, loaded, 1), 0);
    }
    // Undoes the last case's pack size of 0, on which the sums below would fail.
    proto(kAmmo)->item.data.ammo.quantity = 20;
    Object* shells = ammo(5);
    // A pack with 5 of 20 cartridges costs that share of 40, which is 10.
    EXPECT_EQ(item_cost(shells), 10);
    obj_destroy(shells, nullptr);

    // Values: 2 more full packs of ammunition plus the partial head.
    Object* bag = rules.loose(kBox);
    ASSERT_EQ(item_add(bag, ammo(5), 3), 0);
    ASSERT_EQ(item_add(bag, rules.loose(kRock), 4), 0);
    // Two full packs at 40, the head at 10 and four rocks at 10 make 130; the price of the bag
    // adds its own 10.
    EXPECT_EQ(item_inven_value(bag), 2 * 40 + 10 + 4 * 10);
    EXPECT_EQ(item_cost(bag), 10 + 2 * 40 + 10 + 4 * 10) << "the contents at their value";
    // A partial pack weighs as much as a full one: 1 for the bag, 3 * 2 for the packs and 4 for
    // the rocks make 11.
    EXPECT_EQ(item_weight_of(bag), 1 + 3 * 2 + 4);
    ASSERT_EQ(item_add(owner, bag, 1), 0);
    ASSERT_EQ(item_add(owner, coat, 1), 0);
}

TEST_F(Items, Money) {
    ASSERT_NE(rules.item_proto(kPidMoney, kItemMisc), nullptr);
    Object* box = rules.loose(kBox);
    ASSERT_EQ(item_add(owner, box, 1), 0);
    EXPECT_EQ(item_money_total(owner), 0);
    // The owner has no money yet, so this creates a stack, in the slot after the box.
    ASSERT_EQ(item_money_adjust(owner, 30), 0);
    ASSERT_EQ(owner->inventory.length, 2);
    EXPECT_EQ(owner->inventory.items[1].item->pid, kPidMoney);
    EXPECT_EQ(item_money_adjust(box, 25), 0);
    EXPECT_EQ(item_money_adjust(owner, 5), 0);
    EXPECT_EQ(owner->inventory.length, 2) << "added to the stack there is";
    // 30 + 5 of the owner's own and 25 in the box.
    EXPECT_EQ(item_money_total(owner), 60);
    // One more than the total: the request is refused as a whole, and no part of it is taken.
    EXPECT_EQ(item_money_adjust(owner, -61), -1);
    EXPECT_EQ(item_money_total(owner), 60);
    // Taken from the owner's own money first, then from containers.
    EXPECT_EQ(item_money_adjust(owner, -50), 0);
    EXPECT_EQ(owner->inventory.length, 1);
    EXPECT_EQ(item_money_total(box), 10);
    EXPECT_EQ(item_money_total(owner), 10);

    Object* coin = rules.loose(kPidMoney);
    EXPECT_EQ(item_money_set_amount(coin, 70), 0);
    EXPECT_EQ(item_money_amount(coin), 70);
    // The box is not money, so reading and setting an amount both give -1.
    EXPECT_EQ(item_money_amount(box), -1);
    EXPECT_EQ(item_money_set_amount(box, 1), -1);
    // Money stacks whatever amount the objects hold.
    Object* other = rules.loose(kPidMoney);
    // The quantity of the add decides how much money goes in: 10 + 70 + 5 = 85, all in one slot.
    ASSERT_EQ(item_add(box, coin, 70), 0);
    ASSERT_EQ(item_add(box, other, 5), 0);
    EXPECT_EQ(box->inventory.length, 1);
    EXPECT_EQ(item_money_total(owner), 85);
}

TEST_F(Items, ChargesAndQueuedFlags) {
    Object* lamp = rules.loose(kLamp);
    lamp->data.item.charges = 2;
    EXPECT_TRUE(item_uses_charges(lamp));
    EXPECT_EQ(item_max_charges(lamp), 5);
    EXPECT_EQ(item_charge_use(lamp), 0);
    EXPECT_EQ(item_charge_use(lamp), 0);
    EXPECT_EQ(item_charge_use(lamp), -1);
    EXPECT_EQ(item_charges(lamp), 0);
    // More than the prototype's maximum of 5. One use makes 8, which is then capped at 5.
    lamp->data.item.charges = 9;
    EXPECT_EQ(item_charge_use(lamp), 0);
    EXPECT_EQ(item_charges(lamp), 5);
    Object* battery = rules.loose(kBattery);
    EXPECT_FALSE(item_uses_charges(battery));
    ASSERT_EQ(item_add(owner, battery, 1), 0);

    Object* box = rules.loose(kBox);
    ASSERT_EQ(item_add(box, lamp, 1), 0);
    // The lamp inside is searched as well, so a box counts as having events when something it
    // holds is marked.
    EXPECT_FALSE(item_has_queued_events_deep(box));
    lamp->flags |= OBJECT_QUEUED;
    EXPECT_TRUE(item_has_queued_events_deep(box));
    // The mark was set by hand with no event behind it, so it is taken off before the lamp is
    // handed over.
    lamp->flags &= ~OBJECT_QUEUED;
    ASSERT_EQ(item_add(owner, box, 1), 0);
    // A null item gives -1 for its picture instead of being followed.
    EXPECT_EQ(item_inven_fid(nullptr), -1);
    EXPECT_NE(item_inven_fid(lamp), -1);
}

// Random adds, removals and moves between three owners (one nested in
// another) never create or lose copies or cartridges.
TEST_F(Items, MovesConserveCopiesAndCartridges) {
    // A fixed seed gives the same moves in each run, so the step number in a failure can be
    // reached again.
    std::mt19937 random(24);
    Object* owners[3] = {owner, rules.critter(), rules.loose(kBox)};
    ASSERT_EQ(item_add(owners[1], owners[2], 1), 0);
    int64_t copies = 0;
    int64_t cartridges = 0;
    for (int i = 0; i < 6; i++) {
        Object* shells = ammo(1 + static_cast<int>(random() % 20));
        const int packs = 1 + static_cast<int>(random() % 4);
        // The head's partial pack counts as it is and the other packs as 20 each.
        cartridges += 20 * (packs - 1) + shells->data.item.ammo_quantity;
        ASSERT_EQ(item_add(owners[random() % 3], shells, packs), 0);
        Object* rock = rules.loose(kRock);
        const int n = 1 + static_cast<int>(random() % 5);
        copies += n;
        ASSERT_EQ(item_add(owners[random() % 3], rock, n), 0);
    }
    // Counts the copies of a pid with a stack of objects still to visit, going into whatever each
    // one holds. The cartridge total has a meaning for kAmmo alone.
    const auto count = [&](Pid pid, int64_t* total_cartridges) {
        int64_t total = 0;
        *total_cartridges = 0;
        // The third owner is left out here because it lies inside the second and is reached
        // through it; listing it would count its contents twice.
        std::vector<Object*> walk = {owners[0], owners[1]};
        while (!walk.empty()) {
            Object* o = walk.back();
            walk.pop_back();
            for (int k = 0; k < o->inventory.length; k++) {
                const InventoryItem& stack = o->inventory.items[k];
                if (stack.item->pid == pid) {
                    total += stack.quantity;
                    *total_cartridges += 20 * (stack.quantity - 1) + stack.item->data.item.ammo_quantity;
                }
                walk.push_back(stack.item);
            }
        }
        return total;
    };
    for (int step = 0; step < 300; step++) {
        Object* from = owners[random() % 3];
        // An empty owner has nothing to pick, and a remainder by its length of 0 would be
        // undefined.
        if (from->inventory.length == 0) continue;
        // Copied by value, because the moves below rearrange the slots it comes from.
        const InventoryItem stack = from->inventory.items[random() % from->inventory.length];
        // The box stays where it is: the target may be the box itself, and putting it into itself
        // would be refused.
        if (stack.item == owners[2]) continue;
        const int n = 1 + static_cast<int>(random() % stack.quantity);
        Object* to = owners[random() % 3];
        // Even steps use the single call and odd steps the two calls it stands for, so both routes
        // face the same check.
        if (step % 2 == 0) {
            ASSERT_EQ(item_transfer(from, to, stack.item, n), 0);
        } else {
            ASSERT_EQ(item_remove_count(from, stack.item, n), 0);
            ASSERT_EQ(item_add(to, stack.item, n), 0);
        }
        int64_t c = 0;
        ASSERT_EQ(count(kRock, &c), copies) << "step " << step;
        // The number of packs is not compared, since partial packs merge: 5 and 10 cartridges in
        // two packs become 15 in one.
        count(kAmmo, &c);
        ASSERT_EQ(c, cartridges) << "step " << step;
    }
}

TEST_F(Items, TransfersPutRefusedItemsBack) {
    Object* box = rules.loose(kBox);
    Object* rocks = rules.loose(kRock);
    ASSERT_EQ(item_add(owner, rocks, 5), 0);
    ASSERT_EQ(item_transfer(owner, box, rocks, 2), 0);
    EXPECT_EQ(item_count_pid_deep(box, kRock), 2);
    EXPECT_EQ(item_count_pid_deep(owner, kRock), 3);
    // The transfer took the object rocks away, so the 3 that stay have another head, which has to
    // be looked up.
    Object* head = owner->inventory.items[0].item;
    EXPECT_EQ(item_transfer_checked(owner, box, head, 3), 0);
    // The box holds 10: 5 + 6 would fill it, so the checked move is refused
    // and the stone goes back.
    ASSERT_EQ(item_add(owner, rules.loose(kStone), 1), 0);
    Object* stone = owner->inventory.items[owner->inventory.length - 1].item;
    // The stone has left the owner by the time the box refuses it. It must be put back, or it
    // would belong to nobody.
    EXPECT_EQ(item_transfer_checked(owner, box, stone, 1), -1);
    EXPECT_EQ(item_quantity_in_inven(owner, stone), 1);
    EXPECT_EQ(stone->owner, owner);
    EXPECT_EQ(item_transfer(owner, box, stone, 2), -1) << "more than there is";
    EXPECT_EQ(item_transfer(owner, box, box, 1), -1) << "not in the inventory";
    // An owner refusing outright (an item into itself) gets nothing.
    EXPECT_EQ(item_transfer(owner, stone, stone, 1), -1);
    EXPECT_EQ(stone->owner, owner);
    obj_destroy(box, nullptr);
}

// The hidden items go in between others and in two adds, which merge into one stack of 3. Moving
// them must leave the rocks and the stone, two slots, behind.
TEST_F(Items, MovingEverythingOrTheHiddenItems) {
    Proto* hidden = rules.item_proto(0x48, kItemMisc);
    ASSERT_NE(hidden, nullptr);
    hidden->item.common.extended_flags = kItemHiddenFlag;
    Object* other = rules.critter();
    ASSERT_EQ(item_add(owner, rules.loose(kRock), 3), 0);
    ASSERT_EQ(item_add(owner, rules.loose(0x48), 2), 0);
    ASSERT_EQ(item_add(owner, rules.loose(kStone), 1), 0);
    ASSERT_EQ(item_add(owner, rules.loose(0x48), 1), 0);
    ASSERT_EQ(item_move_hidden(owner, other), 0);
    EXPECT_EQ(owner->inventory.length, 2);
    EXPECT_EQ(item_count_pid_deep(other, 0x48), 3);
    EXPECT_EQ(item_count_pid_deep(owner, 0x48), 0);
    ASSERT_EQ(item_move_all(owner, other), 0);
    EXPECT_EQ(owner->inventory.length, 0);
    EXPECT_EQ(item_count_pid_deep(other, kRock), 3);
    EXPECT_EQ(item_count_pid_deep(other, kStone), 1);
    // Without a receiver the call is refused with -1.
    EXPECT_EQ(item_move_all(owner, nullptr), -1);
}

TEST_F(Items, DroppingEverything) {
    Proto* armour = rules.item_proto(0x49, kItemArmor);
    ASSERT_NE(armour, nullptr);
    armour->item.data.armor.armor_class = 20;
    armour->item.data.armor.damage_resistance[2] = 30;
    const int tile = 12345;
    // The owner stands one tile beside the target, so the objects must follow the tile passed in
    // and not the owner's place.
    ASSERT_EQ(obj_move_to_tile(owner, tile - 1, 0, nullptr), 0);
    // Another body, a weapon code of 3 and direction 2, so that the return to the plain look at
    // the end can be seen.
    owner->fid = art_fid_make(kArtCritters, 7, 0, 3, 2);
    const int ac = stat_value(owner, STAT_ARMOR_CLASS);
    Object* coat = rules.give(owner, 0x49, 1, OBJECT_WORN);
    // Adds the coat's protection to the owner's bonuses; the check below makes sure that there are
    // 20 points for the drop to take away.
    inven_apply_armor_change(owner, nullptr, coat);
    ASSERT_EQ(stat_value(owner, STAT_ARMOR_CLASS), ac + 20);
    rules.give(owner, kGun, 1, OBJECT_IN_RIGHT_HAND);
    ASSERT_NE(rules.item_proto(kPidMoney, kItemMisc), nullptr);
    ASSERT_EQ(item_money_adjust(owner, 50), 0);
    rules.give(owner, kRock, 3);

    // Stacks are broken up on the ground: 3 rocks become three objects, while money stays one
    // object that holds the amount of 50.
    ASSERT_EQ(item_drop_all(owner, tile), 0);
    EXPECT_EQ(owner->inventory.length, 0);
    EXPECT_EQ(stat_value(owner, STAT_ARMOR_CLASS), ac) << "the armour's protection goes with it";
    EXPECT_EQ(stat_bonus_value(owner, STAT_DAMAGE_RESISTANCE + 2), 0);
    std::map<Pid, int> on_tile;
    int money = 0;
    for (Object* obj = obj_iter_tile_first(0, tile); obj != nullptr; obj = obj_iter_tile_next()) {
        on_tile[obj->pid]++;
        if (obj->pid == kPidMoney) money = item_money_amount(obj);
        // A thing on the ground is neither worn nor held.
        EXPECT_EQ(obj->flags & (OBJECT_WORN | OBJECT_IN_RIGHT_HAND), 0);
    }
    EXPECT_EQ(on_tile[kRock], 3);
    EXPECT_EQ(on_tile[kPidMoney], 1);
    EXPECT_EQ(money, 50);
    EXPECT_EQ(on_tile[kGun], 1);
    EXPECT_EQ(on_tile[0x49], 1);
    // The plain look: the prototype's art index, no weapon, same direction.
    Proto* critter_proto = nullptr;
    ASSERT_EQ(proto_ptr(owner->pid, &critter_proto), 0);
    EXPECT_EQ(owner->fid, art_fid_make(kArtCritters, critter_proto->critter.common.fid & 0xFFF, 0, 0, 2));

    // A tile off the map: the first object goes back and dropping stops.
    rules.give(owner, kRock, 2);
    rules.give(owner, kStone, 1);
    // The rocks are first in line, so they are taken out, fail to be placed and return with their
    // full count of 2; the stone is not reached.
    EXPECT_EQ(item_drop_all(owner, -5), -1);
    EXPECT_EQ(item_count_pid_deep(owner, kRock), 2);
    EXPECT_EQ(item_count_pid_deep(owner, kStone), 1);
}

TEST_F(Items, PoweredDevices) {
    // Switching a device on or off changes its pid, so both forms need a prototype.
    for (Pid pid : {kPidStealthOff, kPidStealthOn, kPidRadCounterOff, kPidRadCounterOn}) {
        Proto* device = rules.item_proto(pid, kItemMisc);
        ASSERT_NE(device, nullptr);
        device->item.data.misc.charges = 5;
    }
    const int32_t now = scr_time_ticks();

    // On the map it does nothing.
    Object* loose = rules.loose(kPidStealthOff);
    loose->data.item.charges = 3;
    EXPECT_EQ(item_device_on(loose), -1);
    EXPECT_EQ(loose->pid, kPidStealthOff);
    obj_destroy(loose, nullptr);

    Object* device = rules.give(owner, kPidStealthOff, 1, OBJECT_IN_LEFT_HAND);
    device->data.item.charges = 2;
    EXPECT_FALSE(item_device_is_on(device));
    // Switching on already spends a charge, from 2 to 1, and starts the drain. The device is in
    // hand, so its holder glows.
    ASSERT_EQ(item_use_device(owner, device), 0);
    EXPECT_EQ(device->pid, kPidStealthOn);
    EXPECT_TRUE(item_device_is_on(device));
    EXPECT_EQ(item_charges(device), 1);
    EXPECT_NE(owner->flags & kObjectStealthGlow, 0);
    // Each drain period spends a charge; an empty device goes off.
    scr_time_set(now + 600);
    queue_process();
    EXPECT_TRUE(item_device_is_on(device));
    EXPECT_EQ(item_charges(device), 0);
    scr_time_set(now + 1200);
    queue_process();
    EXPECT_FALSE(item_device_is_on(device));
    EXPECT_EQ(device->pid, kPidStealthOff);
    EXPECT_EQ(owner->flags & kObjectStealthGlow, 0);
    EXPECT_EQ(item_device_on(device), -1) << "no charge left";
    // Going off also removes the drain event, so nothing stays queued for the device.
    EXPECT_FALSE(queue_find(device, EVENT_TYPE_DEVICE_DRAIN));

    // The counter: on, off by use, on again and off when the map is left.
    Object* counter = rules.give(owner, kPidRadCounterOff, 1);
    counter->data.item.charges = 5;
    ASSERT_EQ(item_use_device(owner, counter), 0);
    EXPECT_EQ(counter->pid, kPidRadCounterOn);
    EXPECT_TRUE(queue_find(counter, EVENT_TYPE_DEVICE_DRAIN));
    // The counter was switched on at now + 1200 and 2999 ticks later has not drained: its period
    // is longer than the 600 of the stealth device.
    scr_time_set(now + 1200 + 2999);
    queue_process();
    EXPECT_EQ(item_charges(counter), 4) << "not due yet";
    ASSERT_EQ(item_use_device(owner, counter), 0);
    EXPECT_EQ(counter->pid, kPidRadCounterOff);
    EXPECT_FALSE(item_device_is_on(counter));
    ASSERT_EQ(item_use_device(owner, counter), 0);
    EXPECT_TRUE(item_device_is_on(counter));
    queue_leaving_map();
    EXPECT_FALSE(item_device_is_on(counter));
    EXPECT_EQ(counter->pid, kPidRadCounterOff);
    // Switched on twice at a charge each: 5 - 2 = 3. Switching off, by use or by leaving the map,
    // costs nothing.
    EXPECT_EQ(item_charges(counter), 3);
    // The clock is shared and this fixture does not restore it, so the test sets it back.
    scr_time_set(now);
}

}  // namespace
