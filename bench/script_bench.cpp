// Interpreter loop against Lua 5.4 on the same work: an integer loop,
// recursive Fibonacci, and short-string building and comparison. Programs
// are assembled (or compiled, for Lua) outside the timing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "script/interpreter.h"
#include "writers/script_assembler.h"
#include "support/script_session.h"

#ifdef VANTREL_HAVE_LUA
#include <lua.hpp>
#endif

namespace {

using namespace sasm;

// The Lua sources below repeat these three numbers as literals. Change both together, or the Lua
// runs stop matching the expected results.
constexpr int32_t kLoopSteps = 10'000'000;
constexpr int32_t kFibN = 24;
constexpr int32_t kStringSteps = 200'000;

// s = s + i % 7 for i in 0 .. kLoopSteps - 1; result on top of the stack.
std::vector<uint8_t> integerLoop() {
    Assembler a;
    // SetGlobalsBase comes before the two pushes, so the zeros pushed after it become global slots
    // 0 and 1.
    a.label("start").op(SetGlobalsBase).pushInt(0).pushInt(0);  // s, i
    // The address of "done" is pushed beneath the comparison, and BranchIfZero uses both: once i
    // reaches kLoopSteps, Less gives 0 and control leaves the loop.
    a.label("loop").pushAddress("done").pushInt(1).op(FetchGlobal).pushInt(kLoopSteps).op(Less);
    a.op(BranchIfZero);
    // Leaves s + i % 7 on the stack; the store then takes the slot number pushed on top of that
    // value.
    a.pushInt(0).op(FetchGlobal).pushInt(1).op(FetchGlobal).pushInt(7).op(Mod).op(Add);
    a.pushInt(0).op(StoreGlobal);
    a.pushInt(1).op(FetchGlobal).pushInt(1).op(Add).pushInt(1).op(StoreGlobal);
    a.jump("loop");
    a.label("done").pushInt(0).op(FetchGlobal).op(Stop);
    return a.build();
}

// fib(n) = n < 2 ? n : fib(n - 1) + fib(n - 2)
std::vector<uint8_t> fibonacci() {
    Assembler a;
    // Declared before its body is written, so that the start code and the body itself can call it
    // by index.
    const int fib = a.procedure("fib", "fib", 1);
    a.label("start").pushInt(kFibN).callProc(fib, 1).op(Stop);
    a.procBegin("fib");
    // The argument n is local slot 0. When n < 2 holds, the branch is not taken and the next line
    // returns n itself.
    a.pushAddress("recurse").pushInt(0).op(Fetch).pushInt(2).op(Less).op(BranchIfZero);
    a.pushInt(0).op(Fetch).procEndWithResult();
    a.label("recurse");
    // The result of fib(n - 1) stays on the stack while fib(n - 2) is worked out, and Add then
    // joins the two.
    a.pushInt(0).op(Fetch).pushInt(1).op(Subtract).callProc(fib, 1);
    a.pushInt(0).op(Fetch).pushInt(2).op(Subtract).callProc(fib, 1);
    a.op(Add).procEndWithResult();
    return a.build();
}

// count the i in 0 .. kStringSteps - 1 with "item" + i % 100 == "item42".
std::vector<uint8_t> strings() {
    Assembler a;
    a.label("start").op(SetGlobalsBase).pushInt(0).pushInt(0);  // count, i
    a.label("loop").pushAddress("done").pushInt(1).op(FetchGlobal).pushInt(kStringSteps);
    a.op(Less).op(BranchIfZero);
    // Adding a number to a string appends its digits: i = 142 gives 42 and so "item42".
    a.pushString("item").pushInt(1).op(FetchGlobal).pushInt(100).op(Mod).op(Add);
    a.pushString("item42").op(Equal);
    // The 1 or 0 left by Equal is added straight to the count, which saves a branch.
    a.pushInt(0).op(FetchGlobal).op(Add).pushInt(0).op(StoreGlobal);
    a.pushInt(1).op(FetchGlobal).pushInt(1).op(Add).pushInt(1).op(StoreGlobal);
    a.jump("loop");
    a.label("done").pushInt(0).op(FetchGlobal).op(Stop);
    return a.build();
}

// Times programRun alone. Each pass loads a fresh program with the clock stopped, because
// programFreeAll releases the last one at the end of the pass. The result check covers the last
// pass.
void runScript(benchmark::State& state, std::vector<uint8_t> (*make)(), int32_t expected) {
    const std::vector<uint8_t> bytes = make();
    ScriptSession session;
    int32_t result = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ScriptProgram* p = programLoadFromMemory("bench.int", bytes.data(), bytes.size());
        runListAdd(p);
        state.ResumeTiming();
        programRun(p, -1);
        state.PauseTiming();
        // The result has to be read before programFreeAll, since it lives on the program's stack.
        result = stackValue(p).word;
        programFreeAll();
        state.ResumeTiming();
    }
    if (result != expected) state.SkipWithError("wrong result");
    state.counters["result"] = result;
}

// Works out the sum without the interpreter. 10,000,000 steps hold 1,428,571 full cycles of 0 to
// 6, worth 21 each, plus 0 + 1 + 2, which makes 29,999,994 and fits in 32 bits.
int32_t expectedLoop() {
    int64_t s = 0;
    for (int32_t i = 0; i < kLoopSteps; ++i) s += i % 7;
    return static_cast<int32_t>(s);
}

int32_t fib(int32_t n) {
    return n < 2 ? n : fib(n - 1) + fib(n - 2);
}

void BM_ScriptIntegerLoop(benchmark::State& state) {
    runScript(state, integerLoop, expectedLoop());
}
void BM_ScriptFibonacci(benchmark::State& state) {
    runScript(state, fibonacci, fib(kFibN));
}
void BM_ScriptStrings(benchmark::State& state) {
    // Each run of 100 values of i has one remainder of 42, so 200,000 steps count 2,000.
    // kStringSteps must stay a multiple of 100 for this division to be exact.
    runScript(state, strings, kStringSteps / 100);
}
BENCHMARK(BM_ScriptIntegerLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptFibonacci)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptStrings)->Unit(benchmark::kMillisecond);

#ifdef VANTREL_HAVE_LUA

const char* const kLuaLoop = R"(
local s, i = 0, 0
while i < 10000000 do s = s + i % 7; i = i + 1 end
return s)";

const char* const kLuaFib = R"(
local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
return fib(24))";

const char* const kLuaStrings = R"(
local count, i = 0, 0
while i < 200000 do
  if ("item" .. (i % 100)) == "item42" then count = count + 1 end
  i = i + 1
end
return count)";

// Compiles the source once, outside the timing, and keeps the compiled chunk at the bottom of the
// stack for the whole run.
void runLua(benchmark::State& state, const char* source, int32_t expected) {
    lua_State* lua = luaL_newstate();
    luaL_openlibs(lua);
    if (luaL_loadstring(lua, source) != LUA_OK) {
        state.SkipWithError("lua compile failed");
        lua_close(lua);
        return;
    }
    int64_t result = 0;
    for (auto _ : state) {
        // lua_call removes the function it calls, so a copy is pushed and the original stays for
        // the next pass. Popping the result afterwards brings the stack back to that one entry.
        lua_pushvalue(lua, -1);
        lua_call(lua, 0, 1);
        result = lua_tointeger(lua, -1);
        lua_pop(lua, 1);
    }
    lua_close(lua);
    if (result != expected) state.SkipWithError("wrong result");
    state.counters["result"] = static_cast<double>(result);
}

void BM_LuaIntegerLoop(benchmark::State& state) {
    runLua(state, kLuaLoop, expectedLoop());
}
void BM_LuaFibonacci(benchmark::State& state) {
    runLua(state, kLuaFib, fib(kFibN));
}
void BM_LuaStrings(benchmark::State& state) {
    runLua(state, kLuaStrings, kStringSteps / 100);
}
BENCHMARK(BM_LuaIntegerLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaFibonacci)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaStrings)->Unit(benchmark::kMillisecond);

#endif

}  // namespace
