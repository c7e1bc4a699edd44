#!/usr/bin/env bash
# CPU time per cycle and peak memory of the running clock binary, under the
# test stand-in for /dev/fb0 (its sleeps return at once), against the floor
# of clearing the screen's memory and copying it once.
# Usage: bench/clock-binary.sh [BUILD_DIR] [CYCLES]
set -euo pipefail
build=$(realpath "${1:-build/release}")
cycles=${2:-2000}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The screen description: fb_var_screeninfo (160 bytes), fb_fix_screeninfo (80).
describe() {  # describe WIDTH HEIGHT
  python3 - "$1" "$2" "$tmp/info" <<'PY'
import struct, sys
w, h, path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
var = struct.pack("8I", w, h, w, h, 0, 0, 32, 0) + struct.pack("12I", 16, 8, 0, 8, 8, 0, 0, 8, 0, 0, 0, 0)
var += bytes(160 - len(var))
# id, smem_start, smem_len, type (packed pixels), type_aux, visual (truecolor),
# three pan steps, padding, line_length
fix = struct.pack("<16sQIIII3HxxI", b"stand-in", 0xFD000000, w * h * 4, 0, 0, 2, 0, 0, 0, w * 4)
fix += bytes(80 - len(fix))
open(path, "wb").write(var + fix)
PY
  truncate -s $(($1 * $2 * 4)) "$tmp/fb"
}

for size in 800x600 1920x1080; do
  w=${size%x*} h=${size#*x}
  describe "$w" "$h"
  read -r user sys rss < <(
    env LD_PRELOAD="$build/tests/libfake_fb.so" FAKE_FB_DEVICE="$tmp/fb" FAKE_FB_INFO="$tmp/info" \
      FAKE_FB_CYCLES="$cycles" FAKE_CLOCK_START=1798538910 TZ=UTC \
      /usr/bin/time -f "%U %S %M" "$build/clock/clock" 2>&1 >/dev/null | tail -n 1)
  floor_us=$("$build/bench/clock_cycle_bench" --benchmark_filter="Cycle/w:$w/h:$h/bpp:32/counting:0" 2>/dev/null |
    grep -o 'floor_us=[0-9.]*' | cut -d= -f2)
  awk -v u="$user" -v s="$sys" -v n="$cycles" -v f="$floor_us" -v m="$rss" -v size="$size" 'BEGIN {
    per = (u + s) / n * 1e6
    printf "%s: %.0f µs CPU per cycle (user+sys), floor %.0f µs, ratio %.2f; peak memory %d KiB\n", size, per, f, per / f, m
  }'
done
