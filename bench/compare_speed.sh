#!/usr/bin/env bash
# Whole-process speed and peak memory of tivorna beside its peers and beside plain_tivorna (the
# same conversion on the plain step-by-step transform), all in one run, interleaved round by
# round. Installs the peers from Debian's packages when they are missing, makes its own inputs,
# builds in its own Release directory ($BUILD_DIR, default build-bench/ at the repo root).
#
# Cases:
#   a  10 s of speech, 1 s response at 16 kHz (a transform of 2^18): tivorna, sox fir, plain_tivorna
#   b  50 s of speech, 15 s response at 16 kHz (2^20):              tivorna, plain_tivorna
#   c  600 s of speech, 1 s response at 16 kHz:  tivorna, ffmpeg afir, scipy oaconvolve
#   d  1 h of speech, 1 s response at 16 kHz:    tivorna, ffmpeg afir
#   e  600 s of speech, 2 s response at 48 kHz:  tivorna, ffmpeg afir
#   f  1 h of speech, 2 s response at 48 kHz:    tivorna, ffmpeg afir
#   g  60 s of speech, 1 s response at 16 kHz (2^20):              tivorna, plain_tivorna
#
# Settings: ROUNDS (default 9), PLAIN_ROUNDS (default 5: plain_tivorna is slow), CASES
# (default "a b c d e f g"), BASELINE: another tivorna binary (an earlier build, say), run as
# "baseline" beside tivorna in cases c to f.
set -euo pipefail
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"

rounds=${ROUNDS:-9}
plain_rounds=${PLAIN_ROUNDS:-5}
cases=${CASES:-a b c d e f g}
baseline=${BASELINE:-}

ensure_packages g++ cmake make time sox ffmpeg python3-numpy python3-scipy
build_programs

work=$(mktemp -d "${TMPDIR:-/tmp}/tivorna-speed.XXXXXX")
trap 'rm -rf "$work"' EXIT
require_free_gb "$work" 3
results="$work/runs.tsv"
: >"$results"

label_a="a: 10 s + 1 s (2^18)"
label_b="b: 50 s + 15 s (2^20)"
label_c="c: 600 s + 1 s"
label_d="d: 1 h + 1 s"
label_e="e: 600 s + 2 s at 48 kHz"
label_f="f: 1 h + 2 s at 48 kHz"
label_g="g: 60 s + 1 s (2^20)"

# Each program with its command line, run in the case's directory at the case's $rate. $1 is
# where the line goes (the results, or nowhere for the warm-up), $2 the case, $3 the round.
time_tivorna() { run_timed "$1" "$2" tivorna "$3" tivorna.raw "$tivorna" speech.raw h.raw tivorna.raw; }
time_baseline() {
  run_timed "$1" "$2" baseline "$3" baseline.raw "$baseline" speech.raw h.raw baseline.raw
}
time_plain_tivorna() {
  run_timed "$1" "$2" plain_tivorna "$3" plain.raw "$plain_tivorna" speech.raw h.raw plain.raw
}
time_sox() {
  run_timed "$1" "$2" sox "$3" out.raw \
    sox -D -t raw -e signed -b 16 -L -r "$rate" -c 1 speech.raw -t raw -e signed -b 16 -L out.raw \
    fir h.txt gain -n
}
time_ffmpeg() {
  run_timed "$1" "$2" ffmpeg "$3" out.raw \
    ffmpeg -f s16le -ar "$rate" -ac 1 -i speech.raw -f s16le -ar "$rate" -ac 1 -i h.raw \
    -filter_complex '[0:a][1:a]afir' -f s16le out.raw
}
time_oaconvolve() {
  run_timed "$1" "$2" oaconvolve "$3" oaconvolve.raw \
    "$python" "$bench_dir/oaconvolve.py" speech.raw h.raw oaconvolve.raw
}

# run_case DIR LABEL RATE SPEECH_SECONDS RESPONSE_SECONDS PROGRAM...
# One untimed warm-up round (page cache, Python's byte code), then the timed rounds: every
# program once a round, in the order given; plain_tivorna only in the first PLAIN_ROUNDS. The
# case's files are removed afterwards (an hour at 48 kHz is 345.6 MB an input or output).
run_case() {
  local name=$1 dir="$work/$1" label=$2 rate=$3 speech_seconds=$4 response_seconds=$5
  shift 5
  mkdir -p "$dir"
  "$python" "$bench_dir/make_inputs.py" "$dir" --rate "$rate" --speech-seconds "$speech_seconds" \
    --response-seconds "$response_seconds" --text
  echo "$label: $(($(stat -c %s "$dir/speech.raw") / 2)) + $(($(stat -c %s "$dir/h.raw") / 2))" \
    "samples; $rounds rounds of: $*"
  (
    cd "$dir"
    local round program
    for program in "$@"; do "time_$program" /dev/null "$label" 0; done
    for round in $(seq 1 "$rounds"); do
      for program in "$@"; do
        [ "$program" = plain_tivorna ] && [ "$round" -gt "$plain_rounds" ] && continue
        "time_$program" "$results" "$label" "$round"
      done
    done
  )
  case $name in a | b | g) ;; *) rm -rf "$dir" ;; esac
}

# run_long_case DIR LABEL RATE SPEECH_SECONDS RESPONSE_SECONDS [PROGRAM...]: tivorna, the
# baseline binary when one is given, ffmpeg, then the programs named.
run_long_case() {
  local programs=(tivorna)
  [ -n "$baseline" ] && programs+=(baseline)
  run_case "$1" "$2" "$3" "$4" "$5" "${programs[@]}" ffmpeg "${@:6}"
}

# The last round's outputs of tivorna and plain_tivorna must be the same bytes.
compare_outputs() {
  local dir="$work/$1" label=$2 status
  status=$(awk -F'\t' -v c="$label" '$1 == c && $2 == "tivorna" { s = $6 } END { print s }' "$results")
  if [ "$status" != 0 ]; then
    echo "  $label: tivorna vs plain_tivorna: not compared (tivorna exit $status)"
  elif cmp -s "$dir/tivorna.raw" "$dir/plain.raw"; then
    echo "  $label: tivorna vs plain_tivorna: SAME"
  else
    echo "  $label: tivorna vs plain_tivorna: DIFFERENT"
  fi
}

echo "peers: $(sox --version 2>&1 | head -n 1 | sed 's/^.*: *//'); $(ffmpeg -version | head -n 1 | cut -d' ' -f1-3);" \
  "scipy $("$python" -c 'import scipy; print(scipy.__version__)'); $(nproc) cores"
for c in $cases; do
  case $c in
    a) run_case a "$label_a" 16000 10 1 tivorna sox plain_tivorna ;;
    b) run_case b "$label_b" 16000 50 15 tivorna plain_tivorna ;;
    c) run_long_case c "$label_c" 16000 600 1 oaconvolve ;;
    d) run_long_case d "$label_d" 16000 3600 1 ;;
    e) run_long_case e "$label_e" 48000 600 2 ;;
    f) run_long_case f "$label_f" 48000 3600 2 ;;
    g) run_case g "$label_g" 16000 60 1 tivorna plain_tivorna ;;
    *) echo "unknown case '$c' (the cases are a to g)" >&2; exit 2 ;;
  esac
done

echo
"$python" "$bench_dir/summarise.py" "$results" \
  --target time "$label_a" sox 0.8 \
  --target time "$label_a" plain_tivorna 0.2 \
  --target rss "$label_a" plain_tivorna 1.5 \
  --target time "$label_b" plain_tivorna 0.2 \
  --target rss "$label_b" plain_tivorna 1.5 \
  --target time "$label_g" plain_tivorna 0.167 \
  --target time "$label_c" ffmpeg 0.6 \
  --target time "$label_c" oaconvolve 1.0 \
  --target time "$label_d" ffmpeg 0.6 \
  --target time "$label_e" ffmpeg 0.7 \
  --target time "$label_f" ffmpeg 0.7

echo
echo "outputs, last round:"
for c in $cases; do
  case $c in
    a) compare_outputs a "$label_a" ;;
    b) compare_outputs b "$label_b" ;;
    g) compare_outputs g "$label_g" ;;
  esac
done

echo
echo "floor: the cosines and sines of every distinct angle, in one process (median of 9):"
"$distinct_angles" 18 20
