#!/usr/bin/env bash
# Builds the program (client in development mode), starts the local backend stand-in with its
# demo data, runs the program, and stops the backend when the program exits.
#   scripts/run.sh [program options, e.g. --data-dir DIR]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/build.sh" development
backend_data="$top/.local/backend"
mkdir -p "$backend_data"
"$top/backend/scripts/start.sh" "$backend_data"
trap '"$top/backend/scripts/stop.sh" "$backend_data"' EXIT
trap 'exit 130' INT TERM
status=0
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$top/build/vorameline" "$@" || status=$?
else
  echo "run: no display; starting the window under Xvfb" >&2
  xvfb-run -a -s "-screen 0 1280x900x24" "$top/build/vorameline" "$@" || status=$?
fi
exit $status
