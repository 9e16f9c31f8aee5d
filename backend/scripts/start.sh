#!/usr/bin/env bash
# Brings the local backend up and returns once it answers:
# PostgreSQL on 127.0.0.1:54322 with its data kept in DATA_DIR, migrations,
# demo seed, and the gateway in the background (DATA_DIR/gateway.pid,
# DATA_DIR/gateway.log). Running it again while up changes nothing.
# A changed gateway source needs stop.sh then start.sh.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 DATA_DIR" >&2; exit 2; }
source "$(dirname "${BASH_SOURCE[0]}")/gateway-common.sh"
use_data_dir "$1"

DB_PORT=54322
HOST=${VORAMELINE_BACKEND_HOST:-127.0.0.1}
PORT=${VORAMELINE_BACKEND_PORT:-54321}
# The gateway, migrations and seed all talk to the cluster started here.
export VORAMELINE_DATABASE_URL="postgres://postgres@127.0.0.1:$DB_PORT/postgres"
case "$HOST" in 0.0.0.0 | ::) PROBE_HOST=127.0.0.1 ;; *) PROBE_HOST=$HOST ;; esac
HEALTH_URL="http://$PROBE_HOST:$PORT/health"

cd "$BACKEND_DIR"
# npm writes node_modules/.package-lock.json last, so it also marks a finished install.
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  echo "start: installing dependencies (npm ci)"
  npm ci --no-audit --no-fund --loglevel=error
fi

# 9>&-: the server must not inherit our lock, or stop.sh would wait on it forever.
"$BACKEND_DIR/scripts/pg-cluster.sh" start "$DATA_DIR" "$DB_PORT" 9>&-
npm run --silent migrate
npm run --silent seed

if pid=$(gateway_pid); then
  echo "start: gateway already running (pid $pid)"
else
  # Checked first: otherwise the health probe below could be answered by
  # whatever already holds the port while our gateway is still loading.
  if (exec 3<>"/dev/tcp/$PROBE_HOST/$PORT") 2>/dev/null; then
    die "port $PORT on $PROBE_HOST is already in use by another process"
  fi
  echo "--- gateway start $(date -u +%Y-%m-%dT%H:%M:%SZ) ---" >>"$LOG_FILE"
  # Own session, so closing the terminal that ran this script leaves it running.
  setsid node --import tsx src/main.ts >>"$LOG_FILE" 2>&1 </dev/null 9>&- &
  pid=$!
  echo "$pid" >"$PID_FILE"
fi

# Bounded wait: 80 tries, a quarter second apart, about 20 s.
for _ in $(seq 80); do
  if ! alive "$pid"; then
    rm -f "$PID_FILE"
    echo "--- last lines of $LOG_FILE ---" >&2
    tail -n 15 "$LOG_FILE" >&2
    die "the gateway exited before answering $HEALTH_URL"
  fi
  if health=$(curl -fsS --max-time 1 "$HEALTH_URL" 2>/dev/null); then
    echo "start: backend up at http://$PROBE_HOST:$PORT, health $health (data in $DATA_DIR)"
    exit 0
  fi
  sleep 0.25
done
die "the gateway (pid $pid) did not answer $HEALTH_URL within 20 s; see $LOG_FILE"
