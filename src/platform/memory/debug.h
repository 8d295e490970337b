// Diagnostics channel: one printf-style call handed to an installable sink.
#pragma once

using DebugSink = int (*)(const char* text);

// Formats into a 260-character buffer and hands the text to the sink.
// Returns -1 without formatting when no sink is installed.
int debug_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Installs (or with nullptr removes) the sink. The game itself installs none;
// development builds and tests do.
void debug_set_sink(DebugSink sink);
DebugSink debug_get_sink();

// A ready-made sink writing to standard error.
int debug_sink_stderr(const char* text);

// Registers debug_close_log with the exit list (called once by win_init).
void debug_register_exit();
// Closes the debug log file when one is open.
void debug_close_log();
