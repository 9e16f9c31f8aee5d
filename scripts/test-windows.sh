#!/usr/bin/env bash
# Runs the Windows program's tests under wine (after scripts/build-windows.sh): its GoogleTest
# suite through CTest, then the line-protocol comparison with the Linux program when build/ has
# one. Prints CTest's summary line and the comparison's result.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${VORAMELINE_WINEPREFIX:-$HOME/.cache/vorameline/wine}
export VORAMELINE_WINEPREFIX=$WINEPREFIX WINEDEBUG=-all

# One wine server for the whole run, its background services started before the first test:
# otherwise test discovery can wait on them until its time limit.
"$top/scripts/wine-run.sh" cmd /c exit >/dev/null 2>&1
wineserver -p
"$top/scripts/wine-run.sh" cmd /c exit >/dev/null 2>&1
trap 'wineserver -k 2>/dev/null' EXIT

ctest --test-dir "$top/build-windows" --output-on-failure -j2
status=$?
if [ -x "$top/build/vorameline" ]; then
  "$top/scripts/compare-line-door.sh" "$top/build/vorameline" "$top/build-windows/vorameline.exe" || status=1
fi
exit $status
