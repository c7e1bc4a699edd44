#!/usr/bin/env bash
# The cube on emulated processors (qemu, TCG) without AVX2, with AVX but not
# AVX2 (which a check that took the one for the other would run wide, and
# die), and with AVX2: the program picks its baseline or its wide build by
# what the processor has,
# and on each the first 50 MB of its trace through a pipe must be the
# reference trace, byte for byte.
# Usage: tests/cube/processors.sh [BUILD_DIR]
# Needs qemu-system-x86, busybox-static and cpio; uses the qemu tests' copy
# of Debian's kernel in ${CLOCK_QEMU_CACHE:-~/.cache/clock-qemu}.
set -euo pipefail
build=$(realpath "${1:-build/release}")
cube=$build/cube/cube
reference=$build/tests/cube-reference
cache=${CLOCK_QEMU_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/clock-qemu}
bytes=50000000
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for tool in qemu-system-x86_64 cpio /bin/busybox "$cube" "$reference"; do
  command -v "$tool" >/dev/null || { echo "missing: $tool"; exit 1; }
done
. "$(dirname "$0")/../debian-lib.sh"
. "$(dirname "$0")/../clock/qemu-lib.sh"
vmlinuz=$(debian_kernel "$cache")

root=$work/root
mkdir -p "$root"/{bin,dev,proc}
cp /bin/busybox "$root/bin/busybox"
cp "$cube" "$root/cube"
copy_libraries "$root" "$cube"
cat >"$root/init" <<INIT
#!/bin/busybox sh
/bin/busybox --install -s /bin
mount -t proc proc /proc
if grep -qw avx2 /proc/cpuinfo; then echo "avx2: yes"; else echo "avx2: no"; fi
if grep -qw avx /proc/cpuinfo; then echo "avx: yes"; else echo "avx: no"; fi
echo "trace: \$(/cube | head -c $bytes | md5sum | cut -d' ' -f1)"
poweroff -f
INIT
chmod +x "$root/init"
(cd "$root" && find . | cpio -o -H newc --quiet) >"$work/initrd.cpio"

# The reference ends by SIGPIPE when head has its bytes.
expected=$( ("$reference" || true) | head -c "$bytes" | md5sum | cut -d' ' -f1)
failures=0
for case in "qemu64 no no" "SandyBridge yes no" "max yes yes"; do
  read -r cpu avx avx2 <<<"$case"
  log=$work/$cpu.log
  timeout 600 qemu-system-x86_64 -machine pc -accel tcg -cpu "$cpu" -m 512M -smp 1 -nodefaults -no-reboot \
    -display none -kernel "$vmlinuz" -initrd "$work/initrd.cpio" \
    -append "console=ttyS0 quiet rdinit=/init panic=-1" -serial "file:$log" </dev/null >/dev/null 2>&1 || true
  seen=$(sed -n 's/^avx2: \([a-z]*\).*/\1/p' "$log" | head -n 1)
  seen_avx=$(sed -n 's/^avx: \([a-z]*\).*/\1/p' "$log" | head -n 1)
  if [ "$seen_avx" != "$avx" ] && [ "$avx" = yes ]; then
    echo "SKIP: qemu's $cpu processor has no AVX here: AVX without AVX2 was not run emulated"
    continue
  fi
  trace=$(sed -n 's/^trace: \([0-9a-f]*\).*/\1/p' "$log" | head -n 1)
  if [ "$seen" != "$avx2" ]; then
    if [ "$avx2" = yes ]; then
      echo "SKIP: qemu's $cpu processor has no AVX2 here: the wide build was not run emulated"
      continue
    fi
    echo "FAIL: processor $cpu: AVX2 '$seen', expected '$avx2'"; failures=$((failures + 1)); continue
  fi
  if [ "$trace" = "$expected" ]; then
    echo "ok: processor $cpu (AVX $avx, AVX2 $avx2): the first $bytes bytes are the reference trace"
  else
    echo "FAIL: processor $cpu (AVX2 $avx2): trace $trace, reference $expected"; tail -n 5 "$log"
    failures=$((failures + 1))
  fi
done
exit $((failures > 0))
