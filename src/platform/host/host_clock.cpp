#include "platform/host/host_clock.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/host/host_display.h"

namespace {

std::atomic<bool> g_manual{false};
std::atomic<uint32_t> g_manual_ticks{0};

uint32_t real_ticks() {
    using namespace std::chrono;
    auto now = steady_clock::now().time_since_epoch();
    // Truncation to 32 bits gives the tick count's wrap-around.
    return static_cast<uint32_t>(duration_cast<milliseconds>(now).count());
}

}  // namespace

uint32_t host_ticks() { return g_manual ? g_manual_ticks.load() : real_ticks(); }

void host_delay(uint32_t ms) {
    // A wait is a moment to show what was drawn before it.
    host_display_present();
    if (g_manual) {
        g_manual_ticks += ms;
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void host_clock_set_manual(bool manual) {
    if (manual && !g_manual) g_manual_ticks = real_ticks();
    g_manual = manual;
}

bool host_clock_is_manual() { return g_manual; }

void host_clock_set(uint32_t ticks) { g_manual_ticks = ticks; }

void host_clock_advance(uint32_t ms) { g_manual_ticks += ms; }
