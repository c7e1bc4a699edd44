# Sourced by the tests that make Debian systems or fetch Debian's packages
# for a release: apt sources of that release from this machine's mirrors,
# and a work folder removed safely at the end.

# The mirror this machine's apt sources name.
machine_mirror() {
  local mirror
  mirror=$(awk '/^URIs:/ { print $2; exit }' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
  [ -n "$mirror" ] || mirror=$(awk '$1 == "deb" { print $2; exit }' /etc/apt/sources.list 2>/dev/null || true)
  echo "${mirror:-http://deb.debian.org/debian}"
}

# The security archive this machine's apt sources name, or the one beside
# its mirror.
machine_security_mirror() {
  local security
  security=$(awk 'BEGIN { RS = "" } /Suites:[^\n]*-security/ { if (match($0, /URIs: *[^ \n]+/)) { split(substr($0, RSTART, RLENGTH), f, / +/); print f[2]; exit } }' \
    /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
  [ -n "$security" ] || security=$(awk '$1 == "deb" && $3 ~ /-security$/ { print $2; exit }' /etc/apt/sources.list 2>/dev/null || true)
  [ -n "$security" ] || security="$(machine_mirror | sed 's|/*$||')-security"
  echo "$security"
}

# Debian's archive of RELEASE (its updates and security fixes included), as
# apt's sources: release_sources RELEASE
release_sources() {
  cat <<SOURCES
Types: deb
URIs: $(machine_mirror)
Suites: $1 $1-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: $(machine_security_mirror)
Suites: $1-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
}

# debootstrap into ROOT (a mount namespace of its own for its mounts), its
# output in LOG. A mirror's passing failure (a package it cannot serve for a
# while, as during a sync) fails every quick retry debootstrap makes of one
# download, so the whole run is tried again after a pause, the packages
# already fetched kept in the cache:
# make_system LOG RELEASE ROOT MIRROR DEBOOTSTRAP_OPTIONS...
make_system() {
  local log=$1 release=$2 root=$3 mirror=$4 try
  shift 4
  for try in 1 2 3; do
    unshare --mount --propagation private -- debootstrap "$@" "$release" "$root" "$mirror" > "$log" 2>&1 && return 0
    [ "$try" = 3 ] && break
    echo "debootstrap failed (try $try of 3; $(grep '^E:' "$log" | tail -1)); trying again in $((try * 30)) s" >&2
    remove_work "$root" debootstrap
    sleep $((try * 30))
  done
  tail -20 "$log"
  return 1
}

# Gives the system under ROOT the apt sources of RELEASE, whatever release
# this machine runs, and this machine's own acquire settings (a proxy, say:
# the files no package owns, never a package's configuration of this
# release) and name servers: use_release_apt ROOT RELEASE
use_release_apt() {
  local root=$1 f
  rm -f "$root/etc/apt/sources.list" "$root"/etc/apt/sources.list.d/*
  release_sources "$2" > "$root/etc/apt/sources.list.d/debian.sources"
  for f in /etc/apt/apt.conf.d/*; do
    grep -q '^Acquire::' "$f" 2>/dev/null && ! dpkg -S "$f" >/dev/null 2>&1 && cp "$f" "$root$f"
  done
  cp /etc/resolv.conf "$root/etc/resolv.conf"
}

# Runs apt-get or apt-cache on this machine against RELEASE's archive alone,
# its lists kept in DIR; with RELEASE_APT_ARCH set, as a system of that one
# processor with nothing installed: release_apt DIR RELEASE apt-get|apt-cache ARGS...
release_apt() {
  local dir=$1 release=$2 tool=$3
  shift 3
  mkdir -p "$dir/sources.list.d" "$dir/lists/partial" "$dir/archives/partial"
  [ -f "$dir/sources.list.d/debian.sources" ] || release_sources "$release" > "$dir/sources.list.d/debian.sources"
  local options=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$dir/sources.list.d"
    -o "Dir::State::Lists=$dir/lists" -o "Dir::Cache=$dir" -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=)
  if [ -n "${RELEASE_APT_ARCH:-}" ]; then
    : > "$dir/status"
    options+=(-o "APT::Architecture=$RELEASE_APT_ARCH" -o "APT::Architectures=$RELEASE_APT_ARCH" -o "Dir::State::status=$dir/status")
  fi
  if [ ! -f "$dir/updated" ] || [ -n "$(find "$dir/updated" -mmin +720)" ]; then
    apt-get "${options[@]}" update -q >&2 && touch "$dir/updated"
  fi
  "$tool" "${options[@]}" "$@"
}

# Whether apt would install DEB on a fresh system of RELEASE for DEB's
# processor, as its resolver answers from that release's archive (a
# simulation; apt says why not), the lists kept under DIR:
# installs_on DIR RELEASE DEB
installs_on() {
  local arch
  arch=$(dpkg-deb -f "$3" Architecture)
  RELEASE_APT_ARCH=$arch release_apt "$1/$2-$arch" "$2" apt-get install -s -q "$(realpath "$3")"
}

# Whether the README says a package built on Debian BUILT installs on
# Debian TARGET for ARCH: on its own release always; built on 12, on 13 too,
# but for armhf, whose libraries 13 renamed for its 64-bit time_t without
# the old names: says_installs BUILT TARGET ARCH
says_installs() {
  [ "$1" = "$2" ] || { [ "$1" = bookworm ] && [ "$2" = trixie ] && [ "$3" != armhf ]; }
}

# Every package built on BUILT installs exactly where the README says, on
# each release: check_installs DIR BUILT DEB... (prints a line for each;
# fails when any differs)
check_installs() {
  local dir=$1 built=$2 deb target arch failed=0 said got
  shift 2
  for deb in "$@"; do
    arch=$(dpkg-deb -f "$deb" Architecture)
    for target in trixie bookworm; do
      said=no got=no
      ! says_installs "$built" "$target" "$arch" || said=yes
      installs_on "$dir" "$target" "$deb" > "$dir/installs.log" 2>&1 && got=yes
      if [ "$said" = "$got" ]; then
        echo "ok: $arch built on $built installs on $target: $got"
      else
        grep -E '^ |^E:' "$dir/installs.log" | head -5
        echo "FAIL: $arch built on $built installs on $target: $got, where the README says $said"
        failed=1
      fi
    done
  done
  return "$failed"
}

# A copy of DEB as the version after its own (VERSION+upgrade1), for an
# upgrade by version: later_version DEB OUT
later_version() {
  local dir
  dir=$(mktemp -d)
  dpkg-deb -R "$1" "$dir/package"
  sed -i "s/^Version: .*/&+upgrade1/" "$dir/package/DEBIAN/control"
  dpkg-deb -b "$dir/package" "$2" > /dev/null
  rm -rf "$dir"
}

# This machine's own release, as a code name.
machine_release() { (. /etc/os-release && echo "$VERSION_CODENAME"); }

# Runs a command in the Debian system under $root, as root or as a user, in
# the copy of the tree in that user's home: in_root root|USER COMMAND. The
# system gets a private /dev with only the nodes made here, never the
# machine's own; with FRESH_FB_NODE set, a /dev/fb0 of group video too.
in_root() {
  local who=$1 cmd=$2 home=/root
  [ "$who" = root ] || home=/home/$who
  unshare --mount --propagation private -- bash -euo pipefail -c '
    root=$1; who=$2; home=$3; cmd=$4; ci=$5
    # The root a mount of its own, as on a real system, so that mount
    # namespaces made inside it work.
    mount --bind "$root" "$root"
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

# A copy of the tree under $src as a user would have it (no build folder, no
# git) into the system under $root: copy_tree HOME OWNER
copy_tree() {
  local home=$1 owner=$2
  rm -rf "$root$home/cube-and-clock"
  mkdir -p "$root$home/cube-and-clock"
  (cd "$src" && git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf -) |
    tar -C "$root$home/cube-and-clock" -xf -
  chroot "$root" chown -R "$owner:$owner" "$home/cube-and-clock"
}

# Removes a work folder, never following a mount out of it: the tests mount
# only inside namespaces of their own, so anything still mounted here is
# left in place and said: remove_work DIR NAME
remove_work() {
  if grep -q "^$1" <<<"$(findmnt -rn -o TARGET)"; then
    echo "$2: something is still mounted under $1; left in place" >&2
  else
    rm -rf --one-file-system "$1"
  fi
}
