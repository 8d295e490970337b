#!/usr/bin/env bash
# What CI runs (.ci/run): builds the sanitizer test preset with warnings as
# errors (the test program, the fuzz replays and the benchmark program), then
#   1. every test through ctest,
#   2. the whole test program once more as one shuffled process (the seed is
#      printed; VANTREL_TEST_SEED=N repeats a run),
#   3. every benchmark once with a tiny minimum time, so none rots.
# Uses ccache when it is installed (cache in ~/.cache/ccache unless CCACHE_DIR
# says otherwise); builds without it otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh

launcher=""
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
  # The sanitizer build is large; keep room for a few builds of it.
  export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
  launcher=ccache
fi
cmake --preset test -DVANTREL_WERROR=ON -DVANTREL_BENCH=ON \
  -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher" -DCMAKE_C_COMPILER_LAUNCHER="$launcher" >/dev/null
cmake --build --preset test

ctest --preset test -j "$(nproc)"

seed="${VANTREL_TEST_SEED:-$(( $(date +%s) % 99999 + 1 ))}"
echo "Whole test program as one shuffled process, seed $seed"
(
  cd build/test
  export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy VANTREL2_TEST=1
  export LSAN_OPTIONS="suppressions=$PWD/../../tests/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  ./engine_tests --gtest_shuffle --gtest_random_seed="$seed" --gtest_brief=1
)

echo "Every benchmark once"
(
  cd build/test
  export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy VANTREL2_TEST=1
  # Benchmark fixtures are built once and kept for the whole process; only
  # address and behaviour errors count here, not what is still held at exit.
  export ASAN_OPTIONS=detect_leaks=0
  ./engine_bench --benchmark_min_time=0.001 >/dev/null
)
echo "Benchmarks ran"
