#!/usr/bin/env bash
# Usage: matches-late-frames.sh CUBE_FROM_FRAME REFERENCE [FIRST_FRAME] [BYTES]
# From frame 30,000,000 on (the numbers have three integer digits, and the
# angle stopped growing at frame 22,918,663) the cube's trace must still
# equal the independent reference byte for byte. Both compute the frames
# before it without printing them: the cube's own loop (cube_from_frame)
# and the reference's.
set -euo pipefail
cube=$1 reference=$2 first=${3:-30000000} bytes=${4:-20000000}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$cube" "$first" | head -c "$bytes" >"$tmp/cube" || true
"$reference" "$first" | head -c "$bytes" >"$tmp/reference" || true
[ "$(stat -c %s "$tmp/cube")" -eq "$bytes" ] || { echo "cube wrote too little"; exit 1; }
head -n 3 "$tmp/cube"
cmp "$tmp/cube" "$tmp/reference"
echo "from frame $first: identical over $bytes bytes"
