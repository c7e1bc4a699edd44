#!/usr/bin/env bash
# The running clock's cost, as it runs: the clock binary on the test
# stand-in for /dev/fb0 (the device alone stood in: the real clocks through
# the C library, the real local time, real one-second waits), for SECONDS
# seconds, at 800 x 600, 1920 x 1080 and 3840 x 2160, 32 and 16 bits per
# pixel; beside each, in the same rounds, the floor (clock-floor: each
# second only what must be done, the cheapest way: the panel's sources kept
# open, writing only the pixels a running clock changed, read from its
# device memory, and a ninth of the screen's rows again copied from memory
# kept of it) and the floor without that ninth (--no-heal), which gives the
# healing's own share of a second. Every run is started through
# usage-of, whose own memory is about 1 MiB (bench/empty-program measured the
# same way), so the peak and anonymous memory are the program's own. All
# runs of a round go side by side (the build before in a second part of the
# round, on its own); ROUNDS rounds, medians reported. A
# cycle's cost is the CPU time after the first WARM seconds (the start: the
# process, the mapping's first faults and the first whole screen, reported
# apart as the whole run's CPU per cycle) over the cycles after them, up to
# 2 s before the end: the exit (its memory torn down, counted to the
# process) is no part of a second, and the floor has more to tear down.
# The cycles of the countdown's minute (from WARM to 61 s, where the ring
# shrinks every second) and those at rest after it (what a clock does for
# months) are also reported apart, as clock / floor for each, where the
# run is long enough (at least 72 s).
# With BEFORE_BUILD_DIR, that build's clock runs in the same rounds too.
# Prints a Markdown table.
# Usage: bench/clock-binary.sh [BUILD_DIR] [SECONDS] [ROUNDS] [BEFORE_BUILD_DIR]
set -euo pipefail
build=$(realpath "${1:-build/release}")
seconds=${2:-120}
rounds=${3:-3}
warm=10
settled=61
until=$((seconds - 2))
split=()
[ "$seconds" -lt $((settled + 11)) ] || split=(--then "$settled")
split+=(--until "$until")
before=${4:+$(realpath "$4")}
# In memory where it can be (/dev/shm): a device memory file on a disk is
# written back every few seconds, and each write after that faults again,
# which no framebuffer's memory does.
tmp=$(mktemp -d -p "$( [ -d /dev/shm ] && [ -w /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}")")
trap 'rm -rf "$tmp"' EXIT
for tool in "$build/clock/clock" "$build/bench/clock-floor" "$build/bench/changed-pixels" "$build/bench/usage-of" \
  "$build/tests/libfake_fb.so" ${before:+"$before/clock/clock"}; do
  [ -e "$tool" ] || { echo "clock-binary.sh: $tool is missing (a release build with benchmarks and tests)" >&2; exit 1; }
done

# A screen: its description (fb_var_screeninfo, 160 bytes, then
# fb_fix_screeninfo, 80) as NAME.info and its memory as NAME.fb.
describe() {  # describe NAME WIDTH HEIGHT BITS
  python3 "$(dirname "$0")/describe-screen.py" "$2" "$3" "$4" "$tmp/$1.info"
  truncate -s $(($2 * $3 * $4 / 8)) "$tmp/$1.fb"
}

# Runs PROGRAM on screen NAME: prints "USER_S SYSTEM_S PEAK_KIB ANON_KIB".
run_on() {  # run_on NAME CYCLES [VARIABLE=VALUE...] PROGRAM [ARGS...]
  local name=$1 cycles=$2
  shift 2
  env LD_PRELOAD="$build/tests/libfake_fb.so" FAKE_FB_DEVICE="$tmp/$name.fb" FAKE_FB_INFO="$tmp/$name.info" \
    FAKE_FB_CYCLES="$cycles" FAKE_CLOCK_START="$(date +%s)" TZ=UTC "$@" 2>/dev/null
}

# The pixels a running clock changes, second by second: its device memory
# after every cycle of a run on the virtual clock, compared.
describe record 800 600 32
run_on record "$seconds" FAKE_FB_SNAPSHOTS=all "$build/clock/clock" || true
"$build/bench/changed-pixels" 800 600 "$tmp/record.fb" "$seconds" "$tmp/changes"

sizes="800x600 1920x1080 3840x2160"
for round in $(seq "$rounds"); do
  for size in $sizes; do
    for bits in 32 16; do
      w=${size%x*} h=${size#*x}
      for who in clock floor bare ${before:+before}; do
        describe "$who-$size-$bits" "$w" "$h" "$bits"
      done
      run_on "clock-$size-$bits" "$seconds" FAKE_CLOCK_REAL=1 "$build/bench/usage-of" --after "$warm" "${split[@]}" "$build/clock/clock" \
        > "$tmp/out.clock.$size.$bits.$round" &
      run_on "floor-$size-$bits" "$seconds" FAKE_CLOCK_REAL=1 "$build/bench/usage-of" --after "$warm" "${split[@]}" "$build/bench/clock-floor" \
        "$tmp/changes" > "$tmp/out.floor.$size.$bits.$round" &
      run_on "bare-$size-$bits" "$seconds" FAKE_CLOCK_REAL=1 "$build/bench/usage-of" --after "$warm" "${split[@]}" "$build/bench/clock-floor" \
        --no-heal "$tmp/changes" > "$tmp/out.bare.$size.$bits.$round" &
    done
  done
  wait
  # The build before, on its own: its whole-screen work would take the
  # caches from the others' cycles.
  if [ -n "$before" ]; then
    for size in $sizes; do
      for bits in 32 16; do
        run_on "before-$size-$bits" "$seconds" FAKE_CLOCK_REAL=1 "$build/bench/usage-of" --after "$warm" "${split[@]}" \
          "$before/clock/clock" > "$tmp/out.before.$size.$bits.$round" &
      done
    done
    wait
  fi
  rm -f "$tmp"/*.fb
done

# Medians over the rounds: microseconds of CPU per cycle, peak and anonymous KiB.
median() { sort -n | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
figure() {  # figure WHO SIZE BITS FIELD: cpu (a cycle after the start), counting and resting (the two
  # parts of it), whole (the run's), peak or anon
  for round in $(seq "$rounds"); do
    awk -v n="$seconds" -v u="$until" -v w="$warm" -v s="$settled" -v f="$4" \
      '{ if (f == "cpu") print $5 / (u - w) * 1e6; else if (f == "counting") print ($5 - $6) / (s - w) * 1e6
         else if (f == "resting") print $6 / (u - s) * 1e6; else if (f == "whole") print ($1 + $2) / n * 1e6
         else print f == "peak" ? $3 : $4 }' \
      "$tmp/out.$1.$2.$3.$round"
  done | median
}
echo "Measured $(date -u +%Y-%m-%d) over $seconds s a run, medians of $rounds rounds, on $(nproc) cores."
echo
parts=${split[*]:+" the countdown's minute: clock against floor | at rest: clock against floor |"}
echo "| Screen | clock: CPU per cycle | floor | clock / floor |$parts floor without healing (its share) | clock, with its start | floor, with its start | clock's anonymous memory | clock's peak memory |${before:+ before: per cycle | before: with its start | before: anonymous |}"
echo "| --- | --- | --- | --- |${parts:+ --- | --- |} --- | --- | --- | --- | --- |${before:+ --- | --- | --- |}"
for size in $sizes; do
  for bits in 32 16; do
    cpu=$(figure clock "$size" "$bits" cpu) floor=$(figure floor "$size" "$bits" cpu)
    whole=$(figure clock "$size" "$bits" whole) floorWhole=$(figure floor "$size" "$bits" whole)
    anon=$(figure clock "$size" "$bits" anon) peak=$(figure clock "$size" "$bits" peak)
    row=$(awk -v s="${size/x/ × }, $bits bits" -v c="$cpu" -v f="$floor" \
      'BEGIN { printf "| %s | %.0f µs | %.0f µs | %.2f |", s, c, f, c / f }')
    if [ -n "$parts" ]; then
      for part in counting resting; do
        row+=$(awk -v c="$(figure clock "$size" "$bits" "$part")" -v f="$(figure floor "$size" "$bits" "$part")" \
          'BEGIN { printf " %.0f against %.0f µs: %.2f |", c, f, c / f }')
      done
    fi
    row+=$(awk -v b="$(figure bare "$size" "$bits" cpu)" -v f="$floor" 'BEGIN { printf " %.0f µs (%.0f µs) |", b, f - b }')
    row+=$(awk -v cw="$whole" -v fw="$floorWhole" -v a="$anon" -v p="$peak" \
      'BEGIN { printf " %.0f µs | %.0f µs | %.2f MiB | %.1f MiB |", cw, fw, a / 1024, p / 1024 }')
    if [ -n "$before" ]; then
      row+=$(awk -v c="$(figure before "$size" "$bits" cpu)" -v cw="$(figure before "$size" "$bits" whole)" \
        -v a="$(figure before "$size" "$bits" anon)" 'BEGIN { printf " %.0f µs | %.0f µs | %.1f MiB |", c, cw, a / 1024 }')
    fi
    echo "$row"
  done
done
for bits in 32 16; do
  awk -v bits="$bits" -v big="$(figure clock 3840x2160 "$bits" cpu)" -v small="$(figure clock 800x600 "$bits" cpu)" \
    'BEGIN { printf "\nA cycle at 3840 × 2160 against one at 800 × 600, %d bits: %.2f\n", bits, big / small }'
done
