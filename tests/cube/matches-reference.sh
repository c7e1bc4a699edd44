#!/usr/bin/env bash
# Usage: matches-reference.sh CUBE REFERENCE [FRAMES]
# The cube's trace must equal, byte for byte, the same loop printed by an
# independent reference, on each way out: a pipe (pages handed over), a
# socket (blocks written), a terminal (a write per frame), each over the
# first FRAMES frames, compared as they stream; and a file, whose size
# limit ends the cube with a write error after an exact prefix.
set -euo pipefail
cube=$1 reference=$2 frames=${3:-1000000}
python3 - "$cube" "$reference" "$frames" <<'PY'
import os, pty, socket, subprocess, sys, tty

cube, reference, frames = sys.argv[1], sys.argv[2], int(sys.argv[3])
ref = subprocess.Popen([reference], stdout=subprocess.PIPE, bufsize=0)
pipe = subprocess.Popen([cube], stdout=subprocess.PIPE, bufsize=0)
ours, theirs = socket.socketpair()
sock = subprocess.Popen([cube], stdout=theirs.fileno())
theirs.close()
master, slave = pty.openpty()
tty.setraw(slave)  # line ends pass unchanged
term = subprocess.Popen([cube], stdout=slave, stderr=subprocess.DEVNULL)
os.close(slave)
streams = {"pipe": pipe.stdout.fileno(), "socket": ours.fileno(), "terminal": master}
pending = {name: bytearray() for name in streams}
compared = lines = 0
failure = None
while lines < 12 * frames and failure is None:
    chunk = ref.stdout.read(1 << 20)
    if not chunk:
        failure = "the reference stopped"
    for name, fd in streams.items():
        if failure:
            break
        got = pending[name]
        while len(got) < len(chunk):
            data = os.read(fd, 1 << 20)
            if not data:
                failure = "%s: the cube stopped after %d bytes" % (name, compared + len(got))
                break
            got += data
        if failure is None and got[:len(chunk)] != chunk:
            at = next(i for i in range(len(chunk)) if got[i] != chunk[i])
            failure = "%s: differs from the reference at byte %d" % (name, compared + at)
        del got[:len(chunk)]
    compared += len(chunk)
    lines += chunk.count(b"\n")
for p in (ref, pipe, sock, term):
    p.kill()
    p.wait()
if failure:
    sys.exit(failure)
print("pipe, socket and terminal: identical to the reference over %d bytes (%d frames)" % (compared, lines // 12))
PY

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# Into a file: the file size limit ends the cube (status 1, a write error)
# after 100 MB.
status=0
(trap '' XFSZ; ulimit -f $((100000000 / 1024)); exec "$cube" >"$tmp/file" 2>"$tmp/err") || status=$?
[ "$status" -eq 1 ] && grep -q "cube: write error: File too large" "$tmp/err" || { echo "into a file: status $status"; exit 1; }
size=$(stat -c %s "$tmp/file")
[ "$size" -gt 99000000 ] || { echo "into a file: only $size bytes"; exit 1; }
"$reference" | head -c "$size" >"$tmp/reference" || true
cmp "$tmp/file" "$tmp/reference"
echo "into a file: identical over $size bytes"
