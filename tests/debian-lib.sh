# Sourced by the tests that make Debian systems with debootstrap: this
# machine's mirror and apt settings for them, and a work folder removed
# safely at the end.

# The mirror this machine's apt sources name.
machine_mirror() {
  local mirror
  mirror=$(awk '/^URIs:/ { print $2; exit }' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
  [ -n "$mirror" ] || mirror=$(awk '$1 == "deb" { print $2; exit }' /etc/apt/sources.list 2>/dev/null || true)
  echo "${mirror:-http://deb.debian.org/debian}"
}

# Gives the system under ROOT this machine's apt sources, acquire settings
# and name servers: use_machine_apt ROOT
use_machine_apt() {
  local root=$1 f
  rm -f "$root/etc/apt/sources.list"
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && cp "$f" "$root$f"
  done
  for f in /etc/apt/apt.conf.d/*; do
    grep -q '^Acquire::' "$f" 2>/dev/null && cp "$f" "$root$f"
  done
  cp /etc/resolv.conf "$root/etc/resolv.conf"
}

# Removes a work folder, never following a mount out of it: the tests mount
# only inside namespaces of their own, so anything still mounted here is
# left in place and said: remove_work DIR NAME
remove_work() {
  if findmnt -rn -o TARGET | grep -q "^$1"; then
    echo "$2: something is still mounted under $1; left in place" >&2
  else
    rm -rf --one-file-system "$1"
  fi
}
