#!/usr/bin/env bash
# .ci/run stopped while it runs, in both ways it is stopped: Ctrl-C (SIGINT
# to its process group, from the terminal) while its steps run guests under
# qemu, and SIGTERM to the run alone (as a service manager or a CI runner's
# time limit sends it) while it waits on a step in the foreground. Either
# way it ends at once, with status 130 or 143, and nothing it started is
# left running.
# Usage: tests/ci-stops.sh
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
fail() { echo "FAIL: $*"; exit 1; }
log=$(mktemp)
logs=$(mktemp -d)  # its steps' logs, apart from those of a run this one is part of
trap 'rm -rf "$log" "$logs"' EXIT
# Every process below PID, however far down (steps are sessions of their own).
descendants() {
  ps -e -o pid=,ppid= | awk -v root="$1" '
    { parent[$1] = $2 }
    END { for (p in parent) { q = p; while (q in parent && q != root && q > 1) q = parent[q]; if (q == root && p != root) print p } }'
}

# stops PART PROGRAM SIGNAL TARGET STATUS: runs .ci/run PART until a process
# below it runs PROGRAM, then sends SIGNAL to TARGET (group: the run's
# process group; run: the run alone); it must end within 30 s with STATUS,
# leaving none of the processes below it.
stops() {
  local part=$1 program=$2 signal=$3 target=$4 want=$5 run below found= status left= pid
  # In a session of its own, as from a terminal; SIGINT as a terminal's
  # foreground program has it (a background job of a script ignores it).
  setsid env CI_STOP_TESTED=1 CI_LOGS="$logs" python3 -c 'import os, signal, sys; signal.signal(signal.SIGINT, signal.SIG_DFL); os.execv(sys.argv[1], sys.argv[1:])' \
    "$src/.ci/run" "$part" > "$log" 2>&1 < /dev/null &
  run=$!
  for _ in $(seq 900); do
    below=$(descendants "$run")
    found=$( [ -z "$below" ] || ps -o pid=,args= -p "${below//$'\n'/,}" | awk -v p="$program" 'index($2, p) { print $1 }' || true)
    [ -z "$found" ] || break
    kill -0 "$run" 2>/dev/null || { cat "$log"; fail "$part: the run ended before $program started"; }
    sleep 0.2
  done
  [ -n "$found" ] || { kill -KILL -- "-$run"; fail "$part: $program did not start within 180 s"; }
  sleep 2
  below=$(descendants "$run")
  if [ "$target" = group ]; then kill "-$signal" -- "-$run"; else kill "-$signal" "$run"; fi
  for _ in $(seq 300); do kill -0 "$run" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$run" 2>/dev/null && { kill -KILL -- "-$run"; fail "$part: the run did not end within 30 s of SIG$signal"; }
  status=0
  wait "$run" || status=$?
  [ "$status" = "$want" ] || { tail -20 "$log"; fail "$part: the run ended with status $status, not $want"; }
  grep -q "^CI: stopped" "$log" || fail "$part: the run did not say it stopped"
  sleep 1
  for pid in $below; do
    ! kill -0 "$pid" 2>/dev/null || left+="$(ps -o pid=,stat=,args= -p "$pid" | cut -c1-100 || true)"$'\n'
  done
  [ -z "$left" ] || fail "$part: left running: $left"
  local whom="the run's process group"
  [ "$target" = group ] || whom="the run alone"
  echo "ci-stops: SIG$signal to $whom while $program ran: status $want, $(wc -w <<<"$below") processes below it gone"
}

stops kernels qemu-system- INT group 130
stops exhaustive format_exhaustive TERM run 143
echo "ci-stops: 2 passed, 0 failed"
