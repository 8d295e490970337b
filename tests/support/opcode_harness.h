// Runs game opcodes inside a script procedure: a program whose "talk_p_proc"
// pushes the given arguments and calls each opcode in turn, storing the
// results in globals 1, 2, ..., run through exec_script_proc of a fresh
// record (or, without a record, called directly on a loaded program). The
// animation sequences the opcodes leave running end with the harness.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/script_runner.h"

struct OpValue {
    enum Kind { Int, Str, Float } kind;
    int32_t i;
    std::string s;
};
inline OpValue I(int32_t v) { return {OpValue::Int, v, {}}; }
// A dynamic string (made by adding two static strings).
inline OpValue S(const std::string& v) { return {OpValue::Str, 0, v}; }
inline OpValue F() { return {OpValue::Float, 0, {}}; }

struct OpStep {
    int32_t opcode;
    std::vector<OpValue> args;
    int results;  // 0 or 1
};

class OpcodeHarness {
  public:
    explicit OpcodeHarness(ScriptRunner& runner) : runner_(runner) {}
    // Ends the animation sequences the opcodes started.
    ~OpcodeHarness();
    OpcodeHarness(const OpcodeHarness&) = delete;
    OpcodeHarness& operator=(const OpcodeHarness&) = delete;

    using Setup = std::function<void(ScriptRecord*)>;
    // One opcode; its result (if any) lands in global 1.
    ScriptProgram* run(int32_t opcode, const std::vector<OpValue>& args, int results, bool with_record = true,
                       const Setup& setup = nullptr);
    // Several opcodes in one procedure; the k-th result lands in global k.
    ScriptProgram* run_steps(const std::vector<OpStep>& steps, bool with_record = true, const Setup& setup = nullptr);

    int32_t result(ScriptProgram* p, int n = 1) const;
    std::string text(ScriptProgram* p, int n = 1) const;
    int32_t last_sid() const { return last_sid_; }

  private:
    ScriptRunner& runner_;
    int32_t last_sid_ = -1;
};
