/*
 * Gathers debug output in one string shared by all captures: a new capture empties it and takes
 * over the sink, and its destructor puts the previous sink back.
 */
#include "support/debug_capture.h"

namespace {

std::string g_captured;

int capture_sink(const char* text) {
    g_captured += text;
    return 0;
}

}  // namespace

DebugCapture::DebugCapture() : previous_(debug_get_sink()) {
    g_captured.clear();
    debug_set_sink(capture_sink);
}

DebugCapture::~DebugCapture() { debug_set_sink(previous_); }

const std::string& DebugCapture::text() const { return g_captured; }

void DebugCapture::clear() { g_captured.clear(); }
