#include "platform/ui/window_title.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/host/host_clock.h"
#include "platform/host/host_input.h"
#include "platform/host/host_process.h"
#include "platform/ui/input.h"
#include "platform/ui/window_manager.h"
#include "support/debug_capture.h"
#include "support/window_session.h"

namespace {

// A started window system on the manual clock.
class WindowServices : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(session_.ok()); }
    WindowSession session_;
};

TEST_F(WindowServices, MessageWindowsCloseAfterThreeSeconds) {
    int32_t first = win_add(10, 10, 50, 20, 3, 0);
    int32_t second = win_add(10, 40, 50, 20, 3, 0);
    ASSERT_EQ(win_message_queue_add(first), 0);
    host_clock_advance(1000);
    ASSERT_EQ(win_message_queue_add(second), 0);
    host_clock_advance(1999);
    input_get_event();
    EXPECT_NE(win_get_buf(first), nullptr);
    host_clock_advance(1);
    input_get_event();
    EXPECT_EQ(win_get_buf(first), nullptr);
    EXPECT_NE(win_get_buf(second), nullptr);
    host_clock_advance(1000);
    input_get_event();
    EXPECT_EQ(win_get_buf(second), nullptr);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(win_message_queue_add(win_add(0, 0, 5, 5, 3, 0)), 0);
    EXPECT_EQ(win_message_queue_add(win_add(0, 0, 5, 5, 3, 0)), -1);
}

bool g_captured_during_box = true;
void box_sees_mouse(HostMessageBoxKind, const char*, const char*) {
    g_captured_during_box = host_mouse_acquired();
}

TEST_F(WindowServices, ErrorBoxFreesTheMouseWhileOpen) {
    ASSERT_TRUE(host_mouse_acquired());
    host_set_message_box_capture(box_sees_mouse);
    win_show_error("Something failed.\n");
    host_set_message_box_capture(nullptr);
    EXPECT_FALSE(g_captured_during_box);
    EXPECT_TRUE(host_mouse_acquired());
}

// Only a guard held elsewhere means a second copy, and only the first
// win_set_title tries the guard.
TEST(WindowTitle, OnlyAGuardHeldElsewhereIsASecondCopy) {
    {
        // A guard that cannot be checked (its lock file is a folder): reported,
        // the title is set and the program is no second copy.
        const std::string title = "VANTREL II unchecked guard " + std::to_string(getpid());
        const std::filesystem::path lock = host_guard_path(title.c_str());
        std::filesystem::create_directories(lock);
        DebugCapture capture;
        win_set_title(title.c_str());
        std::filesystem::remove(lock);
        EXPECT_TRUE(capture.contains("the title guard could not be checked"));
        EXPECT_FALSE(win_title_another_instance());
        EXPECT_TRUE(win_title_guard_tried());
        EXPECT_EQ(std::string(win_get_title()), title);
        win_title_release_guard();
    }
    {
        // Held elsewhere: a second copy, and a later title does not try again.
        const std::string title = "VANTREL II held " + std::to_string(getpid());
        HostGuard* other = nullptr;
        ASSERT_EQ(host_guard_acquire(title.c_str(), &other), HostGuardResult::kAcquired);
        win_set_title(title.c_str());
        EXPECT_TRUE(win_title_another_instance());
        win_set_title("VANTREL II another name");
        EXPECT_TRUE(win_title_another_instance());
        host_guard_release(other);
        win_title_release_guard();
    }
}

TEST(WindowTitle, KeepsTheFirst255Characters) {
    std::string title(300, 't');
    win_set_title(title.c_str());
    EXPECT_EQ(std::strlen(win_get_title()), 255u);
    win_title_release_guard();
}

}  // namespace
