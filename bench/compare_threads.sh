#!/usr/bin/env bash
# A single conversion on every core: tivorna with its default threads, its plans kept between
# runs (warm: the plan's file there from the run before; cold: the folder emptied before each
# run), beside --threads 1, an earlier build (BASELINE), sox fir (coefficients whose magnitudes
# sum to 1, so that it never clips and needs no second pass) and ffmpeg afir, interleaved round
# by round. Then fifteen single runs side by side, with the default threads and with
# --threads 1, alternately. Uses the build in $BUILD_DIR (default build/); makes its own inputs.
#
# Cases:
#   a  10 s of speech, 1 s response at 16 kHz (one transform of 2^18): sox
#   g  60 s of speech, 1 s response at 16 kHz (2^20):                  sox
#   f  1 h of speech, 2 s response at 48 kHz (the block path):        ffmpeg afir
#
# Settings: ROUNDS (default 9), SIDE_ROUNDS (default 5), CASES (default "a g f"), SIDE (default
# 15 runs side by side), BASELINE: another tivorna binary.
set -euo pipefail
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"

rounds=${ROUNDS:-9}
side_rounds=${SIDE_ROUNDS:-5}
cases=${CASES:-a g f}
side=${SIDE:-15}
baseline=${BASELINE:-}
tivorna="${BUILD_DIR:-$repo_root/build}/tool/tivorna"
[ -x "$tivorna" ] || { echo "no tivorna at $tivorna: build first" >&2; exit 2; }

ensure_packages time sox ffmpeg python3-numpy
work=$(mktemp -d "${TMPDIR:-/tmp}/tivorna-threads.XXXXXX")
trap 'rm -rf "$work"' EXIT
require_free_gb "$work" 2
results="$work/runs.tsv"
: >"$results"

label_a="a: 10 s + 1 s"
label_g="g: 60 s + 1 s"
label_f="f: 1 h + 2 s at 48 kHz"
label_side="side by side: $side x case a"

time_tivorna() {
  XDG_CACHE_HOME="$work/warm" run_timed "$1" "$2" tivorna "$3" tivorna.raw \
    "$tivorna" speech.raw h.raw tivorna.raw
}
time_tivorna_cold() {
  rm -rf "$work/cold"
  XDG_CACHE_HOME="$work/cold" run_timed "$1" "$2" tivorna_cold "$3" cold.raw \
    "$tivorna" speech.raw h.raw cold.raw
}
time_threads_1() {
  run_timed "$1" "$2" threads_1 "$3" one.raw "$tivorna" --threads 1 --no-plan-cache speech.raw \
    h.raw one.raw
}
time_baseline() {
  run_timed "$1" "$2" baseline "$3" baseline.raw "$baseline" speech.raw h.raw baseline.raw
}
time_sox() {
  run_timed "$1" "$2" sox "$3" out.raw \
    sox -D -t raw -e signed -b 16 -L -r "$rate" -c 1 speech.raw -t raw -e signed -b 16 -L out.raw \
    fir h.txt
}
time_ffmpeg() {
  run_timed "$1" "$2" ffmpeg "$3" out.raw \
    ffmpeg -f s16le -ar "$rate" -ac 1 -i speech.raw -f s16le -ar "$rate" -ac 1 -i h.raw \
    -filter_complex '[0:a][1:a]afir' -f s16le out.raw
}

# run_case NAME LABEL RATE SPEECH_SECONDS RESPONSE_SECONDS PEER
run_case() {
  local dir="$work/$1" label=$2 peer=$6
  rate=$3
  mkdir -p "$dir"
  "$python" "$bench_dir/make_inputs.py" "$dir" --rate "$rate" --speech-seconds "$4" \
    --response-seconds "$5" --text
  local programs=(tivorna tivorna_cold threads_1 "$peer")
  [ -n "$baseline" ] && programs+=(baseline)
  echo "$label: $rounds rounds of: ${programs[*]}"
  (
    cd "$dir"
    local round program
    for program in "${programs[@]}"; do "time_$program" /dev/null "$label" 0; done
    for round in $(seq 1 "$rounds"); do
      for program in "${programs[@]}"; do "time_$program" "$results" "$label" "$round"; done
    done
    for other in cold.raw one.raw ${baseline:+baseline.raw}; do
      cmp -s tivorna.raw "$other" && echo "  $other: SAME as tivorna.raw" ||
        echo "  $other: DIFFERENT from tivorna.raw"
    done
  )
  [ "$1" = a ] || rm -rf "$dir"
}

# $side conversions of case a at once, each into its own output; the group's wall time.
time_side_by_side() {
  local program=$1 round=$2
  shift 2
  local start=${EPOCHREALTIME/[.,]/}
  for i in $(seq 1 "$side"); do
    XDG_CACHE_HOME="$work/warm" "$tivorna" "$@" speech.raw h.raw "side$i.raw" &
  done
  wait
  local end=${EPOCHREALTIME/[.,]/}
  printf '%s\t%s\t%s\t%d.%06d\t1\t0\n' "$label_side" "$program" "$round" \
    $(((end - start) / 1000000)) $(((end - start) % 1000000)) >>"$results"
}

echo "peers: $(sox --version 2>&1 | head -n 1 | sed 's/^.*: *//'); $(ffmpeg -version | head -n 1 | cut -d' ' -f1-3); $(nproc) cores"
for c in $cases; do
  case $c in
    a) run_case a "$label_a" 16000 10 1 sox ;;
    g) run_case g "$label_g" 16000 60 1 sox ;;
    f) run_case f "$label_f" 48000 3600 2 ffmpeg ;;
    *) echo "unknown case '$c'" >&2; exit 2 ;;
  esac
done

if [ -d "$work/a" ]; then
  echo "$label_side: $side_rounds rounds, default threads and --threads 1 alternately"
  (
    cd "$work/a"
    for round in $(seq 1 "$side_rounds"); do
      time_side_by_side tivorna "$round"
      time_side_by_side threads_1 "$round" --threads 1
    done
  )
fi

echo
"$python" "$bench_dir/summarise.py" "$results" \
  --target time "$label_a" sox 0.8 \
  --target time "$label_g" sox 1.0 \
  --target time "$label_f" ffmpeg 0.15 \
  --target time "$label_side" threads_1 1.1
echo
echo "paired ratios (median over rounds of one program's time over another's):"
"$python" - "$results" "$label_a" "$label_g" "$label_f" <<'PY'
import statistics, sys
from collections import defaultdict
runs = defaultdict(dict)
for line in open(sys.argv[1]):
    case, program, rnd, seconds, _, status = line.rstrip("\n").split("\t")
    if status == "0":
        runs[(case, program)][int(rnd)] = float(seconds)
pairs = [("tivorna_cold", "sox"), ("tivorna_cold", "ffmpeg"), ("threads_1", "baseline"),
         ("tivorna", "tivorna_cold")]
for case in sys.argv[2:]:
    for a, b in pairs:
        x, y = runs.get((case, a), {}), runs.get((case, b), {})
        common = sorted(set(x) & set(y))
        if common:
            ratio = statistics.median(x[r] / y[r] for r in common)
            print(f"  {case}: {a} / {b} = {ratio:.3f} ({len(common)} rounds)")
PY
