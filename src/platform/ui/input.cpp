/*
 * Turns mouse and keyboard activity into one stream of codes. A poll reads the keyboard, waits for
 * focus and pumps: tasks run, the mouse is polled, and one button code, or else one key, goes to
 * the dispatch. The dispatch acts on the pause and screendump keys and queues the rest, and the
 * poll hands out the oldest queued code through the menu bar filter. The pause loop runs inside
 * the dispatch and pumps again from there, so the pause flag and the task walk depth guard against
 * re-entry. Keys are translated only between input_init and input_exit.
 */
#include "platform/ui/input.h"
#include "platform/ui/input_internal.h"

#include "platform/ui/button.h"
#include "platform/app/entry.h"
#include "platform/host/host_clock.h"
#include "platform/host/host_input.h"
#include "platform/ui/keyboard.h"
#include "platform/memory/memory.h"
#include "platform/ui/mouse.h"
#include "platform/ui/window_manager.h"
#include "platform/ui/window_title.h"

namespace {

constexpr uint32_t kTaskRemoved = 0x1;
constexpr int32_t kMouseEventMask =
    kMouseLeftPressed | kMouseRightPressed | kMouseLeftReleased | kMouseRightReleased;
constexpr int32_t kEscape = 27;
constexpr int32_t kRecordModeOff = 2;
constexpr uint32_t kTimeWrapped = 2147483647u;

struct InputEvent {
    int32_t code;
    int32_t x;
    int32_t y;
};

InputEvent g_queue[kInputQueueSize];
// -1 marks an empty queue, so that read equal to write can mean a full one and the 40 slots can
// all be used.
int g_queue_read = -1;
int g_queue_write = 0;

BackgroundTask* g_tasks = nullptr;
int g_task_walk_depth = 0;
bool g_tasks_paused = false;
bool g_pause_open = false;
bool g_initialised = false;
uint32_t g_poll_time = 0;

int32_t g_pause_key = kDefaultPauseKey;
PauseWindowProc g_pause_proc = pause_window_default;
int32_t g_screendump_key = kDefaultScreendumpKey;

bool queue_take(InputEvent* event) {
    if (g_queue_read == -1) return false;
    *event = g_queue[g_queue_read];
    g_queue_read = (g_queue_read + 1) % kInputQueueSize;
    // The last code was taken. Without the reset the equal indices would read as a full queue and
    // queue_put would drop new codes.
    if (g_queue_read == g_queue_write) input_clear_queue();
    return true;
}

void queue_put(int32_t code) {
    if (g_queue_write == g_queue_read) return;  // full: the newest code is lost
    InputEvent& event = g_queue[g_queue_write];
    event.code = code;
    mouse_read_position(&event.x, &event.y);
    if (g_queue_read == -1) g_queue_read = 0;
    g_queue_write = (g_queue_write + 1) % kInputQueueSize;
}

// Keeps the program idle while it has no focus.
void wait_while_inactive() {
    while (!platform_app_active()) {
        host_delay(10);
        keyboard_read_events();
    }
}

// One button code, or else one key, into the dispatch.
void check_buttons_then_key() {
    // A button code leaves the next key in its ring for a later call, so each call passes on at
    // most one code.
    int32_t code = win_check_buttons();
    if (code != -1) {
        input_dispatch_code(code);
        return;
    }
    if (!g_initialised) return;
    code = keyboard_next_code();
    if (code != -1) input_dispatch_code(code);
}

void run_pause_loop() {
    // Set before the window procedure runs: it holds back the background tasks and keeps a second
    // pause key from starting another loop.
    g_pause_open = true;
    int32_t window = g_pause_proc();
    for (;;) {
        keyboard_read_events();
        wait_while_inactive();
        input_pump();
        InputEvent event;
        // Codes that the filter does not return as Escape are dropped, including those queued
        // before the pause.
        if (queue_take(&event) && win_menu_bar_filter_key(event.code) == kEscape) break;
    }
    g_pause_open = false;
    if (window != -1) win_remove(window);
}

void unlink_task(BackgroundTask* task) {
    BackgroundTask** link = &g_tasks;
    while (*link != nullptr && *link != task) link = &(*link)->next;
    if (*link == task) *link = task->next;
    mem_free(task);
}

void free_all_tasks() {
    while (g_tasks != nullptr) {
        BackgroundTask* next = g_tasks->next;
        mem_free(g_tasks);
        g_tasks = next;
    }
}

}  // namespace

int32_t input_get_event() {
    keyboard_read_events();
    wait_while_inactive();
    input_pump();
    InputEvent event;
    if (queue_take(&event) && event.code != -1) return win_menu_bar_filter_key(event.code);
    if ((mouse_button_flags() & kMouseEventMask) != 0) return kInputMouseEvent;
    return win_menu_bar_filter_key(-1);
}

void input_pump() {
    task_run_all();
    mouse_poll();
    check_buttons_then_key();
}

void input_dispatch_code(int32_t code) {
    // Returning here first is what lets -1 switch off the pause or screendump key.
    if (code == -1) return;
    if (code == g_pause_key) {
        if (!g_pause_open) run_pause_loop();
        return;
    }
    if (code == g_screendump_key) {
        screendump_take();
        return;
    }
    queue_put(code);
}

void input_clear_queue() {
    g_queue_read = -1;
    g_queue_write = 0;
}

uint32_t input_get_poll_time() {
    return g_poll_time;
}

void input_set_pause_key(int32_t code, PauseWindowProc procedure) {
    g_pause_key = code;
    g_pause_proc = procedure != nullptr ? procedure : pause_window_default;
}

void input_set_screendump_key(int32_t code, ScreendumpWriter writer) {
    g_screendump_key = code;
    screendump_set_writer(writer);
}

BackgroundTask* task_add(TaskProc procedure) {
    for (BackgroundTask* task = g_tasks; task != nullptr; task = task->next) {
        // A task that is marked removed but not yet freed is revived in its old place, so a
        // procedure has at most one entry.
        if (task->procedure != procedure) continue;
        task->flags &= ~kTaskRemoved;
        return task;
    }
    auto* task = static_cast<BackgroundTask*>(internal_malloc(sizeof(BackgroundTask)));
    if (task == nullptr) return nullptr;
    *task = {0, procedure, g_tasks};
    g_tasks = task;
    return task;
}

void task_remove(TaskProc procedure) {
    for (BackgroundTask* task = g_tasks; task != nullptr; task = task->next) {
        if (task->procedure == procedure && (task->flags & kTaskRemoved) == 0) {
            // Only marked, so a task can remove itself or another while a walk still holds the
            // entry; a later outermost walk frees it.
            task->flags |= kTaskRemoved;
            return;
        }
    }
}

void task_pause_all() {
    g_tasks_paused = true;
}

void task_resume_all() {
    g_tasks_paused = false;
}

// Only the outermost walk frees removed entries: a task may poll input and so
// walk the list again while the outer walk holds an entry.
void task_run_all() {
    if (g_tasks_paused || g_pause_open) return;
    // Not reached while tasks are paused or the pause window is open, so the poll time stands
    // still then.
    g_poll_time = host_ticks();
    bool outermost = g_task_walk_depth == 0;
    ++g_task_walk_depth;
    BackgroundTask* task = g_tasks;
    while (task != nullptr) {
        // Read before unlink_task frees the entry.
        BackgroundTask* next = task->next;
        if ((task->flags & kTaskRemoved) != 0) {
            if (outermost) unlink_task(task);
        } else {
            task->procedure();
            next = task->next;
        }
        task = next;
    }
    --g_task_walk_depth;
}

uint32_t time_diff(uint32_t a, uint32_t b) {
    // After a wrap, a = 5 and b = 4294967290 give 2147483647, so a wait in progress ends at once.
    return a < b ? kTimeWrapped : a - b;
}

uint32_t time_elapsed_since(uint32_t tick) {
    return time_diff(host_ticks(), tick);
}

uint32_t time_now() {
    return host_ticks();
}

void time_wait_busy(uint32_t ms) {
    uint32_t start = host_ticks();
    while (time_elapsed_since(start) < ms) host_delay(1);
}

void input_idle_wait(uint32_t ms) {
    if (g_queue_read != -1) return;
    host_wait_event(ms);
}

void time_wait_with_input(uint32_t ms) {
    uint32_t start = host_ticks();
    // The pause key works during the wait, and time spent paused counts towards ms.
    while (time_elapsed_since(start) < ms) {
        task_run_all();
        mouse_poll();
        check_buttons_then_key();
        host_delay(1);
    }
}

int32_t input_init(int32_t flags) {
    (void)flags;
    if (dinput_init() != 0 || g_initialised) return -1;
    g_initialised = true;
    keyboard_init_state();
    if (mouse_init() != 0) {
        // Undoes the steps so far, so that input_init can be called again after a failure.
        mouse_exit();
        dinput_exit();
        g_initialised = false;
        return -1;
    }
    keyboard_set_active(1);
    mouse_set_acquired(1);
    kb_reset_state();
    input_clear_queue();
    g_pause_open = false;
    g_tasks_paused = false;
    input_set_pause_key(kDefaultPauseKey, nullptr);
    input_set_screendump_key(kDefaultScreendumpKey, nullptr);
    // Tasks added before input_init are dropped here, so add them after it.
    free_all_tasks();
    // The hooks are read, changed in one member and written back, which keeps the others as they
    // were.
    PlatformWindowHooks hooks = platform_get_window_hooks();
    hooks.set_input_active = [](int active) { input_set_active(active); };
    platform_set_window_hooks(hooks);
    return 0;
}

void input_exit() {
    if (!g_initialised) return;
    keyboard_set_active(0);
    mouse_exit();
    g_initialised = false;
    dinput_exit();
    free_all_tasks();
}

void input_set_active(int32_t active) {
    if (!g_initialised) return;
    keyboard_set_active(active);
    mouse_set_acquired(active);
}

int32_t input_get_record_mode() {
    return kRecordModeOff;
}
