#!/usr/bin/env bash
# Runs the Windows build (scripts/build-windows.sh) under Wine: the
# machine's unit tests, velmora-run.exe on the third-party test ROMs
# compared line by line with the Linux build, and tessaly.exe's launch
# errors compared with the Linux program's. Expects build/release too.
set -euo pipefail
cd "$(dirname "$0")/.."

wine=/usr/lib/wine/wine64
export WINEDEBUG=-all
export WINEPREFIX=${WINEPREFIX:-${TESSALY_WINDOWS_CACHE:-$HOME/.cache/tessaly-windows}/wineprefix}
# Without a display Wine cannot open the file dialog, which then reports
# cancelled, as a Linux desktop without one does.
unset DISPLAY WAYLAND_DISPLAY
dist=$PWD/build/windows/dist
linux=$PWD/build/release/apps
failed=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== Windows unit tests under Wine"
for t in support armv4t gba runtime persist game touch; do
  if ! (cd build/windows/tests && "$wine" "${t}_tests.exe" --gtest_brief=1 | tr -d '\r'); then
    echo "FAILED: ${t}_tests.exe"
    failed=1
  fi
done
# The debug server's command table, core thread and input automation; its
# socket tests run on Linux only (this prefix offers no loopback service).
if ! (cd build/windows/tests && "$wine" debug_tests.exe --gtest_brief=1 --gtest_filter=-TcpServer* | tr -d '\r'); then
  echo "FAILED: debug_tests.exe"
  failed=1
fi

# The lines that describe a run's result (not its timing).
result_lines() { tr -d '\r' | grep -E '^(cpu |frame_sha1=|final_pc=|pal_nonzero=)' || true; }

# velmora-run.exe on `windows_rom` against the Linux build on `linux_rom`.
compare_rom() {
  local label=$1 linux_rom=$2 windows_rom=$3 want got
  want=$("$linux/velmora-run/velmora-run" --rom "$linux_rom" --frames 600 --quiet 2>/dev/null | result_lines)
  got=$("$wine" "$dist/velmora-run.exe" --rom "$windows_rom" --frames 600 --quiet 2>/dev/null | result_lines)
  if [ -n "$want" ] && [ "$want" = "$got" ]; then
    echo "$label: same result ($(echo "$got" | grep frame_sha1))"
  else
    echo "FAILED: $label differs"
    diff <(echo "$want") <(echo "$got") || true
    failed=1
  fi
}

echo "== velmora-run.exe against the Linux build"
testroms=../shared/testroms
if [ -d "$testroms" ]; then
  for rom in arm thumb memory nes hello shades stripes; do
    compare_rom "$rom.gba" "$testroms/$rom.gba" "$testroms/$rom.gba"
  done
  # A path outside ASCII reaches the file system intact (UTF-8 inside, UTF-16 at the system).
  mkdir -p "$work/ünïcode"
  cp "$testroms/hello.gba" "$work/ünïcode/hëllo.gba"
  compare_rom "ünïcode/hëllo.gba" "$testroms/hello.gba" "$work/ünïcode/hëllo.gba"
else
  echo "skipped: no $testroms"
fi

echo "== tessaly.exe launch errors against the Linux program"
cases=("--bogus" "--quiet --rom" "--volume 150" "--frames x" "--help")
for args in "${cases[@]}"; do
  # shellcheck disable=SC2086 # each case is a list of words
  want_err=$(cd "$work" && "$linux/tessaly/tessaly" $args </dev/null 2>&1 >/dev/null; echo "exit=$?")
  # shellcheck disable=SC2086
  got_err=$(cd "$work" && "$wine" "$dist/tessaly.exe" $args </dev/null 2>&1 >/dev/null | tr -d '\r'; echo "exit=${PIPESTATUS[0]}")
  if [ "$want_err" = "$got_err" ]; then
    echo "tessaly $args: same ($(echo "$got_err" | tail -2 | head -1))"
  else
    echo "FAILED: tessaly $args"
    diff <(echo "$want_err") <(echo "$got_err") || true
    failed=1
  fi
done

exit $failed
