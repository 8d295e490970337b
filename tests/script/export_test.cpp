// Exported procedures and variables shared between programs.
#include <gtest/gtest.h>

#include <string>

#include "script/export.h"
#include "script/interpreter.h"
#include "support/debug_capture.h"
#include "writers/script_assembler.h"
#include "support/script_session.h"

namespace {

using namespace sasm;

// Loads a program whose code stops at its first instruction. The table tests need a program only
// as an owner, with a name and an instance, and call the export functions directly instead of
// through opcodes.
ScriptProgram* idle(ScriptSession& session, const char* name) {
    Assembler a;
    a.procedure("p", "start");
    a.label("start").op(Stop);
    return session.load(name, a.build());
}

// The expected 8838 is what multiplying by 9 and adding the next lower-case letter gives: 97 for
// a, 97 * 9 + 98 = 971, then 971 * 9 + 99 = 8838. The remainder modulo the table size is the slot
// where a search starts, so changing the hash moves these slots.
TEST(Export, HashAndStartSlots) {
    EXPECT_EQ(exportHashName("abc"), 8838u);
    EXPECT_EQ(exportHashName("ABC"), 8838u);
    EXPECT_EQ(exportHashName("abc") % kExportTableSize, 734u);
    EXPECT_EQ(exportHashName("a") % kExportTableSize, 97u);
    EXPECT_EQ(exportHashName("main_counter_variable_long_name"), 1619927627u);
    EXPECT_EQ(exportHashName("main_counter_variable_long_name") % kExportTableSize, 833u);
}

TEST(Export, NamesIgnoreCaseInBothTables) {
    ScriptSession session;
    ScriptProgram* a = idle(session, "a.int");
    EXPECT_EQ(exportVarAdd(a, "Counter"), 0);
    EXPECT_EQ(exportVarStore(a, "COUNTER", kValueInt, 3), 0);
    uint16_t tag = 0;
    int32_t value = 0;
    EXPECT_EQ(exportVarFetch(a, "counter", &tag, &value), 0);
    EXPECT_EQ(value, 3);
    // The variable of the same name does not get in the way, because procedures and variables are
    // kept in separate tables.
    EXPECT_EQ(exportProcAdd(a, "Counter", 100, 0), 0);
    int32_t address = 0;
    // Starts at -1 so that the 0 expected below can only come from the lookup writing it.
    int32_t count = -1;
    EXPECT_EQ(exportProcGet("COUNTER", &address, &count), a);
    EXPECT_EQ(address, 100);
    EXPECT_EQ(count, 0);
}

TEST(Export, VariablesBelongToTheExportingProgramName) {
    ScriptSession session;
    ScriptProgram* a = idle(session, "a.int");
    ScriptProgram* b = idle(session, "b.int");
    ASSERT_EQ(exportVarAdd(a, "v"), 0);
    exportVarStore(a, "v", kValueInt, 5);
    // A result of 1 is a refusal: b has another program name, so the variable stays with a and
    // keeps its 5. Reading is not restricted in this way, as the fetch through b shows.
    EXPECT_EQ(exportVarAdd(b, "v"), 1);
    uint16_t tag = 0;
    int32_t value = 0;
    exportVarFetch(b, "v", &tag, &value);
    EXPECT_EQ(value, 5);
    // Another instance of a program with the same name resets it to 0.
    ScriptProgram* again = idle(session, "A.INT");
    EXPECT_EQ(exportVarAdd(again, "v"), 0);
    exportVarFetch(b, "v", &tag, &value);
    EXPECT_EQ(tag, kValueInt);
    EXPECT_EQ(value, 0);
}

TEST(Export, VariableValuesKeepTheirTypes) {
    ScriptSession session;
    ScriptProgram* a = idle(session, "a.int");
    ScriptProgram* b = idle(session, "b.int");
    exportVarAdd(a, "f");
    // A float is passed as its raw bits in the 32-bit value, and the tag alone tells it from an
    // int, so both must come back unchanged.
    exportVarStore(a, "f", kValueFloat, 0x3FC00000);
    uint16_t tag = 0;
    int32_t value = 0;
    exportVarFetch(b, "f", &tag, &value);
    EXPECT_EQ(tag, kValueFloat);
    EXPECT_EQ(value, 0x3FC00000);
    // A static string of a comes back as a dynamic string in b's heap.
    Assembler text;
    text.label("start").pushString("shared text").op(Stop);
    ScriptProgram* t = session.load("t.int", text.build());
    exportVarAdd(t, "s");
    // Value 0 refers to the first string in t's own static strings, so it has a meaning only
    // together with t. That is why the fetch has to hand b a string of its own.
    exportVarStore(t, "s", kValueString, 0);
    exportVarFetch(b, "s", &tag, &value);
    EXPECT_EQ(tag, kValueDynamicString);
    EXPECT_STREQ(programStringText(b, tag, value), "shared text");
}

TEST(Export, ProceduresBelongToAProgramInstance) {
    ScriptSession session;
    ScriptProgram* a = idle(session, "a.int");
    ScriptProgram* b = idle(session, "b.int");
    EXPECT_EQ(exportProcAdd(a, "p", 10, 0), 0);
    EXPECT_EQ(exportProcAdd(b, "p", 20, 0), 1);
    EXPECT_EQ(exportProcAdd(a, "p", 30, 2), 0);  // the same instance updates it
    int32_t address = 0;
    int32_t count = 0;
    EXPECT_EQ(exportProcGet("p", &address, &count), a);
    EXPECT_EQ(address, 30);
    EXPECT_EQ(count, 2);
    exportVarAdd(a, "kept");
    exportVarStore(a, "kept", kValueInt, 9);
    // Freeing a program removes its procedures, so b can now claim p. The variable kept outlives
    // its owner and goes only with exportVarClearAll. The pointer a must not be used after this
    // call.
    programFree(runListNodeOf(a));
    EXPECT_EQ(exportProcGet("p", &address, &count), nullptr);
    EXPECT_EQ(exportProcAdd(b, "p", 20, 0), 0);
    uint16_t tag = 0;
    int32_t value = 0;
    EXPECT_EQ(exportVarFetch(b, "kept", &tag, &value), 0);
    EXPECT_EQ(value, 9);
    exportVarClearAll();
    EXPECT_EQ(exportVarFetch(b, "kept", &tag, &value), 1);
}

TEST(Export, LongNamesAreCutWhenStoredButComparedWhole) {
    ScriptSession session;
    ScriptProgram* a = idle(session, "a.int");
    const std::string name(40, 'n');
    EXPECT_EQ(exportVarAdd(a, name.c_str()), 0);
    uint16_t tag = 0;
    int32_t value = 0;
    // The add succeeded, but the stored name is shorter than the 40 characters searched for, so
    // the comparison fails and the fetch reports 1. The store and the procedure lookup miss for
    // the same reason.
    EXPECT_EQ(exportVarFetch(a, name.c_str(), &tag, &value), 1);
    EXPECT_EQ(exportVarStore(a, name.c_str(), kValueInt, 1), 1);
    EXPECT_EQ(exportProcAdd(a, name.c_str(), 1, 0), 0);
    int32_t address = 0;
    EXPECT_EQ(exportProcGet(name.c_str(), &address, &value), nullptr);
}

TEST(Export, ANewStartOfTheInterpreterBeginsWithEmptyTables) {
    {
        ScriptSession session;
        ScriptProgram* a = idle(session, "a.int");
        exportVarAdd(a, "left_over");
        exportVarStore(a, "left_over", kValueInt, 4);
        // The closing brace then ends the first session, so the second one starts after a complete
        // shutdown.
        exportFreeAll();  // interpreter exit without the script manager's clear
    }
    ScriptSession session;
    ScriptProgram* b = idle(session, "b.int");
    uint16_t tag = 0;
    int32_t value = 0;
    EXPECT_EQ(exportVarFetch(b, "left_over", &tag, &value), 1);
    EXPECT_EQ(exportVarAdd(b, "left_over"), 0);
}

TEST(Export, EmptyNamesAreRefused) {
    ScriptSession session;
    ScriptProgram* a = idle(session, "a.int");
    EXPECT_EQ(exportVarAdd(a, ""), 1);
    EXPECT_EQ(exportProcAdd(a, "", 1, 0), 1);
}

TEST(Export, FullTablesRefuseNewNames) {
    ScriptSession session;
    ScriptProgram* a = idle(session, "a.int");
    // As many different names as there are slots must all fit, so names whose hashes collide have
    // to find another free slot, right up to the last one.
    for (int i = 0; i < kExportTableSize; ++i) {
        ASSERT_EQ(exportVarAdd(a, ("v" + std::to_string(i)).c_str()), 0) << i;
        ASSERT_EQ(exportProcAdd(a, ("p" + std::to_string(i)).c_str(), i, 0), 0) << i;
    }
    EXPECT_EQ(exportVarAdd(a, "one_more"), 1);
    EXPECT_EQ(exportProcAdd(a, "one_more", 1, 0), 1);
    int32_t address = 0;
    int32_t count = 0;
    // With no empty slot left to end a search, looking up an unknown name must still stop and
    // report a miss.
    EXPECT_EQ(exportProcGet("missing", &address, &count), nullptr);
    uint16_t tag = 0;
    EXPECT_EQ(exportVarFetch(a, "missing", &tag, &count), 1);
}

TEST(Export, OpcodesReportRefusals) {
    ScriptSession session;
    Assembler owner;
    owner.label("start").pushIdentifier("v").op(ExportVar).pushFloat(1.5f).pushIdentifier("v");
    owner.op(StoreExternal).op(Stop);
    ScriptProgram* a = session.load("owner.int", owner.build());
    // The export happens when the opcode runs, not on loading, so the owner has to run before the
    // other program.
    programRun(a, -1);
    Assembler other;
    other.procedure("p", "start");
    other.label("start").pushIdentifier("v").op(FetchExternal).pushIdentifier("v").op(ExportVar);
    other.op(Stop);
    DebugCapture capture;
    ScriptProgram* b = session.load("other.int", other.build());
    programRun(b, -1);
    EXPECT_TRUE(capture.contains("External variable v already exists")) << capture.text();
    // The fetch ran before the refused export, so finding its value here shows that the refusal
    // left the stack cell intact.
    const StackCell fetched = stackValue(b);
    EXPECT_EQ(fetched.tag, kValueFloat);
    EXPECT_EQ(cellFloat(fetched), 1.5f);
    capture.clear();
    Assembler missing;
    missing.label("start").pushIdentifier("nothing").op(FetchExternal).op(Stop);
    ScriptProgram* c = session.load("missing.int", missing.build());
    programRun(c, -1);
    EXPECT_TRUE(capture.contains("External variable nothing does not exist\n"));
    capture.clear();
    Assembler clash;
    clash.procedure("p", "start");
    clash.label("start").pushInt(0).pushInt(0).op(ExportProc).op(Stop);
    // The same code loaded under two names gives two instances. The first to run owns p, and the
    // second gets the error.
    ScriptProgram* d = session.load("clash1.int", clash.build());
    ScriptProgram* e = session.load("clash2.int", clash.build());
    programRun(d, -1);
    programRun(e, -1);
    EXPECT_TRUE(capture.contains("Error exporting procedure p")) << capture.text();
}

}  // namespace
