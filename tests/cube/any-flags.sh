#!/usr/bin/env bash
# The trace does not depend on the flags a user or a distribution builds
# with. The cube built alone with -march=haswell, which offers fused
# multiply-adds to every file, optimised at link time as the build does,
# must give the reference trace: its first 50 MB through a pipe, byte for
# byte. Needs a processor with FMA and AVX2 to run that build.
# Usage: tests/cube/any-flags.sh [BUILD_DIR]   (the reference comes from there)
set -euo pipefail
build=$(realpath "${1:-build/release}")
reference=$build/tests/cube-reference
source=$(realpath "$(dirname "$0")/../..")
bytes=50000000
for feature in fma avx2; do
  grep -qw "$feature" /proc/cpuinfo || { echo "this processor has no $feature: cannot run a -march=haswell build"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The logs go with the build directory: shown when a step fails.
CXXFLAGS="-march=haswell" cmake -S "$source" -B "$work" -DCMAKE_BUILD_TYPE=Release >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; echo "FAIL: configuring with -march=haswell"; exit 1; }
cmake --build "$work" --target cube -j "${CI_JOBS:-$(nproc)}" >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; echo "FAIL: building with -march=haswell"; exit 1; }
# The cube ends by SIGPIPE once head has its bytes.
"$work/cube/cube" | head -c "$bytes" >"$work/trace" || true
"$reference" | head -c "$bytes" >"$work/expected" || true
if ! cmp "$work/expected" "$work/trace"; then
  echo "FAIL: built with -march=haswell, the trace differs from the reference"
  exit 1
fi
echo "ok: built with -march=haswell, the first $bytes bytes are the reference trace"
