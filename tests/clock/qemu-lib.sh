# Sourced by the qemu tests: talking to qemu's monitor and reading its
# screen dumps. Uses $qemu_pid where set.

monitor() {  # monitor SOCKET COMMAND: one command to the monitor, then its prompt
  python3 - "$1" "$2" <<'PY'
import socket, sys
s = socket.socket(socket.AF_UNIX)
s.settimeout(30)
s.connect(sys.argv[1])
def until_prompt():
    data = b""
    while not data.endswith(b"(qemu) "):
        chunk = s.recv(4096)
        if not chunk:
            break
        data += chunk
until_prompt()
s.sendall(sys.argv[2].encode() + b"\n")
if sys.argv[2] != "quit":
    until_prompt()
s.close()
PY
}

wait_for() {  # wait_for FILE TEXT SECONDS: false if it did not come, or qemu ended
  local end=$((SECONDS + $3))
  while [ $SECONDS -lt $end ]; do
    grep -q "$2" "$1" 2>/dev/null && return 0
    [ -z "${qemu_pid:-}" ] || kill -0 "$qemu_pid" 2>/dev/null || return 1
    sleep 0.5
  done
  return 1
}

colours() {  # colours DUMP.ppm: pixels of the clock's orange, of the console's grey, and not black
  python3 - "$1" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
header = data.split(b"\n", 3)
width, height = map(int, header[1].split())
rgb = header[3][: width * height * 3]
pixels = [rgb[i:i + 3] for i in range(0, len(rgb), 3)]
print("orange=%d grey=%d lit=%d" % (pixels.count(b"\xff\xa5\x00"), pixels.count(b"\xaa\xaa\xaa"),
                                    sum(1 for p in pixels if p != b"\0\0\0")))
PY
}

dump_size() {  # dump_size DUMP.ppm: WIDTHxHEIGHT
  sed -n 2p "$1" 2>/dev/null | tr ' ' 'x'
}
