#!/usr/bin/env bash
# Installs the Debian 12 packages one use of the repository needs, and does
# nothing when they are all present already.
#
#   bash scripts/install-deps.sh run   building and running the programs
#   bash scripts/install-deps.sh       everything: also the tests, the
#                                      Windows build, formatting and fuzzing
set -euo pipefail

# Compiler, build tools, SDL2, the ARM assembler for our own ROMs, and the
# fonts the menus fall back to.
build_packages=(
  build-essential cmake ninja-build pkg-config
  libsdl2-dev
  binutils-arm-none-eabi
  fonts-dejavu-core fontconfig
)
# The desktop file chooser the program asks for the BIOS and ROM with.
run_packages=(zenity)
# Tests (one runs the README's Python client), benchmarks, formatting,
# fuzzing, the virtual X server (and xdotool, whose pointer a test clicks
# with) and the Windows build with its Wine checks.
test_packages=(
  git python3
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang-format clang libclang-rt-14-dev
  xvfb xauth xdotool
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
  wine64 dpkg-dev
)

case "${1:-all}" in
run) packages=("${build_packages[@]}" "${run_packages[@]}") ;;
all) packages=("${build_packages[@]}" "${test_packages[@]}") ;;
*)
  echo "usage: $0 [run|all]" >&2
  exit 2
  ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
