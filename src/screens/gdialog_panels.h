// The party-member panels of the dialogue screen. The control panel shows
// a member's gear and condition, makes it take its best weapon or armour,
// leads to trading with it and sets its combat disposition; the custom panel
// sets the six combat settings of its AI packet one by one from lists whose
// texts come from "game\custom.msg". Both live in the dialogue screen's
// panel window.
#pragma once

#include <cstdint>

struct Object;

// Custom settings by category.
constexpr int kCustomAreaAttack = 0;
constexpr int kCustomRunAway = 1;
constexpr int kCustomBestWeapon = 2;
constexpr int kCustomDistance = 3;
constexpr int kCustomAttackWho = 4;
constexpr int kCustomChemUse = 5;
constexpr int kCustomCategories = 6;

// ---------------------------------------------------------------- in the dialogue screen
// The head task opens a panel on its request (control 8, custom 11); the
// reply loop runs its loop (requests 9 and 12). A loop ends when another
// request is set or a quit request comes, and closes its panel itself.

// The control panel for the talk target: the panel window with the control
// art slides in and gets its buttons. -1 with nothing left open.
int gdialogControlOpen();
// Orders until the player leaves: 'w' best weapon, 'a' best armour, the
// disposition buttons, custom (the custom panel), 'd' trade (when the
// member trades), Esc back to talking.
void gdialogControlLoop();
// Removes the buttons and slides the panel out; nothing when it is not open.
void gdialogControlClose();
// The custom panel for the talk target; -1 with nothing left open.
int gdialogCustomOpen();
// Category buttons open their lists; Enter or Esc go back to the control
// panel.
void gdialogCustomLoop();
void gdialogCustomClose();

// ---------------------------------------------------------------- control panel

// Puts the control panel's buttons into the panel window (which shows the
// control art) for a member: back (Esc), trade ('d'), best weapon ('w'),
// best armour ('a') and the five disposition buttons, a disposition the
// member's party line forbids disabled, the member's current one on (none
// when its packet holds no disposition); then draws the information. 0, or
// -1 with nothing left built.
int gdialogControlBuild(int32_t window, Object* member);
// Removes the buttons and releases the arts; safe when nothing is built.
void gdialogControlRemove();
// The gear and condition of the member the panel shows.
void gdialogControlDrawInfo();
// The disposition button of a row (0-4), -1 when none.
int32_t gdialogControlDispositionButton(int row);

// 'w': the right hand is emptied and the best weapon the member can use is
// wielded there and loaded. false (the hand left empty) when it has none.
bool gdialogControlWieldBest(Object* member);
// 'a': the best armour is put on when there is one (never for the one member
// kind that cannot change its armour).
void gdialogControlWearBest(Object* member);
// The member's answer to an order ("proto.msg", picked at random).
const char* gdialogControlPhrase(Object* member);
// Whether a critter trades: its prototype has the barter flag.
bool gdialogMayTrade(Object* critter);

// ---------------------------------------------------------------- custom panel

// Loads "game\custom.msg", puts the done button (Enter) and the six
// category buttons (each posts its category number) into the panel window
// and reads the member's six settings; then draws them. 0, or -1 with
// nothing left built.
int gdialogCustomBuild(int32_t window, Object* member);
// Removes the buttons, releases the arts and frees "custom.msg"; safe when
// nothing is built.
void gdialogCustomRemove();
// The custom art with the text of each category's current value.
void gdialogCustomDrawValues();
// A category's current value as the panel holds it.
int gdialogCustomValue(int category);
// The list window of a category: the player picks a row (Enter, or a second
// click on the selected row within 250 ms), which becomes the category's
// value and is set in the member's AI packet. Rows the member's party line
// forbids cannot be picked; a value outside the rows starts with no row
// selected. The new value, or -1 when closed without change.
int gdialogCustomList(int category);
