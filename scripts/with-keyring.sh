#!/usr/bin/env bash
# Runs a command inside a throw-away D-Bus session with an unlocked Secret Service (a fresh
# login keyring in a temporary HOME), so tests never touch the member's own keyring.
# The keyring daemon leaves with the session bus.
set -euo pipefail
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/run"
HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$home/run" \
dbus-run-session -- bash -c '
  eval "$(printf "vorameline-test\n" | gnome-keyring-daemon --unlock --components=secrets --daemonize)" >/dev/null
  exec "$@"' _ "$@" 2> >(grep -v -e "Failed to set fd limit" -e "Unable to set up transient service directory" >&2)
