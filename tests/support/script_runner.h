// The script-program runner: a started script manager over the small world
// of the object tests (art lists, prototypes, the object system with the
// player) and a few script files (scripts\scripts.lst, game\script.msg,
// programs written by the test assembler), on the host's manual clock, where tests make records and run
// their procedures through exec_script_proc. Opcode tests add their cases on
// top of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script/scripts.h"
#include "support/object_world.h"
#include "writers/script_assembler.h"

class ScriptRunner {
  public:
    // scripts_lst is the text of scripts\scripts.lst; party_txt that of
    // "data\party.txt" (empty: one entry, the player).
    explicit ScriptRunner(const std::string& scripts_lst, const std::string& party_txt = "");
    ~ScriptRunner();
    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;

    bool started() const { return started_; }
    // Writes scripts\<name>.int.
    void addProgram(const std::string& name, const std::vector<uint8_t>& bytes);
    // Writes a data file (path with '\' or '/').
    void writeFile(const std::string& path, const std::string& text);
    // A new record of type whose program is scripts.lst row list_index; -1
    // when it cannot be made.
    int32_t record(int type, int32_t list_index);
    ScriptRecord* rec(int32_t sid);

    ObjectWorld& world() { return world_; }

  private:
    ObjectWorld world_;
    bool started_ = false;
};

// A script program of the shape the manager expects: the start-up code sets
// the globals base, makes `globals` globals of value 0 and stops (again at
// every later run tick), procedure 0 is an
// empty placeholder and procedure 1 is "fallback" (run for absent
// procedures), whose body stores 1 in global 0. Tests add their procedures
// with procedure(), procBegin() ... procEnd().
sasm::Assembler scriptProgram(int globals = 4);
// Global cell i of a program (globals base 0 in these programs).
int32_t programGlobal(const ScriptProgram* program, int i);
// Tag of global cell i.
uint16_t programGlobalTag(const ScriptProgram* program, int i);
