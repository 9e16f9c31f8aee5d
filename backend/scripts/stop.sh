#!/usr/bin/env bash
# Stops what start.sh started in DATA_DIR: the gateway, then the cluster.
# Nothing to do when already stopped.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 DATA_DIR" >&2; exit 2; }
source "$(dirname "${BASH_SOURCE[0]}")/gateway-common.sh"
if [ ! -d "$1" ]; then
  echo "stop: nothing in $1"
  exit 0
fi
use_data_dir "$1"

if pid=$(gateway_pid); then
  kill -TERM "$pid"
  # The gateway lets requests in flight finish (5 s at most) before it exits.
  for _ in $(seq 40); do
    alive "$pid" || break
    sleep 0.25
  done
  if alive "$pid"; then
    echo "stop: gateway (pid $pid) ignored SIGTERM for 10 s, killing it" >&2
    kill -KILL "$pid"
  fi
  echo "stop: gateway stopped (pid $pid)"
else
  echo "stop: gateway not running"
fi
rm -f "$PID_FILE"

"$BACKEND_DIR/scripts/pg-cluster.sh" stop "$DATA_DIR"
