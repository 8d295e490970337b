// A running window system for tests: host started headless with the manual
// clock, the sample data set (colour tables and fonts) in a temporary folder,
// the title set and window_start in mode 1 (640 × 480); the cursor shown.
// Mouse helpers move and click through the host's injected events.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "support/temp_folder.h"

class WindowSession {
  public:
    WindowSession();
    ~WindowSession();
    WindowSession(const WindowSession&) = delete;
    WindowSession& operator=(const WindowSession&) = delete;

    bool ok() const { return ok_; }
    const TempFolder& folder() const { return folder_; }

    // Injects the motion to (x, y) and the button changes (0x1 left, 0x2
    // right), advances the clock by step_ms and polls once.
    int32_t poll(int32_t x, int32_t y, int32_t buttons, uint32_t step_ms = 10);

    // The composed screen, read once: look up many pixels in one check
    // through a Shot instead of calling pixel for each (every read copies the
    // whole screen).
    struct Shot {
        std::vector<uint8_t> pixels;
        int32_t width = 0;
        uint8_t at(int32_t x, int32_t y) const {
            return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) +
                          static_cast<size_t>(x)];
        }
    };
    static Shot shot();
    static std::vector<uint8_t> screen();
    // One pixel of the screen (reads the whole screen).
    static uint8_t pixel(int32_t x, int32_t y);

  private:
    TempFolder folder_;
    std::unique_ptr<ScopedCwd> cwd_;
    int32_t buttons_ = 0;
    bool ok_ = false;
};
