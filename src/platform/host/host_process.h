// Host process services: start-up and shutdown of the host, the program's own
// path, named single-instance guards and message boxes.
#pragma once

#include <cstdint>
#include <string>

// Starts the host's video and event services. False when they cannot start,
// also when the only video SDL finds is one that shows nothing (its offscreen
// or dummy driver) and the user did not choose it with SDL_VIDEODRIVER.
bool host_start();
// Why the last host_start failed (empty after a success), for the user.
const std::string& host_start_failure();
// Shuts down whatever host_start started. Safe to call more than once.
void host_shutdown();
bool host_started();

// Full path of the running program (never truncated); empty on failure.
std::string host_executable_path();

enum class HostGuardResult {
    kAcquired,       // the guard is ours
    kHeldElsewhere,  // another process holds it: a second copy
    kError,          // the guard could not be checked (reported, not a second copy)
};

struct HostGuard;  // opaque

// Takes the named guard (an advisory lock on a lock file in the user's runtime
// folder; the name is sanitised). The lock is released when the process dies.
HostGuardResult host_guard_acquire(const char* name, HostGuard** out_guard);
void host_guard_release(HostGuard* guard);
// The lock file a name maps to (for diagnostics and tests).
std::string host_guard_path(const char* name);

enum class HostMessageBoxKind { kError, kWarning, kInfo };

// Shows a modal message box; on standard error when no display is available.
void host_message_box(HostMessageBoxKind kind, const char* caption, const char* text);

// Test seam: when a capture procedure is set, boxes go to it instead.
using HostMessageBoxCapture = void (*)(HostMessageBoxKind kind, const char* caption,
                                       const char* text);
void host_set_message_box_capture(HostMessageBoxCapture capture);
