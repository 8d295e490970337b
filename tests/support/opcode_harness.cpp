/*
 * Assembles a one-procedure script from a list of opcodes, runs it with or without a script
 * record, and hands back the program so that result and text can read its globals.
 */
#include "support/opcode_harness.h"

#include "script/interpreter.h"
#include "world/anim.h"
#include "support/script_session.h"

using namespace sasm;

OpcodeHarness::~OpcodeHarness() {
    anim_stop();
}

ScriptProgram* OpcodeHarness::run(int32_t opcode, const std::vector<OpValue>& args, int results,
                                  bool with_record, const Setup& setup) {
    return run_steps({OpStep{opcode, args, results}}, with_record, setup);
}

ScriptProgram* OpcodeHarness::run_steps(const std::vector<OpStep>& steps, bool with_record, const Setup& setup) {
    Assembler a = scriptProgram(8);
    a.procedure("talk_p_proc", "talk");
    a.procBegin("talk");
    // Only steps with a result advance this: for results of 0, 1, 1 the second step fills global 1
    // and the third global 2.
    int global = 1;
    for (const OpStep& step : steps) {
        for (const OpValue& v : step.args) {
            if (v.kind == OpValue::Int) a.pushInt(v.i);
            if (v.kind == OpValue::Str) a.pushString(v.s).pushString("").op(Add);
            // Every float argument is 1.5, whatever the OpValue holds.
            if (v.kind == OpValue::Float) a.pushFloat(1.5f);
        }
        a.op(static_cast<uint16_t>(step.opcode));
        if (step.results == 1) a.pushInt(global++).op(StoreGlobal);
    }
    a.procEnd();
    runner_.addProgram("case", a.build());
    if (with_record) {
        int32_t sid = runner_.record(kScriptTypeItem, 0);
        ScriptRecord* r = runner_.rec(sid);
        if (r == nullptr) return nullptr;
        if (setup) setup(r);
        exec_script_proc(sid, kProcTalk);
        // Looked up again by id, because the procedure may have removed the record; the caller
        // then gets null.
        r = runner_.rec(sid);
        last_sid_ = sid;
        return r != nullptr ? r->program : nullptr;
    }
    // Loads the file that addProgram stored under "case". Without a record, setup is not called
    // and last_sid_ keeps its value.
    ScriptProgram* p = programLoad("scripts\\case.int");
    if (p == nullptr) return nullptr;
    runListAdd(p);
    programRun(p, -1);
    programCallProcedure(p, 2);
    return p;
}

int32_t OpcodeHarness::result(ScriptProgram* p, int n) const {
    return programGlobal(p, n);
}

std::string OpcodeHarness::text(ScriptProgram* p, int n) const {
    // The tag has to travel with the value, since it tells stackText how to read the number.
    StackCell cell{programGlobalTag(p, n), programGlobal(p, n)};
    return stackText(p, cell);
}
