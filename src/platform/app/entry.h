// Program entry: single-instance guards, the argument vector, the
// application-active flag, the window procedure and the version text.
#pragma once

#include <cstdint>

struct CommandLineArgs {
    int32_t argc;
    char** argv;
};

// What the program provides: its main procedure, run by the entry with the
// argument vector (the game defines it).
int main_run(int argc, char** argv);

// The program's entry (main calls it and returns its result): the process's
// exit status, 0 after main_run returned 0 (a normal run), 1 when main_run
// refused and on every refusal of the entry. A second copy says so on
// standard error ("vantrel2: already running"); a host that cannot start
// shows its box and gives the reason on standard error.
int platform_main(int argc, char** argv);
// The same entry given the command line as one text, split at blanks and tabs:
// 1 after main_run returned, 0 on every refusal. The instance handles and the
// show command are not used.
int WinMain(void* instance, void* previous_instance, const char* command_line, int show_command);

// Releases the host's device back-ends (registered with the exit list).
void directx_libraries_free();

void cmdline_init(CommandLineArgs* args);
// Splits a command-line text at blanks and tabs; the program's full path comes first.
bool cmdline_split(CommandLineArgs* args, const char* command_line);
// Builds the vector from the process's own argument vector: the program's
// full path first, then argv[1..].
bool cmdline_from_argv(CommandLineArgs* args, int argc, const char* const* argv);
void cmdline_free(CommandLineArgs* args);

// False (saying "vantrel2: already running" on standard error) while another
// process holds the guard.
bool autorun_guard_acquire();
void autorun_guard_release();

// Formats "VANTREL II 1.02" into buffer (at least 32 bytes).
void version_get_text(char* buffer);

// Application-active flag: false until just before main_run, then follows focus.
bool platform_app_active();
void platform_set_app_active(bool active);

// What the host reports about the window.
enum class PlatformWindowMessage {
    kActivate,    // the window gained focus
    kDeactivate,  // the window lost focus
    kPaint,       // an area needs redrawing (inclusive rectangle)
    kClose,       // the window's close button
};

// Procedures of later modules that the window procedure reaches: focus changes
// go to the input module, redraws to the window manager, close to the game.
struct PlatformWindowHooks {
    void (*set_input_active)(int active);
    void (*refresh_screen_rect)(int left, int top, int right, int bottom);
    void (*request_quit)();
};
// Also registers the window procedure with the host, so the host's window
// notifications reach it.
void platform_set_window_hooks(const PlatformWindowHooks& hooks);
// The hooks now set: change one field and set them again to keep the others.
const PlatformWindowHooks& platform_get_window_hooks();

void platform_window_proc(PlatformWindowMessage message, int left, int top, int right,
                          int bottom);

// Releases the entry guard (the window-system start does this once the title
// guard has taken over).
void platform_close_entry_guard();
