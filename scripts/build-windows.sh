#!/usr/bin/env bash
# Cross-builds the Windows program (build-windows/vorameline.exe, static) and its tests with
# Debian's mingw-w64; the libraries come from scripts/windows-deps.sh, built once and cached. The
# tests run under wine: ctest --test-dir build-windows.
#   scripts/build-windows.sh [development|test|production]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-development}
"$top/scripts/setup.sh"
if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null || ! command -v wine >/dev/null; then
  echo "build-windows: mingw-w64 and wine are missing (scripts/install-deps.sh installs them)" >&2
  exit 1
fi

sysroot=$(nice -n 10 "$top/scripts/windows-deps.sh" "${VORAMELINE_DEPS_CACHE:-$HOME/.cache/vorameline}")
export VORAMELINE_WINDOWS_SYSROOT=$sysroot

launcher=(); command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
case $mode in
  development|test) update_endpoint=(-DVORAMELINE_UPDATE_ENDPOINT=http://127.0.0.1:54321/updates/desktop/dev/latest.json) ;;
  *) update_endpoint=(-UVORAMELINE_UPDATE_ENDPOINT) ;;
esac
cmake -S "$top" -B "$top/build-windows" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DVORAMELINE_WINDOWS_SYSROOT="$sysroot" -DVORAMELINE_CLIENT_MODE="$mode" \
  "${update_endpoint[@]}" "${launcher[@]}" >/dev/null
cmake --build "$top/build-windows" -j2
