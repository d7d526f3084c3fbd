#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (a separate build in build/fuzz)
# and fuzzes one of them.
#
#   bash scripts/fuzz.sh [TARGET] [SECONDS]     (default: snapshot_fuzz 600)
#
# The corpus lives in build/fuzz/corpus/TARGET; crashes land in
# build/fuzz/crashes/TARGET. Keep each crash as a regression case under
# tests/ (see tests/persist/snapshot_regressions).
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:-snapshot_fuzz}
seconds=${2:-600}

bash scripts/install-deps.sh
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSALY_FUZZ=ON \
  -DTESSALY_BUILD_TESTS=OFF >/dev/null
cmake --build build/fuzz --target "$target"

corpus=build/fuzz/corpus/$target
crashes=build/fuzz/crashes/$target
mkdir -p "$corpus" "$crashes"
if [ -z "$(ls -A "$corpus")" ] && { [ "$target" = snapshot_fuzz ] || [ "$target" = font_fuzz ]; }; then
  TESSALY_FUZZ_WRITE_SEED="$corpus/seed" "build/fuzz/fuzz/$target"
fi
if [ -z "$(ls -A "$corpus")" ] && [ "$target" = debug_request_fuzz ]; then
  # One request per command family to start from.
  i=0
  for line in '{"cmd":"run_frames","n":"0x10","keyinput":1023}' '{"cmd":"read_iwram","addr":0,"len":16}' \
    '{"cmd":"read_vram","addr":100663296,"len":4}' '{"cmd":"audio_cap","count":3,"start":0}' \
    '{"cmd":"mmio_cap","count":2}' '{"cmd":"savestate_save","path":"C:\\a\"b"}' '{"cmd":"state_hash"}' \
    '{"cmd":"touch_drag","points":[[1,2],[3,4]],"frames_per_point":2}' \
    '{"cmd":"touch_script","steps":[{"f":0,"phase":"down","x":1,"y":2}]}' '{"cmd":"touch_events","since":1}' \
    '{"cmd":"symbol","addr":"0x08000000"}' '{"cmd":"ppu_state"}' 'ping'; do
    printf '%s' "$line" >"$corpus/seed$i"
    i=$((i + 1))
  done
fi
# Fonts are searched with small files; the other inputs may be large.
max_len=600000
if [ "$target" = font_fuzz ]; then
  max_len=16384
fi
if [ -z "$(ls -A "$corpus")" ] && [ "$target" = settings_fuzz ]; then
  printf 'command_theme_version=1\nhd_enabled=0\nhd_preset_smooth=1\nhd_color_name_text=a0b1c2\nvolume=50\nui_scale=110\npresentation_hz=144\nmouse=0\n' >"$corpus/seed"
fi
"build/fuzz/fuzz/$target" -max_total_time="$seconds" -artifact_prefix="$crashes/" -rss_limit_mb=4096 \
  -max_len="$max_len" "$corpus"
