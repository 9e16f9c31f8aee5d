#!/usr/bin/env bash
# Everything the project needs before it builds: Debian packages, then each npm project's
# pinned packages (npm ci, only when the lock file changed since the last install).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"

for project in apps/client backend e2e; do
  dir="$top/$project"
  [ -f "$dir/package-lock.json" ] || continue
  stamp="$dir/node_modules/.vorameline-lock.sha256"
  want=$(sha256sum "$dir/package-lock.json" | cut -d' ' -f1)
  if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$want" ]; then
    echo "setup: npm ci in $project" >&2
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
    echo "$want" > "$stamp"
  fi
done
