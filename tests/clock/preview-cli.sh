#!/usr/bin/env bash
# Usage: preview-cli.sh CLOCK_PREVIEW
# The preview writes a PNG of the asked size; bad options give a usage
# message and status 2 and write nothing.
set -uo pipefail
preview=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$preview" --time "2026-12-22 10:08:30" --countdown 0 --size 320x200 --output "$tmp/a.png" || fail "valid options"
# PNG signature, then the IHDR width and height as big-endian words.
[ "$(head -c 8 "$tmp/a.png" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] || fail "not a PNG"
[ "$(od -An -tu1 -j16 -N8 "$tmp/a.png" | tr -s ' ')" = " 0 0 1 64 0 0 0 200" ] || fail "not 320x200"

for args in "--countdown 61" "--countdown -1" "--countdown 1x" "--size 0x600" "--size 800" "--size 99999x10" \
            "--time 2026-02-30_10:00:00" "--time 24:00" "--bogus" "--output" "stray"; do
  # shellcheck disable=SC2086
  out=$("$preview" $args --output "$tmp/bad.png" 2>&1)
  status=$?
  [ $status -eq 2 ] || fail "'$args' gave status $status"
  grep -q "usage: clock-preview" <<<"$out" || fail "'$args' printed no usage"
  [ ! -e "$tmp/bad.png" ] || fail "'$args' wrote a file"
done
"$preview" --time "2026-02-30 10:00:00" --output "$tmp/bad.png" 2>/dev/null && fail "31 February accepted"
"$preview" --output "$tmp/no/such/dir.png" 2>/dev/null && fail "unwritable path accepted"
echo "preview options: all cases pass"
