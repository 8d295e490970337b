// The game mouse: turns the mouse on the map view into the player's actions.
// It keeps a mouse mode (move, act, attack, use the item in hand on, use a
// skill), a hex cursor of two objects that follows the mouse over the map,
// hover feedback after the mouse has rested for 250 ms, clicks by mode, the
// pop-up action menu of a held left button, and edge scrolling.
//
// It also draws what the mouse shows: the pointer (cursor kinds) and the
// action icon and menu that the hex cursor's overlay object carries in the
// act mode, drawn into canvas arts locked for the whole run.
#pragma once

#include <cstdint>

#include "platform/video/rect.h"

struct Object;

// MouseMode: 0 move, 1 act, 2 attack, 3 use the item in hand on, 4..10 skills.
constexpr int kMouseModeMove = 0;
constexpr int kMouseModeAct = 1;
constexpr int kMouseModeAttack = 2;
constexpr int kMouseModeUseOn = 3;
constexpr int kMouseModeFirstSkill = 4;
constexpr int kMouseModeCount = 11;

// CursorKind: 0..26, each with one interface art.
constexpr int kCursorMap = 0;
constexpr int kCursorArrow = 1;
constexpr int kCursorScrollBack = 2;
constexpr int kCursorScrollForward = 3;
constexpr int kCursorEdgeFirst = 4;    // up-left; 4..11 clockwise from it
constexpr int kCursorEdgeBlocked = 8;  // added when the view cannot move
constexpr int kCursorEdgeLast = 19;
constexpr int kCursorAttack = 20;
constexpr int kCursorUseOn = 23;
constexpr int kCursorBusy = 25;
constexpr int kCursorWait = 26;
constexpr int kCursorKindCount = 27;

// ActionCode: 0..9, each with a plain interface art; the lit art is one less.
constexpr int kActionCancel = 0;
constexpr int kActionUseOn = 2;
constexpr int kActionLook = 3;
constexpr int kActionRotate = 4;
constexpr int kActionTalk = 5;
constexpr int kActionUse = 6;
constexpr int kActionSkill = 8;
constexpr int kActionPush = 9;
constexpr int kActionCodeCount = 10;
constexpr int kActionMenuMax = 9;

// The hover feedback comes after the mouse has rested this long.
constexpr uint32_t kGmouseHoverDelay = 250;

// ---------------------------------------------------------------- modes, hex cursor, clicks

// 0, or -1 when set up already or a step fails (an art missing).
int gmouse_init();
// New-game state; -1 when not set up.
int gmouse_reset();
void gmouse_exit();
// One mouse event (button flags of the mouse layer).
void gmouse_handle_event(int x, int y, int flags);
// The background task (registered while the map screen is shown).
void gmouse_bk_process();
void gmouse_set_mode(int mode);
int gmouse_get_mode();
void gmouse_cycle_mode();
void gmouse_enable();
void gmouse_disable(int keep_scrolling);
void gmouse_enable_scrolling();
void gmouse_disable_scrolling();
bool gmouse_is_enabled();
void gmouse_hex_cursor_show();
void gmouse_hex_cursor_hide();
bool gmouse_hex_cursor_is_shown();
void gmouse_refresh_hover();
// Takes the "item_highlight" preference of the game configuration.
void gmouse_read_item_highlight();
void gmouse_forget_object(Object* object);
bool gmouse_is_scrolling();
// The object under the mouse: art type or -1 for any; null for none.
Object* gmouse_pick_object(int type, bool include_player, int elevation);
int gmouse_move_hex_cursor(int x, int y, int elevation, Rect* rect);
int gmouse_set_label_fid(int32_t fid);
void gmouse_reset_hex_outline();
// The overlay object back to the mode's art; -1 when it has it already.
int gmouse_restore_overlay(Rect* rect);
// A scenery object whose prototype's scenery type is 0 (a door).
bool gmouse_is_door(Object* object);
// The two objects of the hex cursor (null before set-up).
Object* gmouse_overlay_object();
Object* gmouse_label_object();

// ---------------------------------------------------------------- cursors and icons

// 0 when the cursor changed; -1 when the game mouse is not set up, the kind
// is shown already (kind 1 is always set again), an animated kind's next
// frame is not due yet, or its art is missing.
int gmouse_set_cursor(int kind);
// The kind shown, -1 for none.
int gmouse_get_cursor();
// Locks the canvases: 0, or -1 with everything released when one is missing.
int gmouse_load_art();
void gmouse_free_art();
// One icon beside the pointer for a point (x, y) of a width × height view,
// into the icon canvas: 0, or -1 when the icon's art is missing.
int gmouse_build_action_icon(int x, int y, int code, int width, int height);
// The menu of count codes (1..9), entry 0 lit, into the menu canvas.
int gmouse_build_action_menu(int x, int y, const int* codes, int count, int width, int height);
// Lights entry n and unlights the previous one; -1 outside 0..count-1.
int gmouse_action_menu_highlight(int n);
// The offsets of the last single icon.
void gmouse_action_icon_offset(int* x, int* y);
// The offsets of the last menu, its highlighted entry and its count.
void gmouse_action_menu_offset(int* x, int* y);
int gmouse_action_menu_selected();
