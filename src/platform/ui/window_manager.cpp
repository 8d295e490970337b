/*
 * Keeps a stack of windows, each with its own pixel buffer, and copies their uncovered parts to
 * the screen. Windows are known by id: g_id_to_index leads from an id to a slot in g_stack, which
 * runs from the screen window at the bottom to the topmost window. The win_fill_rect,
 * win_draw_line, win_print_text and win_draw_frame calls change a buffer; the screen follows once
 * a refresh reaches win_draw_rect, which cuts away whatever lies above before it copies. win_init
 * must succeed before windows can be added, and win_exit takes everything down again.
 */
#include "platform/ui/window_manager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/ui/button.h"
#include "platform/video/color.h"
#include "platform/files/db.h"
#include "platform/memory/debug.h"
#include "platform/video/draw.h"
#include "platform/app/entry.h"
#include "platform/text/font_manager.h"
#include "platform/ui/input.h"
#include "platform/memory/memory.h"
#include "platform/ui/mouse.h"
#include "platform/video/video.h"
#include "platform/ui/window_title.h"

namespace {

// Colours in the form color_rgb555_to_index takes, converted at each use. Entry 0 is reached
// through kWindowBackgroundColour, and entries 1 and 2 are the two edge colours of win_draw_frame.
constexpr int32_t kSystemColours[kSystemColourCount] = {0x294A, 0x3DEF, 0x2108,
                                                        0x5294, 0x7FEB, 0x7C00};

// Slots 0 to g_count - 1 are filled without gaps, bottom to top. Slot 0 holds the screen window,
// which is not moved, raised, hidden or removed.
Window* g_stack[kWindowMax] = {};
// The inverse of g_stack: the slot of each window id, or -1 when the id is free. Every change of
// the stack order has to be repeated here.
int32_t g_id_to_index[kWindowMax];
int32_t g_count = 0;
bool g_initialised = false;
// Set while win_exit runs, so that a call to it from one of the shutdown steps returns at once.
bool g_exiting = false;
int32_t g_default_flags = 0;
uint8_t g_screen_colour = 0;
uint8_t* g_back_buffer = nullptr;
WindowExitProc g_exit_proc = nullptr;
// Set while a loop draws the whole stack, so that win_draw_rect does not put the cursor back after
// each window.
bool g_redrawing_all = false;
// Stays set after win_exit, because an atexit registration cannot be withdrawn and a later
// win_init must not add a second one.
bool g_exit_registered = false;

int32_t clamp_to_int(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Rectangles include their last row and column, so x0 = x1 = 3 is one pixel wide and not empty.
bool rect_empty(const Rect& r) {
    return r.x1 < r.x0 || r.y1 < r.y0;
}

// Intersects a with b; false when nothing is left (touching edges count).
bool clip_rect(const Rect& a, const Rect& b, Rect* out) {
    Rect r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
    if (rect_empty(r)) return false;
    *out = r;
    return true;
}

bool cursor_shown() {
    return !mouse_is_hidden();
}

bool cursor_overlaps(const Rect& r) {
    return mouse_cursor_overlaps_rect(r.x0, r.y0, r.x1, r.y1);
}

// Releases the window's buttons, buffer and record, in that order because the first two are
// reached through the record. The stack and the id table are left to the caller.
void free_window(Window* window) {
    button_free_all(window);
    mem_free(window->buffer);
    window->menu_bar = nullptr;
    mem_free(window);
}

// Call this after shifting slots, with the lowest slot that changed; until then stack_index and
// win_window give old positions for the moved windows.
void reindex_from(int32_t index) {
    for (int32_t i = index; i < g_count; ++i) g_id_to_index[g_stack[i]->id] = i;
}

// Screen window pieces: a block of the screen colour.
void draw_screen_piece(const Rect& piece, const Rect& area, uint8_t* destination) {
    int32_t width = piece.x1 - piece.x0 + 1;
    int32_t height = piece.y1 - piece.y0 + 1;
    std::vector<uint8_t> block(static_cast<size_t>(width) * height, g_screen_colour);
    if (destination != nullptr) {
        int32_t pitch = area.x1 - area.x0 + 1;
        uint8_t* target =
            destination + static_cast<size_t>(piece.y0 - area.y0) * pitch + (piece.x0 - area.x0);
        draw_blit(block.data(), width, height, width, target, pitch);
        return;
    }
    VideoBlitProc blit = video_screen_procs().window_blit;
    if (blit != nullptr) blit(block.data(), width, height, 0, 0, width, height, piece.x0, piece.y0);
}

// Works like draw_screen_piece, but takes its pixels from the window's buffer, so the piece is
// first shifted into window coordinates. A window at x0 = 100 turns screen column 130 into buffer
// column 30.
void draw_window_piece(Window* window, const Rect& piece, const Rect& area, uint8_t* destination) {
    Rect local{piece.x0 - window->rect.x0, piece.y0 - window->rect.y0, piece.x1 - window->rect.x0,
               piece.y1 - window->rect.y0};
    // The buttons come before the copy, so that what they put into the buffer is part of it.
    button_draw_all(window, &local);
    int32_t width = piece.x1 - piece.x0 + 1;
    int32_t height = piece.y1 - piece.y0 + 1;
    if (destination != nullptr) {
        int32_t pitch = area.x1 - area.x0 + 1;
        const uint8_t* source =
            window->buffer + static_cast<size_t>(local.y0) * window->width + local.x0;
        uint8_t* target =
            destination + static_cast<size_t>(piece.y0 - area.y0) * pitch + (piece.x0 - area.x0);
        draw_blit(source, width, height, window->width, target, pitch);
        return;
    }
    VideoBlitProc blit = video_screen_procs().window_blit;
    if (blit != nullptr) {
        blit(window->buffer, window->width, window->height, local.x0, local.y0, width, height,
             piece.x0, piece.y0);
    }
}

int32_t stack_index(const Window* window) {
    return g_id_to_index[window->id];
}

// Puts the window's rectangle at x, y as win_move does, without drawing.
void place(Window* window, int32_t x, int32_t y) {
    const Rect& screen = video_screen_rect();
    x = std::max(x, 0);
    // Together with the mask below, this rounds x to the nearest multiple of 4: 5 becomes 7 and
    // then 4, while 6 becomes 8. The mask comes after the right-edge limit because it can only
    // move the window left, never off the screen.
    if (window->flags & kWindowAlignX4) x += 2;
    if (x + window->width - 1 > screen.x1) x = screen.x1 - window->width + 1;
    y = std::max(y, 0);
    if (y + window->height - 1 > screen.y1) y = screen.y1 - window->height + 1;
    if (window->flags & kWindowAlignX4) x &= ~3;
    window->rect = Rect{x, y, x + window->width - 1, y + window->height - 1};
}

// Colour-table file procedures over the data-file layer.
intptr_t color_open_db(const char* path, int32_t flags) {
    // Zero-filled, so the mode string is terminated whether one or two letters are set: flags
    // 0x200 give "rb", 0x101 give "wt".
    char mode[4] = {};
    if (flags & 0x1) {
        mode[0] = 'w';
    } else if (flags & 0x10) {
        mode[0] = 'a';
    } else {
        mode[0] = 'r';
    }
    if (flags & 0x100) {
        mode[1] = 't';
    } else if (flags & 0x200) {
        mode[1] = 'b';
    }
    File* file = db_open(path, mode);
    // The file pointer travels as an integer handle, with -1 for a failed open; the read and close
    // procedures turn it back into the pointer.
    return file == nullptr ? -1 : reinterpret_cast<intptr_t>(file);
}

int32_t color_read_db(intptr_t handle, void* buffer, int32_t count) {
    // A negative count must stop here, as the conversion to size_t would make it enormous.
    if (count <= 0) return 0;
    return static_cast<int32_t>(
        db_read(buffer, 1, static_cast<size_t>(count), reinterpret_cast<File*>(handle)));
}

int32_t color_close_db(intptr_t handle) {
    return db_close(reinterpret_cast<File*>(handle));
}

void refresh_hook(int left, int top, int right, int bottom) {
    Rect rect{left, top, right, bottom};
    win_refresh_screen_rect(&rect);
}

void exit_list_entry() {
    win_exit();
}

// Undoes the video start and the back buffer, then hands the code back so that win_init can return
// it directly. Clearing both pointers keeps them from being used or freed a second time.
int32_t fail_init(int32_t code) {
    if (g_exit_proc != nullptr) g_exit_proc();
    g_exit_proc = nullptr;
    mem_free(g_back_buffer);
    g_back_buffer = nullptr;
    return code;
}

}  // namespace

// ---------------------------------------------------------------- start and end

int32_t win_init(WindowSystemProc video_start, WindowExitProc video_exit, int32_t flags) {
    platform_close_entry_guard();
    if (win_title_another_instance()) return kWinInitAnotherInstance;
    if (!win_title_guard_tried()) return kWinInitNoTitle;
    if (g_initialised) return kWinInitTwice;

    // This comes after the check for a second start, since clearing the table would cut off the
    // windows of a running system.
    for (int32_t& entry : g_id_to_index) entry = -1;
    g_count = 0;
    if (fon_init() != 0) return kWinInitFonts;

    // Stored before the video start is tried, so fail_init calls the exit procedure even when that
    // start fails.
    g_exit_proc = video_exit;
    if (video_start == nullptr || video_start() == -1) {
        fail_init(0);
        return kWinInitVideo;
    }
    if (flags & kWindowUseDefaults) {
        const Rect& screen = video_screen_rect();
        size_t size = static_cast<size_t>(screen.x1 + 1) * (screen.y1 + 1);
        g_back_buffer = static_cast<uint8_t*>(internal_malloc(clamp_to_int(size)));
        if (g_back_buffer == nullptr) return fail_init(kWinInitMemory);
    }
    // The file and memory procedures go in ahead of color_init, so that it loads through them. A
    // failed load is only logged and the start goes on.
    color_set_io_procs(color_open_db, color_read_db, color_close_db);
    color_set_mem_procs(internal_malloc, mem_realloc, mem_free);
    if (!color_init()) debug_printf("win_init: the colour tables could not be loaded\n");
    debug_register_exit();
    if (input_init(flags) != 0) return fail_init(kWinInitInput);
    win_message_queue_reset();
    button_reset_all();

    auto* screen_window = static_cast<Window*>(internal_malloc(sizeof(Window)));
    if (screen_window == nullptr) return fail_init(kWinInitMemory);
    const Rect& screen = video_screen_rect();
    *screen_window = Window{};
    // The screen window is entered by hand instead of through win_add: it takes id 0, covers the
    // whole screen and gets no buffer, as draw_screen_piece paints it in one colour.
    screen_window->id = 0;
    screen_window->rect = screen;
    screen_window->width = screen.x1 + 1;
    screen_window->height = screen.y1 + 1;
    screen_window->blit = draw_blit_trans;
    g_stack[0] = screen_window;
    g_id_to_index[0] = 0;
    g_count = 1;
    g_screen_colour = 0;
    g_default_flags = flags;
    g_initialised = true;

    // The hook set is read, changed in one member and written back, which keeps the other hooks as
    // they were.
    PlatformWindowHooks hooks = platform_get_window_hooks();
    hooks.refresh_screen_rect = refresh_hook;
    platform_set_window_hooks(hooks);
    if (!g_exit_registered) {
        g_exit_registered = true;
        std::atexit(exit_list_entry);
    }
    return kWinInitOk;
}

// Does nothing unless the system is running, so an explicit call followed by the one from atexit
// is harmless. g_initialised stays true until the end, and lookups therefore still work during the
// shutdown.
void win_exit() {
    if (!g_initialised || g_exiting) return;
    g_exiting = true;
    win_message_queue_close_all();
    // Windows go from the top down. Each slot is nulled once freed, so looking up that id later in
    // the loop gives null and not a dangling pointer.
    for (int32_t i = g_count - 1; i >= 0; --i) {
        free_window(g_stack[i]);
        g_stack[i] = nullptr;
    }
    g_count = 0;
    for (int32_t& entry : g_id_to_index) entry = -1;
    button_reset_all();
    mem_free(g_back_buffer);
    g_back_buffer = nullptr;
    if (g_exit_proc != nullptr) g_exit_proc();
    g_exit_proc = nullptr;
    input_exit();
    rect_pool_release();
    fon_exit();
    color_blend_tables_release_all();
    PlatformWindowHooks hooks = platform_get_window_hooks();
    // Only this module's own hook is taken out; one that was installed over it stays.
    if (hooks.refresh_screen_rect == refresh_hook) {
        hooks.refresh_screen_rect = nullptr;
        platform_set_window_hooks(hooks);
    }
    g_initialised = false;
    win_title_release_guard();
    g_exiting = false;
}

// ---------------------------------------------------------------- lookup

bool win_initialised() {
    return g_initialised;
}

// Null for an id that is out of range or free, and for every id while the system is not running.
// Most functions below rely on this as their only check of the id.
Window* win_window(int32_t id) {
    if (!g_initialised || id < 0 || id >= kWindowMax) return nullptr;
    int32_t index = g_id_to_index[id];
    return index < 0 ? nullptr : g_stack[index];
}

int32_t win_window_count() {
    return g_initialised ? g_count : 0;
}

Window* win_window_at(int32_t index) {
    if (!g_initialised || index < 0 || index >= g_count) return nullptr;
    return g_stack[index];
}

// A plain palette index passes through. Otherwise bits 8 to 15 choose a system colour, whose index
// replaces the low 16 bits while the higher bits are kept: 0x0300 becomes the index of entry 3.
// Entry 0 cannot be chosen this way, because a zero there means a plain colour.
int32_t win_resolve_colour(int32_t colour) {
    if (colour < 256) return colour;
    if ((colour & 0xFF00) == 0) return colour;
    int32_t n = (colour >> 8) & 0xFF;
    // Only six system colours exist: other selections stay unresolved (and draw nothing).
    if (n >= kSystemColourCount) return colour;
    return (colour & ~0xFFFF) | color_rgb555_to_index(kSystemColours[n]);
}

namespace {

// A colour word selecting a system colour the table does not have.
bool names_missing_system_colour(int32_t colour) {
    // For example, 0x0600 asks for entry 6, one past the last.
    return colour >= 256 && (colour & 0xFF00) != 0 && ((colour >> 8) & 0xFF) >= kSystemColourCount;
}

int32_t resolve_fill_colour(int32_t colour) {
    if (colour == kWindowBackgroundColour) return color_rgb555_to_index(kSystemColours[0]);
    return win_resolve_colour(colour);
}

}  // namespace

// ---------------------------------------------------------------- creation and stacking

int32_t win_add(int32_t x, int32_t y, int32_t width, int32_t height, int32_t colour,
                int32_t flags) {
    if (!g_initialised || g_count >= kWindowMax) return -1;
    const Rect& screen = video_screen_rect();
    if (width <= 0 || height <= 0) return -1;
    // The screen's last column is x1, so its width is x1 + 1. Refusing larger windows is what lets
    // place keep them entirely on the screen.
    if (width > screen.x1 + 1 || height > screen.y1 + 1) return -1;

    auto* window = static_cast<Window*>(internal_malloc(sizeof(Window)));
    if (window == nullptr) return -1;
    *window = Window{};
    window->buffer = static_cast<uint8_t*>(internal_malloc(width * height));
    if (window->buffer == nullptr) {
        mem_free(window);
        return -1;
    }
    // Takes the lowest free id from 1 up, so the id of a removed window is soon given out again
    // and callers must not hold on to it.
    int32_t id = 1;
    while (id < kWindowMax && g_id_to_index[id] != -1) ++id;
    if (id >= kWindowMax) {
        free_window(window);
        return -1;
    }
    if (flags & kWindowUseDefaults) flags |= g_default_flags;
    window->id = id;
    window->width = width;
    window->height = height;
    window->colour = resolve_fill_colour(colour);
    window->blit = draw_blit_trans;

    int32_t index = g_count++;
    g_stack[index] = window;
    g_id_to_index[id] = index;
    std::memset(window->buffer, window->colour & 0xFF, static_cast<size_t>(width) * height);
    window->flags = kWindowHidden | (static_cast<uint32_t>(flags) & kWindowAlignX4);
    place(window, x, y);
    window->flags = static_cast<uint32_t>(flags);

    // An ordinary window sinks below the on-top windows that end the stack: with screen, A and
    // on-top T, a new B settles between A and T. Stopping at slot 1 keeps the screen window at the
    // bottom.
    if (!(window->flags & kWindowOnTop)) {
        while (index > 1 && (g_stack[index - 1]->flags & kWindowOnTop)) {
            g_stack[index] = g_stack[index - 1];
            g_stack[index - 1] = window;
            --index;
        }
        reindex_from(index);
    }
    return id;
}

void win_remove(int32_t id) {
    Window* window = win_window(id);
    if (window == nullptr || id == 0) return;
    // The rectangle and the slot are read first because free_window releases the record they come
    // from. The refresh waits until the gap in the stack is closed, as it walks every slot.
    Rect area = window->rect;
    int32_t index = stack_index(window);
    free_window(window);
    g_id_to_index[id] = -1;
    for (int32_t i = index; i < g_count - 1; ++i) g_stack[i] = g_stack[i + 1];
    g_stack[--g_count] = nullptr;
    reindex_from(index);
    win_refresh_screen_rect(&area);
}

void win_move(int32_t id, int32_t x, int32_t y) {
    Window* window = win_window(id);
    if (window == nullptr || id == 0) return;
    Rect old = window->rect;
    place(window, x, y);
    if (window->flags & kWindowHidden) return;
    // The new place is drawn first; the refresh of the old rectangle then repaints what the window
    // has uncovered. A hidden window just takes its new position.
    win_draw_rect(window, &window->rect, nullptr);
    win_refresh_screen_rect(&old);
}

void win_show_and_raise(int32_t id) {
    Window* window = win_window(id);
    if (window == nullptr || id == 0) return;
    int32_t index = stack_index(window);
    bool topmost = index == g_count - 1;
    if (window->flags & kWindowHidden) {
        window->flags &= ~kWindowHidden;
        // A window that is already topmost, or may not change its place, is drawn where it is. If
        // it was visible all along, nothing needs drawing.
        if (topmost || (window->flags & kWindowDontMoveTop)) {
            win_draw_rect(window, &window->rect, nullptr);
            return;
        }
    }
    if (topmost || (window->flags & kWindowDontMoveTop)) return;

    int32_t target = index;
    bool on_top = window->flags & kWindowOnTop;
    // Each window passed moves down one slot. An ordinary window stops below the first on-top one,
    // while an on-top window goes to the very top: raising A in screen, A, B, on-top T gives
    // screen, B, A, T.
    while (target + 1 < g_count && (on_top || !(g_stack[target + 1]->flags & kWindowOnTop))) {
        g_stack[target] = g_stack[target + 1];
        ++target;
    }
    g_stack[target] = window;
    reindex_from(index);
    win_draw_rect(window, &window->rect, nullptr);
}

void win_set_hidden(int32_t id) {
    Window* window = win_window(id);
    if (window == nullptr || id == 0 || (window->flags & kWindowHidden)) return;
    // The flag has to be set before the refresh, which then skips this window and paints what lies
    // beneath it.
    window->flags |= kWindowHidden;
    win_refresh_screen_rect(&window->rect);
}

// ---------------------------------------------------------------- redrawing

void win_draw_rect(Window* window, const Rect* rect, uint8_t* destination) {
    if (window == nullptr || rect == nullptr || (window->flags & kWindowHidden)) return;
    Rect start;
    if (!clip_rect(*rect, window->rect, &start)) return;
    RectNode* list = rect_node_alloc();
    if (list == nullptr) return;
    list->rect = start;
    list->next = nullptr;

    for (int32_t i = stack_index(window) + 1; i < g_count && list != nullptr; ++i) {
        const Window* above = g_stack[i];
        if (!(above->flags & kWindowHidden)) rect_list_subtract(&list, &above->rect);
    }
    // On the screen the cursor's rectangle is left out so that the copy does not paint over it. A
    // draw into a buffer keeps it, since win_render_rect_to_buffer wants the very pixels beneath
    // the cursor.
    if (destination == nullptr && cursor_shown() && list != nullptr) {
        Rect cursor;
        mouse_get_cursor_rect(&cursor);
        rect_list_subtract(&list, &cursor);
    }
    while (list != nullptr) {
        // The link is read before the node goes back to the pool.
        RectNode* next = list->next;
        if (window->id == 0) {
            draw_screen_piece(list->rect, *rect, destination);
        } else {
            draw_window_piece(window, list->rect, *rect, destination);
        }
        rect_node_free(list);
        list = next;
    }
    // The pixels beneath the cursor may have changed, so it is shown anew. During a redraw of the
    // whole stack, win_refresh_screen_rect does this once at the end.
    if (destination == nullptr && !g_redrawing_all && cursor_shown() && cursor_overlaps(*rect)) {
        mouse_cursor_on();
    }
}

// Each window paints only what is not covered from above, so the pass over the stack does not
// paint one window over another.
void win_refresh_screen_rect(const Rect* rect) {
    if (!g_initialised || rect == nullptr) return;
    g_redrawing_all = true;
    for (int32_t i = 0; i < g_count; ++i) win_draw_rect(g_stack[i], rect, nullptr);
    g_redrawing_all = false;
    if (cursor_shown() && cursor_overlaps(*rect)) mouse_cursor_on();
}

// Fills destination with the windows' picture under the cursor. It must hold the cursor
// rectangle's width times height in bytes, one row after another; parts off the screen are not
// written.
void win_render_rect_to_buffer(uint8_t* destination) {
    if (!g_initialised || destination == nullptr) return;
    Rect cursor;
    mouse_get_cursor_rect(&cursor);
    g_redrawing_all = true;
    for (int32_t i = 0; i < g_count; ++i) win_draw_rect(g_stack[i], &cursor, destination);
    g_redrawing_all = false;
}

void win_refresh(int32_t id) {
    Window* window = win_window(id);
    if (window != nullptr) win_draw_rect(window, &window->rect, nullptr);
}

void win_refresh_rect(int32_t id, const Rect* rect) {
    Window* window = win_window(id);
    if (window == nullptr || rect == nullptr) return;
    // rect is relative to the window. The sums are made in 64 bits and clamped, so a caller may
    // pass huge limits to mean "to the edge"; win_draw_rect cuts them to the window.
    Rect screen{clamp_to_int(int64_t{rect->x0} + window->rect.x0),
                clamp_to_int(int64_t{rect->y0} + window->rect.y0),
                clamp_to_int(int64_t{rect->x1} + window->rect.x0),
                clamp_to_int(int64_t{rect->y1} + window->rect.y0)};
    win_draw_rect(window, &screen, nullptr);
}

// ---------------------------------------------------------------- queries

uint8_t* win_get_buf(int32_t id) {
    Window* window = win_window(id);
    return window == nullptr ? nullptr : window->buffer;
}

int32_t win_get_width(int32_t id) {
    Window* window = win_window(id);
    return window == nullptr ? -1 : window->width;
}

int32_t win_get_height(int32_t id) {
    Window* window = win_window(id);
    return window == nullptr ? -1 : window->height;
}

int32_t win_get_rect(int32_t id, Rect* rect) {
    Window* window = win_window(id);
    if (window == nullptr || rect == nullptr) return -1;
    *rect = window->rect;
    return 0;
}

// Searches from the top, so the first match is the uppermost window. Only rectangles are compared;
// a point over no other window gives the screen window's id 0, and one off the screen gives -1.
int32_t win_at_point(int32_t x, int32_t y) {
    if (!g_initialised) return -1;
    for (int32_t i = g_count - 1; i >= 0; --i) {
        const Rect& r = g_stack[i]->rect;
        if (x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1) return g_stack[i]->id;
    }
    return -1;
}

// ---------------------------------------------------------------- drawing into buffers

void win_fill_rect(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                   int32_t colour) {
    Window* window = win_window(id);
    if (window == nullptr || window->buffer == nullptr) return;
    int32_t resolved = resolve_fill_colour(colour);
    // Anything still outside 0 to 255 is no palette index, such as a missing system colour, and
    // draws nothing.
    if (resolved >= 256 || resolved < 0) return;
    Rect area{x, y, clamp_to_int(int64_t{x} + width - 1), clamp_to_int(int64_t{y} + height - 1)};
    Rect inside;
    if (width <= 0 || height <= 0 ||
        !clip_rect(area, Rect{0, 0, window->width - 1, window->height - 1}, &inside)) {
        return;
    }
    draw_fill_rect(window->buffer + static_cast<size_t>(inside.y0) * window->width + inside.x0,
                   inside.x1 - inside.x0 + 1, inside.y1 - inside.y0 + 1, window->width,
                   static_cast<uint8_t>(resolved));
}

void win_draw_line(int32_t id, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t colour) {
    Window* window = win_window(id);
    if (window == nullptr || window->buffer == nullptr) return;
    if (names_missing_system_colour(colour)) return;
    // Takes 64-bit values so that a point far outside is compared without being cut short.
    auto inside = [window](int64_t x, int64_t y) {
        return x >= 0 && y >= 0 && x < window->width && y < window->height;
    };
    uint8_t index = static_cast<uint8_t>(win_resolve_colour(colour));
    if (inside(x0, y0) && inside(x1, y1)) {
        draw_segment(window->buffer, window->width, x0, y0, x1, y1, index);
        return;
    }
    // Partly outside: the same steps as draw_segment, dropping points off the buffer.
    int64_t dx = std::llabs(int64_t{x1} - x0);
    int64_t dy = std::llabs(int64_t{y1} - y0);
    int64_t step_x = x0 < x1 ? 1 : -1;
    int64_t step_y = y0 < y1 ? 1 : -1;
    bool x_major = dx >= dy;
    int64_t major = x_major ? dx : dy;
    int64_t minor = x_major ? dy : dx;
    int64_t x = x0;
    int64_t y = y0;
    // error decides when the minor axis moves along. From 0,0 to 4,2 it starts at 2 * 2 - 4 = 0,
    // and the points are 0,0 then 1,0 then 2,1 then 3,1 then 4,2. A line of length 0 still sets
    // its one point.
    int64_t error = 2 * minor - major;
    for (int64_t i = 0; i <= major; ++i) {
        if (inside(x, y)) window->buffer[y * window->width + x] = index;
        bool step_minor = error > 0;
        if (step_minor) error -= 2 * major;
        error += 2 * minor;
        if (x_major) {
            x += step_x;
            if (step_minor) y += step_y;
        } else {
            y += step_y;
            if (step_minor) x += step_x;
        }
    }
}

void win_print_text(int32_t id, const char* text, int32_t width, int32_t x, int32_t y,
                    int32_t flags) {
    Window* window = win_window(id);
    if (window == nullptr || window->buffer == nullptr || text == nullptr) return;
    if (names_missing_system_colour(flags)) return;
    // A width of 0 means the text's own width in the current font.
    if (width == 0) {
        width = (flags & kFontMonospaced) ? font_mono_width(text) : font_string_width(text);
    }
    if (x < 0 || y < 0 || width <= 0) return;
    // Text that runs past the right edge is dropped whole unless kWindowTextCutWidth is set. With
    // the flag, a 30-pixel text at x = 80 in a window 100 wide is drawn 20 wide.
    if (int64_t{x} + width > window->width) {
        if (!(flags & kWindowTextCutWidth)) return;
        width = window->width - x;
        if (width <= 0) return;
    }
    int32_t line_height = font_line_height();
    // There is no such cut for height: a line that does not fit completely is not drawn.
    if (int64_t{y} + line_height > window->height) return;
    if (!(flags & kWindowTextNoFill)) win_fill_rect(id, x, y, width, line_height, window->colour);
    int32_t colour = flags;
    if (colour & 0xFF00) {
        const int32_t n = (colour >> 8) & 0xFF;
        colour = (colour & ~0xFFFF) | color_rgb555_to_index(kSystemColours[n]);
    }
    uint8_t* at = window->buffer + static_cast<size_t>(y) * window->width + x;
    if ((colour & kFontShadow) && int64_t{y} + line_height + 1 > window->height) {
        // The shadow's extra row would lie below the buffer: draw the line
        // through a copy one row taller and keep the rows that fit.
        const size_t row_bytes = static_cast<size_t>(width);
        std::vector<uint8_t> line(row_bytes * (line_height + 1), 0);
        // The copy begins with the window's own pixels, so those the text leaves alone come back
        // unchanged.
        for (int32_t row = 0; row < line_height; ++row) {
            std::memcpy(line.data() + row * row_bytes, at + static_cast<size_t>(row) * window->width,
                        row_bytes);
        }
        font_draw(line.data(), text, width, width, colour);
        for (int32_t row = 0; row < line_height; ++row) {
            std::memcpy(at + static_cast<size_t>(row) * window->width, line.data() + row * row_bytes,
                        row_bytes);
        }
    } else {
        font_draw(at, text, width, window->width, colour);
    }
    if (flags & kWindowTextRedraw) {
        // win_draw_rect expects screen coordinates, hence the window's origin is added.
        Rect area{window->rect.x0 + x, window->rect.y0 + y, window->rect.x0 + x + width - 1,
                  window->rect.y0 + y + line_height - 1};
        win_draw_rect(window, &area, nullptr);
    }
}

void win_draw_frame(int32_t id) {
    Window* window = win_window(id);
    if (window == nullptr || window->buffer == nullptr) return;
    int32_t w = window->width;
    int32_t h = window->height;
    uint8_t* buffer = window->buffer;
    // Limits each band to the buffer, so small windows get whatever part of the frame fits and an
    // empty band is skipped.
    auto shade = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        x0 = std::max(x0, 0);
        y0 = std::max(y0, 0);
        x1 = std::min(x1, w - 1);
        y1 = std::min(y1, h - 1);
        if (x1 < x0 || y1 < y0) return;
        draw_shade_rect(buffer + static_cast<size_t>(y0) * w + x0, x1 - x0 + 1, y1 - y0 + 1, w);
    };
    // The top and bottom bands leave out the corners, which belong to the side bands. In a window
    // 100 wide they cover columns 5 to 94, with 0 to 4 and 95 to 99 left to the sides, so no
    // corner is shaded twice.
    shade(5, 0, w - 6, 4);
    shade(5, h - 5, w - 6, h - 1);
    shade(0, 0, 4, h - 1);
    shade(w - 5, 0, w - 1, h - 1);
    uint8_t light = color_rgb555_to_index(kSystemColours[1]);
    uint8_t dark = color_rgb555_to_index(kSystemColours[2]);
    draw_box(buffer, w, 0, 0, w - 1, h - 1, color_rgb555_to_index(0));
    if (w >= 3 && h >= 3) draw_box_two_colour(buffer, w, 1, 1, w - 2, h - 2, light, dark);
    // The inner edge swaps the two colours of the outer one. From 11 pixels up its box, 5 to w -
    // 6, has at least one column and row.
    if (w >= 11 && h >= 11) draw_box_two_colour(buffer, w, 5, 5, w - 6, h - 6, dark, light);
}
