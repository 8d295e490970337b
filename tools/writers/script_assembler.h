// A small assembler for compiled script programs: labels, typed literals, the
// identifier and static-string pools with their offset bases, the procedure
// table and the start-up code with the engine's return points. Tests, fuzz
// seeds, benchmarks and the sample data set write their programs with it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sasm {

// Opcode words of the core set.
enum Op : uint16_t {
    Noop = 0x8000,
    CriticalOn = 0x8002,
    CriticalOff = 0x8003,
    Jmp = 0x8004,
    Call = 0x8005,
    TimedCall = 0x8006,
    ConditionalCall = 0x8007,
    Callstart = 0x8008,
    Exec = 0x8009,
    Spawn = 0x800A,
    Fork = 0x800B,
    FromReturn = 0x800C,
    ToReturn = 0x800D,
    Exit = 0x800E,
    Detach = 0x800F,
    End = 0x8010,
    Stop = 0x8011,
    FetchGlobal = 0x8012,
    StoreGlobal = 0x8013,
    FetchExternal = 0x8014,
    StoreExternal = 0x8015,
    ExportVar = 0x8016,
    ExportProc = 0x8017,
    Swap = 0x8018,
    SwapReturn = 0x8019,
    Pop = 0x801A,
    Dup = 0x801B,
    Return = 0x801C,
    ReturnEndRun = 0x801D,
    DropReturn = 0x801E,
    RestoreContext = 0x801F,
    RestoreReturn = 0x8020,
    EndCall = 0x8021,
    EndImportedCall = 0x8022,
    EndImportedCallRun = 0x8023,
    ReturnToCaller = 0x8024,
    EndCallResult = 0x8025,
    EndImportedCallResult = 0x8026,
    CheckArgCount = 0x8027,
    LookupStringProc = 0x8028,
    PopBase = 0x8029,
    PopToBase = 0x802A,
    PushBase = 0x802B,
    SetGlobalsBase = 0x802C,
    FetchProcAddress = 0x802D,
    Dump = 0x802E,
    BranchIfZero = 0x802F,
    BranchIfZeroKeep = 0x8030,
    Store = 0x8031,
    Fetch = 0x8032,
    Equal = 0x8033,
    NotEqual = 0x8034,
    LessEqual = 0x8035,
    GreaterEqual = 0x8036,
    Less = 0x8037,
    Greater = 0x8038,
    Add = 0x8039,
    Subtract = 0x803A,
    Multiply = 0x803B,
    Div = 0x803C,
    Mod = 0x803D,
    And = 0x803E,
    Or = 0x803F,
    BitAnd = 0x8040,
    BitOr = 0x8041,
    BitXor = 0x8042,
    BitNot = 0x8043,
    Floor = 0x8044,
    Not = 0x8045,
    Negate = 0x8046,
    Wait = 0x8047,
    Cancel = 0x8048,
    CancelAll = 0x8049,
    IntLiteral = 0xC001,
    FloatLiteral = 0xA001,
    StringLiteral = 0x9001,
};

// Offsets in the file of the parts of the header (for tests that break them).
struct Layout {
    int32_t procedureCount;  // offset of the count word (42)
    int32_t identifiers;     // offset of the identifier area's size word
    int32_t staticStrings;   // offset of the static table's size word
    int32_t code;            // first byte of code
};

class Assembler {
  public:
    Assembler();

    // Pools. Identifier offsets count from the area's size word (the first is
    // 4); static string offsets count from 4 bytes after the table's size word
    // (the first is 0). Equal texts share one entry.
    int32_t identifier(const std::string& text);
    int32_t staticString(const std::string& text);

    // Adds a procedure entry; its body is at label body. Returns its index.
    int procedure(const std::string& name, const std::string& body, int32_t argumentCount = 0,
                  int32_t flags = 0);
    // The label the start-up code jumps to (default "start").
    Assembler& entry(const std::string& label);

    // Code.
    Assembler& label(const std::string& name);
    Assembler& op(uint16_t opcode);
    Assembler& literal(uint16_t tag, uint32_t word);
    Assembler& pushInt(int32_t value);
    Assembler& pushFloat(float value);
    Assembler& pushString(const std::string& text);
    Assembler& pushIdentifier(const std::string& name);  // integer literal of an identifier offset
    Assembler& pushAddress(const std::string& label);    // integer literal of a label's offset
    Assembler& jump(const std::string& label);
    Assembler& branchIfZero(const std::string& label);  // pops a condition pushed before

    // Procedure frames: begin pops the argument count and sets the frame base;
    // end drops locals and arguments and returns; endWithResult returns the
    // value on top of the stack to a script caller.
    Assembler& procBegin(const std::string& label);
    Assembler& procEnd();
    Assembler& procEndWithResult();
    // Calls procedure index with the argument values already pushed.
    Assembler& callProc(int index, int32_t argumentCount);

    std::vector<uint8_t> build() const;
    Layout layout() const;

  private:
    struct Fixup {
        size_t at;
        std::string label;
    };
    struct Proc {
        int32_t name;
        std::string body;
        int32_t argumentCount;
        int32_t flags;
    };
    void emit16(uint16_t v);
    void emit32(uint32_t v);

    std::string entry_ = "start";
    std::vector<uint8_t> identifiers_;
    std::map<std::string, int32_t> identifierOffsets_;
    std::vector<uint8_t> statics_;
    std::map<std::string, int32_t> staticOffsets_;
    std::vector<Proc> procs_;
    std::vector<uint8_t> code_;
    std::map<std::string, size_t> labels_;
    std::vector<Fixup> fixups_;
    int returnLabels_ = 0;
};

}  // namespace sasm
