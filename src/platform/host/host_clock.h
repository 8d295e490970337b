// Host clock: a 32-bit millisecond tick that wraps like a system tick count.
// Tests can take the clock over and set or advance it by hand.
#pragma once

#include <cstdint>

uint32_t host_ticks();
// Waits the given milliseconds (advances a manual clock instead of sleeping).
void host_delay(uint32_t ms);

// Test seam.
void host_clock_set_manual(bool manual);
bool host_clock_is_manual();
void host_clock_set(uint32_t ticks);
void host_clock_advance(uint32_t ms);
