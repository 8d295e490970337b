// Named events: a table of 40 entries that run a program procedure or a
// callback when hits are posted for them.
#pragma once

#include <cstdint>

struct ScriptProgram;

using NamedEventCallback = void (*)();

constexpr int kNamedEventCount = 40;

struct NamedEvent {
    int32_t inUse;
    char name[32];
    ScriptProgram* program;
    int32_t procedure;
    int32_t persistent;
    int32_t hits;
    int32_t busy;
    NamedEventCallback callback;
};

void nevs_initonce();
void nevs_close();
void nevs_update();

// Test seam: the entry at index (null without a table) and the pending count.
NamedEvent* nevs_test_entry(int index);
void nevs_test_set_pending(uint32_t count);
