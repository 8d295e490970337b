/*
 * Turns printf-style calls into text for a single process-wide sink, and stays silent while none
 * is installed.
 */
#include "platform/memory/debug.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kDebugBufferSize = 260;

DebugSink g_sink = nullptr;
FILE* g_log_file = nullptr;
bool g_exit_registered = false;

}  // namespace

int debug_printf(const char* format, ...) {
    // This test precedes the formatting, so calls cost little when nobody listens.
    if (g_sink == nullptr) return -1;
    char buffer[kDebugBufferSize];
    va_list args;
    va_start(args, format);
    // vsnprintf never writes past the buffer; longer texts are cut.
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return g_sink(buffer);
}

void debug_set_sink(DebugSink sink) { g_sink = sink; }

DebugSink debug_get_sink() { return g_sink; }

int debug_sink_stderr(const char* text) {
    std::fputs(text, stderr);
    return 0;
}

void debug_register_exit() {
    if (g_exit_registered) return;
    // Set so that later calls do not add the handler to the exit list again.
    g_exit_registered = true;
    std::atexit(debug_close_log);
}

void debug_close_log() {
    if (g_log_file == nullptr) return;
    std::fclose(g_log_file);
    g_log_file = nullptr;
}
