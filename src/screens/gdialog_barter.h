// Barter inside the dialogue screen: the player and the trader each put
// items on an offer table; the trader's table is priced, and an offer that
// is worth at least that price swaps both tables. With a party member goods
// move by weight instead of value. The screen uses the item screens' frame
// (columns, cells, action menu, quantity box) in barter form.
#pragma once

#include <cstdint>

struct Object;

// The price of a trader's table from its totals: table_value is the price of
// everything on it (money included), table_money the money on it. The goods
// cost twice their value, scaled by the ratio of the trader's barter skill
// to the party's best (each plus 160) and by the factor (effective_modifier
// + 100 - 25 with the discount perk) / 100; a negative factor counts as a
// hundredth. Money counts at face value. Truncated towards zero, at most
// the largest int.
int gdialogBarterPriceOf(int table_value, int table_money, int best_barter_skill, int trader_barter_skill,
                         int effective_modifier, bool discount_perk);
// The part of the effective modifier that the trader's reaction gives: +25
// when it dislikes the player, 0 when neutral, -15 when it likes the player.
int gdialogBarterReactionModifier(Object* trader);
// The price of the trader's table for the buyer: for a party member trader
// the table's weight; else the priced value (the perk counts only when the
// buyer is the player).
int gdialogBarterPrice(Object* buyer, Object* trader, Object* trader_table, int effective_modifier);
// The offer: 0 when nothing is to be said (both tables empty, or a party
// member took the goods), else the number of the "inventry.msg" text to
// show: 31 the buyer cannot carry the trader's table, 28 the offer is
// refused (empty, too cheap, or holding something with timed events such
// as an armed explosive), 27 the deal was made, 32 the party member cannot
// carry the player's table. On a deal both tables change owners.
int gdialogBarterOffer(Object* buyer, Object* trader, Object* player_table, Object* trader_table,
                       int effective_modifier);
// The column an item dragged out of a column (0 the player's side, 1 the
// trader's, 2 the player's table, 3 the trader's table) lands in when let go
// at a screen position: the side's table for a side, the side for a table;
// -1 anywhere else.
int gdialogBarterDropColumn(int from_column, int screen_x, int screen_y);


// The barter screen: runs inside the barter panel (panel_window) until the
// player goes back to talking ('t': the tables go back to their owners and
// the dialogue screen's barter end step runs), presses Esc, or a quit
// request comes (the tables then keep their contents). While it runs the
// trader's worn armour and right-hand item (or, with the hand empty and a
// trader outside the party, its first weapon) are out of its list; they go
// back with their marks. 0, or -1 when it did not open.
int gdialogBarterScreen(int32_t panel_window, Object* trader, Object* player_table, Object* trader_table,
                        int barter_modifier);
