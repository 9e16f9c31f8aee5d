# Sourced by start.sh and stop.sh: where the gateway keeps its pid and log.
# shellcheck shell=bash

BACKEND_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd -P)

die() { echo "$(basename "$0"): $*" >&2; exit 1; }

# Sets DATA_DIR (absolute), PID_FILE and LOG_FILE, and holds a lock on
# DATA_DIR until the script ends, so a start and a stop never interleave.
use_data_dir() {
  mkdir -p "$1"
  DATA_DIR=$(cd "$1" && pwd -P)
  PID_FILE=$DATA_DIR/gateway.pid
  LOG_FILE=$DATA_DIR/gateway.log
  exec 9>"$DATA_DIR/.lock"
  flock 9
}

# Prints the pid of the running gateway, or fails. The command line is
# checked so a stale pid file never makes us signal an unrelated process.
gateway_pid() {
  local pid
  pid=$(cat "$PID_FILE" 2>/dev/null) || return 1
  [[ "$pid" =~ ^[0-9]+$ ]] || return 1
  tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -q 'src/main\.ts' || return 1
  echo "$pid"
}

# True while the process runs; a child that exited but was not reaped yet
# (state Z) counts as gone, which kill -0 alone would not tell.
alive() {
  local state
  state=$(sed 's/^.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1) || return 1
  [ -n "$state" ] && [ "$state" != Z ]
}
