#!/usr/bin/env bash
# .ci/run stopped as Ctrl-C stops it (SIGINT to its process group, from the
# terminal) while its steps run guests under qemu: it ends at once with
# status 130, and nothing it started is left running.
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
# In a session of its own, as from a terminal; SIGINT as a terminal's
# foreground program has it (a background job of a script ignores it).
setsid env CI_STOP_TESTED=1 CI_LOGS="$logs" python3 -c 'import os, signal, sys; signal.signal(signal.SIGINT, signal.SIG_DFL); os.execv(sys.argv[1], sys.argv[1:])' \
  "$src/.ci/run" kernels > "$log" 2>&1 < /dev/null &
run=$!
# Until its guests run.
guests=
for _ in $(seq 600); do
  below=$(descendants "$run")
  guests=$( [ -z "$below" ] || ps -o pid=,args= -p "${below//$'\n'/,}" | awk '$2 ~ /qemu-system-/ { print $1 }' || true)
  [ -z "$guests" ] || break
  kill -0 "$run" 2>/dev/null || { cat "$log"; fail "the run ended before any guest started"; }
  sleep 0.2
done
[ -n "$guests" ] || { kill -KILL -- "-$run"; fail "no guest started within 120 s"; }
sleep 2
below=$(descendants "$run")
kill -INT -- "-$run"
status=0
for _ in $(seq 300); do kill -0 "$run" 2>/dev/null || break; sleep 0.1; done
kill -0 "$run" 2>/dev/null && { kill -KILL -- "-$run"; fail "the run did not end within 30 s of Ctrl-C"; }
wait "$run" || status=$?
[ "$status" = 130 ] || { tail -20 "$log"; fail "the run ended with status $status, not 130"; }
grep -q "^CI: stopped" "$log" || fail "the run did not say it stopped"
sleep 1
left=
for pid in $below; do
  ! kill -0 "$pid" 2>/dev/null || left+="$(ps -o pid=,stat=,args= -p "$pid" | cut -c1-100 || true)"$'\n'
done
[ -z "$left" ] || fail "left running: $left"
echo "ci-stops: stopped with status 130, $(wc -w <<<"$below") processes below it gone, $(wc -w <<<"$guests") of them guests; 1 passed, 0 failed"
