// The input poll: one call pumps the host's events, reads the keyboard, runs
// the background tasks, polls the mouse, lets the window manager turn mouse
// actions on buttons into codes, translates one buffered key, handles the
// pause and screendump keys and hands back one code from a 40-entry queue.
// Also the background tasks, the timing operations on the host clock, the
// input life cycle and the activation switch of the window procedure.
#pragma once

#include <cstdint>


// Codes of a poll: -1 nothing, -2 a mouse button event with no code.
constexpr int32_t kInputNone = -1;
constexpr int32_t kInputMouseEvent = -2;
constexpr int32_t kInputQueueSize = 40;

// Default keys: Alt+P pauses, Alt+C takes a screendump.
constexpr int32_t kDefaultPauseKey = 281;
constexpr int32_t kDefaultScreendumpKey = 302;

using TaskProc = void (*)();
struct BackgroundTask {
    uint32_t flags;  // 0x1 removed
    TaskProc procedure;
    BackgroundTask* next;
};

// Returns a window id or -1.
using PauseWindowProc = int32_t (*)();
// (width, height, pixels, palette of 256 × {r, g, b} six-bit values) → 0 or -1.
using ScreendumpWriter = int32_t (*)(int32_t width, int32_t height, const uint8_t* pixels,
                                     const uint8_t* palette);

int32_t input_get_event();
void input_pump();
// The pause key, the screendump key, or into the queue with the mouse position.
void input_dispatch_code(int32_t code);
void input_clear_queue();
uint32_t input_get_poll_time();
// A null procedure restores pause_window_default; code -1 turns the key off.
void input_set_pause_key(int32_t code, PauseWindowProc procedure);
// A null writer restores screendump_write_bmp.
void input_set_screendump_key(int32_t code, ScreendumpWriter writer);
void screendump_take();
// Writes the first free "scr%.5d.bmp" of the current folder (never over an
// existing file); a file that cannot be written whole is deleted. 0 or -1.
int32_t screendump_write_bmp(int32_t width, int32_t height, const uint8_t* pixels,
                             const uint8_t* palette);
// The "Paused" window: on top and modal, centred; its id or -1.
int32_t pause_window_default();

// The newest task runs first. Adding a procedure that is already a task gives
// its entry back (reviving it when it was removed); null when out of memory.
BackgroundTask* task_add(TaskProc procedure);
void task_remove(TaskProc procedure);
void task_pause_all();
void task_resume_all();
void task_run_all();

// a − b, or 2147483647 when a < b (the counter wrapped).
uint32_t time_diff(uint32_t a, uint32_t b);
uint32_t time_elapsed_since(uint32_t tick);
// The millisecond tick count now.
uint32_t time_now();
void time_wait_busy(uint32_t ms);

// The one idle wait of every wait loop: after a poll that gave nothing, sleeps
// until the host has an event or ms have passed (on the manual clock the clock
// advances instead). Returns at once while codes are queued. Loops pass their
// own frame time, kInputIdleFrameMs for one frame.
constexpr uint32_t kInputIdleFrameMs = 16;
void input_idle_wait(uint32_t ms);
// Keeps tasks, buttons and keys going while waiting; codes found are queued.
void time_wait_with_input(uint32_t ms);

int32_t input_init(int32_t flags);
void input_exit();
// Focus changes: keyboard and mouse on (1) or off (0). Nothing before input_init.
void input_set_active(int32_t active);
// Always 2: no recording or playback.
int32_t input_get_record_mode();
