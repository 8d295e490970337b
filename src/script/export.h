// Exported procedures and variables: two process-wide tables of 1013 slots
// through which programs share procedures and variables by name (any case).
#pragma once

#include <cstdint>

struct ScriptProgram;

constexpr int kExportTableSize = 1013;
constexpr int kExportNameSize = 32;

void exportInit();
int exportProcAdd(ScriptProgram* program, const char* name, int32_t address, int32_t argumentCount);
ScriptProgram* exportProcGet(const char* name, int32_t* address, int32_t* argumentCount);
int exportVarAdd(ScriptProgram* program, const char* name);
int exportVarFetch(ScriptProgram* program, const char* name, uint16_t* tag, int32_t* value);
int exportVarStore(ScriptProgram* program, const char* name, uint16_t tag, int32_t value);
void exportClearProgram(ScriptProgram* program);
void exportVarClearAll();
void exportFreeAll();

// Internal lookups (exposed for tests): the start slot of a name and the
// slot index holding it, or -1.
uint32_t exportHashName(const char* name);
int exportProcFind(const char* name);
int exportVarFind(const char* name);
