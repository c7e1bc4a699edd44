#!/usr/bin/env bash
# Usage: hand-over.sh CUBE REFERENCE REFUSE_CALL
# Into a pipe the cube hands its pages over (vmsplice) wherever the kernel
# offers transparent huge pages, and writes instead where vmsplice is
# refused, or where memory for a region runs out in the middle of a run;
# the trace is exact each way, and nothing is reported.
set -uo pipefail
cube=$1 reference=$2 refuse=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
bytes=30000000
"$reference" | head -c "$bytes" >"$tmp/trace"
exact() {  # exact NAME FILE ERRORS
  [ "$(stat -c %s "$2")" -eq "$bytes" ] && cmp -s "$2" "$tmp/trace" || fail "$1: not the trace"
  [ ! -s "$3" ] || fail "$1: printed '$(cat "$3")'"
}

# The pages are handed over where the kernel offers what that needs.
thp=$(cat /sys/kernel/mm/transparent_hugepage/enabled 2>/dev/null || echo "[never]")
if command -v strace >/dev/null; then
  strace -f -qq -e trace=vmsplice -e signal=none -o "$tmp/calls" "$cube" 2>"$tmp/err" | head -c "$bytes" >"$tmp/out"
  exact "strace" "$tmp/out" "$tmp/err"
  calls=$(grep -c 'vmsplice(' "$tmp/calls")
  case "$thp" in
    *"[never]"*) [ "$calls" -eq 0 ] || fail "vmsplice called $calls times where huge pages are off" ;;
    *) [ "$calls" -gt 0 ] || fail "huge pages are on ($thp) and the pages were not handed over" ;;
  esac
  echo "hand-over: $calls vmsplice calls for $bytes bytes (huge pages: $thp)"
else
  echo "hand-over: not checked that the pages are handed over (no strace)"
fi

# Refused from the start, as a kernel without it (ENOSYS) or an output it
# cannot hand pages to (EINVAL) refuses it, the trace goes out by write.
for refusal in vmsplice vmsplice-einval; do
  "$refuse" "$refusal" "$cube" 2>"$tmp/err" | head -c "$bytes" >"$tmp/out"
  exact "$refusal refused" "$tmp/out" "$tmp/err"
done
# Refused after pages of a region were handed (the first calls each hand a
# part of the first region): what was handed is not written again, and what
# was not is written, so nothing repeats and nothing is lost.
for from in 2 5; do
  "$refuse" vmsplice-einval-from "$from" "$cube" 2>"$tmp/err" | head -c "$bytes" >"$tmp/out"
  exact "vmsplice refused from call $from" "$tmp/out" "$tmp/err"
done

# Sleeps until PID has slept on its full pipe for half a second on end: a
# start slowed down (a loaded machine, an emulator still translating its
# code) is not taken for a steady state.
wait_asleep() {  # wait_asleep PID
  local asleep state
  for _ in $(seq 300); do
    asleep=0
    for _ in 1 2 3 4 5; do
      sleep 0.1
      state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1)
      [ "$state" != S ] || asleep=$((asleep + 1))
    done
    [ "$asleep" -lt 5 ] || return 0
  done
}

# The regions are used again, not made anew: a gigabyte more through the
# pipe leaves the cube with no more mappings than it had (a cube that made
# each region afresh holds one more for each, about 500 a gigabyte, and
# reaches the kernel's limit within a minute).
mkfifo "$tmp/long"
"$cube" >"$tmp/long" &
pid=$!
exec 4<"$tmp/long"
head -c 268435456 <&4 >/dev/null
wait_asleep "$pid"
before=$(wc -l <"/proc/$pid/maps")
head -c 1073741824 <&4 >/dev/null
wait_asleep "$pid"
after=$(wc -l <"/proc/$pid/maps")
kill "$pid"; wait "$pid" 2>/dev/null
exec 4<&-
[ "$after" -le $((before + 8)) ] || fail "the cube's mappings grew from $before to $after over a gigabyte"
echo "hand-over: $before mappings after 256 MiB, $after after a gigabyte more"

# Memory for the second region refused: an address-space limit that the
# cube's start fits in (its peak, while it maps its first region at twice
# the size to align it), and a second region, mapped the same way, does
# not. Measured here, blocked on a full pipe before its first region is full.
# The libraries listed whole first: grep -q would end the pipe early, and
# under pipefail ldd's SIGPIPE would read as "no".
if grep -q libasan <<<"$(ldd "$cube" 2>/dev/null || true)"; then
  echo "hand-over: the memory limit not tried (the sanitizers' runtime needs a large address space)"
else
  mkfifo "$tmp/fifo"
  "$cube" >"$tmp/fifo" &
  pid=$!
  exec 3<"$tmp/fifo"
  wait_asleep "$pid"
  peak=$(awk '/^VmPeak:/ { print $2 }' "/proc/$pid/status")
  kill "$pid"; wait "$pid" 2>/dev/null
  exec 3<&-
  limit=$((peak + 1024))
  (ulimit -v "$limit"; exec "$cube") 2>"$tmp/err" | head -c "$bytes" >"$tmp/out"
  exact "a second region refused (address space $limit KiB)" "$tmp/out" "$tmp/err"
fi
echo "hand-over: 1 passed, 0 failed"
