#!/usr/bin/env bash
# The fourth round's figures, before and after, in one run: tivorna beside the peers of each
# case and, where BEFORE names another build's tivorna (the main branch's, say), beside that
# one too ("baseline"), every program once a round, the rounds interleaved, so that every ratio
# is of paired runs (summarise.py: medians over the rounds, and each program's time as a
# multiple of tivorna's).
#
# Cases (CASES, default all; 1 to 7):
#   1  the recipe with --fast: 200 WAV utterances of 2 to 12 s, 10 rooms, 5 noises, an SNR drawn
#      from 0 to 20 dB, a random offset, an early target and a report, --batch --jobs 8; peer:
#      the same scripted with soundfile and scipy's fftconvolve over a pool of 8 (recipe_peer.py)
#   2  the same with the default arithmetic
#   3  --batch --fast --jobs 8, 300 raw utterances, 10 rooms; peer: sox fir through xargs -P 8
#   4  10 s x 1 s at 16 kHz, default, warm plans; peer: sox fir (coefficients summing to 1)
#   5  the same, cold: a fresh plan folder each run
#   6  60 s x 1 s, default;   7  10 s x 1 s, --fast;   8  60 s x 1 s, --fast (peer: sox)
# Settings: ROUNDS (default 7), BEFORE (a tivorna binary to time beside this one).
set -euo pipefail
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"

rounds=${ROUNDS:-7}
cases=${CASES:-"1 2 3 4 5 6 7 8"}
before=${BEFORE:-}
ensure_packages g++ cmake make time sox python3-numpy python3-scipy python3-soundfile
build_programs

work=$(mktemp -d "${TMPDIR:-/tmp}/tivorna-round4.XXXXXX")
trap 'rm -rf "$work"' EXIT
require_free_gb "$work" 2
results="$work/runs.tsv"
: >"$results"

# The WAV corpus of the recipe: make_corpus.py's utterances and rooms as WAV, five noises, and
# the list (speech, room, output, noise, no SNR of its own, early target).
make_recipe_corpus() {
  "$python" "$bench_dir/make_corpus.py" "$work/recipe" --utterances 200 --rooms 10 >/dev/null
  "$python" - "$work/recipe" <<'PY'
import os, sys
import numpy as np
import soundfile as sf
d = sys.argv[1]
for sub in ("speech", "rooms"):
    for name in os.listdir(os.path.join(d, sub)):
        if name.endswith(".raw"):
            x = np.fromfile(os.path.join(d, sub, name), dtype="<i2")
            sf.write(os.path.join(d, sub, name[:-4] + ".wav"), x, 16000, subtype="PCM_16")
os.makedirs(os.path.join(d, "noises"), exist_ok=True)
rng = np.random.default_rng(5)
for k in range(5):
    n = rng.standard_normal(16000 * (3 + 2 * k)) * 2000
    sf.write(os.path.join(d, "noises", f"{k}.wav"), n.astype(np.int16), 16000, subtype="PCM_16")
with open(os.path.join(d, "recipe.tsv"), "w") as f:
    for i in range(200):
        f.write(f"speech/{i:04d}.wav\trooms/{i % 10}.wav\tOUT/{i:04d}.wav\tnoises/{i % 5}.wav"
                f"\t\tOUT/{i:04d}-early.wav\n")
PY
}

# time_recipe RESULTS ROUND CASE PROGRAM BINARY [OPTION]: the recipe into a fresh folder.
time_recipe() {
  local folder="out-$4"
  rm -rf "$folder" && mkdir "$folder"
  sed "s|OUT/|$folder/|g" recipe.tsv >"$folder.tsv"
  if [ "$4" = scipy ]; then
    run_timed "$1" "$3" scipy "$2" "$work/$folder.time" \
      "$python" "$bench_dir/recipe_peer.py" "$folder.tsv" "$folder/report.tsv" --jobs 8
  else
    run_timed "$1" "$3" "$4" "$2" "$work/$folder.time" "$5" --batch "$folder.tsv" --jobs 8 \
      --no-progress --snr 0:20 --seed 1 --noise-offset random --report "$folder/report.tsv" \
      ${6:+"$6"}
  fi
}

recipe_case() {
  local label=$1 option=${2:-}
  local programs=(tivorna)
  [ -n "$before" ] && programs+=(baseline)
  programs+=(scipy)
  echo "$label: $rounds rounds of: ${programs[*]}"
  (
    cd "$work/recipe"
    local round program binary
    for round in $(seq 0 "$rounds"); do
      local into=$results
      [ "$round" = 0 ] && into=/dev/null
      for program in "${programs[@]}"; do
        binary=$tivorna
        [ "$program" = baseline ] && binary=$before
        time_recipe "$into" "$round" "$label" "$program" "$binary" "$option"
      done
    done
  )
}

batch_case() {
  local label="--batch --fast --jobs 8, 300 x 2-12 s, 10 rooms"
  [ -d "$work/batch" ] ||
    "$python" "$bench_dir/make_corpus.py" "$work/batch" --utterances 300 --rooms 10 >/dev/null
  local programs=(tivorna)
  [ -n "$before" ] && programs+=(baseline)
  programs+=(sox)
  echo "$label: $rounds rounds of: ${programs[*]}"
  (
    cd "$work/batch"
    local round program into
    for round in $(seq 0 "$rounds"); do
      into=$results
      [ "$round" = 0 ] && into=/dev/null
      for program in "${programs[@]}"; do
        rm -rf "out-$program" && mkdir "out-$program"
        case $program in
          sox)
            # shellcheck disable=SC2016
            run_timed "$into" "$label" sox "$round" "$work/sox.time" sh -c \
              'sed "s| out/| out-sox/|; s|\.raw \([^ ]*\)\.raw|.raw \1.txt|" lines.txt |
               xargs -P 8 -n 3 sh -c '"'"'exec sox -D -t raw -e signed -b 16 -L -r 16000 -c 1 "$1" \
                 -t raw -e signed -b 16 -L "$3" fir "$2" gain -n'"'"' sh' ;;
          *)
            local binary=$tivorna
            [ "$program" = baseline ] && binary=$before
            sed "s|\tout/|\tout-$program/|" list.tsv >"$program.tsv"
            run_timed "$into" "$label" "$program" "$round" "$work/$program.time" "$binary" \
              --batch "$program.tsv" --jobs 8 --no-progress --fast ;;
        esac
      done
    done
  )
}

# single_case LABEL SPEECH_SECONDS KIND [OPTION]: one conversion at 16 kHz with a 1 s room;
# KIND warm keeps the plan folder between runs, cold empties it before each.
single_case() {
  local label=$1 seconds=$2 kind=$3 option=${4:-} dir="$work/single-$2"
  [ -d "$dir" ] || { mkdir -p "$dir" && "$python" "$bench_dir/make_inputs.py" "$dir" --rate 16000 \
    --speech-seconds "$seconds" --response-seconds 1 --text; }
  local programs=(tivorna)
  [ -n "$before" ] && programs+=(baseline)
  programs+=(sox)
  echo "$label: $rounds rounds of: ${programs[*]}"
  (
    cd "$dir"
    local round program into binary
    for round in $(seq 0 "$rounds"); do
      into=$results
      [ "$round" = 0 ] && into=/dev/null
      for program in "${programs[@]}"; do
        if [ "$program" = sox ]; then
          run_timed "$into" "$label" sox "$round" out.raw sox -D -t raw -e signed -b 16 -L \
            -r 16000 -c 1 speech.raw -t raw -e signed -b 16 -L out.raw fir h.txt gain -n
          continue
        fi
        binary=$tivorna
        [ "$program" = baseline ] && binary=$before
        [ "$kind" = cold ] && rm -rf "cache-$program"
        run_timed "$into" "$label" "$program" "$round" "out-$program.raw" \
          env XDG_CACHE_HOME="$dir/cache-$program" "$binary" ${option:+"$option"} speech.raw h.raw \
          "out-$program.raw"
      done
    done
  )
}

echo "peers: $(sox --version 2>&1 | head -n 1 | sed 's/^.*: *//');" \
  "scipy $("$python" -c 'import scipy; print(scipy.__version__)'); $(nproc) cores" \
  "${before:+; baseline $before}"
for c in $cases; do
  case $c in
    1 | 2) [ -d "$work/recipe" ] || make_recipe_corpus ;;
  esac
  case $c in
    1) recipe_case "the recipe, 200 WAV lines, 8 jobs, --fast" --fast ;;
    2) recipe_case "the recipe, 200 WAV lines, 8 jobs, default" ;;
    3) batch_case ;;
    4) single_case "10 s x 1 s, default, warm plans" 10 warm ;;
    5) single_case "10 s x 1 s, default, cold" 10 cold ;;
    6) single_case "60 s x 1 s, default" 60 warm ;;
    7) single_case "10 s x 1 s, --fast" 10 warm --fast ;;
    8) single_case "60 s x 1 s, --fast" 60 warm --fast ;;
    *) echo "unknown case '$c' (the cases are 1 to 8)" >&2; exit 2 ;;
  esac
done
echo
"$python" "$bench_dir/summarise.py" "$results" \
  --target time "the recipe, 200 WAV lines, 8 jobs, --fast" scipy 0.25 \
  --target time "the recipe, 200 WAV lines, 8 jobs, default" scipy 0.4 \
  --target time "--batch --fast --jobs 8, 300 x 2-12 s, 10 rooms" sox 0.3 \
  --target time "10 s x 1 s, default, warm plans" sox 0.8 \
  --target time "10 s x 1 s, default, cold" sox 1.3 \
  --target time "60 s x 1 s, default" sox 0.85 \
  --target time "10 s x 1 s, --fast" sox 0.5 \
  --target time "60 s x 1 s, --fast" sox 0.6
