// The game module: start-up of every module in its fixed order, the reset
// between two games and the exit; the game mode (dialogue requests) and the
// game-interface switch; the game screen's key handler, the quit question,
// the global variables and their variables files, the screenshot handler and
// the splash screen.
#pragma once

#include <cstdint>

#include "world/message.h"

// GameMode values: requests store the odd value above the wanted even one.
constexpr int32_t kGameModeNormal = 0;
constexpr int32_t kGameModeNormalRequested = 1;
constexpr int32_t kGameModeAfterDialogue = 2;
constexpr int32_t kGameModeAfterDialogueRequested = 3;
constexpr int32_t kGameModeDialogue = 4;
constexpr int32_t kGameModeDialogueRequested = 5;

// The shell's messages ("game\misc.msg"): 0 the quit question, 3 screenshot
// written, 4 quick load done, 5 quick save done, 7 the wrist computer refused
// in combat, 8 screenshot failed, 9-14 the main-menu labels, 20 the footer.
extern MessageList misc_message_list;

// Start-up, reset, exit. main_run passes "VANTREL II", 0, 0, 0 and its
// argument vector. 0, or -1 at the first failed step.
int game_init(const char* title, int mapper, int font, int video_flags, int argc, char** argv);
int game_reset();
void game_exit();

int game_get_mode();
// 0 → 1, 2 → 3, 4 → 5, others stored as given; -1 (unchanged) when a dialogue
// runs and another is requested.
int game_request_mode(int mode);
// 1 → 0, 3 → 2, 5 → 4.
void game_commit_mode();

// The game interface (mouse, keys and interface bar of the game screen).
// Calls do not nest.
void game_ui_disable(int keep_scrolling);
void game_ui_enable();
bool game_ui_is_disabled();

// The game screen's input handler: -1 nothing, -2 a mouse event, else a key
// or button code; in_combat 1 from combat's turn loop. Always 0.
int game_handle_input(int code, int in_combat);
// The quit question: the dialog's answer, -1 when its text is missing.
int game_quit_with_confirm();

// Global variables.
int game_load_info();
// Reads a variables file: the lines after the marker line (first 16
// characters compared; none → every line is skipped) give one value each.
// The array is replaced. 0, -1 when the file does not open.
int game_load_var_file(const char* path, const char* marker, int32_t* count, int32_t** array);
// 0 (get) or -1 (set) with a debug line for an index out of range.
int game_get_global_var(int n);
int game_set_global_var(int n, int value);
// The count and the array (for saving them).
int32_t game_global_var_count();
int32_t* game_global_vars();

// The F12 handler: writes the screenshot and says so on the message monitor.
int32_t game_screendump(int32_t width, int32_t height, const uint8_t* pixels,
                        const uint8_t* palette);
// The splash screen shown once at start-up.
void game_splash();
