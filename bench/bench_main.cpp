// The benchmark program's entry: headless, with single-instance guards of its
// own, so that a benchmark run never meets a game or test run of the machine.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    char guard_dir[] = "/tmp/vantrel2-bench-XXXXXX";
    const bool own_guards = mkdtemp(guard_dir) != nullptr;
    if (own_guards) setenv("VANTREL2_GUARD_DIR", guard_dir, 1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (own_guards) std::filesystem::remove_all(guard_dir);
    return 0;
}
