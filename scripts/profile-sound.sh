#!/usr/bin/env bash
# Share of emulation time spent in the sound unit, for the demo ROM run
# headless at 32,768 and at 65,536 samples a second. Needs perf and
# binutils-arm-none-eabi; builds an optimised build with symbols (no
# whole-program inlining, so the sound unit keeps its own functions).
set -euo pipefail
cd "$(dirname "$0")/.."
frames=${1:-1800}
build=build/profile
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSALY_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target velmora-run demo_rom >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
arm-none-eabi-as -mcpu=arm7tdmi --defsym FAST_SOUND=1 -o "$work/demo.o" demo/demo.s
arm-none-eabi-ld -Ttext=0x08000000 -o "$work/demo.elf" "$work/demo.o"
arm-none-eabi-objcopy -O binary "$work/demo.elf" "$work/demo65536.gba"

share() {
  perf record -q -o "$work/perf.data" "$build/apps/velmora-run/velmora-run" --rom "$1" --frames "$frames" \
    --quiet >/dev/null 2>&1
  perf report -q -i "$work/perf.data" --no-children --sort symbol --percent-limit 0 2>/dev/null |
    awk '/GbaApu::|step_square|step_wave|step_noise|sequencer_periods|restart_(square|wave|noise)/ {
           gsub("%", "", $1); total += $1 }
         END { printf "%.1f", total }'
}
echo "sound unit share at 32768 Hz: $(share "$build/demo/demo.gba") %"
echo "sound unit share at 65536 Hz: $(share "$work/demo65536.gba") %"
