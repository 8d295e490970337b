/*
 * Lets script programs share procedures and variables by name through two fixed hash tables. A
 * name's hash gives its start slot, and collisions are followed in equal steps. Procedure slots
 * point at the exporting program and are cleared by a delete hook, which exportInit must have
 * registered. Variables keep a copy of the owner's name instead, so they outlast the program until
 * a bulk clear.
 */
#include "script/export.h"

#include <strings.h>
#include <cstring>

#include "platform/memory/memory.h"
#include "script/interpreter.h"
#include "script/interpreter_lib.h"

namespace {

struct ExportProc {
    char name[kExportNameSize];
    ScriptProgram* program;
    int32_t argumentCount;
    int32_t address;
};

struct ExportVar {
    char name[kExportNameSize];
    char* owner;
    uint16_t tag;
    int32_t value;
    char* text;  // owned copy when the value is a string
};

ExportProc g_procs[kExportTableSize];
ExportVar g_vars[kExportTableSize];

// 1013 is prime, so steps of 7 reach every slot before returning to the start, which is what ends
// the probe loops. Slot 1010 is followed by 1017 % 1013 = 4.
int nextSlot(int slot) {
    return (slot + 7) % kExportTableSize;
}

int startSlot(const char* name) {
    return static_cast<int>(exportHashName(name) % kExportTableSize);
}

void copyName(char* dest, const char* name) {
    std::strncpy(dest, name, kExportNameSize - 1);
    dest[kExportNameSize - 1] = '\0';
}

// The mask drops the dynamic bit 0x0800, so 0x9801 and 0x9001 both count as strings.
bool isStringTag(uint16_t tag) {
    return (tag & kValueTypeMask) == kValueString;
}

void freeVarText(ExportVar& var) {
    if (var.text != nullptr) {
        MEM_FREE_OR_EXIT(var.text);
        var.text = nullptr;
    }
}

template <typename Slot>
int freeSlot(Slot* table, const char* name) {
    const int start = startSlot(name);
    int slot = start;
    do {
        // Takes the first gap without looking for the name further on, so callers run their find
        // first.
        if (table[slot].name[0] == '\0') return slot;
        slot = nextSlot(slot);
    } while (slot != start);
    return -1;
}

}  // namespace

uint32_t exportHashName(const char* name) {
    uint32_t h = 0;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c != 0; ++c) {
        // Case is folded here because the finds compare with strcasecmp; otherwise "AB" and "ab"
        // would start at different slots. Both give 97, then 97 * 9 + 0 + 98 = 971.
        const uint32_t lower = (*c >= 'A' && *c <= 'Z') ? *c + 32u : *c;
        h = h * 9u + (h >> 29) + lower;
    }
    return h;
}

int exportProcFind(const char* name) {
    const int start = startSlot(name);
    int slot = start;
    do {
        const ExportProc& proc = g_procs[slot];
        // Free slots are passed over, not taken as the end: exportClearProgram leaves gaps inside
        // probe chains, and stopping there would lose the names beyond them.
        if (proc.program != nullptr && strcasecmp(proc.name, name) == 0) return slot;
        slot = nextSlot(slot);
    } while (slot != start);
    return -1;
}

int exportVarFind(const char* name) {
    const int start = startSlot(name);
    int slot = start;
    do {
        const ExportVar& var = g_vars[slot];
        // A gap does end this search, because variables are never removed singly, only all
        // together.
        if (var.name[0] == '\0') return -1;
        if (strcasecmp(var.name, name) == 0) return slot;
        slot = nextSlot(slot);
    } while (slot != start);
    return -1;
}

void exportInit() {
    interpreterLibAddDeleteHook(exportClearProgram);
}

int exportProcAdd(ScriptProgram* program, const char* name, int32_t address,
                  int32_t argumentCount) {
    // An empty name would mark its slot free.
    if (name[0] == '\0') return 1;
    int slot = exportProcFind(name);
    if (slot != -1) {
        // The same program may export again and update its entry; a name held by another program
        // is refused.
        if (g_procs[slot].program != program) return 1;
    } else {
        slot = freeSlot(g_procs, name);
        if (slot == -1) return 1;
        copyName(g_procs[slot].name, name);
        g_procs[slot].program = program;
    }
    g_procs[slot].argumentCount = argumentCount;
    g_procs[slot].address = address;
    return 0;
}

ScriptProgram* exportProcGet(const char* name, int32_t* address, int32_t* argumentCount) {
    const int slot = exportProcFind(name);
    if (slot == -1) return nullptr;
    *address = g_procs[slot].address;
    *argumentCount = g_procs[slot].argumentCount;
    return g_procs[slot].program;
}

int exportVarAdd(ScriptProgram* program, const char* name) {
    if (name[0] == '\0') return 1;
    int slot = exportVarFind(name);
    if (slot != -1) {
        const char* owner = g_vars[slot].owner != nullptr ? g_vars[slot].owner : "";
        // Ownership goes by program name in any case, so a reloaded program can export again. Its
        // variable then restarts as integer 0.
        if (strcasecmp(owner, program->name) != 0) return 1;
        freeVarText(g_vars[slot]);
    } else {
        slot = freeSlot(g_vars, name);
        if (slot == -1) return 1;
        copyName(g_vars[slot].name, name);
        g_vars[slot].owner = MEM_STRDUP_OR_EXIT(program->name);
    }
    g_vars[slot].tag = kValueInt;
    g_vars[slot].value = 0;
    return 0;
}

int exportVarFetch(ScriptProgram* program, const char* name, uint16_t* tag, int32_t* value) {
    const int slot = exportVarFind(name);
    if (slot == -1) return 1;
    const ExportVar& var = g_vars[slot];
    *tag = var.tag;
    *value = isStringTag(var.tag) ? stringHeapAdd(program, var.text != nullptr ? var.text : "")
                                  : var.value;
    return 0;
}

int exportVarStore(ScriptProgram* program, const char* name, uint16_t tag, int32_t value) {
    const int slot = exportVarFind(name);
    if (slot == -1) return 1;
    ExportVar& var = g_vars[slot];
    freeVarText(var);
    if (isStringTag(tag)) {
        // A string value means something only together with the storing program, so the text
        // itself is copied. It is kept as a dynamic string whichever string tag came in.
        const char* text = programStringText(program, tag, value);
        var.text = MEM_STRDUP_OR_EXIT(text != nullptr ? text : "");
        var.tag = kValueDynamicString;
        var.value = 0;
    } else {
        var.tag = tag;
        var.value = value;
    }
    return 0;
}

void exportClearProgram(ScriptProgram* program) {
    for (ExportProc& proc : g_procs) {
        if (proc.program == program) {
            proc.name[0] = '\0';
            proc.program = nullptr;
        }
    }
}

void exportVarClearAll() {
    for (ExportVar& var : g_vars) {
        if (var.name[0] == '\0') continue;
        freeVarText(var);
        if (var.owner != nullptr) MEM_FREE_OR_EXIT(var.owner);
        var.owner = nullptr;
        var.name[0] = '\0';
        var.tag = 0;
        var.value = 0;
    }
}

void exportFreeAll() {
    // The names go too: a later start of the interpreter must not meet slots
    // whose owner text is already freed.
    for (ExportVar& var : g_vars) {
        if (var.name[0] == '\0') continue;
        freeVarText(var);
        if (var.owner != nullptr) MEM_FREE_OR_EXIT(var.owner);
        var.owner = nullptr;
        var.name[0] = '\0';
    }
}
