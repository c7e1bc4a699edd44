#!/usr/bin/env bash
# Usage: stream-test.sh CUBE REFERENCE
# On a terminal the cube writes each frame as soon as it is complete (its
# first write is exactly the first frame); into a pipe whose writer is
# stopped and continued over and over while the reader takes odd sizes
# slowly, the trace stays byte for byte the reference's.
set -euo pipefail
cube=$1 reference=$2
python3 - "$cube" "$reference" <<'PY'
import os, pty, re, shutil, signal, subprocess, sys, tempfile, threading, time

cube, reference = sys.argv[1], sys.argv[2]
ref = subprocess.Popen([reference], stdout=subprocess.PIPE)
expected = bytearray()
while len(expected) < 24_000_000:
    expected += ref.stdout.read(1 << 20)
ref.kill(); ref.wait()
frame = expected.split(b"\n")
first_frame = len(b"\n".join(frame[:12])) + 1
second_frame = len(b"\n".join(frame[12:24])) + 1

# A terminal: the kernel's record of the writes shows their sizes.
if shutil.which("strace"):
    log = tempfile.mktemp()
    master, slave = pty.openpty()
    p = subprocess.Popen(["strace", "-qq", "-e", "trace=write", "-e", "signal=none", "-o", log, cube],
                         stdout=slave, stderr=subprocess.DEVNULL)
    os.close(slave)
    got = b""
    while len(got) < 50_000:
        got += os.read(master, 4096)
    p.kill(); p.wait()
    sizes = [int(m) for m in re.findall(r"^write\(1, .*\) = (\d+)$", open(log).read(), re.M)]
    os.unlink(log)
    if sizes[:2] != [first_frame, second_frame]:
        sys.exit("on a terminal the first writes were %s bytes, not the frames' %d and %d" %
                 (sizes[:2], first_frame, second_frame))
    # The terminal shows each line end as a carriage return and a line feed;
    # the last read may have ended between the two.
    shown = got.replace(b"\r\n", b"\n")
    if shown.endswith(b"\r"):
        shown = shown[:-1]
    if shown != bytes(expected[:len(shown)]):
        sys.exit("on a terminal the trace differs from the reference")
    print("terminal: the first two writes are the first two frames, %d and %d bytes; %d bytes as the reference" %
          (first_frame, second_frame, len(shown)))
else:
    print("terminal: not checked (no strace)")

# A pipe, the writer stopped and continued every few milliseconds.
p = subprocess.Popen([cube], stdout=subprocess.PIPE)
stop = threading.Event()
def stop_and_continue():
    while not stop.is_set():
        os.kill(p.pid, signal.SIGSTOP)
        time.sleep(0.0005)
        os.kill(p.pid, signal.SIGCONT)
        time.sleep(0.001)
pauses = threading.Thread(target=stop_and_continue)
pauses.start()
sizes = [1, 7, 4093, 65537, 333, 131071, 12]
got, i = bytearray(), 0
fd = p.stdout.fileno()
while len(got) < len(expected):
    chunk = os.read(fd, sizes[i % len(sizes)])
    if not chunk:
        break
    got += chunk
    i += 1
    if i % 64 == 0:
        time.sleep(0.001)
stop.set(); pauses.join()
os.kill(p.pid, signal.SIGCONT)
p.kill(); p.wait()
got = bytes(got[:len(expected)])
if got != bytes(expected):
    at = next(k for k in range(len(got)) if got[k] != expected[k]) if len(got) == len(expected) else len(got)
    sys.exit("the stopped and continued trace differs from the reference at byte %d" % at)
print("pipe: %d bytes identical through %d reads while stopped and continued" % (len(got), i))
PY
