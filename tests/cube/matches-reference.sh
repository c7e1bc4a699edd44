#!/usr/bin/env bash
# Usage: matches-reference.sh CUBE REFERENCE [BYTES]
# The cube's trace must equal, byte for byte, the same loop printed by printf.
set -euo pipefail
cube=$1 reference=$2 bytes=${3:-200000000}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$cube" | head -c "$bytes" >"$tmp/cube" || true
"$reference" | head -c "$bytes" >"$tmp/reference" || true
[ "$(stat -c %s "$tmp/cube")" -eq "$bytes" ] || { echo "cube wrote too little"; exit 1; }
head -n 36 "$tmp/cube"
cmp "$tmp/cube" "$tmp/reference"
echo "through a pipe: identical over $bytes bytes ($(($(wc -l <"$tmp/cube") / 12)) frames)"
# Into a file, which gets blocks written rather than pages handed over: the
# file size limit ends the cube (status 1, a write error) after 100 MB.
status=0
(trap '' XFSZ; ulimit -f $((100000000 / 1024)); exec "$cube" >"$tmp/file" 2>"$tmp/err") || status=$?
[ "$status" -eq 1 ] && grep -q "cube: write error: File too large" "$tmp/err" || { echo "into a file: status $status"; exit 1; }
size=$(stat -c %s "$tmp/file")
[ "$size" -gt 99000000 ] || { echo "into a file: only $size bytes"; exit 1; }
cmp -n "$size" "$tmp/file" "$tmp/reference"
echo "into a file: identical over $size bytes"
