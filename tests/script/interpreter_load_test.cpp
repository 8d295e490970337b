// Loading compiled programs: layout, lookup by name, and malformed files that
// must be refused before anything reads outside them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/files/db.h"
#include "script/export.h"
#include "script/interpreter.h"
#include "support/debug_capture.h"
#include "writers/sample_data.h"
#include "writers/script_assembler.h"
#include "support/script_session.h"
#include "support/temp_folder.h"
#include "support/scope_exit.h"

namespace {

using namespace sasm;

// Builds the smallest file that has every area the loader checks: two procedure records, an
// identifier area, one static string and code. The fixed offsets used by the damage cases depend
// on this shape, and "talk_p_proc" must stay the last name, because one case overwrites the final
// byte of the identifier area.
Assembler sample() {
    Assembler a;
    a.procedure("start", "start");
    a.procedure("talk_p_proc", "start", 1);
    a.label("start").pushString("hello").op(Stop);
    return a;
}

// Writes a word in the files' big-endian order, so 0x0AAAAAAB becomes 0A AA AA AB. There is no
// bounds check: at + 3 must lie inside the vector.
void put32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
    bytes[at] = static_cast<uint8_t>(v >> 24);
    bytes[at + 1] = static_cast<uint8_t>(v >> 16);
    bytes[at + 2] = static_cast<uint8_t>(v >> 8);
    bytes[at + 3] = static_cast<uint8_t>(v);
}

TEST(ScriptLoad, LayoutOfALoadedProgram) {
    ScriptSession session;
    Assembler a = sample();
    const Layout where = a.layout();
    ScriptProgram* p = session.load("scripts\\sample.int", a.build());
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->name, "scripts\\sample.int");
    // The procedure block starts at byte 42 with a four-byte count, so the first record is at 46.
    EXPECT_EQ(p->procedures, 42);
    EXPECT_EQ(p->identifiers, where.identifiers);
    EXPECT_EQ(p->staticStrings, where.staticStrings);
    // -1 marks a base that no opcode has set yet.
    EXPECT_EQ(p->frameBase, -1);
    EXPECT_EQ(p->globalsBase, -1);
    EXPECT_EQ(p->pc, 0);
    EXPECT_EQ(p->flags, kProgramListed);
    EXPECT_EQ(p->dynamicStrings, nullptr);
    // Identifier offsets count from the area's four-byte size word, so the first name is at 4.
    // Static string offsets start at the first text, so "hello" is at 0.
    EXPECT_STREQ(programIdentifierText(p, 4), "start");
    EXPECT_STREQ(programStringText(p, kValueString, 0), "hello");
}

TEST(ScriptLoad, LookupByNameIgnoresCase) {
    ScriptSession session;
    Assembler a;
    a.procedure("Start", "start");
    a.procedure("start", "start");
    a.procedure("other", "start");
    a.label("start").op(Stop);
    ScriptProgram* p = session.load("lookup.int", a.build());
    // Two names differ only in case and both match; the lower index wins.
    EXPECT_EQ(programFindProcedure(p, "START"), 0);
    EXPECT_EQ(programFindProcedure(p, "Other"), 2);
    EXPECT_EQ(programFindProcedure(p, "missing"), -1);
    Assembler empty;
    empty.label("start").op(Stop);
    ScriptProgram* q = session.load("empty.int", empty.build());
    // "start" is only a code label here. With no records in the table the search ends at -1.
    EXPECT_EQ(programFindProcedure(q, "start"), -1);
}

TEST(ScriptLoad, MissingFileIsReportedWithoutARunningProgram) {
    ScriptSession session;
    // The capture has to exist before the load, or the messages would be missed.
    DebugCapture capture;
    EXPECT_EQ(programLoad("scripts\\none.int"), nullptr);
    EXPECT_TRUE(capture.contains("Couldn't open scripts\\none.int for read\n"));
    EXPECT_TRUE(capture.contains("No current script"));
}

// One way to spoil the sample file. damage edits the bytes in place and gets the layout of the
// intact file; reason is the end of the message expected from the loader.
struct Malformed {
    const char* name;
    std::function<void(std::vector<uint8_t>&, const Layout&)> damage;
    const char* reason;
};

// Lets GoogleTest print a case by its name instead of dumping its raw bytes.
std::ostream& operator<<(std::ostream& out, const Malformed& m) {
    return out << m.name;
}

class ScriptMalformed : public ::testing::TestWithParam<Malformed> {};

TEST_P(ScriptMalformed, IsRefused) {
    ScriptSession session;
    Assembler a = sample();
    std::vector<uint8_t> bytes = a.build();
    // The offsets come from the assembler, not from the bytes, so they stay right whatever the
    // case cuts off.
    GetParam().damage(bytes, a.layout());
    DebugCapture capture;
    session.addFile("bad.int", bytes);
    EXPECT_EQ(programLoad("bad.int"), nullptr);
    EXPECT_TRUE(capture.contains(std::string("Bad compiled script bad.int: ") + GetParam().reason))
        << capture.text();
}

// Offsets: the count is at 42, records of 24 bytes start at 46, and each begins with its name
// offset. A count of 0x0AAAAAAB needs 178956971 * 24 = 4294967304 bytes, which is 8 modulo 2^32,
// so a size check in 32-bit arithmetic would take it for a tiny table. Cutting inside the size
// word of an area is reported against the area before it: identifiers + 2 still gives "procedure
// table past the end".
const Malformed kMalformed[] = {
    {"empty", [](auto& b, auto&) { b.clear(); }, "file too short"},
    {"startup_only", [](auto& b, auto&) { b.resize(42); }, "file too short"},
    {"count_cut", [](auto& b, auto&) { b.resize(45); }, "file too short"},
    {"table_cut", [](auto& b, auto& l) { b.resize(l.identifiers + 2); },
     "procedure table past the end"},
    {"identifiers_cut", [](auto& b, auto& l) { b.resize(l.staticStrings + 2); },
     "identifier area past the end"},
    {"statics_cut", [](auto& b, auto& l) { b.resize(l.code - 1); }, "static strings past the end"},
    {"huge_count", [](auto& b, auto&) { put32(b, 42, 0x7FFFFFFF); },
     "procedure table past the end"},
    {"count_wraps_32_bits", [](auto& b, auto&) { put32(b, 42, 0x0AAAAAAB); },
     "procedure table past the end"},
    {"negative_count", [](auto& b, auto&) { put32(b, 42, 0xFFFFFFFF); },
     "negative procedure count"},
    {"huge_identifier_size", [](auto& b, auto& l) { put32(b, l.identifiers, 0x7FFFFFF0); },
     "identifier area past the end"},
    {"negative_identifier_size", [](auto& b, auto& l) { put32(b, l.identifiers, 0xFFFFFFF0); },
     "identifier area past the end"},
    {"huge_static_size", [](auto& b, auto& l) { put32(b, l.staticStrings, 0x7FFFFFFF); },
     "static strings past the end"},
    {"negative_static_size", [](auto& b, auto& l) { put32(b, l.staticStrings, 0x80000000); },
     "static strings past the end"},
    {"name_in_the_size_word", [](auto& b, auto&) { put32(b, 46, 0); },
     "procedure name outside the identifier area"},
    {"name_past_the_area", [](auto& b, auto&) { put32(b, 46 + 24, 4096); },
     "procedure name outside the identifier area"},
    {"name_negative", [](auto& b, auto&) { put32(b, 46, 0x80000000); },
     "procedure name outside the identifier area"},
    {"unterminated_last_name",
     [](auto& b, auto& l) { b[l.staticStrings - 1] = 'x'; },  // "talk_p_proc" loses its NUL
     "procedure name outside the identifier area"},
};
INSTANTIATE_TEST_SUITE_P(Files, ScriptMalformed, ::testing::ValuesIn(kMalformed),
                         [](const auto& info) { return std::string(info.param.name); });

// Tries every shorter length of a valid file. The code offset is the exact border: below it some
// table is incomplete, and from it on the file loads, even with no code at all.
TEST(ScriptLoad, EveryCutBeforeTheCodeIsRefusedAndEveryCutAfterLoads) {
    ScriptSession session;
    Assembler a = sample();
    const std::vector<uint8_t> whole = a.build();
    const auto code = static_cast<size_t>(a.layout().code);
    for (size_t length = 0; length < whole.size(); ++length) {
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(length));
        DebugCapture capture;
        ScriptProgram* p = programLoadFromMemory("cut.int", cut.data(), cut.size());
        EXPECT_EQ(p != nullptr, length >= code) << length;
        // A refused cut leaves nothing to run or to put on the run list.
        if (p == nullptr) continue;
        runListAdd(p);
        // The budget of 100 bounds the run whatever the cut code does.
        programRun(p, 100);  // code cut short stops the program, nothing more
        EXPECT_NE(p->flags & (kProgramStopped | kProgramError), 0) << length;
    }
}

TEST(ScriptLoad, LoadingFromInsideARunBlamesTheRunningProgram) {
    ScriptSession session;
    std::vector<uint8_t> bad = sample().build();
    // The huge count makes the load fail only when the parent's Fork reaches it.
    put32(bad, 42, 0x7FFFFFFF);
    session.addFile("bad.int", bad);
    Assembler parent;
    parent.label("start").pushString("bad.int").op(Fork).op(Stop);
    DebugCapture capture;
    ScriptProgram* p = session.load("parent.int", parent.build());
    programRun(p, -1);
    // The failed load ends the parent, because it is the program running at that moment.
    EXPECT_EQ(p->flags & (kProgramExited | kProgramError), kProgramExited | kProgramError);
    EXPECT_TRUE(capture.contains("Current script: parent.int"));
    // The run list has no second entry, so the refused child never joined it.
    EXPECT_EQ(runListHead()->next, nullptr);
}

}  // namespace

namespace {

TEST(ScriptLoad, ProgramsComeThroughTheDataFileLayer) {
    TempFolder folder;
    folder.write("data/scripts/sample.int", sample().build());
    ScriptSession session;
    // With no reader set, programLoad goes to the data files. The call follows the session's
    // construction, so it has the last word on the reader.
    interpreterSetProgramReader(nullptr);
    ASSERT_TRUE(file_add_search_path(folder.at("data").c_str()));
    // Destroyed in reverse order, this guard calls db_exit before the session and the folder go
    // away.
    ScopeExit end_db(db_exit);
    // The file was written in lower case with forward slashes; upper case and a backslash must
    // still find it.
    ScriptProgram* p = programLoad("scripts\\SAMPLE.INT");
    ASSERT_NE(p, nullptr);
    runListAdd(p);
    EXPECT_EQ(programFindProcedure(p, "talk_p_proc"), 1);
    DebugCapture capture;
    EXPECT_EQ(programLoad("scripts\\missing.int"), nullptr);
    EXPECT_TRUE(capture.contains("Couldn't open scripts\\missing.int for read\n"));
}

}  // namespace

namespace {

TEST(ScriptLoad, SampleDataScriptCountsVisits) {
    TempFolder folder;
    ASSERT_TRUE(sample_data_write_step("40-scripts", folder.path()));
    ScriptSession session;
    interpreterSetProgramReader(nullptr);
    ASSERT_TRUE(file_add_search_path(folder.at("data").c_str()));
    ScopeExit end_db(db_exit);
    ScriptProgram* p = programLoad("scripts\\sample.int");
    ASSERT_NE(p, nullptr);
    runListAdd(p);
    // The start code has to run before any procedure is called, since the exported variable is
    // fetched by name later.
    programRun(p, -1);
    const int32_t enter = programFindProcedure(p, "map_enter_p_proc");
    // Rules out both -1 for a missing name and index 0.
    ASSERT_GT(enter, 0);
    programCallProcedure(p, enter);
    programCallProcedure(p, enter);
    uint16_t tag = 0;
    int32_t visits = 0;
    EXPECT_EQ(exportVarFetch(p, "sample_visits", &tag, &visits), 0);
    // Two calls give 2, so the exported variable keeps its value from one call to the next.
    EXPECT_EQ(visits, 2);
    EXPECT_EQ(p->flags & kProgramError, 0);
}

}  // namespace
