// The message monitor: the small text screen at the left of the interface
// bar. display_print adds a message, wrapped into lines of a 100-line ring;
// the monitor shows the newest lines at the bottom and the player scrolls
// back and forth through older ones by pressing its upper or lower half.
#pragma once

#include <cstdint>

constexpr int kDisplayRingLines = 100;
constexpr int kDisplayLineSize = 80;  // with the terminator

// Adds a message (the text is copied; constant texts are fine). 0, also when
// the monitor is not set up (the message is then dropped).
int display_print(const char* text);
// Sets up the monitor on the interface bar's window: 0 (also when set up
// already), -1 when the bar window, memory, the background art or font 101
// (a line height below 1) is missing.
int display_init();
void display_exit();
// Empties the ring and redraws.
void display_reset();
void display_redraw();
// The two scroll buttons off or on (repeated calls do nothing).
void display_disable();
void display_enable();

// Button procedures of the two halves.
void display_cursor_back(int32_t button_id, int32_t code);
void display_cursor_forward(int32_t button_id, int32_t code);
void display_cursor_arrow(int32_t button_id, int32_t code);
void display_scroll_back(int32_t button_id, int32_t code);
void display_scroll_forward(int32_t button_id, int32_t code);

// For readers of the monitor (the game-test harness): ring line n (0..99,
// empty when unused or out of range), the write index (the ring line the
// next stored line goes to), the view index (the line after the last shown)
// and the number of visible lines.
const char* display_ring_line(int n);
int display_write_index();
int display_view_index();
int display_visible_lines();
