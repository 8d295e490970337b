// The load and save screens: the ten slots with their comments, the selected
// slot's thumbnail and information, the comment box, and the quick save and
// quick load that go straight to the slot last used through a screen.
#pragma once

#include <cstdint>

// Screen types of OpenSlotScreen and CloseSlotScreen.
constexpr int kSlotScreenSave = 0;
constexpr int kSlotScreenQuickSave = 1;
constexpr int kSlotScreenLoad = 2;
constexpr int kSlotScreenLoadFromMenu = 3;
constexpr int kSlotScreenQuickLoad = 4;

// Mode 1: the save screen; mode 2: quick save (the screen the first time).
// 1 saved, 0 cancelled, -1 error.
int SaveGame(int mode);
// Mode 0: from the main menu; 1: during a game; 2: quick load (the screen the
// first time). 1 loaded, 0 cancelled (also after a failed load from the
// screen, which ends the game), -1 error.
int LoadGame(int mode);

// Builds the screen of a type; 0, or -1 with everything undone.
int OpenSlotScreen(int type);
// Removes it and puts back what OpenSlotScreen changed; 0.
int CloseSlotScreen(int type);
// Draws the slot list of the load (non-zero) or save (0) screen.
void ShowSlotList(int load);
// Draws the information box of a slot.
void ShowSlotInfo(int slot);
// The comment box for a slot: 1 accepted (the slot's comment is the new
// text), 0 cancelled, -1 when the box cannot be built or the slot is not one
// of the ten.
int GetSlotComment(int slot);
// A one-line text field at (x, y) of a window, at most max_length characters
// (at most 255); text is updated on accept. 0 accepted, -1 cancelled.
int EditSlotComment(int32_t window, int done_code, int cancel_code, char* text, int max_length,
                    int x, int y, int colour, int background);

// The open screen's window, -1 while no load or save screen is open.
int32_t loadsave_screen_window();
