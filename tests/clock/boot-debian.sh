#!/usr/bin/env bash
# The clock's service on real Debian 12 systems booted with systemd under
# qemu: two images (debootstrap, systemd, udev, the Debian kernel and its
# initramfs, the project's package installed with apt and its service
# enabled), one without D-Bus and one with D-Bus and logind. Each is booted
# three times; every boot must bring the clock to the screen (from a screen
# dump) as a dynamic user in group video, its terminal in graphics mode. The
# first boot of each also switches to tty1 and back, stops and starts the
# service, and kills the clock with SIGSEGV. Last, the image without D-Bus is
# booted without its framebuffer driver: the service gives up and tty1 stays
# on the screen throughout.
# A scenario service inside the image plays each boot's steps and marks them
# on a serial port; the host takes screen dumps at the marks.
# Needs root, debootstrap, qemu-system-x86 and mkfs.ext4.
# Usage: tests/clock/boot-debian.sh [BUILD_DIR]
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "${1:-$src/build/release}")
matches=$build/tests/screen_matches
vt_state=$build/tests/vt_state
[ "$(id -u)" -eq 0 ] || { echo "boot-debian: needs root" >&2; exit 1; }
for tool in debootstrap qemu-system-x86_64 mkfs.ext4 python3 "$matches" "$vt_state"; do
  command -v "$tool" >/dev/null || { echo "boot-debian: missing $tool" >&2; exit 1; }
done

work=$(mktemp -d /var/tmp/clock-boot.XXXXXX)
qemu_pid=
. "$src/tests/debian-lib.sh"
cleanup() {
  [ -n "$qemu_pid" ] && kill "$qemu_pid" 2>/dev/null || true
  remove_work "$work" boot-debian
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

echo "== the package"
DEB_BUILD_OPTIONS=nocheck "$src/tools/build-deb" > "$work/build-deb.log" 2>&1 || { tail -30 "$work/build-deb.log"; exit 1; }
deb=$(ls "$src"/build/deb/cube-and-clock_*_amd64.deb)

mirror=$(machine_mirror)
cache=$src/build/boot-debian-cache  # the downloaded .debs, kept between runs
mkdir -p "$cache"

# The steps each boot plays, chosen by clockscenario= on the kernel command line.
cat > "$work/clock-scenario" <<'SCENARIO'
#!/bin/sh
mark() { echo "$*" > /dev/ttyS1; }
uptime_s() { cut -d' ' -f1 /proc/uptime; }
scenario=$(sed -n 's/.*clockscenario=\([a-z]*\).*/\1/p' /proc/cmdline)
mark "@scenario $scenario"
clock_up() {  # waits for the clock on the screen: its terminal shown, the process there
  i=0
  while [ $i -lt 1200 ]; do
    if [ "$(vt_state active)" = 8 ] && pid=$(pidof clock); then return 0; fi
    sleep 0.1; i=$((i + 1))
  done
  return 1
}
if [ "$scenario" = nofb ]; then
  # tty1 must stay shown while the service waits for a framebuffer and gives up.
  mark "@nofb-start $(uptime_s)"
  i=0
  while [ $i -lt 150 ]; do
    mark "second $i active $(vt_state active) clock $(systemctl is-active clock.service)"
    [ $i = 20 ] || [ $i = 100 ] && mark "@nofb-$i"
    sleep 1; i=$((i + 1))
  done
  mark "result $(systemctl show -P ActiveState clock.service) jobs $(systemctl list-jobs --no-legend | grep -c clock)"
  journalctl -b -o cat --no-pager | grep -e clock.service -e dev-fb0 | sed 's/^/journal: /' > /dev/ttyS1
  mark "@done"
  exit 0
fi
if ! clock_up; then
  mark "no clock: $(vt_state active) $(systemctl status --no-pager clock.service 2>&1 | head -20 | tr '\n' '|')"
  mark "@done"; exit 0
fi
mark "clock up at $(uptime_s) s"
mark "user $(stat -c %u /proc/$pid) $(grep '^Groups' /proc/$pid/status) video $(getent group video | cut -d: -f3)"
mark "mode $(vt_state mode 8)"
sleep 3; mark "@shown"; sleep 3
if [ "$scenario" = full ]; then
  vt_state activate 1; sleep 2; mark "active $(vt_state active)"; mark "@tty1"; sleep 3
  vt_state activate 8; sleep 1; mark "@back"; sleep 3
  systemctl stop clock.service; sleep 2
  mark "stopped: active $(vt_state active) mode $(vt_state mode 8) state $(systemctl is-active clock.service)"
  mark "@stopped"; sleep 3
  systemctl start clock.service; clock_up; sleep 3; mark "@started"; sleep 3
  old=$(pidof clock); kill -SEGV "$old"
  i=0
  while [ $i -lt 150 ]; do
    new=$(pidof clock) && [ "$new" != "$old" ] && [ "$(vt_state active)" = 8 ] && break
    sleep 0.1; i=$((i + 1))
  done
  mark "restarted after $i tenths: $old -> ${new:-none}"
  sleep 3; mark "@restarted"; sleep 3
  journalctl -b -u clock.service -o cat --no-pager | sed 's/^/journal: /' > /dev/ttyS1
fi
mark "@done"
SCENARIO
cat > "$work/clock-scenario.service" <<'UNIT'
[Unit]
Description=The boot test's steps

[Service]
Type=simple
ExecStart=/usr/local/sbin/clock-scenario

[Install]
WantedBy=multi-user.target
UNIT

make_image() {  # make_image NAME EXTRA_PACKAGES
  local name=$1 root=$work/$1/root started=$SECONDS
  echo "== image $name"
  mkdir -p "$work/$name"
  unshare --mount --propagation private -- debootstrap --variant=minbase \
    --include="systemd-sysv,udev,linux-image-amd64,$2" --cache-dir="$cache" bookworm "$root" "$mirror" \
    > "$work/$name/debootstrap.log" 2>&1 || { tail -20 "$work/$name/debootstrap.log"; return 1; }
  use_machine_apt "$root"
  cp "$deb" "$root/tmp/"
  install -m 755 "$work/clock-scenario" "$root/usr/local/sbin/clock-scenario"
  install -m 755 "$vt_state" "$root/usr/local/bin/vt_state"
  install -m 644 "$work/clock-scenario.service" "$root/etc/systemd/system/clock-scenario.service"
  unshare --mount --propagation private -- bash -euc '
    mount -t proc proc "$1/proc"
    chroot "$1" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "/tmp/$2"
    chroot "$1" systemctl enable clock.service clock-scenario.service' enable "$root" "$(basename "$deb")" \
    > "$work/$name/install.log" 2>&1 || { tail -30 "$work/$name/install.log"; return 1; }
  echo "$name" > "$root/etc/hostname"
  echo "/dev/vda / ext4 defaults 0 1" > "$root/etc/fstab"
  chroot "$root" passwd -d root > /dev/null
  cp -L "$root/vmlinuz" "$work/$name/vmlinuz"
  cp -L "$root/initrd.img" "$work/$name/initrd.img"
  rm -f "$root/tmp/"*.deb
  mkfs.ext4 -q -F -L root -d "$root" "$work/$name/disk.img" 3G
  rm -rf --one-file-system "$root"
  echo "image $name in $((SECONDS - started)) s"
}

. "$src/tests/clock/qemu-lib.sh"

stop_guest() {  # stop_guest DIR
  monitor "$1/mon.sock" quit 2>/dev/null || true
  for _ in $(seq 40); do kill -0 "$qemu_pid" 2>/dev/null || break; sleep 0.25; done
  kill "$qemu_pid" 2>/dev/null || true
  wait "$qemu_pid" 2>/dev/null || true
  qemu_pid=
}

boot() {  # boot IMAGE SCENARIO [KERNEL_ARGS] [RETRY]: runs the image until the scenario is done
  local image=$1 scenario=$2 dir=$work/$1/boot-$2-$RANDOM
  mkdir -p "$dir"
  echo "== $image: boot, $scenario ${3:-}"
  # One emulated core: two under TCG have stalled the guest kernel (an RCU
  # stall long before any unit of the project ran).
  qemu-system-x86_64 -machine pc -accel tcg -m 1G -smp 1 -nodefaults -no-reboot -display none \
    -device VGA,xres=800,yres=600 -drive "file=$work/$image/disk.img,if=virtio,format=raw" \
    -kernel "$work/$image/vmlinuz" -initrd "$work/$image/initrd.img" \
    -append "root=/dev/vda rw console=ttyS0 video=800x600 consoleblank=0 clockscenario=$scenario ${3:-}" \
    -serial "file:$dir/console.log" -serial "file:$dir/marks.log" \
    -monitor "unix:$dir/mon.sock,server=on,wait=off" </dev/null > "$dir/qemu.log" 2>&1 &
  qemu_pid=$!
  local started=$SECONDS
  # The guest must reach its scenario service; if the emulated system never
  # does, nothing of the clock was tried: boot once more, and say so.
  if ! wait_for "$dir/marks.log" "^@scenario" 240; then
    stop_guest "$dir"
    if [ -z "${4:-}" ]; then
      echo "## $image: the guest never reached multi-user (emulator stall?): booting again"
      tr -d '\r' <"$dir/console.log" | grep -m3 -E "stall|lockup|Kernel panic" || true
      boot "$image" "$scenario" "${3:-}" retry
    else
      fail "$image/$scenario: the guest never reached multi-user, twice"
    fi
    return
  fi
  dump() { rm -f "$dir/$1.ppm"; monitor "$dir/mon.sock" "screendump $dir/$1.ppm"; }
  clock_shown() { clock_in_dump "$dir" "$image-$scenario" "$1"; }
  text_shown() {  # text, and nothing of the clock
    dump "$1"
    local seen
    seen=$(colours "$dir/$1.ppm")
    echo "$image, $1: $seen"
    case "$seen" in
      "orange=0 grey="*" lit="[1-9][0-9][0-9]*) ;;
      *) fail "$image/$scenario, $1: expected a terminal's text and no clock, saw $seen" ;;
    esac
  }
  mark() { wait_for "$dir/marks.log" "^@$1" 300 || { fail "$image/$scenario: no mark $1"; return 1; }; }
  if [ "$scenario" = nofb ]; then
    mark nofb-20 && text_shown nofb-20
    mark nofb-100 && text_shown nofb-100
  else
    if mark shown; then
      clock_shown shown
      if [ "$scenario" = full ]; then
        mark tty1 && text_shown tty1
        mark back && clock_shown back
        mark stopped && text_shown stopped
        mark started && clock_shown started
        mark restarted && clock_shown restarted
      fi
    fi
  fi
  mark done || true
  tr -d '\r' < "$dir/marks.log" | grep -v '^@' | sed "s/^/  $image: /"
  check_marks "$image" "$scenario" "$dir/marks.log"
  stop_guest "$dir"
  echo "$image/$scenario: $((SECONDS - started)) s"
}

check_marks() {  # what the guest saw
  local image=$1 scenario=$2 marks
  marks=$(tr -d '\r' < "$3")
  if [ "$scenario" = nofb ]; then
    grep -Eq "^second [0-9]+ active ([^1]|1[0-9])" <<<"$marks" && fail "$image/nofb: the screen left tty1"
    [ "$(grep -c "^second [0-9]* active 1 " <<<"$marks")" = 150 ] || fail "$image/nofb: tty1 not seen every second"
    grep -q "clock active" <<<"$marks" && fail "$image/nofb: the clock ran without a framebuffer"
    grep -q "^result inactive jobs 0" <<<"$marks" || fail "$image/nofb: the service did not give up"
    grep -q "^journal: Dependency failed for .*clock" <<<"$marks" || fail "$image/nofb: no word in the journal"
    return 0
  fi
  local up
  up=$(sed -n 's/^clock up at \([0-9]*\).*/\1/p' <<<"$marks")
  [ -n "$up" ] && [ "$up" -lt 120 ] || fail "$image/$scenario: the clock was not up within 120 s of boot"
  local uid
  uid=$(sed -n 's/^user \([0-9]*\) .*/\1/p' <<<"$marks")
  [ -n "$uid" ] && [ "$uid" -ge 61184 ] && [ "$uid" -le 65519 ] || fail "$image/$scenario: not a dynamic user ($uid)"
  grep -Eq "^user [0-9]+ Groups:.*\b44\b.* video 44$" <<<"$marks" || fail "$image/$scenario: not in group video"
  grep -q "^mode graphics" <<<"$marks" || fail "$image/$scenario: tty8 not in graphics mode"
  if [ "$scenario" = full ]; then
    grep -q "^active 1" <<<"$marks" || fail "$image: the switch to tty1 did not happen"
    grep -q "^stopped: active 1 mode text state inactive" <<<"$marks" ||
      fail "$image: stopping did not give tty8 back and show tty1"
    grep -Eq "^restarted after [0-9]+ tenths: [0-9]+ -> [0-9]+" <<<"$marks" || fail "$image: not restarted after SIGSEGV"
    grep -q "status=11/SEGV" <<<"$marks" || fail "$image: the journal does not show the crash"
    [ "$(grep -c "^journal: Started clock.service" <<<"$marks")" -ge 3 ] || fail "$image: the journal shows fewer than 3 starts"
  fi
}

make_image minimal "" || exit 1
make_image logind "dbus,libpam-systemd" || exit 1
for image in minimal logind; do
  boot "$image" full
  boot "$image" up
  boot "$image" up
done
boot minimal nofb "modprobe.blacklist=bochs"

if [ "$failures" -eq 0 ]; then
  echo "boot-debian: 7 passed, 0 failed"
else
  echo "boot-debian: $failures failed checks"
  exit 1
fi
