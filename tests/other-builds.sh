#!/usr/bin/env bash
# The programs as other builds make them, warnings as errors: Clang on this
# machine, and Debian's cross compilers for the ARM boards kiosks run on,
# arm64 (aarch64) and armhf (32-bit, no 128-bit integers), as a packager
# would. The cube's trace from each, the ARM ones run under qemu-user, is
# byte for byte the reference's over its first gigabyte. The clock is
# built, not run.
# Needs clang, g++-aarch64-linux-gnu, g++-arm-linux-gnueabihf, qemu-user and
# libsimde-dev. Usage: tests/other-builds.sh [BUILD_DIR]
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$src/build/release}")
reference=$build/tests/cube-reference
bytes=1000000000
failures=0
expected=$( ("$reference" || true) | head -c "$bytes" | md5sum | cut -d' ' -f1)
# name, compiler, processor (empty: this machine's), how to run what it built
for row in "clang clang++ - -" "arm64 aarch64-linux-gnu-g++ aarch64 qemu-aarch64" \
  "armhf arm-linux-gnueabihf-g++ arm qemu-arm"; do
  read -r name compiler processor emulator <<<"$row"
  for tool in "$compiler" "$emulator"; do
    [ "$tool" = - ] || command -v "$tool" >/dev/null || { echo "other-builds: missing $tool"; exit 1; }
  done
  dir=$src/build/other-$name
  target=()
  [ "$processor" = - ] || target=(-DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR="$processor")
  run=()
  [ "$emulator" = - ] || run=("$emulator")
  started=$SECONDS
  CI=true cmake -S "$src" -B "$dir" "${target[@]}" -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_PREVIEW=OFF > "$dir.log" 2>&1 &&
    cmake --build "$dir" -j "$(nproc)" --target cube clock >> "$dir.log" 2>&1 ||
    { tail -30 "$dir.log"; echo "FAIL: $name: the build"; failures=$((failures + 1)); continue; }
  trace=$( ("${run[@]}" "$dir/cube/cube" || true) | head -c "$bytes" | md5sum | cut -d' ' -f1)
  if [ "$trace" = "$expected" ]; then
    echo "ok: $name ($compiler${run:+, under $run}): the first $bytes bytes are the reference trace ($((SECONDS - started)) s)"
  else
    echo "FAIL: $name: trace $trace, reference $expected"
    failures=$((failures + 1))
  fi
done
if [ "$failures" -eq 0 ]; then
  echo "other-builds: 3 passed, 0 failed"
else
  echo "other-builds: $failures failed"
  exit 1
fi
