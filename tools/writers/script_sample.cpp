// Sample data: a small compiled script written by our own assembler. It keeps
// a visit counter in its first global and exports it as "sample_visits".
#include "writers/sample_data.h"
#include "writers/script_assembler.h"

namespace {

std::vector<unsigned char> sampleScript() {
    using namespace sasm;
    Assembler a;
    a.procedure("start", "start_proc");
    a.procedure("map_enter_p_proc", "map_enter");
    a.label("start").op(SetGlobalsBase).pushInt(0);
    a.pushIdentifier("sample_visits").op(ExportVar).op(Stop);
    a.procBegin("start_proc").procEnd();
    a.procBegin("map_enter").pushInt(0).op(FetchGlobal).pushInt(1).op(Add).op(Dup);
    a.pushInt(0).op(StoreGlobal).pushIdentifier("sample_visits").op(StoreExternal).procEnd();
    return a.build();
}

}  // namespace

SAMPLE_DATA_STEP("40-scripts", [](const std::filesystem::path& root) {
    return sample_data_write_file(root, "data/scripts/sample.int", sampleScript());
});

// ---------------------------------------------------------------- the game's scripts

#include "writers/dat_writer.h"
#include "writers/message_writer.h"

namespace {

using namespace sasm;

std::vector<unsigned char> bytes_of(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

std::vector<unsigned char> built(const Assembler& a) {
    std::vector<uint8_t> code = a.build();
    return std::vector<unsigned char>(code.begin(), code.end());
}

// The start-up code of a game script: globals base and n globals, then stop;
// procedure 0 is an empty placeholder.
Assembler game_script(int globals) {
    Assembler a;
    a.procedure("no_p_proc", "no_proc");
    a.label("start").op(SetGlobalsBase);
    for (int i = 0; i < globals; ++i) a.pushInt(0);
    a.label("idle").op(Stop).jump("idle");
    a.procBegin("no_proc").procEnd();
    return a;
}

// Game opcodes the sample scripts use.
constexpr uint16_t kOpScriptAction = 0x80C7;
constexpr uint16_t kOpLocalVar = 0x80C1;
constexpr uint16_t kOpSetLocalVar = 0x80C2;
constexpr uint16_t kOpSetGlobalVar = 0x80C6;
constexpr uint16_t kOpSetMapVar = 0x80C4;
constexpr uint16_t kOpDebugMsg = 0x8154;
constexpr uint16_t kOpMessageStr = 0x8105;
constexpr uint16_t kOpGameTime = 0x80EA;

// Row 0, the player: nothing to do yet.
std::vector<unsigned char> player_script() {
    Assembler a = game_script(0);
    a.procedure("start", "start_proc");
    a.procBegin("start_proc").procEnd();
    return built(a);
}

// Row 1, the cellar map: entering sets global 1 (the cellar door open) and
// map variable 0 to the game time.
std::vector<unsigned char> cellar_script() {
    Assembler a = game_script(0);
    a.procedure("map_enter_p_proc", "enter");
    a.procBegin("enter").pushInt(1).pushInt(1).op(kOpSetGlobalVar);
    a.pushInt(0).op(kOpGameTime).op(kOpSetMapVar).procEnd();
    return built(a);
}

// Rows 2 and 3, spatial triggers: a creaking floor (radius 3) and a loose
// stone (radius 0) that count their visitors in local variable 0.
std::vector<unsigned char> trap_script(const std::string& line) {
    Assembler a = game_script(0);
    a.procedure("spatial_p_proc", "step");
    a.procBegin("step").pushString(line).op(kOpDebugMsg);
    a.pushInt(0).pushInt(0).op(kOpLocalVar).pushInt(1).op(Add).op(kOpSetLocalVar).procEnd();
    return built(a);
}

// Row 4, the cellar door: each use counts in local variable 0.
std::vector<unsigned char> door_script() {
    Assembler a = game_script(0);
    a.procedure("use_p_proc", "use");
    a.procBegin("use").pushInt(0).pushInt(0).op(kOpLocalVar).pushInt(1).op(Add).op(kOpSetLocalVar);
    a.pushString("The cellar door creaks.").op(kOpDebugMsg).procEnd();
    return built(a);
}

// Row 5, the miller who talks: "talk_p_proc" prints line 100 of its dialogue
// file; local variable 1 remembers that it was said.
std::vector<unsigned char> miller_script() {
    Assembler a = game_script(0);
    a.procedure("talk_p_proc", "talk");
    a.procBegin("talk").pushInt(6).pushInt(100).op(kOpMessageStr).op(kOpDebugMsg);
    a.pushInt(1).pushInt(1).op(kOpSetLocalVar).procEnd();
    return built(a);
}

// Row 6, the clock: each timed event counts in local variable 0 and tells
// which procedure ran.
std::vector<unsigned char> clock_script() {
    Assembler a = game_script(0);
    a.procedure("timed_event_p_proc", "tick");
    a.procBegin("tick").pushInt(0).pushInt(0).op(kOpLocalVar).pushInt(1).op(Add).op(kOpSetLocalVar);
    a.op(kOpScriptAction).op(Pop).procEnd();
    return built(a);
}

}  // namespace

SAMPLE_ARCHIVE_ENTRY("master.dat", "scripts\\scripts.lst", true, [] {
    return bytes_of(
        "player.int    ; the player                 # local_vars=0\r\n"
        "cellar.int    ; the cellar map\r\n"
        "floor.int     ; creaking floor, radius 3   # local_vars=1\r\n"
        "stone.int     ; loose stone, radius 0      # local_vars=1\r\n"
        "celdoor.int   ; the cellar door            # local_vars=1\r\n"
        "miller.int    ; the miller of Oakmere      # local_vars=2\r\n"
        "clock.int     ; the mill clock             # local_vars=1\r\n"
        "talker.int    ; Tovar the ferryman         # local_vars=1\r\n");
});
SAMPLE_ARCHIVE_ENTRY("master.dat", "scripts\\player.int", true, player_script);
SAMPLE_ARCHIVE_ENTRY("master.dat", "scripts\\cellar.int", true, cellar_script);
SAMPLE_ARCHIVE_ENTRY("master.dat", "scripts\\floor.int", true,
                     [] { return trap_script("The floorboards creak under your feet."); });
SAMPLE_ARCHIVE_ENTRY("master.dat", "scripts\\stone.int", true,
                     [] { return trap_script("A loose stone shifts."); });
SAMPLE_ARCHIVE_ENTRY("master.dat", "scripts\\celdoor.int", true, door_script);
SAMPLE_ARCHIVE_ENTRY("master.dat", "scripts\\miller.int", true, miller_script);
SAMPLE_ARCHIVE_ENTRY("master.dat", "scripts\\clock.int", true, clock_script);
SAMPLE_ARCHIVE_ENTRY("master.dat", "text\\english\\game\\script.msg", true, [] {
    return bytes_of("# Messages of the script manager.\r\n" +
                    message_file_text({{100, "", "You see nothing special."},
                                       {101, "", "Nothing happens."},
                                       {102, "", "The mill wheel turns slowly."}}));
});
SAMPLE_ARCHIVE_ENTRY("master.dat", "text\\english\\dialog\\miller.msg", true, [] {
    return bytes_of(message_file_text({{100, "MILLER1", "Flour for the valley, stranger. What brings you?"},
                                       {101, "MILLER2", "The river has been low since spring."},
                                       {102, "", "Mind the stairs to the cellar."}}));
});
