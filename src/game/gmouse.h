// The game mouse: the pointer shapes of the game (cursor kinds), and the
// action icons and the pop-up action menu that the hex cursor's overlay
// object carries in the act mode, drawn into canvas arts that stay locked for
// the whole run.
#pragma once

#include <cstdint>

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

// 0 when the cursor changed; -1 when the game mouse is not set up, the kind
// is shown already (kind 1 is always set again), an animated kind's next
// frame is not due yet, or its art is missing.
int gmouse_set_cursor(int kind);
// The kind shown, -1 for none.
int gmouse_get_cursor();
