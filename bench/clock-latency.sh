#!/usr/bin/env bash
# How soon after its second's boundary the running clock is done with a
# cycle (its changes written, then its share of the screen): the clock
# binary alone on the test stand-in for /dev/fb0 (the real clocks, the real
# one-second waits), pinned to one core, SECONDS seconds at 800 x 600,
# 1920 x 1080 and 3840 x 2160, 32 and 16 bits; the stand-in notes the wall
# clock at each wait and writes the notes when the run ends. The first
# WARM cycles (the start, the first whole screen) are left out. Reported:
# median, 99th percentile and largest, in milliseconds after the boundary.
# An upper bound on when the second's changes reach the device, which go
# first. Usage: bench/clock-latency.sh [BUILD_DIR] [SECONDS] [CORE]
set -euo pipefail
build=$(realpath "${1:-build/release}")
seconds=${2:-60}
core=${3:-2}
warm=5
for tool in "$build/clock/clock" "$build/tests/libfake_fb.so"; do
  [ -e "$tool" ] || { echo "clock-latency.sh: $tool is missing (a release build with tests)" >&2; exit 1; }
done
tmp=$(mktemp -d -p "$( [ -d /dev/shm ] && [ -w /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}")")
trap 'rm -rf "$tmp"' EXIT

echo "Measured $(date -u +%Y-%m-%d), $seconds s a screen, pinned to core $core; milliseconds after the second's boundary:"
echo
echo "| Screen | median | 99th percentile | largest |"
echo "| --- | --- | --- | --- |"
for size in 800x600 1920x1080 3840x2160; do
  for bits in 32 16; do
    w=${size%x*} h=${size#*x}
    python3 "$(dirname "$0")/describe-screen.py" "$w" "$h" "$bits" "$tmp/screen.info"
    rm -f "$tmp/screen.fb"
    truncate -s $((w * h * bits / 8)) "$tmp/screen.fb"
    env LD_PRELOAD="$build/tests/libfake_fb.so" FAKE_FB_DEVICE="$tmp/screen.fb" FAKE_FB_INFO="$tmp/screen.info" \
      FAKE_FB_CYCLES="$seconds" FAKE_CLOCK_REAL=1 FAKE_FB_CYCLE_ENDS="$tmp/ends" TZ=UTC \
      taskset -c "$core" "$build/clock/clock" 2>/dev/null || true
    tail -n +$((warm + 1)) "$tmp/ends" | sort -n | awk -v s="${size/x/ × }, $bits bits" '
      { v[NR] = $1 }
      END { p = int(NR * 0.99); if (p < 1) p = 1
            printf "| %s | %.2f | %.2f | %.2f |\n", s, v[int((NR + 1) / 2)] / 1000, v[p] / 1000, v[NR] / 1000 }'
  done
done
