#!/usr/bin/env bash
# Builds the program (build/vorameline), its tests and benchmarks.
#   scripts/build.sh [development|test|production]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-development}
"$top/scripts/setup.sh"
generator=(); command -v ninja >/dev/null && [ ! -f "$top/build/Makefile" ] && generator=(-G Ninja)
cmake -S "$top" -B "$top/build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVORAMELINE_CLIENT_MODE="$mode" >/dev/null
cmake --build "$top/build" -j"$(nproc)"
