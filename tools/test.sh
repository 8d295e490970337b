#!/usr/bin/env bash
# What CI runs (.ci/run): builds the sanitizer test preset with warnings as
# errors (the test program, the fuzz replay program and the benchmark program)
# and the fuzz targets with clang (cmake --preset fuzz), then
#   1. every fuzz corpus through its target (ctest's fuzz_replay entries),
#   2. every test of the test program, in shuffled shards: each shard is one
#      process running its share of the tests in a shuffled order, so state one
#      test leaves behind shows up in another (the seed is printed;
#      VANTREL_TEST_SEED=N repeats a run, VANTREL_TEST_SHARDS=N sets the count),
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
jobs=$(nproc)
start=$SECONDS
stamp() { echo "[$(( (SECONDS - start) / 60 ))m$(( (SECONDS - start) % 60 ))s] $*"; }

stamp "Sanitizer test build"
cmake --preset test -DVANTREL_WERROR=ON -DVANTREL_BENCH=ON \
  -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher" -DCMAKE_C_COMPILER_LAUNCHER="$launcher" >/dev/null
cmake --build --preset test

# The libFuzzer targets build with clang only: building them here keeps an
# error only clang reports from landing. A block of its own (it needs only
# the launcher above).
stamp "Fuzz targets (clang)"
tools/deps.sh fuzz
cmake --preset fuzz -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher" \
  -DCMAKE_C_COMPILER_LAUNCHER="$launcher" >/dev/null
cmake --build --preset fuzz

stamp "Fuzz corpora replayed"
ctest --preset test -j "$jobs" -R '^fuzz_replay\.' --output-on-failure | tail -n 3

cd build/test
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy VANTREL2_TEST=1
export LSAN_OPTIONS="suppressions=$PWD/../../tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

seed="${VANTREL_TEST_SEED:-$(( $(date +%s) % 99999 + 1 ))}"
shards="${VANTREL_TEST_SHARDS:-$(( jobs > 4 ? jobs : 4 ))}"
stamp "Every test in $shards shuffled shards, seed $seed"
logs=$(mktemp -d)
run_shard() {
  # A shard that hangs is stopped; the log says which test it was in.
  GTEST_TOTAL_SHARDS="$shards" GTEST_SHARD_INDEX="$1" timeout 1200 \
    ./engine_tests --gtest_shuffle --gtest_random_seed="$seed" --gtest_brief=1 \
    >"$logs/shard$1.log" 2>&1
}
export -f run_shard
export shards seed logs
failed=0
if ! seq 0 $(( shards - 1 )) | xargs -P "$jobs" -I{} bash -c 'run_shard {} || { echo "shard {} failed"; exit 1; }'; then
  failed=1
fi
for i in $(seq 0 $(( shards - 1 ))); do
  if grep -qE '^\[  FAILED|ERROR: (Address|Leak)Sanitizer|runtime error|Terminated' "$logs/shard$i.log" \
     || ! grep -qE '^\[  PASSED' "$logs/shard$i.log"; then
    failed=1
    echo "---- shard $i of $shards (seed $seed) ----"
    tail -n 80 "$logs/shard$i.log"
  fi
done
grep -hE '^\[  (PASSED|SKIPPED)' "$logs"/shard*.log | awk '{n[$2]+=$4} END {for (k in n) print k, n[k]}'
rm -rf "$logs"
[ "$failed" = 0 ] || { echo "Tests failed (seed $seed; repeat with VANTREL_TEST_SEED=$seed VANTREL_TEST_SHARDS=$shards)"; exit 1; }

stamp "Every benchmark once"
# Benchmark fixtures are built once and kept for the whole process; only
# address and behaviour errors count here, not what is still held at exit.
ASAN_OPTIONS=detect_leaks=0 ./engine_bench --benchmark_min_time=0.001 >/dev/null
stamp "Benchmarks ran; done"
