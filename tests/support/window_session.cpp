/*
 * Brings up the host, clock, sample data, fonts and window system in turn, with ok() true only
 * when each checked step succeeded. Tests drive it through poll, which turns a wanted mouse state
 * into injected events, and then read the composed screen back.
 */
#include "support/window_session.h"

#include "platform/files/db.h"
#include "platform/app/entry.h"
#include "platform/text/font_aaf.h"
#include "platform/text/font_manager.h"
#include "platform/host/host_clock.h"
#include "platform/host/host_display.h"
#include "platform/host/host_input.h"
#include "platform/host/host_process.h"
#include "platform/ui/input.h"
#include "platform/ui/mouse.h"
#include "platform/ui/window.h"
#include "platform/ui/window_title.h"
#include "platform/video/color.h"
#include "support/sample_folder.h"

WindowSession::WindowSession() {
    if (!host_start()) return;
    platform_set_app_active(true);
    host_clock_set_manual(true);
    host_clock_set(10000);
    if (!sample_data_copy_to(folder_.path())) return;
    // The names given to db_init are relative, so the folder has to be current first.
    cwd_ = std::make_unique<ScopedCwd>(folder_.path());
    if (db_init("master.dat", nullptr, "data", 1) != 0) return;
    font_managers_clear();
    if (font_aaf_init() != 0 || font_add_manager(&font_aaf_manager) != 0) return;
    win_set_title("VANTREL II window tests");
    window_start(1, 0);
    mouse_cursor_on();
    ok_ = true;
}

WindowSession::~WindowSession() {
    window_exit();
    color_exit();
    font_aaf_exit();
    font_managers_clear();
    host_input_reset();
    host_shutdown();
    platform_set_app_active(false);
    host_clock_set_manual(false);
    // Done here so that the process has left the folder before folder_ removes it.
    cwd_.reset();
}

int32_t WindowSession::poll(int32_t x, int32_t y, int32_t buttons, uint32_t step_ms) {
    int32_t cx = 0;
    int32_t cy = 0;
    mouse_read_position(&cx, &cy);
    // The host takes relative motion: from (10, 10) to (50, 30) it gets (40, 20), and nothing when
    // the mouse is already there.
    if (x != cx || y != cy) host_test_inject_mouse_motion(x - cx, y - cy);
    for (int32_t bit : {1, 2}) {
        // Only changed buttons are sent. Going from 1 to 2 releases the left button and presses
        // the right; holding 1 over two polls sends a single press.
        if ((buttons & bit) != (buttons_ & bit)) host_test_inject_mouse_button(bit, buttons & bit);
    }
    buttons_ = buttons;
    host_clock_advance(step_ms);
    return input_get_event();
}

std::vector<uint8_t> WindowSession::screen() {
    return host_display_read_screen();
}

WindowSession::Shot WindowSession::shot() {
    return Shot{host_display_read_screen(), host_display_width()};
}

uint8_t WindowSession::pixel(int32_t x, int32_t y) {
    return shot().at(x, y);
}
