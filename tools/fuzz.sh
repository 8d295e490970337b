#!/usr/bin/env bash
# A fuzzing campaign: builds the fuzz preset (clang, libFuzzer), runs every
# fuzz target for SECONDS (default 600) with its corpus, JOBS targets at a time
# (default 2), and prints a table: target, inputs run, inputs per second, new
# corpus entries, crashes.
#
#   tools/fuzz.sh [SECONDS] [JOBS]
#   FUZZ_TARGETS='audio|map_read' tools/fuzz.sh 60 2    # only the targets matching
#
# The seed corpora in fuzz/corpus/ are only read. What a run finds goes under
# build/fuzz/campaign/<target>/: "new/" the inputs that reached new code,
# "crashes/" every crashing, hanging (over FUZZ_TIMEOUT seconds, default 10),
# leaking or memory-exhausting input, "log.txt" the fuzzer's output. A crash
# ends that target's run, which then goes on (up to 5 crashes) until its time
# is up. To keep new inputs, merge them into the seed corpus:
#   build/fuzz/<target> -merge=1 fuzz/corpus/<target> build/fuzz/campaign/<target>/new
# The script exits 1 when any target crashed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"
jobs="${2:-2}"
timeout_s="${FUZZ_TIMEOUT:-10}"
filter="${FUZZ_TARGETS:-.}"
[[ "$seconds" =~ ^[0-9]+$ && "$seconds" -gt 0 ]] || { echo "fuzz.sh: SECONDS must be a positive number" >&2; exit 2; }
[[ "$jobs" =~ ^[0-9]+$ && "$jobs" -gt 0 ]] || { echo "fuzz.sh: JOBS must be a positive number" >&2; exit 2; }
tools/deps.sh fuzz

launcher=""
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
  launcher=ccache
fi
cmake --preset fuzz -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher" \
  -DCMAKE_C_COMPILER_LAUNCHER="$launcher" >/dev/null
cmake --build --preset fuzz -j "$jobs"

top="$PWD"
campaign="$top/build/fuzz/campaign"
mkdir -p "$campaign"
targets=()
for src in fuzz/*_fuzz.cpp; do
  name=$(basename "$src" .cpp)
  [[ "$name" =~ $filter ]] && targets+=("$name")
done
[ ${#targets[@]} -gt 0 ] || { echo "fuzz.sh: no target matches '$filter'" >&2; exit 2; }

# One target for the whole time: libFuzzer runs again after a crash, with the
# time that is left, so that one early fault does not end the campaign.
run_target() {
  local name=$1 dir="$campaign/$1" end units=0 runs=0 left started
  rm -rf "$dir"
  mkdir -p "$dir/new" "$dir/crashes" "$dir/work"
  started=$(date +%s)
  end=$((started + seconds))
  while left=$((end - $(date +%s))); [ "$left" -gt 0 ] && [ "$runs" -lt 6 ]; do
    runs=$((runs + 1))
    # The working folder is the target's own: a harness that still needs a
    # file of its own writes it there, never into the source tree.
    (cd "$dir/work" && "$top/build/fuzz/$name" -max_total_time="$left" -timeout="$timeout_s" \
       -rss_limit_mb=2048 -print_final_stats=1 -close_fd_mask=1 \
       -artifact_prefix="$dir/crashes/" "$dir/new" "$top/fuzz/corpus/$name") \
      >>"$dir/log.txt" 2>&1 || true
    [ "$(find "$dir/crashes" -type f | wc -l)" -ge 5 ] && break
    # A run that ended without a crash used its time.
    [ "$(find "$dir/crashes" -type f | wc -l)" -ge "$runs" ] || break
  done
  units=$(awk '/stat::number_of_executed_units/ {s += $NF} END {print s + 0}' "$dir/log.txt")
  local took=$(( $(date +%s) - started ))
  [ "$took" -gt 0 ] || took=1
  printf '%s %s %s %s %s\n' "$name" "$units" "$((units / took))" \
    "$(find "$dir/new" -type f | wc -l)" "$(find "$dir/crashes" -type f | wc -l)" >"$dir/row"
}
export -f run_target
export campaign top seconds timeout_s
# As the tests run: headless, and the libraries below SDL keep what they hold.
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy VANTREL2_TEST=1
# The targets' temporary folders live in memory where the machine has a RAM
# folder: a file written per input costs a disk write otherwise.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  TMPDIR=$(mktemp -d /dev/shm/vantrel2-fuzz.XXXXXX)
  export TMPDIR
  trap 'rm -rf "$TMPDIR"' EXIT
fi
export LSAN_OPTIONS="suppressions=$top/tests/lsan.supp:print_suppressions=0"

echo "fuzz.sh: ${#targets[@]} targets, ${seconds} s each, ${jobs} at a time"
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_target {}'

crashed=0
printf '%-24s %12s %10s %12s %8s\n' target "inputs run" inputs/s "new entries" crashes
for name in "${targets[@]}"; do
  read -r t units rate fresh crashes <"$campaign/$name/row"
  printf '%-24s %12s %10s %12s %8s\n' "$t" "$units" "$rate" "$fresh" "$crashes"
  if [ "$crashes" -gt 0 ]; then
    crashed=1
    find "$campaign/$name/crashes" -type f | sed 's/^/    /'
  fi
done
exit "$crashed"
