/*
 * Assembles script programs into a byte image. Calls append opcodes and literals to a code buffer,
 * while names and strings collect in two pools and procedures in a table. Labels are kept as
 * offsets into the code buffer, and each use of one leaves a zero word and a fixup, because the
 * code's place in the file depends on the final size of the table and pools. Building lays the
 * parts out in order, then patches the fixups.
 */
#include "writers/script_assembler.h"

#include <cstring>
#include <stdexcept>

#include "platform/files/byte_order.h"

namespace sasm {

namespace {

// Returns the offset of text in the pool, adding it with its NUL only when it is new. With base 4,
// "start" gets 4 and takes 6 bytes, so the next new text gets 10.
int32_t addText(std::vector<uint8_t>& pool, std::map<std::string, int32_t>& offsets,
                const std::string& text, int32_t base) {
    auto found = offsets.find(text);
    if (found != offsets.end()) return found->second;
    const auto offset = static_cast<int32_t>(pool.size()) + base;
    pool.insert(pool.end(), text.begin(), text.end());
    pool.push_back(0);
    offsets.emplace(text, offset);
    return offset;
}

}  // namespace

Assembler::Assembler() = default;

int32_t Assembler::identifier(const std::string& text) {
    return addText(identifiers_, identifierOffsets_, text, 4);
}

int32_t Assembler::staticString(const std::string& text) {
    return addText(statics_, staticOffsets_, text, 0);
}

// The index is the entry's position in the table, so the order of these calls fixes the numbers
// that callProc takes. The body label may be defined later, as it is looked up in build.
int Assembler::procedure(const std::string& name, const std::string& body, int32_t argumentCount,
                         int32_t flags) {
    procs_.push_back({identifier(name), body, argumentCount, flags});
    return static_cast<int>(procs_.size()) - 1;
}

Assembler& Assembler::entry(const std::string& label) {
    entry_ = label;
    return *this;
}

Assembler& Assembler::label(const std::string& name) {
    // emplace leaves an existing label untouched and reports false, so a repeated name throws
    // instead of moving earlier jumps.
    if (!labels_.emplace(name, code_.size()).second) {
        throw std::runtime_error("label defined twice: " + name);
    }
    return *this;
}

void Assembler::emit16(uint16_t v) {
    append_be16(code_, v);
}
void Assembler::emit32(uint32_t v) {
    append_be32(code_, v);
}

Assembler& Assembler::op(uint16_t opcode) {
    emit16(opcode);
    return *this;
}

Assembler& Assembler::literal(uint16_t tag, uint32_t word) {
    emit16(tag);
    emit32(word);
    return *this;
}

Assembler& Assembler::pushInt(int32_t value) {
    return literal(IntLiteral, static_cast<uint32_t>(value));
}

Assembler& Assembler::pushFloat(float value) {
    uint32_t bits;
    // Copies the bit pattern rather than converting the number: 1.0f goes out as 0x3F800000.
    std::memcpy(&bits, &value, 4);
    return literal(FloatLiteral, bits);
}

Assembler& Assembler::pushString(const std::string& text) {
    return literal(StringLiteral, static_cast<uint32_t>(staticString(text)));
}

Assembler& Assembler::pushIdentifier(const std::string& name) {
    return literal(IntLiteral, static_cast<uint32_t>(identifier(name)));
}

Assembler& Assembler::pushAddress(const std::string& label) {
    emit16(IntLiteral);
    // Taken after the tag is written, so the fixup points at the literal's word and not at its
    // tag.
    fixups_.push_back({code_.size(), label});
    emit32(0);
    return *this;
}

Assembler& Assembler::jump(const std::string& label) {
    return pushAddress(label).op(Jmp);
}

Assembler& Assembler::branchIfZero(const std::string& label) {
    // The branch pops the condition first and the address below it.
    return pushAddress(label).op(Swap).op(BranchIfZero);
}

Assembler& Assembler::procBegin(const std::string& label) {
    // The parameter hides the method of the same name, hence the explicit this.
    this->label(label);
    return op(PushBase);
}

Assembler& Assembler::procEnd() {
    return op(PopToBase).op(PopBase).op(Return);
}

Assembler& Assembler::procEndWithResult() {
    // The result waits on the return stack while the data stack is cut back to the frame base. It
    // must come off again before PopBase, because it lies above the saved base there.
    return op(ToReturn).op(PopToBase).op(FromReturn).op(PopBase).op(Return);
}

Assembler& Assembler::callProc(int index, int32_t argumentCount) {
    // The return address goes to the return stack below the callee's saved
    // frame base; the arguments are already on the data stack.
    const std::string back = "__return" + std::to_string(returnLabels_++);
    // The label is set after Call, so execution resumes at the next instruction. The counter gives
    // each call its own label, "__return0", "__return1" and so on; a program must not define these
    // names itself.
    pushAddress(back).op(ToReturn);
    pushInt(argumentCount).pushInt(index).op(Call);
    return label(back);
}

// Must match the order in which build writes the parts. Each procedure entry is six words, 24
// bytes. Two procedures with 37 bytes of identifiers and no static strings give 94, 135 and 139
// for the last three offsets. Later additions to the table or pools move them.
Layout Assembler::layout() const {
    Layout layout{};
    layout.procedureCount = 42;
    layout.identifiers = 46 + 24 * static_cast<int32_t>(procs_.size());
    layout.staticStrings = layout.identifiers + 4 + static_cast<int32_t>(identifiers_.size());
    layout.code = layout.staticStrings + 4 + static_cast<int32_t>(statics_.size());
    return layout;
}

std::vector<uint8_t> Assembler::build() const {
    const Layout where = layout();
    auto resolve = [&](const std::string& name) -> uint32_t {
        auto found = labels_.find(name);
        if (found == labels_.end()) throw std::runtime_error("undefined label: " + name);
        // Turns an offset in the code buffer into one in the file.
        return static_cast<uint32_t>(where.code + static_cast<int32_t>(found->second));
    };
    std::vector<uint8_t> out;
    // Start-up code: jump to the entry label; the engine's return points at
    // 20 (queued local call), 24 (local call), 28 (queued imported call) and
    // 32 (imported call).
    append_be16(out, IntLiteral);
    append_be32(out, resolve(entry_));
    append_be16(out, Jmp);
    while (out.size() < 20) append_be16(out, Noop);
    // Each return opcode with its no-op fills four bytes, which keeps the four on 20, 24, 28 and
    // 32.
    for (uint16_t returnOp : {RestoreReturn, EndCall, EndImportedCall, EndImportedCallRun}) {
        append_be16(out, returnOp);
        append_be16(out, Noop);
    }
    while (out.size() < 42) append_be16(out, Noop);
    append_be32(out, static_cast<uint32_t>(procs_.size()));
    for (const Proc& proc : procs_) {
        append_be32(out, static_cast<uint32_t>(proc.name));
        append_be32(out, static_cast<uint32_t>(proc.flags));
        append_be32(out, 0);
        append_be32(out, 0);
        // With flag 0x04 a missing body label gives address 0; without the flag it throws.
        append_be32(out, (proc.flags & 0x04) != 0 && !labels_.count(proc.body) ? 0 : resolve(proc.body));
        append_be32(out, static_cast<uint32_t>(proc.argumentCount));
    }
    append_be32(out, static_cast<uint32_t>(identifiers_.size()));
    out.insert(out.end(), identifiers_.begin(), identifiers_.end());
    append_be32(out, static_cast<uint32_t>(statics_.size()));
    out.insert(out.end(), statics_.begin(), statics_.end());
    const size_t codeStart = out.size();
    out.insert(out.end(), code_.begin(), code_.end());
    for (const Fixup& fixup : fixups_) {
        // Patches the output copy and leaves the code buffer alone, so build can be called again
        // after more code is added.
        store_be32(out.data() + codeStart + fixup.at, resolve(fixup.label));
    }
    return out;
}

}  // namespace sasm
