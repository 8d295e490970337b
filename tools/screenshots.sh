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
  [ -n "$engine" ] && kill "$engine" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$data"
}
trap cleanup EXIT

# A free display number: Xvfb writes the one it took.
exec 3< <(Xvfb -displayfd 1 -screen 0 800x600x24 -nolisten tcp 2>/dev/null & echo "pid $!")
read -r _ xvfb <&3
read -r display <&3
export DISPLAY=":$display"

(cd "$data" && SDL_AUDIODRIVER=dummy VANTREL2_WINDOWED=1 exec "$bin/vantrel2") &
engine=$!

# Waits until the engine's window exists.
window=""
for _ in $(seq 50); do
  window="$(xdotool search --name "VANTREL" 2>/dev/null | head -n1 || true)"
  [ -n "$window" ] && break
  sleep 0.2
done
[ -n "$window" ] || { echo "the engine's window did not appear" >&2; exit 1; }

key() { xdotool key --window "$window" "$@"; sleep "${PAUSE:-1.5}"; }
# Clicks at a point of the 640 x 480 game screen (real pointer events: the
# window's place on the display plus the point).
click() {
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool mousemove $((X + $1)) $((Y + $2))
  sleep 0.3
  xdotool click 1
  sleep "${PAUSE:-1.5}"
}
# The same with the right button (it turns the game mouse's mode).
rclick() {
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool mousemove $((X + $1)) $((Y + $2))
  sleep 0.3
  xdotool click 3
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
  convert "$bmp" "$out/$1.png"
  echo "$out/$1.png"
}

sleep 4
shot menu
key n
shot premade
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
# the entry tile 100,100): the right button turns the mouse to act mode, and
# a click on him starts the conversation.
rclick 320 200
click 176 135
sleep 3
shot dialogue
# Option 3 says farewell (the clever and the dull player alike).
key 3
sleep 3
# Back to the move mode; the exit grid on the right of the street (tile
# 91,100) leads out to the world map.
rclick 320 200
click 528 130
sleep 5
shot worldmap
# T opens the town map, 1 enters the start map again; A starts combat.
key t
key 1
sleep 4
key a
sleep 1
shot combat
