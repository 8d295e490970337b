// The main function, the main menu, the game loop and the death screen.
#pragma once

#include <cstdint>

// 0 keep running; 1 end the running combat; 2 leave the game for the main menu.
extern int32_t QuitRequest;

// The map a new game starts on when the configuration names none.
constexpr const char* kStartMapName = "TEST.MAP";
// The map a new game starts on: the "start_map" key of the "system" section
// of the game configuration, else kStartMapName.
const char* main_start_map_name();

// Runs the game; called by the program entry with the argument vector. 1 when
// the guard or the start-up refuses, 0 after a normal exit.
int main_run(int argc, char** argv);
// Runs one game until QuitRequest is non-zero.
void main_game_loop();
// The death screen.
void ShowDeath();

// The main menu: 0 when it exists (made hidden), -1 on failure with
// everything released.
int main_menu_create();
void main_menu_destroy();
void main_menu_hide(bool fade);
void main_menu_show(bool fade);

// The self-running demo files ("selfrun\*.sdf"); 0, -1 for a null pointer.
int selfrun_get_list(char*** names, int32_t* count);
int selfrun_free_list(char*** names);

// Given to the speech layer for the death screen's narration.
void main_death_speech_done();
// The death subtitle's colons: unless the text begins with one, each colon
// and the character before it become blanks.
void main_death_subtitle_clean(char* text);

// Test seams: the menu window (-1 when none), the id of menu button n (0-5),
// whether the menu is shown, the self-run list's count, and whether
// main_game_loop runs.
int32_t main_menu_window();
int32_t main_menu_button(int n);
bool main_menu_is_shown();
int32_t main_selfrun_count();
bool main_game_loop_is_running();
