/*
 * Runs the barter panel: prices the goods, settles offers and moves items between the two parties'
 * lists and the table in front of each. The screen function holds back the trader's worn and
 * wielded items, opens the panel, then loops over input codes until the player leaves, and finally
 * returns those items. Dragging shifts goods between a list and its own table, and an offer swaps
 * both tables at once. With a party member as trader, weights take the place of prices. The
 * functions share one module-wide state record, which is filled on entry and cleared on exit, so
 * only one barter can run at a time.
 */
#include "screens/gdialog_barter.h"

#include <climits>
#include <cstdio>
#include <initializer_list>

#include "game/display.h"
#include "game/game.h"
#include "game/main.h"
#include "platform/ui/input.h"
#include "platform/ui/mouse.h"
#include "platform/video/color.h"
#include "rules/item.h"
#include "rules/party_member.h"
#include "rules/perk.h"
#include "rules/reaction.h"
#include "rules/skill.h"
#include "rules/stat.h"
#include "screens/gdialog.h"
#include "screens/inven.h"
#include "screens/inven_screen.h"
#include "world/object.h"
#include "world/object_place.h"

namespace {

constexpr int kPerkHardBargain = 17;
constexpr uint32_t kFrameMs = 41;

// Drop zones: 64 pixels wide, from the top of the tables down over three
// cells (screen coordinates).
constexpr int kZoneTop = 310;
// The last row inside a zone, 453: three cells of 48 pixels starting at 310.
constexpr int kZoneBottom = 310 + 3 * 48 - 1;
constexpr int kZoneWidth = 64;

// A load that exactly fills the remaining capacity still fits.
bool has_weight_room(Object* critter, int carried, Object* load) {
    return stat_value(critter, STAT_CARRY_WEIGHT) - carried >= item_inven_weight(load);
}

// The weight of what the open screen holds out of the trader's list.
int held_aside_weight(Object* trader);

}  // namespace

// Money on the table counts at face value; only the other goods are doubled and scaled by the
// skills and the modifier. With a table worth 150, of which 50 is money, equal skills and modifier
// 0, the goods are 100 and the price is 200 * 1.0 + 50 = 250. The perk lowers the factor to 0.75,
// which gives 150 + 50 = 200.
int gdialogBarterPriceOf(int table_value, int table_money, int best_barter_skill, int trader_barter_skill,
                         int effective_modifier, bool discount_perk) {
    const double goods = static_cast<double>(table_value) - table_money;
    const double discount = discount_perk ? 25.0 : 0.0;
    double factor = (effective_modifier + 100.0 - discount) * 0.01;
    // A modifier below -100, or below -75 with the perk, would turn the goods' price negative; a
    // tiny positive factor replaces it.
    if (factor < 0) factor = 0.0099999998;
    const double price =
        ((trader_barter_skill + 160.0) / (best_barter_skill + 160.0)) * (goods + goods) * factor + table_money;
    // A table worth more than an int holds costs the most an int holds.
    if (price >= static_cast<double>(INT_MAX)) return INT_MAX;
    // Both limits are tested before the cast because converting a double outside the int range is
    // undefined. The cast itself drops the fraction.
    if (price <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(price);
}

// The result is added to the barter modifier in percentage points: level 0 makes the goods dearer
// by 25 points, level 2 cheaper by 15.
int gdialogBarterReactionModifier(Object* trader) {
    switch (reaction_level_of(reaction_get_value(trader))) {
        case 0: return 25;
        case 2: return -15;
        default: return 0;
    }
}

// For a party member the result is a weight, not a sum of money. Otherwise the buying side uses
// the party's best barter skill, whoever the buyer is, while the perk counts only when the buyer
// is the player's own character.
int gdialogBarterPrice(Object* buyer, Object* trader, Object* trader_table, int effective_modifier) {
    if (partyMemberIsMember(trader)) return item_inven_weight(trader_table);
    const bool perk = buyer != nullptr && buyer == obj_dude && perk_get_rank(buyer, kPerkHardBargain) > 0;
    return gdialogBarterPriceOf(item_inven_value(trader_table), item_money_total(trader_table),
                                partyMemberBestSkillLevel(SKILL_BARTER), skill_value(trader, SKILL_BARTER),
                                effective_modifier, perk);
}

// Returns the number of the message to show, or 0 for none. Every check comes before the first
// move, so a refused offer leaves both tables as they were. 0 stands both for empty tables and for
// a completed exchange with a party member; a completed sale gives 27.
int gdialogBarterOffer(Object* buyer, Object* trader, Object* player_table, Object* trader_table,
                       int effective_modifier) {
    if (player_table == nullptr || trader_table == nullptr) return 0;
    if (player_table->inventory.length == 0 && trader_table->inventory.length == 0) return 0;
    if (!has_weight_room(buyer, item_inven_weight(buyer), trader_table)) return 31;
    if (partyMemberIsMember(trader)) {
        // The withheld items are out of the trader's list while the screen is open, but the trader
        // still has to carry them, so their weight is added back.
        const int carried = item_inven_weight(trader) + held_aside_weight(trader);
        if (!has_weight_room(trader, carried, player_table)) return 32;
    } else {
        // A trader outside the party gives nothing for an empty table, and turns down goods that
        // have queued events, at any depth.
        if (player_table->inventory.length == 0 || item_has_queued_events_deep(player_table)) return 28;
        // An offer equal to the price is accepted.
        if (item_inven_value(player_table) < gdialogBarterPrice(buyer, trader, trader_table, effective_modifier)) {
            return 28;
        }
    }
    item_move_all(trader_table, buyer);
    item_move_all(player_table, trader);
    return partyMemberIsMember(trader) ? 0 : 27;
}

// Maps a drop point to the receiving column, or -1 for a miss. Goods pass only between a list and
// its own table: 0 with 2, and 1 with 3. An item from column 0 dropped at x 300, y 400 lies within
// 245 to 308 and goes to column 2; at x 309 it misses.
int gdialogBarterDropColumn(int from_column, int screen_x, int screen_y) {
    if (screen_y < kZoneTop || screen_y > kZoneBottom) return -1;
    struct Zone {
        int left;
        int to;
    };
    // By the column the item comes from.
    constexpr Zone kZones[4] = {{245, 2}, {330, 3}, {80, 0}, {475, 1}};
    if (from_column < 0 || from_column > 3) return -1;
    const Zone& zone = kZones[from_column];
    if (screen_x < zone.left || screen_x > zone.left + kZoneWidth - 1) return -1;
    return zone.to;
}

namespace {

struct Screen {
    Object* trader = nullptr;
    Object* tables[2] = {};
    int barter_modifier = 0;
    int effective = 0;
    // The trader's items held out of the screen: worn armour, the right
    // hand's item (also the left one's when it fills both hands), a weapon
    // it would wield.
    Object* armour = nullptr;
    Object* hand = nullptr;
    Object* left_hand = nullptr;
    Object* weapon = nullptr;
} screen;

// Gives 0 for anyone but the trader of the open screen. The left hand is not added, since it can
// only be the same object as the right hand's and would count twice.
int held_aside_weight(Object* trader) {
    if (trader == nullptr || trader != screen.trader) return 0;
    int weight = 0;
    for (Object* held : {screen.armour, screen.hand, screen.weapon}) {
        if (held != nullptr) weight += item_weight_of(held);
    }
    return weight;
}

int show_in_reply(const char* text) {
    gdialogShowMessage(text);
    return 0;
}

// Takes the held items out of the trader's list so that they cannot be shown or bought. A weapon
// is looked for only when the right hand is empty and the trader is not a party member; the first
// one in the list is taken.
void withhold(Object* trader) {
    screen.armour = inven_worn(trader);
    screen.hand = inven_right_hand(trader);
    screen.weapon = nullptr;
    if (screen.hand == nullptr && !partyMemberIsMember(trader)) {
        for (int i = 0; i < trader->inventory.length; ++i) {
            Object* item = trader->inventory.items[i].item;
            if (item != screen.armour && item_kind_of(item) == kItemWeapon) {
                screen.weapon = item;
                break;
            }
        }
    }
    screen.left_hand = nullptr;
    if (screen.hand != nullptr && (screen.hand->flags & OBJECT_IN_LEFT_HAND) != 0) {
        screen.left_hand = screen.hand;
    }
    // An item that could not be removed is still in the list, so its pointer is cleared; otherwise
    // giving it back would add it a second time.
    for (Object** held : {&screen.armour, &screen.hand, &screen.weapon}) {
        if (*held != nullptr && item_remove_count(trader, *held, 1) != 0) *held = nullptr;
    }
    // The left hand's pointer is an alias of the right hand's and must be dropped together with
    // it.
    if (screen.hand == nullptr) screen.left_hand = nullptr;
}

// Undoes the withholding. The spare weapon was in no hand, so it goes back as a plain list item.
// Clearing the pointers keeps a second call from adding anything twice.
void give_back(Object* trader) {
    inven_return_held(trader, screen.left_hand, screen.hand, screen.armour);
    if (screen.weapon != nullptr) item_add(trader, screen.weapon, 1);
    screen.armour = screen.hand = screen.left_hand = screen.weapon = nullptr;
}

// After a deal, a side that shows a container which changed hands backs out
// of it: the goods just sold or bought are not shown as their old owner's.
void leave_traded_containers() {
    // A shown container is left when its outermost owner is no longer that side's root. If the
    // trader's side shows a bag that was just bought, the bag now belongs to the buyer, so the
    // view steps out, level by level, until it reaches something the trader still owns.
    for (int side = 0; side < 2; ++side) {
        Object* root = inven_side_root(side);
        for (Object* shown = inven_side_current(side); shown != root && obj_outermost_owner(shown) != root;
             shown = inven_side_current(side)) {
            inven_leave_container(side);
        }
    }
}

// Columns 0 and 1 stand for the container each side has open, not always the person, so a drop
// lands in what is being shown.
Object* column_owner(int column) {
    switch (column) {
        case 0: return inven_side_current(0);
        case 1: return inven_side_current(1);
        case 2: return screen.tables[0];
        case 3: return screen.tables[1];
        default: return nullptr;
    }
}

// Each column has three consecutive cell codes; any other code gives -1.
int column_of_code(int code) {
    if (code >= kInvenCodePlayerCell && code < kInvenCodePlayerCell + 3) return 0;
    if (code >= kInvenCodeOtherCell && code < kInvenCodeOtherCell + 3) return 1;
    if (code >= kInvenCodePlayerTable && code < kInvenCodePlayerTable + 3) return 2;
    if (code >= kInvenCodeOtherTable && code < kInvenCodeOtherTable + 3) return 3;
    return -1;
}

int white() { return color_rgb555_to_index((31 << 10) | (31 << 5) | 31); }

// The left total is what the player puts up, the right one what the trader asks. They use the same
// measures as the offer check, so the figures shown are the ones compared.
void draw_totals() {
    Object* buyer = inven_side_root(0);
    char text[80];
    const int y = 24 + 3 * 48;
    if (partyMemberIsMember(screen.trader)) {
        std::snprintf(text, sizeof text, "%s %d", inven_message(30), item_inven_weight(screen.tables[0]));
        inven_write_text(169, y, 80, text, white());
        std::snprintf(text, sizeof text, "%s %d", inven_message(30),
                      gdialogBarterPrice(buyer, screen.trader, screen.tables[1], screen.effective));
        inven_write_text(254, y, 80, text, white());
    } else {
        std::snprintf(text, sizeof text, "$%d", item_inven_value(screen.tables[0]));
        inven_write_text(169, y, 80, text, white());
        std::snprintf(text, sizeof text, "$%d",
                      gdialogBarterPrice(buyer, screen.trader, screen.tables[1], screen.effective));
        inven_write_text(254, y, 80, text, white());
    }
}

void redraw() {
    inven_draw_all();
    draw_totals();
}

// Handles one whole drag: the cell is read first, the drop point is taken from the mouse once the
// drag call returns, and a miss moves nothing.
void drag(int code) {
    const int column = column_of_code(code);
    int quantity = 0;
    Object* item = inven_cell_item(code, &quantity, nullptr);
    if (item == nullptr || column == -1) return;
    Object* from = column_owner(column);
    inven_drag_cell(code, column);
    int x = 0;
    int y = 0;
    mouse_read_position(&x, &y);
    const int to = gdialogBarterDropColumn(column, x, y);
    if (to != -1 && QuitRequest == 0) {
        // A single item moves without a question; for a stack the player is asked, and a count of
        // 0 or less cancels the move.
        int count = 1;
        if (quantity > 1) count = inven_ask_quantity(kInvenKindQuantity, item, quantity);
        if (count > 0 && item_transfer(from, column_owner(to), item, count) != 0) {
            display_print(inven_message(column == 0 || column == 2 ? 26 : 25));
        }
    }
    inven_set_cursor_mode(kInvenCursorMove);
    redraw();
}

}  // namespace

// Returns 0 once the screen has been closed and -1 when it could not be opened. Items are withheld
// before the panel opens, so its lists never include them.
int gdialogBarterScreen(int32_t panel_window, Object* trader, Object* player_table, Object* trader_table,
                        int barter_modifier) {
    if (trader == nullptr || player_table == nullptr || trader_table == nullptr) return -1;
    screen.barter_modifier = barter_modifier;
    if (inven_texts_load() == -1) return -1;
    screen.trader = trader;
    screen.tables[0] = player_table;
    screen.tables[1] = trader_table;
    withhold(trader);
    if (inven_barter_open(panel_window, trader, player_table, trader_table, show_in_reply) != 0) {
        // Undoes the earlier steps, so a failed opening leaves the trader with all of the withheld
        // items.
        give_back(trader);
        inven_texts_release();
        screen = Screen {};
        return -1;
    }
    // The totals drawn next already need the effective modifier, before the loop first works it
    // out.
    screen.effective = barter_modifier + gdialogBarterReactionModifier(trader);
    draw_totals();

    for (;;) {
        const uint32_t start = time_now();
        // Worked out again on each pass so that an offer uses the trader's current reaction.
        screen.effective = screen.barter_modifier + gdialogBarterReactionModifier(trader);
        const int32_t code = input_get_event();
        if (code == 27 || QuitRequest != 0) break;
        Object* buyer = inven_side_root(0);
        if (code == 17 || code == 24 || code == 324) {
            game_quit_with_confirm();
        } else if (code == 'm') {
            // Noted before the offer because a deal empties the tables, and because message 0
            // alone does not tell a party exchange from an offer with nothing on either table.
            const bool offered =
                player_table->inventory.length > 0 || trader_table->inventory.length > 0;
            const int message =
                gdialogBarterOffer(buyer, trader, player_table, trader_table, screen.effective);
            if (message != 0) gdialogShowMessage(inven_message(message));
            if (offered && (message == 0 || message == 27)) leave_traded_containers();
            redraw();
        } else if (code == 't') {
            // Both tables go back to their own sides before the dialogue is asked to resume.
            // Leaving with code 27 skips this step.
            item_move_all(trader_table, trader);
            item_move_all(player_table, buyer);
            gdialogBarterEnd();
            break;
        } else if (code == 328 || code == 336) {
            inven_scroll_column(0, code == 328 ? -1 : 1);
        } else if (code == 329 || code == 337) {
            inven_scroll_column(2, code == 329 ? -1 : 1);
        } else if (code == 388 || code == 374) {
            inven_scroll_column(3, code == 388 ? -1 : 1);
        } else if (code == 397 || code == 401) {
            inven_scroll_column(1, code == 397 ? -1 : 1);
        } else if (code == kInvenCodePlayerPortrait || code == kInvenCodeOtherPortrait) {
            inven_leave_container(code == kInvenCodePlayerPortrait ? 0 : 1);
        } else if (code == -2 && (mouse_button_flags() & 0x2) != 0) {
            inven_toggle_cursor_mode(kInvenKindBarter);
        } else if (column_of_code(code) != -1) {
            if (inven_cursor_mode() == kInvenCursorAction) {
                // An action can change what is on the tables, so the totals are drawn again.
                inven_action_step(code, kInvenKindBarter);
                draw_totals();
            } else {
                drag(code);
            }
        }
        if (QuitRequest != 0) break;
        // Fills each pass up to 41 ms: one that took 10 ms waits another 31, and a longer one does
        // not wait.
        const uint32_t spent = time_elapsed_since(start);
        if (spent < kFrameMs) input_idle_wait(kFrameMs - spent);
    }

    give_back(trader);
    inven_barter_close();
    inven_texts_release();
    // Must follow the give-back, which reads these pointers. With the trader cleared, later weight
    // checks add nothing for withheld items.
    screen = Screen {};
    return 0;
}
