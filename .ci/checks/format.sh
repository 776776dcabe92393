#!/usr/bin/env bash
# Every C++ file of the tree is laid out as .clang-format says.
set -euo pipefail
cd "$(dirname "$0")/../.."

mapfile -t files < <(git ls-files '*.cpp' '*.h')
if ! clang-format --dry-run -Werror "${files[@]}"; then
  echo "format: run clang-format -i on the files above"
  exit 1
fi
echo "format: ${#files[@]} files as .clang-format says"
