/*
 * Brings the program up and passes the host's window events on to it. platform_main and WinMain
 * differ only in how they build the arguments and turn the result into a status; both go through
 * run_entry, which takes the guard, starts the host, builds the vector and calls main_run. Window
 * events travel from host_window_event to platform_window_proc, which keeps the active flag and
 * calls the functions stored in g_hooks. The entry guard is still held when main_run begins and is
 * given up through platform_close_entry_guard.
 */
#include "platform/app/entry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/memory/debug.h"
#include "platform/host/host_input.h"
#include "platform/host/host_process.h"

namespace {

constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 2;
// The last column and row of a 640 by 480 screen, since the redraw rectangle includes its edges.
constexpr int kScreenRight = 639;
constexpr int kScreenBottom = 479;

bool g_app_active = false;
HostGuard* g_entry_guard = nullptr;
HostGuard* g_autorun_guard = nullptr;
// Keeps the exit handler from being registered twice if the entry runs again.
bool g_exit_registered = false;
// The hooks start out null, and events can arrive before they are set, so each one is tested
// before its call.
PlatformWindowHooks g_hooks{};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Calls visit(start, length) for every blank- or tab-separated word.
template <typename Visit>
int for_each_word(const char* text, Visit visit) {
    int count = 0;
    const char* p = text;
    // The third argument of visit is the word's index: " a  b" visits a with 0 and b with 1, then
    // returns 2. Quotes have no special meaning, so a quoted phrase is split at its blanks.
    while (*p != '\0') {
        while (is_blank(*p)) ++p;
        // Without this test, blanks at the end would count as an empty last word.
        if (*p == '\0') break;
        const char* start = p;
        while (*p != '\0' && !is_blank(*p)) ++p;
        visit(start, static_cast<size_t>(p - start), count);
        ++count;
    }
    return count;
}

// The length is needed because a word inside a command line has no terminator of its own. The copy
// comes from malloc, to match the free in cmdline_free.
char* copy_text(const char* text, size_t length) {
    auto* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

// Allocates argc null pointers and puts the program's path first.
bool start_vector(CommandLineArgs* args, int32_t argc) {
    // Zeroed pointers let cmdline_free run on a vector that is only partly filled. There is no
    // null entry after the last argument, so readers must go by argc. Anything args held before is
    // overwritten, not freed.
    args->argv = static_cast<char**>(std::calloc(static_cast<size_t>(argc), sizeof(char*)));
    if (args->argv == nullptr) return false;
    // Set before the steps that can still fail, so the callers' cmdline_free covers every element.
    args->argc = argc;
    std::string path = host_executable_path();
    if (path.empty()) return false;
    args->argv[0] = copy_text(path.c_str(), path.size());
    return args->argv[0] != nullptr;
}

void default_quit() { std::exit(0); }

// A second copy stops: the user learns why.
void say_already_running() { std::fprintf(stderr, "vantrel2: already running\n"); }

}  // namespace

void cmdline_init(CommandLineArgs* args) {
    if (args == nullptr) return;
    args->argc = 0;
    args->argv = nullptr;
}

bool cmdline_split(CommandLineArgs* args, const char* command_line) {
    if (args == nullptr) return false;
    if (command_line == nullptr) command_line = "";
    // The first pass only counts, so that the vector can be allocated at its full size; the second
    // copies. "-a  -b" counts 2 and makes argc 3, with "-a" at index 1.
    int words = for_each_word(command_line, [](const char*, size_t, int) {});
    if (!start_vector(args, words + 1)) {
        cmdline_free(args);
        return false;
    }
    bool ok = true;
    for_each_word(command_line, [&](const char* start, size_t length, int index) {
        args->argv[index + 1] = copy_text(start, length);
        // The walk cannot be stopped from inside visit, so a failed copy is only noted and the
        // vector is freed afterwards.
        if (args->argv[index + 1] == nullptr) ok = false;
    });
    if (!ok) cmdline_free(args);
    return ok;
}

bool cmdline_from_argv(CommandLineArgs* args, int argc, const char* const* argv) {
    if (args == nullptr) return false;
    // An empty argument vector still yields one element, the program's path.
    int32_t count = argc < 1 ? 1 : argc;
    if (!start_vector(args, count)) {
        cmdline_free(args);
        return false;
    }
    // Starts at 1 because start_vector has already put the host's executable path in place of the
    // process's own argv[0].
    for (int32_t i = 1; i < count; ++i) {
        args->argv[i] = copy_text(argv[i], std::strlen(argv[i]));
        if (args->argv[i] == nullptr) {
            cmdline_free(args);
            return false;
        }
    }
    return true;
}

void cmdline_free(CommandLineArgs* args) {
    if (args == nullptr) return;
    if (args->argv != nullptr) {
        // Elements never filled are null, and free ignores those. The fields are reset below, so a
        // second call does nothing.
        for (int32_t i = 0; i < args->argc; ++i) std::free(args->argv[i]);
        std::free(args->argv);
    }
    args->argv = nullptr;
    args->argc = 0;
}

bool autorun_guard_acquire() {
    HostGuard* guard = nullptr;
    HostGuardResult result = host_guard_acquire("BrisquellGenericAutorunMutex", &guard);
    if (result == HostGuardResult::kHeldElsewhere) {
        say_already_running();
        return false;
    }
    // A guard that could not be checked does not stop the program; only one held elsewhere does.
    if (result == HostGuardResult::kError) {
        debug_printf("autorun_guard_acquire: the guard could not be checked\n");
    }
    // An earlier guard is let go only after the new attempt, so a refused call leaves it as it
    // was.
    host_guard_release(g_autorun_guard);
    g_autorun_guard = guard;
    return true;
}

void autorun_guard_release() {
    host_guard_release(g_autorun_guard);
    g_autorun_guard = nullptr;
}

void version_get_text(char* buffer) {
    // The minor number is padded to two digits, so 2 prints as "02". The limit of 32 includes the
    // terminator.
    std::snprintf(buffer, 32, "VANTREL II %d.%02d", kVersionMajor, kVersionMinor);
}

bool platform_app_active() { return g_app_active; }

void platform_set_app_active(bool active) { g_app_active = active; }

namespace {

// The host's window notifications as the window procedure's messages.
void host_window_event(HostWindowEvent event, int left, int top, int right, int bottom) {
    PlatformWindowMessage message = PlatformWindowMessage::kClose;
    switch (event) {
        case HostWindowEvent::kFocusGained:
            message = PlatformWindowMessage::kActivate;
            break;
        case HostWindowEvent::kFocusLost:
            message = PlatformWindowMessage::kDeactivate;
            break;
        case HostWindowEvent::kExposed:
            message = PlatformWindowMessage::kPaint;
            break;
        case HostWindowEvent::kClose:
            message = PlatformWindowMessage::kClose;
            break;
    }
    // The rectangle is passed along for every event, but only kPaint uses it.
    platform_window_proc(message, left, top, right, bottom);
}

}  // namespace

void platform_set_window_hooks(const PlatformWindowHooks& hooks) {
    // The whole set is replaced, so a field left null removes the hook that was there.
    g_hooks = hooks;
    host_set_window_proc(host_window_event);
}

const PlatformWindowHooks& platform_get_window_hooks() { return g_hooks; }

void platform_window_proc(PlatformWindowMessage message, int left, int top, int right,
                          int bottom) {
    switch (message) {
        case PlatformWindowMessage::kActivate:
            // The flag changes before the hooks run, so a hook that asks platform_app_active gets
            // the new state. The full screen is then redrawn, whatever rectangle came with the
            // event.
            g_app_active = true;
            if (g_hooks.set_input_active != nullptr) g_hooks.set_input_active(1);
            if (g_hooks.refresh_screen_rect != nullptr) {
                g_hooks.refresh_screen_rect(0, 0, kScreenRight, kScreenBottom);
            }
            break;
        case PlatformWindowMessage::kDeactivate:
            g_app_active = false;
            if (g_hooks.set_input_active != nullptr) g_hooks.set_input_active(0);
            break;
        case PlatformWindowMessage::kPaint:
            if (g_hooks.refresh_screen_rect != nullptr) {
                g_hooks.refresh_screen_rect(left, top, right, bottom);
            }
            break;
        // With no quit hook the process ends through std::exit with status 0, which still runs the
        // registered exit handlers.
        case PlatformWindowMessage::kClose:
            (g_hooks.request_quit != nullptr ? g_hooks.request_quit : default_quit)();
            break;
    }
}

void directx_libraries_free() { host_shutdown(); }

namespace {

// The entry's steps around building the argument vector, which build_args does.
// main_run's result, or -1 when the entry refused to start.
template <typename BuildArgs>
int run_entry(BuildArgs build_args) {
    // The guard comes before the host start, so a second copy stops without having started the
    // host.
    HostGuardResult entry = host_guard_acquire("KDW95MUTEX", &g_entry_guard);
    if (entry == HostGuardResult::kHeldElsewhere) {
        say_already_running();
        return -1;
    }
    if (entry == HostGuardResult::kError) {
        std::fprintf(stderr, "vantrel2: the single-instance guard could not be checked\n");
    }

    if (!host_start()) {
        // The reason is copied before the shutdown and printed only after the message box.
        const std::string reason = host_start_failure();
        directx_libraries_free();
        host_message_box(HostMessageBoxKind::kError, "Could not load DirectX",
                         "This program requires Windows 95 with DirectX 3.0a or later or "
                         "Windows NT version 4.0 with Service Pack 3 or greater.");
        if (!reason.empty()) std::fprintf(stderr, "vantrel2: %s\n", reason.c_str());
        platform_close_entry_guard();
        return -1;
    }
    host_set_window_proc(host_window_event);
    if (!g_exit_registered) {
        g_exit_registered = true;
        std::atexit(directx_libraries_free);
    }

    CommandLineArgs args;
    cmdline_init(&args);
    // The vector builders free their own partial work on failure, so only the guard is left to
    // release here. The host is shut down by the exit handler.
    if (!build_args(&args)) {
        platform_close_entry_guard();
        return -1;
    }

    // Set by hand so that main_run finds the program active without waiting for a focus event.
    g_app_active = true;
    // main_run only borrows the vector; its strings are freed as soon as it returns.
    const int result = main_run(args.argc, args.argv);
    cmdline_free(&args);
    return result;
}

}  // namespace

int platform_main(int argc, char** argv) {
    const int result =
        run_entry([&](CommandLineArgs* args) { return cmdline_from_argv(args, argc, argv); });
    // Both a refusal and any nonzero result of main_run become 1.
    return result == 0 ? 0 : 1;
}

int WinMain(void* instance, void* previous_instance, const char* command_line, int show_command) {
    (void)instance;
    (void)previous_instance;
    (void)show_command;
    const int result =
        run_entry([&](CommandLineArgs* args) { return cmdline_split(args, command_line); });
    // The sense is the reverse of platform_main: a main_run result of 0 gives 1 here, and -1 gives
    // 0 whether it came from a refusal or from main_run itself.
    return result == -1 ? 0 : 1;
}

void platform_close_entry_guard() {
    host_guard_release(g_entry_guard);
    // Cleared so that no stale guard is released by a later call.
    g_entry_guard = nullptr;
}
