# Sourced by the qemu tests (with tests/debian-lib.sh): Debian's kernel and
# its modules, talking to qemu's monitor and
# reading its screen dumps. Uses $qemu_pid where set, and the caller's
# $matches (the screen matcher) and fail.

# The path of Debian's kernel of RELEASE (this machine's own where none is
# given) for ARCH (amd64 where none is given), its package unpacked once
# into CACHE/RELEASE (CACHE/RELEASE-ARCH for another processor):
# debian_kernel CACHE [RELEASE [ARCH]]
debian_kernel() {
  local release=${2:-$(machine_release)} arch=${3:-amd64} dir
  dir=$1/$release
  [ "$arch" = amd64 ] || dir=$1/$release-$arch
  mkdir -p "$dir"
  # One download at a time, unpacked aside and then renamed: tests run side
  # by side share the cache.
  (
    flock 9
    ls "$dir"/unpacked/boot/vmlinuz-* >/dev/null 2>&1 && exit 0
    package=$(release_apt "$dir/apt" "$release" apt-cache depends "linux-image-$arch:$arch" 2>/dev/null |
      awk '/Depends: linux-image-/ { print $2; exit }')
    [ -n "$package" ] || { echo "no kernel package found for $release" >&2; exit 1; }
    cd "$dir" && release_apt "$dir/apt" "$release" apt-get download -q "$package" >&2 &&
      rm -rf unpacking && dpkg-deb -x ./"${package%%:*}"_*.deb unpacking && mv unpacking unpacked && rm -f ./*.deb
  ) 9>"$dir/.lock" || return 1
  ls "$dir"/unpacked/boot/vmlinuz-* | head -n 1
}

# The path of the static busybox of RELEASE for ARCH, from Debian's
# package, unpacked once into CACHE/RELEASE-ARCH: debian_busybox CACHE RELEASE ARCH.
# Releases keep it in bin/ or usr/bin/.
debian_busybox() {
  local dir=$1/$2-$3
  mkdir -p "$dir"
  (
    flock 9
    [ -d "$dir/busybox" ] && exit 0
    cd "$dir" && release_apt "$dir/apt" "$2" apt-get download -q "busybox-static:$3" >&2 &&
      rm -rf unpacking && dpkg-deb -x ./busybox-static_*.deb unpacking && mv unpacking busybox && rm -f ./*.deb
  ) 9>"$dir/.busybox-lock" || return 1
  local path
  for path in "$dir"/busybox/bin/busybox "$dir"/busybox/usr/bin/busybox; do
    [ ! -x "$path" ] || { echo "$path"; return 0; }
  done
  echo "debian_busybox: no busybox in the package of $2 for $3" >&2
  return 1
}

# Copies MODULE of the kernel unpacked beside VMLINUZ into DEST, with the
# modules it needs, uncompressed, and lists them in DEST/order in the order
# they load: kernel_modules VMLINUZ DEST MODULE [AT_LEAST]; fewer than
# AT_LEAST (2: MODULE and one it needs) listed is an error. A module built
# into the kernel is not listed. Releases keep
# modules under lib/ or usr/lib/, as .ko, .ko.xz or .ko.zst.
kernel_modules() {
  local tree=${1%/boot/*} dest=$2 listed
  mkdir -p "$dest"
  : > "$dest/order"
  add_module() {
    grep -qx "$1" "$dest/order" && return 0
    # A module's file may spell its name with "-" where the name has "_".
    local file dashed=${1//_/-}
    file=$(find "$tree"/lib/modules "$tree"/usr/lib/modules \( -name "$1.ko" -o -name "$1.ko.xz" -o -name "$1.ko.zst" \
      -o -name "$dashed.ko" -o -name "$dashed.ko.xz" -o -name "$dashed.ko.zst" \) -print -quit 2>/dev/null || true)
    if [ -z "$file" ]; then
      # Built into the kernel: nothing to load.
      grep -Eqs "/($1|$dashed)\.ko$" "$tree"/lib/modules/*/modules.builtin "$tree"/usr/lib/modules/*/modules.builtin &&
        return 0
      echo "kernel_modules: no module $1 under $tree" >&2
      return 1
    fi
    case "$file" in
      *.xz) xz -dc "$file" > "$dest/$1.ko" ;;
      *.zst) zstd -qdc "$file" > "$dest/$1.ko" ;;
      *) cp "$file" "$dest/$1.ko" ;;
    esac
    local dep
    # The module's own list of what it needs, a "depends=" string of its .modinfo.
    for dep in $(tr '\0' '\n' < "$dest/$1.ko" | sed -n 's/^depends=//p' | tr ',' ' '); do
      add_module "${dep//-/_}" || return 1
    done
    echo "$1" >> "$dest/order"
  }
  add_module "$3"
  listed=$(wc -l < "$dest/order")
  [ "$listed" -ge "${4:-2}" ] || { echo "kernel_modules: $3 needs no other module? ($listed listed)" >&2; return 1; }
}

# Copies the shared libraries the programs load into the initramfs under
# ROOT, at the same paths: copy_libraries ROOT PROGRAM... With
# LIBRARIES_EMULATOR set (qemu-aarch64), the programs are another
# processor's, and their own dynamic loader lists what they load, from
# Debian's packages of that processor's libraries.
copy_libraries() {
  local root=$1 lib
  shift
  listed() {
    if [ -z "${LIBRARIES_EMULATOR:-}" ]; then
      ldd "$1" 2>/dev/null || true
    else
      local loader
      loader=$(readelf -l "$1" | sed -n 's/.*Requesting program interpreter: \(.*\)]/\1/p')
      [ -z "$loader" ] || { echo "$loader"; "$LIBRARIES_EMULATOR" "$loader" --list "$1"; }
    fi
  }
  for lib in $(for program in "$@"; do listed "$program"; done | grep -o '/[^ ]*' | sort -u); do
    mkdir -p "$root$(dirname "$lib")"
    cp -L "$lib" "$root$lib"
  done
}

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

# colours DUMP.ppm: pixels of the clock's orange, of the console's grey (on a
# framebuffer, or in VGA text mode through its 6-bit palette), and not black
colours() {
  python3 - "$1" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
header = data.split(b"\n", 3)
width, height = map(int, header[1].split())
rgb = header[3][: width * height * 3]
pixels = [rgb[i:i + 3] for i in range(0, len(rgb), 3)]
print("orange=%d grey=%d lit=%d" % (pixels.count(b"\xff\xa5\x00"), pixels.count(b"\xaa\xaa\xaa") + pixels.count(b"\xa8\xa8\xa8"),
                                    sum(1 for p in pixels if p != b"\0\0\0")))
PY
}

same_rows() {  # same_rows A.ppm B.ppm FROM TO: rows [FROM, TO) of two dumps of one size are equal, and not black
  python3 - "$@" <<'PY'
import sys
def rows(path, top, bottom):
    data = open(path, "rb").read()
    header = data.split(b"\n", 3)
    width = int(header[1].split()[0])
    return header[3][top * width * 3:bottom * width * 3]
a, b = rows(sys.argv[1], int(sys.argv[3]), int(sys.argv[4])), rows(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
sys.exit(0 if a == b and a.strip(b"\0") else 1)
PY
}

dump_size() {  # dump_size DUMP.ppm: WIDTHxHEIGHT
  sed -n 2p "$1" 2>/dev/null | tr ' ' 'x'
}

ppm_to_png() {  # ppm_to_png IN.ppm OUT.png WIDTH HEIGHT: the top-left corner
  python3 - "$@" <<'PY'
import struct, sys, zlib
source, target, width, height = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
data = open(source, "rb").read()
fields, rest = data.split(b"\n", 3)[:3], data.split(b"\n", 3)[3]
dump_width = int(fields[1].split()[0])
rows = b"".join(b"\0" + rest[y * dump_width * 3:(y * dump_width + width) * 3] for y in range(height))
chunk = lambda kind, body: struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
open(target, "wb").write(png)
PY
}

# A dump equals the clock's picture at the dump's size, for now in UTC or
# in a zone OFFSET seconds east: clock_in_dump DIR CASE STEP [OFFSET]; the
# caller's match, if set, is the comparison's option (rgb565).
clock_in_dump() {
  local dir=$1 name=$2 step=$3 offset=${4:-0} shown= size
  for try in 1 2 3; do
    rm -f "$dir/$step.ppm"
    monitor "$dir/mon.sock" "screendump $dir/$step.ppm"
    size=$(dump_size "$dir/$step.ppm")
    # shellcheck disable=SC2086
    if [ -s "$dir/$step.ppm" ] && shown=$("$matches" "$dir/$step.ppm" "$(($(date +%s) + offset))" "${size%x*}" "${size#*x}" ${match:-}); then
      echo "$name, $step ($size): $shown"
      [ -n "${CLOCK_QEMU_SCREENS:-}" ] && ppm_to_png "$dir/$step.ppm" "$CLOCK_QEMU_SCREENS/clock-$name-$step.png" "${size%x*}" "${size#*x}"
      return 0
    fi
    echo "$name, $step ($size), try $try: $shown"
    sleep 0.5
  done
  fail "$name, $step: the screen is not the clock's picture"
  cp "$dir/$step.ppm" "${TMPDIR:-/tmp}/clock-qemu-$name-$step.ppm" 2>/dev/null && echo "kept ${TMPDIR:-/tmp}/clock-qemu-$name-$step.ppm"
  return 1
}
