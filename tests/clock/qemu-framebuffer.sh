#!/usr/bin/env bash
# Runs the clock binary on real Linux kernel framebuffers under qemu: the
# plain vesafb screen, ramfb's padded rows and a 4K screen of the bochs DRM
# driver, where a screen dump must equal
# the drawing code's picture of some second and countdown pixel for pixel
# (dial ring, countdown ring and number, hands, date and time; the panel's
# corner aside); then without a framebuffer (status 1) and with a /dev/fb0
# that is no framebuffer (status 2). Last, as on a real machine, with the
# text console and its blinking cursor on the framebuffer and the clock on
# tty1: text written to tty1 never shows over the clock, a probe in the
# guest sees every second once, a switch to tty2 shows tty2's text and no
# clock, the switch back shows the clock again, and after SIGTERM the text
# console is back.
# With ARCH arm64, BUILD_DIR is an arm64 build of the programs and the suite
# (tests/other-builds.sh makes one) and the kernel Debian's arm64 one, under
# qemu-system-aarch64 (-M virt, a Cortex-A72): the clock on bochs-display's
# and virtio-gpu's framebuffers (DRM drivers' fbdev emulation), the two
# start-up failures and the console case, the pictures matched by this
# machine's build in HOST_BUILD_DIR.
# Usage: tests/clock/qemu-framebuffer.sh [BUILD_DIR] [RELEASE] [arm64 HOST_BUILD_DIR]
# Needs qemu-system-x86 (qemu-system-arm for arm64), busybox-static and cpio;
# downloads the kernel package of Debian's RELEASE (this machine's own by
# default), and for arm64 its busybox, once into ${CLOCK_QEMU_CACHE:-~/.cache/clock-qemu}. With
# CLOCK_QEMU_SCREENS=DIR the matching screens are kept there as PNG files.
set -euo pipefail
build=$(realpath "${1:-build/release}")
release=${2:-}
arch=${3:-amd64}
host_build=$build
[ "$arch" = amd64 ] || host_build=$(realpath "${4:?arm64 needs HOST_BUILD_DIR too}")
clock=$build/clock/clock
matches=$host_build/tests/screen_matches
probe=$build/tests/fb_probe
protocol=$build/tests/vt_protocol
expected_protocol=$(dirname "$0")/vt_protocol.expected
cache=${CLOCK_QEMU_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/clock-qemu}
work=$(mktemp -d)
qemu_pid=
cleanup() {
  [ -n "$qemu_pid" ] && kill "$qemu_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

case "$arch" in
  amd64) qemu=qemu-system-x86_64 busybox=/bin/busybox boot_wait=90 ;;
  # An emulated processor of another kind boots more slowly.
  arm64) qemu=qemu-system-aarch64 busybox= boot_wait=240; export LIBRARIES_EMULATOR=qemu-aarch64 ;;
  *) echo "unknown processor: $arch (amd64 or arm64)"; exit 2 ;;
esac
for tool in "$qemu" cpio ${busybox:+"$busybox"} "$clock" "$matches" "$probe" "$protocol" ${LIBRARIES_EMULATOR:-}; do
  command -v "$tool" >/dev/null || { echo "missing: $tool"; exit 1; }
done

# The kernel, from Debian's package, unpacked once.
. "$(dirname "$0")/../debian-lib.sh"
. "$(dirname "$0")/qemu-lib.sh"
vmlinuz=$(debian_kernel "$cache" "$release" "$arch")
echo "kernel: ${vmlinuz#"$cache"/}"
[ -n "$busybox" ] || busybox=$(debian_busybox "$cache" "${release:-$(machine_release)}" "$arch")

# The initramfs: busybox, an /init that runs the clock as the README of the
# platform describes, the clock and the libraries it loads.
root=$work/root
mkdir -p "$root"/{bin,dev,proc,sys,tmp}
cp "$busybox" "$root/bin/busybox"
cp "$clock" "$root/clock"
cp "$probe" "$root/fb_probe"
cp "$protocol" "$root/vt_protocol"
# The bochs DRM driver and the modules it needs, in the order they load;
# on the PC the cirrus one too.
kernel_modules "$vmlinuz" "$root/modules/bochs" bochs
[ "$arch" != amd64 ] || kernel_modules "$vmlinuz" "$root/modules/cirrus" cirrus
if [ "$arch" = arm64 ]; then
  # Loaded at boot on the virt machine, whose devices are all on PCI: the
  # display drivers, the consoles standing for the PC's serial ports, and
  # the keyboard.
  for module in virtio_pci virtio_console virtio_input virtio_gpu bochs; do
    # Each release builds in some of these (the virtio core, virtio_pci on
    # 13), so a set may be empty: the screens show what loaded.
    kernel_modules "$vmlinuz" "$root/boot-modules/$module" "$module" 0
    echo "$module" >> "$root/boot-modules/sets"
  done
fi
copy_libraries "$root" "$clock" "$probe" "$protocol"
cat >"$root/init" <<'INIT'
#!/bin/busybox sh
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
if [ -f /boot-modules/sets ]; then
  for set in $(cat /boot-modules/sets); do
    for m in $(cat /boot-modules/$set/order); do insmod /boot-modules/$set/$m.ko 2>/dev/null; done
  done
  # The PC's serial ports by their names: the console, then the clock's
  # output, its errors and the probe's, on virtio consoles.
  i=0; while [ ! -e /dev/hvc2 ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
  ln -sf /dev/ttyAMA0 /dev/ttyS0
  ln -sf /dev/hvc0 /dev/ttyS1; ln -sf /dev/hvc1 /dev/ttyS2; ln -sf /dev/hvc2 /dev/ttyS3
fi
mode=$(sed -n 's/.*clockmode=\([a-z]*\).*/\1/p' /proc/cmdline)
# A display that only a DRM driver drives (bochs-display, cirrus on the PC)
# needs it loaded: clockdrm=DRIVER.
drm=$(sed -n 's/.*clockdrm=\([a-z]*\).*/\1/p' /proc/cmdline)
if [ -n "$drm" ]; then
  for m in $(cat /modules/$drm/order); do insmod /modules/$drm/$m.ko; done
fi
case "$mode" in
  fb|console|handover|heal) i=0; while [ ! -e /dev/fb0 ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done ;;
  null) rm -f /dev/fb0; mknod /dev/fb0 c 1 3 ;;
esac
# The probe's port carries the host's answers too: after each marker on the
# console the host takes its screen dump and answers "go", and the guest goes
# on only then, however late a loaded host looks. Held open (and kept from
# the programs started) so that no answer is lost between reads.
case "$mode" in
  console|handover|heal) exec 7<>/dev/ttyS3; stty -echo <&7 ;;
esac
mark() {  # mark STEP: the host's cue for STEP, then its answer (2 minutes at most)
  echo "@$1"
  read -r -t 120 _ <&7 || echo "no answer from the host after @$1"
}
# The clock on tty1, its controlling terminal, as a login would start it;
# in the background and waited for, so that the shell's own word on a
# clock ended by a signal goes to tty1 rather than to the clock's errors.
clock_on_tty1() {
  openvt -c 1 -f -- /bin/sh -c \
    '/clock </dev/tty1 >/dev/ttyS1 2>/dev/ttyS2 & wait $!; echo "clock exit status $?" >/dev/ttyS0' 7<&-
}
if [ "$mode" = handover ]; then
  # The clock on vesafb's fb0, then the bochs DRM driver loaded under it: it
  # removes vesafb's device and registers its own fb0.
  for i in 1 2 3 4 5 6; do echo "text on tty1 before the handover, line $i" >/dev/tty1; done
  clock_on_tty1
  sleep 4; mark vesafb
  for m in $(cat /modules/bochs/order); do insmod /modules/bochs/$m.ko; done
  echo "fb0 is now $(cat /sys/class/graphics/fb0/name)" >/dev/ttyS3
  sleep 6
  pid=$(pidof clock)
  { echo "descriptors:"; ls -l /proc/$pid/fd; echo "mappings:"; grep fb /proc/$pid/maps; } >/dev/ttyS3
  mark drm
  kill -TERM "$pid"; sleep 2; mark ended
  poweroff -f
fi
if [ "$mode" = heal ]; then
  # The clock's screen, then all of its memory overwritten with noise, as
  # another writer might: within nine cycles the picture is whole again.
  /clock >/dev/ttyS1 2>/dev/ttyS2 7<&- &
  sleep 4; mark shown
  dd if=/dev/urandom of=/dev/fb0 bs=65536 2>/dev/null
  mark noise
  sleep 10; mark healed
  kill -TERM $!; sleep 1
  poweroff -f
fi
if [ "$mode" = console ]; then
  # Each marker on the console tells the host to take a screen dump.
  echo "text on tty1 before the clock" >/dev/tty1
  clock_on_tty1
  # The probe looks for 45 s from the fourth, while the countdown runs
  # (the number then changes with the time), whenever the host answers.
  sleep 4
  /fb_probe 45 "$(pidof clock)" >/dev/ttyS3 7<&- &
  probe=$!
  mark shown
  wait $probe
  i=0
  while [ $i -lt 50 ]; do
    echo "console text $i written over the clock XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX" >/dev/tty1
    i=$((i + 1))
  done
  sleep 1; mark text
  for i in 1 2 3 4 5 6 7 8; do echo "text on tty2, line $i" >/dev/tty2; done
  chvt 2; sleep 2; mark away; sleep 4; mark still-away
  chvt 1; sleep 1; mark back
  # The host types Ctrl-C, Ctrl-\\, "a" and Enter on the clock's terminal,
  # then Alt+F2.
  # Waited for until Alt+F2 has come (at most a minute), not for a fixed
  # time: a loaded host may take longer to type and look.
  echo "@keys"
  i=0; while [ "$(cat /sys/class/tty/tty0/active)" != tty2 ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i + 1)); done
  sleep 1
  echo "after the keys: clock $(pidof clock >/dev/null && echo running || echo gone)" >/dev/ttyS3
  echo "after Alt+F2: $(cat /sys/class/tty/tty0/active) shown" >/dev/ttyS3
  chvt 1; sleep 1
  # A stray acquire signal while tty2 is shown: tty2's text must stay.
  chvt 2; sleep 1; kill -USR2 "$(pidof clock)"; sleep 3; mark stray
  chvt 1; sleep 2
  kill -TERM "$(pidof clock)"; sleep 2
  echo "queued on tty1: [$(timeout 2 head -c 64 /dev/tty1)]" >/dev/ttyS3
  mark ended
  # The kernel's answers to the switching protocol, for the stand-in's table.
  openvt -c 3 -s -w -- /bin/sh -c '/vt_protocol 4 </dev/tty3 >/dev/ttyS3 2>&1' 7<&-
  mark protocol
  poweroff -f
fi
echo "clock starting"
/clock >/dev/ttyS1 2>/dev/ttyS2
echo "clock exit status $?"
poweroff -f
INIT
chmod +x "$root/init"
(cd "$root" && find . | cpio -o -H newc --quiet) >"$work/initrd.cpio"

start_qemu() {  # start_qemu DIR MODE DEVICE_ARGS KERNEL_ARGS [CONSOLE_ARGS]
  local dir=$1 machine ports=() console=ttyS0 name
  mkdir -p "$dir"
  # The probe's port is a pipe both ways: what the guest writes is kept in
  # probe.log (probe.out is /dev/null), what the host writes into probe.in
  # the guest reads (answer).
  mkfifo "$dir/probe.in"
  ln -sf /dev/null "$dir/probe.out"
  if [ "$arch" = amd64 ]; then
    machine=(-machine pc)
    for name in stdout stderr; do ports+=(-serial "file:$dir/$name.log"); done
    ports+=(-chardev "pipe,id=probe,path=$dir/probe,logfile=$dir/probe.log" -serial chardev:probe)
  else
    machine=(-machine virt -cpu cortex-a72 -device virtio-keyboard-pci -device virtio-serial-pci)
    for name in stdout stderr; do
      ports+=(-chardev "file,id=$name,path=$dir/$name.log" -device "virtconsole,chardev=$name")
    done
    ports+=(-chardev "pipe,id=probe,path=$dir/probe,logfile=$dir/probe.log" -device virtconsole,chardev=probe)
    console=ttyAMA0
  fi
  # shellcheck disable=SC2086
  "$qemu" "${machine[@]}" -accel tcg -m 256M -smp 1 -nodefaults -no-reboot -display none $3 \
    -kernel "$vmlinuz" -initrd "$work/initrd.cpio" \
    -append "console=$console quiet rdinit=/init panic=-1 $4 ${5:-fbcon=map:9 vt.global_cursor_default=0} consoleblank=0 clockmode=$2" \
    -serial "file:$dir/console.log" "${ports[@]}" \
    -monitor "unix:$dir/mon.sock,server=on,wait=off" </dev/null >"$dir/qemu.log" 2>&1 &
  qemu_pid=$!
}

stop_qemu() {
  monitor "$1/mon.sock" quit 2>/dev/null || true
  for _ in $(seq 20); do kill -0 "$qemu_pid" 2>/dev/null || break; sleep 0.25; done
  kill "$qemu_pid" 2>/dev/null || true
  wait "$qemu_pid" 2>/dev/null || true
  qemu_pid=
}

# The guest waits at each marker for the host's answer (mark in /init), so
# a dump shows the step it was asked for however late the host comes.
# The steps' helpers use the calling case's dir and name.
dump() { rm -f "$dir/$1.ppm"; monitor "$dir/mon.sock" "screendump $dir/$1.ppm"; }
clock_shown() { clock_in_dump "$dir" "$name" "$1"; }
console_shown() {  # console_shown STEP: text in the console's grey, nothing of the clock
  local seen size
  dump "$1"
  seen=$(colours "$dir/$1.ppm")
  size=$(dump_size "$dir/$1.ppm")
  echo "$name, $1: $seen"
  [ -n "${CLOCK_QEMU_SCREENS:-}" ] && ppm_to_png "$dir/$1.ppm" "$CLOCK_QEMU_SCREENS/clock-$name-$1.png" "${size%x*}" "${size#*x}"
  case "$seen" in
    "orange=0 grey="[1-9][0-9][0-9]*) ;;
    *) fail "$name, $1: expected the console's text and no clock, saw $seen" ;;
  esac
}
step() {
  wait_for "$dir/console.log" "^@$1" "$((boot_wait + 60))" && return 0
  fail "$name: no step $1; the console's last lines:"
  tr -d '\r' <"$dir/console.log" | tail -n 8
  return 1
}
answer() { printf 'go\n' 1<>"$dir/probe.in"; }  # read-write: never waits for a reader
at() {  # at STEP CHECK...: when the guest is at STEP, CHECK, then let it go on
  step "$1" || return 1
  shift
  "$@" || true
  answer
}
# The end of a case with steps: the clock wrote no errors, every step was answered.
end_stepped_case() {
  grep -q . "$dir/stderr.log" && fail "$name: the clock wrote errors: $(tr -d '\r' <"$dir/stderr.log")"
  grep -q "no answer from the host" "$dir/console.log" && fail "$name: $(grep -m1 "no answer from the host" "$dir/console.log" | tr -d '\r')"
  stop_qemu "$dir"
}

# With screen=WIDTHxHEIGHT (800x600 unless set) the screen is that large;
# with drm=DRIVER that DRM driver is loaded at boot.
screen_case() {  # screen_case NAME DEVICE_ARGS [VGA_MODE [MATCH_OPTION [DUMPS]]]
  local dir=$work/$1 shown= dumps=${5:-1} good=0 tries=5 size=${screen:-800x600}
  echo "== $1"
  start_qemu "$dir" fb "$2" "vga=${3:-0x343}${drm:+ clockdrm=$drm}"
  if ! wait_for "$dir/console.log" "clock starting" "$boot_wait"; then
    fail "$1: the clock did not start"; cat "$dir/console.log" "$dir/qemu.log"; stop_qemu "$dir"; return
  fi
  sleep 3
  # The dump is not synchronised with the drawing: a torn frame gets another
  # try. Where several dumps are asked for, each gets one more try only.
  [ "$dumps" -gt 1 ] && tries=2
  for dump in $(seq "$dumps"); do
    shown=
    for try in $(seq "$tries"); do
      rm -f "$dir/screen.ppm"
      monitor "$dir/mon.sock" "screendump $dir/screen.ppm"
      # shellcheck disable=SC2086
      if [ -s "$dir/screen.ppm" ] && shown=$("$matches" "$dir/screen.ppm" "$(date +%s)" "${size%x*}" "${size#*x}" ${4:-}); then
        break
      fi
      echo "dump $dump, try $try: $shown"
      shown=
      sleep 0.4
    done
    [ -n "$shown" ] || break
    good=$((good + 1))
    echo "$1, dump $dump: $shown"
    sleep 0.7
  done
  if [ "$good" -eq "$dumps" ]; then
    [ -n "${CLOCK_QEMU_SCREENS:-}" ] && ppm_to_png "$dir/screen.ppm" "$CLOCK_QEMU_SCREENS/clock-$1.png" "${size%x*}" "${size#*x}"
  else
    fail "$1: the screen did not match the clock's picture"
    cp "$dir/screen.ppm" "${TMPDIR:-/tmp}/clock-qemu-$1.ppm" 2>/dev/null && echo "kept ${TMPDIR:-/tmp}/clock-qemu-$1.ppm"
  fi
  grep -q . "$dir/stderr.log" && fail "$1: the clock wrote errors: $(tr -d '\r' <"$dir/stderr.log")"
  stop_qemu "$dir"
}

protocol_as_table() {
  tr -d '\r' <"$dir/probe.log" | sed -n '/^release in automatic mode:/,/^acknowledge again:/p' >"$dir/protocol"
  if diff "$dir/protocol" "$expected_protocol"; then
    echo "$name, protocol: the kernel answers as the stand-in's table, $(grep -c . "$dir/protocol") cases"
  else
    fail "$name: the kernel's switching protocol differs from the stand-in's table (< kernel, > table)"
  fi
}

console_case() {  # the clock on tty1 with the text console on the framebuffer
  local dir=$work/console name=console
  echo "== $name"
  start_qemu "$dir" console "$1" "vga=0x343" "vt.global_cursor_default=1"
  if at shown clock_shown shown; then
    at text clock_shown text
    at away console_shown away
    at still-away console_shown still-away
    at back clock_shown back
    if step keys; then
      for key in ctrl-c ctrl-backslash a ret; do monitor "$dir/mon.sock" "sendkey $key"; sleep 0.3; done
      sleep 1; clock_shown keys
      monitor "$dir/mon.sock" "sendkey alt-f2"
    fi
    at stray console_shown stray
    at ended console_shown ended
    wait_for "$dir/console.log" "clock exit status" 10
    local status
    status=$(tr -d '\r' <"$dir/console.log" | sed -n 's/^clock exit status //p')
    [ "$status" = 143 ] || fail "$name: exit status '$status', expected 143 (SIGTERM)"
    sleep 3
    tr -d '\r' <"$dir/probe.log"
    grep -q "fb_probe: ok" "$dir/probe.log" || fail "$name: the probe saw a second twice or too few changes"
    grep -q "after the keys: clock running" "$dir/probe.log" || fail "$name: a key typed on its terminal ended the clock"
    grep -q "after Alt+F2: tty2 shown" "$dir/probe.log" || fail "$name: Alt+F2 did not switch away from the clock"
    grep -q "queued on tty1: \[\]" "$dir/probe.log" || fail "$name: keys typed on the clock were left queued"
    at protocol protocol_as_table
  else
    cat "$dir/console.log"
  fi
  end_stepped_case
}

handover_case() {  # the device replaced under the running clock
  local dir=$work/handover name=handover
  echo "== $name"
  start_qemu "$dir" handover "-vga std" "vga=0x343" "vt.global_cursor_default=0"
  on_new_device() {
    tr -d '\r' <"$dir/probe.log"
    grep -q "fb0 is now bochs" "$dir/probe.log" || fail "$name: the bochs driver did not take fb0"
    grep -q "(deleted)" "$dir/probe.log" && fail "$name: the clock holds the removed device"
    grep -q "/dev/fb0" "$dir/probe.log" || fail "$name: the clock holds no framebuffer"
    clock_shown drm
    [ "$(dump_size "$dir/drm.ppm")" != 800x600 ] || fail "$name: the new device kept vesafb's size"
  }
  if at vesafb clock_shown vesafb; then
    at drm on_new_device
    at ended console_shown ended
    wait_for "$dir/console.log" "clock exit status" 10
    local status
    status=$(tr -d '\r' <"$dir/console.log" | sed -n 's/^clock exit status //p')
    [ "$status" = 143 ] || fail "$name: exit status '$status', expected 143 (SIGTERM)"
  else
    cat "$dir/console.log"
  fi
  end_stepped_case
}

# The clock's picture, then noise written over all of the device's memory,
# then the picture whole again within nine cycles (the dumps compared with
# the option MATCH_OPTION).
heal_case() {  # heal_case NAME DEVICE_ARGS KERNEL_ARGS MATCH_OPTION
  local dir=$work/$1 name=$1 match=$4
  echo "== $name"
  start_qemu "$dir" heal "$2" "$3"
  if at shown clock_shown shown; then
    at noise noise_shown
    at healed clock_shown healed
  fi
  end_stepped_case
}
noise_shown() {
  dump noise
  # shellcheck disable=SC2086
  ! "$matches" "$dir/noise.ppm" "$(date +%s)" $(dump_size "$dir/noise.ppm" | tr x ' ') $match >/dev/null ||
    fail "$name: the noise did not show, so its healing proves nothing"
}

failure_case() {  # failure_case NAME MODE STATUS MESSAGE
  local dir=$work/$1
  echo "== $1"
  start_qemu "$dir" "$2" "-vga none" ""
  if ! wait_for "$dir/console.log" "clock exit status" "$boot_wait"; then
    fail "$1: the clock did not exit"; cat "$dir/console.log"; stop_qemu "$dir"; return
  fi
  local status message
  status=$(tr -d '\r' <"$dir/console.log" | sed -n 's/^clock exit status //p')
  message=$(tr -d '\r' <"$dir/stderr.log")
  [ "$status" = "$3" ] || fail "$1: exit status $status, expected $3"
  [ "$message" = "$4" ] || fail "$1: printed '$message', expected '$4'"
  echo "$1: status $status, '$message'"
  stop_qemu "$dir"
}

if [ "$arch" = amd64 ]; then
  screen_case vesafb "-vga std"
  screen_case ramfb "-vga none -device ramfb"
  # 16 bits per pixel: every pixel converted, and eight dumps in a row must
  # each show a whole frame, none a conversion caught halfway.
  screen_case vesafb-rgb565 "-vga std" 0x314 rgb565 8
  # The cirrus DRM driver sets up 16 bits by itself, in a shadow buffer
  # whose changes it copies to the card later (vesafb's are written to
  # video memory straight).
  heal_case cirrus-rgb565 "-vga cirrus" "clockdrm=cirrus" rgb565
  # A 4K screen: the bochs DRM driver's framebuffer at 3840 x 2160, 32 MiB
  # of it; the dump must still equal the whole picture. No option ROM: with
  # one, the PC's firmware never reaches the kernel at this size.
  screen=3840x2160 drm=bochs screen_case bochs-4k "-vga none -device bochs-display,xres=3840,yres=2160,vgamem=64M,romfile="
  cases=9
else
  screen_case bochs-display "-device bochs-display,xres=800,yres=600"
  screen_case virtio-gpu "-device virtio-gpu-pci,xres=800,yres=600"
  cases=5
fi
failure_case no-framebuffer none 1 "Error: cannot open framebuffer device: No such file or directory"
failure_case not-a-framebuffer null 2 "Error reading variable information: Inappropriate ioctl for device"
if [ "$arch" = amd64 ]; then
  console_case "-vga std"
  handover_case
else
  console_case "-device bochs-display,xres=800,yres=600"
fi

if [ "$failures" -eq 0 ]; then
  echo "qemu ($arch): $cases passed, 0 failed"
else
  echo "qemu: $failures failed checks"
  exit 1
fi
