#!/usr/bin/env bash
# Builds every target with clang and warnings as errors (the sanitizer check does the same with
# GCC), so that no build prints a warning or a note.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${TIVORNA_WARNINGS_BUILD:-build-clang}
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release \
  -DTIVORNA_WERROR=ON -DTIVORNA_INSTALL=OFF >/dev/null
log=$build/build.log
if ! cmake --build "$build" -j "$(nproc)" >"$log" 2>&1; then
  grep -E -B2 -A8 'error|warning' "$log" | head -n 80
  echo "warnings: the clang build failed"
  exit 1
fi
if grep -E -q 'warning:|note:' "$log"; then
  grep -E -B2 -A8 'warning:|note:' "$log" | head -n 80
  echo "warnings: the clang build printed a warning or note"
  exit 1
fi
echo "warnings: clang builds every target with no warning"
