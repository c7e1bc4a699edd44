#!/usr/bin/env bash
# Builds and runs the check of both number formatters over all 2^32 floats.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset release >/dev/null
cmake --build build/release --target format_exhaustive -j "${CI_JOBS:-$(nproc)}"
time build/release/tests/format_exhaustive
