// Barter: the price of the trader's table, the offer and its refusals, the
// drop zones of the four columns.
#include "screens/gdialog_barter.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <utility>
#include <algorithm>
#include <string>
#include <vector>

#include "platform/memory/memory.h"
#include "platform/ui/window_manager.h"
#include "rules/item.h"
#include "rules/party_member.h"
#include "rules/perk.h"
#include "rules/skill.h"
#include "rules/stat.h"
#include "screens/inven.h"
#include "screens/inven_screen.h"
#include "support/game_session.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/proto.h"
#include "writers/interface_art.h"
#include "writers/proto_writer.h"

namespace {

constexpr Pid kCoat = 1;
constexpr Pid kChest = 2;  // container of volume 200
constexpr Pid kPistol = 4;
constexpr Pid kLantern = 6;
constexpr Pid kRifle = 10;
constexpr Pid kVest = 9;
constexpr Pid kMoney = 41;
constexpr Pid kArmedCharge = 206;

TEST(BarterPrice, FollowsTheSkillsTheFactorAndTheMoney) {
    struct Row {
        const char* what;
        int value;
        int money;
        int best;
        int trader;
        int modifier;
        bool perk;
        int price;
    };
    const Row rows[] = {
        {"equal skills, no modifier: twice the goods", 100, 0, 40, 40, 0, false, 200},
        {"the discount perk takes a quarter", 100, 0, 40, 40, 0, true, 150},
        {"a liked player: factor 0.85", 100, 0, 40, 40, -15, false, 170},
        {"a negative factor counts as a hundredth", 100, 0, 40, 40, -120, false, 1},
        {"-100 leaves only the money", 150, 50, 40, 40, -100, false, 50},
        {"money at face value, not doubled", 100, 100, 40, 40, 0, false, 100},
        {"goods and money together", 130, 30, 40, 40, 0, false, 230},
        {"25 at -42: 28.999... truncated", 25, 0, 40, 40, -42, false, 28},
        {"a better trader asks more", 100, 0, 40, 200, 0, false, 360},
        {"a better party pays less", 100, 0, 200, 40, 0, false, 111},
        {"a disliked player pays a quarter more", 100, 0, 40, 40, 25, false, 250},
        {"a table worth more than an int", INT_MAX, 0, 0, 300, 0, false, INT_MAX},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(gdialogBarterPriceOf(row.value, row.money, row.best, row.trader, row.modifier, row.perk),
                  row.price);
    }
}

TEST(BarterDropZones, BothEdgesOfEachZone) {
    struct Zone {
        int from;
        int left;
        int to;
    };
    // From the player's side, the trader's side, the player's table, the
    // trader's table.
    const Zone zones[] = {{0, 245, 2}, {1, 330, 3}, {2, 80, 0}, {3, 475, 1}};
    for (const Zone& zone : zones) {
        SCOPED_TRACE(zone.from);
        const int right = zone.left + 63;
        EXPECT_EQ(gdialogBarterDropColumn(zone.from, zone.left, 310), zone.to);
        EXPECT_EQ(gdialogBarterDropColumn(zone.from, right, 453), zone.to);
        EXPECT_EQ(gdialogBarterDropColumn(zone.from, zone.left - 1, 380), -1);
        EXPECT_EQ(gdialogBarterDropColumn(zone.from, right + 1, 380), -1);
        EXPECT_EQ(gdialogBarterDropColumn(zone.from, zone.left, 309), -1);
        EXPECT_EQ(gdialogBarterDropColumn(zone.from, zone.left, 454), -1);
    }
    // Another column's zone is not this column's.
    EXPECT_EQ(gdialogBarterDropColumn(0, 330, 380), -1);
    EXPECT_EQ(gdialogBarterDropColumn(4, 245, 380), -1);
}

// Objects of the sample game for the offers.
Object* make(Pid pid) {
    Object* object = nullptr;
    if (obj_create_from_pid(&object, pid) != 0) return nullptr;
    return object;
}

// A table as the dialogue's barter panel makes it: a hidden object with no
// prototype.
Object* make_table() {
    Object* table = nullptr;
    if (obj_create(&table, -1, -1) != 0 || table == nullptr) return nullptr;
    table->flags |= OBJECT_HIDDEN;
    return table;
}

Object* give(Object* owner, Pid pid, int quantity = 1) {
    Object* item = make(pid);
    if (item == nullptr) return nullptr;
    ObjectListNode* prev = nullptr;
    if (ObjectListNode* node = obj_find_node(item, &prev)) {
        obj_unlink_node(item, node, prev);
        mem_free(node);
    }
    if (item_add(owner, item, quantity) != 0) return nullptr;
    return item;
}

int quantity_of(Object* owner, Pid pid) {
    int total = 0;
    for (int i = 0; i < owner->inventory.length; ++i) {
        if (owner->inventory.items[i].item->pid == pid) total += owner->inventory.items[i].quantity;
    }
    return total;
}

// Empties an inventory, destroying what it held.
void empty(Object* owner) {
    while (owner->inventory.length > 0) {
        const InventoryItem stack = owner->inventory.items[0];
        if (item_remove_count(owner, stack.item, stack.quantity) != 0) break;
        obj_destroy(stack.item, nullptr);
    }
}

TEST(BarterOffer, RefusesWhatItMustAndSwapsTheTablesOnADeal) {
    GameSession session;
    ASSERT_TRUE(session.ok());
    const int result = session.run_in_new_game([&](GameDriver&) {
        Object* dude = obj_dude;
        Object* trader = make(kSampleTraderPid);
        Object* member = make(kSamplePartyMemberPid);
        Object* mine = make_table();
        Object* theirs = make_table();
        ASSERT_TRUE(trader && member && mine && theirs);
        ASSERT_EQ(obj_move_to_tile(member, dude->tile + 2, dude->elevation, nullptr), 0);
        ASSERT_EQ(partyMemberAdd(member), 0);
        ASSERT_TRUE(partyMemberIsMember(member));

        // The coat costs its price by the rule; the player offers money.
        ASSERT_NE(give(theirs, kCoat), nullptr);
        const int price = gdialogBarterPrice(dude, trader, theirs, 0);
        ASSERT_GT(price, 0);
        EXPECT_EQ(price, gdialogBarterPriceOf(item_inven_value(theirs), 0,
                                              partyMemberBestSkillLevel(15), skill_value(trader, 15), 0, false));

        // Each row fills both tables from empty.
        struct Row {
            const char* what;
            std::function<void()> set_up;
            Object* trader;
            int message;
            bool swapped;
        };
        const Row rows[] = {
            {"both tables empty: nothing", [] {}, trader, 0, false},
            {"the player offers nothing", [&] { give(theirs, kCoat); }, trader, 28, false},
            {"one mark too little",
             [&] {
                 give(theirs, kCoat);
                 give(mine, kMoney, price - 1);
             },
             trader, 28, false},
            {"enough",
             [&] {
                 give(theirs, kCoat);
                 give(mine, kMoney, price);
             },
             trader, 27, true},
            {"an armed explosive spoils any offer",
             [&] {
                 give(theirs, kCoat);
                 give(mine, kMoney, 10 * price);
                 Object* charge = give(mine, kArmedCharge);
                 if (charge != nullptr) charge->flags |= OBJECT_QUEUED;
             },
             trader, 28, false},
            {"more than the player can carry",
             [&] {
                 give(theirs, kVest, 1000);
                 give(mine, kMoney, 100000);
             },
             trader, 31, false},
            {"a party member takes goods by weight",
             [&] {
                 give(theirs, kCoat);
                 give(mine, kVest);
             },
             member, 0, true},
            {"a party member that cannot carry the player's table", [&] { give(mine, kVest, 1000); }, member,
             32, false},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.what);
            empty(mine);
            empty(theirs);
            row.set_up();
            const int mine_before = mine->inventory.length;
            const int theirs_before = theirs->inventory.length;
            const int dude_before = dude->inventory.length;
            const int coats_before = quantity_of(dude, kCoat);
            EXPECT_EQ(gdialogBarterOffer(dude, row.trader, mine, theirs, 0), row.message);
            if (row.swapped) {
                EXPECT_EQ(mine->inventory.length, 0);
                EXPECT_EQ(theirs->inventory.length, 0);
                EXPECT_EQ(quantity_of(dude, kCoat), coats_before + 1);
                EXPECT_GT(row.trader->inventory.length, 0);
                empty(row.trader);
            } else {
                EXPECT_EQ(mine->inventory.length, mine_before);
                EXPECT_EQ(theirs->inventory.length, theirs_before);
                EXPECT_EQ(dude->inventory.length, dude_before);
            }
        }

        // With a party member the trader's table costs its weight.
        empty(theirs);
        give(theirs, kVest, 3);
        EXPECT_EQ(gdialogBarterPrice(dude, member, theirs, 0), item_inven_weight(theirs));
        EXPECT_GT(item_inven_weight(theirs), 0);

        // The discount perk counts only for the player as buyer.
        empty(theirs);
        give(theirs, kCoat);
        const int plain = gdialogBarterPrice(dude, trader, theirs, 0);
        ASSERT_EQ(perk_add_force(dude, 17), 0);
        EXPECT_LT(gdialogBarterPrice(dude, trader, theirs, 0), plain);
        EXPECT_EQ(gdialogBarterPrice(member, trader, theirs, 0), plain);
        perk_sub(dude, 17);
        EXPECT_EQ(quantity_of(theirs, kCoat), 1);
        partyMemberRemove(member);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(GameSession::failures(), std::vector<std::string> {});
}

// The barter screen in a panel window of the barter art, with the trader's
// gear held aside.
class BarterScreen : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(session_.ok()); }
    void TearDown() override { EXPECT_EQ(GameSession::failures(), std::vector<std::string> {}); }

    bool open(GameDriver& game, Object* trader) {
        result_ = 1;
        game.run_on_engine([this, trader] { result_ = gdialogBarterScreen(panel_, trader, mine_, theirs_, 0); });
        return game.wait_until([this] { return inven_window() != -1 || result_ != 1; }, 200, "the barter screen") &&
               inven_screen_kind() == kInvenKindBarter;
    }
    bool close(GameDriver& game) {
        game.key(27);
        return game.wait_until([this] { return result_ != 1; }, 200, "the barter screen closed");
    }
    bool make_panel() {
        panel_ = win_add(0, 290, 640, 190, 256, kWindowDontMoveTop);
        uint8_t* buffer = win_get_buf(panel_);
        if (buffer == nullptr) return false;
        std::fill(buffer, buffer + 640 * 190, interface_art_colour(111));
        mine_ = make_table();
        theirs_ = make_table();
        return mine_ != nullptr && theirs_ != nullptr;
    }
    static void toggle_cursor(GameDriver& game) {
        game.mouse_button(2, true);
        game.poll(2);
        game.mouse_button(2, false);
        game.poll(2);
    }
    // Holds the button on a point until the action menu opens, moves down
    // steps x 15 pixels, lets go.
    static void pick(GameDriver& game, std::pair<int, int> at, int steps) {
        game.move(at.first, at.second);
        game.poll(3);
        game.mouse_button(1, true);
        game.poll(4);
        for (int n = 1; n <= steps; ++n) {
            game.move(at.first, at.second + 15 * n);
            game.poll(3);
        }
        game.mouse_button(1, false);
        game.poll(4);
    }
    // The screen point of the cell of a column (0 the player's side, 1 the
    // trader's, 2 and 3 the tables) that shows an item; x 0 when none.
    static std::pair<int, int> cell_of(int column, Object* item) {
        const int first[4] = {kInvenCodePlayerCell, kInvenCodeOtherCell, kInvenCodePlayerTable, kInvenCodeOtherTable};
        const int left[4] = {29, 395, 165, 250};
        const int top[4] = {35, 35, 20, 20};
        for (int cell = 0; cell < 3; ++cell) {
            if (inven_cell_item(first[column] + cell, nullptr, nullptr) == item) {
                return {80 + left[column] + 32, 290 + top[column] + 48 * cell + 24};
            }
        }
        return {0, 0};
    }
    static void drag(GameDriver& game, std::pair<int, int> from, int x, int y) {
        game.move(from.first, from.second);
        game.poll(3);
        game.mouse_button(1, true);
        game.poll(3);
        game.move(x, y);
        game.poll(3);
        game.mouse_button(1, false);
        game.poll(4);
    }
    static bool shown(Object* item) {
        for (int code : {kInvenCodeOtherCell, kInvenCodeOtherCell + 1, kInvenCodeOtherCell + 2}) {
            if (inven_cell_item(code, nullptr, nullptr) == item) return true;
        }
        return false;
    }

    GameSession session_;
    int32_t panel_ = -1;
    Object* mine_ = nullptr;
    Object* theirs_ = nullptr;
    int result_ = 1;
};

TEST_F(BarterScreen, TheTradersGearIsHeldAsideAndComesBackWithItsMarks) {
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        Object* dude = obj_dude;
        Object* trader = make(kSampleTraderPid);
        ASSERT_NE(trader, nullptr);
        ASSERT_EQ(obj_move_to_tile(trader, dude->tile + 2, dude->elevation, nullptr), 0);
        ASSERT_TRUE(make_panel());
        Object* coat = give(trader, kCoat);
        Object* pistol = give(trader, kPistol);
        Object* rifle = give(trader, kRifle);
        Object* lantern = give(trader, kLantern);
        ASSERT_TRUE(coat && pistol && rifle && lantern);
        coat->flags |= OBJECT_WORN;
        pistol->flags |= OBJECT_IN_RIGHT_HAND;

        // The worn coat and the pistol in hand are not for sale; the rifle is.
        ASSERT_TRUE(open(game, trader));
        EXPECT_FALSE(shown(coat));
        EXPECT_FALSE(shown(pistol));
        EXPECT_TRUE(shown(rifle));
        EXPECT_TRUE(shown(lantern));

        // Onto the trader's table: one pixel left of its zone does nothing,
        // its first column takes the lantern.
        drag(game, cell_of(1, lantern), 329, 380);
        EXPECT_EQ(quantity_of(theirs_, kLantern), 0);
        drag(game, cell_of(1, lantern), 330, 380);
        EXPECT_EQ(quantity_of(theirs_, kLantern), 1);
        EXPECT_EQ(quantity_of(trader, kLantern), 0);

        // Enough money on the player's table: the offer swaps the tables.
        give(mine_, kMoney, 100000);
        game.key('m');
        game.poll(4);
        EXPECT_EQ(quantity_of(dude, kLantern), 1);
        EXPECT_EQ(quantity_of(trader, kMoney), 100000);
        EXPECT_EQ(theirs_->inventory.length, 0);

        ASSERT_TRUE(close(game));
        EXPECT_EQ(result_, 0);
        EXPECT_EQ(inven_worn(trader), coat);
        EXPECT_EQ(inven_right_hand(trader), pistol);
        EXPECT_EQ(rifle->flags & (OBJECT_WORN | OBJECT_IN_RIGHT_HAND | OBJECT_IN_LEFT_HAND), 0);

        // With an empty hand the first weapon is held aside too, and comes
        // back unmarked.
        ASSERT_EQ(item_remove_count(trader, pistol, 1), 0);
        obj_destroy(pistol, nullptr);
        ASSERT_TRUE(open(game, trader));
        EXPECT_FALSE(shown(rifle));
        EXPECT_FALSE(shown(coat));
        ASSERT_TRUE(close(game));
        EXPECT_NE(trader->inventory.length, 0);
        EXPECT_EQ(quantity_of(trader, kRifle), 1);
        EXPECT_EQ(rifle->flags & (OBJECT_WORN | OBJECT_IN_RIGHT_HAND | OBJECT_IN_LEFT_HAND), 0);
        EXPECT_EQ(inven_right_hand(trader), nullptr);
        EXPECT_EQ(inven_worn(trader), coat);
        win_remove(panel_);
    });
    EXPECT_EQ(result, 0);
}

// A container on a table opens on its owner's side: the trader's chest on
// the trader's table shows its contents in the trader's column, from where
// they can only go onto the trader's table; the player's own chest on the
// player's table opens on the player's side.
TEST_F(BarterScreen, AContainerOnATableOpensOnItsOwnersSide) {
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        Object* dude = obj_dude;
        Object* trader = make(kSampleTraderPid);
        ASSERT_NE(trader, nullptr);
        ASSERT_EQ(obj_move_to_tile(trader, dude->tile + 2, dude->elevation, nullptr), 0);
        ASSERT_TRUE(make_panel());
        Object* chest = give(trader, kChest);
        ASSERT_NE(chest, nullptr);
        Object* lantern = give(chest, kLantern);
        Object* bag = give(dude, kChest);
        ASSERT_TRUE(lantern && bag);

        ASSERT_TRUE(open(game, trader));
        drag(game, cell_of(1, chest), 360, 380);
        drag(game, cell_of(0, bag), 270, 380);
        ASSERT_EQ(quantity_of(theirs_, kChest), 1);
        ASSERT_EQ(quantity_of(mine_, kChest), 1);

        // Look, use, cancel: one step down opens the trader's chest.
        toggle_cursor(game);
        pick(game, cell_of(3, chest), 1);
        EXPECT_EQ(inven_side_current(1), chest);
        EXPECT_EQ(inven_side_current(0), dude);
        EXPECT_TRUE(shown(lantern));
        pick(game, cell_of(2, bag), 1);
        EXPECT_EQ(inven_side_current(0), bag);
        toggle_cursor(game);

        // The lantern does not reach the player's table; onto the trader's
        // table it goes.
        drag(game, cell_of(1, lantern), 270, 380);
        EXPECT_EQ(quantity_of(mine_, kLantern), 0);
        drag(game, cell_of(1, lantern), 360, 380);
        EXPECT_EQ(quantity_of(theirs_, kLantern), 1);
        ASSERT_TRUE(close(game));
        EXPECT_EQ(quantity_of(dude, kLantern), 0);
        EXPECT_EQ(quantity_of(bag, kLantern), 0);
        win_remove(panel_);
    });
    EXPECT_EQ(result, 0);
}

// Once a deal is made, a container that changed hands is no longer open on
// either side: the player's sold chest cannot be emptied back onto the
// player's table, the bought one is not shown in the trader's column.
TEST_F(BarterScreen, ADealClosesTheContainersThatChangedHands) {
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        Object* dude = obj_dude;
        Object* trader = make(kSampleTraderPid);
        ASSERT_NE(trader, nullptr);
        ASSERT_EQ(obj_move_to_tile(trader, dude->tile + 2, dude->elevation, nullptr), 0);
        ASSERT_TRUE(make_panel());
        Object* chest = give(trader, kChest);
        Object* bag = give(dude, kChest);
        ASSERT_TRUE(chest && bag);
        ASSERT_NE(give(chest, kLantern), nullptr);
        ASSERT_NE(give(bag, kMoney, 100000), nullptr);

        ASSERT_TRUE(open(game, trader));
        drag(game, cell_of(1, chest), 360, 380);
        drag(game, cell_of(0, bag), 270, 380);
        toggle_cursor(game);
        pick(game, cell_of(3, chest), 1);
        pick(game, cell_of(2, bag), 1);
        toggle_cursor(game);
        ASSERT_EQ(inven_side_current(0), bag);
        ASSERT_EQ(inven_side_current(1), chest);

        game.key('m');
        game.poll(4);
        ASSERT_EQ(quantity_of(dude, kChest), 1);
        ASSERT_EQ(quantity_of(trader, kChest), 1);
        EXPECT_EQ(inven_side_current(0), dude);
        EXPECT_EQ(inven_side_current(1), trader);
        ASSERT_TRUE(close(game));
        EXPECT_EQ(mine_->inventory.length, 0);
        EXPECT_EQ(quantity_of(bag, kMoney), 100000);
        win_remove(panel_);
    });
    EXPECT_EQ(result, 0);
}

// A two-handed weapon held aside comes back in both hands.
TEST_F(BarterScreen, AWeaponInBothHandsComesBackInBothHands) {
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        Object* dude = obj_dude;
        Object* trader = make(kSampleTraderPid);
        ASSERT_NE(trader, nullptr);
        ASSERT_EQ(obj_move_to_tile(trader, dude->tile + 2, dude->elevation, nullptr), 0);
        ASSERT_TRUE(make_panel());
        Object* rifle = give(trader, kRifle);
        ASSERT_NE(rifle, nullptr);
        rifle->flags |= OBJECT_IN_LEFT_HAND | OBJECT_IN_RIGHT_HAND;
        ASSERT_TRUE(open(game, trader));
        EXPECT_FALSE(shown(rifle));
        ASSERT_TRUE(close(game));
        EXPECT_EQ(inven_left_hand(trader), rifle);
        EXPECT_EQ(inven_right_hand(trader), rifle);
        EXPECT_EQ(quantity_of(trader, kRifle), 1);
        win_remove(panel_);
    });
    EXPECT_EQ(result, 0);
}

// A party member takes the player's table only when it can carry it with
// its worn armour and the item in its hand, which the screen holds aside.
TEST_F(BarterScreen, APartyMemberCarriesItsWornAndHeldGearToo) {
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        Object* dude = obj_dude;
        Object* member = make(kSamplePartyMemberPid);
        ASSERT_NE(member, nullptr);
        ASSERT_EQ(obj_move_to_tile(member, dude->tile + 2, dude->elevation, nullptr), 0);
        ASSERT_EQ(partyMemberAdd(member), 0);
        ASSERT_TRUE(make_panel());
        Object* coat = give(member, kCoat);
        Object* pistol = give(member, kPistol);
        ASSERT_TRUE(coat && pistol);
        coat->flags |= OBJECT_WORN;
        pistol->flags |= OBJECT_IN_RIGHT_HAND;
        const int held = item_weight_of(coat) + item_weight_of(pistol);
        ASSERT_GT(held, 0);
        // Lanterns the member could carry without its gear but not with it.
        const int room = stat_value(member, STAT_CARRY_WEIGHT) - item_inven_weight(member) + held;
        Object* lantern = make(kLantern);
        ASSERT_NE(lantern, nullptr);
        const int each = item_weight_of(lantern);
        obj_destroy(lantern, nullptr);
        ASSERT_GT(each, 0);
        ASSERT_LT(each, held);
        const int count = room / each;
        ASSERT_GT(count, 0);
        ASSERT_NE(give(mine_, kLantern, count), nullptr);
        ASSERT_GT(item_inven_weight(mine_), room - held);

        ASSERT_TRUE(open(game, member));
        game.key('m');
        game.poll(4);
        EXPECT_EQ(quantity_of(member, kLantern), 0);
        EXPECT_EQ(quantity_of(mine_, kLantern), count);
        ASSERT_TRUE(close(game));
        EXPECT_EQ(inven_worn(member), coat);
        EXPECT_EQ(inven_right_hand(member), pistol);
        partyMemberRemove(member);
        win_remove(panel_);
    });
    EXPECT_EQ(result, 0);
}

}  // namespace
