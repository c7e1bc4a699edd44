#!/usr/bin/env bash
# .ci/run where a part's tool is missing: qemu hidden from the kernels part.
# With CI=true set by the caller the run fails and names what did not run;
# run by hand without it, the same run warns and passes.
# Usage: tests/ci-strict.sh (from the quick part, after the release build)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
fail() { echo "FAIL: $*"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# Every program of this PATH but qemu-system-x86_64, which is left out.
mkdir "$tmp/bin" "$tmp/logs"
IFS=: read -ra dirs <<<"$PATH"
for dir in "${dirs[@]}"; do
  for program in "$dir"/*; do
    name=${program##*/}
    [ "$name" != qemu-system-x86_64 ] && [ -x "$program" ] && [ ! -e "$tmp/bin/$name" ] || continue
    ln -s "$program" "$tmp/bin/$name"
  done
done
hidden() {  # hidden CI_VALUE: .ci/run kernels without qemu, its status and output
  status=0
  env PATH="$tmp/bin" CI="$1" CI_STRICT_TESTED=1 CI_STOP_TESTED=1 CI_LOGS="$tmp/logs" \
    "$src/.ci/run" kernels >"$tmp/out" 2>&1 </dev/null || status=$?
}
hidden true
[ "$status" -eq 1 ] || { cat "$tmp/out"; fail "with CI=true the run ended with status $status, not 1"; }
grep -q "these could not" "$tmp/out" && grep -q "qemu is missing" "$tmp/out" ||
  { cat "$tmp/out"; fail "with CI=true the run did not name what could not run"; }
echo "ci-strict: with CI=true: status 1, naming: $(grep -A1 'these could not' "$tmp/out" | tail -1 | sed 's/^ *//')"
hidden ""
[ "$status" -eq 0 ] || { cat "$tmp/out"; fail "by hand the run ended with status $status, not 0"; }
grep -q "WARNING: *qemu is missing" "$tmp/out" || { cat "$tmp/out"; fail "by hand the run gave no warning"; }
echo "ci-strict: by hand: status 0, with its warning"
