#!/usr/bin/env bash
# A new user's first steps, on a fresh Debian system of RELEASE (a code name,
# whatever release this machine runs): makes a minimal system (debootstrap
# --variant=minbase, with that release's apt sources from this machine's
# mirrors) and runs in it, reading them out of README.md, the two set-up blocks exactly as
# written; in a copy of it as fresh, the Debian package's block, then tries the
# installed package, upgrades and removes it; in another, the board's block.
# Every step runs in a mount namespace of its own, so its mounts end with it
# whatever happens; the system gets a private /dev with only the nodes made
# here, never the machine's own.
# Needs root and debootstrap. Usage: tests/fresh-debian.sh RELEASE
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
release=${1:?usage: tests/fresh-debian.sh RELEASE (a Debian code name)}
[ "$(id -u)" -eq 0 ] || { echo "fresh-debian: needs root" >&2; exit 1; }
command -v debootstrap >/dev/null || { echo "fresh-debian: needs debootstrap" >&2; exit 1; }

work=$(mktemp -d /var/tmp/fresh-debian.XXXXXX)
root=$work/root
. "$src/tests/debian-lib.sh"
trap 'remove_work "$work" fresh-debian' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
step() { printf '\n== %s\n' "$*"; }
seconds() { echo $(($(date +%s) - $1)); }
run() { in_root "$1" "cd / && $2"; }  # run USER COMMAND: in the fresh system, from /

# The blocks of a README section, each as one file: section_blocks HEADING DIR.
section_blocks() {
  awk -v heading="$1" -v dir="$2" '
    /^## / { inside = ($0 == "## " heading); next }
    inside && /^```sh$/ { n++; file = dir "/block" n; printf "" > file; code = 1; next }
    code && /^```$/ { code = 0; close(file); next }
    code { print >> file }
    END { print n + 0 }' "$src/README.md"
}

blocks=$work/blocks
mkdir -p "$blocks/setup" "$blocks/package"
[ "$(section_blocks "Set-up on a fresh machine" "$blocks/setup")" = 2 ] ||
  fail "README.md's set-up section must hold exactly two sh blocks"
[ "$(section_blocks "The Debian package" "$blocks/package")" -ge 1 ] ||
  fail "README.md's package section holds no sh block"

step "debootstrap --variant=minbase $release"
started=$(date +%s)
mirror=$(machine_mirror)
cache=$src/build/fresh-debian-cache/$release  # the downloaded .debs, kept between runs
mkdir -p "$cache"
make_system "$work/debootstrap.log" "$release" "$root" "$mirror" --variant=minbase --cache-dir="$cache" ||
  fail "debootstrap"
use_release_apt "$root" "$release"
[ "$(. "$root/etc/os-release" && echo "$VERSION_CODENAME")" = "$release" ] ||
  fail "the fresh system is not $release: $(cat "$root/etc/debian_version")"
chroot "$root" useradd --create-home --shell /bin/bash --uid 1000 ann
for tool in cmake g++ make sudo git; do
  chroot "$root" sh -c "command -v $tool" >/dev/null && fail "a fresh system has no $tool"
done
echo "fresh $release system (Debian $(cat "$root/etc/debian_version")) in $(seconds "$started") s"
# Each README section on a fresh system of its own: the package's block and
# the board's must not lean on what the blocks before them installed.
cp -a "$root" "$work/package-root"
cp -a "$root" "$work/board-root"
cp -a "$root" "$work/piuparts-root"

check_trace() {
  [ "$(grep -c '' "$1")" -ge 36 ] || { tail -20 "$1"; fail "no trace of three frames"; }
  grep -qx 'Drawing front edge from -0.950000,-0.950000 to 0.950000,-1.050000' "$1" ||
    { tail -20 "$1"; fail "the trace's first line is missing"; }
}

# refused_then_advised NAME WHY COMMAND: COMMAND run as ann fails, saying
# WHY and what to run as root; that advice, run as printed (as root, where
# ann ran COMMAND), succeeds. The advice is left in $advice.
refused_then_advised() {
  if in_root ann "$3" > "$work/$1.log" 2>&1; then fail "$1 succeeded without root"; fi
  grep -q "$2" "$work/$1.log" || { cat "$work/$1.log"; fail "$1: the advice does not say '$2'"; }
  advice=$(sed -n 's/^Run this as root: \(su -c .* root\)$/\1/p' "$work/$1.log")
  [ -n "$advice" ] || { cat "$work/$1.log"; fail "$1: no su -c command in the advice"; }
  echo "$1: advised $advice"
  in_root root "cd /home/ann/cube-and-clock && $advice" > "$work/$1-advice.log" 2>&1 ||
    { tail -30 "$work/$1-advice.log"; fail "$1: the advice, run as printed"; }
}

step "set-up block 1, as a user without sudo: refused with what to do"
copy_tree /home/ann ann
copy_tree /root root  # in_root starts in the user's copy of the tree
# The advice installs what the block's first command needs, and the block
# then runs as the user with nothing left to install.
refused_then_advised nosudo "sudo is not installed" "$(cat "$blocks/setup/block1")"
in_root ann "$(cat "$blocks/setup/block1")" > "$work/advised.log" 2>&1 ||
  { tail -30 "$work/advised.log"; fail "block 1 as the user after the advice"; }
check_trace "$work/advised.log"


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
# The set-up installs what every test needs: none is skipped for a missing tool.
! grep -E "Confined.*Skipped|Skipped.*Confined" "$work/block2.log" || fail "block 2 skipped the unit's confinement tests"
echo "block 2: $(seconds "$started") s"

# CI's quick part installs what it needs and no more: no other processor's
# packages, no emulator. Once, on the newest release. (Its check of CI's own
# strictness runs on the host's; it would install the kernels' tools here.)
if [ "$release" = trixie ]; then
  step "CI's quick part, as CI runs it: nothing of the other parts installed"
  started=$(date +%s)
  in_root root 'CI=true CI_STRICT_TESTED=1 .ci/run quick' > "$work/quick.log" 2>&1 ||
    { tail -60 "$work/quick.log"; fail "the quick part"; }
  foreign=$(run root 'dpkg --print-foreign-architectures')
  [ -z "$foreign" ] || fail "the quick part added the processors $foreign"
  qemu=$(run root "dpkg-query -W -f '\${db:Status-Abbrev}\${Package}\n' 'qemu*' 2>/dev/null | awk '/^ii/ { print \$2 }'")
  [ -z "$qemu" ] || fail "the quick part installed $qemu"
  echo "quick part: $(seconds "$started") s, no foreign processor, no qemu"
fi

step "set-up block 1 again, as the user: nothing to install, no root needed"
started=$(date +%s)
in_root ann "$(cat "$blocks/setup/block1")" > "$work/again.log" 2>&1 || { tail -30 "$work/again.log"; fail "block 1 again"; }
grep -q "everything for 'build' is installed" "$work/again.log" || fail "packages installed again"
check_trace "$work/again.log"
echo "block 1 again: $(seconds "$started") s"

step "sudo installed, the user not let in: the advice, and the package's advice leaves the build to the user"
run root 'DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends sudo' > "$work/sudo-install.log" 2>&1 ||
  { tail "$work/sudo-install.log"; fail "sudo could not be installed"; }
refused_then_advised build-deb-packages "sudo did not let ann in" 'DEB_BUILD_OPTIONS=nocheck tools/build-deb --install'
refused_then_advised build-deb-install "sudo did not let ann in" 'DEB_BUILD_OPTIONS=nocheck tools/build-deb --install'
[[ "$advice" == 'su -c "apt-get install '* ]] ||
  fail "tools/build-deb's advice is not the install alone: $advice"
[ "$(run root "dpkg-query -W -f '\${Status}' cube-and-clock")" = "install ok installed" ] || fail "the advised install did not install the package"
in_root ann 'DEB_BUILD_OPTIONS=nocheck tools/build-deb' > "$work/build-deb-again.log" 2>&1 ||
  { tail -30 "$work/build-deb-again.log"; fail "the user's next build after the advised install"; }
owned=$(find "$root/home/ann/cube-and-clock" -uid 0 | head -3)
[ -z "$owned" ] || fail "files of the user's tree are root's: $owned"
run root 'DEBIAN_FRONTEND=noninteractive apt-get purge -y -q cube-and-clock' > /dev/null

step "the tarball route as the README gives it: a folder of its own"
archive=$(grep -o 'git archive [^`]*' "$src/README.md" | head -n 1)
unpack=$(grep -o 'tar xf [^`]*' "$src/README.md" | head -n 1)
[ -n "$archive" ] && [ -n "$unpack" ] || fail "README.md gives no git archive and tar xf commands"
mkdir "$work/tarball" "$root/home/ann/unpack"
# Made from the repository into a folder of the test's, not the source tree.
(cd "$work/tarball" && git --git-dir="$src/.git" ${archive#git }) || fail "$archive"
cp "$work/tarball/cube-and-clock.tar.gz" "$root/home/ann/unpack/"
chroot "$root" chown -R ann:ann /home/ann/unpack
run ann "cd /home/ann/unpack && $unpack && test -f README.md && test -x tools/install-packages" ||
  fail "'$unpack' does not leave the user in the unpacked tree"
[ "$(ls "$root/home/ann/unpack" | tr '\n' ' ')" = "cube-and-clock cube-and-clock.tar.gz " ] ||
  fail "the tarball spread the tree over the folder: $(ls "$root/home/ann/unpack" | head -5 | tr '\n' ' ')"

step "the Debian package's block, as root, on a fresh system of its own"
root=$work/package-root
copy_tree /root root
copy_tree /home/ann ann  # where in_root starts the user's commands
started=$(date +%s)
in_root root "$(cat "$blocks/package/block1")" > "$work/package.log" 2>&1 || { tail -60 "$work/package.log"; fail "package"; }
echo "package built and installed: $(seconds "$started") s"

step "Debian's own install checks (piuparts): installed and purged, nothing left or changed"
started=$(date +%s)
ignore=()
# piuparts from Debian 12 run on a Debian 13 system has been seen to report
# its own debconf folder as left behind for any package installed from a
# file (a plain hello package too): that path alone is not the package's.
[ "$release" != trixie ] || ignore=(--ignore=/var/cache/debconf/tmp.ci/)
deb=$(ls "$root"/root/cube-and-clock/build/deb/cube-and-clock_*.deb)
unshare --mount --propagation private -- piuparts -d "$release" -m "$mirror" --existing-chroot="$work/piuparts-root" \
  --keep-sources-list --tmpdir="$work" -l "$work/piuparts.log" "${ignore[@]}" "$deb" > /dev/null 2>&1 ||
  { grep -E 'ERROR|FAIL' -A8 "$work/piuparts.log" | head -60; fail "piuparts"; }
grep -E "INFO: PASS" "$work/piuparts.log"
echo "piuparts: $(seconds "$started") s"

step "where the package installs: each release's apt, as on a fresh system"
check_installs "$work" "$release" "$deb" || fail "the amd64 package does not install where the README says"

# Without the test suite this time (which ran in the first build): the
# options a build is made with must not change the package either.
step "the package built again in another folder, time zone and umask, without its tests: the same bytes"
started=$(date +%s)
in_root root 'rm -rf /tmp/elsewhere && mkdir /tmp/elsewhere && tar -C /root/cube-and-clock --exclude=./build -cf - . | tar -C /tmp/elsewhere -xf - &&
  cd /tmp/elsewhere && umask 077 && TZ=Pacific/Auckland DEB_BUILD_OPTIONS=nocheck tools/build-deb' > "$work/again-deb.log" 2>&1 ||
  { tail -30 "$work/again-deb.log"; fail "the second build of the package"; }
first=$(ls "$root"/root/cube-and-clock/build/deb/cube-and-clock_*.deb)
second=$(ls "$root"/tmp/elsewhere/build/deb/cube-and-clock_*.deb)
cmp "$first" "$second" || fail "the package is not reproducible: $(basename "$first") differs when built elsewhere"
echo "the same $(basename "$first") built twice: $(seconds "$started") s"

step "the installed package's own tests (autopkgtest, as Debian's CI runs them)"
started=$(date +%s)
run root 'DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends autopkgtest' > "$work/autopkgtest-install.log" 2>&1 ||
  { tail "$work/autopkgtest-install.log"; fail "autopkgtest could not be installed"; }
status=0
run root 'autopkgtest /root/cube-and-clock/build/deb/cube-and-clock_*.deb /root/cube-and-clock -- null' > "$work/autopkgtest.log" 2>&1 ||
  status=$?
grep -E "^(cube-trace|clock-without-framebuffer|preview-picture|units) " "$work/autopkgtest.log" || true
[ "$status" = 0 ] || { tail -40 "$work/autopkgtest.log"; fail "autopkgtest: status $status"; }
echo "autopkgtest: $(seconds "$started") s"

step "the installed package"
for f in /usr/bin/cube /usr/bin/clock /usr/bin/clock-preview /usr/lib/systemd/system/clock.service \
  /usr/share/man/man1/cube.1.gz /usr/share/man/man1/clock.1.gz /usr/share/man/man1/clock-preview.1.gz \
  /usr/share/doc/cube-and-clock/copyright /usr/share/doc/cube-and-clock/changelog.gz; do
  [ -e "$root$f" ] || fail "$f not installed"
done
# Installed disabled: nothing wants the unit (a system without systemd, as
# a fresh one may be, has no systemctl to ask).
[ -z "$(find "$root/etc/systemd/system" -name 'clock.service' 2>/dev/null)" ] || fail "the unit is enabled on install"
if run root 'command -v systemctl' > /dev/null; then
  [ "$(run root 'systemctl is-enabled clock.service' || true)" = disabled ] || fail "the unit is enabled on install"
fi
# The rule lies where this release's udev reads its own rules (udev is
# installed for that where the build did not need it).
run root 'DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends udev' > "$work/udev-install.log" 2>&1 ||
  { tail "$work/udev-install.log"; fail "udev could not be installed"; }
rule=$(run root 'dpkg -L cube-and-clock' | grep '/rules\.d/.*\.rules$' || true)
udev_rules=$(run root 'dpkg -L udev' | grep '/rules\.d/50-udev-default\.rules$' || true)
[ -n "$rule" ] && [ -n "$udev_rules" ] && [ "$(realpath -m "$root$(dirname "$rule")")" = "$(realpath -m "$root$(dirname "$udev_rules")")" ] ||
  fail "the udev rule is at '$rule', not beside udev's own rules ('$udev_rules')"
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
  grep -q "members of group video may draw on /dev/fb0: have root add you (usermod -aG video ann)" "$work/clock.err" ||
  { cat "$work/clock.err"; fail "clock on a device it may not open: message"; }
# The hints work as given on this system: the clock's, then the one given
# to a user without sudo.
run root "$(sed -n 's/.*have root add you (\([^)]*\)).*/\1/p' "$work/clock.err")" > /dev/null ||
  fail "the clock's hint does not run: $(cat "$work/clock.err")"
status=0
FRESH_FB_NODE=1 run ann '/usr/bin/clock' > /dev/null 2> "$work/clock.err" || status=$?
! grep -q "Permission denied" "$work/clock.err" || fail "after the clock's hint: $(cat "$work/clock.err")"
# apt asks before it installs more than it was asked for: the user's "y".
run root "printf 'y\\n' | { $(sed -n 's/.* Or install sudo as root (\(.*\)) and log in again\.$/\1/p' "$work/nosudo.log"); }" > "$work/sudo-hint.log" 2>&1 ||
  { cat "$work/nosudo.log" "$work/sudo-hint.log"; fail "the hint without sudo does not run"; }
run root 'id -nG ann' | grep -qw sudo || fail "after the hint without sudo, ann is not in group sudo"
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
! grep -q '^[EW]:' "$work/lintian.log" || fail "lintian reports errors or warnings"

step "an upgrade: the same package as a newer version, over the enabled one"
# As piuparts upgrades: the package's scripts run their upgrade paths (the
# old one's prerm upgrade, the new one's postinst configure with the old
# version); the service stays enabled, and dpkg finds nothing half done.
run root 'if command -v systemctl > /dev/null; then systemctl enable clock.service; else deb-systemd-helper enable clock.service; fi' \
  > /dev/null 2>&1 || true
enabled_before=$(find "$root/etc/systemd/system" -name clock.service | wc -l)
[ "$enabled_before" -gt 0 ] || fail "the service could not be enabled before the upgrade"
later_version "$first" "$root/tmp/newer.deb"
in_root root 'DEBIAN_FRONTEND=noninteractive apt-get install -y -q /tmp/newer.deb' > "$work/upgrade.log" 2>&1 ||
  { tail -30 "$work/upgrade.log"; fail "the upgrade"; }
[ "$(run root "dpkg-query -W -f '\${Version}' cube-and-clock")" = "$(dpkg-deb -f "$first" Version)+upgrade1" ] ||
  fail "the newer version is not installed"
[ -z "$(run root 'dpkg --audit')" ] || fail "dpkg finds packages half done after the upgrade: $(run root 'dpkg --audit')"
[ "$(find "$root/etc/systemd/system" -name clock.service | wc -l)" = "$enabled_before" ] ||
  fail "the upgrade did not keep the service enabled"
echo "upgraded to $(dpkg-deb -f "$first" Version)+upgrade1, still enabled"

step "removing the package"
run root 'DEBIAN_FRONTEND=noninteractive apt-get remove -y -q cube-and-clock' > /dev/null
for f in /usr/bin/cube /usr/bin/clock /usr/bin/clock-preview /usr/lib/systemd/system/clock.service; do
  [ ! -e "$root$f" ] || fail "$f left after removal"
done
run root 'DEBIAN_FRONTEND=noninteractive apt-get purge -y -q cube-and-clock' > /dev/null
left=$(find "$root" -xdev \( -name 'clock.service' -o -name 'cube-and-clock*' -o -name 'clock-preview*' \) \
  -not -path "$root/root/*" -not -path "$root/home/*" -not -path "$root/var/cache/*" -not -path "$root/tmp/*")
[ -z "$left" ] || fail "left after purge: $left"

step "the README's package for a board, cross-built, as root, on a fresh system of its own"
root=$work/board-root
board=$(grep -l -- '--host-arch' "$blocks"/package/block* | head -n 1 || true)
copy_tree /root root
if [ -z "$board" ]; then
  fail "README.md's package section has no block that builds for a board"
else
  arch=$(sed -n 's/.*--host-arch \([a-z0-9]*\).*/\1/p' "$board")
  started=$(date +%s)
  in_root root "$(cat "$board")" > "$work/board.log" 2>&1 || { tail -40 "$work/board.log"; fail "the board's package"; }
  deb=$(ls "$root"/root/cube-and-clock/build/deb-"$arch"/cube-and-clock_*_"$arch".deb 2>/dev/null | head -n 1 || true)
  if [ -z "$deb" ]; then
    fail "no $arch package was built"
  else
    [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "the board's package is for $(dpkg-deb -f "$deb" Architecture)"
    dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/bin/clock > "$work/board-clock"
    [ "$(od -An -tu2 -j18 -N2 "$work/board-clock" | tr -d ' ')" = "$(case "$arch" in arm64) echo 183 ;; armhf) echo 40 ;; esac)" ] ||
      fail "the board's clock is not an $arch program"
    echo "$(basename "$deb"): $(seconds "$started") s"
  fi
  # And the other board's, then where each installs.
  other=armhf
  [ "$arch" != armhf ] || other=arm64
  in_root root "tools/build-deb --host-arch $other" > "$work/board-other.log" 2>&1 ||
    { tail -40 "$work/board-other.log"; fail "the $other package"; }
  check_installs "$work" "$release" "$root"/root/cube-and-clock/build/deb-{arm64,armhf}/cube-and-clock_*.deb ||
    fail "a board's package does not install where the README says"
fi

printf '\nfresh-debian %s: 1 passed, 0 failed\n' "$release"
