#!/usr/bin/env bash
# The clock's unit confined setting by setting, as systemd itself judges
# each (systemd-analyze security, offline, on the unit file): every check
# the unit's hardening passes must pass, and its devices must be its
# framebuffer and its terminal alone, so that dropping any one line of the
# confinement fails, whatever the overall score still says.
# A template (NAME@.service) is judged as its instance for TTY.
# Usage: unit-security.sh UNIT_FILE TTY
set -euo pipefail
unit=${1:?usage: unit-security.sh UNIT_FILE TTY} tty=${2:?usage: unit-security.sh UNIT_FILE TTY}
command -v systemd-analyze >/dev/null || { echo "unit-security: no systemd-analyze"; exit 77; }
case "$unit" in
  *@.service)
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' EXIT
    cp "$unit" "$tmp/$(basename "${unit%.service}")$tty.service"
    unit=$tmp/$(basename "${unit%.service}")$tty.service ;;
esac
table=$(systemd-analyze security --offline=true --no-pager "$unit" 2>&1) || true
failed=0
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }
passes=(
  NoNewPrivileges= AmbientCapabilities= User=/DynamicUser= RemoveIPC= RestrictRealtime= RestrictSUIDSGID=
  ProtectSystem= ProtectHome= PrivateTmp= PrivateMounts= ProtectKernelTunables= ProtectKernelModules=
  ProtectKernelLogs= ProtectControlGroups= ProtectClock= ProtectHostname= ProtectProc= LockPersonality=
  MemoryDenyWriteExecute= SystemCallArchitectures= IPAddressDeny= UMask= KeyringMode= NotifyAccess= Delegate=
  CapabilityBoundingSet=~CAP_SYS_ADMIN CapabilityBoundingSet=~CAP_SYS_PTRACE CapabilityBoundingSet=~CAP_NET_ADMIN
  CapabilityBoundingSet=~CAP_SYS_TIME CapabilityBoundingSet=~CAP_KILL CapabilityBoundingSet=~CAP_MKNOD
  'CapabilityBoundingSet=~CAP_(DAC_*|FOWNER|IPC_OWNER)' 'CapabilityBoundingSet=~CAP_SET(UID|GID|PCAP)'
  RestrictNamespaces=~user RestrictNamespaces=~pid RestrictNamespaces=~net RestrictNamespaces=~uts
  RestrictNamespaces=~mnt RestrictNamespaces=~cgroup RestrictNamespaces=~ipc
  RestrictAddressFamilies=~AF_PACKET RestrictAddressFamilies=~AF_NETLINK
  SystemCallFilter=~@privileged SystemCallFilter=~@resources SystemCallFilter=~@mount SystemCallFilter=~@module
  SystemCallFilter=~@reboot SystemCallFilter=~@swap SystemCallFilter=~@raw-io SystemCallFilter=~@clock
  SystemCallFilter=~@debug SystemCallFilter=~@cpu-emulation SystemCallFilter=~@obsolete
)
for name in "${passes[@]}"; do
  row=$(grep -F -- " $name " <<<"$table" | head -1 || true)
  case "$row" in
    "✓ "*) ;;
    "") fail "systemd-analyze has no check $name" ;;
    *) fail "$name: $(sed 's/  */ /g' <<<"$row")" ;;
  esac
done
# A user made for the service while it runs, not one of the system's.
grep -F " User=/DynamicUser= " <<<"$table" | grep -q transient || fail "not a dynamic user: $(grep -F "User=/DynamicUser=" <<<"$table")"
# The devices: its framebuffer and its terminal read and written, the
# controlling terminal, and the real-time clock's read that ProtectClock=
# leaves (DevicePolicy=closed: nothing else).
devices=$(sed -n 's/.*DeviceAllow= .*device ACL with some special devices: *\(.*[^ ]\) \{2,\}[0-9.]*$/\1/p' <<<"$table" |
  tr ' ' '\n' | sort | tr '\n' ' ')
expected=$(printf '%s\n' char-rtc:r /dev/tty:rw "/dev/$tty:rw" /dev/fb0:rw | sort | tr '\n' ' ')
[ "$devices" = "$expected" ] || fail "devices allowed: '${devices}', not '${expected}'"
if [ "$failed" -gt 0 ]; then
  echo "unit-security $unit: $failed failed"
  exit 1
fi
echo "unit-security $unit: ${#passes[@]} checks and the devices, 1 passed, 0 failed"
