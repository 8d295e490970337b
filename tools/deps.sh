#!/usr/bin/env bash
# Installs the Debian packages the build needs, or prints the command when not root.
# Usage: tools/deps.sh [fuzz|screenshots]
set -euo pipefail
pkgs=(cmake ninja-build g++ pkg-config libsdl2-dev zlib1g-dev libgtest-dev libgmock-dev
      libbenchmark-dev liblua5.4-dev ccache)
if [ "${1:-}" = fuzz ]; then
  pkgs+=(clang libclang-rt-14-dev)
fi
if [ "${1:-}" = screenshots ]; then
  pkgs+=(xvfb xdotool imagemagick)
fi
missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages. Run as root:" >&2
  echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}"
