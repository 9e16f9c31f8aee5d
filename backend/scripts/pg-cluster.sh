#!/usr/bin/env bash
# The backend's own PostgreSQL 15 cluster, kept in DIR and listening on
# loopback only, apart from Debian's default cluster (which stays down).
#
#   pg-cluster.sh start DIR PORT   initdb when DIR/data is missing, start when not running
#   pg-cluster.sh stop DIR         fast shutdown; nothing to do when not running
#   pg-cluster.sh status DIR       exit 0 when running, 3 when not
#
# DIR holds data/ (the cluster), run/ (its socket) and postgres.log; a
# persistent DIR keeps the data across restarts. Authentication is "trust":
# this is a developer's local stand-in, reachable from this machine only.
# VORAMELINE_PG_FAST=1 turns off fsync, for throw-away clusters in tests.
set -euo pipefail

PG_BIN=${PG_BIN:-/usr/lib/postgresql/15/bin}

die() { echo "pg-cluster: $*" >&2; exit 1; }
usage() {
  echo "usage: $0 start DIR PORT | stop DIR | status DIR" >&2
  exit 2
}

[ -x "$PG_BIN/pg_ctl" ] || die "PostgreSQL 15 not found in $PG_BIN (install it: apt-get install -y postgresql)"

# PostgreSQL refuses to run as root, so as root it runs as postgres; from /
# because the caller's directory may be closed to that user.
if [ "$(id -u)" -eq 0 ]; then
  id postgres >/dev/null 2>&1 || die "there is no postgres user (the postgresql package creates it)"
  as_pg() { (cd / && runuser -u postgres -- "$@"); }
else
  as_pg() { "$@"; }
fi

pg_running() { as_pg "$PG_BIN/pg_ctl" status -D "$1" >/dev/null 2>&1; }
# Line 4 of postmaster.pid is the port the running server listens on.
running_port() { sed -n 4p "$1/postmaster.pid" 2>/dev/null; }

cmd_start() {
  local dir=$1 port=$2
  [[ "$port" =~ ^[0-9]+$ ]] && [ "$port" -ge 1 ] && [ "$port" -le 65535 ] || die "bad port: $port"
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd -P)
  # pg_ctl hands -o to a shell; a quote in the path would break it.
  [[ "$dir" != *"'"* ]] || die "directory path must not contain a single quote: $dir"
  local data=$dir/data run=$dir/run log=$dir/postgres.log

  if [ "$(id -u)" -eq 0 ] && ! runuser -u postgres -- test -x "$dir"; then
    # DIR is given over to the cluster, so opening it (search only) is ours to
    # do; its parents are not.
    runuser -u postgres -- test -x "$(dirname "$dir")" ||
      die "user postgres cannot reach $dir: a parent directory is closed to it (use a directory under /tmp or /var/tmp, or chmod o+x the parents)"
    chmod o+x "$dir"
  fi

  mkdir -p "$run"
  touch "$log"
  if [ ! -f "$data/PG_VERSION" ]; then
    if [ -d "$data" ] && [ -n "$(ls -A "$data")" ]; then
      die "$data exists but holds no PostgreSQL cluster; move it away first"
    fi
    mkdir -p "$data"
    chmod 700 "$data"
    [ "$(id -u)" -ne 0 ] || chown -R postgres: "$data" "$run" "$log"
    local out nosync=()
    [ "${VORAMELINE_PG_FAST:-}" != 1 ] || nosync=(--no-sync)
    # UTF8 whatever the caller's locale; C.UTF-8 is always there on Debian.
    out=$(as_pg "$PG_BIN/initdb" -D "$data" -U postgres --auth=trust --encoding=UTF8 --locale=C.UTF-8 "${nosync[@]}" 2>&1) ||
      { echo "$out" >&2; die "initdb failed in $data"; }
  fi

  local version
  version=$(cat "$data/PG_VERSION")
  [ "$version" = 15 ] || die "$data holds a PostgreSQL $version cluster, this script runs 15"
  [ "$(id -u)" -ne 0 ] || chown -R postgres: "$data" "$run" "$log"

  if pg_running "$data"; then
    local current
    current=$(running_port "$data")
    [ "$current" = "$port" ] || die "cluster in $dir is already running on port $current, not $port"
    echo "pg-cluster: already running on 127.0.0.1:$port ($dir)"
    return 0
  fi

  local opts="-k '$run' -c listen_addresses=127.0.0.1 -p $port"
  [ "${VORAMELINE_PG_FAST:-}" != 1 ] || opts+=" -c fsync=off"
  if ! as_pg "$PG_BIN/pg_ctl" -D "$data" -l "$log" -w -t 30 -o "$opts" start >/dev/null; then
    echo "--- last lines of $log ---" >&2
    tail -n 15 "$log" >&2
    die "could not start the cluster in $dir on port $port"
  fi
  echo "pg-cluster: running on 127.0.0.1:$port ($dir)"
}

cmd_stop() {
  local dir=$1
  local data=$dir/data
  if [ ! -f "$data/PG_VERSION" ] || ! pg_running "$data"; then
    echo "pg-cluster: not running ($dir)"
    return 0
  fi
  # Fast: clean shutdown without waiting for clients; immediate only as a last resort.
  as_pg "$PG_BIN/pg_ctl" -D "$data" -m fast -w -t 30 stop >/dev/null ||
    as_pg "$PG_BIN/pg_ctl" -D "$data" -m immediate -w -t 30 stop >/dev/null ||
    die "could not stop the cluster in $dir"
  echo "pg-cluster: stopped ($dir)"
}

cmd_status() {
  local data=$1/data
  if [ -f "$data/PG_VERSION" ] && pg_running "$data"; then
    echo "running on 127.0.0.1:$(running_port "$data") ($1)"
    return 0
  fi
  echo "stopped ($1)"
  return 3
}

case "${1:-}" in
  start) [ $# -eq 3 ] || usage; cmd_start "$2" "$3" ;;
  stop) [ $# -eq 2 ] || usage; cmd_stop "$2" ;;
  status) [ $# -eq 2 ] || usage; cmd_status "$2" ;;
  *) usage ;;
esac
