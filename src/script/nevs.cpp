/*
 * Delivers posted hits of named events, at most one for each entry in a pass of nevs_update(). The
 * entries live in one allocated table, and g_anyHits tells whether a pass is worth making. Nothing
 * is delivered before nevs_initonce(); nevs_close() frees the table, after which it can be set up
 * again.
 */
#include "script/nevs.h"

#include <cstdlib>
#include <cstring>

#include "platform/memory/debug.h"
#include "platform/memory/memory.h"
#include "script/interpreter.h"

namespace {

NamedEvent* g_events = nullptr;
uint32_t g_anyHits = 0;

bool deliverable(const NamedEvent& event) {
    if (!event.inUse || event.busy || event.hits < 1) return false;
    return (event.program != nullptr && event.procedure != 0) || event.callback != nullptr;
}

}  // namespace

void nevs_initonce() {
    if (g_events != nullptr) return;
    const auto size = static_cast<int32_t>(sizeof(NamedEvent) * kNamedEventCount);
    g_events = static_cast<NamedEvent*>(internal_malloc(size));
    if (g_events == nullptr) {
        debug_printf("nevs_initonce(): out of memory");
        std::exit(99);
    }
    std::memset(g_events, 0, static_cast<size_t>(size));
    g_anyHits = 0;
}

void nevs_close() {
    if (g_events == nullptr) return;
    mem_free(g_events);
    g_events = nullptr;
    g_anyHits = 0;
}

void nevs_update() {
    if (g_anyHits == 0 || g_events == nullptr) return;
    debug_printf("nevs_update(): we have anyhits = %u\n", g_anyHits);
    // Cleared before the walk because the loop adds up the hits that remain: an entry with 3 runs
    // once and leaves 2 for later updates.
    g_anyHits = 0;
    for (int i = 0; i < kNamedEventCount; ++i) {
        NamedEvent& event = g_events[i];
        if (!deliverable(event)) continue;
        // deliverable() refuses busy entries, so an update started from inside the callback cannot
        // run this one again.
        event.busy = 1;
        event.hits -= 1;
        g_anyHits += static_cast<uint32_t>(event.hits);
        if (event.callback != nullptr) {
            event.callback();
        } else {
            programQueueProcedureCall(event.program, event.procedure);
        }
        event.busy = 0;
        if (!event.persistent) std::memset(&event, 0, sizeof(event));
    }
}

NamedEvent* nevs_test_entry(int index) {
    if (g_events == nullptr || index < 0 || index >= kNamedEventCount) return nullptr;
    return &g_events[index];
}

void nevs_test_set_pending(uint32_t count) {
    g_anyHits = count;
}
