// Program execution: budgets, critical sections, waits, errors, engine calls,
// child programs, imported procedures, the run tick and freeing during runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/host_clock.h"
#include "script/export.h"
#include "script/interpreter.h"
#include "script/interpreter_lib.h"
#include "support/debug_capture.h"
#include "writers/script_assembler.h"
#include "support/script_session.h"

namespace {

using namespace sasm;

// Builds small bytecode programs with the assembler, loads them into a script session and checks
// the state they leave: program counter, flags, both stacks, run list and debug output. Tests
// drive a program directly with programRun and a step budget, through programCallProcedure or
// programQueueProcedureCall, or through programListRunTick, and move the host clock by hand where
// a wait matters. Step counts include the literal and the jump of the start-up code, and stack
// depths are in bytes, 6 to a cell. Exports exist once the exporting program has run, so that
// program runs before an import is called.
constexpr uint16_t kDeadFlags = kProgramExited | kProgramError;

// Global cell i of a program (globals base 0 in these programs).
int32_t global(const ScriptProgram* p, int i) {
    // A cell holds its four value bytes first, high byte first, and its two tag bytes after them.
    // The tag is not looked at, so the result has meaning for integer globals only; with base 0,
    // global 1 is read from bytes 6 to 9.
    const uint8_t* c = p->dataStack + p->globalsBase + 6 * i;
    return static_cast<int32_t>((static_cast<uint32_t>(c[0]) << 24) | (c[1] << 16) | (c[2] << 8) |
                                c[3]);
}

// start: globals base 0, n globals of value 0, then the given tail.
Assembler withGlobals(int n) {
    // The base is set while the data stack is still empty, which makes it 0 and turns the first
    // literal into global 0. These are counted steps: a program from here has used 2 start-up
    // steps, 1 for the base and n for the globals before the tail begins, and the budgets below
    // rely on that sum.
    Assembler a;
    a.label("start").op(SetGlobalsBase);
    for (int i = 0; i < n; ++i) a.pushInt(0);
    return a;
}

TEST(ScriptRun, BudgetCountsSteps) {
    ScriptSession session;
    Assembler a;
    a.label("start");
    for (int i = 0; i < 20; ++i) a.pushInt(i);
    a.op(Stop);
    ScriptProgram* p = session.load("steps.int", a.build());
    ASSERT_NE(p, nullptr);
    // A budget of 0 takes no step, a positive one counts opcodes, and -1 runs on until the program
    // stops. After 2 + 3 steps three literals are on the stack, 3 * 6 = 18 bytes; the unlimited
    // run brings it to 20 * 6 = 120.
    programRun(p, 0);
    EXPECT_EQ(p->pc, 0);
    programRun(p, 2);  // literal and jump of the start-up code
    programRun(p, 3);
    EXPECT_EQ(p->dataStackDepth, 18);
    programRun(p, -1);
    EXPECT_EQ(p->dataStackDepth, 120);
    EXPECT_NE(p->flags & kProgramStopped, 0);
}

TEST(ScriptRun, CriticalSectionRunsToItsEndThenTheBudget) {
    ScriptSession session;
    Assembler a;
    a.label("start").op(CriticalOn);
    for (int i = 0; i < 10; ++i) a.pushInt(i);
    a.op(CriticalOff);
    for (int i = 0; i < 10; ++i) a.pushInt(100 + i);
    a.op(Stop);
    ScriptProgram* p = session.load("critical.int", a.build());
    // The budget is used up by the opcode that opens the section, yet the ten literals and the
    // closing opcode still run, so the depth is 60 and not 0. The next budget of 2 counts normally
    // again and adds two literals, 60 + 12 = 72.
    programRun(p, 3);  // literal, jump, critical on: then the section runs whole
    EXPECT_EQ(p->dataStackDepth, 60);
    EXPECT_EQ(p->flags & kProgramCritical, 0);
    programRun(p, 2);
    EXPECT_EQ(p->dataStackDepth, 72);
    // A program in a critical section runs at least 3 steps on budget 0:
    // the section, then 3 counted steps.
    Assembler b;
    b.label("start").op(CriticalOff).pushInt(1).pushInt(2).pushInt(3).pushInt(4).op(Stop);
    ScriptProgram* q = session.load("critical0.int", b.build());
    // Setting the flag from outside makes the start-up literal and jump part of the section too,
    // which ends at the program's first own opcode. The three steps after it push 1, 2 and 3,
    // giving 18 bytes, and the 4 is left unrun.
    q->flags |= kProgramCritical;
    programRun(q, 0);
    EXPECT_EQ(q->dataStackDepth, 18);
}

// One failing program with the message it must give. The program is a function, so it is assembled
// inside the test that uses it; the text leaves out the common prefix, which the test puts in
// front, and may be just the beginning of the message.
struct ErrorCase {
    const char* name;
    std::vector<uint8_t> (*program)();
    const char* text;
};

// Lets the test framework print a failing parameter by its name; without it the struct would be
// shown as raw bytes.
std::ostream& operator<<(std::ostream& out, const ErrorCase& c) {
    return out << c.name;
}

class ScriptRunErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ScriptRunErrors, StopTheProgramWithTheirText) {
    ScriptSession session;
    DebugCapture capture;
    ScriptProgram* p = session.load("bad.int", GetParam().program());
    ASSERT_NE(p, nullptr);
    // The budget is finite but has to be large enough for the two overflow cases. The data stack
    // loop takes 3 steps a round, so 4998 steps push 1666 cells or 9996 bytes; the return stack
    // loop takes 4 steps and reaches 1249 cells or 7494 bytes.
    programRun(p, 5000);
    EXPECT_EQ(p->flags & kDeadFlags, kDeadFlags);
    EXPECT_TRUE(capture.contains(std::string("\nError during execution: ") + GetParam().text))
        << capture.text();
    EXPECT_TRUE(capture.contains("Current script: bad.int, procedure ")) << capture.text();
    // A stopped program never runs again.
    const int32_t pc = p->pc;
    programRun(p, 10);
    EXPECT_EQ(p->pc, pc);
}

// Type errors print the tag of the offending cell in hex: 9001 for a string literal and a001 for a
// float. The bad opcode message shows the same number three ways, as hex 12, as the character
// itself and as decimal 18. The two large numbers are plain conversions as well: 1 << 20 is
// 1048576.
const ErrorCase kErrors[] = {
    {"bad_opcode", [] { return Assembler().label("start").op(0x0012).build(); },
     "Bad opcode 12 \x12 18."},
    {"undefined_opcode", [] { return Assembler().label("start").op(0x804C).build(); },
     "Undefined opcode 804c."},
    {"past_the_table", [] { return Assembler().label("start").op(0x8156).build(); },
     "Undefined opcode 8156."},
    {"pc_past_the_end", [] { return Assembler().label("start").pushInt(1 << 20).op(Jmp).build(); },
     "Program counter out of range: 1048576"},
    {"pc_negative", [] { return Assembler().label("start").pushInt(-4).op(Jmp).build(); },
     "Program counter out of range: -4"},
    {"literal_cut_by_the_end",
     [] {
         // An integer literal takes 6 bytes, 2 for the opcode and 4 for the value. Cutting 2 bytes
         // leaves the opcode whole and half of its value, so the check has to cover the operand
         // and not just the place where the opcode starts.
         auto bytes = Assembler().label("start").pushInt(7).build();
         bytes.resize(bytes.size() - 2);
         return bytes;
     },
     "Program counter out of range"},
    {"jmp_string", [] { return Assembler().label("start").pushString("x").op(Jmp).build(); },
     "Invalid type given to jmp, 9001"},
    {"call_float", [] { return Assembler().label("start").pushFloat(1).op(Call).build(); },
     "Invalid address given to call"},
    {"call_past_the_table", [] { return Assembler().label("start").pushInt(3).op(Call).build(); },
     "Invalid procedure index 3 given to call"},
    {"timed_call_string_index",
     [] { return Assembler().label("start").pushInt(1).pushString("p").op(TimedCall).build(); },
     "Invalid procedure type given to call"},
    {"timed_call_float_time",
     [] {
         // The table gets a real procedure so that index 0 is valid; the float below it, the time,
         // is then the sole reason for the error. The time is pushed first and the index last.
         Assembler a;
         a.procedure("p", "start");
         return a.label("start").pushFloat(1).pushInt(0).op(TimedCall).build();
     },
     "Invalid time given to call"},
    {"conditional_call_float_address",
     [] {
         Assembler a;
         a.procedure("p", "start");
         return a.label("start").pushFloat(1).pushInt(0).op(ConditionalCall).build();
     },
     "Invalid address given to conditional call"},
    {"cancel_at_count",
     [] {
         // With one procedure in the table the valid index is 0, so 1 equals the count and is the
         // smallest index that must be refused.
         Assembler a;
         a.procedure("p", "start");
         return a.label("start").pushInt(1).op(Cancel).build();
     },
     "Invalid procedure offset given to cancel"},
    {"cancel_string", [] { return Assembler().label("start").pushString("p").op(Cancel).build(); },
     "invalid type given to cancel"},
    {"wait_string", [] { return Assembler().label("start").pushString("p").op(Wait).build(); },
     "Invalid type given to wait\n"},
    {"lookup_missing",
     [] { return Assembler().label("start").pushString("nope").op(LookupStringProc).build(); },
     "Couldn't find string procedure nope\n"},
    {"lookup_int",
     [] { return Assembler().label("start").pushInt(1).op(LookupStringProc).build(); },
     "Wrong type given to lookup_string_proc\n"},
    {"arg_count",
     [] {
         // The first literal is the procedure index and the second the number of arguments passed:
         // 1 given where the table says 2. The message takes the procedure's name from the table
         // entry.
         Assembler a;
         a.procedure("needs_two", "start", 2);
         return a.label("start").pushInt(0).pushInt(1).op(CheckArgCount).build();
     },
     "Wrong number of args to procedure needs_two\n"},
    {"pop_base_float",
     [] { return Assembler().label("start").pushFloat(1).op(ToReturn).op(PopBase).build(); },
     "Invalid type given to pop_base: a001"},
    {"fetch_proc_address_float",
     [] { return Assembler().label("start").pushFloat(0).op(FetchProcAddress).build(); },
     "Invalid type given to fetch_proc_address, a001"},
    {"callstart_int", [] { return Assembler().label("start").pushInt(1).op(Callstart).build(); },
     "Invalid type given to callstart"},
    {"spawn_int", [] { return Assembler().label("start").pushInt(1).op(Spawn).build(); },
     "Invalid type given to spawn"},
    {"fork_int", [] { return Assembler().label("start").pushInt(1).op(Fork).build(); },
     "Invalid type given to fork"},
    {"callstart_missing_file",
     [] { return Assembler().label("start").pushString("none.int").op(Callstart).build(); },
     "Couldn't open none.int for read\n"},
    {"fork_missing_file",
     [] { return Assembler().label("start").pushString("none.int").op(Fork).build(); },
     "Couldn't open none.int for read\n"},
    {"underflow_short", [] { return Assembler().label("start").op(Pop).build(); },
     "\nStack underflow short."},
    {"overflow",
     [] {
         // A round leaves one cell behind, because the address that the jump pushes is consumed by
         // the jump itself.
         Assembler a;
         a.label("start").label("loop").pushInt(1).jump("loop");
         return a.build();
     },
     "pushShortStack: Stack overflow."},
    {"return_stack_overflow",
     [] {
         Assembler a;
         a.label("start").label("loop").pushInt(1).op(ToReturn).jump("loop");
         return a.build();
     },
     "pushShortStack: Stack overflow."},
    {"export_proc_past_the_table",
     [] { return Assembler().label("start").pushInt(0).pushInt(5).op(ExportProc).build(); },
     "Invalid procedure index 5 given to export_proc"},
    {"restore_forged_wait_check",
     [] {
         // The wait check comes from the stack as a plain integer, so a program can put any number
         // there. 0x41414141 is 1094795585 in decimal, and the opcode must report it as an error
         // instead of using it.
         return Assembler()
             .label("start")
             .pushInt(0)
             .pushInt(0x41414141)
             .pushInt(0)
             .op(RestoreContext)
             .build();
     },
     "Invalid wait check 1094795585"},
};
// The framework builds test names from these strings, so a new case needs a name that is unique
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Errors, ScriptRunErrors, ::testing::ValuesIn(kErrors),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScriptRun, ErrorNamesTheProcedureHoldingPc) {
    ScriptSession session;
    Assembler a = withGlobals(0);
    a.procedure("first", "first");
    a.procedure("second", "second");
    a.op(Stop);
    a.procBegin("first").procEnd();
    // The division by zero happens with pc inside the second body. Two procedures are needed here:
    // with just one, a message that named the first table entry regardless of pc would pass too.
    a.procBegin("second").pushInt(1).pushInt(0).op(Div).procEnd();
    DebugCapture capture;
    ScriptProgram* p = session.load("named.int", a.build());
    programRun(p, -1);
    programCallProcedure(p, 1);
    EXPECT_TRUE(capture.contains("Current script: named.int, procedure second")) << capture.text();
    EXPECT_EQ(p->flags & kDeadFlags, kDeadFlags);
}

TEST(ScriptRun, WaitHoldsTheProgramUntilTheClockPassesTheDeadline) {
    ScriptSession session;
    Assembler a = withGlobals(1);
    // StoreGlobal takes the index from the top of the stack and the value from below it, so this
    // stores 1 into global 0. The two stores use different values to show how far the program got.
    a.pushInt(500).op(Wait).pushInt(1).pushInt(0).op(StoreGlobal);
    a.pushInt(0).op(Wait).pushInt(2).pushInt(0).op(StoreGlobal).op(Stop);
    ScriptProgram* p = session.load("wait.int", a.build());
    programRun(p, 100);
    EXPECT_NE(p->flags & kProgramWaiting, 0);
    const int32_t pc = p->pc;
    // At 499 of 500 the program stays on the same pc although it has 100 steps to spend. One tick
    // more and the elapsed time equals the wait, which is enough to end it; the deadline need not
    // be exceeded.
    host_clock_advance(499);
    programRun(p, 100);
    EXPECT_EQ(p->pc, pc);
    EXPECT_EQ(global(p, 0), 0);
    host_clock_advance(1);
    programRun(p, 100);  // the wait of 0 ends at its first check
    EXPECT_EQ(global(p, 0), 2);
}

TEST(ScriptRun, ClockKeepsCountingPastTheTickWrap) {
    ScriptSession session;
    // The tick stands 256 before its 32-bit wrap. Advancing by 600 takes the raw tick to 600 - 256
    // = 344, a smaller number than at the start, yet the wait of 1000 must neither end early nor
    // hang; the next 400 complete it.
    host_clock_set(0xFFFFFF00u);
    const int64_t start = interpreterTimeNow();
    Assembler a = withGlobals(1);
    a.pushInt(1000).op(Wait).pushInt(1).pushInt(0).op(StoreGlobal).op(Stop);
    ScriptProgram* p = session.load("wrap.int", a.build());
    programRun(p, 100);
    host_clock_advance(600);  // the 32-bit tick wraps here
    programRun(p, 100);
    EXPECT_EQ(global(p, 0), 0);
    host_clock_advance(400);
    programRun(p, 100);
    EXPECT_EQ(global(p, 0), 1);
    EXPECT_EQ(interpreterTimeNow() - start, 1000);
}

TEST(ScriptRun, EngineCallRunsTheProcedureAndRestoresTheFlags) {
    ScriptSession session;
    Assembler a = withGlobals(1);
    a.procedure("set", "set");
    a.op(Stop);
    a.procBegin("set").pushInt(42).pushInt(0).op(StoreGlobal).procEnd();
    ScriptProgram* p = session.load("call.int", a.build());
    // This run pushes the global and reaches Stop. A call from the engine works on a stopped
    // program: it runs the procedure to its return inside the call, then puts back the flags and
    // the pc, so the program is stopped at the same place as before.
    programRun(p, -1);
    const uint16_t flags = p->flags;
    const int32_t pc = p->pc;
    EXPECT_NE(flags & kProgramStopped, 0);
    programCallProcedure(p, 0);
    EXPECT_EQ(global(p, 0), 42);
    EXPECT_EQ(p->flags, flags);
    EXPECT_EQ(p->pc, pc);
    // What remains is the cell of the one global; whatever the call put on either stack has to be
    // gone again.
    EXPECT_EQ(p->dataStackDepth, 6);
    EXPECT_EQ(p->returnStackDepth, 0);
}

TEST(ScriptRun, ScriptCallsPassArgumentsAndResults) {
    ScriptSession session;
    Assembler a = withGlobals(1);
    const int sum = a.procedure("sum", "sum", 2);
    // Arguments are pushed from left to right before the call, and the result takes their place:
    // 40 + 2 is left as a single cell, which StoreGlobal then consumes. That is why the depth at
    // the end is 6, the global alone.
    a.pushInt(40).pushInt(2).callProc(sum, 2).pushInt(0).op(StoreGlobal).op(Stop);
    // sum(a, b): a and b are locals 0 and 1.
    a.procBegin("sum").pushInt(0).op(Fetch).pushInt(1).op(Fetch).op(Add).procEndWithResult();
    ScriptProgram* p = session.load("sum.int", a.build());
    programRun(p, -1);
    EXPECT_EQ(p->flags & kProgramError, 0);
    EXPECT_EQ(global(p, 0), 42);
    EXPECT_EQ(p->dataStackDepth, 6);
}

TEST(ScriptRun, ProcedureTableOpcodes) {
    ScriptSession session;
    Assembler a = withGlobals(0);
    a.procedure("zero", "noop");
    a.procedure("imported", "noop", 0, kProcImported);
    a.procedure("timed", "noop");
    a.pushInt(1).op(Call);                  // imported: consumed, nothing else
    // The first 2 is the time and the second the table index. The time is given in seconds and
    // kept as an absolute clock value in milliseconds: 5000 + 2 * 1000 = 7000.
    a.pushInt(2).pushInt(2).op(TimedCall);  // in 2 seconds
    a.pushAddress("noop").pushInt(2).op(ConditionalCall);
    a.op(Stop);
    a.label("noop").op(Stop);
    host_clock_set(5000);
    ScriptProgram* p = session.load("table.int", a.build());
    programRun(p, -1);
    EXPECT_EQ(p->flags & kProgramError, 0);
    EXPECT_EQ(p->dataStackDepth, 0);
    // The procedure table's entries start at byte 46 of the image and are 24 bytes long. Within an
    // entry the flags are at 4, the time at 8 and the condition address at 12. The opcodes write
    // into the image itself, so the test can read the outcome there.
    const uint8_t* entry = p->image + 46 + 24 * 2;
    EXPECT_EQ(readLong(entry, 4), kProcTimed | kProcConditional);
    EXPECT_EQ(readLong(entry, 8), 7000);
    EXPECT_NE(readLong(entry, 12), 0);
    // Cancel clears flags, time and condition.
    Assembler b = withGlobals(0);
    b.procedure("p", "start", 0, kProcCritical);
    // The entry was declared critical, and Cancel removes that mark together with the timed one:
    // the flags word becomes 0 and does not go back to its declared value.
    b.pushInt(1).pushInt(0).op(TimedCall).pushInt(0).op(Cancel).op(Stop);
    ScriptProgram* q = session.load("cancel.int", b.build());
    programRun(q, -1);
    EXPECT_EQ(readLong(q->image + 46, 4), 0);
    EXPECT_EQ(readLong(q->image + 46, 8), 0);
}

TEST(ScriptRun, LookupStringProcNeverFindsIndexZero) {
    ScriptSession session;
    Assembler a = withGlobals(0);
    a.procedure("start", "start");
    a.procedure("Other", "start");
    // The lookup ignores case, so "other" finds "Other" at index 1. The second program asks for a
    // name that stands at index 0 of its table and still gets the error, so a procedure meant to
    // be found by name must not come first.
    a.pushString("other").op(LookupStringProc).op(Stop);
    ScriptProgram* p = session.load("lookup.int", a.build());
    programRun(p, -1);
    EXPECT_EQ(stackValue(p).word, 1);
    Assembler b = withGlobals(0);
    b.procedure("start", "start");
    b.pushString("start").op(LookupStringProc).op(Stop);
    DebugCapture capture;
    ScriptProgram* q = session.load("lookup0.int", b.build());
    programRun(q, -1);
    EXPECT_TRUE(capture.contains("Couldn't find string procedure start"));
}

TEST(ScriptRun, FrameBaseAndBranches) {
    ScriptSession session;
    Assembler a;
    a.label("start");
    for (int i = 0; i < 4; ++i) a.pushInt(i);
    // PushBase takes the count 2 and puts the frame base below that many cells: 30 - 2 * 6 = 18,
    // the offset of the literal 3. The previous base goes to the return stack, which accounts for
    // its 6 bytes.
    a.pushInt(9).pushInt(2).op(PushBase).op(Stop);  // depth 30 before the count
    ScriptProgram* p = session.load("base.int", a.build());
    programRun(p, -1);
    EXPECT_EQ(p->frameBase, 18);
    EXPECT_EQ(p->returnStackDepth, 6);
    p->flags &= static_cast<uint16_t>(~kProgramStopped);
    // Branches: a non-zero condition drops two values, or one with keep.
    Assembler b;
    // The 7 and the 8 stand in the place of branch addresses but are not jumped to, since both
    // conditions are 1. The first branch drops its address and the condition; the keeping one
    // drops just the condition, so 8 stays as the only cell.
    b.label("start").pushInt(7).pushInt(1).op(BranchIfZero).pushInt(8).pushInt(1);
    b.op(BranchIfZeroKeep).op(Stop);
    ScriptProgram* q = session.load("branch.int", b.build());
    programRun(q, -1);
    EXPECT_EQ(q->dataStackDepth, 6);
    EXPECT_EQ(stackValue(q).word, 8);
}

TEST(ScriptRun, QueuedCallRunsInsideTheNormalStepsAndReturns) {
    ScriptSession session;
    Assembler a = withGlobals(1);
    const int mark = a.procedure("mark", "mark");
    a.label("loop").pushInt(1).op(Pop).jump("loop");
    a.procBegin("mark").pushInt(99).pushInt(0).op(StoreGlobal).procEnd();
    ScriptProgram* p = session.load("queued.int", a.build());
    // Of the 20 steps, 4 go to the start-up code, the globals base and the global, and 16 make
    // four rounds of the loop. The call is therefore queued between two rounds, and the loop goes
    // on in what the procedure leaves of the next 40 steps.
    programRun(p, 20);
    programQueueProcedureCall(p, mark);
    programRun(p, 40);
    EXPECT_EQ(global(p, 0), 99);
    EXPECT_EQ(p->flags & kDeadFlags, 0);
    EXPECT_EQ(p->returnStackDepth, 0);
    // The loop may be halfway through a round when the budget ends, so the exact depth is left
    // open. It must be a whole number of cells, though: a return that dropped only a tag or only a
    // value would break this.
    EXPECT_EQ(p->dataStackDepth % 6, 0);
}

TEST(ScriptRun, ChildExitReleasesItsParentInTheRunTick) {
    ScriptSession session;
    Assembler child;
    child.label("start").op(Exit);
    session.addFile("child.int", child.build());
    Assembler parent = withGlobals(1);
    parent.pushString("child.int").op(Callstart).pushInt(1).pushInt(0).op(StoreGlobal).op(Stop);
    ScriptProgram* p = session.load("parent.int", parent.build());
    programRun(p, -1);
    ASSERT_NE(p->child, nullptr);
    EXPECT_NE(p->flags & kProgramBlocked, 0);
    // New programs are put at the front of the run list, so the child stands before its parent and
    // has left by the time the walk reaches the parent. One tick is then enough for both, and the
    // ten steps cover the parent's store and stop.
    programListRunTick();  // the child leaves; the parent runs later in the list
    EXPECT_EQ(global(p, 0), 1);
    EXPECT_EQ(p->child, nullptr);
    EXPECT_EQ(runListHead()->program, p);
    EXPECT_EQ(runListHead()->next, nullptr);
}

TEST(ScriptRun, SecondCallstartIsRefused) {
    ScriptSession session;
    Assembler child;
    child.label("start").op(Stop);
    session.addFile("child.int", child.build());
    Assembler parent;
    parent.label("start").pushString("child.int").op(Callstart).op(Stop);
    DebugCapture capture;
    ScriptProgram* p = session.load("parent.int", parent.build());
    programRun(p, -1);
    p->flags &= static_cast<uint16_t>(~kProgramBlocked);
    // The call opcode takes 2 bytes and the literal before it 6, so going back 8 repeats both. The
    // blocked flag has to be cleared first or the program would not run; the child link is left in
    // place and is what makes the second start fail.
    p->pc -= 8;  // back to the name literal
    programRun(p, -1);
    EXPECT_TRUE(capture.contains("Error, already have a child process\n"));
}

TEST(ScriptRun, SpawnForkExecAndDetach) {
    ScriptSession session;
    Assembler detacher;
    // The wait keeps the child from detaching during its own start; it detaches in the tick after
    // the clock has moved by 100, when the spawner already holds it as its child.
    detacher.label("start").pushInt(100).op(Wait).op(Detach).op(Stop);
    session.addFile("detach.int", detacher.build());
    Assembler idle;
    idle.label("start").op(Stop);
    session.addFile("idle.int", idle.build());
    Assembler spawner;
    spawner.label("start").pushString("detach.int").op(Spawn).op(Stop);
    ScriptProgram* s = session.load("spawner.int", spawner.build());
    programRun(s, -1);
    EXPECT_NE(s->flags & kProgramHalted, 0);
    ASSERT_NE(s->child, nullptr);
    host_clock_advance(100);
    programListRunTick();  // the child detaches; the spawner runs on to its stop
    EXPECT_EQ(s->flags & kProgramHalted, 0);
    EXPECT_EQ(s->child, nullptr);
    EXPECT_NE(s->flags & kProgramStopped, 0);
    Assembler forker;
    forker.label("start").pushString("idle.int").op(Fork).op(Stop);
    ScriptProgram* f = session.load("forker.int", forker.build());
    f->userWord = 77;
    programRun(f, -1);
    ASSERT_NE(runListHead(), nullptr);
    // The forked program stands at the head of the run list, being the newest. It has no parent,
    // so the forker is not held by it, but it does take over the forker's user word.
    ScriptProgram* forked = runListHead()->program;
    EXPECT_STREQ(forked->name, "idle.int");
    EXPECT_EQ(forked->parent, nullptr);
    EXPECT_EQ(forked->userWord, 77);
    Assembler execer;
    execer.label("start").pushString("idle.int").op(Exec).op(Stop);
    ScriptProgram* e = session.load("exec.int", execer.build());
    programRun(e, -1);
    EXPECT_NE(e->flags & kProgramExited, 0);
    // Exec only marks the old program as exited and freed; it stays in the run list until the next
    // tick removes it. After that tick the pointer is used for nothing but a comparison of
    // addresses, because the program must not be read any more.
    EXPECT_EQ(e->freed, 1);
    programListRunTick();
    EXPECT_EQ(runListNodeOf(e), nullptr);
}

// Two programs: "lib.int" exports procedure "shared" and variable "counter";
// "user.int" imports "shared".
struct ExportPair {
    ScriptProgram* lib;
    ScriptProgram* user;
    // Index of the import entry in the user's own table. It is no index into the lib's table; the
    // exporter is found through the entry's name.
    int userShared;
};

ExportPair loadExportPair(ScriptSession& session, bool sharedFails) {
    Assembler lib = withGlobals(1);
    const int shared = lib.procedure("shared", "shared");
    // Both exports are made by code that runs, so the lib must reach its Stop before the user
    // calls. The body writes 5 to the exported variable and 1 to the lib's own global, and the
    // optional division by zero comes after these stores, so it fails in a procedure that has
    // already done its work.
    lib.pushIdentifier("counter").op(ExportVar);
    lib.pushInt(0).pushInt(shared).op(ExportProc).op(Stop);
    lib.procBegin("shared").pushInt(5).pushIdentifier("counter").op(StoreExternal);
    lib.pushInt(1).pushInt(0).op(StoreGlobal);
    if (sharedFails) lib.pushInt(1).pushInt(0).op(Div);
    lib.procEnd();
    ScriptProgram* l = session.load("lib.int", lib.build());
    programRun(l, -1);
    Assembler user = withGlobals(1);
    // The name is in capitals while the lib exports it in small letters: names of imports match
    // without regard to case.
    const int imported = user.procedure("SHARED", "none", 0, kProcImported);
    user.op(Stop);
    ScriptProgram* u = session.load("user.int", user.build());
    programRun(u, -1);
    return {l, u, imported};
}

TEST(ScriptRun, ImportedProcedureRunsInTheExporter) {
    ScriptSession session;
    ExportPair pair = loadExportPair(session, false);
    const uint16_t userFlags = pair.user->flags;
    programCallProcedure(pair.user, pair.userShared);
    // The global that changed is the lib's, so the body ran on the exporter's stack. The user gets
    // its flags back, the lib is stopped again as before the call, and the exported variable can
    // be read through the user.
    EXPECT_EQ(global(pair.lib, 0), 1);
    EXPECT_EQ(pair.user->flags, userFlags);
    EXPECT_NE(pair.lib->flags & kProgramStopped, 0);
    EXPECT_EQ(pair.lib->returnStackDepth, 0);
    uint16_t tag = 0;
    int32_t value = 0;
    EXPECT_EQ(exportVarFetch(pair.user, "counter", &tag, &value), 0);
    EXPECT_EQ(value, 5);
}

TEST(ScriptRun, ErrorInAnImportedProcedureReleasesTheCaller) {
    ScriptSession session;
    ExportPair pair = loadExportPair(session, true);
    const uint16_t userFlags = pair.user->flags;
    programCallProcedure(pair.user, pair.userShared);
    EXPECT_EQ(pair.lib->flags & kDeadFlags, kDeadFlags);
    // An error skips the normal return, which would otherwise release the caller. The exporter is
    // left exited with an error, but the caller must come out with its earlier flags, or it would
    // stay blocked for good.
    EXPECT_EQ(pair.user->flags, userFlags);
    EXPECT_EQ(pair.user->flags & kProgramBlocked, 0);
}

TEST(ScriptRun, QueuedImportedCallHoldsTheCallerUntilTheReturn) {
    ScriptSession session;
    ExportPair pair = loadExportPair(session, false);
    programQueueProcedureCall(pair.user, pair.userShared);
    // Queueing only prepares the call: the caller is blocked at once, while the body runs when the
    // exporter gets its steps. The exporter had stopped before and still takes these 100 steps.
    EXPECT_NE(pair.user->flags & kProgramBlocked, 0);
    programRun(pair.lib, 100);
    EXPECT_EQ(global(pair.lib, 0), 1);
    EXPECT_EQ(pair.user->flags & kProgramBlocked, 0);
}

TEST(ScriptRun, FreedCallerIsNotTouchedByTheReturn) {
    ScriptSession session;
    ExportPair pair = loadExportPair(session, false);
    programQueueProcedureCall(pair.user, pair.userShared);
    // No run is active here, so the caller is released before the lib takes a step. The lib still
    // has the return to that caller ahead of it and must finish without an error of its own.
    programFree(runListNodeOf(pair.user));
    programRun(pair.lib, 100);  // the return finds its caller gone
    EXPECT_EQ(global(pair.lib, 0), 1);
    EXPECT_EQ(pair.lib->flags & kProgramError, 0);
}

TEST(ScriptRun, MissingExportAbandonsTheCall) {
    ScriptSession session;
    Assembler user;
    const int imported = user.procedure("nobody", "none", 0, kProcImported);
    user.label("start").op(Stop);
    DebugCapture capture;
    ScriptProgram* u = session.load("user.int", user.build());
    programRun(u, -1);
    // The name is looked up at the time of the call, so loading and running a program with an
    // unmatched import gives no error. The failed call must not leave the caller blocked, since no
    // return would come to release it.
    programCallProcedure(u, imported);
    EXPECT_TRUE(capture.contains("External procedure nobody not found\n"));
    EXPECT_EQ(u->flags & kProgramBlocked, 0);
}

TEST(ScriptRun, RunTickGivesEachProgramTenSteps) {
    ScriptSession session;
    Assembler a;
    a.label("start").label("loop").pushInt(1).op(Pop).jump("loop");
    ScriptProgram* p = session.load("spin.int", a.build());
    ScriptProgram* q = session.load("spin2.int", a.build());
    programListRunTick();
    // 10 steps: literal + jump of the start-up code, then 8 of the loop.
    EXPECT_EQ(p->pc, q->pc);
    // Eight loop steps are two full rounds of literal, pop, literal and jump, which leaves the
    // stack empty. With 9 steps the jump address would be on it, with 11 the literal 1, so the
    // depth tells ten from its neighbours.
    EXPECT_EQ(p->dataStackDepth, 0);
}

int g_freeAllCalls = 0;
void freeAllOpcode(ScriptProgram*) {
    ++g_freeAllCalls;
    // Called from inside a handler, this asks to free the very program whose opcode is being
    // carried out. The interpreter still needs that program after the handler returns, which is
    // why its memory has to last until the outermost run ends.
    programFreeAll();
}

TEST(ScriptRun, FreeingDuringARunWaitsForTheOutermostRun) {
    ScriptSession session;
    g_freeAllCalls = 0;
    interpreterRegisterOpcode(0x80A1, freeAllOpcode);
    Assembler a;
    a.label("start").pushString("text").pushString("more").op(Add).op(0x80A1).pushInt(1).op(Stop);
    ScriptProgram* p = session.load("freer.int", a.build());
    session.load("other.int", Assembler().label("start").op(Stop).build());
    programRun(p, -1);
    EXPECT_EQ(g_freeAllCalls, 1);
    EXPECT_EQ(runListHead(), nullptr);
    // And from inside the run tick.
    ScriptProgram* r = session.load("freer2.int", a.build());
    session.load("other2.int", Assembler().label("start").op(Stop).build());
    (void)r;
    programListRunTick();
    EXPECT_EQ(runListHead(), nullptr);
}

TEST(ScriptRun, StepLimitStopsEndlessCriticalLoops) {
    ScriptSession session;
    Assembler a;
    a.label("start").op(CriticalOn).label("loop").jump("loop");
    ScriptProgram* p = session.load("endless.int", a.build());
    // Inside a critical section the budget of 5 does not end the run, and this section has no
    // closing opcode. The step limit is what returns control, and it does so by stopping the
    // program with an error.
    interpreterSetStepLimit(1000);
    programRun(p, 5);
    EXPECT_EQ(p->flags & kDeadFlags, kDeadFlags);
}

TEST(ScriptRun, ChildStartsNestOnlySoDeep) {
    ScriptSession session;
    Assembler a;
    // The program spawns its own file, so a start leads to a further start inside it. Nothing in
    // the scripts ends this chain; the interpreter's limit on nested runs has to, with its message
    // as the sign.
    a.label("start").pushString("self.int").op(Spawn).op(Stop);
    session.addFile("self.int", a.build());
    Assembler top;
    top.label("start").op(CriticalOn).pushString("self.int").op(Spawn).op(Stop);
    DebugCapture capture;
    ScriptProgram* p = session.load("top.int", top.build());
    programRun(p, -1);
    EXPECT_TRUE(capture.contains("Too many nested script runs"));
}

int g_registered = 0;
void registerGameOpcodes() {
    ++g_registered;
}

TEST(ScriptRun, GameOpcodeRegistrationIsPassedIn) {
    // The callback is called when a session is set up, hence the count of 1 inside the inner
    // block. The block closes that session before the callback is taken away, and a second session
    // then leaves the count as it was.
    interpreterLibSetGameOpcodeRegistration(registerGameOpcodes);
    {
        ScriptSession session;
        EXPECT_EQ(g_registered, 1);
    }
    interpreterLibSetGameOpcodeRegistration(nullptr);
    ScriptSession session;
    EXPECT_EQ(g_registered, 1);
}

TEST(ScriptRunDeathTest, RegisteringPastTheTableEndsTheProcess) {
    // The number is the one that kErrors uses for an opcode past the table. Running it stops just
    // the script, but registering a handler for it ends the process with exit code 1, so the check
    // needs a process of its own.
    EXPECT_EXIT(interpreterRegisterOpcode(0x8156, op_noop), ::testing::ExitedWithCode(1), "");
}

}  // namespace

// The lib program keeps a caller's pc (1234) on its return stack before it
// exports "answer", so that the return-to-caller opcode finds one.
TEST(ScriptRun, ReturnToCallerHandsTheResultAndThePcBack) {
    ScriptSession session;
    Assembler lib;
    const int answer = lib.procedure("answer", "answer");
    lib.label("start").pushInt(1234).op(ToReturn);
    lib.pushInt(0).pushInt(answer).op(ExportProc).op(Stop);
    // The argument count goes, then the return point; the result is a text of
    // the lib, which reaches the caller as a text of its own.
    lib.label("answer").op(Pop).op(DropReturn).pushString("done").op(ReturnToCaller);
    ScriptProgram* l = session.load("lib.int", lib.build());
    programRun(l, -1);
    const uint16_t libFlags = l->flags;
    const int32_t libPc = l->pc;
    l->flags |= kProgramCritical;  // saved by the call, cleared by the return
    Assembler user;
    const int imported = user.procedure("answer", "none", 0, kProcImported);
    user.label("start").op(Stop);
    ScriptProgram* u = session.load("user.int", user.build());
    programRun(u, -1);
    const uint16_t userFlags = u->flags;
    u->flags |= kProgramCritical;
    // The import is called while both programs carry the critical flag, and the expected values
    // were recorded before it was set. After the return the caller still has it and the lib does
    // not, so the two comparisons below differ on purpose.
    programQueueProcedureCall(u, imported);
    EXPECT_NE(u->flags & kProgramBlocked, 0);
    programRun(l, 10);
    EXPECT_EQ(l->flags & kProgramError, 0);
    EXPECT_EQ(u->flags, userFlags | kProgramCritical);
    // The 1234 that the lib kept is handed over as the caller's new pc. It is only compared here
    // and the caller is not run again, so it need not be the address of an opcode.
    EXPECT_EQ(u->pc, 1234);
    const StackCell result = stackValue(u);
    EXPECT_EQ(result.tag, kValueDynamicString);
    EXPECT_EQ(stackText(u, result), "done");
    EXPECT_EQ(l->pc, libPc);
    EXPECT_EQ(l->flags, libFlags);  // the caller was critical: the lib's 0x080 is cleared
    EXPECT_EQ(l->returnStackDepth, 0);
    EXPECT_EQ(l->dataStackDepth, 0);
}

TEST(ScriptRun, CallResultsStayOnTheCalleesStack) {
    ScriptSession session;
    // Local call (return point 24): the procedure drops the return point, so
    // the result opcode goes back to where the program stood.
    Assembler a;
    const int seven = a.procedure("seven", "seven");
    a.label("start").op(Stop);
    a.label("seven").op(Pop).op(DropReturn).pushInt(7).op(EndCallResult);
    ScriptProgram* p = session.load("local.int", a.build());
    programRun(p, -1);
    const uint16_t flags = p->flags;
    const int32_t pc = p->pc;
    programCallProcedure(p, seven);
    EXPECT_EQ(p->flags, flags);
    EXPECT_EQ(p->pc, pc);
    EXPECT_EQ(p->returnStackDepth, 0);
    // This program has no globals, so the 6 bytes are the result and nothing else. A caller in the
    // engine has to take it off the stack, or it stays there after the call.
    EXPECT_EQ(p->dataStackDepth, 6);
    EXPECT_EQ(stackValue(p).word, 7);
    // Imported call (return point 32): the caller gets its flags back, the
    // result stays with the exporter.
    Assembler lib;
    const int nine = lib.procedure("nine", "nine");
    lib.label("start").pushInt(0).pushInt(nine).op(ExportProc).op(Stop);
    lib.label("nine").op(Pop).op(DropReturn).pushInt(9).op(EndImportedCallResult);
    ScriptProgram* l = session.load("lib.int", lib.build());
    programRun(l, -1);
    const int32_t libPc = l->pc;
    Assembler user;
    const int imported = user.procedure("NINE", "none", 0, kProcImported);
    user.label("start").op(Stop);
    ScriptProgram* u = session.load("user.int", user.build());
    programRun(u, -1);
    const uint16_t userFlags = u->flags;
    programCallProcedure(u, imported);
    EXPECT_EQ(u->flags, userFlags);
    EXPECT_EQ(u->dataStackDepth, 0);
    EXPECT_EQ(l->pc, libPc);
    EXPECT_EQ(l->returnStackDepth, 0);
    EXPECT_EQ(l->dataStackDepth, 6);
    EXPECT_EQ(stackValue(l).word, 9);
    EXPECT_EQ(l->flags & kProgramReturned, 0);  // cleared when the run ends
}

TEST(ScriptRun, ReturnStackSwapAndDrop) {
    ScriptSession session;
    Assembler a;
    a.label("start").pushString("a").pushString("b").op(Add).op(ToReturn);
    // The swap exchanges the two top cells, the 5 and the text, so taking both back yields the
    // text first and the 5 last. Of the 6 and the 8 moved over afterwards the drop removes the 8,
    // and one cell with the value 6 remains.
    a.pushInt(5).op(ToReturn).op(SwapReturn);  // the text is now on top
    a.op(FromReturn).op(FromReturn);           // text, then 5
    a.pushInt(6).op(ToReturn).pushInt(8).op(ToReturn).op(DropReturn).op(Stop);
    ScriptProgram* p = session.load("swap.int", a.build());
    programRun(p, -1);
    EXPECT_EQ(p->flags & kProgramError, 0);
    EXPECT_EQ(stackValue(p, 0).word, 5);
    const StackCell text = stackValue(p, 1);
    EXPECT_EQ(text.tag, kValueDynamicString);
    EXPECT_EQ(stackText(p, text), "ab");
    EXPECT_EQ(p->returnStackDepth, 6);
    EXPECT_EQ(readLong(p->returnStack, 0), 6);
    // One reference (the data stack's copy): popping it leaves none, so the
    // block is free after this run and the next text takes it.
    const int32_t offset = text.word;
    // The tag lies above the value and has to be popped first. For the text, the value is its
    // offset in the string heap, and taking the cell off by hand does not give up its reference,
    // so the release is a separate call.
    popShortStack(p);  // the 5
    popLongStack(p);
    popShortStack(p);
    stringHeapRelease(p, kValueDynamicString, popLongStack(p));
    // The program has stopped and the budget is 0, so no opcode runs; the call is there because
    // freed heap blocks are collected by a run. "x" is shorter than "ab" and fits the old block,
    // so it gets the same offset if the moves between the stacks left no reference behind.
    programRun(p, 0);
    EXPECT_EQ(stringHeapAdd(p, "x"), offset);
}

TEST(ScriptRun, CancelAllClearsTheMarksOfEveryEntry) {
    ScriptSession session;
    Assembler a;
    a.procedure("one", "start", 2, kProcCritical);
    a.procedure("two", "start", 3, kProcImported);
    a.label("start").pushInt(1).pushInt(0).op(TimedCall);
    a.pushAddress("start").pushInt(1).op(ConditionalCall).op(CancelAll).op(Stop);
    ScriptProgram* p = session.load("cancel.int", a.build());
    // The entries are copied before the run because the opcodes change the image in place. The
    // argument counts 2 and 3 are not 0, so a clearing that went too far would show up; 48 bytes
    // are two entries of 24.
    const std::vector<uint8_t> before(p->image + 46, p->image + 46 + 48);
    programRun(p, -1);
    EXPECT_EQ(p->flags & kProgramError, 0);
    for (int i = 0; i < 2; ++i) {
        const uint8_t* entry = p->image + 46 + 24 * i;
        EXPECT_EQ(readLong(entry, 4), 0) << i;   // flags, critical and imported too
        EXPECT_EQ(readLong(entry, 8), 0) << i;   // time
        EXPECT_EQ(readLong(entry, 12), 0) << i;  // condition
        // Name, body and argument count stay.
        EXPECT_EQ(readLong(entry, 0), readLong(before.data() + 24 * i, 0));
        EXPECT_EQ(readLong(entry, 16), readLong(before.data() + 24 * i, 16));
        EXPECT_EQ(readLong(entry, 20), readLong(before.data() + 24 * i, 20));
    }
}

TEST(ScriptRun, QueuedCriticalCallRunsWholeThenThreeSteps) {
    ScriptSession session;
    Assembler a = withGlobals(1);
    const int mark = a.procedure("mark", "mark", 0, kProcCritical);
    for (int i = 0; i < 10; ++i) a.pushInt(i);
    a.op(Stop);
    // A long procedure: far more than three steps.
    a.procBegin("mark");
    for (int i = 0; i < 8; ++i) a.pushInt(i).op(Pop);
    a.pushInt(99).pushInt(0).op(StoreGlobal).procEnd();
    ScriptProgram* p = session.load("queued.int", a.build());
    programRun(p, 5);  // literal, jump, globals base, the global, one literal
    ASSERT_EQ(p->dataStackDepth, 12);
    // No programRun follows: queueing a critical procedure runs it within this call. The whole
    // body is carried out first, as the 99 shows, and then three steps of the interrupted code,
    // which are the next three literals.
    programQueueProcedureCall(p, mark);
    EXPECT_EQ(global(p, 0), 99);
    EXPECT_EQ(p->flags & (kProgramCritical | kDeadFlags), 0);
    EXPECT_EQ(p->returnStackDepth, 0);
    EXPECT_EQ(p->dataStackDepth, 12 + 3 * 6);  // three literals of the interrupted code
}

TEST(ScriptRun, ExecHandsTheWaitingParentToTheNewProgram) {
    ScriptSession session;
    Assembler second;
    second.label("start").pushInt(100).op(Wait).op(Exit);
    session.addFile("second.int", second.build());
    // The first child waits until its parent link is set, then execs.
    Assembler first;
    first.label("start").pushInt(50).op(Wait).pushString("second.int").op(Exec).op(Stop);
    session.addFile("first.int", first.build());
    Assembler parent = withGlobals(1);
    parent.pushString("first.int").op(Callstart).pushInt(1).pushInt(0).op(StoreGlobal).op(Stop);
    ScriptProgram* p = session.load("parent.int", parent.build());
    programRun(p, -1);
    ASSERT_NE(p->child, nullptr);
    EXPECT_STREQ(p->child->name, "first.int");
    host_clock_advance(50);
    programListRunTick();  // first execs second and leaves the run list
    ASSERT_NE(p->child, nullptr);
    ScriptProgram* s = p->child;
    EXPECT_STREQ(s->name, "second.int");
    // The new program takes the place of the one that started it, on both ends of the link. The
    // parent stays blocked through the exchange and is released by the exit of the second child,
    // not by the end of the first.
    EXPECT_EQ(s->parent, p);
    EXPECT_EQ(s->child, nullptr);
    EXPECT_NE(p->flags & kProgramBlocked, 0);
    EXPECT_EQ(global(p, 0), 0);
    for (RunListNode* node = runListHead(); node != nullptr; node = node->next) {
        EXPECT_STRNE(node->program->name, "first.int");
    }
    host_clock_advance(100);
    programListRunTick();  // the new child exits: the parent runs on
    EXPECT_EQ(p->flags & kProgramBlocked, 0);
    EXPECT_EQ(global(p, 0), 1);
    EXPECT_EQ(p->child, nullptr);
}

TEST(ScriptRun, SpawnedChildExitEndsTheHalt) {
    ScriptSession session;
    Assembler child;
    child.label("start").pushInt(100).op(Wait).op(Exit);
    session.addFile("child.int", child.build());
    Assembler spawner = withGlobals(1);
    spawner.pushString("child.int").op(Spawn).pushInt(1).pushInt(0).op(StoreGlobal).op(Stop);
    ScriptProgram* s = session.load("spawner.int", spawner.build());
    programRun(s, -1);
    EXPECT_NE(s->flags & kProgramHalted, 0);
    ASSERT_NE(s->child, nullptr);
    ScriptProgram* spawned = s->child;
    // The child is still waiting in this tick, so the spawner must not move. Being halted is a
    // different flag from the blocking that Callstart uses, but it too lasts until the child exits
    // or detaches.
    programListRunTick();
    EXPECT_NE(s->flags & kProgramHalted, 0);
    EXPECT_EQ(global(s, 0), 0);
    host_clock_advance(100);
    programRun(spawned, 10);  // its exit alone ends the halt (it is still listed)
    EXPECT_NE(runListNodeOf(spawned), nullptr);
    EXPECT_EQ(s->flags & kProgramHalted, 0);
    // The exit only cleared the halt. The spawner's remaining code runs when it gets steps of its
    // own, which this tick gives it.
    programListRunTick();
    EXPECT_EQ(global(s, 0), 1);
}

std::vector<bool> g_listedAtDelete;
void recordListedAtDelete(ScriptProgram* program) {
    // Records at the moment of deletion whether the program can still be found in the run list, so
    // that hooks are known to see a list without it.
    g_listedAtDelete.push_back(runListNodeOf(program) != nullptr);
}

TEST(ScriptRun, FreedProgramLeavesTheListBeforeItsDeleteHooks) {
    ScriptSession session;
    g_listedAtDelete.clear();
    interpreterLibAddDeleteHook(recordListedAtDelete);
    ScriptProgram* p = session.load("gone.int", Assembler().label("start").op(Stop).build());
    programFree(runListNodeOf(p));
    ASSERT_EQ(g_listedAtDelete.size(), 1u);
    EXPECT_FALSE(g_listedAtDelete[0]);
    // Freed inside a run: out of the list at once, memory at the end of the run.
    g_freeAllCalls = 0;
    interpreterRegisterOpcode(0x80A1, freeAllOpcode);
    ScriptProgram* q = session.load("freer.int", Assembler().label("start").op(0x80A1).op(Stop).build());
    session.load("other.int", Assembler().label("start").op(Stop).build());
    g_listedAtDelete.clear();
    programRun(q, -1);
    EXPECT_EQ(g_freeAllCalls, 1);
    // Two entries, one for the program that was running and one for the other: both are deleted
    // once, and neither is in the list when its hook is called.
    EXPECT_EQ(g_listedAtDelete, std::vector<bool>({false, false}));
    EXPECT_EQ(runListHead(), nullptr);
}

// A program freed while the run tick stands before it is skipped; the walk
// goes on to the programs behind it.
void freeNextOpcode(ScriptProgram* program) {
    // The program behind the running one is the next that the tick would visit, so freeing it hits
    // the place where a stored next pointer would go stale. The checks cover a program that is not
    // in the list and one that is the last in it.
    RunListNode* node = runListNodeOf(program);
    if (node != nullptr && node->next != nullptr) programFree(node->next);
}

TEST(ScriptRun, RunTickWalksOnPastAProgramFreedDuringIt) {
    ScriptSession session;
    interpreterRegisterOpcode(0x80A1, freeNextOpcode);
    Assembler counter = withGlobals(1);
    counter.pushInt(1).pushInt(0).op(StoreGlobal).op(Stop);
    // The list runs from the newest program to the oldest, so the programs are loaded in reverse:
    // the walk meets freer, middle, last. The counter takes 8 steps up to and including its Stop,
    // which fits the ten of a single tick.
    ScriptProgram* last = session.load("last.int", counter.build());
    ScriptProgram* middle = session.load("middle.int", counter.build());
    Assembler freer = withGlobals(0);
    freer.op(0x80A1).op(Stop);
    session.load("freer.int", freer.build());
    (void)middle;
    programListRunTick();
    EXPECT_EQ(global(last, 0), 1);
    ASSERT_NE(runListHead(), nullptr);
    EXPECT_EQ(runListHead()->next->program, last);
    EXPECT_EQ(runListHead()->next->next, nullptr);
}

// A loop of variable, arithmetic, compare and branch opcodes run whole, and
// one step at a time: the same steps, the same pcs and the same stack.
TEST(ScriptRun, StepByStepRunMatchesAWholeRun) {
    ScriptSession session;
    Assembler a = withGlobals(2);
    // Global 1 counts from 0 and the branch leaves the loop when 25 < 25 gives 0, so there are 25
    // rounds. Global 0 becomes (global 0 + counter % 7) * 3 in each: 0, 3, 15, 54 after the first
    // four.
    a.label("loop").pushAddress("done").pushInt(1).op(FetchGlobal).pushInt(25).op(Less);
    a.op(BranchIfZero);
    a.pushInt(0).op(FetchGlobal).pushInt(1).op(FetchGlobal).pushInt(7).op(Mod).op(Add);
    a.pushInt(3).op(Multiply).pushInt(0).op(StoreGlobal);
    a.pushInt(1).op(FetchGlobal).pushInt(1).op(Add).pushInt(1).op(StoreGlobal);
    a.jump("loop");
    a.label("done").pushInt(0).op(FetchGlobal).pushInt(2147483647).op(Add).op(Stop);
    const std::vector<uint8_t> bytes = a.build();
    ScriptProgram* whole = session.load("whole.int", bytes);
    programRun(whole, -1);
    ScriptProgram* steps = session.load("steps.int", bytes);
    std::vector<int32_t> pcs;
    int count = 0;
    while ((steps->flags & kProgramStopped) == 0 && count < 100000) {
        programRun(steps, 1);
        pcs.push_back(steps->pc);
        ++count;
    }
    EXPECT_EQ(steps->flags & kProgramError, 0);
    EXPECT_EQ(steps->dataStackDepth, whole->dataStackDepth);
    // The whole stack buffer is compared, not only the part below the depth. Bytes left behind by
    // popped values must agree too, so a faster way of running these opcodes may not skip what
    // they write.
    EXPECT_EQ(std::vector<uint8_t>(steps->dataStack, steps->dataStack + kProgramStackSize),
              std::vector<uint8_t>(whole->dataStack, whole->dataStack + kProgramStackSize));
    EXPECT_EQ(steps->pc, whole->pc);
    EXPECT_EQ(steps->currentOpcode, whole->currentOpcode);
    EXPECT_EQ(stackValue(whole).tag, kValueFloat);  // the last sum overflows to a float
    // Every step stopped on an opcode of the code: never inside a literal.
    for (size_t i = 1; i < pcs.size(); ++i) EXPECT_NE(pcs[i], pcs[i - 1]) << i;
    // The same number of steps with any budget.
    ScriptProgram* odd = session.load("odd.int", bytes);
    int oddRuns = 0;
    while ((odd->flags & kProgramStopped) == 0 && oddRuns < 100000) {
        programRun(odd, 3);
        ++oddRuns;
    }
    // Rounds up, since the last run may use only part of its budget: 7 steps would need (7 + 2) /
    // 3 = 3 runs. A run that took more or fewer than 3 steps in the middle would change the
    // number.
    EXPECT_EQ(oddRuns, (count + 2) / 3);
}

// Arithmetic whose result is then stored into a global, and a loop's test of
// a global, where the global is not the plain case (it holds a built text, or
// lies past the stack): run whole and one step at a time, the program ends in
// the same state.
TEST(ScriptRun, StoresAfterArithmeticEndTheSameWholeOrStepByStep) {
    struct Case {
        const char* name;
        std::vector<uint8_t> (*build)();
    };
    const Case cases[] = {
        {"sum_over_text",
         [] {
             // Global 0 first gets the built text "ab" and then the sum 2 + 0, so the second store
             // replaces a text and not a plain number. The following cases vary the sum's shape
             // and the place it goes to.
             Assembler a = withGlobals(2);
             a.pushString("a").pushString("b").op(Add).pushInt(0).op(StoreGlobal);
             a.pushInt(2).pushInt(1).op(FetchGlobal).op(Add).pushInt(0).op(StoreGlobal);
             return a.pushInt(0).op(FetchGlobal).op(Stop).build();
         }},
        {"global_plus_literal_over_text",
         [] {
             Assembler a = withGlobals(2);
             a.pushString("a").pushString("b").op(Add).pushInt(0).op(StoreGlobal);
             a.pushInt(1).op(FetchGlobal).pushInt(5).op(Add).pushInt(0).op(StoreGlobal);
             return a.pushInt(0).op(FetchGlobal).op(Stop).build();
         }},
        {"sum_past_the_stack",
         [] {
             // Index 100000 lies 600000 bytes above the globals base, and the last case uses -3,
             // which is 18 bytes below it. The test does not say how such a store ends, only that
             // it ends alike in both runs.
             Assembler a = withGlobals(2);
             a.pushInt(2).pushInt(1).op(FetchGlobal).op(Add).pushInt(100000).op(StoreGlobal);
             return a.op(Stop).build();
         }},
        {"loop_test_over_text",
         [] {
             Assembler a = withGlobals(2);
             a.pushString("a").pushString("b").op(Add).pushInt(1).op(StoreGlobal);
             a.pushAddress("done").pushInt(1).op(FetchGlobal).pushInt(5).op(Less).op(BranchIfZero);
             a.pushInt(7).pushInt(0).op(StoreGlobal);
             return a.label("done").pushInt(0).op(FetchGlobal).op(Stop).build();
         }},
        {"loop_test_past_the_stack",
         [] {
             Assembler a = withGlobals(2);
             a.pushAddress("done").pushInt(100000).op(FetchGlobal).pushInt(5).op(Less);
             a.op(BranchIfZero).pushInt(7).pushInt(0).op(StoreGlobal);
             return a.label("done").pushInt(0).op(FetchGlobal).op(Stop).build();
         }},
        {"global_plus_literal_past_the_stack",
         [] {
             Assembler a = withGlobals(2);
             a.pushInt(1).op(FetchGlobal).pushInt(5).op(Add).pushInt(-3).op(StoreGlobal);
             return a.op(Stop).build();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptSession session;
        const std::vector<uint8_t> bytes = c.build();
        ScriptProgram* whole = session.load("whole.int", bytes);
        programRun(whole, -1);
        ScriptProgram* steps = session.load("steps.int", bytes);
        // An error sets no stopped flag that could be relied on here, so the loop also watches the
        // flags of a dead program. The count is a guard against a program that would not end at
        // all.
        for (int count = 0; (steps->flags & (kProgramStopped | kDeadFlags)) == 0 && count < 1000;
             ++count) {
            programRun(steps, 1);
        }
        EXPECT_EQ(steps->flags, whole->flags);
        EXPECT_EQ(steps->dataStackDepth, whole->dataStackDepth);
        EXPECT_EQ(steps->pc, whole->pc);
        EXPECT_EQ(steps->currentOpcode, whole->currentOpcode);
        EXPECT_EQ(std::vector<uint8_t>(steps->dataStack, steps->dataStack + kProgramStackSize),
                  std::vector<uint8_t>(whole->dataStack, whole->dataStack + kProgramStackSize));
    }
}

// Procedures that call, test their locals and end with a result, run whole
// and one step at a time: the same state on both stacks at the end, also
// where a local or the result is a built text (which the general loop takes).
TEST(ScriptRun, ProceduresEndTheSameWholeOrStepByStep) {
    struct Case {
        const char* name;
        std::vector<uint8_t> (*build)();
    };
    const Case cases[] = {
        {"fibonacci",
         [] {
             Assembler a;
             const int fib = a.procedure("fib", "fib", 1);
             a.label("start").pushInt(9).callProc(fib, 1).op(Stop);
             a.procBegin("fib");
             // The branch goes to "recurse" when the local is not below 2; otherwise the local
             // itself is the result. For 9 this gives 34 after 109 calls, which nest and so put
             // many frames on both stacks.
             a.pushAddress("recurse").pushInt(0).op(Fetch).pushInt(2).op(Less).op(BranchIfZero);
             a.pushInt(0).op(Fetch).procEndWithResult();
             a.label("recurse");
             a.pushInt(0).op(Fetch).pushInt(1).op(Subtract).callProc(fib, 1);
             a.pushInt(0).op(Fetch).pushInt(2).op(Subtract).callProc(fib, 1);
             return a.op(Add).procEndWithResult().build();
         }},
        {"text_local_below_the_result",
         [] {
             Assembler a;
             const int f = a.procedure("f", "f", 1);
             // The argument is a built text and the result a number, so the return has to drop the
             // text from beneath the result and keep the result. The next case is the reverse: the
             // result itself is the text.
             a.label("start").pushString("a").pushString("b").op(Add).callProc(f, 1).op(Stop);
             a.procBegin("f");
             return a.pushInt(5).procEndWithResult().build();
         }},
        {"text_result",
         [] {
             Assembler a;
             const int f = a.procedure("f", "f", 1);
             a.label("start").pushInt(3).callProc(f, 1).op(Stop);
             a.procBegin("f");
             return a.pushString("a").pushString("b").op(Add).procEndWithResult().build();
         }},
        {"loop_test_of_a_text_local",
         [] {
             Assembler a;
             const int f = a.procedure("f", "f", 1);
             a.label("start").pushString("a").pushString("b").op(Add).callProc(f, 1).op(Stop);
             a.procBegin("f");
             // The label follows the branch directly, so both outcomes of comparing the text with
             // 2 go on at the same place. What is tested is the comparison and the stack after it,
             // not the path.
             a.pushAddress("out").pushInt(0).op(Fetch).pushInt(2).op(Less).op(BranchIfZero);
             a.label("out").pushInt(0).op(Fetch).pushInt(1).op(Add);
             return a.procEndWithResult().build();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptSession session;
        const std::vector<uint8_t> bytes = c.build();
        ScriptProgram* whole = session.load("whole.int", bytes);
        programRun(whole, -1);
        ScriptProgram* steps = session.load("steps.int", bytes);
        for (int count = 0; (steps->flags & (kProgramStopped | kDeadFlags)) == 0 && count < 10000;
             ++count) {
            programRun(steps, 1);
        }
        EXPECT_EQ(steps->flags, whole->flags);
        EXPECT_EQ(steps->pc, whole->pc);
        EXPECT_EQ(steps->currentOpcode, whole->currentOpcode);
        EXPECT_EQ(steps->frameBase, whole->frameBase);
        EXPECT_EQ(steps->dataStackDepth, whole->dataStackDepth);
        EXPECT_EQ(steps->returnStackDepth, whole->returnStackDepth);
        EXPECT_EQ(std::vector<uint8_t>(steps->dataStack, steps->dataStack + kProgramStackSize),
                  std::vector<uint8_t>(whole->dataStack, whole->dataStack + kProgramStackSize));
        // The return stack is compared in full as well, including the parts above its depth, where
        // the cells of finished calls remain.
        EXPECT_EQ(
            std::vector<uint8_t>(steps->returnStack, steps->returnStack + kProgramStackSize),
            std::vector<uint8_t>(whole->returnStack, whole->returnStack + kProgramStackSize));
    }
}

int g_addCalls = 0;
void countingAdd(ScriptProgram* program) {
    ++g_addCalls;
    // Passes the work on to the usual handler, so the stack ends up as without the counting and
    // the loop keeps its shape.
    op_add(program);
}

TEST(ScriptRun, ReplacedOpcodeHandlerIsCalledByCodeThatRanBefore) {
    ScriptSession session;
    Assembler a;
    a.label("start").label("loop").pushInt(1).pushInt(2).op(Add).op(Pop).jump("loop");
    ScriptProgram* p = session.load("add.int", a.build());
    // The first 50 steps are 2 of the start-up code and 8 rounds of 6, so the handler is replaced
    // exactly between two rounds. The next 60 steps then make 10 rounds with one addition each,
    // and a run that kept using the handler from before would count 0.
    programRun(p, 50);
    g_addCalls = 0;
    interpreterRegisterOpcode(Add, countingAdd);
    programRun(p, 60);  // 6 steps a round: literal, literal, add, pop, literal, jump
    EXPECT_EQ(g_addCalls, 10);
    // Puts the usual handler back, so that the counting one does not stay registered after this
    // test.
    interpreterRegisterOpcode(Add, op_add);
}
