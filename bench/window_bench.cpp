// Redrawing the whole screen through the window manager (only uncovered parts
// of each window are copied) against the painter's way of copying every window
// whole from the bottom up, with the same twelve overlapping windows.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/ui/button.h"
#include "platform/video/video.h"
#include "platform/ui/window_manager.h"
#include "support/window_session.h"

namespace {

// Holds what one benchmark run needs. The ids stand in the order the windows were added, which the
// painter's loop uses as its bottom-to-top order.
struct Scene {
    std::unique_ptr<WindowSession> session;
    std::vector<int32_t> ids;
    // One byte per pixel of a 40 by 20 button, 800 in all; the size must match the width and
    // height given to win_add_button.
    std::vector<uint8_t> image = std::vector<uint8_t>(40 * 20, 77);
};

std::unique_ptr<Scene> make_scene() {
    // The last argument 0 keeps a driver already set in the environment. Both must be set before
    // the session starts.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    auto scene = std::make_unique<Scene>();
    scene->session = std::make_unique<WindowSession>();
    if (!scene->session->ok()) return nullptr;
    scene->ids.push_back(win_add(0, 0, 640, 480, 3, 0));
    for (int i = 0; i < 11; ++i) {
        // Each window starts 45 right of and 30 below the one before, so neighbours of 200 by 150
        // overlap by 155 by 120.
        int32_t id = win_add(20 + i * 45, 15 + i * 30, 200, 150, 10 + i, 0);
        for (int b = 0; b < 4; ++b) {
            win_add_button(id, 10, 10 + b * 30, 40, 20, -1, -1, 1, 2, scene->image.data(), nullptr,
                           nullptr, 0);
        }
        scene->ids.push_back(id);
    }
    return scene;
}

void BM_WindowRefreshScreen(benchmark::State& state) {
    auto scene = make_scene();
    if (!scene) {
        state.SkipWithError("window system did not start");
        return;
    }
    Rect all{0, 0, 639, 479};
    for (auto _ : state) win_refresh_screen_rect(&all);
}
BENCHMARK(BM_WindowRefreshScreen);

void BM_PaintEveryWindowWhole(benchmark::State& state) {
    auto scene = make_scene();
    if (!scene) {
        state.SkipWithError("window system did not start");
        return;
    }
    VideoBlitProc blit = video_screen_procs().window_blit;
    for (auto _ : state) {
        for (int32_t id : scene->ids) {
            Rect r;
            win_get_rect(id, &r);
            // Rect corners are inclusive, hence the + 1: x0 = 20 and x1 = 219 give a width of 200.
            blit(win_get_buf(id), win_get_width(id), win_get_height(id), 0, 0, r.x1 - r.x0 + 1,
                 r.y1 - r.y0 + 1, r.x0, r.y0);
        }
    }
}
BENCHMARK(BM_PaintEveryWindowWhole);

}  // namespace
