#!/usr/bin/env bash
# Builds everything and runs every suite: host (GoogleTest under CTest, inside a throw-away
# Secret Service), client and backend (Vitest), end-to-end (the real window under Xvfb through
# WebKitWebDriver). Prints one line per suite, then "N passed, N failed".
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

# Exited web views leave child processes behind: adopt and reap them.
if [ -z "${VORAMELINE_REAPED:-}" ] && command -v tini >/dev/null; then
  export VORAMELINE_REAPED=1
  exec tini -s -g -- "$0" "$@"
fi

started=$(date +%s)
reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT
total_passed=0 total_failed=0 summary=()

record() {  # suite passed failed
  summary+=("$(printf '%-14s %s passed, %s failed' "$1:" "$2" "$3")")
  total_passed=$((total_passed + $2)); total_failed=$((total_failed + $3))
}

check() {  # name command... — a check that is not a test: counted only when it fails
  local name=$1; shift
  echo "== $name"
  if "$@"; then summary+=("$(printf '%-14s ok' "$name:")"); else record "$name" 0 1; fi
}

vitest_counts() {  # json-report → "passed failed"
  node -e '
    try { const r = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
          console.log(r.numPassedTests, r.numFailedTests + (r.numTotalTestSuites && !r.success && !r.numFailedTests ? 1 : 0)); }
    catch { console.log("0 1"); }' "$1"
}

ctest_counts() {  # ctest output → "passed failed"
  local line
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$1" | tail -1)
  if [[ $line =~ ([0-9]+)\ tests\ failed\ out\ of\ ([0-9]+) ]]; then
    echo "$((BASH_REMATCH[2] - BASH_REMATCH[1])) ${BASH_REMATCH[1]}"
  else
    echo "0 1"
  fi
}

run_vitest() {  # suite dir [wrapper...]
  local suite=$1 dir=$2; shift 2
  echo "== $suite"
  (cd "$dir" && "$@" npx vitest run --reporter=default --reporter=json --outputFile.json="$reports/$suite.json")
  local status=$? counts
  counts=$(vitest_counts "$reports/$suite.json")
  set -- $counts
  [ "$status" -ne 0 ] && [ "$2" -eq 0 ] && set -- "$1" 1
  record "$suite" "$1" "$2"
}

if ! scripts/build.sh test; then
  echo "build failed"
  record build 0 1
else
  echo "== host"
  scripts/with-keyring.sh ctest --test-dir build --output-on-failure -j"$(nproc)" | tee "$reports/host.txt"
  # shellcheck disable=SC2046
  record host $(ctest_counts "$reports/host.txt")

  # The Windows program, cross-built with mingw-w64 and tested under wine, where both are installed.
  if command -v x86_64-w64-mingw32-g++-posix >/dev/null && command -v wine >/dev/null; then
    echo "== windows"
    windows_started=$(date +%s)
    if scripts/build-windows.sh test; then
      scripts/test-windows.sh | tee "$reports/windows.txt"
      set -- $(ctest_counts "$reports/windows.txt")
      if grep -q '^line door: the same' "$reports/windows.txt"; then set -- $(($1 + 1)) "$2"; else set -- "$1" $(($2 + 1)); fi
      record windows "$1" "$2"
    else
      record windows 0 1
    fi
    echo "windows: $(( $(date +%s) - windows_started )) s"
  fi

  check types-client bash -c 'cd apps/client && npx tsc --noEmit'
  # The client's layers and "no cycles" (apps/client/.dependency-cruiser.cjs).
  check depcruise bash -c 'cd apps/client && npx depcruise --config .dependency-cruiser.cjs content host library reader testing admin ui main.tsx'
  check types-e2e bash -c 'cd e2e && npx tsc --noEmit'
  run_vitest client apps/client
  if [ -f backend/package.json ]; then
    check types-backend bash -c 'cd backend && npx tsc --noEmit'
    run_vitest backend backend
  fi
  # Damaged files and metadata thrown at the resource reader under sanitizers (longer by hand:
  # scripts/fuzz.sh SECONDS).
  check fuzz bash -c 'mkdir -p build-fuzz; scripts/fuzz.sh "$0" > build-fuzz/last-run.log 2>&1 ||
    { tail -n 40 build-fuzz/last-run.log; exit 1; }' "${VORAMELINE_FUZZ_SECONDS:-30}"
  run_vitest e2e e2e "$top/scripts/with-keyring.sh" xvfb-run -a -s "-screen 0 1280x900x24"
fi

echo
printf '%s\n' "${summary[@]}"
echo "time: $(( $(date +%s) - started )) s"
echo "$total_passed passed, $total_failed failed"
[ "$total_failed" -eq 0 ]
