// The decoded form of a program's code and the fast path that runs it.
//
// Each code offset is decoded once, on first use, into a FastOp: the opcode's
// kind, its literal operand in native order and the offset of what follows.
// A literal integer followed by a variable, jump or arithmetic opcode becomes
// one operation that counts as the two steps it stands for; longer runs the
// compiler emits for every loop (a global combined with a literal, a result
// stored into a global, a call, a procedure's end with its result, a loop's
// test of a variable) become one operation too. Only opcodes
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
    kBinaryImmediateBranch,
    kToReturn,
    kLiteralToReturn,
    kFromReturn,
    kPushBase,
    kPopBase,
    kPopToBase,
    kReturn,
    kCallImmediate,
    kFetchGlobalBinary,
    kBinaryStoreGlobal,
    kFetchGlobalBinaryStore,
    kLoopTest,
    kCallSequence,
    kReturnResult,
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
// Always inlined: the fused opcodes pass a constant opcode and the switch
// folds away (the optimiser at link time may leave it a call otherwise).
__attribute__((always_inline)) inline bool binaryInt(uint8_t binary, int32_t a, int32_t b,
                                                     int32_t* result) {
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

// An arithmetic operation followed by a literal and a global store: the
// result goes into the global as part of the same operation.
void addStoreGlobal(const ScriptProgram* program, FastOp* op) {
    uint16_t tag = 0;
    uint16_t store = 0;
    if (handlerAt(program, op->next, &tag) != op_push_literal || tag != kValueInt ||
        !decodable(program, op->next, 6) ||
        handlerAt(program, op->next + 6, &store) != op_store_global) {
        return;
    }
    op->kind = op->kind == kBinary ? kBinaryStoreGlobal : kFetchGlobalBinaryStore;
    op->store = load32(program->image + op->next + 2);
    op->partialOpcode = op->opcode;
    op->opcode = store;
    op->steps += 2;
    op->next += 8;
}

void decodeKind(const ScriptProgram* program, int32_t pc, FastOp* op) {
    *op = FastOp{};
    op->kind = kGeneral;
    uint16_t opcode = 0;
    const OpcodeHandler handler = handlerAt(program, pc, &opcode);
    if (handler == nullptr) return;
    op->opcode = opcode;
    op->steps = 1;
    op->next = pc + 2;
    struct Single {
        OpcodeHandler handler;
        FastKind kind;
    };
    static const Single kSingles[] = {
        {op_branch_if_zero, kBranchIfZero}, {op_to_return, kToReturn},
        {op_from_return, kFromReturn},      {op_push_base, kPushBase},
        {op_pop_base, kPopBase},            {op_pop_to_base, kPopToBase},
        {op_return, kReturn},
    };
    for (const Single& single : kSingles) {
        if (handler == single.handler) {
            op->kind = single.kind;
            break;
        }
    }
    if (op->kind != kGeneral) {
        // A procedure's end with its result: the result to the return stack,
        // the frame dropped, the result back, the caller's frame and the
        // return address taken.
        static const OpcodeHandler kEnd[] = {op_to_return, op_pop_to_base, op_from_return,
                                             op_pop_base, op_return};
        uint16_t word = 0;
        for (int i = 0; i < 5; ++i) {
            if (handlerAt(program, pc + 2 * i, &word) != kEnd[i]) return;
        }
        op->kind = kReturnResult;
        op->steps = 5;
        op->opcode = word;
        op->next = pc + 10;
        return;
    }
    const Binary binary = binaryOf(handler);
    if (binary != kNotBinary) {
        op->kind = kBinary;
        op->binary = binary;
        addStoreGlobal(program, op);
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
    // The test at the top of a loop: the exit address, a global compared
    // with a literal, and the branch on the result.
    uint16_t words[4] = {};
    if (following == op_push_literal && second == kValueInt && decodable(program, pc + 6, 6) &&
        (handlerAt(program, pc + 12, &words[0]) == op_fetch_global ||
         handlerAt(program, pc + 12, &words[0]) == op_fetch) &&
        handlerAt(program, pc + 14, &words[1]) == op_push_literal && words[1] == kValueInt &&
        decodable(program, pc + 14, 6) && handlerAt(program, pc + 22, &words[3]) == op_branch_if_zero) {
        const Binary compare = binaryOf(handlerAt(program, pc + 20, &words[2]));
        if (compare != kNotBinary) {
            op->kind = kLoopTest;
            op->local = handlerAt(program, pc + 12, &words[0]) == op_fetch ? 1 : 0;
            op->binary = compare;
            op->global = load32(program->image + pc + 8);
            op->second = load32(program->image + pc + 16);
            op->partialOpcode = opcode;
            op->opcode = words[3];
            op->steps = 6;
            op->next = pc + 24;
            return;
        }
    }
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
    } else if (following == op_to_return) {
        kind = kLiteralToReturn;
    } else if (following == op_call) {
        kind = kCallImmediate;
    }
    if (kind == kLiteral) return;
    // A call: the return address to the return stack, the argument count,
    // the procedure index and the call.
    uint16_t words2[3] = {};
    if (kind == kLiteralToReturn && handlerAt(program, pc + 8, &words2[0]) == op_push_literal &&
        words2[0] == kValueInt && decodable(program, pc + 8, 12) &&
        handlerAt(program, pc + 14, &words2[1]) == op_push_literal && words2[1] == kValueInt &&
        handlerAt(program, pc + 20, &words2[2]) == op_call) {
        op->kind = kCallSequence;
        op->second = load32(program->image + pc + 10);  // the argument count
        op->store = load32(program->image + pc + 16);   // the procedure index
        op->steps = 5;
        op->opcode = words2[2];
        op->next = pc + 22;
        return;
    }
    op->kind = kind;
    op->steps = 2;
    op->opcode = second;
    op->next = pc + 8;
    // A comparison with a literal and the branch on its result.
    uint16_t third = 0;
    if (kind == kBinaryImmediate && handlerAt(program, pc + 8, &third) == op_branch_if_zero) {
        op->kind = kBinaryImmediateBranch;
        op->steps = 3;
        op->opcode = third;
        op->next = pc + 10;
    }
    // A global combined with a literal: literal, fetch, literal, arithmetic.
    uint16_t fourth = 0;
    if ((kind == kFetchGlobalImmediate || kind == kFetchLocalImmediate) &&
        handlerAt(program, pc + 8, &third) == op_push_literal && third == kValueInt &&
        decodable(program, pc + 8, 6)) {
        const Binary combined = binaryOf(handlerAt(program, pc + 14, &fourth));
        if (combined != kNotBinary) {
            op->local = kind == kFetchLocalImmediate ? 1 : 0;
            op->kind = kFetchGlobalBinary;
            op->binary = combined;
            op->second = load32(program->image + pc + 10);
            op->steps = 4;
            op->opcode = fourth;
            op->next = pc + 16;
            addStoreGlobal(program, op);
        }
    }
}

// The fast path's jump targets: one per kind, and for the arithmetic kinds
// one per opcode, so that each has its own branch.
constexpr uint8_t kBinaryCount = kNotBinary;
constexpr uint8_t kFirstBinaryTarget = kReturnResult + 1;

void decode(const ScriptProgram* program, int32_t pc, FastOp* op) {
    decodeKind(program, pc, op);
    op->target = op->kind;
    if (op->kind == kBinary) op->target = kFirstBinaryTarget + op->binary;
    if (op->kind == kBinaryImmediate) op->target = kFirstBinaryTarget + kBinaryCount + op->binary;
    if (op->kind == kBinaryImmediateBranch) {
        op->target = kFirstBinaryTarget + 2 * kBinaryCount + op->binary;
    }
    if (op->kind == kFetchGlobalBinary) {
        op->target = kFirstBinaryTarget + 3 * kBinaryCount + op->binary;
    }
    if (op->kind == kBinaryStoreGlobal) {
        op->target = kFirstBinaryTarget + 4 * kBinaryCount + op->binary;
    }
    if (op->kind == kFetchGlobalBinaryStore) {
        op->target = kFirstBinaryTarget + 5 * kBinaryCount + op->binary;
    }
    if (op->kind == kLoopTest) op->target = kFirstBinaryTarget + 6 * kBinaryCount + op->binary;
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

// A variable combined with a literal: the result on top and the cells above
// it as the opcodes would leave them. False (nothing changed) when it is not
// the plain integer case.
__attribute__((always_inline)) inline bool fetchGlobalCombine(uint8_t* stack, int32_t& depth,
                                                              int32_t globalsBase, int32_t index,
                                                              int32_t literal, uint8_t binary,
                                                              int32_t* result) {
    if (depth + 12 >= kProgramStackSize) return false;
    const int64_t cell = cellAt(globalsBase, index);
    // A cell at the top of the stack would read the index just pushed: the
    // general loop takes that case.
    if (cell < 0 || cell == depth || !isInt(load16(stack + cell + 4)) ||
        !binaryInt(binary, load32(stack + cell), literal, result)) {
        return false;
    }
    // What the opcodes leave: the result where the value was, the second
    // literal above it.
    writeCell(stack + depth + 6, kValueInt, literal);
    writeCell(stack + depth, kValueInt, *result);
    depth += 6;
    return true;
}

}  // namespace

namespace interp {

// Each operation ends in its own dispatch to the next (threaded code), which
// the processor predicts far better than one shared jump. An operation that
// is not the plain case leaves everything as it was and ends the run.
int32_t runFast(ScriptProgram* program, int32_t allowed) {
    ProgramRuntime* runtime = program->runtime;
    if (runtime->fastGeneration != g_opcodeGeneration) {
        runtime->fast.assign(static_cast<size_t>(program->imageSize / 2 + 1), FastOp{});
        runtime->fastGeneration = g_opcodeGeneration;
    }
    static void* const kTargets[] = {
        &&undecoded,      &&done,           &&literal,        &&done,
        &&done,           &&fetchImmediate, &&storeImmediate, &&fetchImmediate,
        &&storeImmediate, &&jumpImmediate,  &&branchIfZero,   &&done,
        &&toReturn,       &&literalToReturn, &&fromReturn,    &&pushBase,
        &&popBase,        &&popToBase,      &&returnTo,       &&callImmediate,
        &&done,           &&done,           &&done,           &&done,
        &&callSequence,   &&returnResult,
#define VM_BINARY_TARGETS(family)                                                          \
    &&family##_kAdd, &&family##_kSubtract, &&family##_kMultiply, &&family##_kDivide,       \
        &&family##_kModulo, &&family##_kEqual, &&family##_kNotEqual, &&family##_kLessEqual, \
        &&family##_kGreaterEqual, &&family##_kLess, &&family##_kGreater, &&family##_kAnd,   \
        &&family##_kOr, &&family##_kBitAnd, &&family##_kBitOr, &&family##_kBitXor,
        VM_BINARY_TARGETS(binary) VM_BINARY_TARGETS(binaryImmediate)
            VM_BINARY_TARGETS(binaryImmediateBranch) VM_BINARY_TARGETS(fetchGlobalBinary)
                VM_BINARY_TARGETS(binaryStore) VM_BINARY_TARGETS(fetchGlobalBinaryStore)
                    VM_BINARY_TARGETS(loopTest)
#undef VM_BINARY_TARGETS
    };
    static_assert(sizeof(kTargets) / sizeof(kTargets[0]) == kFirstBinaryTarget + 7 * kBinaryCount);
    uint8_t* returns = program->returnStack;
    int32_t returnDepth = program->returnStackDepth;
    int32_t frame = program->frameBase;  // the frame opcodes change it
    FastOp* ops = runtime->fast.data();
    const int32_t lastPc = program->imageSize - 2;
    uint8_t* stack = program->dataStack;
    const int32_t globalsBase = program->globalsBase;
    int32_t depth = program->dataStackDepth;
    int32_t pc = program->pc;
    uint16_t current = program->currentOpcode;
    int32_t remaining = allowed;  // steps still allowed
    FastOp* op = nullptr;
    int32_t result = 0;
    int64_t cell = 0;
    uint8_t saved[6];

#define VM_DISPATCH()                                                             \
    do {                                                                          \
        if (pc < 0 || (pc & 1) != 0 || pc > lastPc) goto done;                    \
        op = &ops[pc >> 1];                                                       \
        if (op->steps > remaining) goto done;                                \
        goto* kTargets[op->target];                                                 \
    } while (0)
#define VM_NEXT(target)         \
    do {                        \
        remaining -= op->steps;    \
        current = op->opcode;   \
        pc = (target);          \
        VM_DISPATCH();          \
    } while (0)
// The operation that follows in the code: an even offset at most the file's
// size, which always has its entry (one past the last opcode decodes to the
// general loop, which reports it).
#define VM_FOLLOW()                                    \
    do {                                               \
        remaining -= op->steps;                          \
        current = op->opcode;                          \
        pc = op->next;                                 \
        op = &ops[pc >> 1];                            \
        if (op->steps > remaining) goto done;     \
        goto* kTargets[op->target];                      \
    } while (0)

    VM_DISPATCH();

// The store that ends an arithmetic operation: the literal, then the value
// into the global. Where the store is not the plain case, the arithmetic
// alone counts as done and the general loop goes on from the literal.
storeResult:
    cell = cellAt(globalsBase, op->store);
    if (depth + 6 >= kProgramStackSize || cell < 0) goto arithmeticOnly;
    writeCell(stack + depth, kValueInt, op->store);
    if (load16(stack + cell + 4) == kValueDynamicString) goto arithmeticOnly;
    // The value may overlap the global's cell: read it whole, then write.
    std::memcpy(saved, stack + depth - 6, 6);
    std::memcpy(stack + cell, saved, 6);
    depth -= 6;
    VM_FOLLOW();

arithmeticOnly:
    remaining -= op->steps - 2;
    current = op->partialOpcode;
    pc = op->next - 8;
    goto done;

// A loop test whose global is not the plain case: the exit address is pushed.
literalOnly:
    remaining -= 1;
    current = op->partialOpcode;
    pc += 6;
    goto done;

undecoded:
    decode(program, pc, op);
    VM_DISPATCH();

literal:
    if (depth + 6 >= kProgramStackSize) goto done;
    writeCell(stack + depth, op->tag, op->operand);
    depth += 6;
    VM_FOLLOW();

fetchImmediate:
    if (depth + 6 >= kProgramStackSize) goto done;
    cell = cellAt(op->kind == kFetchGlobalImmediate ? globalsBase : frame, op->operand);
    if (cell < 0) goto done;
    // The literal goes first: a cell at the top of the stack reads it back.
    // Handing over after it is written changes nothing: the general loop
    // writes the same literal there again.
    writeCell(stack + depth, kValueInt, op->operand);
    if (load16(stack + cell + 4) == kValueDynamicString) goto done;
    writeCell(stack + depth, load16(stack + cell + 4), load32(stack + cell));
    depth += 6;
    VM_FOLLOW();

storeImmediate:
    if (depth < 6 || depth + 6 >= kProgramStackSize) goto done;
    cell = cellAt(op->kind == kStoreGlobalImmediate ? globalsBase : frame, op->operand);
    if (cell < 0 || load16(stack + depth - 2) == kValueDynamicString) goto done;
    std::memcpy(saved, stack + depth - 6, 6);  // the value
    writeCell(stack + depth, kValueInt, op->operand);
    if (load16(stack + cell + 4) == kValueDynamicString) goto done;
    std::memcpy(stack + cell, saved, 6);
    depth -= 6;
    VM_FOLLOW();

jumpImmediate:
    if (depth + 6 >= kProgramStackSize) goto done;
    writeCell(stack + depth, kValueInt, op->operand);
    VM_NEXT(op->operand);

branchIfZero:
    if (depth < 12 || load16(stack + depth - 2) == kValueDynamicString ||
        load16(stack + depth - 8) == kValueDynamicString) {
        goto done;
    }
    depth -= 12;
    VM_NEXT(load32(stack + depth + 6) == 0 ? load32(stack + depth) : op->next);

toReturn:
    if (depth < 6 || returnDepth + 6 >= kProgramStackSize ||
        load16(stack + depth - 2) == kValueDynamicString) {
        goto done;
    }
    depth -= 6;
    std::memcpy(returns + returnDepth, stack + depth, 6);
    returnDepth += 6;
    VM_FOLLOW();

literalToReturn:
    if (depth + 6 >= kProgramStackSize || returnDepth + 6 >= kProgramStackSize) goto done;
    writeCell(stack + depth, kValueInt, op->operand);
    writeCell(returns + returnDepth, kValueInt, op->operand);
    returnDepth += 6;
    VM_FOLLOW();

fromReturn:
    if (returnDepth < 6 || depth + 6 >= kProgramStackSize ||
        load16(returns + returnDepth - 2) == kValueDynamicString) {
        goto done;
    }
    returnDepth -= 6;
    std::memcpy(stack + depth, returns + returnDepth, 6);
    depth += 6;
    VM_FOLLOW();

pushBase:
    if (depth < 6 || returnDepth + 6 >= kProgramStackSize ||
        load16(stack + depth - 2) == kValueDynamicString) {
        goto done;
    }
    depth -= 6;
    writeCell(returns + returnDepth, kValueInt, frame);
    returnDepth += 6;
    frame = static_cast<int32_t>(static_cast<uint32_t>(depth) -
                                 6u * static_cast<uint32_t>(load32(stack + depth)));
    VM_FOLLOW();

popBase:
    if (returnDepth < 6 || load16(returns + returnDepth - 2) != kValueInt) goto done;
    returnDepth -= 6;
    frame = load32(returns + returnDepth);
    VM_FOLLOW();

popToBase:
    if (frame < 0 || depth < frame || (depth - frame) % 6 != 0) goto done;
    for (int32_t at = frame + 4; at < depth; at += 6) {
        if (load16(stack + at) == kValueDynamicString) goto done;
    }
    depth = frame;
    VM_FOLLOW();

returnTo:
    if (returnDepth < 6 || load16(returns + returnDepth - 2) == kValueDynamicString) goto done;
    returnDepth -= 6;
    VM_NEXT(load32(returns + returnDepth));

callImmediate: {
    // Imported and critical procedures, and bad indexes, take the general way.
    if (depth + 6 >= kProgramStackSize || op->operand < 0 ||
        op->operand >= program->procedureCount) {
        goto done;
    }
    const uint8_t* entry =
        program->image + program->procedures + 4 + kProcedureEntrySize * op->operand;
    if ((load32(entry + 4) & (kProcImported | kProcCritical)) != 0) goto done;
    writeCell(stack + depth, kValueInt, op->operand);
    VM_NEXT(load32(entry + 16));
}

callSequence: {
    // Everything is checked first: a call that is not the plain case is left
    // whole to the general loop.
    if (depth + 12 >= kProgramStackSize || returnDepth + 6 >= kProgramStackSize ||
        op->store < 0 || op->store >= program->procedureCount) {
        goto done;
    }
    const uint8_t* entry =
        program->image + program->procedures + 4 + kProcedureEntrySize * op->store;
    if ((load32(entry + 4) & (kProcImported | kProcCritical)) != 0) goto done;
    writeCell(stack + depth, kValueInt, op->operand);  // the return address, as pushed
    writeCell(returns + returnDepth, kValueInt, op->operand);
    returnDepth += 6;
    writeCell(stack + depth, kValueInt, op->second);
    depth += 6;
    writeCell(stack + depth, kValueInt, op->store);
    VM_NEXT(load32(entry + 16));
}

returnResult: {
    if (depth < 6 || returnDepth < 12 || returnDepth + 6 >= kProgramStackSize ||
        load16(stack + depth - 2) == kValueDynamicString || frame < 0 || depth - 6 < frame ||
        (depth - 6 - frame) % 6 != 0 || frame + 6 >= kProgramStackSize ||
        load16(returns + returnDepth - 2) != kValueInt ||
        load16(returns + returnDepth - 8) == kValueDynamicString) {
        goto done;
    }
    for (int32_t at = frame + 4; at < depth - 6; at += 6) {
        if (load16(stack + at) == kValueDynamicString) goto done;
    }
    std::memcpy(returns + returnDepth, stack + depth - 6, 6);  // the result, as passed
    std::memcpy(stack + frame, returns + returnDepth, 6);
    depth = frame + 6;
    frame = load32(returns + returnDepth - 6);
    returnDepth -= 12;
    VM_NEXT(load32(returns + returnDepth));
}

#define VM_BINARY_OPERATIONS(B)                                                              \
    binary_##B : if (depth < 12 || !isInt(load16(stack + depth - 8)) ||                        \
                     !isInt(load16(stack + depth - 2)) ||                                      \
                     !binaryInt(B, load32(stack + depth - 12), load32(stack + depth - 6),     \
                                &result)) goto done;                                           \
    writeCell(stack + depth - 12, kValueInt, result);                                          \
    depth -= 6;                                                                                \
    VM_FOLLOW();                                                                               \
    binaryImmediate_##B : if (depth < 6 || depth + 6 >= kProgramStackSize ||                   \
                              !isInt(load16(stack + depth - 2)) ||                             \
                              !binaryInt(B, load32(stack + depth - 6), op->operand, &result))  \
        goto done;                                                                             \
    writeCell(stack + depth, kValueInt, op->operand); /* the literal, as pushed */             \
    writeCell(stack + depth - 6, kValueInt, result);                                           \
    VM_FOLLOW();                                                                               \
    binaryImmediateBranch_##B : if (depth < 12 || depth + 6 >= kProgramStackSize ||            \
                                    !isInt(load16(stack + depth - 2)) ||                       \
                                    load16(stack + depth - 8) == kValueDynamicString ||        \
                                    !binaryInt(B, load32(stack + depth - 6), op->operand,      \
                                               &result)) goto done;                            \
    writeCell(stack + depth, kValueInt, op->operand);                                          \
    writeCell(stack + depth - 6, kValueInt, result);                                           \
    depth -= 12;                                                                               \
    VM_NEXT(result == 0 ? load32(stack + depth) : op->next);                                   \
    fetchGlobalBinary_##B : if (!fetchGlobalCombine(stack, depth, op->local ? frame : globalsBase, op->operand, op->second, B, &result)) goto done;                             \
    VM_FOLLOW();                                                                               \
    binaryStore_##B : if (depth < 12 || !isInt(load16(stack + depth - 8)) ||                   \
                          !isInt(load16(stack + depth - 2)) ||                                 \
                          !binaryInt(B, load32(stack + depth - 12), load32(stack + depth - 6), \
                                     &result)) goto done;                                      \
    writeCell(stack + depth - 12, kValueInt, result);                                          \
    depth -= 6;                                                                                \
    goto storeResult;                                                                          \
    fetchGlobalBinaryStore_##B : if (!fetchGlobalCombine(stack, depth, op->local ? frame : globalsBase, op->operand, op->second, B, &result)) goto done;                        \
    goto storeResult;                                                                          \
    loopTest_##B : if (depth + 6 >= kProgramStackSize) goto done;                              \
    writeCell(stack + depth, kValueInt, op->operand);                                          \
    depth += 6;                                                                                \
    if (!fetchGlobalCombine(stack, depth, op->local ? frame : globalsBase, op->global, op->second, B, &result)) {  \
        goto literalOnly;                                                                      \
    }                                                                                          \
    depth -= 12;                                                                               \
    VM_NEXT(result == 0 ? op->operand : op->next);

    VM_BINARY_OPERATIONS(kAdd)
    VM_BINARY_OPERATIONS(kSubtract)
    VM_BINARY_OPERATIONS(kMultiply)
    VM_BINARY_OPERATIONS(kDivide)
    VM_BINARY_OPERATIONS(kModulo)
    VM_BINARY_OPERATIONS(kEqual)
    VM_BINARY_OPERATIONS(kNotEqual)
    VM_BINARY_OPERATIONS(kLessEqual)
    VM_BINARY_OPERATIONS(kGreaterEqual)
    VM_BINARY_OPERATIONS(kLess)
    VM_BINARY_OPERATIONS(kGreater)
    VM_BINARY_OPERATIONS(kAnd)
    VM_BINARY_OPERATIONS(kOr)
    VM_BINARY_OPERATIONS(kBitAnd)
    VM_BINARY_OPERATIONS(kBitOr)
    VM_BINARY_OPERATIONS(kBitXor)

#undef VM_BINARY_OPERATIONS
#undef VM_FOLLOW
#undef VM_NEXT
#undef VM_DISPATCH

done:
    program->frameBase = frame;
    program->returnStackDepth = returnDepth;
    program->dataStackDepth = depth;
    program->pc = pc;
    program->currentOpcode = current;
    return allowed - remaining;
}

}  // namespace interp
