#include "platform/ui/window_title.h"

#include <cstring>

#include "platform/memory/debug.h"
#include "platform/host/host_clock.h"
#include "platform/host/host_display.h"
#include "platform/host/host_input.h"
#include "platform/host/host_process.h"
#include "platform/ui/input.h"
#include "platform/ui/mouse.h"
#include "platform/ui/window_manager.h"

namespace {

char g_title[kWindowTitleMax + 1] = {};
HostGuard* g_title_guard = nullptr;
// The first win_set_title takes the guard; later calls only change the title.
bool g_guard_tried = false;
bool g_another_instance = false;

struct MessageSlot {
    int32_t window_id;
    uint32_t opened;
};
// Open messages, oldest first.
MessageSlot g_messages[kMessageWindowSlots];
int32_t g_message_count = 0;
bool g_closing = false;

void close_oldest() {
    int32_t id = g_messages[0].window_id;
    for (int32_t i = 1; i < g_message_count; ++i) g_messages[i - 1] = g_messages[i];
    --g_message_count;
    win_remove(id);
}

}  // namespace

void win_set_title(const char* text) {
    if (text == nullptr) return;
    if (!g_guard_tried) {
        g_guard_tried = true;
        const HostGuardResult result = host_guard_acquire(text, &g_title_guard);
        // Only a guard held by another process means a second copy; one that
        // cannot be checked is reported and the program goes on.
        g_another_instance = result == HostGuardResult::kHeldElsewhere;
        if (g_another_instance) return;
        if (result == HostGuardResult::kError) {
            debug_printf("win_set_title: the title guard could not be checked\n");
        }
    }
    std::strncpy(g_title, text, kWindowTitleMax);
    g_title[kWindowTitleMax] = '\0';
    host_display_set_title(g_title);
}

const char* win_get_title() {
    return g_title;
}

void win_show_error(const char* text) {
    // The system pointer is free while the box is open.
    bool captured = host_mouse_acquired();
    if (captured) mouse_set_acquired(0);
    host_message_box(HostMessageBoxKind::kError, "Error", text == nullptr ? "" : text);
    if (captured) mouse_set_acquired(1);
}

int32_t win_menu_bar_filter_key(int32_t code) {
    // Only a menu bar could claim a key, and no window of this program has one.
    return code;
}

bool win_title_another_instance() {
    return g_another_instance;
}

bool win_title_guard_tried() {
    return g_guard_tried;
}

void win_title_release_guard() {
    host_guard_release(g_title_guard);
    g_title_guard = nullptr;
    g_guard_tried = false;
}

// ---------------------------------------------------------------- message windows

void win_message_queue_reset() {
    g_message_count = 0;
    g_closing = false;
}

void win_message_queue_close_all() {
    while (g_message_count > 0) close_oldest();
    task_remove(win_message_queue_task);
}

int32_t win_message_queue_add(int32_t window_id) {
    if (g_message_count >= kMessageWindowSlots || win_window(window_id) == nullptr) return -1;
    g_messages[g_message_count++] = MessageSlot{window_id, host_ticks()};
    task_add(win_message_queue_task);
    return 0;
}

void win_message_queue_task() {
    if (g_closing) return;
    g_closing = true;
    while (g_message_count > 0 &&
           time_elapsed_since(g_messages[0].opened) >= kMessageWindowLifetimeMs) {
        close_oldest();
    }
    if (g_message_count == 0) task_remove(win_message_queue_task);
    g_closing = false;
}
