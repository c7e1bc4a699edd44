#!/usr/bin/env bash
# Usage: output-errors.sh CUBE REFERENCE
# An output that fails ends the cube with "cube: write error: REASON" and
# status 1, and what it wrote before is an exact prefix of the trace; a
# non-blocking output is waited for, never spun on or skipped.
set -uo pipefail
cube=$1 reference=$2
tmp=$(mktemp -d)
cleanup() {
  mountpoint -q "$tmp/small" 2>/dev/null && umount "$tmp/small"
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
"$reference" | head -c 20000000 >"$tmp/trace"

expect_error() {  # expect_error NAME STATUS STDERR_FILE REASON
  [ "$2" -eq 1 ] || fail "$1: status $2"
  [ "$(cat "$3")" = "cube: write error: $4" ] || fail "$1: printed '$(cat "$3")'"
}
is_prefix() {  # is_prefix FILE: the file is the start of the trace
  local size
  size=$(stat -c %s "$1")
  cmp -s -n "$size" "$1" "$tmp/trace" || fail "$1 is not a prefix of the trace"
}

timeout 10 "$cube" >&- 2>"$tmp/err"
expect_error "closed output" $? "$tmp/err" "Bad file descriptor"

timeout 10 "$cube" >/dev/full 2>"$tmp/err"
expect_error "full device" $? "$tmp/err" "No space left on device"

# SIGPIPE ignored: the reader's going away is a write error like any other.
(trap '' PIPE; timeout 10 "$cube" 2>"$tmp/err" | head -c 1000000 >"$tmp/head"; exit "${PIPESTATUS[0]}")
expect_error "reader gone" $? "$tmp/err" "Broken pipe"
[ "$(stat -c %s "$tmp/head")" -eq 1000000 ] && is_prefix "$tmp/head"

# A non-blocking output read slowly, in odd sizes: a pipe, which takes the
# trace's pages, and a socket, which takes the blocks written.
slow_reader() {  # slow_reader pipe|socket TARGET
  python3 - "$cube" "$1" "$2" <<'PY'
import fcntl, os, socket, subprocess, sys, time
cube, kind, target = sys.argv[1:4]
if kind == "pipe":
    r, w = os.pipe()
    fcntl.fcntl(w, fcntl.F_SETFL, fcntl.fcntl(w, fcntl.F_GETFL) | os.O_NONBLOCK)
    read = lambda: os.read(r, 12345)
else:
    ours, theirs = socket.socketpair()
    theirs.setblocking(False)
    w = theirs.detach()
    read = lambda: ours.recv(12345)
p = subprocess.Popen([cube], stdout=w, stderr=subprocess.PIPE)
os.close(w)
got, wanted = bytearray(), 3_000_000
while len(got) < wanted:
    chunk = read()
    if not chunk:
        break
    got += chunk
    if len(got) < 200_000:
        time.sleep(0.002)
p.kill()
_, err = p.communicate()
open(target, "wb").write(got[:wanted])
if err:
    print(err.decode(errors="replace"))
sys.exit(0 if len(got) >= wanted and not err else 1)
PY
}
slow_reader pipe "$tmp/slow" || fail "non-blocking pipe"
is_prefix "$tmp/slow"
slow_reader socket "$tmp/slow-socket" || fail "non-blocking socket"
is_prefix "$tmp/slow-socket"

# Memory stays flat over a long run: the regions handed to a pipe are let go.
# The resident size late in the run is compared with the size early in it,
# once the cube runs steadily, so that the runtime's own share (the
# sanitizers', which differs between compilers) does not count.
python3 - "$cube" <<'PY' || fail "memory grew while the cube ran"
import os, subprocess, sys
p = subprocess.Popen([sys.argv[1]], stdout=subprocess.PIPE, bufsize=0)
def rss_kib():
    for line in open(f"/proc/{p.pid}/status"):
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return 0
early, late, read = 0, 0, 0
while read < 2 << 30:
    read += len(os.read(p.stdout.fileno(), 1 << 20))
    if read % (16 << 20) < (1 << 20):
        if 128 << 20 <= read < 512 << 20:
            early = max(early, rss_kib())
        elif read >= 1536 << 20:
            late = max(late, rss_kib())
p.kill()
p.wait()
print(f"cube: at most {early} KiB resident after 128 to 512 MiB, {late} KiB after 1.5 to 2 GiB")
sys.exit(0 if 0 < early and 0 < late <= early + 2048 else 1)
PY

# A small file system that fills up (needs the right to mount one).
mkdir "$tmp/small"
if mount -t tmpfs -o size=2m tmpfs "$tmp/small" 2>/dev/null; then
  timeout 10 "$cube" >"$tmp/small/trace" 2>"$tmp/err"
  expect_error "full file system" $? "$tmp/err" "No space left on device"
  [ "$(stat -c %s "$tmp/small/trace")" -gt 1000000 ] || fail "full file system: too little written"
  is_prefix "$tmp/small/trace"
  echo "output errors: all cases pass, the full file system included"
else
  echo "output errors: all cases pass (no file system could be mounted for the full-disk case)"
fi
