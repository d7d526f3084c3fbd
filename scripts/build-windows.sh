#!/usr/bin/env bash
# Builds the Windows x64 programs on Debian: build/windows/dist holds
# tessaly.exe, velmora-run.exe and SDL2.dll, ready to copy to a Windows PC.
# SDL2 and GoogleTest for Windows are built once from Debian's own sources
# into a cache outside the tree (TESSALY_WINDOWS_CACHE, by default
# ~/.cache/tessaly-windows), keyed by the source package version.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/install-deps.sh

cache=${TESSALY_WINDOWS_CACHE:-$HOME/.cache/tessaly-windows}
toolchain=$root/cmake/toolchains/mingw-w64-x86_64.cmake
mkdir -p "$cache"

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi

# Source entries for Debian's own package archive, derived from the
# machine's binary entries (no mirror is named here).
enable_debian_sources() {
  if apt-get source --print-uris -qq libsdl2 >/dev/null 2>&1; then
    return
  fi
  local list=/etc/apt/sources.list.d/tessaly-deb-src.sources
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed -e 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | $sudo tee "$list" >/dev/null
  elif [ -f /etc/apt/sources.list ]; then
    list=/etc/apt/sources.list.d/tessaly-deb-src.list
    grep -E '^deb ' /etc/apt/sources.list | sed -e 's/^deb /deb-src /' | $sudo tee "$list" >/dev/null
  fi
  $sudo apt-get update -qq
}

sdl_version=$(dpkg-query -W -f='${source:Version}' libsdl2-dev)
sdl_prefix=$cache/sdl2-$sdl_version
if [ ! -f "$sdl_prefix/.complete" ]; then
  echo "== SDL2 $sdl_version for Windows (once; cached in $sdl_prefix)"
  enable_debian_sources
  work=$(mktemp -d)
  chmod 755 "$work" # apt fetches as its own user
  # apt checks the files against the signed archive index; dpkg-source
  # checks the tarballs against the .dsc.
  (cd "$work" && apt-get source -qq --download-only "libsdl2=$sdl_version" >/dev/null &&
    dpkg-source -x ./*.dsc sdl2 >/dev/null 2>&1)
  rm -rf "$sdl_prefix"
  cmake -S "$work/sdl2" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$sdl_prefix" \
    -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF >/dev/null
  cmake --build "$work/build" >/dev/null
  cmake --install "$work/build" >/dev/null
  touch "$sdl_prefix/.complete"
  rm -rf "$work"
fi

gtest_version=$(dpkg-query -W -f='${Version}' googletest)
gtest_prefix=$cache/googletest-$gtest_version
if [ ! -f "$gtest_prefix/.complete" ]; then
  echo "== GoogleTest $gtest_version for Windows (once; cached in $gtest_prefix)"
  work=$(mktemp -d)
  rm -rf "$gtest_prefix"
  cmake -S /usr/src/googletest -B "$work" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$gtest_prefix" >/dev/null
  cmake --build "$work" >/dev/null
  cmake --install "$work" >/dev/null
  touch "$gtest_prefix/.complete"
  rm -rf "$work"
fi

echo "== Windows build"
cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DTESSALY_WINDOWS_PREFIX="$sdl_prefix;$gtest_prefix" -DSDL2_DIR="$sdl_prefix/lib/cmake/SDL2" \
  -DGTest_DIR="$gtest_prefix/lib/cmake/GTest" -DTESSALY_WERROR=ON -DTESSALY_BUILD_TESTS=ON \
  ${TESSALY_ROM_SHA1:+-DTESSALY_ROM_SHA1="$TESSALY_ROM_SHA1"} >/dev/null
cmake --build build/windows

dist=build/windows/dist
rm -rf "$dist"
mkdir -p "$dist"
cp build/windows/apps/tessaly/tessaly.exe build/windows/apps/velmora-run/velmora-run.exe "$sdl_prefix/bin/SDL2.dll" "$dist/"
echo "Windows programs in $dist"
