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

# Best of several runs, in seconds.
best() {
  local best=999999 start
  for _ in $(seq "$runs"); do
    start=$EPOCHREALTIME
    bash -c "$1" || true
    best=$(awk -v s="$start" -v e="$EPOCHREALTIME" -v b="$best" 'BEGIN { t = e - s; print (t < b ? t : b) }')
  done
  echo "$best"
}

cat_s=$(best "cat '$tmp/trace' | '$reader' $bytes")
cube_s=$(best "'$cube' | '$reader' $bytes")
ref_s=$(best "'$reference' | '$reader' $bytes")
awk -v n="$bytes" -v c="$cat_s" -v q="$cube_s" -v r="$ref_s" 'BEGIN {
  m = n / 1048576
  printf "pipe limit (cat):  %6.0f MiB/s\n", m / c
  printf "cube:              %6.0f MiB/s = %.2f of the pipe limit (goal: at least 0.9)\n", m / q, c / q
  printf "printf reference:  %6.0f MiB/s = %.2f of the pipe limit\n", m / r, c / r
}'

cube_kib=$( { /usr/bin/time -f %M -o "$tmp/rss" "$cube" | "$reader" 104857600; } 2>/dev/null; tail -n 1 "$tmp/rss")
empty_kib=$(/usr/bin/time -f %M -o "$tmp/rss" "$empty"; tail -n 1 "$tmp/rss")
echo "peak memory: cube $cube_kib KiB, empty C++ program $empty_kib KiB," \
  "difference $((cube_kib - empty_kib)) KiB (goal: at most 512 KiB)"
