#!/usr/bin/env bash
# tivorna --fast beside sox's fir effect and beside tivorna's default arithmetic, all in one
# run, interleaved round by round (paired ratios; the machine is shared and noisy). In the table
# "tivorna" is the run with --fast and "exact" the same binary without it, so that every ratio is
# over the fast run.
#
#   single  10 s of speech, 1 s response at 16 kHz: tivorna --fast, exact, sox fir (coefficients
#           whose magnitudes sum to 1, normalised with gain -n)
#   batch   UTTERANCES (default 200) of 2 to 12 s, ROOMS (default 8) rooms of 0.3 to 1 s:
#           tivorna --batch --fast --jobs JOBS beside sox fir a line at a time through
#           xargs -P JOBS (default 8)
#
# Settings: ROUNDS (default 11), BUILD_DIR as for compare_speed.sh.
set -euo pipefail
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"

rounds=${ROUNDS:-11}
utterances=${UTTERANCES:-200}
rooms=${ROOMS:-8}
jobs=${JOBS:-8}

ensure_packages g++ cmake make time sox python3-numpy
build_programs

work=$(mktemp -d "${TMPDIR:-/tmp}/tivorna-fast.XXXXXX")
trap 'rm -rf "$work"' EXIT
require_free_gb "$work" 1
results="$work/runs.tsv"
: >"$results"
single="single: 10 s + 1 s"
batch="batch: $utterances lines, N=$jobs"

mkdir -p "$work/single"
"$python" "$bench_dir/make_inputs.py" "$work/single" --rate 16000 --speech-seconds 10 \
  --response-seconds 1 --text
"$python" "$bench_dir/make_corpus.py" "$work/corpus" --utterances "$utterances" --rooms "$rooms"

time_single() {
  local results=$1 round=$2
  cd "$work/single"
  run_timed "$results" "$single" tivorna "$round" fast.raw "$tivorna" --fast speech.raw h.raw fast.raw
  run_timed "$results" "$single" exact "$round" exact.raw "$tivorna" speech.raw h.raw exact.raw
  run_timed "$results" "$single" sox "$round" sox.raw \
    sox -D -t raw -e signed -b 16 -L -r 16000 -c 1 speech.raw -t raw -e signed -b 16 -L sox.raw \
    fir h.txt gain -n
}

# The paths of sox's lines are the inner shell's arguments, expanded there.
# shellcheck disable=SC2016
run_sox() {
  sed "s| out/| $1/|; s|\.raw \([^ ]*\)\.raw|.raw \1.txt|" lines.txt |
    xargs -P "$2" -n 3 sh -c 'exec sox -D -t raw -e signed -b 16 -L -r 16000 -c 1 "$1" \
      -t raw -e signed -b 16 -L "$3" fir "$2" gain -n' sh
}
run_fast_batch() {
  sed "s|\tout/|\t$1/|" list.tsv >"$1.tsv"
  "$tivorna" --batch "$1.tsv" --fast --jobs "$2" --no-progress
}
export -f run_sox run_fast_batch
export tivorna

time_batch() {
  local results=$1 round=$2 way folder
  cd "$work/corpus"
  for way in fast_batch sox; do
    folder="out-$way"
    rm -rf "$folder"
    mkdir "$folder"
    local program=sox
    [ "$way" = fast_batch ] && program=tivorna
    run_timed "$results" "$batch" "$program" "$round" "$work/$folder.time" \
      bash -c "run_$way \"\$@\"" bash "$folder" "$jobs"
  done
}

echo "$(nproc) cores; $(sox --version 2>&1 | head -n 1 | sed 's/^.*: *//');" \
  "one warm-up round, then $rounds rounds"
time_single /dev/null 0
time_batch /dev/null 0
for round in $(seq 1 "$rounds"); do
  time_single "$results" "$round"
  time_batch "$results" "$round"
done

# The fast output within one unit of the exact one, sample for sample.
"$python" - "$work/single/fast.raw" "$work/single/exact.raw" <<'PY'
import sys
import numpy as np
a, b = (np.fromfile(p, "<i2").astype(int) for p in sys.argv[1:])
print(f"single: --fast vs default: {np.count_nonzero(a != b)} of {a.size} samples differ, "
      f"by at most {np.abs(a - b).max()}")
PY

echo
"$python" "$bench_dir/summarise.py" "$results" \
  --target time "$single" sox 0.35 \
  --target time "$batch" sox 0.2
