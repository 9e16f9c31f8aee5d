#!/usr/bin/env bash
# Runs a Windows program under wine in the project's own prefix (created on first use), quietly.
#   scripts/wine-run.sh PROGRAM.exe ARGS...
set -euo pipefail
export WINEPREFIX=${VORAMELINE_WINEPREFIX:-$HOME/.cache/vorameline/wine}
export WINEDEBUG=${WINEDEBUG:--all}
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wine wineboot --init >/dev/null 2>&1
  wineserver -w
fi
exec wine "$@"
