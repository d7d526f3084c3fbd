#!/usr/bin/env bash
# Installs the dependencies, builds velmora-run and our demo ROM (Release)
# and shows the demo in a window. No ROM or BIOS dump needed.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh run
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSALY_BUILD_TESTS=OFF >/dev/null
cmake --build build/release --target velmora-run demo_rom
exec build/release/apps/velmora-run/velmora-run --rom build/release/demo/demo.gba --window "$@"
