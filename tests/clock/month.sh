#!/usr/bin/env bash
# Builds and runs a month of the clock's seconds on the stand-in device
# (tests/clock/month_test.cpp): a minute or two.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset release >/dev/null
cmake --build build/release --target clock_month_test -j "${CI_JOBS:-$(nproc)}"
time build/release/tests/clock_month_test
