#!/usr/bin/env bash
# A corpus in one process against one process a line: tivorna --batch --jobs N beside the same
# lines as single runs of tivorna through xargs -P N, and beside sox's fir effect run a line at
# a time through xargs -P N, for N = the cores this machine has and N = 1. Every program runs
# once a round, the rounds interleaved, so that the ratios are of paired runs; the table gives
# medians. The batch's outputs must be the same bytes as the single runs'.
#
# Corpus (make_corpus.py): UTTERANCES (default 300) of 2 to 12 s at 16 kHz, each with one of
# ROOMS (default 8) responses of 0.3 to 1 s. Settings: ROUNDS (default 5), JOBS (default: the
# counts above, "$(nproc) 1").
#
# Peak RSS is that of the largest single process (GNU time's figure for the process tree): for
# the batch the whole batch, for the others one conversion, of which N run at once.
set -euo pipefail
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"

rounds=${ROUNDS:-5}
utterances=${UTTERANCES:-300}
rooms=${ROOMS:-8}
jobs_list=${JOBS:-"$(nproc) 1"}

ensure_packages g++ cmake make time sox python3-numpy
build_programs

work=$(mktemp -d "${TMPDIR:-/tmp}/tivorna-batch.XXXXXX")
trap 'rm -rf "$work"' EXIT
require_free_gb "$work" 1
results="$work/runs.tsv"
: >"$results"

"$python" "$bench_dir/make_corpus.py" "$work/corpus" --utterances "$utterances" --rooms "$rooms"
cd "$work/corpus"
echo "corpus: $utterances utterances, $(($(du -sk speech | cut -f1) / 1024)) MiB of speech;" \
  "$rooms rooms; $(nproc) cores; $(sox --version 2>&1 | head -n 1 | sed 's/^.*: *//')"

# Each way of converting the corpus into the folder $1, with N = $2 at once.
run_batch() {
  sed "s|\tout/|\t$1/|" list.tsv >"$1.tsv"
  "$tivorna" --batch "$1.tsv" --jobs "$2" --no-progress
}
run_single() {
  sed "s| out/| $1/|" lines.txt | xargs -P "$2" -L 1 "$tivorna"
}
# sox fir's normalising pass (gain -n) gives the same kind of result: full scale. The paths
# are the inner shell's arguments, expanded there.
# shellcheck disable=SC2016
run_sox() {
  sed "s| out/| $1/|; s|\.raw \([^ ]*\)\.raw|.raw \1.txt|" lines.txt |
    xargs -P "$2" -n 3 sh -c 'exec sox -D -t raw -e signed -b 16 -L -r 16000 -c 1 "$1" \
      -t raw -e signed -b 16 -L "$3" fir "$2" gain -n' sh
}

# time_way RESULTS ROUND WAY N: converts the corpus afresh into out-WAY-N/ and times it.
time_way() {
  local results=$1 round=$2 way=$3 n=$4 folder="out-$3-$4"
  rm -rf "$folder"
  mkdir "$folder"
  local program=$way
  [ "$way" = batch ] && program=tivorna
  [ "$way" = single ] && program="single runs"
  run_timed "$results" "N=$n" "$program" "$round" "$work/$folder.time" \
    bash -c "run_$way \"\$@\"" bash "$folder" "$n"
}
export -f run_batch run_single run_sox
export tivorna

for n in $jobs_list; do
  echo "N=$n: one warm-up round, then $rounds rounds of: tivorna --batch, single runs, sox"
  for way in batch single sox; do time_way /dev/null 0 "$way" "$n"; done
  for round in $(seq 1 "$rounds"); do
    for way in batch single sox; do time_way "$results" "$round" "$way" "$n"; done
  done
done

echo
targets=()
for n in $jobs_list; do
  targets+=(--target time "N=$n" "single runs" 0.5 --target time "N=$n" sox 0.333)
done
"$python" "$bench_dir/summarise.py" "$results" "${targets[@]}"

echo
echo "outputs, last round:"
for n in $jobs_list; do
  if diff -rq "out-batch-$n" "out-single-$n" >/dev/null &&
     [ "$(find "out-batch-$n" -type f | wc -l)" -eq "$utterances" ]; then
    echo "  N=$n: the batch's $utterances outputs are the single runs' bytes: SAME"
  else
    echo "  N=$n: the batch's outputs and the single runs' differ: DIFFERENT"
  fi
done
