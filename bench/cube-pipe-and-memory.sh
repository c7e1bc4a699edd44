#!/usr/bin/env bash
# Throughput of the whole cube process through a pipe, against yardsticks on
# equal terms, in one run: every writer gets the same pipe (the reader sets
# it to 1 MiB, the size the cube asks for itself), and rounds are
# interleaved so drift in the machine hits all alike, writer and reader
# pinned to two fixed cores. The yardsticks:
#   correct writer  fresh 2 MiB huge-page regions filled with memset, handed
#                   over with vmsplice in 256 KiB calls, then unmapped: the
#                   limit of a writer that never rewrites a page the pipe has
#   write loop      one static 64 KiB buffer written with write(2)
#   cat             cat of the same trace from the page cache
# each into a reader that read(2)s, and into one that splices to /dev/null
# (which costs nothing); then the write loop and cat on the default 64 KiB
# pipe, labelled so; the printf loop; and the cube's peak memory against an
# empty C++ program's. Given a second build (PORTABLE_BUILD, the build the
# ARM boards run: configured with -DCMAKE_SYSTEM_PROCESSOR=portable), its
# cube runs in the same rounds, and the ratio to this build's is given.
# The correct writer's own rate says how fast this machine was: on a
# loaded one every writer slows, and the ratios with it.
# Usage: bench/cube-pipe-and-memory.sh [BUILD_DIR] [BYTES] [ROUNDS] [PORTABLE_BUILD]
set -euo pipefail
build=${1:-build/release}
bytes=${2:-1073741824}
rounds=${3:-9}
portable=${4:-}
cube=$build/cube/cube
reference=$build/bench/cube-printf-reference
reader=$build/bench/pipe-reader
static=$build/bench/static-writer
correct=$build/bench/correct-writer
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
big="--pipe-size 1048576"
declare -A writers=(
  [cube]="$w '$cube'"
  [correct]="$w '$correct'"
  [loop]="$w '$static'"
  [cat]="$w cat '$tmp/trace'"
)
declare -A runs
order=(cube correct loop cat)
if [ -n "$portable" ]; then
  writers[portable]="$w '$portable/cube/cube'"
  order+=(portable)
fi
for _ in $(seq "$rounds"); do
  for mode in read splice; do
    opt=$big
    [ "$mode" = splice ] && opt="$big --splice"
    for name in "${order[@]}"; do
      runs[$name.$mode]+=" $(mibs "${writers[$name]} | $r '$reader' $opt $bytes" "$bytes")"
    done
  done
  for name in loop cat; do
    runs[$name.default]+=" $(mibs "${writers[$name]} | $r '$reader' $bytes" "$bytes")"
  done
done

# shellcheck disable=SC2086
ratios() {  # ratios A B: per round A / B, as median, low and high
  paste <(tr ' ' '\n' <<<"${runs[$1]}" | sed '/^$/d') <(tr ' ' '\n' <<<"${runs[$2]}" | sed '/^$/d') |
    awk '{ printf "%d\n", 1000 * $1 / $2 }' | sort -n |
    awk '{ v[NR] = $1 } END { printf "%.2f (%.2f-%.2f)", v[int((NR + 1) / 2)] / 1000, v[1] / 1000, v[NR] / 1000 }'
}
echo "pinned, $rounds interleaved rounds of $((bytes / 1048576)) MiB: median MiB/s (lowest-highest)"
for mode in read splice; do
  echo "into a reader that ${mode}s, every writer on a 1 MiB pipe:"
  for name in "${order[@]}"; do
    # shellcheck disable=SC2086
    read -r m l h < <(stats ${runs[$name.$mode]})
    printf '  %-16s %6d (%d-%d)\n' "$name" "$m" "$l" "$h"
  done
  echo "  cube / correct writer: $(ratios cube.$mode correct.$mode)"
  echo "  cube / write loop:     $(ratios cube.$mode loop.$mode)"
  echo "  cube / cat:            $(ratios cube.$mode cat.$mode)"
  [ -z "$portable" ] || echo "  portable / cube:       $(ratios portable.$mode cube.$mode)"
done
# shellcheck disable=SC2086
read -r m _ _ < <(stats ${runs[correct.read]})
awk -v m="$m" 'BEGIN { printf "the correct writer alone into a reader that reads: %.1f GB/s (the machine'"'"'s speed this run)\n", m * 1048576 / 1e9 }'
echo "on the default 64 KiB pipe (the cube still enlarges its own), into a reader that reads:"
for name in loop cat; do
  # shellcheck disable=SC2086
  read -r m l h < <(stats ${runs[$name.default]})
  printf '  %-16s %6d (%d-%d)\n' "$name" "$m" "$l" "$h"
done
# The printf loop is 25 times slower: an eighth of the bytes tells its rate.
echo "  printf loop:     $(mibs "$w '$reference' | $r '$reader' $((bytes / 8))" $((bytes / 8)))"

cube_kib=$( { /usr/bin/time -f %M -o "$tmp/rss" "$cube" | "$reader" 1073741824; } 2>/dev/null; tail -n 1 "$tmp/rss")
empty_kib=$(/usr/bin/time -f %M -o "$tmp/rss" "$empty"; tail -n 1 "$tmp/rss")
echo "peak memory: cube $cube_kib KiB (goal: at most 8 MiB), empty C++ program $empty_kib KiB"
