#!/usr/bin/env bash
# .ci/run stopped as Ctrl-C stops it (SIGINT to its process group, from the
# terminal) while its steps run guests under qemu: it ends at once with
# status 130, and nothing it started is left running.
# Usage: tests/ci-stops.sh
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
fail() { echo "FAIL: $*"; exit 1; }
log=$(mktemp)
trap 'rm -f "$log"' EXIT
step_pattern="tests/(clock/qemu-framebuffer|cube/processors)\.sh"
qemus_before=$(pgrep -f qemu-system- | sort || true)
steps_before=$(pgrep -f "$step_pattern" | sort || true)
# In a session of its own, as from a terminal; SIGINT as a terminal's
# foreground program has it (a background job of a script ignores it).
setsid env CI_STOP_TESTED=1 python3 -c 'import os, signal, sys; signal.signal(signal.SIGINT, signal.SIG_DFL); os.execv(sys.argv[1], sys.argv[1:])' \
  "$src/.ci/run" kernels > "$log" 2>&1 < /dev/null &
run=$!
# Until its guests run.
for _ in $(seq 600); do
  now=$(comm -13 <(echo "$qemus_before") <(pgrep -f qemu-system- | sort || true))
  [ -z "$now" ] || break
  kill -0 "$run" 2>/dev/null || { cat "$log"; fail "the run ended before any guest started"; }
  sleep 0.2
done
[ -n "$now" ] || { kill -KILL -- "-$run"; fail "no guest started within 120 s"; }
sleep 2
kill -INT -- "-$run"
status=0
for _ in $(seq 300); do kill -0 "$run" 2>/dev/null || break; sleep 0.1; done
kill -0 "$run" 2>/dev/null && { kill -KILL -- "-$run"; fail "the run did not end within 30 s of Ctrl-C"; }
wait "$run" || status=$?
[ "$status" = 130 ] || { tail -20 "$log"; fail "the run ended with status $status, not 130"; }
grep -q "^CI: stopped" "$log" || fail "the run did not say it stopped"
sleep 1
left=$(comm -12 <(echo "$now") <(pgrep -f qemu-system- | sort || true))
[ -z "$left" ] || fail "guests left running: $(ps -o pid=,args= -p "${left//$'\n'/,}")"
steps=$(comm -13 <(echo "$steps_before") <(pgrep -f "$step_pattern" | sort || true))
[ -z "$steps" ] || fail "steps left running: $(ps -o pid=,args= -p "${steps//$'\n'/,}")"
echo "ci-stops: stopped with status 130, $(wc -w <<<"$now") guests and their steps gone; 1 passed, 0 failed"
