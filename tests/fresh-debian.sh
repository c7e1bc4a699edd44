#!/usr/bin/env bash
# A new user's first steps, on a fresh Debian 12: makes a minimal system
# (debootstrap --variant=minbase bookworm, from this machine's apt sources) and
# runs in it, reading them out of README.md, the two set-up blocks exactly as
# written and the Debian package's block; then tries the installed package and
# removes it.
# Every step runs in a mount namespace of its own, so its mounts end with it
# whatever happens; the system gets a private /dev with only the nodes made
# here, never the machine's own.
# Needs root and debootstrap. Usage: tests/fresh-debian.sh
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
[ "$(id -u)" -eq 0 ] || { echo "fresh-debian: needs root" >&2; exit 1; }
command -v debootstrap >/dev/null || { echo "fresh-debian: needs debootstrap" >&2; exit 1; }

work=$(mktemp -d /var/tmp/fresh-debian.XXXXXX)
root=$work/root
. "$src/tests/debian-lib.sh"
trap 'remove_work "$work" fresh-debian' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
step() { printf '\n== %s\n' "$*"; }
seconds() { echo $(($(date +%s) - $1)); }

# The blocks of a README section, each as one file: section_blocks HEADING DIR.
section_blocks() {
  awk -v heading="$1" -v dir="$2" '
    /^## / { inside = ($0 == "## " heading); next }
    inside && /^```sh$/ { n++; file = dir "/block" n; printf "" > file; code = 1; next }
    code && /^```$/ { code = 0; close(file); next }
    code { print >> file }
    END { print n + 0 }' "$src/README.md"
}

# Runs a command in the system, as root or as the user "ann", in the copy of
# the tree: in_root root|ann COMMAND
in_root() {
  local who=$1 cmd=$2 home=/root
  [ "$who" = root ] || home=/home/$who
  unshare --mount --propagation private -- bash -euo pipefail -c '
    root=$1; who=$2; home=$3; cmd=$4; ci=$5
    mount -t proc proc "$root/proc"
    mount -t sysfs -o ro sysfs "$root/sys"
    mount -t tmpfs -o mode=755,nosuid tmpfs "$root/dev"
    for node in null:1:3 zero:1:5 full:1:7 random:1:8 urandom:1:9 tty:5:0; do
      IFS=: read -r name major minor <<<"$node"
      mknod -m 666 "$root/dev/$name" c "$major" "$minor"
    done
    mkdir "$root/dev/pts" "$root/dev/shm"
    mount -t devpts -o newinstance,ptmxmode=0666,mode=620,gid=5 devpts "$root/dev/pts"
    ln -s pts/ptmx "$root/dev/ptmx"
    ln -s /proc/self/fd "$root/dev/fd"
    ln -s /proc/self/fd/0 "$root/dev/stdin"
    ln -s /proc/self/fd/1 "$root/dev/stdout"
    ln -s /proc/self/fd/2 "$root/dev/stderr"
    mount -t tmpfs tmpfs "$root/dev/shm"
    [ -z "${FRESH_FB_NODE:-}" ] || { mknod -m 660 "$root/dev/fb0" c 29 0; chgrp 44 "$root/dev/fb0"; }
    as=()
    [ "$who" = root ] || as=(runuser -u "$who" --)
    exec chroot "$root" "${as[@]}" env -i HOME="$home" USER="$who" LOGNAME="$who" \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 TERM=dumb \
      CI="$ci" bash -c "cd \"\$HOME/cube-and-clock\" && $cmd"
  ' in-root "$root" "$who" "$home" "$cmd" "${CI:-}"
}

# A copy of the tree as a user would have it (no build folder, no git).
copy_tree() {
  local home=$1 owner=$2
  rm -rf "$root$home/cube-and-clock"
  mkdir -p "$root$home/cube-and-clock"
  (cd "$src" && git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf -) |
    tar -C "$root$home/cube-and-clock" -xf -
  chroot "$root" chown -R "$owner:$owner" "$home/cube-and-clock"
}

blocks=$work/blocks
mkdir -p "$blocks/setup" "$blocks/package"
[ "$(section_blocks "Set-up on a fresh machine" "$blocks/setup")" = 2 ] ||
  fail "README.md's set-up section must hold exactly two sh blocks"
[ "$(section_blocks "The Debian package" "$blocks/package")" -ge 1 ] ||
  fail "README.md's package section holds no sh block"

step "debootstrap --variant=minbase bookworm"
started=$(date +%s)
mirror=$(machine_mirror)
cache=$src/build/fresh-debian-cache  # the downloaded .debs, kept between runs
mkdir -p "$cache"
unshare --mount --propagation private -- \
  debootstrap --variant=minbase --cache-dir="$cache" bookworm "$root" "$mirror" > "$work/debootstrap.log" 2>&1 ||
  { tail -20 "$work/debootstrap.log"; fail "debootstrap"; }
use_machine_apt "$root"
chroot "$root" useradd --create-home --shell /bin/bash --uid 1000 ann
for tool in cmake g++ make sudo git; do
  chroot "$root" sh -c "command -v $tool" >/dev/null && fail "a fresh system has no $tool"
done
echo "fresh system in $(seconds "$started") s"

step "set-up block 1, as a user without sudo: refused with what to do"
copy_tree /home/ann ann
if in_root ann "$(cat "$blocks/setup/block1")" > "$work/nosudo.log" 2>&1; then
  fail "block 1 succeeded without root or sudo"
fi
grep -q "sudo is not installed" "$work/nosudo.log" || { cat "$work/nosudo.log"; fail "no advice without sudo"; }
grep -q "su -c" "$work/nosudo.log" || { cat "$work/nosudo.log"; fail "no advice without sudo"; }

check_trace() {
  [ "$(grep -c '' "$1")" -ge 36 ] || { tail -20 "$1"; fail "no trace of three frames"; }
  grep -qx 'Drawing front edge from -0.950000,-0.950000 to 0.950000,-1.050000' "$1" ||
    { tail -20 "$1"; fail "the trace's first line is missing"; }
}

step "set-up block 1, as root"
copy_tree /root root
started=$(date +%s)
in_root root "$(cat "$blocks/setup/block1")" > "$work/block1.log" 2>&1 || { tail -30 "$work/block1.log"; fail "block 1"; }
check_trace "$work/block1.log"
echo "block 1: $(seconds "$started") s"

step "set-up block 2, as root"
started=$(date +%s)
in_root root "$(cat "$blocks/setup/block2")" > "$work/block2.log" 2>&1 || { tail -60 "$work/block2.log"; fail "block 2"; }
grep -E "tests passed|tests failed" "$work/block2.log"
echo "block 2: $(seconds "$started") s"

step "set-up block 1 again, as the user: nothing to install, no root needed"
started=$(date +%s)
in_root ann "$(cat "$blocks/setup/block1")" > "$work/again.log" 2>&1 || { tail -30 "$work/again.log"; fail "block 1 again"; }
grep -q "everything for 'build' is installed" "$work/again.log" || fail "packages installed again"
check_trace "$work/again.log"
echo "block 1 again: $(seconds "$started") s"

step "the Debian package's block, as root"
started=$(date +%s)
in_root root "$(cat "$blocks/package/block1")" > "$work/package.log" 2>&1 || { tail -60 "$work/package.log"; fail "package"; }
echo "package built and installed: $(seconds "$started") s"

step "the installed package"
run() { in_root "$1" "cd / && $2"; }
for f in /usr/bin/cube /usr/bin/clock /usr/bin/clock-preview /usr/lib/systemd/system/clock.service \
  /usr/share/man/man1/cube.1.gz /usr/share/man/man1/clock.1.gz /usr/share/man/man1/clock-preview.1.gz \
  /usr/share/doc/cube-and-clock/copyright /usr/share/doc/cube-and-clock/changelog.gz; do
  [ -e "$root$f" ] || fail "$f not installed"
done
[ "$(run root 'systemctl is-enabled clock.service' || true)" = disabled ] || fail "the unit is enabled on install"
run ann '/usr/bin/cube | head -n 12' > "$work/cube.out"
check_trace_head() { grep -qx 'Drawing front edge from -0.950000,-0.950000 to 0.950000,-1.050000' "$1"; }
check_trace_head "$work/cube.out" || fail "installed cube prints no trace"
status=0
run ann '/usr/bin/clock' > /dev/null 2> "$work/clock.err" || status=$?
[ "$status" = 1 ] || fail "clock without a framebuffer: status $status"
[ "$(cat "$work/clock.err")" = "Error: cannot open framebuffer device: No such file or directory" ] ||
  { cat "$work/clock.err"; fail "clock without a framebuffer: message"; }
status=0
FRESH_FB_NODE=1 run ann '/usr/bin/clock' > /dev/null 2> "$work/clock.err" || status=$?
[ "$status" = 1 ] || fail "clock on a device it may not open: status $status"
grep -qx "Error: cannot open framebuffer device: Permission denied" "$work/clock.err" &&
  grep -q "members of group video may draw on /dev/fb0: have root add you (adduser ann video)" "$work/clock.err" ||
  { cat "$work/clock.err"; fail "clock on a device it may not open: message"; }
for page in cube clock clock-preview; do
  run ann "man --warnings -l /usr/share/man/man1/$page.1.gz" > "$work/man.out" 2> "$work/man.err" ||
    fail "man $page"
  [ ! -s "$work/man.err" ] || { cat "$work/man.err"; fail "man $page warns"; }
  grep -q "EXIT STATUS" "$work/man.out" || fail "man $page renders no EXIT STATUS"
done
run root 'DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends lintian' > "$work/lintian-install.log" 2>&1 ||
  { tail "$work/lintian-install.log"; fail "lintian could not be installed"; }
run root 'lintian --pedantic -I /root/cube-and-clock/build/deb/*.changes' > "$work/lintian.log" 2>&1 || true
cat "$work/lintian.log"
! grep -q '^E:' "$work/lintian.log" || fail "lintian reports errors"

step "removing the package"
run root 'DEBIAN_FRONTEND=noninteractive apt-get remove -y -q cube-and-clock' > /dev/null
for f in /usr/bin/cube /usr/bin/clock /usr/bin/clock-preview /usr/lib/systemd/system/clock.service; do
  [ ! -e "$root$f" ] || fail "$f left after removal"
done
run root 'DEBIAN_FRONTEND=noninteractive apt-get purge -y -q cube-and-clock' > /dev/null
left=$(find "$root" -xdev \( -name 'clock.service' -o -name 'cube-and-clock*' -o -name 'clock-preview*' \) \
  -not -path "$root/root/*" -not -path "$root/home/*" -not -path "$root/var/cache/*" -not -path "$root/tmp/*")
[ -z "$left" ] || fail "left after purge: $left"

printf '\nfresh-debian: 1 passed, 0 failed\n'
