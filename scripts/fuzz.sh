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

# Absolute, as a target may change the working folder while it runs.
corpus=$PWD/build/fuzz/corpus/$target
crashes=$PWD/build/fuzz/crashes/$target
mkdir -p "$corpus" "$crashes"
if [ -z "$(ls -A "$corpus")" ] && { [ "$target" = snapshot_fuzz ] || [ "$target" = font_fuzz ] ||
  [ "$target" = portrait_bmp_fuzz ] || [ "$target" = capture_clip_fuzz ] ||
  [ "$target" = native_sandbox_fuzz ] || [ "$target" = pointer_data_fuzz ]; }; then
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
    '{"cmd":"symbol","addr":"0x08000000"}' '{"cmd":"ppu_state"}' 'ping' '{"cmd":"set_keyinput","value":"0x3F7"}' \
    '{"cmd":"run_frames","n":2.5,"keyinput":"zz"}' '{"cmd":"quit"' '{"cmd":"pause"}' \
    '{"cmd":"frame","note":"quit"}' '{"cmd":"run_frames", "n" : 20}' '{"cmd":"touch_down","x":1e308,"y":0}' \
    '{"cmd":"touch_move","x":-100000,"y":99999.9}' '{"cmd":"read_io", "addr" : "0x4000130", "len" : 2}' \
    '{"cmd":"cyc_anchor","pc":"0x08000000","hits":4}' '{"note":"savestate_save","path":"step"}'; do
    printf '%s' "$line" >"$corpus/seed$i"
    i=$((i + 1))
  done
fi
if [ -z "$(ls -A "$corpus")" ] && [ "$target" = json_fuzz ]; then
  # Requests, numbers in every notation, and the lines of a browser's request.
  i=0
  for line in '{"cmd":"read_iwram","addr" : 50331648,"len":"0x10","path":"C:\\a\u00e9"}' \
    '{"n":007,"m":"0X3ff","k":2e0,"j":-1}' 'ping' 'POST / HTTP/1.1' 'Host: 127.0.0.1:7777' \
    'Sec-Fetch-Mode: no-cors' 'GET /?{"cmd":"quit"} HTTP/1.1'; do
    printf '%s' "$line" >"$corpus/seed$i"
    i=$((i + 1))
  done
fi
# Fonts are searched with small files; the other inputs may be large.
max_len=600000
if [ "$target" = font_fuzz ]; then
  max_len=16384
fi
if [ -z "$(ls -A "$corpus")" ] && [ "$target" = touch_file_fuzz ]; then
  printf '[Touch]\npad_visible = 1 # shown\ntoggle_x = 0.25\ntoggle_y=0.9\n[video]\nscale=3\n' >"$corpus/seed"
fi
if [ -z "$(ls -A "$corpus")" ] && [ "$target" = settings_fuzz ]; then
  printf 'command_theme_version=1\nhd_enabled=0\nhd_preset_smooth=1\nhd_color_name_text=a0b1c2\nvolume=50\nui_scale=110\npresentation_hz=144\nmouse=0\n' >"$corpus/seed"
fi
if [ -z "$(ls -A "$corpus")" ] && [ "$target" = game_config_fuzz ]; then
  # Every key the reader knows; region "eu" with short name "demo" has
  # overlays in the target's config folder.
  cat >"$corpus/seed" <<'TOML'
# game configuration
[game]
short_name = "demo"
default_region = "eu"   # overlays from config/

[bios]
path = "bios/gba_bios.bin"
sha1 = "0123456789ABCDEF0123456789abcdef01234567"
crc32 = 0x1234ABCD
hle = true
hle_keep_intro = false
skip_intro = 1

[ rom ]
path = ../roms/game.gba
sha1 = "TBD"
crc32 = "DEADBEEF"

[save]
path = "saves/game.sav"
type = FLASH1M
size = 0x20000

[video]
screen = "backlit"
view_width = 320
widescreen = 40
resize_view = 1
sharp_filter = true
affine_filter = false

[rewind]
seconds = 60
interval = 0x0f

[audio]
shadow = true
TOML
  printf '[game]\nshort_name = de_mo\ndefault_region = eu\n[save]\ntype = eeprom\nsize = 512\n' >"$corpus/seed2"
fi
if [ -z "$(ls -A "$corpus")" ] && [ "$target" = input_config_fuzz ]; then
  printf '[player1]\na = X\nb = z\nselect = Right Shift\nstart = enter\nright = Right\nleft = Left\nup = Up\ndown = Down\nr = lctrl\nl = Keypad 0\n' >"$corpus/seed"
  printf '; hotkeys\n[KeyMap]\nFullscreen = Alt+Return\nPause = Ctrl+Shift+P\nTurbo = Tab\nVolumeUp = F12\nSolarLive = Ctrl+Alt+Shift+L # all\n' >"$corpus/seed2"
  printf '[Launcher]\nassist_tools = 1\nassist_fast_forward_multiplier = 6\nassist_rewind_key = 30\nassist_fast_key = 31\nassist_rewind_pad = 109\nassist_fast_pad = 5\n' >"$corpus/seed3"
fi
if [ -z "$(ls -A "$corpus")" ] && [ "$target" = remembered_path_fuzz ]; then
  # Names of the files the target keeps in its folder: a BIOS-sized file, a
  # link to it, a FIFO, a link to /dev/zero, a folder, a link loop.
  i=0
  for line in 'gba_bios.bin\n' 'bios_link\r\n' 'game.gba' 'fifo\n' 'zero\n' 'dir/\n' 'loop\n' 'empty\n' \
    './dir/../gba_bios.bin\nsecond line\n' '/dev/zero\n'; do
    printf "$line" >"$corpus/seed$i"
    i=$((i + 1))
  done
fi
if [ -z "$(ls -A "$corpus")" ] && [ "$target" = rom_header_fuzz ]; then
  # A valid header with a title, a game code and a save signature.
  {
    printf '\x2e\x00\x00\xea'
    head -c 156 /dev/zero
    printf 'DEMO TITLE\0\0ADME01\x96\x00'
    head -c 12 /dev/zero
    printf 'FLASH1M_V103\0\0\0\0\0\0\0\0'
  } >"$corpus/seed"
fi
if [ -z "$(ls -A "$corpus")" ] && [ "$target" = battery_save_fuzz ]; then
  # The first byte picks SRAM, flash 64/128 KiB, EEPROM 512 B/8 KiB.
  for medium in 0 1 2 3 4; do
    { printf "\\x0$medium"; printf 'battery save %d\n' $(seq 1 8); } >"$corpus/seed$medium"
  done
  # Files at the limits: a whole 32 KiB SRAM, one byte more, a whole 8 KiB
  # EEPROM and a 64 KiB flash image given to the 128 KiB part.
  { printf '\x00'; head -c 32768 /dev/zero | tr '\0' 'S'; } >"$corpus/sram_full"
  { printf '\x00'; head -c 32769 /dev/zero; } >"$corpus/sram_over"
  { printf '\x04'; head -c 8192 /dev/zero | tr '\0' 'E'; } >"$corpus/eeprom_full"
  { printf '\x02'; head -c 65536 /dev/zero | tr '\0' 'F'; } >"$corpus/flash_half"
fi
if [ -z "$(ls -A "$corpus")" ] && [ "$target" = guest_run_fuzz ]; then
  # ROM bodies that run: the busy ROM's code after its header, and a loop
  # that waits for VBlank through the BIOS.
  tail -c +193 build/fuzz/fuzz/roms/busy_game.bin >"$corpus/seed" 2>/dev/null || true
  printf '\x05\x00\x00\xef\xfd\xff\xff\xea' >"$corpus/seed2"
fi
if [ -z "$(ls -A "$corpus")" ] && [ "$target" = mp2k_fuzz ]; then
  # A live driver layout with compressed, fixed-frequency and reverb channels.
  cp tests/gba/mp2k_regressions/* "$corpus/"
fi
# A guest run is bounded by steps; one that takes seconds is a hang.
timeout=1200
if [ "$target" = guest_run_fuzz ]; then
  timeout=20
fi
"build/fuzz/fuzz/$target" -max_total_time="$seconds" -artifact_prefix="$crashes/" -rss_limit_mb=4096 \
  -max_len="$max_len" -timeout="$timeout" "$corpus"
