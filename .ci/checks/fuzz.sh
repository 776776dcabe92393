#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, ASan and UBSan (warnings as errors) and runs each for a
# bounded time over a copy of its committed seeds (the fuzzer adds the inputs it finds to its corpus folder, and the
# committed one stays as it is). A crash or a broken invariant fails the check; the input that
# shows it is kept under the build folder and printed.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${TIVORNA_FUZZ_BUILD:-build-fuzz}
seconds=${TIVORNA_FUZZ_SECONDS:-60}

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTIVORNA_BUILD_FUZZ=ON -DTIVORNA_BUILD_TESTS=OFF -DTIVORNA_BUILD_BENCH=OFF \
  -DTIVORNA_INSTALL=OFF -DTIVORNA_WERROR=ON
cmake --build "$build" -j "$(nproc)" --target conversion_fuzzer list_check_fuzzer

# Each target over a copy of its own seeds: the conversion's, and the list check's.
run_target() {
  local target=$1 seeds=$2
  local corpus
  corpus=$(mktemp -d)
  cp "$seeds"/* "$corpus/"
  # Absolute: the list check's target works in a folder of its own.
  local artifacts
  artifacts=$(realpath -m "$build/fuzz-artifacts/$target")
  mkdir -p "$artifacts"
  local status=0
  "$build/fuzz/$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" >"$build/$target.log" 2>&1 ||
    status=$?
  rm -rf "$corpus"
  grep -E '^stat::(number_of_executed_units|average_exec_per_sec|new_units_added)' \
    "$build/$target.log" || true
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$build/$target.log"
    for found in "$artifacts"/*; do
      [ -f "$found" ] || continue
      echo "reproducer $found:"
      od -A d -t x1 "$found" | head -n 20
    done
    echo "fuzz: $target failed with status $status"
    return 1
  fi
  echo "fuzz: $target: no crash and no broken invariant in ${seconds} s"
}

run_target conversion_fuzzer fuzz/corpus
run_target list_check_fuzzer fuzz/list_corpus
