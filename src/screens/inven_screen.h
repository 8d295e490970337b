// The item screens: one frame shared by the player's inventory, the use-on
// screen, the loot and steal screen and barter (a window with the inventory
// art, columns of item cells that scroll, a turning portrait, a cursor that
// either moves items or acts on them, a text area and "inventry.msg"); the
// action menu of a cell; the quantity and timer box.
//
// While a screen is open the shown critter's hand and worn items are out of
// its list and kept in the three screen slots of screens/inven.h; they go
// back, with their marks, when the screen closes. Every move keeps each item
// either in one list or in one slot: nothing is duplicated or lost.
#pragma once

#include <cstdint>

#include "world/object_action.h"

struct Object;

// Screen kinds (their window art and size).
constexpr int kInvenKindPlayer = 0;    // art 48, 499 x 377
constexpr int kInvenKindUseOn = 1;     // art 113, 292 x 376
constexpr int kInvenKindLoot = 2;      // art 114, 537 x 376
constexpr int kInvenKindBarter = 3;    // art 111, 480 x 180
constexpr int kInvenKindQuantity = 4;  // art 305, 259 x 162
constexpr int kInvenKindTimer = 5;

// Cell codes: the player's column 1000 + cell, the hands and armour slot,
// the other column 2000 + cell, the barter tables, the portrait buttons.
constexpr int kInvenCodePlayerCell = 1000;
constexpr int kInvenCodeRightHand = 1006;
constexpr int kInvenCodeLeftHand = 1007;
constexpr int kInvenCodeArmor = 1008;
constexpr int kInvenCodeOtherCell = 2000;
constexpr int kInvenCodePlayerTable = 2300;
constexpr int kInvenCodeOtherTable = 2400;
constexpr int kInvenCodePlayerPortrait = 2500;
constexpr int kInvenCodeOtherPortrait = 2501;

// Cursor modes.
constexpr int kInvenCursorMove = 0;
constexpr int kInvenCursorAction = 1;
constexpr int kInvenCursorMenu = 4;

// ---------------------------------------------------------------- screens

// The player's inventory screen; -1 when it did not open (texts or art
// missing, not the current combatant, too few action points).
int inven_screen_player();
// Picks an item of the player's to use on a target; -1 when it did not open.
int inven_screen_use_on(Object* target);
// Takes items out of a container or a body (or plants them); -1 when it
// did not open.
int inven_screen_loot(Object* looter, Object* target);
// A steal attempt on an awake critter, plain looting otherwise; -1 when
// thief and target are the same object, else the loot screen's result.
int inven_screen_steal(Object* thief, Object* target);
// The timer box of an explosive (10 to 180 seconds, in steps of 10); the
// seconds, or -1 when cancelled or the texts cannot be loaded.
int inven_set_timer(Object* item);
// Writes word-wrapped text into the player screen's text area, one line
// below the previous one. Always 0 (errors are logged).
int inven_display_msg(const char* text);

// ---------------------------------------------------------------- the shared frame
// What another item screen (barter) uses of the frame.

// Loads "inventry.msg" and the cursor arts (enabling a disabled game
// interface for the screen): 0, or -1 with nothing held.
int inven_texts_load();
// Releases them (and disables the interface again when it was).
void inven_texts_release();
bool inven_texts_loaded();
// An "inventry.msg" text, "" when missing.
const char* inven_message(int number);
// The quantity box (kind 4; start 1, highest min(maximum, 99999)) or the
// timer box (kind 5; start 60, lowest 10, steps of 10): the value, or -1.
int inven_ask_quantity(int kind, Object* item, int maximum);
// The action step of a cell: a quick click looks, a held button opens the
// action menu of the item (kind: the screen's kind).
void inven_action_step(int code, int kind);
// The cursor of the open screen: moving items, the action cursor (with the
// hover look when a cell is hovered). The right button toggles.
void inven_set_cursor_mode(int mode);
int inven_cursor_mode();
void inven_toggle_cursor_mode(int kind);
// The item of a cell of the open screen, its stack quantity and the slot it
// is held in (null for a list entry); null for an empty cell.
Object* inven_cell_item(int code, int* quantity, Object*** slot);
// The root of a side (0 the player's, 1 the other) and its current level's
// inventory; the scroll offset of that level.
Object* inven_side_root(int side);
Object* inven_side_current(int side);
int inven_side_offset(int side);
// The open screen's window (-1 none) and kind.
int32_t inven_window();
int inven_screen_kind();
// The open quantity or timer box's window (-1 none).
int32_t inven_box_window();
// Puts items held out of a critter's list back into it with their marks:
// the left one with the left-hand mark (and the right-hand mark too when it
// is also the right one: it fills both hands), the right one with the
// right-hand mark, the worn one with the worn mark. Any may be null.
void inven_return_held(Object* critter, Object* left, Object* right, Object* worn);

// ---------------------------------------------------------------- barter's frame
// The barter screen lives in the dialogue panel window: four columns of
// three cells (the player's side, its offer table, the trader's offer table,
// the trader's side) in a 480 x 180 window at 80,290 over the panel's own
// pixels, and the two portraits in the panel. Column numbers: 0 the player's
// side, 1 the trader's side, 2 the player's table, 3 the trader's table.

// Opens the barter frame (item texts go to output); -1 when a screen is
// already open, the panel window does not exist or the window cannot be
// made. The player's hand and worn items are held out of its list until
// the frame closes, as in every item screen. The texts must be loaded.
int inven_barter_open(int32_t panel_window, Object* trader, Object* player_table, Object* trader_table,
                      ObjOutputProc output);
void inven_barter_close();
// Redraws one column (dragged_cell shows one item less, -1 none), or every
// column and both portraits.
void inven_draw_column(int column, int dragged_cell);
void inven_draw_all();
// Moves a column one cell up (step < 0) or down within its contents.
void inven_scroll_column(int column, int step);
// The portrait button of a side (0 the player's): back out of an opened
// container.
void inven_leave_container(int side);
// Writes a line of text (font 101) into the open screen's window over its
// restored background, at most width pixels wide.
void inven_write_text(int x, int y, int width, const char* text, int colour);
// Drags the item of a cell: the cell shows it taken, the cursor becomes its
// art until the left button is released ("ipickup1", "iputdown"). false
// for an empty cell.
bool inven_drag_cell(int code, int column);
