#!/usr/bin/env bash
# Usage: held-pages.sh REFERENCE COMMAND...   (COMMAND runs the cube)
# A reader may splice the cube's pages into pipes of its own and hold them
# there while the cube writes on. What it finally reads from those pipes,
# and what it read in between, is the reference's trace byte for byte: no
# page is written again once the pipe has it.
set -euo pipefail
reference=$1
shift
python3 - "$reference" "$@" <<'PY'
import fcntl, os, subprocess, sys

reference, cube = sys.argv[1], sys.argv[2:]
MiB = 1 << 20
held_pipes, hold_each, read_after = 12, MiB - 64 * 1024, 24 * MiB

p = subprocess.Popen(cube, stdout=subprocess.PIPE)
source = p.stdout.fileno()
# Spliced, not read: the held pipes keep the cube's own pages. Each is left
# some slots spare for the short pages at the ends of the cube's regions.
holds = []
for _ in range(held_pipes):
    r, w = os.pipe()
    fcntl.fcntl(w, fcntl.F_SETPIPE_SZ, MiB)
    moved = 0
    while moved < hold_each:
        n = os.splice(source, w, hold_each - moved)
        if n == 0:
            sys.exit("the cube's output ended after %d bytes" % moved)
        moved += n
    holds.append(r)
# The cube writes on, through many more regions than the held pages fill.
after = bytearray()
while len(after) < read_after:
    chunk = os.read(source, MiB)
    if not chunk:
        sys.exit("the cube's output ended")
    after += chunk
p.kill(); p.wait()

got = bytearray()
for r in holds:
    part = bytearray()
    while len(part) < hold_each:
        part += os.read(r, hold_each - len(part))
    got += part
got += after[:read_after]

ref = subprocess.Popen([reference], stdout=subprocess.PIPE)
expected = bytearray()
while len(expected) < len(got):
    expected += ref.stdout.read(MiB)
ref.kill(); ref.wait()
expected = expected[:len(got)]
if got != expected:
    at = next(k for k in range(len(got)) if got[k] != expected[k])
    held = held_pipes * hold_each
    sys.exit("byte %d differs from the reference (%s)" % (at, "in the held pages" if at < held else "read after them"))
print("%d bytes held in %d pipes while %d more were read: identical to the reference" %
      (held_pipes * hold_each, held_pipes, read_after))
PY
