#!/usr/bin/env bash
# The programs for the ARM boards kiosks run on, built with Debian's cross
# compilers as a packager would (warnings are errors), and the cube's trace
# from each, run under qemu-user, byte for byte the reference's over its
# first gigabyte: arm64 (aarch64) and armhf (32-bit, no 128-bit integers).
# The clock is built, not run.
# Needs g++-aarch64-linux-gnu, g++-arm-linux-gnueabihf, qemu-user and
# libsimde-dev. Usage: tests/cross-arm.sh [BUILD_DIR]
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$src/build/release}")
reference=$build/tests/cube-reference
bytes=1000000000
failures=0
expected=$( ("$reference" || true) | head -c "$bytes" | md5sum | cut -d' ' -f1)
for target in "arm64 aarch64 aarch64-linux-gnu qemu-aarch64" "armhf arm arm-linux-gnueabihf qemu-arm"; do
  read -r arch processor triplet emulator <<<"$target"
  for tool in "$triplet-g++" "$emulator"; do
    command -v "$tool" >/dev/null || { echo "cross-arm: missing $tool"; exit 1; }
  done
  dir=$src/build/cross-$arch
  started=$SECONDS
  CI=true cmake -S "$src" -B "$dir" -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR="$processor" \
    -DCMAKE_CXX_COMPILER="$triplet-g++" -DCMAKE_BUILD_TYPE=Release -DBUILD_PREVIEW=OFF > "$dir.log" 2>&1 &&
    cmake --build "$dir" -j "$(nproc)" --target cube clock >> "$dir.log" 2>&1 ||
    { tail -30 "$dir.log"; echo "FAIL: $arch: the build"; failures=$((failures + 1)); continue; }
  trace=$( ("$emulator" "$dir/cube/cube" || true) | head -c "$bytes" | md5sum | cut -d' ' -f1)
  if [ "$trace" = "$expected" ]; then
    echo "ok: $arch ($triplet, under $emulator): the first $bytes bytes are the reference trace ($((SECONDS - started)) s)"
  else
    echo "FAIL: $arch: trace $trace, reference $expected"
    failures=$((failures + 1))
  fi
done
if [ "$failures" -eq 0 ]; then
  echo "cross-arm: 2 passed, 0 failed"
else
  echo "cross-arm: $failures failed"
  exit 1
fi
