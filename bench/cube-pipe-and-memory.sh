#!/usr/bin/env bash
# Throughput of the whole cube process through a pipe into a reader that
# discards what it reads, against three yardsticks measured in the same run:
# cat of the same bytes from the page cache, a writer of one static 64 KiB
# buffer (the limit of write(2)), and the printf loop. Rounds are
# interleaved so drift in the machine hits all alike; writer and reader are
# pinned to two fixed cores, then run once unpinned. Then the cube's peak
# memory against an empty C++ program's.
# Usage: bench/cube-pipe-and-memory.sh [BUILD_DIR] [BYTES] [ROUNDS]
set -euo pipefail
build=${1:-build/release}
bytes=${2:-1073741824}
rounds=${3:-7}
cube=$build/cube/cube
reference=$build/bench/cube-printf-reference
reader=$build/bench/pipe-reader
static=$build/bench/static-writer
empty=$build/bench/empty-program
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

"$cube" | head -c "$bytes" >"$tmp/trace" || true
cat "$tmp/trace" >/dev/null  # into the page cache

mibs() {  # mibs PIPELINE BYTES: MiB/s of one pipeline
  local start=$EPOCHREALTIME
  bash -c "$1" || true
  awk -v s="$start" -v e="$EPOCHREALTIME" -v n="$2" 'BEGIN { printf "%.0f\n", n / 1048576 / (e - s) }'
}
stats() {  # stats VALUES...: median, low and high
  printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { printf "%d %d %d\n", v[int((NR + 1) / 2)], v[1], v[NR] }'
}

w="taskset -c 1" r="taskset -c 2"
cats=() statics=() cubes=() ratios=() staticRatios=()
for _ in $(seq "$rounds"); do
  c=$(mibs "$w cat '$tmp/trace' | $r '$reader' $bytes" "$bytes")
  s=$(mibs "$w '$static' | $r '$reader' $bytes" "$bytes")
  q=$(mibs "$w '$cube' | $r '$reader' $bytes" "$bytes")
  cats+=("$c") statics+=("$s") cubes+=("$q")
  ratios+=("$(awk -v q="$q" -v c="$c" 'BEGIN { printf "%.0f", 100 * q / c }')")
  staticRatios+=("$(awk -v q="$q" -v s="$s" 'BEGIN { printf "%.0f", 100 * q / s }')")
done
read -r cm cl ch < <(stats "${cats[@]}")
read -r sm sl sh < <(stats "${statics[@]}")
read -r qm ql qh < <(stats "${cubes[@]}")
read -r rm rl rh < <(stats "${ratios[@]}")
read -r tm tl th < <(stats "${staticRatios[@]}")
# The printf loop is 25 times slower: an eighth of the bytes tells its rate.
p=$(mibs "$w '$reference' | $r '$reader' $((bytes / 8))" $((bytes / 8)))
echo "pinned, $rounds interleaved rounds of $((bytes / 1048576)) MiB: median MiB/s (lowest-highest)"
echo "  cat of the same bytes:   $cm ($cl-$ch)"
echo "  static 64 KiB writer:    $sm ($sl-$sh)"
echo "  printf loop:             $p"
echo "  cube:                    $qm ($ql-$qh)"
awk -v m="$rm" -v l="$rl" -v h="$rh" 'BEGIN { printf "  cube / cat:              %.2f (%.2f-%.2f) (goal: at least 1.5)\n", m / 100, l / 100, h / 100 }'
awk -v m="$tm" -v l="$tl" -v h="$th" 'BEGIN { printf "  cube / static writer:    %.2f (%.2f-%.2f)\n", m / 100, l / 100, h / 100 }'
c=$(mibs "cat '$tmp/trace' | '$reader' $bytes" "$bytes")
q=$(mibs "'$cube' | '$reader' $bytes" "$bytes")
awk -v q="$q" -v c="$c" 'BEGIN { printf "unpinned, once: cat %d MiB/s, cube %d MiB/s, cube / cat %.2f\n", c, q, q / c }'

cube_kib=$( { /usr/bin/time -f %M -o "$tmp/rss" "$cube" | "$reader" 1073741824; } 2>/dev/null; tail -n 1 "$tmp/rss")
empty_kib=$(/usr/bin/time -f %M -o "$tmp/rss" "$empty"; tail -n 1 "$tmp/rss")
echo "peak memory: cube $cube_kib KiB (goal: at most 8 MiB), empty C++ program $empty_kib KiB"
