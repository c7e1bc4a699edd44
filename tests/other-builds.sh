#!/usr/bin/env bash
# The programs and the test suite as other builds make them, warnings as
# errors: Clang on this machine, and Debian's cross compilers for the ARM
# boards kiosks run on, arm64 (aarch64) and armhf (32-bit, no 128-bit
# integers, 64-bit times), as a packager would. Each build's whole suite
# runs, the ARM ones under qemu-user (the suite starts every program through
# the emulator, so binfmt_misc is not needed), and each cube's trace through
# a pipe is byte for byte the reference's over its first gigabyte (the
# reference built for this machine). Then the Debian package is cross-built
# for each ARM processor and checked by lintian, and its own cube, linked
# with Debian's ARM libraries, gives the same trace. With RELEASEs named,
# the arm64 clock then runs on each one's arm64 kernel under
# qemu-system-aarch64 (tests/clock/qemu-framebuffer.sh ... arm64), its
# screens matched pixel for pixel.
# Needs clang, g++-aarch64-linux-gnu, g++-arm-linux-gnueabihf, qemu-user,
# libsimde-dev and the ARM libraries of the suite (tools/install-packages
# system), and root for the packages' build dependencies.
# Usage: tests/other-builds.sh [BUILD_DIR [RELEASE...]]
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$src/build/release}")
shift || true
releases=("$@")
reference=$build/tests/cube-reference
bytes=1000000000
failures=0
mkdir -p "$src/build"
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# The first gigabyte of a cube's trace: trace_of COMMAND...
trace_of() { ("$@" || true) | head -c "$bytes" | md5sum | cut -d' ' -f1; }
expected=$(trace_of "$reference")

# name, compiler, processor (empty: this machine's), emulator, Debian's name
for row in "clang clang++ - - -" "arm64 aarch64-linux-gnu-g++ aarch64 qemu-aarch64 arm64" \
  "armhf arm-linux-gnueabihf-g++ arm qemu-arm armhf"; do
  read -r name compiler processor emulator debian <<<"$row"
  for tool in "$compiler" "$emulator"; do
    [ "$tool" = - ] || command -v "$tool" >/dev/null || { echo "other-builds: missing $tool"; exit 1; }
  done
  dir=$src/build/other-$name
  target=()
  [ "$processor" = - ] || target=(-DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR="$processor"
    -DCMAKE_CROSSCOMPILING_EMULATOR="$emulator")
  run=()
  [ "$emulator" = - ] || run=("$emulator")
  started=$SECONDS
  CI=true cmake -S "$src" -B "$dir" "${target[@]}" -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_TESTING=ON -DBUILD_BENCHMARKS=OFF > "$dir.log" 2>&1 &&
    cmake --build "$dir" -j "${CI_JOBS:-$(nproc)}" >> "$dir.log" 2>&1 ||
    { tail -30 "$dir.log"; fail "$name: the build"; continue; }
  echo "ok: $name ($compiler): built with warnings as errors ($((SECONDS - started)) s)"

  started=$SECONDS
  if ctest --test-dir "$dir" -j "${CI_JOBS:-$(nproc)}" --output-on-failure > "$dir-tests.log" 2>&1; then
    echo "ok: $name: $(grep -E 'tests passed' "$dir-tests.log")${run:+, under $run} ($((SECONDS - started)) s)"
  else
    grep -E '\*\*\*|FAIL' "$dir-tests.log" | head -40
    tail -25 "$dir-tests.log"
    fail "$name: the test suite"
  fi

  started=$SECONDS
  trace=$(trace_of "${run[@]}" "$dir/cube/cube")
  if [ "$trace" = "$expected" ]; then
    echo "ok: $name: the first $bytes bytes are the reference trace ($((SECONDS - started)) s)"
  else
    fail "$name: trace $trace, reference $expected"
  fi

  [ "$debian" != - ] || continue
  started=$SECONDS
  if ! "$src/tools/build-deb" --host-arch "$debian" > "$dir-deb.log" 2>&1; then
    tail -30 "$dir-deb.log"
    fail "$debian: the package's cross build"
    continue
  fi
  deb=$(ls "$src/build/deb-$debian"/cube-and-clock_*_"$debian".deb)
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$debian" ] || fail "$debian: the package says $(dpkg-deb -f "$deb" Architecture)"
  tags=$(lintian --pedantic "$deb" 2>&1 | grep -E '^[EW]: ' || true)
  [ -z "$tags" ] || { echo "$tags"; fail "$debian: lintian"; }
  unpacked=$dir/deb-unpacked
  rm -rf "$unpacked"
  dpkg-deb -x "$deb" "$unpacked"
  trace=$(trace_of "$emulator" "$unpacked/usr/bin/cube")
  [ "$trace" = "$expected" ] || fail "$debian: the package's cube gives trace $trace"
  echo "ok: $debian: $(basename "$deb") built, lintian-clean, its cube's trace the reference's ($((SECONDS - started)) s)"

  [ "$debian" = arm64 ] && [ ${#releases[@]} -gt 0 ] || continue
  if ! command -v qemu-system-aarch64 >/dev/null; then
    echo "################################################################"
    echo "## WARNING: qemu-system-aarch64 (qemu-system-arm) is missing:  ##"
    echo "## the arm64 clock was NOT run on a real arm64 kernel.         ##"
    echo "################################################################"
    fail "arm64: no qemu-system-aarch64"
    continue
  fi
  for release in "${releases[@]}"; do
    started=$SECONDS
    if "$src/tests/clock/qemu-framebuffer.sh" "$dir" "$release" arm64 "$build" > "$dir-qemu-$release.log" 2>&1; then
      echo "ok: arm64: the clock on $release's arm64 kernel: $(tail -n 1 "$dir-qemu-$release.log") ($((SECONDS - started)) s)"
    else
      cat "$dir-qemu-$release.log"
      fail "arm64: the clock on $release's arm64 kernel"
    fi
  done
done
if [ "$failures" -eq 0 ]; then
  kernels=
  [ ${#releases[@]} -eq 0 ] || kernels=", and the arm64 clock on the arm64 kernels of ${releases[*]}"
  echo "other-builds: clang, arm64 and armhf builds, suites and traces, the arm64 and armhf packages$kernels: all pass"
else
  echo "other-builds: $failures failed"
  exit 1
fi
