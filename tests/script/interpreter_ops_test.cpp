// Data opcodes over every pair of value types: arithmetic, comparison, logic.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/debug_capture.h"
#include "writers/script_assembler.h"
#include "support/script_session.h"

namespace {

// Str is a literal from the static table and Dyn a text on the string heap; opcodes tell them
// apart by tag. Nothing and Error occur only as expected results.
enum class Kind { Int, Float, Str, Dyn, Nothing, Error };

// Only the field that matches kind counts. For Error, s holds the text that must follow "Error
// during execution: ".
struct Operand {
    Kind kind;
    int32_t i = 0;
    float f = 0;
    std::string s;
};

Operand I(int32_t v) {
    return {Kind::Int, v, 0, {}};
}
Operand F(float v) {
    return {Kind::Float, 0, v, {}};
}
Operand S(const std::string& v) {
    return {Kind::Str, 0, 0, v};
}
// Marks a heap string, both as an operand and as an expected result. It differs from S only in the
// tag, which matters to Floor: it refuses a static string but leaves a dynamic one as it is.
Operand D(const std::string& v) {
    return {Kind::Dyn, 0, 0, v};
}
Operand Nothing() {
    return {Kind::Nothing, 0, 0, {}};
}
Operand Error(const std::string& text) {
    return {Kind::Error, 0, 0, text};
}

// Emits the code that puts one operand on the data stack.
void push(sasm::Assembler& a, const Operand& v) {
    switch (v.kind) {
        case Kind::Int:
            a.pushInt(v.i);
            break;
        case Kind::Float:
            a.pushFloat(v.f);
            break;
        case Kind::Str:
            a.pushString(v.s);
            break;
        case Kind::Dyn:
            // No literal can carry a heap string, so one is made at run time: Add always yields a
            // dynamic string from two texts, and adding the empty text leaves the characters
            // unchanged.
            a.pushString(v.s).pushString("").op(sasm::Add);
            break;
        default:
            break;
    }
}

// One opcode with its operands and the one result it should leave.
struct Case {
    const char* name;
    uint16_t opcode;
    std::vector<Operand> operands;  // pushed in order (left first)
    Operand expect;
};

std::ostream& operator<<(std::ostream& out, const Case& c) {
    return out << c.name;
}

class DataOpcodes : public ::testing::TestWithParam<Case> {};

// Runs a single opcode over the operands and checks tag, value and stack depth. The depth is
// checked through a marker: one result must leave it just below the top, and no result must leave
// it on top.
TEST_P(DataOpcodes, GiveTheirResult) {
    const Case& c = GetParam();
    ScriptSession session;
    sasm::Assembler a;
    a.label("start").pushInt(0x5EED);  // marker below the operands
    for (const Operand& v : c.operands) push(a, v);
    a.op(c.opcode).op(sasm::Stop);
    // Starts before the load and the run, so a failed check can print all that was reported on the
    // way.
    DebugCapture capture;
    ScriptProgram* p = session.load("data.int", a.build());
    ASSERT_NE(p, nullptr);
    programRun(p, -1);
    const StackCell top = stackValue(p, 0);
    switch (c.expect.kind) {
        case Kind::Error:
            EXPECT_EQ(p->flags & (kProgramExited | kProgramError), kProgramExited | kProgramError);
            EXPECT_TRUE(capture.contains("Error during execution: " + c.expect.s))
                << capture.text();
            // An error ends the check here: neither the result nor the marker below it is looked
            // at.
            return;
        case Kind::Nothing:
            EXPECT_EQ(top.tag, kValueInt);
            EXPECT_EQ(top.word, 0x5EED);
            break;
        case Kind::Int:
            EXPECT_EQ(top.tag, kValueInt);
            EXPECT_EQ(top.word, c.expect.i);
            break;
        case Kind::Float:
            EXPECT_EQ(top.tag, kValueFloat);
            // NaN is unequal to itself, so an equality check would fail even on the right result.
            if (std::isnan(c.expect.f)) {
                EXPECT_TRUE(std::isnan(cellFloat(top)));
            } else {
                // Compared exactly. The expected literal is rounded to float as well, so
                // 2147483647.0f means 2147483648.
                EXPECT_EQ(cellFloat(top), c.expect.f);
            }
            break;
        case Kind::Str:
        case Kind::Dyn:
            // The tag is part of the result: a concatenation must come back as a heap string even
            // when its text is right.
            EXPECT_EQ(top.tag, c.expect.kind == Kind::Dyn ? kValueDynamicString : kValueString);
            EXPECT_EQ(stackText(p, top), c.expect.s);
            break;
    }
    EXPECT_EQ(p->flags & kProgramError, 0) << capture.text();
    // Catches an opcode that takes too few or too many operands, or that pushes an extra value.
    EXPECT_EQ(stackValue(p, c.expect.kind == Kind::Nothing ? 0 : 1).word, 0x5EED);
}

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
const float kNan = std::numeric_limits<float>::quiet_NaN();

using namespace sasm;

// Only Add turns to float on overflow. A sum that reaches the maximum counts too: 2147483646 + 1
// becomes a float, yet the maximum plus 0 stays an int, and so does a sum that lands exactly on
// the minimum. Subtract, Multiply and Negate wrap: 65536 * 65536 = 2^32 leaves 0. Floor cuts
// toward zero, so -2.7 gives -2, and a float out of range or NaN gives the minimum. Dump takes its
// count off the stack first, so 11, 12, 2 leaves just the marker, while 0 and -3 remove only the
// count.
const Case kArithmetic[] = {
    {"add_int", Add, {I(2), I(3)}, I(5)},
    {"add_overflow_max_plus_1", Add, {I(kMax), I(1)}, F(2147483648.0f)},
    {"add_reaching_max_is_float", Add, {I(2147483646), I(1)}, F(2147483647.0f)},
    {"add_reaching_max_other_order", Add, {I(1), I(2147483646)}, F(2147483647.0f)},
    {"add_max_plus_zero", Add, {I(kMax), I(0)}, I(kMax)},
    {"add_reaching_min_stays_int", Add, {I(-2147483647), I(-1)}, I(kMin)},
    {"add_below_min_is_float", Add, {I(kMin), I(-1)}, F(-2147483649.0f)},
    {"add_int_float", Add, {I(1), F(0.5f)}, F(1.5f)},
    {"add_float_int", Add, {F(0.5f), I(2)}, F(2.5f)},
    {"add_float_float", Add, {F(0.25f), F(0.5f)}, F(0.75f)},
    {"add_str_int", Add, {S("abc"), I(5)}, D("abc5")},
    {"add_int_str", Add, {I(5), S("abc")}, D("5abc")},
    {"add_float_str", Add, {F(1.5f), S("x")}, D("1.50000x")},
    {"add_str_float", Add, {S("x"), F(0.25f)}, D("x0.25000")},
    {"add_str_str", Add, {S("a"), S("b")}, D("ab")},
    {"add_dyn_dyn", Add, {D("a"), D("b")}, D("ab")},
    {"add_dyn_int", Add, {D("n"), I(-3)}, D("n-3")},
    {"subtract_wraps", Subtract, {I(kMin), I(1)}, I(kMax)},
    {"subtract_int", Subtract, {I(7), I(2)}, I(5)},
    {"subtract_int_float", Subtract, {I(7), F(0.5f)}, F(6.5f)},
    {"subtract_float_int", Subtract, {F(7.5f), I(2)}, F(5.5f)},
    {"subtract_string_left_pushes_nothing", Subtract, {S("a"), I(2)}, Nothing()},
    {"multiply_wraps", Multiply, {I(65536), I(65536)}, I(0)},
    {"multiply_float", Multiply, {F(1.5f), F(2.0f)}, F(3.0f)},
    {"multiply_int_float", Multiply, {I(3), F(0.5f)}, F(1.5f)},
    {"div_int_truncates", Div, {I(7), I(2)}, I(3)},
    {"div_negative_truncates", Div, {I(-7), I(2)}, I(-3)},
    {"div_float_int", Div, {F(7.0f), I(2)}, F(3.5f)},
    {"div_int_float", Div, {I(7), F(2.0f)}, F(3.5f)},
    {"div_float_float", Div, {F(1.0f), F(0.5f)}, F(2.0f)},
    {"div_int_by_zero", Div, {I(1), I(0)}, Error("Division (DIV) by zero")},
    {"div_float_by_zero", Div, {F(1.0f), F(0.0f)}, Error("Division (DIV) by zero")},
    {"div_float_by_minus_zero", Div, {F(1.0f), F(-0.0f)}, Error("Division (DIV) by zero")},
    {"div_int_by_float_zero", Div, {I(1), F(0.0f)}, Error("Division (DIV) by zero")},
    {"div_min_by_minus_one_wraps", Div, {I(kMin), I(-1)}, I(kMin)},
    {"mod_sign_of_left", Mod, {I(-7), I(3)}, I(-1)},
    {"mod_negative_right", Mod, {I(7), I(-3)}, I(1)},
    {"mod_min_by_minus_one", Mod, {I(kMin), I(-1)}, I(0)},
    {"mod_float_left", Mod, {F(7.5f), I(2)}, Error("Trying to MOD a float")},
    {"mod_float_right", Mod, {I(7), F(2.0f)}, Error("Trying to MOD with a float")},
    {"mod_by_zero", Mod, {I(7), I(0)}, Error("Division (MOD) by zero")},
    {"mod_string_left_pushes_nothing", Mod, {S("a"), I(2)}, Nothing()},
    {"floor_positive", Floor, {F(2.7f)}, I(2)},
    {"floor_negative_toward_zero", Floor, {F(-2.7f)}, I(-2)},
    {"floor_huge_float", Floor, {F(1e20f)}, I(kMin)},
    {"floor_nan", Floor, {F(kNan)}, I(kMin)},
    {"floor_int_unchanged", Floor, {I(9)}, I(9)},
    {"floor_static_string", Floor, {S("x")}, Error("Invalid arg given to floor()")},
    {"floor_dynamic_string_unchanged", Floor, {D("x")}, D("x")},
    {"negate_int", Negate, {I(5)}, I(-5)},
    {"negate_min_wraps", Negate, {I(kMin)}, I(kMin)},
    {"dump_zero", Dump, {I(0)}, Nothing()},
    {"dump_negative", Dump, {I(-3)}, Nothing()},
    {"dump_float_count", Dump, {F(1.0f)}, Error("Invalid type given to dump, a001")},
    {"dump_two", Dump, {I(11), I(12), I(2)}, Nothing()},
};
// The three tables share one fixture, and the prefix keeps their test names apart.
INSTANTIATE_TEST_SUITE_P(Arithmetic, DataOpcodes, ::testing::ValuesIn(kArithmetic),
                         [](const auto& info) { return std::string(info.param.name); });

// A number compared with a text is turned into text first, so "10" is less than 9 because '1'
// sorts before '9', and 1.5 equals "1.50000" but not "1.5". Bytes compare unsigned: 0xE9 is 233,
// above 'z' at 122. An int compared with a float is converted to float, and 16777217 rounds to
// 16777216. With NaN only NotEqual gives 1, so LessEqual cannot be computed as the opposite of
// Greater.
const Case kComparison[] = {
    {"int_equal_float", Equal, {I(3), F(3.0f)}, I(1)},
    {"int_less_float", Less, {I(2), F(2.5f)}, I(1)},
    {"float_greater_int", Greater, {F(2.5f), I(2)}, I(1)},
    {"int_signed", Less, {I(-1), I(1)}, I(1)},
    {"int_not_equal", NotEqual, {I(1), I(2)}, I(1)},
    {"int_less_equal_same", LessEqual, {I(2), I(2)}, I(1)},
    {"int_greater_equal_less", GreaterEqual, {I(1), I(2)}, I(0)},
    {"int_rounds_to_float", Equal, {I(16777217), F(16777216.0f)}, I(1)},
    {"str_equal", Equal, {S("abc"), S("abc")}, I(1)},
    {"str_case_sensitive", Equal, {S("abc"), S("ABC")}, I(0)},
    {"str_upper_before_lower", Less, {S("B"), S("a")}, I(1)},
    {"str_prefix_smaller", Less, {S("abc"), S("abcd")}, I(1)},
    {"str_high_byte_after_z", Greater, {S("\xE9"), S("z")}, I(1)},
    {"str_equal_int_text", Equal, {S("10"), I(10)}, I(1)},
    {"str_less_int_as_text", Less, {S("10"), I(9)}, I(1)},
    {"float_equal_its_text", Equal, {F(1.5f), S("1.50000")}, I(1)},
    {"str_vs_float_text", Equal, {S("1.5"), F(1.5f)}, I(0)},
    {"str_greater_equal_int", GreaterEqual, {S("x"), I(3)}, I(1)},
    {"dyn_equal_static", Equal, {D("abc"), S("abc")}, I(1)},
    {"nan_equal", Equal, {F(kNan), F(kNan)}, I(0)},
    {"nan_not_equal", NotEqual, {F(kNan), I(1)}, I(1)},
    {"nan_less", Less, {F(kNan), I(1)}, I(0)},
    {"nan_less_equal", LessEqual, {I(1), F(kNan)}, I(0)},
    {"nan_greater", Greater, {F(kNan), F(1.0f)}, I(0)},
    {"nan_greater_equal", GreaterEqual, {F(kNan), F(1.0f)}, I(0)},
};
INSTANTIATE_TEST_SUITE_P(Comparison, DataOpcodes, ::testing::ValuesIn(kComparison),
                         [](const auto& info) { return std::string(info.param.name); });

// Strings count as true in And and Or, even empty ones. Minus zero depends on its neighbour: it is
// false beside an int but true beside a text, as its bits 0x80000000 are not zero. Not also goes
// by the raw word: minus zero gives 0, and the first static string, whose offset is 0, gives 1.
// Bit opcodes cut floats toward zero, so 6.9 & 3 is 6 & 3 = 2 and -1.5 | 0 is -1; a string on the
// left pushes nothing.
const Case kLogic[] = {
    {"empty_and_zero", And, {S(""), I(0)}, I(0)},
    {"empty_or_zero", Or, {S(""), I(0)}, I(1)},
    {"float_zero_or_zero", Or, {F(0.0f), I(0)}, I(0)},
    {"minus_zero_and_one", And, {F(-0.0f), I(1)}, I(0)},
    {"minus_zero_and_text", And, {F(-0.0f), S("s")}, I(1)},
    {"zero_and_text", And, {I(0), S("s")}, I(0)},
    {"int_and_int", And, {I(2), I(3)}, I(1)},
    {"dyn_or_zero", Or, {D("x"), I(0)}, I(1)},
    {"bit_and", BitAnd, {I(6), I(3)}, I(2)},
    {"bit_and_float_left", BitAnd, {F(6.9f), I(3)}, I(2)},
    {"bit_or_float", BitOr, {F(-1.5f), I(0)}, I(-1)},
    {"bit_xor", BitXor, {I(5), I(1)}, I(4)},
    {"bit_and_string_left", BitAnd, {S("a"), I(1)}, Nothing()},
    {"bit_not", BitNot, {I(0)}, I(-1)},
    {"not_zero", Not, {I(0)}, I(1)},
    {"not_seven", Not, {I(7)}, I(0)},
    {"not_float_zero", Not, {F(0.0f)}, I(1)},
    {"not_minus_zero", Not, {F(-0.0f)}, I(0)},
    {"not_first_static_string", Not, {S("first")}, I(1)},
};
INSTANTIATE_TEST_SUITE_P(Logic, DataOpcodes, ::testing::ValuesIn(kLogic),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
