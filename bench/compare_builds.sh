#!/usr/bin/env bash
# Two builds of tivorna over one set of cases, output for output: the default arithmetic must
# give the same bytes in both (a change that only makes it faster must change none), and so
# must --fast where neither build's fast arithmetic changed.
#
# usage: compare_builds.sh OLD_TIVORNA NEW_TIVORNA [--fast]
# Prints SAME or DIFFERENT for each case; exits 1 if any differs.
set -euo pipefail
old=$1 new=$2 fast=${3:-}
python=/usr/bin/python3
bench_dir="$(cd "$(dirname "$0")" && pwd)"
work=$(mktemp -d "${TMPDIR:-/tmp}/tivorna-builds.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
"$python" "$bench_dir/make_inputs.py" . --rate 16000 --speech-seconds 10 --response-seconds 1
"$python" "$bench_dir/make_corpus.py" corpus --utterances 24 --rooms 3 >/dev/null
"$python" - <<'PY'
import numpy as np
rng = np.random.default_rng(3)
(rng.standard_normal(40000) * 2000).astype("<i2").tofile("noise.raw")
(rng.standard_normal((16000, 2)) * 3000).astype("<i2").tofile("stereo.raw")
PY
export XDG_CACHE_HOME="$work/cache"

cases=(
  "plain|speech.raw h.raw"
  "aligned|--align speech.raw h.raw"
  "speech level|--level speech speech.raw h.raw"
  "noise|--rate 16000 --noise noise.raw --snr 5 --noise-offset 1.5 speech.raw h.raw"
  "noise drawn|--noise noise.raw --snr 0:20 --noise-offset random --seed 9 speech.raw h.raw"
  "early|--rate 16000 --early EARLY speech.raw h.raw"
  "recipe|--rate 16000 --noise noise.raw --snr 10 --early EARLY --level speech speech.raw h.raw"
  "threads|--threads 4 speech.raw h.raw"
)
differ=0
for entry in "${cases[@]}"; do
  name=${entry%%|*} args=${entry#*|}
  for build in old new; do
    binary=$old
    [ "$build" = new ] && binary=$new
    # The draws follow the output's path: each build writes to the same names, in turn.
    rm -f out.raw early.raw
    # shellcheck disable=SC2086  # the case's arguments are words
    "$binary" $fast ${args//EARLY/early.raw} out.raw 2>/dev/null
    mv out.raw "out-$build.raw"
    if [ -e early.raw ]; then mv early.raw "early-$build.raw"; fi
  done
  same=SAME
  cmp -s out-old.raw out-new.raw || same=DIFFERENT
  if [ -e early-old.raw ]; then cmp -s early-old.raw early-new.raw || same=DIFFERENT; fi
  rm -f early-old.raw early-new.raw
  [ "$same" = SAME ] || differ=1
  echo "$name: $same"
done
for build in old new; do
  binary=$old
  [ "$build" = new ] && binary=$new
  rm -rf corpus/out && mkdir corpus/out
  (cd corpus && "$binary" ${fast:+"$fast"} --batch list.tsv --jobs 4 --no-progress 2>/dev/null)
  mv corpus/out "corpus/out-$build"
done
if diff -rq corpus/out-old corpus/out-new >/dev/null; then echo "batch: SAME"; else
  echo "batch: DIFFERENT"
  differ=1
fi
exit "$differ"
