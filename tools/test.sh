#!/usr/bin/env bash
# Builds the sanitizer test preset and runs every test through ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
cmake --preset test >/dev/null
cmake --build --preset test
ctest --preset test -j "$(nproc)"
