#!/usr/bin/env bash
# Builds the libFuzzer target with clang, ASan and UBSan (warnings as errors) and runs it for a bounded time over a
# copy of the committed seeds (the fuzzer adds the inputs it finds to its corpus folder, and the
# committed one stays as it is). A crash or a broken invariant fails the check; the input that
# shows it is kept under the build folder and printed.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${TIVORNA_FUZZ_BUILD:-build-fuzz}
seconds=${TIVORNA_FUZZ_SECONDS:-60}

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTIVORNA_BUILD_FUZZ=ON -DTIVORNA_BUILD_TESTS=OFF -DTIVORNA_BUILD_BENCH=OFF \
  -DTIVORNA_INSTALL=OFF -DTIVORNA_WERROR=ON
cmake --build "$build" -j "$(nproc)" --target conversion_fuzzer

corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
cp fuzz/corpus/* "$corpus/"
artifacts=$build/fuzz-artifacts
mkdir -p "$artifacts"

status=0
"$build/fuzz/conversion_fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
  -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" >"$build/fuzz.log" 2>&1 ||
  status=$?
grep -E '^stat::(number_of_executed_units|average_exec_per_sec|new_units_added)' "$build/fuzz.log" ||
  true
if [ "$status" -ne 0 ]; then
  tail -n 60 "$build/fuzz.log"
  for found in "$artifacts"/*; do
    [ -f "$found" ] || continue
    echo "reproducer $found:"
    od -A d -t x1 "$found" | head -n 20
  done
  echo "fuzz: the fuzzer failed with status $status"
  exit 1
fi
echo "fuzz: no crash and no broken invariant in ${seconds} s"
