// Interpreter library: delete hooks; the script dialogue library.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "platform/memory/memory.h"
#include "script/dialog.h"
#include "script/interpreter.h"
#include "script/interpreter_lib.h"
#include "support/debug_capture.h"
#include "writers/script_assembler.h"
#include "support/script_session.h"

namespace {

using namespace sasm;

// Keyed by program pointer, because countDelete receives nothing else to tell programs apart. The
// map outlives a test, so it is cleared before the hook is added. The pointers serve only as keys
// and are never followed, so they can still be looked up after programFreeAll.
std::map<const ScriptProgram*, int> g_deleted;
void countDelete(ScriptProgram* program) {
    ++g_deleted[program];
}

TEST(InterpreterLib, EveryProgramMeetsEachHookOnce) {
    g_deleted.clear();
    ScriptSession session;
    interpreterLibAddDeleteHook(countDelete);
    Assembler exits;
    exits.label("start").op(Exit);
    ScriptProgram* a = session.load("exits.int", exits.build());
    ScriptProgram* b = session.load("stays.int", Assembler().label("start").op(Stop).build());
    programRun(a, -1);
    // Running Exit already calls the hook inside programRun, before the run list drops the
    // program.
    EXPECT_EQ(g_deleted[a], 1);
    programListRunTick();  // a leaves the run list: no second call
    EXPECT_EQ(g_deleted[a], 1);
    programFreeAll();
    // b only stopped and never exited, so its single call comes from programFreeAll.
    EXPECT_EQ(g_deleted[b], 1);
    // Reading through operator[] inserts missing keys, but only for a and b, so a size of 2 proves
    // that the hook saw no other pointer.
    EXPECT_EQ(g_deleted.size(), 2u);
}

TEST(DialogLib, ColoursWindowsTitleAndPop) {
    DialogLibState* state = dialogLibTestState();
    EXPECT_EQ(dialogLibPop(), 0);  // empty stack
    EXPECT_EQ(state->top, -1);
    dialogLibSetTitle("Title");
    // A pop on the empty stack leaves the title alone, while popping a real entry clears it, as
    // the next test shows.
    EXPECT_EQ(dialogLibPop(), 0);
    ASSERT_NE(state->title, nullptr);
    EXPECT_STREQ(state->title, "Title");
    dialogLibSetTitle(nullptr);
    EXPECT_EQ(state->title, nullptr);
    EXPECT_EQ(dialogLibSetReplyColor(0.3f, 0.3f, 0.3f), 0);
    // Each channel is scaled to 0..31 and truncated: 0.3 * 31 = 9.3 gives 9, 0.2 * 31 = 6.2 gives
    // 6, and 1.0 gives 31.
    EXPECT_EQ(state->replyColor[0], 9);
    EXPECT_EQ(state->replyColor[2], 9);
    EXPECT_EQ(state->replyColorSet, 1);
    dialogLibSetOptionColor(0.2f, 0.2f, 1.0f);
    EXPECT_EQ(state->optionColor[0], 6);
    EXPECT_EQ(state->optionColor[2], 31);
    dialogLibSetReplyWindow(135, 225, 379, 58, 0);
    EXPECT_EQ(state->replyWindow[2], 379);
    dialogLibSetOptionWindow(127, 335, 393, 117, 1);
    EXPECT_EQ(state->optionWindow[4], 1);
    dialogLibSetDrawCallbacks(nullptr, nullptr);
    state->buffers[0] = MEM_MALLOC_OR_EXIT(16);
    dialogLibFreeBuffers();
    EXPECT_EQ(state->buffers[0], nullptr);
    // The slots are null by now, so a second call has to cope with empty slots.
    dialogLibFreeBuffers();
}

TEST(DialogLib, PopFreesTheTopDialogue) {
    DialogLibState* state = dialogLibTestState();
    DialogueLibEntry& entry = state->stack[0];
    entry.replyCount = 1;
    entry.savedValue = 12;
    entry.replies = static_cast<DialogueLibReply*>(MEM_CALLOC_OR_EXIT(1, sizeof(DialogueLibReply)));
    DialogueLibReply& reply = entry.replies[0];
    reply.blocks[0] = MEM_MALLOC_OR_EXIT(4);
    reply.optionCount = 2;
    reply.options =
        static_cast<DialogueLibOption*>(MEM_CALLOC_OR_EXIT(2, sizeof(DialogueLibOption)));
    reply.options[0].block = MEM_MALLOC_OR_EXIT(4);
    reply.options[1].block = MEM_MALLOC_OR_EXIT(4);
    reply.options[1].kind = 2;
    reply.options[1].second = MEM_MALLOC_OR_EXIT(4);
    // top is an index, not a count: 0 means one entry and -1 means none.
    state->top = 0;
    state->showing = 1;
    dialogLibPop();  // deferred while showing
    EXPECT_EQ(state->popPending, 1);
    EXPECT_EQ(state->top, 0);
    // Both fields are reset by hand so that the next pop acts at once instead of being deferred
    // again.
    state->showing = 0;
    state->popPending = 0;
    dialogLibSetTitle("t");
    dialogLibPop();
    EXPECT_EQ(state->top, -1);
    // The entry's savedValue of 12 is put back as the current value when the entry goes.
    EXPECT_EQ(state->currentValue, 12);
    EXPECT_EQ(state->title, nullptr);
}

}  // namespace
