#!/usr/bin/env bash
# The panel's address from the kernel's own interface list when it is longer
# than the first request holds: in a network namespace of its own, forty
# loopback addresses come first and the wanted one after them.
# Needs root (for the namespace) and iproute2; status 77 (skipped) without.
# Usage: panel-address.sh PANEL_LINES
set -euo pipefail
lines=$1
if [ "$(id -u)" != 0 ] || ! command -v ip >/dev/null || ! unshare --net true 2>/dev/null; then
  echo "needs root, iproute2 and network namespaces: skipped"
  exit 77
fi
out=$(unshare --net bash -euc '
  ip link set lo up
  for i in $(seq 2 41); do ip addr add "127.0.0.$i/8" dev lo; done
  ip link add v0 type veth peer name v1
  ip addr add 10.9.8.7/24 dev v0
  ip link set v0 up
  "$1"' panel "$lines")
echo "$out"
grep -Eq ' 10\.9\.8\.7$' <<<"$out" || { echo "FAIL: the address past the first 32 entries was not found"; exit 1; }
echo "panel address: 1 passed, 0 failed"
