#!/usr/bin/env bash
# Measures how much processor time the idle engine takes: it runs the engine
# on the sample data set in a window on a virtual X display (Xvfb), waits in
# the main menu, then starts a new game and stands on the start map, and for
# each prints the engine's processor time (all its threads, user and system)
# over the measured seconds as a share of one core.
#
# Usage: tools/idle_cpu.sh [SECONDS]   (default 20 for each place)
# VANTREL2_BUILD_DIR=build/test uses that build's programs instead of building
# the release (the sanitizer build is slower: its figures are higher).
# Needs: Xvfb and xdotool (tools/deps.sh screenshots installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-20}"

tools/deps.sh screenshots
bin="${VANTREL2_BUILD_DIR:-}"
if [ -z "$bin" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release
  bin=build/release
fi
bin="$(cd "$bin" && pwd)"
data="$(mktemp -d)"
"$bin/make_sample_data" "$data" >/dev/null

xvfb=""
engine=""
cleanup() {
  [ -n "$engine" ] && kill "$engine" 2>/dev/null && wait "$engine" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$data"
}
trap cleanup EXIT

exec 3< <(Xvfb -displayfd 1 -screen 0 800x600x24 -nolisten tcp 2>/dev/null & echo "pid $!")
read -r _ xvfb <&3
read -r display <&3
export DISPLAY=":$display"

# Its own folder for the single-instance guards: a copy of the game the user
# runs does not stop the measured one.
(cd "$data" && SDL_AUDIODRIVER=dummy VANTREL2_WINDOWED=1 VANTREL2_GUARD_DIR="$data" \
  exec "$bin/vantrel2") &
engine=$!
window=""
for _ in $(seq 50); do
  window="$(xdotool search --name "VANTREL" 2>/dev/null | head -n1 || true)"
  [ -n "$window" ] && break
  sleep 0.2
done
[ -n "$window" ] || { echo "the engine's window did not appear" >&2; exit 1; }
# The pointer rests in the window, away from its edges (an edge scrolls the map).
xdotool mousemove --window "$window" 320 200

# Processor ticks (user + system, all threads) of the engine so far.
ticks() { awk '{ print $14 + $15 }' "/proc/$engine/stat"; }
# Waits until a second passes with the engine nearly idle, or at most 30
# seconds: the start-up, the opening movies or a map load have ended.
settle() {
  local before
  for _ in $(seq 30); do
    before="$(ticks)"
    sleep 1
    [ $(($(ticks) - before)) -le 5 ] && return 0
  done
  return 0
}
measure() {
  local before after hz
  hz="$(getconf CLK_TCK)"
  before="$(ticks)"
  sleep "$seconds"
  after="$(ticks)"
  awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" -v place="$1" \
    'BEGIN { printf "%s: %.1f%% of one core (%d ticks in %d s)\n", place, 100 * t / hz / s, t, s }'
}

# The splash and the opening movies end; the menu waits.
settle
measure "main menu"
xdotool key --window "$window" n
sleep 2
xdotool key --window "$window" t
sleep 2
settle
measure "start map"
