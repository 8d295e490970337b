// An interpreter session for tests, fuzz targets and benchmarks: starts the
// interpreter on the manual host clock, serves programLoad from in-memory
// files, and frees every program and export at the end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script/interpreter.h"

class ScriptSession {
  public:
    ScriptSession();
    ~ScriptSession();
    ScriptSession(const ScriptSession&) = delete;
    ScriptSession& operator=(const ScriptSession&) = delete;

    // Makes bytes readable by programLoad under path (any case).
    void addFile(const std::string& path, std::vector<uint8_t> bytes);
    // Adds the file, loads it and puts it in the run list (null when refused).
    ScriptProgram* load(const std::string& path, std::vector<uint8_t> bytes);
};

struct StackCell {
    uint16_t tag;
    int32_t word;
};

// The value n places below the top of the program's data stack (0 = top).
StackCell stackValue(const ScriptProgram* program, int n = 0);
// The text of a string value of the program (empty for other tags).
std::string stackText(ScriptProgram* program, StackCell cell);
float cellFloat(StackCell cell);
// The run-list node of a program (null when it is not listed).
RunListNode* runListNodeOf(const ScriptProgram* program);
