#!/usr/bin/env bash
# Throughput of the whole cube process through a pipe, against the pipe's own
# limit (cat of the same bytes into the same reader), and its peak memory
# against an empty C++ program's.
# Usage: bench/cube-pipe-and-memory.sh [BUILD_DIR] [BYTES]
set -euo pipefail
build=${1:-build/release}
bytes=${2:-1073741824}
runs=7
cube=$build/cube/cube
reference=$build/bench/cube-printf-reference
reader=$build/bench/pipe-reader
empty=$build/bench/empty-program
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

"$cube" | head -c "$bytes" >"$tmp/trace" || true
cat "$tmp/trace" >/dev/null  # into the page cache

# Seconds one pipeline takes. Writer and reader sit on two fixed cores, the
# same for every pipeline, so the figures compare like with like.
seconds() {
  local start=$EPOCHREALTIME
  bash -c "$1" || true
  awk -v s="$start" -v e="$EPOCHREALTIME" 'BEGIN { print e - s }'
}
min() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a < b ? a : b) }'; }

pin_writer="taskset -c 1" pin_reader="taskset -c 2"
cat_s= cube_s=
for _ in $(seq "$runs"); do  # interleaved, so drift in the machine hits both
  cat_s=$(min "$(seconds "$pin_writer cat '$tmp/trace' | $pin_reader '$reader' $bytes")" "$cat_s")
  cube_s=$(min "$(seconds "$pin_writer '$cube' | $pin_reader '$reader' $bytes")" "$cube_s")
done
# The printf loop is 25 times slower: an eighth of the bytes tells its rate.
ref_s=$(seconds "$pin_writer '$reference' | $pin_reader '$reader' $((bytes / 8))")
awk -v n="$bytes" -v c="$cat_s" -v q="$cube_s" -v r="$ref_s" 'BEGIN {
  m = n / 1048576
  printf "pipe limit (cat):  %6.0f MiB/s\n", m / c
  printf "cube:              %6.0f MiB/s = %.2f of the pipe limit (goal: at least 0.9)\n", m / q, c / q
  printf "printf reference:  %6.0f MiB/s = %.2f of the pipe limit\n", m / 8 / r, c / (r * 8)
}'

cube_kib=$( { /usr/bin/time -f %M -o "$tmp/rss" "$cube" | "$reader" 104857600; } 2>/dev/null; tail -n 1 "$tmp/rss")
empty_kib=$(/usr/bin/time -f %M -o "$tmp/rss" "$empty"; tail -n 1 "$tmp/rss")
echo "peak memory: cube $cube_kib KiB, empty C++ program $empty_kib KiB," \
  "difference $((cube_kib - empty_kib)) KiB (goal: at most 512 KiB)"
