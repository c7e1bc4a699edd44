#!/usr/bin/env bash
# The prompt guard's generator against enable links made in a private
# /etc/systemd/system and /run/systemd/system: a drop-in for each terminal a
# clock is enabled on (clock.service being tty8's), both clocks of one
# terminal in one drop-in, nothing for a name that is not a virtual
# terminal's, nor for a clock unit that is a file rather than a link.
# Needs root, unshare (a mount namespace) and /etc/systemd/system to mount
# over (nothing is made outside the namespace); skipped (77) without them.
# Usage: guard-generator.sh GENERATOR
set -euo pipefail
generator=$(realpath "${1:?usage: guard-generator.sh GENERATOR}")
[ "$(id -u)" -eq 0 ] && unshare --mount true 2>/dev/null && [ -d /etc/systemd/system ] ||
  { echo "guard-generator: needs root, unshare and /etc/systemd/system"; exit 77; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
unshare --mount --propagation private -- bash -euc '
  mount -t tmpfs tmpfs /etc/systemd/system
  mount -t tmpfs tmpfs /run
  wants=/etc/systemd/system/dev-fb0.device.wants
  mkdir -p "$wants" /run/systemd/system/dev-fb0.device.wants /etc/systemd/system/graphical.target.wants
  for unit in clock.service clock@tty8.service "clock@..\\x2fetc.service" "clock@tty9 x.service" clock@ttyS0.service; do
    ln -s /usr/lib/systemd/system/clock@.service "$wants/$unit"
  done
  ln -s /usr/lib/systemd/system/clock@.service /run/systemd/system/dev-fb0.device.wants/clock@tty12.service
  : > /etc/systemd/system/graphical.target.wants/clock@tty3.service
  "$1" "$2"' guard "$generator" "$out"
failed=0
expect() {  # expect DROP_IN TEXT
  local got
  got=$(cat "$out/$1" 2>/dev/null || echo "(none)")
  if [ "$got" = "$2" ]; then echo "ok: $1"; else printf 'FAIL: %s is\n%s\nnot\n%s\n' "$1" "$got" "$2"; failed=1; fi
}
expect getty@tty8.service.d/clock-guard.conf $'[Unit]\nConflicts=clock.service\nAfter=clock.service\n[Unit]\nConflicts=clock@tty8.service\nAfter=clock@tty8.service'
expect getty@tty12.service.d/clock-guard.conf $'[Unit]\nConflicts=clock@tty12.service\nAfter=clock@tty12.service'
made=$(cd "$out" && find . -type f | sort | tr '\n' ' ')
[ "$made" = "./getty@tty12.service.d/clock-guard.conf ./getty@tty8.service.d/clock-guard.conf " ] ||
  { echo "FAIL: the generator made $made"; failed=1; }
exit "$failed"
