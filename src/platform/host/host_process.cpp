/*
 * Starts and stops SDL for the process, finds the executable's path, holds named locks between
 * processes and shows message boxes. Starting and stopping are paired through one flag, so
 * repeated calls do nothing. The locks rest on flock and a file in a per-user folder, and work
 * whether or not SDL is started.
 */
#include "platform/host/host_process.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/memory/debug.h"
#include "platform/host/host_display.h"
#include "platform/host/host_input.h"

// Owns the descriptor that carries the lock; the lock lasts until host_guard_release or the end of
// the process.
struct HostGuard {
    int fd;
    std::string path;
};

namespace {

constexpr const char* kNoDisplay =
    "no display: set DISPLAY, or SDL_VIDEODRIVER=dummy for a headless run";

bool g_started = false;
std::string g_failure;
HostMessageBoxCapture g_box_capture = nullptr;

// Makes the name usable as one file name: "my game/1" becomes "my_game_1" and ".x" becomes "_.x".
std::string sanitise_guard_name(const char* name) {
    std::string out;
    for (const char* p = name; *p != '\0'; ++p) {
        char c = *p;
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '_' || c == '.';
        out.push_back(plain ? c : '_');
    }
    if (out.empty() || out[0] == '.') out.insert(out.begin(), '_');
    // With the prefix and the suffix added, the file name stays below the usual limit of 255
    // bytes.
    if (out.size() > 200) out.resize(200);
    return out;
}

std::string runtime_folder() {
    // Tests give each process a folder of its own.
    const char* own = std::getenv("VANTREL2_GUARD_DIR");
    // A relative folder would depend on each process's working directory, and two processes could
    // then lock different files.
    if (own != nullptr && own[0] == '/') return own;
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    if (dir != nullptr && dir[0] == '/') {
        struct stat st {};
        if (::stat(dir, &st) == 0 && S_ISDIR(st.st_mode)) return dir;
    }
    // No per-user runtime folder: a per-user folder under the temporary folder.
    std::string fallback = "/tmp/vantrel2-" + std::to_string(::getuid());
    ::mkdir(fallback.c_str(), 0700);
    return fallback;
}

}  // namespace

bool host_start() {
    if (g_started) return true;
    g_failure.clear();
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
        // Copied at once, because later SDL calls may overwrite SDL's error text.
        g_failure = SDL_GetError();
        debug_printf("host_start: %s\n", g_failure.c_str());
        return false;
    }
    // With no display SDL falls back to drivers that show nothing (the game
    // would run unseen): those only when the user asked for them.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    if (driver != nullptr && (chosen == nullptr || chosen[0] == '\0') &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        // Undoes the initialisation, since host_shutdown does nothing while g_started is false.
        SDL_Quit();
        g_failure = kNoDisplay;
        debug_printf("host_start: %s\n", g_failure.c_str());
        return false;
    }
    SDL_ShowCursor(SDL_DISABLE);
    SDL_DisableScreenSaver();
    g_started = true;
    return true;
}

// Input goes first, because giving back a captured pointer needs the window and a running SDL.
void host_shutdown() {
    if (!g_started) return;
    host_input_reset();
    host_display_shutdown();
    SDL_Quit();
    g_started = false;
}

bool host_started() { return g_started; }

const std::string& host_start_failure() { return g_failure; }

std::string host_executable_path() {
    std::vector<char> buffer(256);
    for (;;) {
        ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return {};
        // readlink cuts a long path silently and adds no terminator, so a completely filled buffer
        // counts as possibly cut. The size doubles from 256 up to 1 MiB, after which the result is
        // empty.
        if (static_cast<size_t>(length) < buffer.size()) return std::string(buffer.data(), length);
        if (buffer.size() >= (1u << 20)) return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::string host_guard_path(const char* name) {
    return runtime_folder() + "/vantrel2-" + sanitise_guard_name(name) + ".lock";
}

// Never blocks. The system drops the lock when the process dies, so a file left behind does not
// keep others out. A second acquire of the same name within this process is refused too, as it
// opens the file anew.
HostGuardResult host_guard_acquire(const char* name, HostGuard** out_guard) {
    *out_guard = nullptr;
    std::string path = host_guard_path(name);
    // O_CLOEXEC keeps a program started by this one from inheriting the descriptor and with it the
    // lock.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        debug_printf("host_guard_acquire: cannot open %s: %s\n", path.c_str(), std::strerror(errno));
        return HostGuardResult::kError;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, because close may change errno.
        int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) return HostGuardResult::kHeldElsewhere;
        debug_printf("host_guard_acquire: cannot lock %s: %s\n", path.c_str(), std::strerror(error));
        return HostGuardResult::kError;
    }
    *out_guard = new HostGuard{fd, path};
    return HostGuardResult::kAcquired;
}

void host_guard_release(HostGuard* guard) {
    if (guard == nullptr) return;
    // The file stays: removing it would race with a process that has it open.
    ::flock(guard->fd, LOCK_UN);
    ::close(guard->fd);
    delete guard;
}

void host_message_box(HostMessageBoxKind kind, const char* caption, const char* text) {
    if (g_box_capture != nullptr) {
        g_box_capture(kind, caption, text);
        return;
    }
    Uint32 flags = kind == HostMessageBoxKind::kError     ? SDL_MESSAGEBOX_ERROR
                   : kind == HostMessageBoxKind::kWarning ? SDL_MESSAGEBOX_WARNING
                                                          : SDL_MESSAGEBOX_INFORMATION;
    const char* driver = SDL_GetCurrentVideoDriver();
    bool has_display = driver != nullptr && std::strcmp(driver, "dummy") != 0 &&
                       std::strcmp(driver, "offscreen") != 0;
    // A box that cannot be shown falls through to stderr, so the text is not lost.
    if (has_display && SDL_ShowSimpleMessageBox(flags, caption, text, nullptr) == 0) return;
    std::fprintf(stderr, "%s: %s\n", caption, text);
}

void host_set_message_box_capture(HostMessageBoxCapture capture) { g_box_capture = capture; }
