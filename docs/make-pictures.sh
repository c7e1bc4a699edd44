#!/usr/bin/env bash
# Makes the README's pictures: clock-preview's picture of a fixed second and
# countdown, at 800 x 600 (docs/clock.png) and 1920 x 1080
# (docs/clock-1920x1080.png), drawn inside a small Debian system under qemu
# so that the panel shows neutral values (the host name "kiosk", Debian's
# kernel, a system just started) instead of those of the machine it is
# made on.
# Needs qemu-system-x86, busybox-static and cpio, and a build of
# clock-preview. Usage: docs/make-pictures.sh [BUILD_DIR] [RELEASE]
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$src/build/release}")
release=${2:-trixie}
preview=$build/clock/clock-preview
cache=${CLOCK_QEMU_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/clock-qemu}
work=${KEEP_WORK:-$(mktemp -d)}
[ -n "${KEEP_WORK:-}" ] || trap 'rm -rf "$work"' EXIT
for tool in qemu-system-x86_64 cpio /bin/busybox "$preview"; do
  command -v "$tool" >/dev/null || { echo "missing: $tool"; exit 1; }
done
. "$src/tests/debian-lib.sh"
. "$src/tests/clock/qemu-lib.sh"
vmlinuz=$(debian_kernel "$cache" "$release")

root=$work/root
mkdir -p "$root"/{bin,dev,proc,sys,tmp}
cp /bin/busybox "$root/bin/busybox"
cp "$preview" "$root/clock-preview"
copy_libraries "$root" "$preview"
cat >"$root/init" <<'INIT'
#!/bin/busybox sh
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
hostname kiosk
for size in 800x600 1920x1080; do
  /clock-preview --time "2026-12-22 10:08:30" --countdown 42 --size "$size" --output "/tmp/$size.png"
  echo "picture $size $(base64 -w 0 "/tmp/$size.png")" >/dev/ttyS1
done
poweroff -f
INIT
chmod +x "$root/init"
(cd "$root" && find . | cpio -o -H newc --quiet) >"$work/initrd.cpio"
timeout 300 qemu-system-x86_64 -machine pc -accel tcg -m 256M -smp 1 -nodefaults -no-reboot -display none \
  -kernel "$vmlinuz" -initrd "$work/initrd.cpio" -append "console=ttyS0 quiet rdinit=/init panic=-1" \
  -serial "file:$work/console.log" -serial "file:$work/pictures.log" </dev/null >/dev/null 2>&1 || true
for size in 800x600 1920x1080; do
  name=clock-$size.png
  [ "$size" != 800x600 ] || name=clock.png
  sed -n "s/^picture $size \([A-Za-z0-9+/=]*\).*/\1/p" "$work/pictures.log" | base64 -d >"$work/$name"
  [ -s "$work/$name" ] || { tail -5 "$work/console.log"; echo "no $size picture came out of the guest"; exit 1; }
  mv "$work/$name" "$src/docs/$name"
  echo "wrote docs/$name"
done
