#!/usr/bin/env bash
# Cross-builds the libraries that Debian ships only for Linux (pugixml, libwebp) for the
# Windows build, from Debian's own source packages with Debian's patches applied.
# The result is a prefix with static libraries and headers; a second run finds it and stops.
# Usage: deps-windows.sh DEPS_DIR
#        deps-windows.sh --built DEPS_DIR   (only tells: exit code 0 when they are there)
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
stamp_name=mingw/.dalvane-deps-1
if [ "$1" = --built ]; then
  [ -f "$2/$stamp_name" ] && exit 0
  exit 1
fi
deps=$(mkdir -p "$1" && cd "$1" && pwd)
prefix="$deps/mingw"
stamp="$deps/$stamp_name"
[ -f "$stamp" ] && exit 0

jobs=$(nproc)
apt_dir="$deps/apt"
rm -rf "$apt_dir" "$deps/src" "$prefix"
mkdir -p "$apt_dir/sources" "$apt_dir/lists/partial" "$deps/src"

# A private list of the machine's own Debian sources, as source entries.
found=0
deb822=0
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  sed -E 's/^Types:.*/Types: deb-src/' "$f" >"$apt_dir/sources/$(basename "$f")"
  found=1
  deb822=1
done
# One-line lists are read only where no deb822 file names the sources: the same archive named
# in both forms, once with a keyring and once without, makes apt refuse the whole list.
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] && [ "$deb822" = 0 ] || continue
  grep -E '^deb ' "$f" | sed -E 's/^deb /deb-src /' >"$apt_dir/sources/$(basename "$f").list" || true
  found=1
done
[ "$found" = 1 ] || { echo "deps-windows: no apt sources found" >&2; exit 1; }

apt_opts=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt_dir/sources"
  -o "Dir::State::Lists=$apt_dir/lists" -o Debug::NoLocking=1)
apt-get "${apt_opts[@]}" -q update
(cd "$deps/src" && apt-get "${apt_opts[@]}" -q source libwebp pugixml)

build() { # name source-dir cmake-args...
  local name=$1 src=$2
  shift 2
  cmake -S "$src" -B "$deps/build-$name" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_INSTALL_PREFIX="$prefix" "$@" >/dev/null
  cmake --build "$deps/build-$name" -j "$jobs" >/dev/null
  cmake --install "$deps/build-$name" >/dev/null
}

pugi_src=$(find "$deps/src" -maxdepth 1 -type d -name 'pugixml-*' | head -n 1)
webp_src=$(find "$deps/src" -maxdepth 1 -type d -name 'libwebp-*' | head -n 1)
[ -n "$pugi_src" ] && [ -n "$webp_src" ] || { echo "deps-windows: source packages missing" >&2; exit 1; }

build pugixml "$pugi_src" -DPUGIXML_BUILD_TESTS=OFF
build libwebp "$webp_src" -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF \
  -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF -DWEBP_BUILD_WEBPINFO=OFF \
  -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF -DWEBP_BUILD_LIBWEBPMUX=OFF

touch "$stamp"
echo "deps-windows: pugixml and libwebp built into $prefix"
