// Named events: pending hits delivered by the interpreter library's update.
#include "script/nevs.h"

#include <gtest/gtest.h>

#include "script/interpreter.h"
#include "script/interpreter_lib.h"
#include "support/debug_capture.h"
#include "support/script_session.h"
#include "writers/script_assembler.h"

namespace {

using namespace sasm;

// Shared by the tests in this process, so a test zeroes it before counting.
int g_callbacks = 0;
void eventCallback() {
    ++g_callbacks;
}

TEST(NamedEvents, PendingHitsRunCallbacksAndClearOneShotEntries) {
    ScriptSession session;
    NamedEvent* once = nevs_test_entry(0);
    ASSERT_NE(once, nullptr);
    once->inUse = 1;
    once->callback = eventCallback;
    // Two hits here plus one on each other entry make four, yet only two callbacks are expected:
    // the busy entry is passed over.
    once->hits = 2;
    NamedEvent* kept = nevs_test_entry(1);
    kept->inUse = 1;
    kept->persistent = 1;
    kept->callback = eventCallback;
    kept->hits = 1;
    NamedEvent* busy = nevs_test_entry(2);
    busy->inUse = 1;
    busy->busy = 1;
    busy->callback = eventCallback;
    busy->hits = 1;
    g_callbacks = 0;
    // The entries already hold hits, but the update looks at them only once the separate pending
    // count is nonzero.
    interpreterLibUpdate();  // nothing pending: nothing happens
    EXPECT_EQ(g_callbacks, 0);
    nevs_test_set_pending(3);
    DebugCapture capture;
    programListRunTick();
    EXPECT_TRUE(capture.contains("nevs_update(): we have anyhits = 3\n"));
    EXPECT_EQ(g_callbacks, 2);
    EXPECT_EQ(once->inUse, 0);  // not persistent: cleared
    EXPECT_EQ(kept->inUse, 1);
    EXPECT_EQ(kept->hits, 0);
}

TEST(NamedEvents, AHitRunsAProgramProcedure) {
    ScriptSession session;
    Assembler a;
    // Pushing 0 right after SetGlobalsBase creates global 0; the endless loop then keeps the
    // program from finishing before the event arrives.
    a.label("start").op(SetGlobalsBase).pushInt(0).label("loop").jump("loop");
    a.procedure("none", "mark");
    // The returned procedure index is what the event stores to pick its target.
    const int mark = a.procedure("mark", "mark", 0, kProcCritical);
    a.procBegin("mark").pushInt(7).pushInt(0).op(StoreGlobal).procEnd();
    ScriptProgram* p = session.load("event.int", a.build());
    // Ten steps are enough to reach the loop, so global 0 exists before the procedure writes 7 to
    // it.
    programRun(p, 10);
    NamedEvent* event = nevs_test_entry(5);
    event->inUse = 1;
    event->program = p;
    event->procedure = mark;
    event->hits = 1;
    nevs_test_set_pending(1);
    interpreterLibUpdate();  // critical: runs at once
    EXPECT_EQ(readLong(p->dataStack, 0), 7);
}

TEST(NamedEvents, ReopeningGivesAFreshTable) {
    {
        // The inner scope ends this session before the next one opens.
        ScriptSession session;
        nevs_test_entry(3)->inUse = 1;
    }
    ScriptSession session;
    EXPECT_EQ(nevs_test_entry(3)->inUse, 0);
}

}  // namespace
