#!/usr/bin/env bash
# Compares the working tree with an earlier commit: emulation speed and the
# end-of-run lines of every test ROM.
#
#   bash bench/compare.sh BASE [RUNS]
#
# Builds BASE (in a temporary worktree) and the working tree in Release,
# then, alternating between the two, runs velmora-run headless for 600
# frames on ../shared/testroms/nes.gba, our busy ROM
# (bench/roms/busy_game.s), the fixture game (tests/roms/fixture_game.s)
# and the demo ROM, and interpreter_bench, RUNS times each (default 5), and
# prints the medians and their ratios. Last it runs both builds on every
# ROM of ../shared/testroms, our test ROMs (tests/roms), the benchmark ROMs
# and the demo ROM for 600 and 3000 frames and for 1234567 steps, and
# requires the end-of-run lines (final_pc with the step count, memory
# counts, cpu registers, frame_sha1) to be identical. Exits 1 when any of
# them differ.
set -euo pipefail
cd "$(dirname "$0")/.."
base=${1:?usage: bench/compare.sh BASE [RUNS]}
runs=${2:-5}
shared=../shared/testroms
work=$(mktemp -d)
trap 'git worktree remove --force "$work/base" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

release_build() { # source-dir build-dir
  cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSALY_BUILD_TESTS=OFF \
    -DTESSALY_BUILD_BENCH=ON >/dev/null
  cmake --build "$2" --target velmora-run interpreter_bench bench_roms demo_rom >/dev/null
}

echo "== building $base and the working tree (Release)"
git worktree add --detach "$work/base" "$base" >/dev/null 2>&1
release_build "$work/base" "$work/base-build"
release_build . build/release
base_run=$work/base-build/apps/velmora-run/velmora-run
head_run=build/release/apps/velmora-run/velmora-run

# Our own ROMs, assembled the way the build does it.
roms=()
for source in tests/roms/*.s bench/roms/*.s demo/demo.s; do
  name=$(basename "$source" .s)
  [ "$name" = test_bios ] && continue # a BIOS image, not a cartridge
  arm-none-eabi-as -mcpu=arm7tdmi -o "$work/$name.o" "$source"
  arm-none-eabi-ld -Ttext=0x08000000 -o "$work/$name.elf" "$work/$name.o"
  arm-none-eabi-objcopy -O binary "$work/$name.elf" "$work/$name.gba"
  roms+=("$work/$name.gba")
done
busy=$work/busy_game.gba
fixture=$work/fixture_game.gba
demo=$work/demo.gba

fps() { # binary rom
  "$1" --quiet --frames 600 --rom "$2" 2>/dev/null | sed -n 's/^run_stats .* fps=\([0-9.]*\).*/\1/p'
}

# Instructions per second of the whole per-instruction path: the run loop
# where a build has one, otherwise one interpret_one call per instruction.
ips() { # build-dir
  local bench=$1/bench/interpreter_bench filter=BM_InterpretOne
  if "$bench" --benchmark_list_tests 2>/dev/null | grep -q '^BM_MachineRun$'; then
    filter=BM_MachineRun
  fi
  "$bench" --benchmark_filter="^$filter\$" --benchmark_format=json 2>/dev/null |
    sed -n 's/.*"items_per_second": \([0-9.e+]*\).*/\1/p' | head -1
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

declare -A samples
echo "== measuring ($runs runs each, alternating)"
for ((i = 1; i <= runs; ++i)); do
  for side in base head; do
    if [ $side = base ]; then bin=$base_run dir=$work/base-build; else bin=$head_run dir=build/release; fi
    samples[$side.nes]+="$(fps "$bin" "$shared/nes.gba")"$'\n'
    samples[$side.busy]+="$(fps "$bin" "$busy")"$'\n'
    samples[$side.fixture]+="$(fps "$bin" "$fixture")"$'\n'
    samples[$side.demo]+="$(fps "$bin" "$demo")"$'\n'
    samples[$side.ips]+="$(ips "$dir")"$'\n'
  done
done

report() { # key label unit
  local b h
  b=$(printf '%s' "${samples[base.$1]}" | median)
  h=$(printf '%s' "${samples[head.$1]}" | median)
  awk -v l="$2" -v b="$b" -v h="$h" -v u="$3" 'BEGIN { printf "%-28s base %12.1f  head %12.1f %s  ratio %.2fx\n", l, b, h, u, h / b }'
}
report nes "nes.gba" "fps"
report busy "busy ROM" "fps"
report fixture "fixture game" "fps"
report demo "demo ROM" "fps"
report ips "interpreter_bench" "insn/s"

echo "== end-of-run lines"
status=0
end_lines() { # binary rom limit count
  "$1" --rom "$2" "$3" "$4" 2>/dev/null | grep -E '^(final_pc|pal_nonzero|cpu |frame_sha1|matrix_maps)' || true
}
for rom in "$shared"/*.gba "${roms[@]}"; do
  [ -f "$rom" ] || continue
  for limit in "--frames 600" "--frames 3000" "--steps 1234567"; do
    read -r flag count <<<"$limit"
    if [ "$(end_lines "$base_run" "$rom" "$flag" "$count")" = "$(end_lines "$head_run" "$rom" "$flag" "$count")" ]; then
      echo "identical  $(basename "$rom") $count ${flag#--}"
    else
      echo "DIFFERENT  $(basename "$rom") $count ${flag#--}"
      diff <(end_lines "$base_run" "$rom" "$flag" "$count") <(end_lines "$head_run" "$rom" "$flag" "$count") || true
      status=1
    fi
  done
done
exit $status
