// The item screens on the sample game: the player's inventory opened with
// the "i" key, items dragged between the column, the hands, the armour slot,
// containers and the portrait; the quantity box; loot and steal.
#include "screens/inven_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "game/gmouse.h"
#include "platform/memory/memory.h"
#include "platform/ui/window_manager.h"
#include "rules/critter.h"
#include "rules/item.h"
#include "rules/item_weapon.h"
#include "rules/skill.h"
#include "rules/stat.h"
#include "screens/inven.h"
#include "support/dice_queue.h"
#include "support/game_session.h"
#include "world/object.h"
#include "world/object_place.h"
#include "world/proto.h"
#include "writers/interface_art.h"

namespace {

constexpr Pid kCoat = 1;       // armour, class 100
constexpr Pid kChest = 2;      // container of volume 200
constexpr Pid kPistol = 4;     // weapon
constexpr Pid kLantern = 6;    // misc
constexpr Pid kLetter = 8;     // hidden misc
constexpr Pid kVest = 9;       // armour, class 5
constexpr Pid kMoney = 41;     // weightless
constexpr Pid kCharge = 51;    // an explosive
constexpr Pid kArmedCharge = 206;
constexpr Pid kHolder = 467;   // a roomy container

// The player screen's window sits at (80, 0).
constexpr int kWindowX = 80;

// A screen position in pixels, counted from the screen's corner rather than the window's, because
// that is what the mouse calls and the pixel checks take.
struct Point {
    int x;
    int y;
};

// Turns a column cell into a point inside it: 48 pixels from one cell to the next, with 32 and 24
// added to stay clear of the edges. Cell 0 gives (156, 59) and cell 1 gives (156, 107). A cell of
// -1 would land above the column, so an item must be in the list before its cell is asked for.
Point column_cell(int cell) { return {kWindowX + 44 + 32, 35 + 48 * cell + 24}; }
// The fixed drop points add an offset inside the slot to its corner, as the cells do. This one
// comes to (370, 316) and the left hand to (279, 316), so a drag between the hands is purely
// horizontal.
constexpr Point kRightHand {kWindowX + 245 + 45, 286 + 30};
constexpr Point kLeftHand {kWindowX + 154 + 45, 286 + 30};
constexpr Point kArmorSlot {kWindowX + 154 + 45, 183 + 30};
constexpr Point kPortrait {kWindowX + 176 + 30, 37 + 50};

// Makes an item of the pid and gives quantity of it to the owner.
Object* give(Object* owner, Pid pid, int quantity = 1) {
    Object* item = nullptr;
    if (obj_create_from_pid(&item, pid) != 0 || item == nullptr) return nullptr;
    // A new object has a node in the world's object list. That node is unlinked and freed so that
    // the item belongs to the inventory alone; the item itself is kept. obj_find_node fills prev,
    // which obj_unlink_node needs to close the gap.
    ObjectListNode* prev = nullptr;
    if (ObjectListNode* node = obj_find_node(item, &prev)) {
        obj_unlink_node(item, node, prev);
        mem_free(node);
    }
    // A refused add also yields nullptr, so one null check by the caller covers both creating the
    // item and storing it.
    if (item_add(owner, item, quantity) != 0) return nullptr;
    return item;
}

// Finds the item by its address, not its pid, and returns its index in the inventory list, or -1
// when it is not directly in that list. Things inside a carried container are not searched, which
// lets the tests tell "in the chest" from "in the player's list".
int entry_of(Object* owner, Object* item) {
    for (int i = 0; i < owner->inventory.length; ++i) {
        if (owner->inventory.items[i].item == item) return i;
    }
    return -1;
}

// The cell of the column that shows the item (newest first, offset 0).
int cell_of(Object* owner, Object* item) {
    const int entry = entry_of(owner, item);
    // The screen shows the list backwards: with 5 entries, entry 4 is cell 0 and entry 0 is cell
    // 4. The -1 for a missing item is passed on unchanged instead of being turned into a cell past
    // the end.
    return entry == -1 ? -1 : owner->inventory.length - 1 - entry;
}

// Adds up the quantities of all entries with the pid, since one kind of item may fill more than
// one entry. Only the owner's own list counts, so goods in a container need a second call with the
// container as owner.
int quantity_of(Object* owner, Pid pid) {
    int total = 0;
    for (int i = 0; i < owner->inventory.length; ++i) {
        if (owner->inventory.items[i].item->pid == pid) total += owner->inventory.items[i].quantity;
    }
    return total;
}

// Both window calls give -1 while there is no such window. These two tests are passed to
// wait_until as they stand, so they take no arguments.
bool screen_open() { return inven_window() != -1; }
bool box_open() { return inven_box_window() != -1; }

// Each test gets a new fixture object and with it a new GameSession. TearDown also compares the
// session's failure list with an empty one, so a test whose own checks all pass still fails if the
// session recorded something.
class InvenScreen : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(session_.ok()); }
    void TearDown() override { EXPECT_EQ(GameSession::failures(), std::vector<std::string> {}); }

    static bool open(GameDriver& game) {
        // The key press only asks for the screen; the window appears while wait_until runs. The
        // result is returned so that a test can stop at once instead of dragging over a screen
        // that never opened.
        game.key('i');
        return game.wait_until(screen_open, 500, "the inventory");
    }
    static bool close(GameDriver& game) {
        // 27 is Escape. Waiting for the window to go matters because the slots are put back into
        // the inventory on closing, and the tests look at the lists right afterwards.
        game.key(27);
        return game.wait_until([] { return !screen_open(); }, 500, "the inventory closed");
    }
    // Presses the left button at one point and lets go at another.
    static void drag(GameDriver& game, Point from, Point to) {
        // The pointer is placed first and the game is polled after every step, so that the press,
        // the movement and the release are met as separate states. Both points are worked out by
        // the caller before the press, while the dragged item is still in its list.
        game.move(from.x, from.y);
        game.poll(3);
        game.mouse_button(1, true);
        game.poll(3);
        game.move(to.x, to.y);
        game.poll(3);
        game.mouse_button(1, false);
        game.poll(4);
    }

    GameSession session_;
};

// Every item is exactly once in the player's list, a container or a slot,
// and the bonus armour class is the worn armour's.
void expect_each_once(Object* dude, Object* chest, const std::vector<Object*>& items, int base_ac) {
    // Walks the two lists and the three slots for each item. While the screen is open, a held or
    // worn item lives in its slot and not in the list, so a count of 0 means it was lost and 2
    // means it was duplicated.
    for (Object* item : items) {
        int seen = 0;
        for (Object* owner : {dude, chest}) {
            for (int i = 0; i < owner->inventory.length; ++i) {
                if (owner->inventory.items[i].item == item) ++seen;
            }
        }
        if (i_worn == item) ++seen;
        if (i_lhand == item) ++seen;
        // An item held in both hands appears in both slots but is one object, so the right hand
        // adds to the count only when it differs from the left.
        if (i_rhand == item && i_rhand != i_lhand) ++seen;
        EXPECT_EQ(seen, 1) << "pid " << item->pid;
    }
    // The bonus is compared with the one read before anything was put on. With the coat worn the
    // difference must be 100, with the vest 5, so armour swapped without taking the old bonus off
    // would show up here.
    EXPECT_EQ(stat_bonus_value(dude, STAT_ARMOR_CLASS) - base_ac, item_armor_class(i_worn));
}

TEST_F(InvenScreen, DragsMoveEachItemOnceBetweenColumnHandsArmourAndContainers) {
    // A failing ASSERT inside the lambda leaves only the lambda, not the test. The result is
    // therefore checked separately after the game has ended, as in the other tests here.
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        Object* dude = obj_dude;
        ASSERT_NE(dude, nullptr);
        Object* chest = give(dude, kChest);
        Object* coat = give(dude, kCoat);
        Object* vest = give(dude, kVest);
        Object* pistol = give(dude, kPistol);
        Object* lantern = give(dude, kLantern);
        ASSERT_TRUE(chest && coat && vest && pistol && lantern);
        // The chest is not among the tracked items because it is one of the two owners searched;
        // it stays in the player's list throughout.
        const std::vector<Object*> items = {coat, vest, pistol, lantern};
        const int base_ac = stat_bonus_value(dude, STAT_ARMOR_CLASS);

        ASSERT_TRUE(open(game));
        // The point (82, 2) lies just inside the window's left edge, so this ties the drag
        // coordinates to the real window position before any of them is used.
        EXPECT_EQ(win_at_point(kWindowX + 2, 2), inven_window());
        EXPECT_EQ(GameDriver::pixel(kWindowX + 480, 200), interface_art_colour(48));

        // One drag and what must hold after it. The start is a function and not a point because it
        // is asked for only when the row's turn comes.
        struct Row {
            const char* what;
            std::function<Point()> from;
            Point to;
            std::function<void()> check;
        };
        // The returned function holds copies of the item and the owner and looks up the cell when
        // called. Every move can shift the list, so a cell worked out while the table is built
        // would point at the wrong item by the time its row runs.
        auto cell = [&](Object* item) { return [=] { return column_cell(cell_of(dude, item)); }; };
        auto at = [](Point p) { return [=] { return p; }; };
        // The rows form one sequence and cannot be reordered: each starts from the slots the row
        // before has left. The armour slot, for example, goes from vest to coat to empty, and the
        // third row needs the coat still worn.
        const Row rows[] = {
            {"vest onto the armour slot", cell(vest), kArmorSlot, [&] { EXPECT_EQ(i_worn, vest); }},
            {"coat replaces the vest", cell(coat), kArmorSlot,
             [&] {
                 EXPECT_EQ(i_worn, coat);
                 // The armour that is pushed out must go back to the list; checking the slot alone
                 // would not notice it vanishing.
                 EXPECT_NE(entry_of(dude, vest), -1);
             }},
            {"worn coat into the empty right hand", at(kArmorSlot), kRightHand,
             [&] {
                 EXPECT_EQ(i_rhand, coat);
                 EXPECT_EQ(i_worn, nullptr);
             }},
            {"pistol into the right hand sends the coat back", cell(pistol), kRightHand,
             [&] {
                 EXPECT_EQ(i_rhand, pistol);
                 EXPECT_NE(entry_of(dude, coat), -1);
             }},
            {"pistol from the right hand to the left", at(kRightHand), kLeftHand,
             [&] {
                 EXPECT_EQ(i_lhand, pistol);
                 EXPECT_EQ(i_rhand, nullptr);
             }},
            {"lantern into the left hand", cell(lantern), kLeftHand,
             [&] {
                 EXPECT_EQ(i_lhand, lantern);
                 EXPECT_NE(entry_of(dude, pistol), -1);
             }},
            {"lantern back to the column", at(kLeftHand), column_cell(0),
             [&] {
                 EXPECT_EQ(i_lhand, nullptr);
                 EXPECT_NE(entry_of(dude, lantern), -1);
             }},
            {"vest on the portrait with no container open", cell(vest), kPortrait,
             [&] { EXPECT_NE(entry_of(dude, vest), -1); }},
            {"vest worn again", cell(vest), kArmorSlot, [&] { EXPECT_EQ(i_worn, vest); }},
            {"pistol into the left hand", cell(pistol), kLeftHand, [&] { EXPECT_EQ(i_lhand, pistol); }},
            {"worn vest onto the pistol's hand: the pistol cannot be worn", at(kArmorSlot), kLeftHand,
             [&] {
                 EXPECT_EQ(i_lhand, vest);
                 EXPECT_EQ(i_worn, nullptr);
                 // Dropping a worn item on a full hand could be answered by swapping the two, but
                 // a pistol does not fit the armour slot. It goes to the list instead and the
                 // armour slot stays empty.
                 EXPECT_NE(entry_of(dude, pistol), -1);
             }},
            {"lantern into the chest", cell(lantern), column_cell(0),
             [&] { EXPECT_EQ(entry_of(chest, lantern), -1); }},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.what);
            if (std::string(row.what) == "lantern into the chest") {
                // The chest's cell is wherever the list puts it.
                drag(game, row.from(), column_cell(cell_of(dude, chest)));
                EXPECT_NE(entry_of(chest, lantern), -1);
                EXPECT_EQ(entry_of(dude, lantern), -1);
                expect_each_once(dude, chest, items, base_ac);
                continue;
            }
            drag(game, row.from(), row.to);
            row.check();
            expect_each_once(dude, chest, items, base_ac);
        }
        ASSERT_TRUE(close(game));
        // The slots went back with their marks.
        EXPECT_EQ(inven_left_hand(dude), vest);
        EXPECT_NE(vest->flags & OBJECT_IN_LEFT_HAND, 0);
        EXPECT_EQ(inven_worn(dude), nullptr);
        EXPECT_EQ(i_lhand, nullptr);
    });
    EXPECT_EQ(result, 0);
}

// The quantity box, asked when a stack is dragged onto a container.
TEST_F(InvenScreen, QuantityBoxTakesTypedDigitsAllAndCancel) {
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        Object* dude = obj_dude;
        Object* holder = give(dude, kHolder);
        ASSERT_NE(holder, nullptr);
        ASSERT_NE(give(dude, kMoney, 50000), nullptr);
        ASSERT_TRUE(open(game));

        // One visit to the box: the keys to type, whether to press the button that takes the whole
        // stack, and the amount that must move.
        struct Row {
            const char* keys;
            bool all;
            int moved;  // -1: the box stays after Enter and is cancelled
        };
        // Typing "123456" gives 23456, as the box keeps the last five digits. Typing 7 and erasing
        // it leaves no amount that Enter accepts. The row that takes all then moves what the first
        // two left behind: 50000 - 123 - 23456 = 26421.
        const Row rows[] = {
            {"123", false, 123},
            {"123456", false, 23456},
            {"7\b", false, -1},
            {"", true, 50000 - 123 - 23456},
            {"", false, 1},
        };
        int in_holder = 0;
        for (const Row& row : rows) {
            SCOPED_TRACE(row.keys);
            // The stack is looked up by pid on every pass, because after a split the object that
            // stands for the remaining money need not be the one from before.
            Object* money = nullptr;
            for (int i = 0; i < dude->inventory.length; ++i) {
                if (dude->inventory.items[i].item->pid == kMoney) money = dude->inventory.items[i].item;
            }
            ASSERT_NE(money, nullptr);
            const int before = quantity_of(dude, kMoney);
            drag(game, column_cell(cell_of(dude, money)), column_cell(cell_of(dude, holder)));
            ASSERT_TRUE(game.wait_until(box_open, 200, "the quantity box"));
            for (const char* c = row.keys; *c != '\0'; ++c) {
                // The backspace character in the table is sent as key 8, while the digits go in as
                // typed characters. Polling after each one lets the box take them one at a time.
                if (*c == '\b') {
                    game.key(8);
                } else {
                    game.type(*c);
                }
                game.poll(2);
            }
            if (row.all) {
                // The point is (300, 175) on the screen, counted from the box's corner at (140,
                // 80). The pointer is moved and polled there before the click.
                game.move(140 + 120 + 40, 80 + 80 + 15);
                game.poll(3);
                game.click(140 + 120 + 40, 80 + 80 + 15);
                game.poll(3);
            }
            game.key(13);
            game.poll(3);
            // Here Enter must not close the box. Escape then has to, with the player's money
            // unchanged, and the holder's running total is skipped because nothing moved.
            if (row.moved == -1) {
                EXPECT_TRUE(box_open());
                game.key(27);
                ASSERT_TRUE(game.wait_until([] { return !box_open(); }, 200, "cancelled"));
                EXPECT_EQ(quantity_of(dude, kMoney), before);
                continue;
            }
            ASSERT_TRUE(game.wait_until([] { return !box_open(); }, 200, "the box closed"));
            // The holder is never emptied between rows, so its expected amount is a running sum:
            // 123, then 23579, then 50000. The next check also adds the player's share, so that
            // money is neither made nor lost in a split.
            in_holder += row.moved;
            EXPECT_EQ(quantity_of(holder, kMoney), in_holder);
            EXPECT_EQ(quantity_of(dude, kMoney) + quantity_of(holder, kMoney), 50000);
            // Once the player has no money left there is no stack to drag, and the lookup at the
            // top of the loop would fail.
            if (quantity_of(dude, kMoney) == 0) break;
        }
        ASSERT_TRUE(close(game));
    });
    EXPECT_EQ(result, 0);
}

TEST_F(InvenScreen, HoldingPlusCountsUpOnTheClockAndStopsAtTheStack) {
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        Object* dude = obj_dude;
        Object* holder = give(dude, kHolder);
        Object* money = give(dude, kMoney, 30);
        ASSERT_TRUE(holder && money);
        ASSERT_TRUE(open(game));
        drag(game, column_cell(cell_of(dude, money)), column_cell(cell_of(dude, holder)));
        ASSERT_TRUE(game.wait_until(box_open, 200, "the quantity box"));
        const Point plus {140 + 200 + 8, 80 + 46 + 6};
        game.move(plus.x, plus.y);
        game.poll(3);
        game.mouse_button(1, true);
        // The button stays down while the clock is moved by hand, 60 steps of 100, with polls so
        // that the box can react to each. The hold has to outlast the count to 30, because only
        // then does it show that counting stops at the stack.
        for (int step = 0; step < 60; ++step) {
            game.advance(100);
            game.poll(2);
        }
        game.mouse_button(1, false);
        game.poll(3);
        game.key(13);
        ASSERT_TRUE(game.wait_until([] { return !box_open(); }, 200, "the box closed"));
        // Exactly 30 and 0 prove both halves: the count got all the way up, and it did not run
        // past what the player owns.
        EXPECT_EQ(quantity_of(holder, kMoney), 30);
        EXPECT_EQ(quantity_of(dude, kMoney), 0);
        ASSERT_TRUE(close(game));
    });
    EXPECT_EQ(result, 0);
}

TEST_F(InvenScreen, PageKeysScrollTheColumn) {
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        Object* dude = obj_dude;
        // These are eight different pids, so they do not stack and the list becomes longer than
        // the six cells on view. Pid 8, the hidden letter, is left out.
        for (Pid pid : {1, 2, 3, 4, 5, 6, 7, 9}) ASSERT_NE(give(dude, pid), nullptr);
        ASSERT_GE(dude->inventory.length, 8);
        ASSERT_TRUE(open(game));
        const int length = dude->inventory.length;
        game.key(337);
        game.poll(3);
        // The offset stops where the last six items fill the column: with 8 items it becomes 2,
        // not 6. The keys that follow go back to 0, one step down to 1, and back up to 0.
        EXPECT_EQ(inven_side_offset(0), std::max(0, length - 6));
        game.key(327);
        game.poll(3);
        EXPECT_EQ(inven_side_offset(0), 0);
        game.key(336);
        game.poll(3);
        EXPECT_EQ(inven_side_offset(0), 1);
        game.key(328);
        game.poll(3);
        EXPECT_EQ(inven_side_offset(0), 0);
        ASSERT_TRUE(close(game));
    });
    EXPECT_EQ(result, 0);
}

}  // namespace

namespace {

// The action cursor: a quick click looks, a held button opens the menu and
// moving down more than 10 pixels lights the next icon.
class InvenActionMenu : public InvenScreen {
  protected:
    // Presses and releases the right button, with polls between so that the press is noticed. The
    // menu tests call it first, because with the dragging cursor a held left button would pick the
    // item up.
    static void toggle_cursor(GameDriver& game) {
        game.mouse_button(2, true);
        game.poll(2);
        game.mouse_button(2, false);
        game.poll(2);
    }
    // Holds the button on a point, moves down steps x 15 pixels, lets go.
    static void pick(GameDriver& game, Point at, int steps) {
        game.move(at.x, at.y);
        game.poll(3);
        game.mouse_button(1, true);
        // The menu has to be open before the pointer moves, hence the polls right after the press.
        // Each later move is 15 pixels, more than the 10 an icon needs, and is polled on its own,
        // so steps = 1 lights the second icon.
        game.poll(4);
        for (int n = 1; n <= steps; ++n) {
            game.move(at.x, at.y + 15 * n);
            game.poll(3);
        }
        game.mouse_button(1, false);
        game.poll(4);
    }
};

Object* money_on_tile(int tile, int elevation) {
    // The walk keeps its position inside the iterator calls, as the next call takes no argument.
    // Do not start another tile walk inside this loop. The first money found is returned, or
    // nullptr if the tile has none.
    for (Object* obj = obj_iter_tile_first(elevation, tile); obj != nullptr; obj = obj_iter_tile_next()) {
        if (obj->pid == kMoney) return obj;
    }
    return nullptr;
}

TEST_F(InvenActionMenu, QuickClickLooksMenuDropsPartOfTheMoneyAndUnloads) {
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        Object* dude = obj_dude;
        Object* money = give(dude, kMoney, 10);
        Object* pistol = give(dude, kPistol);
        ASSERT_TRUE(money && pistol);
        // The load is set by hand so that there is something to take out: 12 rounds of pid 5. That
        // puts the unload entry in the pistol's menu.
        pistol->data.item.ammo_quantity = 12;
        pistol->data.item.ammo_pid = 5;
        ASSERT_TRUE(open(game));
        toggle_cursor(game);
        EXPECT_EQ(inven_cursor_mode(), kInvenCursorAction);

        // A quick click only looks.
        const Point money_cell = column_cell(cell_of(dude, money));
        game.click(money_cell.x, money_cell.y);
        game.poll(4);
        EXPECT_FALSE(box_open());
        EXPECT_EQ(quantity_of(dude, kMoney), 10);
        EXPECT_EQ(inven_cursor_mode(), kInvenCursorAction);

        // Look, drop, cancel: one step down drops; the box asks how many.
        pick(game, money_cell, 1);
        ASSERT_TRUE(game.wait_until(box_open, 200, "the quantity box"));
        // The typed digit replaces the box's starting amount, so 3 of the 10 are dropped and 7
        // stay. The dropped part is a separate object lying on the player's own tile.
        game.type('3');
        game.poll(2);
        game.key(13);
        ASSERT_TRUE(game.wait_until([] { return !box_open(); }, 200, "the box closed"));
        game.poll(3);
        EXPECT_EQ(quantity_of(dude, kMoney), 7);
        Object* dropped = money_on_tile(dude->tile, dude->elevation);
        ASSERT_NE(dropped, nullptr);
        EXPECT_EQ(item_money_amount(dropped), 3);

        // Look, unload, drop, cancel: one step down unloads.
        pick(game, column_cell(cell_of(dude, pistol)), 1);
        game.poll(3);
        EXPECT_EQ(item_ammo_count(pistol), 0);
        // The 12 rounds come back as a single pack, so the quantity is 1 although the pistol held
        // 12.
        EXPECT_EQ(quantity_of(dude, 5), 1);
        ASSERT_TRUE(close(game));
    });
    EXPECT_EQ(result, 0);
}

}  // namespace

namespace {

TEST_F(InvenActionMenu, UsingAChargeAsksTheTimerAndArmsIt) {
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        Object* dude = obj_dude;
        Object* charge = give(dude, kCharge);
        ASSERT_NE(charge, nullptr);
        ASSERT_TRUE(open(game));
        toggle_cursor(game);
        // Look, use, drop, cancel: one step down uses it.
        pick(game, column_cell(cell_of(dude, charge)), 1);
        ASSERT_TRUE(game.wait_until(box_open, 200, "the timer box"));
        // The minutes digit is drawn from the digit strip.
        EXPECT_EQ(GameDriver::pixel(140 + 133 + 3, 80 + 64 + 3), interface_art_colour(170));
        // Enter accepts the time the box starts with. The charge stays the same object in the same
        // list: its pid changes from 51 to 206 and it is flagged as queued, which is why the old
        // pointer is still good for the checks.
        game.key(13);
        ASSERT_TRUE(game.wait_until([] { return !box_open(); }, 200, "the box closed"));
        game.poll(3);
        EXPECT_EQ(charge->pid, kArmedCharge);
        EXPECT_NE(charge->flags & OBJECT_QUEUED, 0);
        EXPECT_NE(entry_of(dude, charge), -1);
        ASSERT_TRUE(close(game));
    });
    EXPECT_EQ(result, 0);
}

}  // namespace

// The loot screen, opened on the engine's thread as a loot request would.
namespace {

constexpr Pid kLootable = 0x01000002;
constexpr Pid kUnlootable = 0x01000001;  // critter flag 0x20

// Other column cell j and the looter's drop zone on the screen.
Point other_cell(int cell) { return {kWindowX + 297 + 32, 37 + 48 * cell + 24}; }
// This comes to (288, 61), the first cell of the looter's column. The other side's column starts
// 121 pixels further right.
constexpr Point kLooterColumn {kWindowX + 176 + 32, 37 + 24};

Object* body_at(int tile, int elevation, Pid pid = kLootable) {
    Object* body = nullptr;
    if (obj_create_from_pid(&body, pid) != 0 || body == nullptr) return nullptr;
    if (obj_move_to_tile(body, tile, elevation, nullptr) != 0) return nullptr;
    // Only the dead flag is set; no damage is dealt and no death routine runs. Unlike an item from
    // give, the body stays in the world's object list, since it has to lie on a tile.
    body->data.critter.results |= DAM_DEAD;
    return body;
}

class InvenLoot : public InvenActionMenu {
  protected:
    bool open_loot(GameDriver& game, Object* target) {
        // 1 stands for "the call has not returned yet". The loot call runs for as long as its
        // screen is open, so the wait ends on either an open window or a changed result, and the
        // last test tells success from refusal.
        result_ = 1;
        game.run_on_engine([this, target] { result_ = inven_screen_loot(obj_dude, target); });
        return game.wait_until([this] { return screen_open() || result_ != 1; }, 200, "the loot screen") &&
               screen_open();
    }
    // A member and not a local of open_loot, because the engine's thread writes it when the screen
    // closes, long after open_loot has returned.
    int result_ = 1;
};

TEST_F(InvenLoot, TakesFromABodyHidesHiddenItemsAndRefusesWhatItMust) {
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        Object* dude = obj_dude;
        const int tile = dude->tile + 4;
        Object* body = body_at(tile, dude->elevation);
        ASSERT_NE(body, nullptr);
        Object* pistol = give(body, kPistol);
        Object* letter = give(body, kLetter);
        ASSERT_TRUE(pistol && letter);

        ASSERT_TRUE(open_loot(game, body));
        EXPECT_EQ(inven_screen_kind(), kInvenKindLoot);
        // The hidden letter is out of the body's list while the screen is open.
        EXPECT_EQ(entry_of(body, letter), -1);
        ASSERT_EQ(body->inventory.length, 1);
        drag(game, other_cell(0), kLooterColumn);
        EXPECT_NE(entry_of(dude, pistol), -1);
        EXPECT_EQ(entry_of(body, pistol), -1);
        ASSERT_TRUE(close(game));
        EXPECT_EQ(result_, 0);
        EXPECT_NE(entry_of(body, letter), -1);

        // Too much to carry: take-all refuses and moves nothing.
        Object* heavy = give(body, kVest, 200);
        ASSERT_NE(heavy, nullptr);
        ASSERT_TRUE(open_loot(game, body));
        const int before = dude->inventory.length;
        game.key('A');
        game.poll(6);
        game.key(13);
        game.poll(6);
        EXPECT_EQ(dude->inventory.length, before);
        EXPECT_EQ(quantity_of(body, kVest), 200);
        ASSERT_TRUE(close(game));

        // A critter that may not be looted.
        Object* guard = body_at(tile + 2, dude->elevation, kUnlootable);
        ASSERT_NE(guard, nullptr);
        // open_loot is not used, since no window is expected. The wait is for the return value
        // alone, and -1 must come back even though the body is flagged dead like the others.
        result_ = 1;
        game.run_on_engine([this, guard] { result_ = inven_screen_loot(obj_dude, guard); });
        ASSERT_TRUE(game.wait_until([this] { return result_ != 1; }, 200, "refused"));
        EXPECT_EQ(result_, -1);
        EXPECT_TRUE(GameSession::monitor_has("There is nothing"));
        EXPECT_FALSE(screen_open());
    });
    EXPECT_EQ(result, 0);
}

constexpr Pid kRoot = 11;  // size 13, weightless

// The looter's column in the loot screen, with the same 48-pixel step. Cell 0 is the same point as
// kLooterColumn.
Point looter_cell(int cell) { return {kWindowX + 176 + 32, 37 + 48 * cell + 24}; }

// Take-all moves everything to the looter, also while a container of the
// looter's is open on its side: the chest (volume 200) is not filled past
// its volume by sixteen roots of size 13.
TEST_F(InvenLoot, TakeAllGoesToTheLooterWhileAContainerIsOpenOnItsSide) {
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        Object* dude = obj_dude;
        Object* chest = give(dude, kChest);
        Object* body = body_at(dude->tile + 4, dude->elevation);
        ASSERT_TRUE(chest && body);
        // Sixteen roots take 16 x 13 = 208, which is 8 more than the chest holds. Being
        // weightless, they cannot be refused for their weight, so the chest's volume is the only
        // limit in play.
        ASSERT_NE(give(body, kRoot, 16), nullptr);

        ASSERT_TRUE(open_loot(game, body));
        toggle_cursor(game);
        // Look, use, drop, cancel: one step down opens the chest.
        pick(game, looter_cell(cell_of(dude, chest)), 1);
        ASSERT_EQ(inven_side_current(0), chest);
        game.key('A');
        game.poll(6);
        EXPECT_EQ(quantity_of(chest, kRoot), 0);
        // The count covers only the player's own list, so 16 here together with 0 in the chest
        // shows that the roots went past the open container to the player.
        EXPECT_EQ(quantity_of(dude, kRoot), 16);
        EXPECT_EQ(quantity_of(body, kRoot), 0);
        ASSERT_TRUE(close(game));
    });
    EXPECT_EQ(result, 0);
}

TEST_F(InvenLoot, PageDownWalksTheBodiesOnOneHexAndWraps) {
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        Object* dude = obj_dude;
        const int tile = dude->tile + 4;
        std::vector<Object*> bodies;
        for (int n = 0; n < 3; ++n) {
            Object* body = body_at(tile, dude->elevation);
            ASSERT_NE(body, nullptr);
            bodies.push_back(body);
        }
        ASSERT_TRUE(open_loot(game, bodies[0]));
        // The body shown first is recorded as the start, and no order is assumed for the rest.
        // Three presses among three bodies must show three different ones and then the first
        // again.
        std::vector<Object*> seen = {inven_side_root(1)};
        for (int n = 0; n < 3; ++n) {
            game.key(337);
            game.poll(4);
            seen.push_back(inven_side_root(1));
        }
        EXPECT_EQ(seen[3], seen[0]);
        EXPECT_NE(seen[1], seen[0]);
        EXPECT_NE(seen[2], seen[1]);
        EXPECT_NE(seen[2], seen[0]);
        for (Object* shown : seen) EXPECT_NE(std::find(bodies.begin(), bodies.end(), shown), bodies.end());
        ASSERT_TRUE(close(game));
    });
    EXPECT_EQ(result, 0);
}

}  // namespace

namespace {

// Opens the protected drag to plain TEST cases. It is used only for that static call, so these
// tests have no fixture: they make their own session and compare its failure list themselves.
struct InvenSteal : InvenScreen {
    using InvenScreen::drag;
};

// Stealing from an awake critter: each move rolls the thief's and the
// victim's dice (no criticals on the first day); a victim's 100 misses, a 1
// catches the thief.
TEST(InvenSteal, StealingEarnsGrowingExperienceUnlessCaught) {
    // victim_dice holds one roll for each drag. In the second case the first drag succeeds on 100
    // and the second is noticed on 1, so one item has moved when the screen ends by itself.
    struct Case {
        std::vector<int> victim_dice;
        int moved;
        bool screen_ends;
    };
    const Case cases[] = {
        {{100, 100, 100}, 3, false},
        {{100, 1}, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moved);
        // Made inside the loop, so every case starts a new game with its own experience and
        // first-day clock.
        GameSession session;
        ASSERT_TRUE(session.ok());
        const int result = session.run_in_new_game([&](GameDriver& game) {
            Object* dude = obj_dude;
            Object* victim = nullptr;
            ASSERT_EQ(obj_create_from_pid(&victim, kLootable), 0);
            ASSERT_EQ(obj_move_to_tile(victim, dude->tile + 4, dude->elevation, nullptr), 0);
            for (Pid pid : {kPistol, kLantern, Pid {7}}) ASSERT_NE(give(victim, pid), nullptr);
            const int experience = stat_pc_value(PC_STAT_EXPERIENCE);
            int loot = 1;
            game.run_on_engine([&] { loot = inven_screen_steal(obj_dude, victim); });
            ASSERT_TRUE(game.wait_until(screen_open, 200, "the steal screen"));
            {
                DiceQueue dice;
                // Each drag uses two rolls in this order: 50 for the thief, then the victim's. The
                // second case queues 50, 100, 50, 1. The queue lives only in this block, around
                // the drags.
                for (int die : c.victim_dice) dice.range(1, 100, 50).range(1, 100, die);
                for (size_t n = 0; n < c.victim_dice.size(); ++n) InvenSteal::drag(game, other_cell(0), kLooterColumn);
            }
            // A caught thief's screen closes without help; otherwise Escape is needed. Either way
            // the call returns 0, so being caught does not show in the result, only in the
            // experience.
            if (!c.screen_ends) game.key(27);
            ASSERT_TRUE(game.wait_until([] { return !screen_open(); }, 200, "the screen closed"));
            EXPECT_EQ(loot, 0);
            EXPECT_EQ(3 - victim->inventory.length, c.moved);
            // The reward for three moves is 60 but is limited to 300 minus the skill: at a skill
            // of 250 only 50 would be earned. Being caught earns nothing, even for the item
            // already taken.
            const int cap = 300 - skill_value(dude, 10);
            const int gained = c.screen_ends ? 0 : std::min(60, cap);
            EXPECT_EQ(stat_pc_value(PC_STAT_EXPERIENCE) - experience, gained);
        });
        EXPECT_EQ(result, 0);
        EXPECT_EQ(GameSession::failures(), std::vector<std::string> {});
    }
}

// Each visit to the steal screen starts its move count afresh: the same dice
// take the pistol on the first move of the first visit and again on the
// first move of the next one. The victim's die is one above its chance of
// noticing a first move (its steal skill plus 4 per size of the item, the
// thief standing as it faces); one move more would have made it notice.
TEST(InvenSteal, EveryVisitStartsTheMoveCountAfresh) {
    GameSession session;
    ASSERT_TRUE(session.ok());
    const int result = session.run_in_new_game([&](GameDriver& game) {
        Object* dude = obj_dude;
        Object* victim = nullptr;
        ASSERT_EQ(obj_create_from_pid(&victim, kLootable), 0);
        ASSERT_EQ(obj_move_to_tile(victim, dude->tile + 4, dude->elevation, nullptr), 0);
        // The victim faces the same way as the player, which keeps the facing out of the chance
        // worked out below.
        ASSERT_EQ(obj_set_rotation(victim, dude->rotation, nullptr), 0);
        Object* pistol = give(victim, kPistol);
        ASSERT_NE(pistol, nullptr);
        const int notice = skill_value(victim, SKILL_STEAL) + 4 * item_size(pistol);
        // The die has to be one above the chance and still fit a roll of 1 to 100. With a skill of
        // 20 and an item of size 3 the chance is 32 and the die 33.
        ASSERT_LT(notice, 100);
        for (int visit = 0; visit < 2; ++visit) {
            SCOPED_TRACE(visit);
            int steal = 1;
            game.run_on_engine([&] { steal = inven_screen_steal(obj_dude, victim); });
            ASSERT_TRUE(game.wait_until(screen_open, 200, "the steal screen"));
            {
                DiceQueue dice;
                dice.d100(50).d100(notice + 1);
                InvenSteal::drag(game, other_cell(0), kLooterColumn);
            }
            ASSERT_TRUE(screen_open()) << "caught";
            EXPECT_EQ(entry_of(victim, pistol), -1);
            EXPECT_NE(entry_of(dude, pistol), -1);
            game.key(27);
            ASSERT_TRUE(game.wait_until([] { return !screen_open(); }, 200, "the screen closed"));
            EXPECT_EQ(steal, 0);
            // The pistol goes back for the next visit.
            ASSERT_EQ(item_remove_count(dude, pistol, 1), 0);
            ASSERT_EQ(item_add(victim, pistol, 1), 0);
        }
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(GameSession::failures(), std::vector<std::string> {});
}

// The victim's gear held out of reach while stealing comes back with every
// mark: a rifle held in both hands fills both hands again.
TEST(InvenSteal, TheVictimsGearComesBackWithItsMarks) {
    GameSession session;
    ASSERT_TRUE(session.ok());
    const int result = session.run_in_new_game([&](GameDriver& game) {
        Object* dude = obj_dude;
        Object* victim = nullptr;
        ASSERT_EQ(obj_create_from_pid(&victim, kLootable), 0);
        ASSERT_EQ(obj_move_to_tile(victim, dude->tile + 4, dude->elevation, nullptr), 0);
        Object* rifle = give(victim, Pid {10});
        Object* coat = give(victim, kCoat);
        Object* lantern = give(victim, kLantern);
        ASSERT_TRUE(rifle && coat && lantern);
        // The marks are set straight on the flags. One object carries both hand marks, so putting
        // back only one of them would leave the other hand empty.
        rifle->flags |= OBJECT_IN_LEFT_HAND | OBJECT_IN_RIGHT_HAND;
        coat->flags |= OBJECT_WORN;
        int loot = 1;
        game.run_on_engine([&] { loot = inven_screen_steal(obj_dude, victim); });
        ASSERT_TRUE(game.wait_until(screen_open, 200, "the steal screen"));
        // Only the lantern is there to steal.
        EXPECT_EQ(victim->inventory.length, 1);
        game.key(27);
        ASSERT_TRUE(game.wait_until([] { return !screen_open(); }, 200, "the screen closed"));
        EXPECT_EQ(loot, 0);
        EXPECT_EQ(victim->inventory.length, 3);
        EXPECT_EQ(inven_left_hand(victim), rifle);
        EXPECT_EQ(inven_right_hand(victim), rifle);
        EXPECT_EQ(inven_worn(victim), coat);
        // The lantern was never held or worn and must not pick up a mark while the other items are
        // put back.
        EXPECT_EQ(lantern->flags & (OBJECT_IN_LEFT_HAND | OBJECT_IN_RIGHT_HAND | OBJECT_WORN), 0);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(GameSession::failures(), std::vector<std::string> {});
}

}  // namespace

namespace {

// Half a pack fills the rifle, so a single pack is enough to reach the limit and still have rounds
// left over.
constexpr Pid kRifle = 10;   // takes the sample rounds, 12 to a load
constexpr Pid kRounds = 5;   // packs of 24

TEST_F(InvenScreen, DroppingRoundsOnAWeaponLoadsItUntilFull) {
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        Object* dude = obj_dude;
        Object* rifle = give(dude, kRifle);
        Object* rounds = give(dude, kRounds, 2);
        ASSERT_TRUE(rifle && rounds);
        rifle->data.item.ammo_quantity = 0;  // made full
        ASSERT_TRUE(open(game));
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass);
            // The pack is looked up on each pass, as loading from a stack of two may split it.
            // When several entries match, the last in the list is taken.
            Object* pack = nullptr;
            for (int i = 0; i < dude->inventory.length; ++i) {
                if (dude->inventory.items[i].item->pid == kRounds) pack = dude->inventory.items[i].item;
            }
            ASSERT_NE(pack, nullptr);
            drag(game, column_cell(cell_of(dude, pack)), column_cell(cell_of(dude, rifle)));
            ASSERT_TRUE(game.wait_until(box_open, 200, "how many packs"));
            // Enter without typing takes the starting amount of one pack. The box is asked for
            // even when the rifle is full already.
            game.key(13);
            ASSERT_TRUE(game.wait_until([] { return !box_open(); }, 200, "the box closed"));
            game.poll(3);
            // Full after the first pass; the second loads nothing.
            EXPECT_EQ(item_ammo_count(rifle), 12);
            // The first pass takes 12 of 24 rounds, leaving one half pack and one full one, which
            // still count as two. The second pass must leave that as it is.
            EXPECT_EQ(quantity_of(dude, kRounds), 2);
            EXPECT_NE(entry_of(dude, rifle), -1);
        }
        ASSERT_TRUE(close(game));
    });
    EXPECT_EQ(result, 0);
}

}  // namespace

namespace {

TEST_F(InvenLoot, UseOnScreenClosesAfterPickingAnItem) {
    const int result = session_.run_in_new_game([&](GameDriver& game) {
        Object* dude = obj_dude;
        Object* lantern = give(dude, kLantern);
        ASSERT_NE(lantern, nullptr);
        int use_on = 1;
        game.run_on_engine([&] { use_on = inven_screen_use_on(dude); });
        ASSERT_TRUE(game.wait_until(screen_open, 200, "the use-on screen"));
        EXPECT_EQ(inven_screen_kind(), kInvenKindUseOn);
        EXPECT_EQ(GameDriver::pixel(kWindowX + 270, 200), interface_art_colour(113));
        // This screen has its item column at the same place as the player's own, so column_cell
        // serves here too. A plain click is enough to pick.
        const Point cell = column_cell(cell_of(dude, lantern));
        game.move(cell.x, cell.y);
        game.poll(3);
        game.click(cell.x, cell.y);
        // Picking an item ends the screen by itself, so no Escape is sent. The result changes from
        // its starting 1 to 0 when the call returns.
        ASSERT_TRUE(game.wait_until([] { return !screen_open(); }, 200, "closed after the pick"));
        EXPECT_EQ(use_on, 0);
    });
    EXPECT_EQ(result, 0);
}

}  // namespace
