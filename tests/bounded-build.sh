#!/usr/bin/env bash
# A build from the presets runs at most as many compilers and linkers at once
# as there are cores it may use, or CI_JOBS where that is set: on up to four
# cores of this machine, each way, in a copy of the tree.
# Usage: tests/bounded-build.sh
set -euo pipefail
cd "$(dirname "$0")/.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/src"
# The tree's files: git's list in a work tree, else all but the builds.
if command -v git >/dev/null && git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z | tar -c --null -T - -f - | tar -x -C "$tmp/src"
else
  tar -c --exclude=./build -f - . | tar -x -C "$tmp/src"
fi
fail() { echo "FAIL: $*"; exit 1; }
cores=$(nproc)
[ "$cores" -le 4 ] || cores=4
half=$((cores / 2 > 0 ? cores / 2 : 1))

# The most compilers and linkers of the build's session seen at once (a
# compiler's cc1plus, a link's collect2, which starts ld), looked at every
# 20 ms. The build is a session of its own, numbered by its first process
# (exec'd into it, never a group leader here, so setsid needs no fork).
build() {  # build EXPECTED_MOST ENV...
  local expected=$1 most=0 now
  shift
  rm -rf "$tmp/src/build"
  (cd "$tmp/src" && exec env "$@" taskset -c "0-$((cores - 1))" setsid bash -c \
    'cmake --preset programs >/dev/null && cmake --build --preset programs >/dev/null') &
  local pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    # /proc/PID/stat: pid (comm) state ppid pgrp session ...; a process may
    # end while it is read.
    now=$({ cat /proc/[0-9]*/stat 2>/dev/null || true; } |
      awk -v sid="$pid" '$6 == sid && ($2 == "(cc1plus)" || $2 == "(collect2)") { n++ } END { print n + 0 }')
    [ "$now" -le "$most" ] || most=$now
    sleep 0.02
  done
  wait "$pid" || fail "the build failed ($*)"
  echo "bounded build on $cores cores${*:+, $*}: at most $most compilers and linkers at once"
  [ "$most" -le "$expected" ] || fail "$most at once, where $expected may run"
  [ "$expected" -lt 2 ] || [ "$most" -ge 2 ] || fail "never two at once: the build ran one file at a time"
}
build "$cores" -u CI_JOBS
build "$half" CI_JOBS="$half"
