#!/usr/bin/env bash
# Fetches the SQLCipher amalgamation at the pinned version, checks the tarball's digest and
# extracts it once into the cache folder given as $1. Prints the folder holding sqlite3.c.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cache=${1:?usage: fetch-sqlcipher.sh CACHE_DIR}
# shellcheck disable=SC1091
. <(grep -E '^(package|version|sha256)=' "$here/third_party/sqlcipher.lock")
dest="$cache/sqlcipher-$version"
if [ -f "$dest/.verified" ]; then echo "$dest/amalgamation"; exit 0; fi

work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
(cd "$work" && npm pack "$package@$version" --silent >/dev/null)
tarball=$(ls "$work"/*.tgz)
actual=$(sha256sum "$tarball" | cut -d' ' -f1)
if [ "$actual" != "$sha256" ]; then
  echo "fetch-sqlcipher: digest mismatch for $package@$version: $actual" >&2; exit 1
fi
rm -rf "$dest"; mkdir -p "$dest/amalgamation"
tar -xzf "$tarball" -C "$work" package/deps/sqlcipher-amalgamation
cp "$work"/package/deps/sqlcipher-amalgamation/{sqlite3.c,sqlite3.h,VERSION.txt} "$dest/amalgamation/"
touch "$dest/.verified"
echo "$dest/amalgamation"
