#!/usr/bin/env bash
# Runs one script of requests (tests/line-door/requests.jsonl) through the Linux program and
# through the Windows program under wine, each with a fresh data folder whose name holds
# non-ASCII letters, and compares their answers byte for byte.
#   scripts/compare-line-door.sh LINUX_PROGRAM WINDOWS_PROGRAM
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
linux=${1:?usage: compare-line-door.sh LINUX_PROGRAM WINDOWS_PROGRAM}
windows=${2:?usage: compare-line-door.sh LINUX_PROGRAM WINDOWS_PROGRAM}
requests=$top/tests/line-door/requests.jsonl
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT

# One request at a time, each sent when the previous one is answered: the answers' order is then
# the script's, whatever thread answers them.
ask_one_by_one() {  # program-command...
  coproc door { "$@"; }
  local line answer
  while IFS= read -r line; do
    printf '%s\n' "$line" >&"${door[1]}"
    IFS= read -r answer <&"${door[0]}" || return 1
    printf '%s\n' "$answer"
  done < "$requests"
  eval "exec ${door[1]}>&-"
  wait "$door_PID"
}

ask_one_by_one "$top/scripts/with-keyring.sh" "$linux" --data-dir "$work/données-ñ-linux" --ipc-stdio \
  > "$work/linux.out"
# wine reads its arguments in the locale's encoding: UTF-8. A Windows path to the same folder.
windows_dir="Z:$(printf '%s' "$work/données-ñ-windows" | tr / '\\')"
LC_ALL=C.UTF-8 ask_one_by_one "$top/scripts/wine-run.sh" "$windows" --data-dir "$windows_dir" --ipc-stdio \
  > "$work/windows.out"

lines=$(wc -l < "$work/linux.out")
if [ "$lines" -eq "$(wc -l < "$requests")" ] && cmp -s "$work/linux.out" "$work/windows.out" &&
   [ -f "$work/données-ñ-windows/quillore-desktop-v1.db" ]; then
  echo "line door: the same $lines answers, byte for byte, from both programs"
  exit 0
fi
echo "line door: the answers differ (< Linux, > Windows)"
diff "$work/linux.out" "$work/windows.out" || true
exit 1
