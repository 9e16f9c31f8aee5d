#!/usr/bin/env bash
# Runs a command inside a D-Bus session of its own with an unlocked Secret Service, so that
# tests never touch the member's own keyring. The keyring lives in a throw-away HOME, or in
# $VORAMELINE_KEYRING_HOME when set (kept between runs, unlocked with
# $VORAMELINE_KEYRING_PASSWORD). The keyring daemon leaves with the session bus.
set -euo pipefail
keep=${VORAMELINE_KEYRING_HOME:-}
if [ -n "$keep" ]; then
  home=$keep
  mkdir -p "$home"
else
  home=$(mktemp -d)
fi
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"; [ -n "$keep" ] || rm -rf "$home"' EXIT
chmod 700 "$runtime"
export VORAMELINE_KEYRING_PASSWORD=${VORAMELINE_KEYRING_PASSWORD:-vorameline-test}
HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$runtime" \
dbus-run-session -- bash -c '
  eval "$(printf "%s\n" "$VORAMELINE_KEYRING_PASSWORD" | gnome-keyring-daemon --unlock --components=secrets --daemonize)" >/dev/null
  exec "$@"' _ "$@" 2> >(grep -v -e "Failed to set fd limit" -e "Unable to set up transient service directory" >&2)
