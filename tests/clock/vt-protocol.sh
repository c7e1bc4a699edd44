#!/usr/bin/env bash
# The stand-in's virtual terminal answers the switching protocol as Linux
# does: the table vt_protocol prints against it equals the one the qemu test
# checks on a real kernel.
# Usage: vt-protocol.sh FAKE_FB_LIBRARY VT_PROTOCOL EXPECTED
set -euo pipefail
got=$(env LD_PRELOAD="$1" FAKE_VT=2 ASAN_OPTIONS=verify_asan_link_order=0 "$2" 3 </dev/null)
if ! diff <(echo "$got") "$3"; then
  echo "FAIL: the stand-in's answers differ from the kernel's (above: < stand-in, > kernel)"
  exit 1
fi
echo "vt protocol: $(grep -c . "$3") passed, 0 failed"
