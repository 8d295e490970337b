// Value stacks, variable cells and the string heap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "script/interpreter.h"
#include "support/debug_capture.h"
#include "writers/script_assembler.h"
#include "support/script_session.h"

namespace {

using namespace sasm;

// Gives the tests a loaded program whose code only stops, so that they can work on its stacks and
// heap directly. Each name ends up in the session, so a test that needs a second program picks
// another one.
ScriptProgram* idleProgram(ScriptSession& session, const char* name = "idle.int") {
    return session.load(name, Assembler().label("start").op(Stop).build());
}

// Depths count bytes. A push is refused when it would bring the depth to 4096: 4094 + 2 and 4092 +
// 4 fail and leave the depth as it was, while 4091 + 4 = 4095 passes.
TEST(ScriptStacks, LimitsOfBothStacks) {
    ScriptSession session;
    ScriptProgram* p = idleProgram(session);
    DebugCapture capture;
    p->dataStackDepth = 4094;
    pushShortStack(p, 1);
    EXPECT_EQ(p->dataStackDepth, 4094);
    EXPECT_TRUE(capture.contains("pushShortStack: Stack overflow."));
    // The pushes come from the test and not from a run, so there is no script to blame.
    EXPECT_TRUE(capture.contains("No current script"));
    p->dataStackDepth = 4092;
    pushLongStack(p, 1);
    EXPECT_EQ(p->dataStackDepth, 4092);
    p->dataStackDepth = 4091;
    pushLongStack(p, 1);
    EXPECT_EQ(p->dataStackDepth, 4095);
    capture.clear();
    p->returnStackDepth = 4094;
    pushShortReturn(p, 1);
    // The return stack has the same limit, and its message also names pushShortStack.
    EXPECT_TRUE(capture.contains("pushShortStack: Stack overflow."));
    capture.clear();
    p->dataStackDepth = 0;
    // An underflow returns 0 and reports itself. The caller cannot tell that 0 from a real value
    // by the result alone.
    EXPECT_EQ(popShortStack(p), 0);
    EXPECT_TRUE(capture.contains("\nStack underflow short."));
    capture.clear();
    pushShortStack(p, kValueInt);
    popShortStack(p);
    pushShortStack(p, kValueInt);
    EXPECT_EQ(popShortStack(p), kValueInt);
    // The pushes and pops above cancel out, so the stack is empty again at this point.
    EXPECT_EQ(popLongStack(p), 0);
    EXPECT_TRUE(capture.contains("\nStack underflow long."));
}

// A value takes six bytes: four for the word, then two for the tag. The tag lies on top, so it
// must be popped first.
TEST(ScriptStacks, ValuesAreBigEndianWordThenTag) {
    ScriptSession session;
    ScriptProgram* p = idleProgram(session);
    pushLongStack(p, 0x01020304);
    pushShortStack(p, kValueInt);
    EXPECT_EQ(p->dataStack[0], 1);
    EXPECT_EQ(p->dataStack[3], 4);
    EXPECT_EQ(p->dataStack[4], 0xC0);
    EXPECT_EQ(popShortStack(p), kValueInt);
    EXPECT_EQ(popLongStack(p), 0x01020304);
    int32_t depth = 0;
    uint8_t buffer[kProgramStackSize] = {};
    pushLongTo(buffer, &depth, -2);
    EXPECT_EQ(depth, 4);
    // A negative word has to survive the trip through single bytes with its sign.
    EXPECT_EQ(readLong(buffer, 0), -2);
}

TEST(ScriptStrings, EqualTextsShareOneBlock) {
    ScriptSession session;
    ScriptProgram* p = idleProgram(session);
    const int32_t first = stringHeapAdd(p, "abc");
    // Each text is preceded by a four-byte header, so the first one starts at 4.
    EXPECT_EQ(first, 4);
    EXPECT_EQ(stringHeapAdd(p, "abc"), first);
    EXPECT_STREQ(programStringText(p, kValueDynamicString, first), "abc");
    const int32_t second = stringHeapAdd(p, "abcd");
    EXPECT_EQ(second, 4 + 4 + 4);  // "abc" takes 4 bytes after its header
    // 0 can serve as the failure result because no text starts before offset 4.
    EXPECT_EQ(stringHeapAdd(nullptr, "x"), 0);
}

TEST(ScriptStrings, UnreferencedBlocksBecomeFreeAtTheEndOfARun) {
    ScriptSession session;
    ScriptProgram* p = idleProgram(session);
    // Gets the program's own code out of the way, so that the later run with budget 0 does nothing
    // but the clean-up at its end.
    programRun(p, -1);
    const int32_t a = stringHeapAdd(p, "abcdefghij");  // 12 bytes
    const int32_t b = stringHeapAdd(p, "kept");
    // The word goes first: the tag pushed over it is what makes the pair a string and counts the
    // reference.
    pushLongStack(p, b);
    pushShortStack(p, kValueDynamicString);  // one reference
    // Text stays readable until the run ends.
    EXPECT_STREQ(programStringText(p, kValueDynamicString, a), "abcdefghij");
    programRun(p, 0);
    DebugCapture capture;
    EXPECT_EQ(programStringText(p, kValueDynamicString, a), nullptr);
    // Offset 4 is a, the first text on the heap. Nothing refers to it, so the end of the run freed
    // it.
    EXPECT_TRUE(capture.contains("Invalid dynamic string 4"));
    // A text of the same block size does not reuse the 12-byte free block:
    // it must be larger than needed.
    const int32_t c = stringHeapAdd(p, "0123456789a");
    EXPECT_GT(c, b);
    // A shorter one splits it.
    EXPECT_EQ(stringHeapAdd(p, "xy"), a);
    // Splitting the free block in front of it must not disturb the text that is still referenced.
    EXPECT_STREQ(programStringText(p, kValueDynamicString, b), "kept");
}

TEST(ScriptStrings, ReleasingAZeroCountReportsIt) {
    ScriptSession session;
    ScriptProgram* p = idleProgram(session);
    // Adding a text does not count as a reference; only a cell that holds it does. The count is
    // therefore still zero when it is released.
    const int32_t a = stringHeapAdd(p, "lonely");
    DebugCapture capture;
    stringHeapRelease(p, kValueDynamicString, a);
    EXPECT_TRUE(capture.contains("Reference count zero for lonely!\n"));
    stringHeapRelease(p, kValueInt, 12345);  // other tags: nothing
}

TEST(ScriptStrings, TooLongTextIsAScriptError) {
    ScriptSession session;
    ScriptProgram* p = idleProgram(session);
    DebugCapture capture;
    const std::string big(40000, 'x');
    EXPECT_EQ(stringHeapAdd(p, big.c_str()), 0);
    EXPECT_TRUE(capture.contains("String too long for the string heap"));
    // Doubling a text in a loop stops the program once it no longer fits.
    Assembler a;
    // Each round doubles the text: 1, 2, 4, 8 characters and on. Nothing in the loop stops the
    // program, so the run ends only through the heap error.
    a.label("start").pushString("x").label("loop").op(Dup).op(Add).jump("loop");
    ScriptProgram* q = session.load("grow.int", a.build());
    programRun(q, -1);
    EXPECT_EQ(q->flags & kProgramError, kProgramError);
}

TEST(ScriptStrings, TextsStayValidWhileTheHeapGrows) {
    ScriptSession session;
    ScriptProgram* p = idleProgram(session);
    const char* text = programStringText(p, kValueDynamicString, stringHeapAdd(p, "first"));
    // These 200 texts all differ from each other and from "first", so none is shared and each one
    // needs its own block.
    for (int i = 0; i < 200; ++i) stringHeapAdd(p, std::to_string(i).c_str());
    // Reads through the pointer taken before the heap grew, so growing must not move a text that
    // is already there.
    EXPECT_STREQ(text, "first");
    // A text of the heap added again while the heap grows.
    std::string longer(300, 'y');
    const int32_t big = stringHeapAdd(p, longer.c_str());
    const int32_t again = stringHeapAdd(
        p, (std::string(programStringText(p, kValueDynamicString, big)) + "z").c_str());
    EXPECT_EQ(std::string(programStringText(p, kValueDynamicString, again)), longer + "z");
}

// A small program and what running it should lead to. program is a plain function pointer, which
// works because the lambdas in the table capture nothing. An empty text means that the output is
// not checked.
struct CellCase {
    const char* name;
    std::vector<uint8_t> (*program)();
    bool fails;
    const char* text;
};

std::ostream& operator<<(std::ostream& out, const CellCase& c) {
    return out << c.name;
}

class ScriptCells : public ::testing::TestWithParam<CellCase> {};

TEST_P(ScriptCells, AreCheckedWhereUsed) {
    ScriptSession session;
    DebugCapture capture;
    ScriptProgram* p = session.load("cells.int", GetParam().program());
    // The budget keeps a case from running on if the expected error does not come.
    programRun(p, 1000);
    EXPECT_EQ((p->flags & kProgramError) != 0, GetParam().fails) << capture.text();
    if (GetParam().text[0] != '\0') {
        EXPECT_TRUE(capture.contains(GetParam().text)) << capture.text();
    }
}

// With no SetGlobalsBase the base is still -1, as the message for cell -5 shows. Fetch refuses a
// float index by its tag, but FetchGlobal uses the bits: 0.0 is all zero bits, so it reads cell 0
// and no error follows. The text "a" and its NUL fill offsets 0 and 1, so static offset 2 is the
// first one past the table. A literal may not claim the dynamic tag 9801, since it could then name
// any heap offset, while 8001 passes.
const CellCase kCells[] = {
    {"fetch_local_far_past_the_stack",
     [] {
         return Assembler()
             .label("start")
             .op(SetGlobalsBase)
             .pushInt(0)
             .op(PushBase)
             .pushInt(1000)
             .op(Fetch)
             .op(Stop)
             .build();
     },
     true, "Invalid variable cell 1000"},
    {"store_global_before_the_stack",
     [] {
         return Assembler().label("start").pushInt(1).pushInt(-5).op(StoreGlobal).op(Stop).build();
     },
     true, "Invalid variable cell -5 (base -1)"},
    {"fetch_global_huge_index",
     [] {
         return Assembler()
             .label("start")
             .op(SetGlobalsBase)
             .pushInt(0x7FFFFFFF)
             .op(FetchGlobal)
             .op(Stop)
             .build();
     },
     true, "Invalid variable cell"},
    {"fetch_float_index",
     [] { return Assembler().label("start").pushFloat(0).op(Fetch).op(Stop).build(); }, true,
     "Invalid type given to fetch, a001"},
    {"fetch_global_float_index_uses_bits",
     [] {
         return Assembler()
             .label("start")
             .op(SetGlobalsBase)
             .pushInt(3)
             .pushFloat(0)
             .op(FetchGlobal)
             .op(Stop)
             .build();
     },
     false, ""},
    {"forged_dynamic_literal",
     [] { return Assembler().label("start").literal(0x9801, 4).op(Stop).build(); }, true,
     "Invalid literal type 9801"},
    {"other_slot_one_literal",
     [] { return Assembler().label("start").literal(0x8001, 5).op(Stop).build(); }, false, ""},
    {"static_string_past_the_table",
     [] {
         return Assembler()
             .label("start")
             .pushString("a")
             .literal(0x9001, 2)
             .op(Add)
             .op(Stop)
             .build();
     },
     true, "Invalid static string offset 2"},
    {"static_string_negative",
     [] {
         return Assembler()
             .label("start")
             .pushString("a")
             .literal(0x9001, 0xFFFFFFFF)
             .op(Add)
             .op(Stop)
             .build();
     },
     true, "Invalid static string offset -1"},
    {"export_name_outside_identifiers",
     [] { return Assembler().label("start").pushInt(1 << 24).op(ExportVar).op(Stop).build(); },
     true, "Invalid identifier offset 16777216"},
    {"export_name_inside_the_size_word",
     [] { return Assembler().label("start").pushInt(2).op(FetchExternal).op(Stop).build(); }, true,
     "Invalid identifier offset 2"},
};
INSTANTIATE_TEST_SUITE_P(Cells, ScriptCells, ::testing::ValuesIn(kCells),
                         [](const auto& info) { return std::string(info.param.name); });

// The count is the two bytes right before the text. It is copied out with memcpy, so the address
// need not be aligned. The cell must hold a live dynamic string: for a freed one the text pointer
// is null and there is nothing to read.
int16_t referenceCount(ScriptProgram* p, StackCell cell) {
    int16_t refs;
    std::memcpy(&refs, programStringText(p, cell.tag, cell.word) - 2, 2);
    return refs;
}

TEST(ScriptStrings, StoringOverADynamicStringReleasesIt) {
    ScriptSession session;
    Assembler a;
    // The 0 pushed right after SetGlobalsBase becomes global 0, the cell that both stores write
    // to.
    a.label("start").op(SetGlobalsBase).pushInt(0);
    a.pushString("a").pushString("b").op(Add).pushInt(0).op(StoreGlobal).op(Stop);
    a.pushString("c").pushString("d").op(Add).pushInt(0).op(StoreGlobal).op(Stop);
    ScriptProgram* p = session.load("store.int", a.build());
    programRun(p, -1);
    const StackCell first = stackValue(p, 0);
    ASSERT_EQ(first.tag, kValueDynamicString);
    EXPECT_EQ(stackText(p, first), "ab");
    // The string was on the stack while it was being stored. A count of 1 shows that this
    // reference was given up and only the one in the global remains.
    EXPECT_EQ(referenceCount(p, first), 1);
    // The first Stop set this flag. Clearing it lets the next run go on behind that Stop, with the
    // globals still in place.
    p->flags &= static_cast<uint16_t>(~kProgramStopped);
    programRun(p, -1);
    const StackCell second = stackValue(p, 0);
    EXPECT_EQ(stackText(p, second), "cd");
    EXPECT_EQ(referenceCount(p, second), 1);
    DebugCapture capture;
    // "cd" was made while "ab" was still in use, so it lies elsewhere. The store released "ab",
    // and the end of the second run freed its block.
    EXPECT_EQ(programStringText(p, first.tag, first.word), nullptr);
}

TEST(ScriptStrings, StaleStringInACellIsRefused) {
    ScriptSession session;
    Assembler a;
    // Global 0 is the cell where a released string was; the next run fetches it.
    a.label("start").op(SetGlobalsBase).pushInt(0).pushInt(0).pushString("a").pushString("b");
    // The cells are 0, 0 and "ab". Three pops bring the depth back to the base, but the bytes of
    // the third cell stay in the stack array.
    a.op(Add).op(Pop).op(Pop).op(Pop).op(Stop);
    // Index 2 names the cell where "ab" was. It still holds the string tag and offset 4, but the
    // end of the first run freed that block.
    a.label("again").pushInt(2).op(FetchGlobal).op(Stop);
    ScriptProgram* p = session.load("stale.int", a.build());
    programRun(p, -1);
    p->flags &= static_cast<uint16_t>(~kProgramStopped);
    DebugCapture capture;
    programRun(p, -1);
    EXPECT_EQ(p->flags & kProgramError, kProgramError);
    EXPECT_TRUE(capture.contains("Invalid dynamic string 4")) << capture.text();
}

TEST(ScriptStacks, PopToBaseAtTheBasePopsNothing) {
    ScriptSession session;
    Assembler a;
    // PushBase takes the argument count 0 and puts the base above the 1, at depth 6. PopToBase
    // finds the depth already there, so the 1 must survive.
    a.label("start").pushInt(1).pushInt(0).op(PushBase).op(PopToBase).op(Stop);
    ScriptProgram* p = session.load("base.int", a.build());
    programRun(p, -1);
    EXPECT_EQ(p->dataStackDepth, 6);
    EXPECT_EQ(p->flags & kProgramError, 0);
}

TEST(ScriptStacks, MovesBetweenStacksKeepOneReferencePerCopy) {
    ScriptSession session;
    Assembler a;
    // The count goes as follows: Add 1, Dup 2, ToReturn still 2 as it only moves a copy, Swap 2,
    // Dup 3, Pop 2, FromReturn 2. The stack ends as 1, "ab", "ab".
    a.label("start").pushString("a").pushString("b").op(Add).op(Dup).op(ToReturn).pushInt(1);
    a.op(Swap).op(Dup).op(Pop).op(FromReturn).op(Stop);
    ScriptProgram* p = session.load("moves.int", a.build());
    programRun(p, -1);
    ASSERT_EQ(p->flags & kProgramError, 0);
    EXPECT_EQ(referenceCount(p, stackValue(p, 0)), 2);
    EXPECT_EQ(p->returnStackDepth, 0);
}

// Compaction runs at the end of each run of the program (budget 0 runs none
// of its code). A block freed in a pass merges with its free neighbour in a
// later pass; after a merge the walk goes on behind the merged block.
TEST(ScriptStrings, CompactionMergesTwoFreeBlocksAPass) {
    ScriptSession session;
    ScriptProgram* p = idleProgram(session);
    const int32_t first = stringHeapAdd(p, "aaaaa");  // three blocks of 6 bytes
    stringHeapAdd(p, "bbbbb");
    stringHeapAdd(p, "ccccc");
    programRun(p, 0);  // all three become free, none merges yet
    const std::string ten(9, 't');    // needs 10 bytes
    const std::string twenty(21, 'w');  // needs 22 bytes
    programRun(p, 0);  // the first two merge (16 bytes); the third stays apart
    EXPECT_GT(stringHeapAdd(p, twenty.c_str()), first);  // no block of more than 22
    // This needs 10 bytes, and the merged block has 6 + 6 + 4 = 16. The larger text was added
    // first and went elsewhere, so this block is still whole.
    EXPECT_EQ(stringHeapAdd(p, ten.c_str()), first);
}

TEST(ScriptStrings, CompactionMergesThreeFreeBlocksInTwoPasses) {
    ScriptSession session;
    ScriptProgram* p = idleProgram(session);
    const int32_t first = stringHeapAdd(p, "aaaaa");
    stringHeapAdd(p, "bbbbb");
    stringHeapAdd(p, "ccccc");
    // The first pass only frees the three blocks. The second joins the first two into 16 bytes,
    // and the third adds the last one.
    programRun(p, 0);
    programRun(p, 0);
    programRun(p, 0);  // 6 + 6 + 6 + two headers = 26 bytes
    const std::string twenty(21, 'w');
    // The text needs 22 bytes and a reused block must be larger than that, so only the full merge
    // into 26 bytes can give back the first offset.
    EXPECT_EQ(stringHeapAdd(p, twenty.c_str()), first);
}

// Two neighbouring texts and whether their freed blocks may become one.
struct MergeCase {
    const char* name;
    size_t firstLength;  // text lengths: blocks of length + 1 rounded up to even
    size_t secondLength;
    bool merges;
};

std::ostream& operator<<(std::ostream& out, const MergeCase& c) {
    return out << c.name;
}

class ScriptHeapMerge : public ::testing::TestWithParam<MergeCase> {};

TEST_P(ScriptHeapMerge, StaysBelowTheLargestBlock) {
    const MergeCase& c = GetParam();
    ScriptSession session;
    ScriptProgram* p = idleProgram(session);
    const int32_t first = stringHeapAdd(p, std::string(c.firstLength, 'a').c_str());
    stringHeapAdd(p, std::string(c.secondLength, 'b').c_str());
    DebugCapture capture;
    // The first run frees both blocks, and only the second one tries to merge them.
    programRun(p, 0);
    programRun(p, 0);
    // Adds the NUL and rounds up to even: length 16379 gives 16380 bytes, and 16381 gives 16382.
    const int32_t blockA = static_cast<int32_t>(c.firstLength + 1 + ((c.firstLength + 1) & 1));
    const int32_t blockB = static_cast<int32_t>(c.secondLength + 1 + ((c.secondLength + 1) & 1));
    // The message gives the second block with its header, then the first. For merged_0x7FFE that
    // is 16386 and 16380.
    char line[96];
    std::snprintf(line, sizeof(line), "merged string would be too long, size %d %d\n", blockB + 4,
                  blockA);
    EXPECT_EQ(capture.contains(line), !c.merges) << capture.text();
    // A text longer than either block fits only where they merged.
    const std::string longer(static_cast<size_t>(std::max(blockA, blockB)) + 2, 'c');
    // Getting the first offset back proves the merge without relying on the message: for blocks of
    // 16380 the text needs 16384 bytes, more than either block but well within the merged 32764.
    EXPECT_EQ(stringHeapAdd(p, longer.c_str()) == first, c.merges);
}

// The rows sit on both sides of the limit: 32764 still merges, while 32766 and 32768 do not.
const MergeCase kMerges[] = {
    {"merged_32764", 16379, 16379, true},   // 16380 + 16380 + 4
    {"merged_0x7FFE", 16379, 16381, false},  // 16380 + 16382 + 4 = 0x7FFE
    {"merged_32768", 16381, 16381, false},
};

INSTANTIATE_TEST_SUITE_P(Cap, ScriptHeapMerge, ::testing::ValuesIn(kMerges),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScriptStacks, LiteralsOfSlotOneCarryTheirOwnTag) {
    ScriptSession session;
    Assembler a;
    a.label("start").literal(0xC801, 5).literal(0x8801, 6).literal(0x8001, 7).op(Stop);
    ScriptProgram* p = session.load("tags.int", a.build());
    programRun(p, -1);
    EXPECT_EQ(p->flags & kProgramError, 0);
    // Listed from the top of the stack down, so in the reverse of the order in which the literals
    // were pushed. Index 0 is the last one, 0x8001 with 7, and index 2 the first, 0xC801 with 5.
    const uint16_t tags[] = {0x8001, 0x8801, 0xC801};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(stackValue(p, i).tag, tags[i]);
        EXPECT_EQ(stackValue(p, i).word, 7 - i);
    }
}

}  // namespace
