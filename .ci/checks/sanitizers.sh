#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test, so
# the tests' runs of the tool are checked too. A finding aborts the process and fails its test.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${TIVORNA_ASAN_BUILD:-build-asan}
jobs=$(nproc)

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTIVORNA_SANITIZE="address;undefined;float-cast-overflow" \
  -DTIVORNA_BUILD_BENCH=OFF -DTIVORNA_INSTALL=OFF -DTIVORNA_WERROR=ON
cmake --build "$build" -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1 \
  UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$build" --output-on-failure -j "$jobs"
