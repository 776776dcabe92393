#!/usr/bin/env bash
# What --measures costs a batch: the same corpus converted with --report and with --report
# --measures, whole processes in paired rounds (farm-bench, A B A B ...), the ratio taken pair by
# pair; the target is at most 1.05. The two reports must differ only by the three columns.
#
# Corpus (make_corpus.py): UTTERANCES (default 300) of 2 to 12 s at 16 kHz, each with one of
# ROOMS (default 8) responses of 0.3 to 1 s. Settings: ROUNDS (default 10), JOBS (default 4).
set -euo pipefail
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"

rounds=${ROUNDS:-10}
utterances=${UTTERANCES:-300}
rooms=${ROOMS:-8}
jobs=${JOBS:-4}

ensure_packages g++ cmake make python3-numpy
build_programs

work=$(mktemp -d "${TMPDIR:-/tmp}/tivorna-measures.XXXXXX")
trap 'rm -rf "$work"' EXIT
require_free_gb "$work" 1
"$python" "$bench_dir/make_corpus.py" "$work/corpus" --utterances "$utterances" --rooms "$rooms"
cd "$work/corpus"
mkdir -p out

batch=("$tivorna" --batch list.tsv --jobs "$jobs" --no-progress)
"${batch[@]}" --report plain.tsv
"${batch[@]}" --report measured.tsv --measures
if ! diff <(cut -f1-11 measured.tsv) plain.tsv >/dev/null; then
  echo "the reports differ beyond the measures' columns" >&2
  exit 1
fi
echo "corpus: $utterances utterances, $rooms rooms, --jobs $jobs; A: --measures, B: without"
farm-bench -n "$rounds" --timeout 900 --vs "${batch[*]} --report plain.tsv" -- \
  "${batch[@]}" --report measured.tsv --measures
