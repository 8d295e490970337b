#!/usr/bin/env bash
# Builds the release engine and runs it. Without a game-data folder given as the
# first argument (or in VANTREL2_DATA) it writes and uses the sample data set.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
data="${1:-${VANTREL2_DATA:-}}"
if [ -z "$data" ]; then
  data=build/sample-data
  build/release/make_sample_data "$data"
fi
[ $# -gt 0 ] && shift
exe="$(pwd)/build/release/vantrel2"
cd "$data"
exec "$exe" "$@"
