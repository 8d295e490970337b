#include "platform/ui/input.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/ui/button.h"
#include "platform/video/color.h"
#include "platform/memory/debug.h"
#include "platform/app/entry.h"
#include "platform/text/font_manager.h"
#include "platform/host/host_clock.h"
#include "platform/host/host_input.h"
#include "platform/ui/keyboard.h"
#include "platform/memory/memory.h"
#include "platform/ui/mouse.h"
#include "platform/video/video.h"
#include "platform/ui/window_manager.h"
#include "platform/ui/window_title.h"
#include "platform/files/byte_order.h"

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
ScreendumpWriter g_screendump_writer = screendump_write_bmp;

// The screendump's buffer while the screen is drawn into it.
uint8_t* g_dump_buffer = nullptr;
int32_t g_dump_width = 0;
int32_t g_dump_height = 0;

bool queue_take(InputEvent* event) {
    if (g_queue_read == -1) return false;
    *event = g_queue[g_queue_read];
    g_queue_read = (g_queue_read + 1) % kInputQueueSize;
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
    g_pause_open = true;
    int32_t window = g_pause_proc();
    for (;;) {
        keyboard_read_events();
        wait_while_inactive();
        input_pump();
        InputEvent event;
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

int32_t dump_blit(const uint8_t* source, int32_t source_pitch, int32_t, int32_t source_x,
                  int32_t source_y, int32_t width, int32_t height, int32_t destination_x,
                  int32_t destination_y) {
    Rect block = {destination_x, destination_y, destination_x + width - 1,
                  destination_y + height - 1};
    Rect whole = {0, 0, g_dump_width - 1, g_dump_height - 1};
    Rect part;
    if (g_dump_buffer == nullptr || rect_intersect(&block, &whole, &part) != 0) return 0;
    const uint8_t* from =
        source + static_cast<ptrdiff_t>(source_pitch) * (source_y + part.y0 - destination_y) +
        source_x + part.x0 - destination_x;
    uint8_t* to = g_dump_buffer + static_cast<ptrdiff_t>(g_dump_width) * part.y0 + part.x0;
    for (int32_t row = part.y0; row <= part.y1; ++row) {
        std::memcpy(to, from, static_cast<size_t>(part.x1 - part.x0 + 1));
        from += source_pitch;
        to += g_dump_width;
    }
    return 0;
}

// The 1078 bytes before the pixels: file header, info header, palette.
std::vector<uint8_t> bmp_header(int32_t width, int32_t height, int32_t stride,
                                const uint8_t* palette) {
    constexpr uint32_t kPixelOffset = 1078;
    std::vector<uint8_t> out;
    out.reserve(kPixelOffset);
    append_le16(out, 0x4D42);
    append_le32(out, static_cast<uint32_t>(stride) * static_cast<uint32_t>(height) + kPixelOffset);
    append_le32(out, 0);
    append_le32(out, kPixelOffset);
    append_le32(out, 40);
    append_le32(out, static_cast<uint32_t>(width));
    append_le32(out, static_cast<uint32_t>(height));
    append_le16(out, 1);
    append_le16(out, 8);
    for (int i = 0; i < 6; ++i) append_le32(out, 0);
    for (int i = 0; i < 256; ++i) {
        const uint8_t* rgb = palette + i * 3;
        out.push_back(static_cast<uint8_t>(rgb[2] << 2));
        out.push_back(static_cast<uint8_t>(rgb[1] << 2));
        out.push_back(static_cast<uint8_t>(rgb[0] << 2));
        out.push_back(0);
    }
    return out;
}

bool file_exists(const char* name) {
    std::FILE* probe = std::fopen(name, "rb");
    if (probe == nullptr) return false;
    std::fclose(probe);
    return true;
}

// Creates the first free dump name; never opens an existing file.
std::FILE* create_dump_file(char* name, size_t size) {
    for (int number = 0; number <= 99999; ++number) {
        std::snprintf(name, size, "scr%.5d.bmp", number);
        if (file_exists(name)) continue;
        std::FILE* file = std::fopen(name, "wbx");
        if (file != nullptr) return file;
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}

bool write_bmp(std::FILE* file, int32_t width, int32_t height, const uint8_t* pixels,
               const uint8_t* palette) {
    int32_t stride = (width + 3) & ~3;
    std::vector<uint8_t> header = bmp_header(width, height, stride, palette);
    if (std::fwrite(header.data(), 1, header.size(), file) != header.size()) return false;
    std::vector<uint8_t> row(static_cast<size_t>(stride), 0);
    for (int32_t y = height - 1; y >= 0; --y) {
        std::memcpy(row.data(), pixels + static_cast<ptrdiff_t>(y) * width,
                    static_cast<size_t>(width));
        if (std::fwrite(row.data(), 1, row.size(), file) != row.size()) return false;
    }
    return std::fflush(file) == 0;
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
    g_screendump_writer = writer != nullptr ? writer : screendump_write_bmp;
}

void screendump_take() {
    const Rect& screen = video_screen_rect();
    int32_t width = screen.x1 - screen.x0 + 1;
    int32_t height = screen.y1 - screen.y0 + 1;
    if (width <= 0 || height <= 0) return;
    auto* buffer = static_cast<uint8_t*>(internal_malloc(width * height));
    if (buffer == nullptr) return;
    std::memset(buffer, 0, static_cast<size_t>(width) * static_cast<size_t>(height));
    g_dump_buffer = buffer;
    g_dump_width = width;
    g_dump_height = height;
    VideoScreenProcs saved = video_screen_procs();
    VideoScreenProcs redirected = saved;
    redirected.window_blit = dump_blit;
    redirected.cursor_blit = dump_blit;
    redirected.cursor_blit_trans = nullptr;
    video_set_screen_procs(redirected);
    win_refresh_screen_rect(&screen);
    video_set_screen_procs(saved);
    g_dump_buffer = nullptr;
    g_screendump_writer(width, height, buffer, color_get_palette());
    mem_free(buffer);
}

int32_t screendump_write_bmp(int32_t width, int32_t height, const uint8_t* pixels,
                             const uint8_t* palette) {
    if (width <= 0 || height <= 0 || pixels == nullptr || palette == nullptr) return -1;
    char name[32];
    std::FILE* file = create_dump_file(name, sizeof(name));
    if (file == nullptr) {
        debug_printf("screendump: no file could be created\n");
        return -1;
    }
    bool written = write_bmp(file, width, height, pixels, palette);
    bool closed = std::fclose(file) == 0;
    if (written && closed) return 0;
    std::remove(name);
    debug_printf("screendump: %s could not be written\n", name);
    return -1;
}

int32_t pause_window_default() {
    static const char kText[] = "Paused";
    int32_t text_width = font_string_width(kText);
    int32_t line_height = font_line_height();
    int32_t width = text_width + 32;
    int32_t height = 3 * line_height + 16;
    const Rect& screen = video_screen_rect();
    int32_t x = (screen.x1 - screen.x0 + 1 - width) / 2;
    int32_t y = (screen.y1 - screen.y0 + 1 - height) / 2;
    int32_t window = win_add(x, y, width, height, 256, 0x14);
    if (window == -1) return -1;
    win_draw_frame(window);
    uint8_t* buffer = win_get_buf(window);
    int32_t pitch = win_get_width(window);
    if (buffer != nullptr && pitch > 0) {
        font_draw(buffer + 8 * pitch + 16, kText, width, pitch, color_rgb555_to_index(0x7C00));
    }
    win_refresh(window);
    return window;
}

BackgroundTask* task_add(TaskProc procedure) {
    for (BackgroundTask* task = g_tasks; task != nullptr; task = task->next) {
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
    g_poll_time = host_ticks();
    bool outermost = g_task_walk_depth == 0;
    ++g_task_walk_depth;
    BackgroundTask* task = g_tasks;
    while (task != nullptr) {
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
    free_all_tasks();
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
