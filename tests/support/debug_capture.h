// Collects everything handed to the debug sink while it lives.
#pragma once

#include <string>

#include "platform/memory/debug.h"

class DebugCapture {
public:
    DebugCapture();
    ~DebugCapture();
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;

    const std::string& text() const;
    bool contains(const std::string& needle) const { return text().find(needle) != std::string::npos; }
    void clear();

private:
    DebugSink previous_;
};
