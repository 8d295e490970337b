/*
 * Builds a running script manager on top of an ObjectWorld. The constructor writes the list and
 * message files, fixes the clock, then starts the manager; started() turns true only when both
 * start-up calls returned 0. Tests then write programs under scripts, make records that name a
 * program by its list row, and read the outcome back from the program's data stack as 6-byte
 * cells.
 */
#include "support/script_runner.h"

#include "platform/host/host_clock.h"
#include "platform/ui/input.h"
#include "script/interpreter.h"
#include "world/map.h"

namespace {

// world_ is built in the initializer list, so its options have to come from a function instead of
// from statements in the constructor body.
ObjectWorld::Options with_party(const std::string& party_txt) {
    ObjectWorld::Options options;
    options.party_txt = party_txt;
    return options;
}

}  // namespace

ScriptRunner::ScriptRunner(const std::string& scripts_lst, const std::string& party_txt)
    : world_(with_party(party_txt)) {
    if (!world_.ok()) return;
    world_.write_text("scripts\\scripts.lst", scripts_lst);
    world_.write_text("text\\english\\game\\script.msg", "{100}{}{Script message}\n");
    host_clock_set_manual(true);
    host_clock_set(1000);
    task_run_all();  // the poll time, which the tick's stamps start from
    if (scr_init() != 0) return;
    if (scr_game_init() != 0) return;
    scr_critter_procs_on();
    started_ = true;
}

ScriptRunner::~ScriptRunner() {
    scr_game_exit();
    scr_exit();
    map_free_vars();
    *map_header() = MapHeader{};
    host_clock_set_manual(false);
}

void ScriptRunner::addProgram(const std::string& name, const std::vector<uint8_t>& bytes) {
    world_.write("scripts\\" + name + ".int", bytes);
}

void ScriptRunner::writeFile(const std::string& path, const std::string& text) {
    std::string relative = path;
    // "art/items/a.txt" becomes "art\items\a.txt"; a path that already has backslashes passes
    // unchanged.
    for (char& c : relative) c = c == '/' ? '\\' : c;
    world_.write_text(relative, text);
}

int32_t ScriptRunner::record(int type, int32_t list_index) {
    int32_t sid = -1;
    if (scr_create(&sid, type) != 0) return -1;
    ScriptRecord* r = rec(sid);
    r->list_index = list_index;
    return sid;
}

ScriptRecord* ScriptRunner::rec(int32_t sid) {
    ScriptRecord* r = nullptr;
    scr_ptr(sid, &r);
    return r;
}

sasm::Assembler scriptProgram(int globals) {
    using namespace sasm;
    Assembler a;
    a.procedure("__none", "none");
    a.procedure("fallback", "fallback");
    a.label("start").op(SetGlobalsBase);
    // Each push leaves one 6-byte cell on the stack above the base, so global i starts 6 * i bytes
    // after it.
    for (int i = 0; i < globals; ++i) a.pushInt(0);
    // Run ticks that come back here stop again.
    a.label("idle").op(Stop).jump("idle");
    a.procBegin("none").procEnd();
    // The value 1 is pushed first and the global's index 0 after it.
    a.procBegin("fallback").pushInt(1).pushInt(0).op(StoreGlobal).procEnd();
    return a;
}

int32_t programGlobal(const ScriptProgram* p, int i) {
    // Global 2 starts at globalsBase + 12: four value bytes, high byte first, then the tag at +
    // 16. Bytes 00 00 01 02 read as 258.
    const uint8_t* c = p->dataStack + p->globalsBase + 6 * i;
    return static_cast<int32_t>((static_cast<uint32_t>(c[0]) << 24) | (static_cast<uint32_t>(c[1]) << 16) |
                                (static_cast<uint32_t>(c[2]) << 8) | c[3]);
}

uint16_t programGlobalTag(const ScriptProgram* p, int i) {
    const uint8_t* c = p->dataStack + p->globalsBase + 6 * i + 4;
    return static_cast<uint16_t>((c[0] << 8) | c[1]);
}
