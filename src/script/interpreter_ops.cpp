// The core opcodes: control flow, procedures and child programs, data,
// variables, arithmetic, comparison and logic, and their table.
#include "script/interpreter.h"

#include <strings.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files/db.h"
#include "platform/memory/debug.h"
#include "platform/memory/memory.h"
#include "script/export.h"
#include "script/interpreter_internal.h"
#include "script/interpreter_lib.h"

using namespace interp;

namespace interp {

// ---- opcode helpers

void restoreContext(ScriptProgram* program) {
    // The slots come off in the order user word, wait check, flags, so the code that saved them
    // must have pushed the flags first. The wait check travels as an id because a stack slot holds
    // a plain 32-bit word.
    const Value user = popValue(program);
    const Value check = popValue(program);
    const Value flags = popValue(program);
    program->userWord = user.word;
    program->waitCheck = waitCheckFromId(check.word);
    program->flags = static_cast<uint16_t>(flags.word);
}

void returnToAddress(ScriptProgram* program) {
    program->pc = popReturnValue(program).word;
}

// Pops the caller, its wait check and flags from the return stack and gives
// them back to the caller (which unblocks it). Returns the caller (null when
// it is gone).
ScriptProgram* restoreCaller(ScriptProgram* program) {
    const Value caller = popReturnValue(program);
    const Value check = popReturnValue(program);
    const Value flags = popReturnValue(program);
    popPendingCaller(program);
    // The slots and the pending entry are already off by now, so the return stack ends at the same
    // depth whether or not the caller still exists.
    ScriptProgram* target = handleResolve(static_cast<uint32_t>(caller.word));
    if (target == nullptr) return nullptr;
    target->waitCheck = waitCheckFromId(check.word);
    target->flags = static_cast<uint16_t>(flags.word);
    return target;
}

// The context lies on the data stack; the caller record lies on the return stack, above the return
// address. So restoreCaller has to run before returnToAddress, or the caller handle would be taken
// as the program counter.
void endImportedCall(ScriptProgram* program) {
    restoreContext(program);
    restoreCaller(program);
    returnToAddress(program);
}

// The calling opcode supplies the error text so that the message names it. Opcodes copy the result
// into a std::string before starting a program, which keeps the name at hand for their own error
// message.
const char* programNameOperand(ScriptProgram* program, const char* invalidText) {
    const Value name = popValue(program);
    if (!isString(name.tag)) scriptError("%s", invalidText);
    return interpreterMangleName(textOf(program, name));
}

// Loads a program for a child-starting opcode and runs its start-up code.
ScriptProgram* startProgram(ScriptProgram* program, const std::string& name) {
    ScriptProgram* started = programLoad(name.c_str());
    if (started == nullptr) return nullptr;
    runListAdd(started);
    // The first run happens in here, ahead of the user word and parent links that the calling
    // opcode sets afterwards.
    programRun(started, kChildStartBudget);
    return started;
}

// ---- arithmetic helpers

float numberAsFloat(Value v) {
    return isFloat(v.tag) ? asFloat(v.word) : static_cast<float>(v.word);
}

// Unordered is the outcome when a NaN float takes part. Keeping it apart lets the ordering tests
// and op_equal fail on NaN while op_not_equal holds.
enum class Order { Less, Equal, Greater, Unordered };

template <typename T>
Order orderOf(T a, T b) {
    if (a < b) return Order::Less;
    if (a > b) return Order::Greater;
    if (a == b) return Order::Equal;
    return Order::Unordered;
}

// One string operand makes the whole comparison textual, with a number compared by its printed
// form. So 10 against "9" is Less because '1' sorts before '9', and 1.0 against "1" is Greater
// because it prints as "1.00000".
Order compareValues(ScriptProgram* program, Value a, Value b) {
    if (isString(a.tag) || isString(b.tag)) {
        char leftNumber[kNumberTextSize];
        char rightNumber[kNumberTextSize];
        const char* left = valueText(program, a, leftNumber, sizeof(leftNumber));
        const char* right = valueText(program, b, rightNumber, sizeof(rightNumber));
        const int c = std::strcmp(left, right);
        return c < 0 ? Order::Less : (c > 0 ? Order::Greater : Order::Equal);
    }
    if (isFloat(a.tag) || isFloat(b.tag)) return orderOf(numberAsFloat(a), numberAsFloat(b));
    return orderOf(a.word, b.word);
}

// The right operand was pushed last and is popped first, so a and b reach the test in script
// order.
template <typename Test>
void compareOp(ScriptProgram* program, Test test) {
    const Value b = popValue(program);
    const Value a = popValue(program);
    pushInt(program, test(compareValues(program, a, b)) ? 1 : 0);
}

// A string counts as true even when empty. Floats are compared as numbers, so -0.0 is false
// although its word has a bit set.
bool truth(Value v) {
    if (isString(v.tag)) return true;
    if (isFloat(v.tag)) return asFloat(v.word) != 0.0f;
    return v.word != 0;
}

// Floats go through floatToInt before their bits are combined, and the result is pushed as an
// integer. When the left operand is not a number, both operands are consumed and nothing is
// pushed.
template <typename Combine>
void bitwiseOp(ScriptProgram* program, Combine combine) {
    const Value b = popValue(program);
    const Value a = popValue(program);
    if (!isInt(a.tag) && !isFloat(a.tag)) return;
    const int32_t left = isFloat(a.tag) ? floatToInt(asFloat(a.word)) : a.word;
    const int32_t right = isFloat(b.tag) ? floatToInt(asFloat(b.word)) : b.word;
    pushInt(program, combine(static_cast<uint32_t>(left), static_cast<uint32_t>(right)));
}

inline int32_t wrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
// Works on unsigned values because signed overflow is undefined in C++. The result wraps: 0 minus
// INT32_MIN gives INT32_MIN again, which op_negate and op_div rely on.
inline int32_t wrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t wrapMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

}  // namespace interp

// ---------------------------------------------------------------- control flow opcodes

void op_noop(ScriptProgram*) {}

void op_critical_on(ScriptProgram* program) {
    setFlag(program, kProgramCritical);
}

void op_critical_off(ScriptProgram* program) {
    clearFlag(program, kProgramCritical);
}

// The address is an absolute byte offset into the program image, as used by op_push_literal, and
// not relative to the current position.
void op_jmp(ScriptProgram* program) {
    const Value address = popValue(program);
    if (!isInt(address.tag)) scriptError("Invalid type given to jmp, %x", address.tag);
    program->pc = address.word;
}

// No return address is pushed here. The returning opcodes take it from the return stack, so
// earlier opcodes such as op_to_return must have put it there.
void op_call(ScriptProgram* program) {
    const Value index = popValue(program);
    if (!isInt(index.tag)) scriptError("Invalid address given to call");
    checkProcIndex(program, index.word, "call");
    const int32_t flags = procWord(program, index.word, kProcFlags);
    if ((flags & kProcImported) != 0) return;
    program->pc = procWord(program, index.word, kProcBody);
    if ((flags & kProcCritical) != 0) setFlag(program, kProgramCritical);
}

// Nothing is called here: the due time goes into the procedure entry and kProcTimed marks it. The
// other flag bits of the entry are kept.
void op_timed_call(ScriptProgram* program) {
    const Value index = popValue(program);
    if (!isInt(index.tag)) scriptError("Invalid procedure type given to call");
    const Value time = popValue(program);
    if (!isInt(time.tag)) scriptError("Invalid time given to call");
    checkProcIndex(program, index.word, "timed call");
    // The product is formed in 64 bits because it can exceed an int32: a time of 3000000 gives
    // 3000000000. The entry keeps the low 32 bits, which would be -1294967296 with the clock at
    // zero, so the stored value has to be read as a wrapping one.
    const int64_t due = interpreterTimeNow() + static_cast<int64_t>(time.word) * 1000;
    procSetWord(program, index.word, kProcTime, static_cast<int32_t>(static_cast<uint32_t>(due)));
    procSetWord(program, index.word, kProcFlags,
                procWord(program, index.word, kProcFlags) | kProcTimed);
}

// Like op_timed_call this just marks the entry, storing an address as its condition without
// evaluating it. The index is on top of the stack, the address beneath.
void op_conditional_call(ScriptProgram* program) {
    const Value index = popValue(program);
    const Value address = popValue(program);
    if (!isInt(index.tag)) scriptError("Invalid procedure type given to conditional call");
    if (!isInt(address.tag)) scriptError("Invalid address given to conditional call");
    checkProcIndex(program, index.word, "conditional call");
    procSetWord(program, index.word, kProcCondition, address.word);
    procSetWord(program, index.word, kProcFlags,
                procWord(program, index.word, kProcFlags) | kProcConditional);
}

// A program has one child slot, so a second child is refused before the name is popped. The parent
// is marked blocked, and op_detach in the child clears that mark.
void op_callstart(ScriptProgram* program) {
    if (program->child != nullptr) scriptError("Error, already have a child process\n");
    const std::string name = programNameOperand(program, "Invalid type given to callstart");
    setFlag(program, kProgramBlocked);
    ScriptProgram* child = startProgram(program, name);
    if (child == nullptr) scriptError("Error spawning child %s", name.c_str());
    program->child = child;
    child->parent = program;
    child->userWord = program->userWord;
}

// Differs from op_callstart in the flag it sets: kProgramHalted is lifted by the child's op_exit
// as well as by its op_detach.
void op_spawn(ScriptProgram* program) {
    if (program->child != nullptr) scriptError("Error, already have a child process\n");
    const std::string name = programNameOperand(program, "Invalid type given to spawn");
    setFlag(program, kProgramHalted);
    ScriptProgram* child = startProgram(program, name);
    if (child == nullptr) scriptError("Error spawning child %s", name.c_str());
    program->child = child;
    child->parent = program;
    child->userWord = program->userWord;
    // A critical parent passes the flag on and runs the child again at once, with a budget of -1
    // in place of kChildStartBudget. The links are set first, so the child can reach its parent
    // during this run.
    if ((program->flags & kProgramCritical) != 0) {
        setFlag(child, kProgramCritical);
        programRun(child, -1);
    }
}

// The new program gets the user word but no parent link, and this program is neither blocked nor
// halted. The child slot is not touched, so forking works while a child exists.
void op_fork(ScriptProgram* program) {
    const std::string name = programNameOperand(program, "Invalid type given to fork");
    ScriptProgram* forked = startProgram(program, name);
    if (forked == nullptr) scriptError("couldn't fork script '%s'", name.c_str());
    forked->userWord = program->userWord;
}

// The new program takes this one's place as the parent's child. The parent's flags are left as
// they are, for the replacement to clear through op_detach or op_exit.
void op_exec(ScriptProgram* program) {
    ScriptProgram* parent = program->parent;
    const std::string name = programNameOperand(program, "Invalid type given to exec");
    ScriptProgram* started = startProgram(program, name);
    if (started == nullptr) scriptError("couldn't fork script '%s'", name.c_str());
    started->userWord = program->userWord;
    if (parent != nullptr) {
        started->parent = parent;
        parent->child = started;
    }
    started->child = nullptr;
    setFlag(program, kProgramExited);
    markFreed(program);
    // parent->child now names the replacement, so the old program must no longer lead to the
    // parent.
    program->parent = nullptr;
}

// Lifts the halt that op_spawn put on the parent. A block set by op_callstart is left in place;
// op_detach clears that one.
void op_exit(ScriptProgram* program) {
    setFlag(program, kProgramExited);
    if (program->parent != nullptr && (program->parent->flags & kProgramHalted) != 0) {
        clearFlag(program->parent, kProgramHalted);
    }
    markFreed(program);
}

// Clears both marks, since this program may have been started by op_callstart or by op_spawn. The
// child slot is emptied just when it still names this program, so a newer child is not lost.
void op_detach(ScriptProgram* program) {
    ScriptProgram* parent = program->parent;
    if (parent == nullptr) return;
    clearFlag(parent, kProgramBlocked | kProgramHalted);
    if (parent->child == program) parent->child = nullptr;
}

// Sets the exit flag alone; unlike op_exit it neither calls markFreed nor touches the parent.
void op_end(ScriptProgram* program) {
    setFlag(program, kProgramExited);
}

void op_stop(ScriptProgram* program) {
    setFlag(program, kProgramStopped);
}

void op_return(ScriptProgram* program) {
    returnToAddress(program);
}

void op_return_end_run(ScriptProgram* program) {
    returnToAddress(program);
    setFlag(program, kProgramReturned);
}

void op_drop_return(ScriptProgram* program) {
    popReturnValue(program);
}

void op_restore_context(ScriptProgram* program) {
    restoreContext(program);
}

void op_restore_return(ScriptProgram* program) {
    restoreContext(program);
    returnToAddress(program);
}

// The context must be restored first: it overwrites the flags, and a kProgramReturned bit set
// before it would be lost. op_end_imported_call_run keeps the same order.
void op_end_call(ScriptProgram* program) {
    restoreContext(program);
    op_return_end_run(program);
}

void op_end_imported_call(ScriptProgram* program) {
    endImportedCall(program);
}

void op_end_imported_call_run(ScriptProgram* program) {
    endImportedCall(program);
    setFlag(program, kProgramReturned);
}

// On the data stack the result lies above the saved context. On the return stack, from the top,
// lie the caller handle, its wait check and flags, this program's return address and the caller's
// program counter. The pops below have to follow that order.
void op_return_to_caller(ScriptProgram* program) {
    Value result = popValue(program);
    restoreContext(program);
    ScriptProgram* caller = restoreCaller(program);
    if (caller != nullptr) {
        if (isString(result.tag)) {
            // A string offset has meaning just within its own program, so the text is copied and
            // added to the caller's heap. A static string turns into a dynamic one on the way.
            const std::string text = textOf(program, result);
            result = {kValueDynamicString, stringHeapAdd(caller, text.c_str())};
        }
        pushValue(caller, result);
        if ((caller->flags & kProgramCritical) != 0) clearFlag(program, kProgramCritical);
    }
    returnToAddress(program);
    // Popped even when the caller is gone, so that the return stack stays balanced.
    const Value callerPc = popReturnValue(program);
    if (caller != nullptr) caller->pc = callerPc.word;
}

// The result lies above the saved context, so it is lifted off first and put back once the context
// is gone.
void op_end_call_result(ScriptProgram* program) {
    const Value result = popValue(program);
    op_end_call(program);
    pushValue(program, result);
}

void op_end_imported_call_result(ScriptProgram* program) {
    const Value result = popValue(program);
    op_end_imported_call_run(program);
    pushValue(program, result);
}

// The expected count is on top, the procedure index beneath it. Nothing is pushed when the counts
// agree.
void op_check_arg_count(ScriptProgram* program) {
    const Value count = popValue(program);
    const Value index = popValue(program);
    checkProcIndex(program, index.word, "check_arg_count");
    if (procWord(program, index.word, kProcArgs) != count.word) {
        scriptError("Wrong number of args to procedure %s\n", procName(program, index.word));
    }
}

void op_lookup_string_proc(ScriptProgram* program) {
    const Value name = popValue(program);
    if (!isString(name.tag)) scriptError("Wrong type given to lookup_string_proc\n");
    const std::string text = textOf(program, name);
    // The search starts at 1, so entry 0 is never found by name. Case is ignored and the first
    // match wins. The index is pushed, as op_call wants it, rather than the body address.
    for (int32_t i = 1; i < program->procedureCount; ++i) {
        if (strcasecmp(procName(program, i), text.c_str()) == 0) {
            pushInt(program, i);
            return;
        }
    }
    scriptError("Couldn't find string procedure %s\n", text.c_str());
}

// Undoes op_push_base by taking the saved frame base off the return stack; anything stacked above
// it must be removed first.
void op_pop_base(ScriptProgram* program) {
    const Value base = popReturnValue(program);
    if (base.tag != kValueInt) scriptError("Invalid type given to pop_base: %x", base.tag);
    program->frameBase = base.word;
}

// The argument count is already popped when the depth is read. A value takes 6 bytes, a 4-byte
// word and a 2-byte tag, so with depth 60 and 2 arguments the base becomes 48. The arguments are
// then cells 0 and 1 for op_fetch.
void op_push_base(ScriptProgram* program) {
    const Value count = popValue(program);
    pushReturnValue(program, kValueInt, program->frameBase);
    program->frameBase = wrapSub(program->dataStackDepth, wrapMul(6, count.word));
}

// The current depth becomes global cell 0, so the values pushed next are the first globals.
void op_set_globals_base(ScriptProgram* program) {
    program->globalsBase = program->dataStackDepth;
}

void op_fetch_proc_address(ScriptProgram* program) {
    const Value index = popValue(program);
    if (index.tag != kValueInt)
        scriptError("Invalid type given to fetch_proc_address, %x", index.tag);
    checkProcIndex(program, index.word, "fetch_proc_address");
    pushInt(program, procWord(program, index.word, kProcBody));
}

// The condition is on top, the address beneath, and both are consumed whether or not the branch is
// taken. The raw word is tested, without regard to its tag.
void op_branch_if_zero(ScriptProgram* program) {
    const Value condition = popValue(program);
    const Value address = popValue(program);
    if (condition.word == 0) program->pc = address.word;
}

// The address is popped just when the branch is taken; otherwise it stays. Code after the branch
// thus starts with one value more than code at the target.
void op_branch_if_zero_keep(ScriptProgram* program) {
    const Value condition = popValue(program);
    if (condition.word != 0) return;
    program->pc = popValue(program).word;
}

// The time is added to the clock as it stands, without op_timed_call's factor of 1000.
void op_wait(ScriptProgram* program) {
    const Value time = popValue(program);
    if (!isInt(time.tag)) scriptError("Invalid type given to wait\n");
    program->waitDeadline = interpreterTimeNow() + time.word;
    program->waitCheck = deadlineWaitCheck;
    setFlag(program, kProgramWaiting);
}

// Takes back what op_timed_call and op_conditional_call wrote by zeroing the flags, time and
// condition of the entry. procIndexValid is used instead of checkProcIndex so that this opcode can
// give its own message.
void op_cancel(ScriptProgram* program) {
    const Value index = popValue(program);
    if (!isInt(index.tag)) scriptError("invalid type given to cancel");
    if (!procIndexValid(program, index.word)) {
        scriptError("Invalid procedure offset given to cancel");
    }
    procSetWord(program, index.word, kProcFlags, 0);
    procSetWord(program, index.word, kProcTime, 0);
    procSetWord(program, index.word, kProcCondition, 0);
}

void op_cancel_all(ScriptProgram* program) {
    for (int32_t i = 0; i < program->procedureCount; ++i) {
        procSetWord(program, i, kProcFlags, 0);
        procSetWord(program, i, kProcTime, 0);
        procSetWord(program, i, kProcCondition, 0);
    }
}

// ---------------------------------------------------------------- data opcodes

void op_push_literal(ScriptProgram* program) {
    const int32_t pc = program->pc;
    // The operand takes 4 bytes, and subtracting them from the size avoids an overflow in pc + 4.
    // With an image of 100 bytes, 96 is the last valid position.
    if (pc < 0 || pc > program->imageSize - 4) scriptError("Program counter out of range: %d", pc);
    const int32_t word = load32(program->image + pc);
    program->pc = pc + 4;
    // The opcode word doubles as the type tag of the value, so one handler can serve several
    // literal types.
    const uint16_t tag = program->currentOpcode;
    // A literal never makes a reference into the string heap: the dynamic
    // string tag is refused; every other word of the slot is its own tag.
    if (tag == kValueDynamicString) scriptError("Invalid literal type %x", tag);
    // Word first, then tag, which puts the tag on top; fetchCell and storeCell expect the same
    // layout with the tag 4 bytes in.
    pushWord32(program->dataStack, program->dataStackDepth, word);
    pushWord16(program->dataStack, program->dataStackDepth, tag);
}

void op_from_return(ScriptProgram* program) {
    const Value v = popReturnValue(program);
    pushValue(program, v);
}

void op_to_return(ScriptProgram* program) {
    const Value v = popValue(program);
    pushReturnValue(program, v.tag, v.word);
}

// The index counts 6-byte cells from globalsBase, so op_set_globals_base must have run before.
void op_fetch_global(ScriptProgram* program) {
    const Value index = popValue(program);
    fetchCell(program, program->globalsBase, index.word);
}

void op_store_global(ScriptProgram* program) {
    const Value index = popValue(program);
    const Value v = popValue(program);
    storeCell(program, program->globalsBase, index.word, v);
}

namespace {

const char* nameOperand(ScriptProgram* program, Value name) {
    const char* text = programIdentifierText(program, name.word);
    if (text == nullptr) scriptError("Invalid identifier offset %d", name.word);
    return text;
}

}  // namespace

void op_fetch_external(ScriptProgram* program) {
    const Value name = popValue(program);
    const char* text = nameOperand(program, name);
    uint16_t tag = 0;
    int32_t value = 0;
    if (exportVarFetch(program, text, &tag, &value) != 0) {
        scriptError("External variable %s does not exist\n", text);
    }
    pushValue(program, tag, value);
}

void op_store_external(ScriptProgram* program) {
    const Value name = popValue(program);
    const Value v = popValue(program);
    const char* text = nameOperand(program, name);
    // The text itself is not used: the call is made for its check, which raises an error for a bad
    // string before it can reach the variable.
    if (isString(v.tag)) textOf(program, v);
    if (exportVarStore(program, text, v.tag, v.word) != 0) {
        scriptError("External variable %s does not exist\n", text);
    }
}

void op_export_var(ScriptProgram* program) {
    const Value name = popValue(program);
    const char* text = nameOperand(program, name);
    if (exportVarAdd(program, text) != 0) scriptError("External variable %s already exists", text);
}

// The body address from the procedure table is exported, not the index, together with the argument
// count the script supplies.
void op_export_proc(ScriptProgram* program) {
    const Value index = popValue(program);
    const Value count = popValue(program);
    checkProcIndex(program, index.word, "export_proc");
    const char* name = procName(program, index.word);
    if (exportProcAdd(program, name, procWord(program, index.word, kProcBody), count.word) != 0) {
        scriptError("Error exporting procedure %s", name);
    }
}

// Pushing the former top first puts it underneath: 1 2 becomes 2 1.
void op_swap(ScriptProgram* program) {
    const Value a = popValue(program);
    const Value b = popValue(program);
    pushValue(program, a);
    pushValue(program, b);
}

void op_swap_return(ScriptProgram* program) {
    const Value a = popReturnValue(program);
    const Value b = popReturnValue(program);
    pushReturnValue(program, a.tag, a.word);
    pushReturnValue(program, b.tag, b.word);
}

void op_pop(ScriptProgram* program) {
    popValue(program);
}

void op_dup(ScriptProgram* program) {
    const Value v = popValue(program);
    pushValue(program, v);
    pushValue(program, v);
}

// Values are popped one at a time instead of lowering the depth, so that each goes through
// popValue. The loop ends on an exact match, so the depth must equal the frame base or lie above
// it by a multiple of 6.
void op_pop_to_base(ScriptProgram* program) {
    while (program->dataStackDepth != program->frameBase) popValue(program);
}

void op_dump(ScriptProgram* program) {
    const Value count = popValue(program);
    if (count.tag != kValueInt) scriptError("Invalid type given to dump, %x", count.tag);
    for (int32_t i = 0; i < count.word; ++i) popValue(program);
}

void op_store(ScriptProgram* program) {
    const Value index = popValue(program);
    const Value v = popValue(program);
    storeCell(program, program->frameBase, index.word, v);
}

void op_fetch(ScriptProgram* program) {
    const Value index = popValue(program);
    if (index.tag != kValueInt) scriptError("Invalid type given to fetch, %x", index.tag);
    fetchCell(program, program->frameBase, index.word);
}

void op_add(ScriptProgram* program) {
    const Value b = popValue(program);
    const Value a = popValue(program);
    char number[kNumberTextSize];
    // A string on either side turns the addition into joining, with the number printed first: "HP
    // " plus 5 gives "HP 5", and plus 1.5 gives "HP 1.50000".
    if (isString(a.tag)) {
        if (!isInt(b.tag) && !isFloat(b.tag) && !isString(b.tag)) return;
        const char* left = textOf(program, a);
        pushJoined(program, left, valueText(program, b, number, sizeof(number)));
        return;
    }
    if (!isInt(a.tag) && !isFloat(a.tag)) return;
    if (isString(b.tag)) {
        pushJoined(program, numberText(a, number, sizeof(number)), textOf(program, b));
        return;
    }
    if (isFloat(a.tag)) {
        if (isFloat(b.tag)) {
            pushFloat(program, asFloat(a.word) + asFloat(b.word));
        } else if (isInt(b.tag)) {
            pushFloat(program, asFloat(a.word) + static_cast<float>(b.word));
        }
        return;
    }
    if (isFloat(b.tag)) {
        pushFloat(program, static_cast<float>(a.word) + asFloat(b.word));
        return;
    }
    if (!isInt(b.tag)) return;
    // Tested before the addition because signed overflow is undefined. Sums outside the range
    // become floats instead of wrapping. A sum of exactly INT32_MAX takes the float path too, as
    // 2147483646 + 1 does, while exactly INT32_MIN stays an integer.
    if ((b.word > 0 && a.word >= INT32_MAX - b.word) ||
        (b.word < 0 && a.word < INT32_MIN - b.word)) {
        pushFloat(program, static_cast<float>(a.word) + static_cast<float>(b.word));
        return;
    }
    pushInt(program, a.word + b.word);
}

// Integers wrap here rather than becoming floats as in op_add: INT32_MIN minus 1 gives INT32_MAX.
// op_multiply wraps in the same way.
void op_subtract(ScriptProgram* program) {
    const Value b = popValue(program);
    const Value a = popValue(program);
    if (isFloat(a.tag)) {
        pushFloat(program, asFloat(a.word) - numberAsFloat(b));
    } else if (isInt(a.tag)) {
        if (isFloat(b.tag)) {
            pushFloat(program, static_cast<float>(a.word) - asFloat(b.word));
        } else {
            pushInt(program, wrapSub(a.word, b.word));
        }
    }
}

void op_multiply(ScriptProgram* program) {
    const Value b = popValue(program);
    const Value a = popValue(program);
    if (isFloat(a.tag)) {
        pushFloat(program, asFloat(a.word) * numberAsFloat(b));
    } else if (isInt(a.tag)) {
        if (isFloat(b.tag)) {
            pushFloat(program, static_cast<float>(a.word) * asFloat(b.word));
        } else {
            pushInt(program, wrapMul(a.word, b.word));
        }
    }
}

void op_div(ScriptProgram* program) {
    const Value b = popValue(program);
    const Value a = popValue(program);
    if (isFloat(a.tag)) {
        const float divisor = numberAsFloat(b);
        // The comparison also catches -0.0, since it equals 0.0.
        if (divisor == 0.0f) scriptError("Division (DIV) by zero");
        pushFloat(program, asFloat(a.word) / divisor);
    } else if (isInt(a.tag)) {
        // An integer over a float gives a float: 7 / 2.0 is 3.5. Two integers truncate toward
        // zero, so 7 / 2 is 3 and -7 / 2 is -3.
        if (isFloat(b.tag)) {
            const float divisor = asFloat(b.word);
            if (divisor == 0.0f) scriptError("Division (DIV) by zero");
            pushFloat(program, static_cast<float>(a.word) / divisor);
            return;
        }
        if (b.word == 0) scriptError("Division (DIV) by zero");
        // INT_MIN / -1 wraps to INT_MIN.
        pushInt(program, b.word == -1 ? wrapSub(0, a.word) : a.word / b.word);
    }
}

void op_mod(ScriptProgram* program) {
    const Value b = popValue(program);
    const Value a = popValue(program);
    if (isFloat(a.tag)) scriptError("Trying to MOD a float");
    if (!isInt(a.tag)) return;
    if (isFloat(b.tag)) scriptError("Trying to MOD with a float");
    if (b.word == 0) scriptError("Division (MOD) by zero");
    // The result takes the sign of the left operand: -7 mod 3 is -1. A divisor of -1 is answered
    // with 0 directly, because INT32_MIN % -1 is undefined in C++.
    pushInt(program, b.word == -1 ? 0 : a.word % b.word);
}

void op_floor(ScriptProgram* program) {
    const Value v = popValue(program);
    if (isFloat(v.tag)) {
        pushInt(program, floatToInt(asFloat(v.word)));
        return;
    }
    if (v.tag == kValueString) scriptError("Invalid arg given to floor()");
    pushValue(program, v);
}

// ---------------------------------------------------------------- comparison and logic

void op_equal(ScriptProgram* program) {
    compareOp(program, [](Order o) { return o == Order::Equal; });
}

// Holds for Unordered as well, so a NaN differs from any number and from itself.
void op_not_equal(ScriptProgram* program) {
    compareOp(program, [](Order o) { return o != Order::Equal; });
}

// Both accepted orders are named instead of testing for not Greater, which would let Unordered
// through.
void op_less_equal(ScriptProgram* program) {
    compareOp(program, [](Order o) { return o == Order::Less || o == Order::Equal; });
}

void op_greater_equal(ScriptProgram* program) {
    compareOp(program, [](Order o) { return o == Order::Greater || o == Order::Equal; });
}

void op_less(ScriptProgram* program) {
    compareOp(program, [](Order o) { return o == Order::Less; });
}

void op_greater(ScriptProgram* program) {
    compareOp(program, [](Order o) { return o == Order::Greater; });
}

void op_and(ScriptProgram* program) {
    const Value b = popValue(program);
    const Value a = popValue(program);
    // A string is always true, so the left operand alone decides. Its raw word is tested here, so
    // -0.0 counts as true, whereas truth() takes it as false.
    if (isFloat(a.tag) && isString(b.tag)) {
        pushInt(program, a.word != 0 ? 1 : 0);
        return;
    }
    pushInt(program, truth(a) && truth(b) ? 1 : 0);
}

// The script has evaluated both operands before this opcode runs, so there is no short circuit at
// script level.
void op_or(ScriptProgram* program) {
    const Value b = popValue(program);
    const Value a = popValue(program);
    pushInt(program, truth(a) || truth(b) ? 1 : 0);
}

void op_bit_and(ScriptProgram* program) {
    bitwiseOp(program, [](uint32_t a, uint32_t b) { return static_cast<int32_t>(a & b); });
}

void op_bit_or(ScriptProgram* program) {
    bitwiseOp(program, [](uint32_t a, uint32_t b) { return static_cast<int32_t>(a | b); });
}

void op_bit_xor(ScriptProgram* program) {
    bitwiseOp(program, [](uint32_t a, uint32_t b) { return static_cast<int32_t>(a ^ b); });
}

void op_bit_not(ScriptProgram* program) {
    const Value v = popValue(program);
    pushInt(program, static_cast<int32_t>(~static_cast<uint32_t>(v.word)));
}

void op_not(ScriptProgram* program) {
    const Value v = popValue(program);
    pushInt(program, v.word == 0 ? 1 : 0);
}

// Uses wrapSub so that negating INT32_MIN gives INT32_MIN instead of undefined behaviour.
void op_negate(ScriptProgram* program) {
    const Value v = popValue(program);
    pushInt(program, wrapSub(0, v.word));
}

// ---------------------------------------------------------------- the core opcode table

namespace {

struct CoreOpcode {
    int32_t opcode;
    OpcodeHandler handler;
};

// The numbers run without a gap from 0x8000 to 0x804B, but registration goes by the number in the
// row, so the order of rows has no effect. The last two rows repeat the handlers of 0x8002 and
// 0x8003.
constexpr CoreOpcode kCoreOpcodes[] = {
    {0x8000, op_noop},
    {0x8001, op_push_literal},
    {0x8002, op_critical_on},
    {0x8003, op_critical_off},
    {0x8004, op_jmp},
    {0x8005, op_call},
    {0x8006, op_timed_call},
    {0x8007, op_conditional_call},
    {0x8008, op_callstart},
    {0x8009, op_exec},
    {0x800A, op_spawn},
    {0x800B, op_fork},
    {0x800C, op_from_return},
    {0x800D, op_to_return},
    {0x800E, op_exit},
    {0x800F, op_detach},
    {0x8010, op_end},
    {0x8011, op_stop},
    {0x8012, op_fetch_global},
    {0x8013, op_store_global},
    {0x8014, op_fetch_external},
    {0x8015, op_store_external},
    {0x8016, op_export_var},
    {0x8017, op_export_proc},
    {0x8018, op_swap},
    {0x8019, op_swap_return},
    {0x801A, op_pop},
    {0x801B, op_dup},
    {0x801C, op_return},
    {0x801D, op_return_end_run},
    {0x801E, op_drop_return},
    {0x801F, op_restore_context},
    {0x8020, op_restore_return},
    {0x8021, op_end_call},
    {0x8022, op_end_imported_call},
    {0x8023, op_end_imported_call_run},
    {0x8024, op_return_to_caller},
    {0x8025, op_end_call_result},
    {0x8026, op_end_imported_call_result},
    {0x8027, op_check_arg_count},
    {0x8028, op_lookup_string_proc},
    {0x8029, op_pop_base},
    {0x802A, op_pop_to_base},
    {0x802B, op_push_base},
    {0x802C, op_set_globals_base},
    {0x802D, op_fetch_proc_address},
    {0x802E, op_dump},
    {0x802F, op_branch_if_zero},
    {0x8030, op_branch_if_zero_keep},
    {0x8031, op_store},
    {0x8032, op_fetch},
    {0x8033, op_equal},
    {0x8034, op_not_equal},
    {0x8035, op_less_equal},
    {0x8036, op_greater_equal},
    {0x8037, op_less},
    {0x8038, op_greater},
    {0x8039, op_add},
    {0x803A, op_subtract},
    {0x803B, op_multiply},
    {0x803C, op_div},
    {0x803D, op_mod},
    {0x803E, op_and},
    {0x803F, op_or},
    {0x8040, op_bit_and},
    {0x8041, op_bit_or},
    {0x8042, op_bit_xor},
    {0x8043, op_bit_not},
    {0x8044, op_floor},
    {0x8045, op_not},
    {0x8046, op_negate},
    {0x8047, op_wait},
    {0x8048, op_cancel},
    {0x8049, op_cancel_all},
    {0x804A, op_critical_on},
    {0x804B, op_critical_off},
};

}  // namespace

void interp::fillCoreOpcodes() {
    for (const CoreOpcode& entry : kCoreOpcodes) {
        interpreterRegisterOpcode(entry.opcode, entry.handler);
    }
}
