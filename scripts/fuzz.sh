#!/usr/bin/env bash
# Fuzzes the resource-file reader (src/media_crypto/resource_file_fuzz.cpp) with libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer for SECONDS (default 30). Built with clang,
# apart from the main build, in build-fuzz/; the corpus stays there between runs. Exits
# non-zero when the target crashes or the build fails.
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
seconds=${1:-30}
top=$(cd "$(dirname "$0")/.." && pwd)
out="$top/build-fuzz"
src="$top/src/media_crypto"
bin="$out/resource_file_fuzz"
"$top/scripts/install-deps.sh"

# clang 16: 14 cannot compile libstdc++ 12's std::expected. Both still advertise concepts as
# 201907, which hides <expected> behind its feature test: the macro is raised to what they do support.
cxx=clang++-16
flags=(-std=c++2b -O1 -g -fno-omit-frame-pointer -D_GLIBCXX_ASSERTIONS
       -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -Wno-builtin-macro-redefined -U__cpp_concepts -D__cpp_concepts=202002L
       -I"$top/src" $(pkg-config --cflags libsodium openssl))
units=(media_crypto/aead media_crypto/segment_cipher media_crypto/resource_error media_crypto/resource_format
       media_crypto/crypto_metadata media_crypto/sha256 media_crypto/resource_file media_crypto/resource_file_fuzz
       platform/hex platform/file)

mkdir -p "$out/obj" "$out/corpus" "$out/tmp"
trap 'rm -rf "$out/tmp"' EXIT  # the target's work file, even after a crash
if [ ! -x "$bin" ] || [ -n "$(find "$src" "$top/src/platform/hex.cpp" "$top/src/platform/hex.h" "$top/src/platform/file.cpp" "$top/src/platform/file.h" "$top/scripts/fuzz.sh" -newer "$bin" -print -quit)" ]; then
  echo "fuzz: building $bin" >&2
  pids=() objects=()
  for unit in "${units[@]}"; do
    object="$out/obj/${unit//\//_}.o"
    "$cxx" "${flags[@]}" -c "$top/src/$unit.cpp" -o "$object" &
    pids+=($!) objects+=("$object")
  done
  status=0
  for pid in "${pids[@]}"; do wait "$pid" || status=1; done
  [ "$status" -eq 0 ] || { echo "fuzz: build failed" >&2; exit 1; }
  "$cxx" "${flags[@]}" "${objects[@]}" -o "$bin.new" $(pkg-config --libs libsodium openssl)
  mv "$bin.new" "$bin"
fi

echo "fuzz: running for $seconds s (corpus $out/corpus)" >&2
cd "$out"
symbolizer=$(command -v llvm-symbolizer-16 || command -v llvm-symbolizer || true)
[ -n "$symbolizer" ] && export ASAN_SYMBOLIZER_PATH="$symbolizer"
if ! TMPDIR="$out/tmp" UBSAN_OPTIONS=print_stacktrace=1 \
    "$bin" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 -artifact_prefix="$out/" "$out/corpus"; then
  echo "fuzz: the target failed; the input is saved in $out/ (crash-*, leak-*, timeout-*)" >&2
  exit 1
fi
