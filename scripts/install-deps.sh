#!/usr/bin/env bash
# Installs the Debian packages the project builds, runs and tests with.
# Idempotent: when every package is already there it returns at once.
set -euo pipefail

packages=(
  build-essential g++ cmake pkg-config ninja-build git ca-certificates curl
  libssl-dev libsodium-dev libcurl4-openssl-dev nlohmann-json3-dev libbrotli-dev brotli
  libsecret-1-dev libsecret-tools libwebkit2gtk-4.1-dev webkit2gtk-driver
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth gnome-keyring dbus dbus-x11 tini imagemagick
  postgresql postgresql-contrib nodejs npm minisign openssl clang
  espeak-ng sox  # backend seed: the demo recitation recording
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good  # the web view's media player: Ogg/Vorbis, MP3, WAV, MP4 and an audio sink
  clang-16 libclang-rt-16-dev  # scripts/fuzz.sh: clang 16 and its fuzzer and sanitizer runtimes
  fonts-noto-core fonts-droid-fallback  # the reader's faces: Noto Sans and Serif with Devanāgarī; a fallback for full-width signs (＋)
  # The Windows program: cross-compiled with mingw-w64 (scripts/build-windows.sh), tested under wine;
  # its libraries are built from Debian's source packages.
  g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 autoconf automake libtool dpkg-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
# Node.js may come from outside Debian's packages (a newer node already on PATH is fine).
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do [[ "$p" == nodejs || "$p" == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]}")
fi
[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps: installing ${missing[*]}" >&2
SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
