#!/usr/bin/env bash
# CPU time per cycle and peak memory of the running clock binary on the test
# stand-in for /dev/fb0, as it runs: with the real wall clock and its real
# waits, for SECONDS seconds (a cycle a second); then with waits that return
# at once, for CYCLES cycles. Against the cycle benchmark's floors: clearing
# the canvas and copying the area that changed, and clearing and copying the
# whole screen. Peak memory and anonymous memory are the clock's own (the
# empty program measured the same way: bench/usage-of bench/empty-program).
# Usage: bench/clock-binary.sh [BUILD_DIR] [CYCLES] [SECONDS]
set -euo pipefail
build=$(realpath "${1:-build/release}")
cycles=${2:-2000}
seconds=${3:-60}
here=$(dirname "$0")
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

run_clock() {  # run_clock CYCLES [VARIABLE=VALUE...]: user and system seconds, peak KiB, peak anonymous KiB
  local n=$1
  shift
  # usage-of, about 1 MiB itself, so that the peak is the clock's own.
  env LD_PRELOAD="$build/tests/libfake_fb.so" FAKE_FB_DEVICE="$tmp/fb" FAKE_FB_INFO="$tmp/info" \
    FAKE_FB_CYCLES="$n" FAKE_CLOCK_START=1798538910 TZ=UTC "$@" \
    "$build/bench/usage-of" "$build/clock/clock" 2>/dev/null
}

for size in 800x600 1920x1080; do
  w=${size%x*} h=${size#*x}
  describe "$w" "$h"
  counters=$("$build/bench/clock_cycle_bench" --benchmark_filter="Cycle/w:$w/h:$h/bpp:32/counting:1" 2>/dev/null |
    grep -o '[a-z_]*floor_us=[0-9.]*[kMGmun]*' | tr '\n' ' ')
  read -r user sys rss anon < <(run_clock "$seconds" FAKE_CLOCK_REAL=1)
  read -r fuser fsys frss fanon < <(run_clock "$cycles")
  cat > "$tmp/report.awk" <<'AWK'
BEGIN {
    split(counters, c, " ")
    for (i in c) { split(c[i], kv, "="); floors[kv[1]] = value(kv[2]) }
    per = (u + s) / n * 1e6
    fast = (fu + fs) / fn * 1e6
    printf "%s, as it runs (%d s): %.0f µs CPU per cycle; floor: clear and copy the change %.0f µs (ratio %.2f), clear and copy the screen %.0f µs (ratio %.2f); peak memory %d KiB, of which anonymous %d KiB\n", size, n, per, floors["changed_floor_us"], per / floors["changed_floor_us"], floors["floor_us"], per / floors["floor_us"], m, a
    printf "%s, waits returning at once (%d cycles): %.0f µs CPU per cycle\n", size, fn, fast
}
AWK
  awk -v counters="$counters" -v u="$user" -v s="$sys" -v n="$seconds" -v fu="$fuser" -v fs="$fsys" \
    -v fn="$cycles" -v m="$rss" -v a="$anon" -v size="$size" -f "$here/counter_value.awk" -f "$tmp/report.awk"
done
