// Small services of the window manager: the program title, which doubles as
// the last single-instance guard; the error message box for fatal start-up
// errors; the menu-bar key filter of every input poll; and the queue of timed
// message windows.
#pragma once

#include <cstdint>

constexpr int32_t kWindowTitleMax = 255;
constexpr int32_t kMessageWindowSlots = 5;
constexpr uint32_t kMessageWindowLifetimeMs = 3000;

// The first call takes a guard named after the text; when another copy holds
// it the title is not stored and win_init later fails.
void win_set_title(const char* text);
// The current title (empty before the first win_set_title).
const char* win_get_title();
// A modal error box with the system's default caption.
void win_show_error(const char* text);
// The code, or 0 when a menu bar of a window above the first modal one owns it.
int32_t win_menu_bar_filter_key(int32_t code);

// ---------------------------------------------------------------- for the window manager

// True when the first win_set_title found the guard held by another process.
bool win_title_another_instance();
// True once win_set_title made its one try at the guard (whatever the result).
bool win_title_guard_tried();
// Closes the title guard (window-system end); the next win_set_title takes it again.
void win_title_release_guard();

// Message-window queue: reset at start, every open message closed at the end.
void win_message_queue_reset();
void win_message_queue_close_all();
// Opens a message window (an existing window) in the next free slot and
// starts the closing task; -1 when all five slots are taken.
int32_t win_message_queue_add(int32_t window_id);
// The closing task: removes messages at least 3000 ms old, oldest first.
void win_message_queue_task();
