#!/usr/bin/env bash
# The clock's service on real Debian systems of RELEASE (a code name, whatever
# release this machine runs) booted with systemd under qemu. The package is
# built inside a fresh system of that release. Two images (debootstrap,
# systemd, udev, the release's kernel and initramfs, the package installed
# with apt and its service enabled), one without D-Bus and one with D-Bus and
# logind, and a third with the package of the changelog's entry before this
# one, built from the commit that made it, whose one boot ("life") upgrades
# it to this tree's with the clock running, moves the clock to tty9, starts
# a login prompt there by hand five times, upgrades the moved clock, removes
# the package and purges it. Every boot must bring the clock to the screen (from a screen dump)
# as the service's dynamic user in group video, its terminal in graphics
# mode. The first boot of each also switches to tty1 and back, stops and
# starts the service, and kills the clock with SIGSEGV; the plain boots
# ("up") are repeated as the machine's cores allow. The image without D-Bus
# is also booted without its framebuffer driver ("late"): nothing starts and
# tty1 stays on the screen past systemd's wait for a device; then the driver
# is loaded and the enabled clock comes up; then, disabled, it stays away
# when the device comes back. With --uefi, that image is also booted by UEFI
# firmware (OVMF): the firmware's framebuffer is /dev/fb0 first, the clock
# runs on it, and the graphics driver loaded under it takes the screen over:
# the same clock follows the new device.
# A scenario service inside the image plays each boot's steps and marks them
# on a serial port; the host takes screen dumps at the marks. What a boot
# changes on the disk for the next (the unit enabled again, the time zone
# set back) is synced before its last mark, after which the guest is
# stopped at once.
# Needs root, debootstrap, qemu-system-x86 and mkfs.ext4 (and ovmf for --uefi).
# Usage: tests/clock/boot-debian.sh [--uefi] BUILD_DIR RELEASE
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
usage="usage: boot-debian.sh [--uefi] BUILD_DIR RELEASE"
uefi=
if [ "${1:-}" = --uefi ]; then uefi=1; shift; fi
build=$(realpath "${1:?$usage}")
release=${2:?$usage}
matches=$build/tests/screen_matches
vt_state=$build/tests/vt_state
panel_lines=$build/tests/panel_lines
[ "$(id -u)" -eq 0 ] || { echo "boot-debian: needs root" >&2; exit 1; }
for tool in debootstrap qemu-system-x86_64 mkfs.ext4 python3 "$matches" "$vt_state" "$panel_lines"; do
  command -v "$tool" >/dev/null || { echo "boot-debian: missing $tool" >&2; exit 1; }
done
if [ -n "$uefi" ]; then
  # The firmware in one file, wherever this machine's ovmf package keeps it.
  ovmf=$(dpkg -L ovmf 2>/dev/null | grep -m1 '/OVMF\.fd$' || true)
  [ -n "$ovmf" ] && [ -f "$ovmf" ] || { echo "boot-debian: no OVMF.fd (apt-get install ovmf)" >&2; exit 1; }
fi
# The plain boots once each on a small machine, twice where cores allow.
repeats=1
[ "${CI_JOBS:-$(nproc)}" -lt 8 ] || repeats=2

work=$(mktemp -d "/var/tmp/clock-boot-$release.XXXXXX")
qemu_pid=
. "$src/tests/debian-lib.sh"
cleanup() {
  [ -n "$qemu_pid" ] && kill "$qemu_pid" 2>/dev/null || true
  remove_work "$work" boot-debian
}
trap cleanup EXIT
failures=0
boots=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mirror=$(machine_mirror)
cache=$src/build/boot-debian-cache/$release  # the downloaded .debs, kept between runs
mkdir -p "$cache"

echo "== the package, built in a fresh $release system"
started=$SECONDS
root=$work/build-root
make_system "$work/build-debootstrap.log" "$release" "$root" "$mirror" --variant=minbase --cache-dir="$cache" || exit 1
use_release_apt "$root" "$release"
copy_tree /root root
in_root root 'DEB_BUILD_OPTIONS=nocheck tools/build-deb' > "$work/build-deb.log" 2>&1 ||
  { tail -30 "$work/build-deb.log"; exit 1; }
deb=$(ls "$root"/root/cube-and-clock/build/deb/cube-and-clock_*_amd64.deb)
cp "$deb" "$work/"
deb=$work/$(basename "$deb")
echo "$(basename "$deb") in $((SECONDS - started)) s"
# The package of the changelog's entry before this one, from the commit that
# made that entry, which a kiosk upgrades from: apt must take this tree's as
# newer.
started=$SECONDS
previous=$(dpkg-parsechangelog -l "$src/debian/changelog" --offset 1 --count 1 -S Version)
version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
dpkg --compare-versions "$version" gt "$previous" ||
  { echo "FAIL: this tree's version $version is not newer than the entry before it, $previous: an upgrade nobody gets"; exit 1; }
commit=$(git -C "$src" log --format=%H -S"cube-and-clock ($previous)" -- debian/changelog | tail -n 1)
[ -n "$commit" ] || { echo "boot-debian: no commit made the changelog entry $previous (a shallow clone?)" >&2; exit 1; }
mkdir "$root/root/previous"
git -C "$src" archive "$commit" | tar -C "$root/root/previous" -xf -
in_root root 'cd /root/previous && DEB_BUILD_OPTIONS=nocheck tools/build-deb' > "$work/build-previous.log" 2>&1 ||
  { tail -30 "$work/build-previous.log"; exit 1; }
previous_deb=$(ls "$root"/root/previous/build/deb/cube-and-clock_"$previous"_amd64.deb)
cp "$previous_deb" "$work/"
previous_deb=$work/$(basename "$previous_deb")
# And this tree's package as a version after it, for an upgrade by version
# of a moved clock.
later_version "$deb" "$work/newer.deb"
rm -rf --one-file-system "$root"
echo "$(basename "$previous_deb") (from ${commit:0:12}) in $((SECONDS - started)) s"

# The steps each boot plays, chosen by clockscenario= on the kernel command line.
cat > "$work/clock-scenario" <<'SCENARIO'
#!/bin/sh
mark() { echo "$*" > /dev/ttyS1; }
uptime_s() { cut -d' ' -f1 /proc/uptime; }
# This boot's journal lines of the clock, its device and the prompt on tty8.
journal_marks() {
  journalctl -b -o cat --no-pager | grep -e clock.service -e dev-fb0 -e getty@tty8 | sed 's/^/journal: /' > /dev/ttyS1
}
scenario=$(sed -n 's/.*clockscenario=\([a-z]*\).*/\1/p' /proc/cmdline)
mark "@scenario $scenario"
clock_up() {  # clock_up [TTY]: waits for the clock on the screen: its terminal shown, the process there
  i=0
  while [ $i -lt 1200 ]; do
    if [ "$(vt_state active)" = "${1:-8}" ] && pid=$(pidof clock); then return 0; fi
    sleep 0.1; i=$((i + 1))
  done
  return 1
}
graphics_pci() {  # the PCI device of the graphics card
  for d in /sys/bus/pci/devices/*; do
    case "$(cat "$d/class")" in 0x0300*) echo "$d"; return 0 ;; esac
  done
  return 1
}
if [ "$scenario" = late ]; then
  # No framebuffer for longer than systemd waits for a device: tty1 stays
  # shown, and nothing is started, waiting or failed.
  mark "@late-start $(uptime_s)"
  i=0
  while [ $i -lt 100 ]; do
    mark "second $i active $(vt_state active) clock $(systemctl is-active clock.service)"
    [ $i = 20 ] || [ $i = 95 ] && mark "@nofb-$i"
    sleep 1; i=$((i + 1))
  done
  mark "before the device: $(systemctl show -P ActiveState clock.service) jobs $(systemctl list-jobs --no-legend | grep -c clock)"
  # The driver, loaded late, while a login prompt enabled on tty8 by mistake
  # has a start job queued (held back by a unit it waits for, as at boot):
  # the enabled clock comes up on its device all the same, and the prompt
  # is stopped, not failed.
  printf '[Service]\nType=oneshot\nExecStart=/bin/sleep 6\n' > /run/systemd/system/clock-test-hold.service
  mkdir -p /run/systemd/system/getty@tty8.service.d
  printf '[Unit]\nWants=clock-test-hold.service\nAfter=clock-test-hold.service\n' > /run/systemd/system/getty@tty8.service.d/hold.conf
  systemctl daemon-reload
  systemctl start --no-block getty@tty8.service
  sleep 1
  mark "getty8 starting: $(systemctl show -P ActiveState getty@tty8.service) jobs $(systemctl list-jobs --no-legend | grep -c getty@tty8)"
  modprobe bochs
  if clock_up; then mark "late device: clock up"; else mark "late device: no clock"; fi
  mark "late getty8: $(systemctl show -P ActiveState getty@tty8.service) $(systemctl show -P Result getty@tty8.service)"
  rm -r /run/systemd/system/getty@tty8.service.d /run/systemd/system/clock-test-hold.service; systemctl daemon-reload
  # Starting the prompt by hand stops the clock cleanly; starting the clock
  # stops the prompt.
  systemctl start getty@tty8.service; sleep 2
  mark "getty8 started: getty $(systemctl is-active getty@tty8.service) clock $(systemctl show -P ActiveState clock.service) $(systemctl show -P Result clock.service) active $(vt_state active)"
  systemctl start clock.service
  if clock_up; then mark "clock started: clock up"; else mark "clock started: no clock"; fi
  mark "clock started: getty8 $(systemctl show -P ActiveState getty@tty8.service) $(systemctl show -P Result getty@tty8.service)"
  sleep 3; mark "@late-up"; sleep 2
  # The device gone for longer than the clock waits for it (10 s): the
  # clock ends with status 1, and the service brings it back with the device.
  old=$(pidof clock)
  echo 1 > "$(graphics_pci)/remove"; sleep 16
  mark "gone: fb0 $([ -e /dev/fb0 ] && echo present || echo absent) clock $(pidof clock || echo none)"
  # A login prompt started on tty8 meanwhile is running when the device
  # comes back: stopped cleanly, before the clock takes the terminal.
  systemctl start getty@tty8.service
  echo 1 > /sys/bus/pci/rescan
  if clock_up; then mark "device back: clock $old -> $(pidof clock)"; else mark "device back: no clock"; fi
  mark "device back: getty8 $(systemctl show -P ActiveState getty@tty8.service) $(systemctl show -P Result getty@tty8.service)"
  sleep 3; mark "@back-up"; sleep 2
  # Disabled, the clock stays away when a device comes again.
  systemctl disable --now clock.service
  echo 1 > "$(graphics_pci)/remove"; sleep 2
  mark "device removed: fb0 $([ -e /dev/fb0 ] && echo present || echo absent)"
  echo 1 > /sys/bus/pci/rescan
  i=0; while [ ! -e /dev/fb0 ] && [ $i -lt 200 ]; do sleep 0.1; i=$((i + 1)); done
  sleep 8
  mark "disabled, device back: fb0 $([ -e /dev/fb0 ] && echo present || echo absent) clock $(systemctl is-active clock.service) active $(vt_state active)"
  mark "@disabled"
  journal_marks
  systemctl enable clock.service  # the image as it was, for the boots after this one
  sync; mark "@done"
  exit 0
fi
if [ "$scenario" = life ]; then
  # The package's whole life on a kiosk: the previous version's clock up,
  # an upgrade by version, the README's move, prompts started by hand on
  # the moved clock's terminal, an upgrade of the moved clock, remove, purge.
  clock_pid() { pidof clock || echo none; }
  exe_of() { readlink "/proc/$1/exe" 2>/dev/null || echo none; }
  apt_get() {  # apt_get ARGS...: apt-get, its failure marked
    DEBIAN_FRONTEND=noninteractive apt-get -y -q "$@" > /tmp/apt.log 2>&1 || mark "apt-get $* failed: $(tail -3 /tmp/apt.log | tr '\n' '|')"
  }
  if clock_up; then mark "previous: clock up $(dpkg-query -W -f '${Version}' cube-and-clock)"; else mark "previous: no clock"; fi
  sleep 2; mark "@previous"; sleep 2
  old=$(clock_pid)
  apt_get install /root/this.deb
  clock_up; sleep 2
  new=$(clock_pid)
  mark "upgraded to $(dpkg-query -W -f '${Version}' cube-and-clock): clock $old -> $new exe $(exe_of "$new")"
  mark "@upgraded"; sleep 2
  systemctl disable --now clock && systemctl enable --now clock@tty9
  if clock_up 9; then mark "moved: clock up on 9"; else mark "moved: no clock"; fi
  mark "guard9: $(systemctl show -P Conflicts getty@tty9.service | tr ' ' '\n' | grep clock | tr '\n' ' ')"
  try=1  # not i, which clock_up counts with
  while [ $try -le 5 ]; do
    systemctl start getty@tty9.service; sleep 2
    mark "prompt $try: getty $(systemctl is-active getty@tty9.service) restarts $(systemctl show -P NRestarts getty@tty9.service) clock $(systemctl show -P ActiveState clock@tty9.service) $(systemctl show -P Result clock@tty9.service)"
    # Six starts in less than a minute: more than the unit's limit against
    # a crash loop (5 in 60 s) lets through, so its count starts again.
    systemctl reset-failed clock@tty9.service
    systemctl start clock@tty9.service
    if clock_up 9; then up=up; else up=down; fi
    mark "clock $try: $up getty $(systemctl show -P ActiveState getty@tty9.service) $(systemctl show -P Result getty@tty9.service)"
    try=$((try + 1))
  done
  sleep 2; mark "@moved"; sleep 2
  old=$(clock_pid)
  apt_get install /root/newer.deb
  clock_up 9; sleep 2
  new=$(clock_pid)
  mark "upgraded moved to $(dpkg-query -W -f '${Version}' cube-and-clock): clock $old -> $new exe $(exe_of "$new") tty8 $(systemctl is-active clock.service)"
  mark "@upgraded-moved"; sleep 2
  apt_get remove cube-and-clock
  sleep 2
  mark "removed: clock $(clock_pid) mode9 $(vt_state mode 9) guard9 $(ls /run/systemd/generator/getty@tty9.service.d 2>/dev/null | tr '\n' ' ')"
  mark "@removed"; sleep 2
  apt_get purge cube-and-clock
  mark "purged: left $(find /etc/systemd /run/systemd/system -name 'clock*' ! -name 'clock-scenario*' | tr '\n' ' ')"
  sync; mark "@done"
  exit 0
fi
if ! clock_up; then
  mark "no clock: $(vt_state active) $(systemctl status --no-pager clock.service 2>&1 | head -20 | tr '\n' '|')"
  journal_marks
  sync; mark "@done"; exit 0
fi
mark "clock up at $(uptime_s) s"
mark "user $(stat -c %u /proc/$pid) $(grep '^Groups' /proc/$pid/status) video $(getent group video | cut -d: -f3)"
mark "dynamic users: $(ls /run/systemd/dynamic-uid 2>/dev/null | tr '\n' ' ')"
mark "mode $(vt_state mode 8)"
mark "fb0 $(cat /sys/class/graphics/fb0/name)"
# The clock is seen only where it is used: no unit of it loaded for another
# terminal, and a prompt elsewhere names none.
mark "clock units: $(systemctl list-units --all --plain --no-legend 'clock.service' 'clock@*' 'clock-tty@*' | awk '{ print $1 }' | sort | tr '\n' ' ')"
mark "getty1 names: $(systemctl show -p DropInPaths,Conflicts,After getty@tty1.service | tr ' ' '\n' | grep -c clock)"
# A login prompt enabled on tty8 by mistake (in the logind image) lost the
# terminal to the clock, stopped rather than failed.
mark "getty8 $(systemctl is-enabled getty@tty8.service 2>/dev/null) $(systemctl show -P ActiveState getty@tty8.service) $(systemctl show -P Result getty@tty8.service)"
# The installed unit's confinement, setting by setting.
mark "settings: $(/usr/local/bin/unit-security "$(systemctl show -P FragmentPath clock.service)" tty8 2>&1 | tr '\n' '|')"
# systemd's own measure of the installed unit's exposure, 0 to 10.
mark "exposure $(systemd-analyze security --offline=true "$(systemctl show -P FragmentPath clock.service)" 2>&1 |
  sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p')"
sleep 3; mark "@shown"; sleep 3
if [ "$scenario" = uefi ]; then
  # The graphics driver takes the firmware's framebuffer over under the
  # running clock, which follows it without a restart.
  first=$(cat /sys/class/graphics/fb0/name)
  modprobe bochs
  i=0
  while [ $i -lt 200 ] && [ "$(cat /sys/class/graphics/fb0/name 2>/dev/null)" = "$first" ]; do sleep 0.1; i=$((i + 1)); done
  sleep 4
  mark "handover: fb0 $first -> $(cat /sys/class/graphics/fb0/name 2>/dev/null) clock $pid -> $(pidof clock) active $(vt_state active)"
  mark "@drm"; sleep 3
fi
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
  # The administrator sets another time zone while the clock runs: the
  # screen shows the new zone's time within two seconds.
  set_zone() {
    timedatectl set-timezone "$1" 2>/dev/null && echo timedatectl && return
    ln -sf "/usr/share/zoneinfo/$1" /etc/localtime && echo ln
  }
  mark "zone set by $(set_zone Asia/Tokyo): $(readlink /etc/localtime) clock $(pidof clock)"
  sleep 2; mark "@tokyo"; sleep 2
  mark "zone set back by $(set_zone Etc/UTC): $(readlink /etc/localtime)"
  # The panel's lines as a program confined as the clock's service is reads
  # them, with a network interface that has an address.
  modprobe dummy; ip link add probe0 type dummy; ip addr add 192.0.2.7/24 dev probe0; ip link set probe0 up
  { echo "[Service]"; echo "Type=oneshot"; echo "ExecStart=/usr/local/bin/panel_lines"
    sed -n '/^\[Service\]/,/^\[/p' "$(systemctl show -P FragmentPath clock.service)" |
      grep -vE '^(\[|#|$|Type=|ExecStart=|TTY|Standard|Restart)'
  } > /run/systemd/system/clock-panel-probe.service
  systemctl daemon-reload
  systemctl start clock-panel-probe.service
  journalctl -b -u clock-panel-probe.service -o cat --no-pager | sed 's/^/panel: /' > /dev/ttyS1
  # Suspended to RAM and woken by the host: the whole screen is the clock's
  # picture again within 2 s, the panel's first lines included.
  mark "@suspend"; sleep 1
  echo mem > /sys/power/state
  mark "resumed: clock $(pidof clock) suspends $(dmesg | grep -c 'PM: suspend exit')"
  sleep 2; mark "@resumed"; sleep 2
  # Moved to tty9 in the one documented step, and back.
  systemctl disable --now clock.service && systemctl enable --now clock@tty9.service
  if clock_up 9; then mark "tty9: clock up"; else mark "tty9: no clock $(systemctl status --no-pager clock@tty9.service 2>&1 | head -12 | tr '\n' '|')"; fi
  mark "tty9 settings: $(/usr/local/bin/unit-security "$(systemctl show -P FragmentPath clock@tty9.service)" tty9 2>&1 | tr '\n' '|')"
  sleep 3; mark "@tty9"; sleep 3
  systemctl disable --now clock@tty9.service && systemctl enable --now clock.service
  clock_up 8 || mark "back on tty8: no clock"
  journalctl -b -u clock.service -u clock@tty9.service -o cat --no-pager | sed 's/^/journal: /' > /dev/ttyS1
fi
sync; mark "@done"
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

make_image() {  # make_image NAME EXTRA_PACKAGES [UNITS_ENABLED [DEB]]
  local name=$1 root=$work/$1/root started=$SECONDS image_deb=${4:-$deb}
  echo "== image $name"
  mkdir -p "$work/$name"
  make_system "$work/$name/debootstrap.log" "$release" "$root" "$mirror" --variant=minbase \
    --include="systemd-sysv,udev,linux-image-amd64,iproute2,$2" --cache-dir="$cache" || return 1
  use_release_apt "$root" "$release"
  cp "$image_deb" "$root/tmp/"
  install -m 755 "$work/clock-scenario" "$root/usr/local/sbin/clock-scenario"
  install -m 755 "$vt_state" "$root/usr/local/bin/vt_state"
  install -m 755 "$panel_lines" "$root/usr/local/bin/panel_lines"
  install -m 755 "$src/tests/clock/unit-security.sh" "$root/usr/local/bin/unit-security"
  install -m 644 "$work/clock-scenario.service" "$root/etc/systemd/system/clock-scenario.service"
  unshare --mount --propagation private -- bash -euc '
    mount -t proc proc "$1/proc"
    chroot "$1" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "/tmp/$2"
    chroot "$1" systemctl enable clock.service clock-scenario.service $3' enable "$root" "$(basename "$image_deb")" "${3:-}" \
    > "$work/$name/install.log" 2>&1 || { tail -30 "$work/$name/install.log"; return 1; }
  echo "$name" > "$root/etc/hostname"
  echo "/dev/vda / ext4 defaults 0 1" > "$root/etc/fstab"
  chroot "$root" passwd -d root > /dev/null
  cp -L "$root/vmlinuz" "$work/$name/vmlinuz"
  cp -L "$root/initrd.img" "$work/$name/initrd.img"
  rm -f "$root/tmp/"*.deb
  # The life image upgrades to this tree's package, and then to a later version of it.
  [ "$name" != life ] || { cp "$deb" "$root/root/this.deb"; cp "$work/newer.deb" "$root/root/newer.deb"; }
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
  local image=$1 scenario=$2 dir=$work/$1/boot-$2-$RANDOM firmware=()
  mkdir -p "$dir"
  echo "== $release $image: boot, $scenario ${3:-}"
  boots=$((boots + 1))
  [ "$scenario" != uefi ] || firmware=(-bios "$ovmf")
  # One emulated core: two under TCG have stalled the guest kernel (an RCU
  # stall long before any unit of the project ran).
  qemu-system-x86_64 -machine pc -accel tcg -m 1G -smp 1 -nodefaults -no-reboot -display none "${firmware[@]}" \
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
  clock_shown() { clock_in_dump "$dir" "$release-$image-$scenario" "$@"; }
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
  if [ "$scenario" = life ]; then
    mark previous && clock_shown previous
    mark upgraded && clock_shown upgraded
    mark moved && clock_shown moved
    mark upgraded-moved && clock_shown upgraded-moved
    mark removed && text_shown removed
  elif [ "$scenario" = late ]; then
    mark nofb-20 && text_shown nofb-20
    mark nofb-95 && text_shown nofb-95
    mark late-up && clock_shown late-up
    mark back-up && clock_shown back-up
    mark disabled && text_shown disabled
  else
    if mark shown; then
      clock_shown shown
      if [ "$scenario" = uefi ]; then
        mark drm && clock_shown drm
      fi
      if [ "$scenario" = full ]; then
        mark tty1 && text_shown tty1
        mark back && clock_shown back
        mark stopped && text_shown stopped
        mark started && clock_shown started
        mark restarted && clock_shown restarted
        mark tokyo && clock_shown tokyo 32400
        if mark suspend; then
          dump before-suspend
          sleep 4
          monitor "$dir/mon.sock" system_wakeup
          sleep 2
          clock_shown resumed
          same_rows "$dir/before-suspend.ppm" "$dir/resumed.ppm" 8 44 ||
            fail "$image/$scenario: the panel's host and kernel lines are not back 2 s after the resume"
        fi
        mark tty9 && clock_shown tty9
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
  grep -q "status=31/SYS" <<<"$marks" && fail "$image/$scenario: a system call outside the unit's filter killed the clock"
  if [ "$scenario" = life ]; then
    grep -q "^previous: clock up $previous$" <<<"$marks" || fail "life: the previous version's clock was not up: $(grep '^previous' <<<"$marks")"
    grep -q "failed: " <<<"$marks" && fail "life: $(grep 'failed: ' <<<"$marks" | tr '\n' ' ')"
    local upgrade
    for upgrade in "upgraded to $version" "upgraded moved to $version+upgrade1"; do
      upgrade=$(sed 's/[.+]/\\&/g' <<<"$upgrade")
      grep -Eq "^$upgrade: clock ([0-9]+) -> [0-9]+ exe /usr/bin/clock( tty8 inactive)?$" <<<"$marks" &&
        ! grep -Eq "^$upgrade: clock ([0-9]+) -> \1 " <<<"$marks" ||
        fail "life: not a new clock on the new binary after the upgrade: $(grep "^upgraded" <<<"$marks" | tr '\n' ' ')"
    done
    grep -q "^moved: clock up on 9" <<<"$marks" || fail "life: the README's move did not bring the clock up on tty9"
    grep -q "^guard9: clock@tty9.service $" <<<"$marks" || fail "life: the prompt on tty9 does not conflict with the moved clock: $(grep '^guard9' <<<"$marks")"
    [ "$(grep -c "^prompt [1-5]: getty active restarts 0 clock inactive success$" <<<"$marks")" = 5 ] ||
      fail "life: a prompt started by hand on tty9 was hung up or did not stop the clock cleanly: $(grep '^prompt' <<<"$marks" | tr '\n' ' ')"
    [ "$(grep -c "^clock [1-5]: up getty inactive success$" <<<"$marks")" = 5 ] ||
      fail "life: the clock's start did not stop the prompt cleanly: $(grep '^clock [1-5]' <<<"$marks" | tr '\n' ' ')"
    grep -q "^removed: clock none mode9 text guard9 $" <<<"$marks" ||
      fail "life: a clock outlived its package, or its terminal or guard was left: $(grep '^removed' <<<"$marks")"
    grep -q "^purged: left $" <<<"$marks" || fail "life: purge left $(grep '^purged' <<<"$marks")"
    return 0
  fi
  if [ "$scenario" = late ]; then
    grep -Eq "^second [0-9]+ active ([^1]|1[0-9])" <<<"$marks" && fail "$image/late: the screen left tty1"
    [ "$(grep -c "^second [0-9]* active 1 " <<<"$marks")" = 100 ] || fail "$image/late: tty1 not seen every second"
    grep -q "^second .* clock active" <<<"$marks" && fail "$image/late: the clock ran without a framebuffer"
    grep -q "^before the device: inactive jobs 0" <<<"$marks" || fail "$image/late: something waited or failed"
    grep -q "^getty8 starting: inactive jobs 1" <<<"$marks" || fail "$image/late: the login prompt was not starting: $(grep '^getty8 starting' <<<"$marks")"
    grep -q "^late device: clock up" <<<"$marks" || fail "$image/late: the clock did not come up with its device"
    grep -q "^late getty8: inactive success" <<<"$marks" ||
      fail "$image/late: the login prompt starting on tty8 was not stopped cleanly: $(grep '^late getty8' <<<"$marks")"
    grep -q "^getty8 started: getty active clock inactive success" <<<"$marks" ||
      fail "$image/late: starting the login prompt did not stop the clock cleanly: $(grep '^getty8 started' <<<"$marks")"
    grep -q "^clock started: clock up" <<<"$marks" && grep -q "^clock started: getty8 inactive success" <<<"$marks" ||
      fail "$image/late: starting the clock did not stop the login prompt cleanly: $(grep '^clock started' <<<"$marks" | tr '\n' ' ')"
    grep -q "^gone: fb0 absent clock none" <<<"$marks" || fail "$image/late: the clock outlived its device's 10 s"
    [ "$(grep -c "^journal: .*clock.service: Main process exited, code=exited, status=1/FAILURE" <<<"$marks")" = 1 ] ||
      fail "$image/late: not one status 1 in the journal (restarted into the same end while the device was away?)"
    grep -Eq "^device back: clock ([0-9]+) -> [0-9]+$" <<<"$marks" && ! grep -Eq "^device back: clock ([0-9]+) -> \1$" <<<"$marks" ||
      fail "$image/late: the service did not bring a new clock with the device"
    grep -q "^device back: getty8 inactive success" <<<"$marks" ||
      fail "$image/late: the login prompt running on tty8 was not stopped cleanly: $(grep '^device back: getty8' <<<"$marks")"
    grep -q "^device removed: fb0 absent" <<<"$marks" || fail "$image/late: the device did not go away"
    grep -q "^disabled, device back: fb0 present clock inactive active 1" <<<"$marks" ||
      fail "$image/late: the disabled clock started, or the device did not come back"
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
  grep -q "^dynamic users: .*clock-screen" <<<"$marks" || fail "$image/$scenario: not the user clock-screen"
  grep -q "^settings: .*1 passed, 0 failed" <<<"$marks" || fail "$image/$scenario: the unit's confinement: $(grep '^settings' <<<"$marks")"
  grep -q "^clock units: clock-tty@tty8.service clock.service $" <<<"$marks" ||
    fail "$image/$scenario: clock units beyond tty8's: $(grep '^clock units' <<<"$marks")"
  grep -q "^getty1 names: 0$" <<<"$marks" || fail "$image/$scenario: the prompt on tty1 names a clock"
  if [ "$image" = logind ]; then
    grep -q "^getty8 enabled inactive success" <<<"$marks" ||
      fail "$image/$scenario: the login prompt on tty8 was not stopped cleanly: $(grep '^getty8' <<<"$marks")"
  fi
  local exposure
  exposure=$(sed -n 's/^exposure //p' <<<"$marks")
  echo "$release $image: the installed unit's exposure is ${exposure:-unknown}"
  awk -v e="$exposure" 'BEGIN { exit !(e != "" && e + 0 <= 2.0) }' ||
    fail "$image/$scenario: the unit's exposure is ${exposure:-unknown}, above 2.0"
  if [ "$scenario" = uefi ]; then
    local first
    first=$(sed -n 's/^fb0 //p' <<<"$marks")
    case "$first" in *bochs*|"") fail "$image/uefi: the firmware's framebuffer was not first ($first)" ;; esac
    grep -Eq "^handover: fb0 .* -> .*bochs.* clock ([0-9]+) -> \1 active 8$" <<<"$marks" ||
      fail "$image/uefi: the clock did not follow the new device on its own"
  fi
  if [ "$scenario" = full ]; then
    grep -q "^active 1" <<<"$marks" || fail "$image: the switch to tty1 did not happen"
    grep -q "^stopped: active 1 mode text state inactive" <<<"$marks" ||
      fail "$image: stopping did not give tty8 back and show tty1"
    grep -Eq "^restarted after [0-9]+ tenths: [0-9]+ -> [0-9]+" <<<"$marks" || fail "$image: not restarted after SIGSEGV"
    grep -q "status=11/SEGV" <<<"$marks" || fail "$image: the journal does not show the crash"
    grep -q "^zone set by [a-z]*: .*Asia/Tokyo clock [0-9]" <<<"$marks" || fail "$image: the time zone was not set"
    grep -q "^panel: .* 192\.0\.2\.7$" <<<"$marks" || fail "$image: confined as the service, the panel has no address"
    grep -q "^zone set back by [a-z]*: .*Etc/UTC" <<<"$marks" || fail "$image: the time zone was not set back"
    grep -Eq "^resumed: clock [0-9]+ suspends 1$" <<<"$marks" ||
      fail "$image: not suspended once, or the clock did not survive it: $(grep '^resumed' <<<"$marks")"
    grep -q "^tty9: clock up" <<<"$marks" || fail "$image: the clock did not come up on tty9: $(grep '^tty9:' <<<"$marks")"
    grep -q "^tty9 settings: .*1 passed, 0 failed" <<<"$marks" || fail "$image: clock@tty9's confinement"
    grep -q "^back on tty8: no clock" <<<"$marks" && fail "$image: the clock did not come back on tty8"
    [ "$(grep -c "^journal: Started clock.service" <<<"$marks")" -ge 3 ] || fail "$image: the journal shows fewer than 3 starts"
  fi
}

make_image minimal "" || exit 1
# The previous version installed and enabled, for the package's whole life.
make_image life "" "" "$previous_deb" || exit 1
# The logind image also has a login prompt enabled on tty8 by mistake.
make_image logind "dbus,libpam-systemd" getty@tty8.service || exit 1
for image in minimal logind; do
  boot "$image" full
  for _ in $(seq "$repeats"); do boot "$image" up; done
done
boot life life
boot minimal late "modprobe.blacklist=bochs"
[ -z "$uefi" ] || boot minimal uefi "modprobe.blacklist=bochs"

if [ "$failures" -eq 0 ]; then
  echo "boot-debian $release: $boots passed, 0 failed"
else
  echo "boot-debian $release: $failures failed checks in $boots boots"
  exit 1
fi
