#!/usr/bin/env bash
# Cross-builds the libraries of the Windows program (OpenSSL, libsodium, libcurl on OpenSSL,
# Brotli, GoogleTest) from Debian's source packages into a folder of their own, once: the result
# is kept under CACHE/windows/<key>, the key being the pinned versions, this script and the
# compiler. Prints that folder (include/ and lib/ inside).
#   scripts/windows-deps.sh CACHE_DIR
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cache=${1:?usage: windows-deps.sh CACHE_DIR}
lock=$top/third_party/windows-deps.lock
host=x86_64-w64-mingw32
cc=$host-gcc-posix

key=$( { cat "$lock" "$0" "$top/cmake/mingw-w64.cmake"; $cc --version | head -1;
         dpkg-query -W -f='${Version}' googletest 2>/dev/null; } | sha256sum | cut -c1-16)
sysroot=$cache/windows/$key
if [ -f "$sysroot/.complete" ]; then echo "$sysroot"; exit 0; fi

log() { echo "windows-deps: $*" >&2; }
version() { grep -E "^$1=" "$lock" | cut -d= -f2; }
jobs=$(( $(nproc) < 2 ? $(nproc) : 2 ))

# Source packages need deb-src entries: mirror the machine's own Debian entries in a file of ours.
sources=/etc/apt/sources.list.d/vorameline-src.sources
if [ ! -f "$sources" ]; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  grep -hE '^(Types|URIs|Suites|Components|Signed-By):|^$' /etc/apt/sources.list.d/debian.sources \
    | sed 's/^Types:.*/Types: deb-src/' | $SUDO tee "$sources" >/dev/null
  $SUDO apt-get update -qq
fi

work=$cache/windows/$key.work
rm -rf "$work" "$sysroot"; mkdir -p "$work/dl" "$sysroot"

unpack() {  # package → prints the source folder
  local name=$1 v; v=$(version "$1")
  local upstream=${v%-*}
  (cd "$work/dl" && apt-get source --download-only -qq "$name=$v" >/dev/null 2>&1) || true
  local dsc="$work/dl/${name}_${v#*:}.dsc"
  if [ -f "$dsc" ] && (cd "$work/dl" && dpkg-source --no-check -x "$dsc" "$work/$name" >/dev/null 2>&1); then
    :  # upstream source with Debian's changes applied
  else
    local orig; orig=$(ls "$work/dl/${name}_${upstream}".orig.tar.* 2>/dev/null | head -1)
    if [ -z "$orig" ]; then
      # The security suite may have dropped even the tarball: the release suite's version then.
      (cd "$work/dl" && apt-get source --download-only -qq -t bookworm "$name" >/dev/null 2>&1) || true
      orig=$(ls "$work/dl/${name}_${upstream}".orig.tar.* 2>/dev/null | head -1)
    fi
    [ -n "$orig" ] || { log "no source for $name $v"; exit 1; }
    log "$name $v: Debian changes unavailable, building the upstream tarball"
    mkdir -p "$work/$name" && tar -xf "$orig" -C "$work/$name" --strip-components=1
  fi
  echo "$work/$name"
}

export CFLAGS="-O2" CXXFLAGS="-O2"
cross=(-DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release
       -DCMAKE_INSTALL_PREFIX="$sysroot" -DBUILD_SHARED_LIBS=OFF)

log "OpenSSL"
src=$(unpack openssl)
(cd "$src" && ./Configure mingw64 no-shared no-tests --cross-compile-prefix=$host- CC=gcc-posix \
   --prefix="$sysroot" --libdir=lib >/dev/null && make -j"$jobs" build_libs >/dev/null && make install_dev >/dev/null)

log "libsodium"
src=$(unpack libsodium)
(cd "$src" && ./autogen.sh -s >/dev/null 2>&1 \
   && ./configure --host=$host CC=$cc --disable-shared --enable-static --prefix="$sysroot" >/dev/null \
   && make -j"$jobs" >/dev/null && make install >/dev/null)

log "libcurl"
src=$(unpack curl)
(cd "$src" && autoreconf -fi >/dev/null 2>&1 \
   && ./configure --host=$host CC=$cc --disable-shared --enable-static --prefix="$sysroot" \
        --with-openssl="$sysroot" --without-zlib --without-brotli --without-zstd --without-libpsl \
        --without-nghttp2 --without-libidn2 --without-librtmp --without-libssh2 --disable-ldap --disable-ldaps \
        --disable-rtsp --disable-dict --disable-telnet --disable-tftp --disable-pop3 --disable-imap --disable-smb \
        --disable-smtp --disable-gopher --disable-mqtt --disable-manual --disable-docs \
        LIBS="-lcrypt32 -lws2_32 -lgdi32 -ladvapi32 -luser32 -lbcrypt" >/dev/null \
   && make -j"$jobs" -C lib >/dev/null && make -C lib install >/dev/null && make -C include install >/dev/null)
# Debian's changes name the library after the package's second TLS flavour; it is ours, on OpenSSL.
mv "$sysroot/lib/libcurl-nss.a" "$sysroot/lib/libcurl.a"

log "Brotli"
src=$(unpack brotli)
cmake -S "$src" -B "$work/brotli-build" "${cross[@]}" -DBROTLI_DISABLE_TESTS=ON >/dev/null
cmake --build "$work/brotli-build" -j"$jobs" >/dev/null && cmake --install "$work/brotli-build" >/dev/null

log "GoogleTest"
cmake -S /usr/src/googletest -B "$work/gtest-build" "${cross[@]}" -Dgtest_disable_pthreads=OFF >/dev/null
cmake --build "$work/gtest-build" -j"$jobs" >/dev/null && cmake --install "$work/gtest-build" >/dev/null

# The JSON library is header-only: the same headers as the Linux build.
cp -r /usr/include/nlohmann "$sysroot/include/"

rm -rf "$work"
touch "$sysroot/.complete"
echo "$sysroot"
