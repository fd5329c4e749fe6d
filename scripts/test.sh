#!/usr/bin/env bash
# Installs the dependencies, then builds and runs every test: a Release build
# runs the unit and end-to-end tests and the quick benchmark programs, and a
# Debug build with AddressSanitizer and UndefinedBehaviorSanitizer runs the
# unit tests again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
bash "$root/scripts/install-deps.sh"

cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" -j "$jobs"
ctest --test-dir "$root/build" --output-on-failure -j "$jobs" --timeout 900
# The benchmark programs that finish quickly: any wrong verdict fails.
bash "$root/bench/run" --binary "$root/build/kestrin" --quick --timeout 60

cmake -S "$root" -B "$root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKESTRIN_SANITIZE=ON >/dev/null
cmake --build "$root/build-asan" -j "$jobs"
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs" --timeout 900 -L unit
