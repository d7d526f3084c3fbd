#!/usr/bin/env bash
# Installs the dependencies, builds the program (Release) and runs it with
# the arguments given, e.g. --rom game.gba --bios gba_bios.bin
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh run
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSALY_BUILD_TESTS=OFF \
  ${TESSALY_ROM_SHA1:+-DTESSALY_ROM_SHA1="$TESSALY_ROM_SHA1"} >/dev/null
cmake --build build/release --target tessaly
exec build/release/apps/tessaly/tessaly "$@"
