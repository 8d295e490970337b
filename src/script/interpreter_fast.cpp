// The decoded form of a program's code and the fast path that runs it.
//
// Each code offset is decoded once, on first use, into a FastOp: the opcode's
// kind, its literal operand in native order and the offset of what follows.
// A literal integer followed by a variable, jump or arithmetic opcode becomes
// one operation that counts as the two steps it stands for. Only opcodes
// whose table slot holds the core handler are decoded; the writable procedure
// table and anything unusual stay with the general loop, which also runs any
// fast operation whose operands are not the plain case (dynamic strings,
// overflow, bad cells, stack limits). A fast operation either completes
// exactly as its opcodes would, or changes nothing and hands over.
#include <climits>
#include <cstring>

#include "script/interpreter.h"
#include "script/interpreter_internal.h"

using namespace interp;

namespace interp {

uint32_t g_opcodeGeneration = 1;

}  // namespace interp

namespace {

enum FastKind : uint8_t {
    kUndecoded = 0,
    kGeneral,
    kLiteral,
    kBinary,
    kBinaryImmediate,
    kFetchGlobalImmediate,
    kStoreGlobalImmediate,
    kFetchLocalImmediate,
    kStoreLocalImmediate,
    kJumpImmediate,
    kBranchIfZero,
};

enum Binary : uint8_t {
    kAdd,
    kSubtract,
    kMultiply,
    kDivide,
    kModulo,
    kEqual,
    kNotEqual,
    kLessEqual,
    kGreaterEqual,
    kLess,
    kGreater,
    kAnd,
    kOr,
    kBitAnd,
    kBitOr,
    kBitXor,
    kNotBinary,
};

inline int32_t wrapSubInt(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

struct BinaryHandler {
    OpcodeHandler handler;
    Binary binary;
};

const BinaryHandler kBinaryHandlers[] = {
    {op_add, kAdd},           {op_subtract, kSubtract},   {op_multiply, kMultiply},
    {op_div, kDivide},        {op_mod, kModulo},          {op_equal, kEqual},
    {op_not_equal, kNotEqual}, {op_less_equal, kLessEqual}, {op_greater_equal, kGreaterEqual},
    {op_less, kLess},         {op_greater, kGreater},     {op_and, kAnd},
    {op_or, kOr},             {op_bit_and, kBitAnd},      {op_bit_or, kBitOr},
    {op_bit_xor, kBitXor},
};

Binary binaryOf(OpcodeHandler handler) {
    for (const BinaryHandler& entry : kBinaryHandlers) {
        if (entry.handler == handler) return entry.binary;
    }
    return kNotBinary;
}

// The integer result of a binary opcode on two integers; false where the
// opcode does something else (a float sum on overflow, a division error).
inline bool binaryInt(uint8_t binary, int32_t a, int32_t b, int32_t* result) {
    switch (binary) {
        case kAdd:
            if ((b > 0 && a >= INT32_MAX - b) || (b < 0 && a < INT32_MIN - b)) return false;
            *result = a + b;
            return true;
        case kSubtract:
            *result = wrapSubInt(a, b);
            return true;
        case kMultiply:
            *result = static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
            return true;
        case kDivide:
            if (b == 0) return false;
            *result = b == -1 ? wrapSubInt(0, a) : a / b;
            return true;
        case kModulo:
            if (b == 0) return false;
            *result = b == -1 ? 0 : a % b;
            return true;
        case kEqual:
            *result = a == b;
            return true;
        case kNotEqual:
            *result = a != b;
            return true;
        case kLessEqual:
            *result = a <= b;
            return true;
        case kGreaterEqual:
            *result = a >= b;
            return true;
        case kLess:
            *result = a < b;
            return true;
        case kGreater:
            *result = a > b;
            return true;
        case kAnd:
            *result = a != 0 && b != 0;
            return true;
        case kOr:
            *result = a != 0 || b != 0;
            return true;
        case kBitAnd:
            *result = static_cast<int32_t>(static_cast<uint32_t>(a) & static_cast<uint32_t>(b));
            return true;
        case kBitOr:
            *result = static_cast<int32_t>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
            return true;
        case kBitXor:
            *result = static_cast<int32_t>(static_cast<uint32_t>(a) ^ static_cast<uint32_t>(b));
            return true;
        default:
            return false;
    }
}

// True when [pc, pc + length) lies in the code the opcodes never write: inside
// the file and clear of the procedure table (whose words opcodes change).
bool decodable(const ScriptProgram* program, int64_t pc, int64_t length) {
    if (pc < 0 || pc + length > program->imageSize) return false;
    const int64_t tableBegin = program->procedures;
    const int64_t tableEnd = static_cast<int64_t>(program->identifiers);
    return pc + length <= tableBegin || pc >= tableEnd;
}

OpcodeHandler handlerAt(const ScriptProgram* program, int32_t pc, uint16_t* opcode) {
    if (!decodable(program, pc, 2)) return nullptr;
    *opcode = load16(program->image + pc);
    if ((*opcode & 0x8000) == 0) return nullptr;
    return g_opcodes[*opcode & 0x3FF];
}

void decode(const ScriptProgram* program, int32_t pc, FastOp* op) {
    *op = FastOp{};
    op->kind = kGeneral;
    uint16_t opcode = 0;
    const OpcodeHandler handler = handlerAt(program, pc, &opcode);
    if (handler == nullptr) return;
    op->opcode = opcode;
    op->steps = 1;
    op->next = pc + 2;
    if (handler == op_branch_if_zero) {
        op->kind = kBranchIfZero;
        return;
    }
    const Binary binary = binaryOf(handler);
    if (binary != kNotBinary) {
        op->kind = kBinary;
        op->binary = binary;
        return;
    }
    if (handler != op_push_literal || opcode == kValueDynamicString || !decodable(program, pc, 6)) {
        return;
    }
    op->kind = kLiteral;
    op->tag = opcode;
    op->operand = load32(program->image + pc + 2);
    op->next = pc + 6;
    if (opcode != kValueInt) return;
    uint16_t second = 0;
    const OpcodeHandler following = handlerAt(program, pc + 6, &second);
    if (following == nullptr) return;
    uint8_t kind = kLiteral;
    const Binary immediate = binaryOf(following);
    if (immediate != kNotBinary) {
        kind = kBinaryImmediate;
        op->binary = immediate;
    } else if (following == op_fetch_global) {
        kind = kFetchGlobalImmediate;
    } else if (following == op_store_global) {
        kind = kStoreGlobalImmediate;
    } else if (following == op_fetch) {
        kind = kFetchLocalImmediate;
    } else if (following == op_store) {
        kind = kStoreLocalImmediate;
    } else if (following == op_jmp) {
        kind = kJumpImmediate;
    }
    if (kind == kLiteral) return;
    op->kind = kind;
    op->steps = 2;
    op->opcode = second;
    op->next = pc + 8;
}

inline void writeCell(uint8_t* at, uint16_t tag, int32_t word) {
    store32(at, word);
    store16(at + 4, tag);
}

// The data-stack offset of cell index from base, or -1 outside the stack.
inline int64_t cellAt(int32_t base, int32_t index) {
    const int64_t offset = static_cast<int64_t>(base) + 6 * static_cast<int64_t>(index);
    return offset < 0 || offset + 6 > kProgramStackSize ? -1 : offset;
}

// Runs one decoded operation on the stack and pc given; false (and nothing
// changed) when it is not the plain case and the general loop must run its
// first opcode.
inline bool runOne(const FastOp& op, uint8_t* stack, int32_t& depth, int32_t& pc,
                   int32_t globalsBase, int32_t frameBase) {
    int32_t next = op.next;
    switch (op.kind) {
        case kLiteral:
            if (depth + 6 >= kProgramStackSize) return false;
            writeCell(stack + depth, op.tag, op.operand);
            depth += 6;
            break;
        case kBinary: {
            if (depth < 12) return false;
            const uint16_t rightTag = load16(stack + depth - 2);
            const uint16_t leftTag = load16(stack + depth - 8);
            if (!isInt(leftTag) || !isInt(rightTag)) return false;
            int32_t result;
            if (!binaryInt(op.binary, load32(stack + depth - 12), load32(stack + depth - 6),
                           &result)) {
                return false;
            }
            writeCell(stack + depth - 12, kValueInt, result);
            depth -= 6;
            break;
        }
        case kBinaryImmediate: {
            if (depth < 6 || depth + 6 >= kProgramStackSize) return false;
            if (!isInt(load16(stack + depth - 2))) return false;
            int32_t result;
            if (!binaryInt(op.binary, load32(stack + depth - 6), op.operand, &result)) return false;
            writeCell(stack + depth, kValueInt, op.operand);  // the literal, as pushed
            writeCell(stack + depth - 6, kValueInt, result);
            break;
        }
        case kFetchGlobalImmediate:
        case kFetchLocalImmediate: {
            if (depth + 6 >= kProgramStackSize) return false;
            const int32_t base = op.kind == kFetchGlobalImmediate ? globalsBase : frameBase;
            const int64_t cell = cellAt(base, op.operand);
            if (cell < 0) return false;
            // The literal goes first: a cell at the top of the stack reads it back.
            uint8_t saved[6];
            std::memcpy(saved, stack + depth, 6);
            writeCell(stack + depth, kValueInt, op.operand);
            const uint16_t tag = load16(stack + cell + 4);
            if (tag == kValueDynamicString) {
                std::memcpy(stack + depth, saved, 6);
                return false;
            }
            const int32_t word = load32(stack + cell);
            writeCell(stack + depth, tag, word);
            depth += 6;
            break;
        }
        case kStoreGlobalImmediate:
        case kStoreLocalImmediate: {
            if (depth < 6 || depth + 6 >= kProgramStackSize) return false;
            const int32_t base = op.kind == kStoreGlobalImmediate ? globalsBase : frameBase;
            const int64_t cell = cellAt(base, op.operand);
            if (cell < 0) return false;
            const uint16_t tag = load16(stack + depth - 2);
            if (tag == kValueDynamicString) return false;
            const int32_t word = load32(stack + depth - 6);
            uint8_t saved[6];
            std::memcpy(saved, stack + depth, 6);
            writeCell(stack + depth, kValueInt, op.operand);
            if (load16(stack + cell + 4) == kValueDynamicString) {
                std::memcpy(stack + depth, saved, 6);
                return false;
            }
            writeCell(stack + cell, tag, word);
            depth -= 6;
            break;
        }
        case kJumpImmediate:
            if (depth + 6 >= kProgramStackSize) return false;
            writeCell(stack + depth, kValueInt, op.operand);
            next = op.operand;
            break;
        case kBranchIfZero: {
            if (depth < 12) return false;
            if (load16(stack + depth - 2) == kValueDynamicString ||
                load16(stack + depth - 8) == kValueDynamicString) {
                return false;
            }
            if (load32(stack + depth - 6) == 0) next = load32(stack + depth - 12);
            depth -= 12;
            break;
        }
        default:
            return false;
    }
    pc = next;
    return true;
}

}  // namespace

namespace interp {

int32_t runFast(ScriptProgram* program, int32_t allowed) {
    ProgramRuntime* runtime = program->runtime;
    if (runtime->fastGeneration != g_opcodeGeneration) {
        runtime->fast.assign(static_cast<size_t>(program->imageSize / 2 + 1), FastOp{});
        runtime->fastGeneration = g_opcodeGeneration;
    }
    FastOp* ops = runtime->fast.data();
    const int32_t lastPc = program->imageSize - 2;
    uint8_t* stack = program->dataStack;
    const int32_t globalsBase = program->globalsBase;
    const int32_t frameBase = program->frameBase;
    int32_t depth = program->dataStackDepth;
    int32_t pc = program->pc;
    uint16_t current = program->currentOpcode;
    int32_t used = 0;
    while (pc >= 0 && (pc & 1) == 0 && pc <= lastPc) {
        FastOp& op = ops[pc >> 1];
        if (op.kind == kUndecoded) decode(program, pc, &op);
        if (op.kind == kGeneral || op.steps > allowed - used) break;
        if (!runOne(op, stack, depth, pc, globalsBase, frameBase)) break;
        used += op.steps;
        current = op.opcode;
    }
    program->dataStackDepth = depth;
    program->pc = pc;
    program->currentOpcode = current;
    return used;
}

}  // namespace interp
