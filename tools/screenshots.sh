#!/usr/bin/env bash
# Takes the README's screenshots of the sample game: builds the release
# engine, writes the sample data set into a temporary folder, runs the engine
# in a window on a virtual X display (Xvfb), plays it with keys and clicks
# (xdotool) and saves each screen with the engine's own screenshot key (F12),
# converted to PNG.
#
# Usage: tools/screenshots.sh [OUTPUT_FOLDER]   (default: docs/screenshots)
# VANTREL2_BUILD_DIR=build/test uses that build's programs instead of building
# the release.
# Needs: Xvfb, xdotool and ImageMagick (tools/deps.sh screenshots installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-docs/screenshots}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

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
  [ -n "$engine" ] && stop_engine
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$data"
}
trap cleanup EXIT

# A free display number: Xvfb writes the one it took.
exec 3< <(Xvfb -displayfd 1 -screen 0 800x600x24 -nolisten tcp 2>/dev/null & echo "pid $!")
read -r _ xvfb <&3
read -r display <&3
export DISPLAY=":$display"

# Starts the engine in its window and waits until the window exists; the
# game cursor starts in the middle of the 640 x 480 game screen.
window=""
start_engine() {
  (cd "$data" && SDL_AUDIODRIVER=dummy VANTREL2_WINDOWED=1 exec "$bin/vantrel2") &
  engine=$!
  window=""
  for _ in $(seq 50); do
    window="$(xdotool search --name "VANTREL" 2>/dev/null | head -n1 || true)"
    [ -n "$window" ] && break
    sleep 0.2
  done
  [ -n "$window" ] || { echo "the engine's window did not appear" >&2; exit 1; }
  cx=320
  cy=240
  sleep 4
}
stop_engine() {
  kill "$engine" 2>/dev/null || true
  wait "$engine" 2>/dev/null || true
  engine=""
}

key() { xdotool key --window "$window" "$@"; sleep "${PAUSE:-1.5}"; }
# In a window the game's cursor goes where the system's pointer is: the
# script moves the pointer to the point of the window (the window shows the
# game screen at its size).
point() {
  xdotool mousemove --window "$window" "$1" "$2"
  cx=$1
  cy=$2
  sleep 0.3
}
# Clicks at a point of the game screen.
click() {
  point "$1" "$2"
  xdotool click 1
  sleep "${PAUSE:-1.5}"
}
# Saves the screen as NAME.png (the engine writes scrNNNNN.bmp into its folder).
shot() {
  rm -f "$data"/scr*.bmp
  xdotool key --window "$window" F12
  for _ in $(seq 50); do
    bmp="$(ls "$data"/scr*.bmp 2>/dev/null | head -n1 || true)"
    [ -n "$bmp" ] && break
    sleep 0.1
  done
  [ -n "$bmp" ] || { echo "no screenshot for $1" >&2; exit 1; }
  sleep 0.3
  # Without the time chunks, an unchanged screen gives the same file.
  convert "$bmp" -define png:exclude-chunks=date,time "$out/$1.png"
  echo "$out/$1.png"
}

start_engine
shot menu
key n
key t
sleep 3
shot town
key i
shot inventory
key Escape
key c
shot character
key Escape
# Hesk the pedlar stands up the street (tile 103,96; the view is centred on
# the entry tile 100,100). m turns the mouse to act mode, where a click on him
# walks the player over and starts the conversation; the cursor then waits on
# the empty part of the dialogue panel.
key m
click 176 138
sleep 5
point 560 420
shot dialogue
# Option 3 says farewell (the clever and the dull player alike).
key 3
sleep 3
# m turns the mouse back to move mode. The exit grid on the left of the street
# (tile 111,102) leads to the quay, whose grid on the right (tile 94,100) leads
# out to the world map, where the party stands at Thornwick.
key m
click 80 268
sleep 6
click 458 140
sleep 6
point 400 420
shot worldmap
# T opens the town map of Thornwick, 1 enters its first entrance (the start
# map); A starts combat there.
key t
key 1
sleep 4
key a
sleep 1
point 330 260
shot combat
