// The default pause window: a small framed "Paused" box in the middle of the
// screen, shown while the pause key holds the input poll.
#include "platform/text/font_manager.h"
#include "platform/ui/input.h"
#include "platform/ui/window_manager.h"
#include "platform/video/color.h"
#include "platform/video/video.h"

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
