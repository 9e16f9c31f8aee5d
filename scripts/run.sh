#!/usr/bin/env bash
# Builds the program (client in development mode), starts the local backend stand-in with its
# demo data, runs the program, and stops the backend when the program exits.
#   scripts/run.sh [program options, e.g. --data-dir DIR]
# On a machine without a desktop session (no display or no D-Bus session), the window runs under
# Xvfb with a keyring of its own kept in .local/keyring, and its data in .local/data unless
# --data-dir is given, so that the vault's key and file stay together from one run to the next.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/build.sh" development
backend_data="$top/.local/backend"
mkdir -p "$backend_data"
"$top/backend/scripts/start.sh" "$backend_data"
trap '"$top/backend/scripts/stop.sh" "$backend_data"' EXIT
trap 'exit 130' INT TERM

program=("$top/build/vorameline" "$@")
if [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  status=0; "${program[@]}" || status=$?
  exit $status
fi

echo "run: no desktop session; starting the window under Xvfb with a local keyring" >&2
case " $* " in *" --data-dir "*|*" --data-dir="*) ;; *) program+=(--data-dir "$top/.local/data") ;; esac
status=0
VORAMELINE_KEYRING_HOME="$top/.local/keyring" "$top/scripts/with-keyring.sh" \
  xvfb-run -a -s "-screen 0 1280x900x24" "${program[@]}" || status=$?
exit $status
