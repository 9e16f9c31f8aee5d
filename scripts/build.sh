#!/usr/bin/env bash
# Builds the program (build/vorameline), its tests and benchmarks.
#   scripts/build.sh [development|test|production]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-development}
"$top/scripts/setup.sh"
generator=(); command -v ninja >/dev/null && [ ! -f "$top/build/Makefile" ] && generator=(-G Ninja)
# Where the program checks for updates. Set on every configure, since CMake keeps a cached value
# across modes: development and test builds ask the local stand-in (backend/scripts/start.sh), a
# production build gets the default of src/updates/CMakeLists.txt back.
case $mode in
  development|test) update_endpoint=(-DVORAMELINE_UPDATE_ENDPOINT=http://127.0.0.1:54321/updates/desktop/dev/latest.json) ;;
  *) update_endpoint=(-UVORAMELINE_UPDATE_ENDPOINT) ;;
esac
cmake -S "$top" -B "$top/build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVORAMELINE_CLIENT_MODE="$mode" "${update_endpoint[@]}" >/dev/null
cmake --build "$top/build" -j"$(nproc)"
