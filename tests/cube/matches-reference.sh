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
echo "identical over $bytes bytes ($(($(wc -l <"$tmp/cube") / 12)) frames)"
