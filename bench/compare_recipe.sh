#!/usr/bin/env bash
# What the augmentation recipe costs: a 10 s + 1 s conversion at 16 kHz (make_inputs.py) without
# options, with a noise at a ratio (3 s of noise, looped), with an early target, and with both,
# interleaved round by round in one run, so that the ratios are of paired runs. Builds in its own
# Release directory ($BUILD_DIR, default build-bench/ at the repo root).
#
# Settings: ROUNDS (default 21).
set -euo pipefail
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"

rounds=${ROUNDS:-21}
ensure_packages g++ cmake make time python3-numpy libsoxr-dev
build_programs

work=$(mktemp -d "${TMPDIR:-/tmp}/tivorna-recipe.XXXXXX")
trap 'rm -rf "$work"' EXIT
results="$work/runs.tsv"
: >"$results"
label="10 s + 1 s at 16 kHz"

"$python" "$bench_dir/make_inputs.py" "$work" --rate 16000 --speech-seconds 10 --response-seconds 1
"$python" - "$work/noise.raw" <<'PY'
import sys
import numpy as np
rng = np.random.default_rng(7)
(rng.standard_normal(48000) * 2000).astype("<i2").tofile(sys.argv[1])
PY

# The programs, each the tool with the recipe's options of its name.
time_tivorna() {
  run_timed "$1" "$label" tivorna "$2" plain.raw "$tivorna" speech.raw h.raw plain.raw
}
time_noise() {
  run_timed "$1" "$label" noise "$2" noisy.raw "$tivorna" --noise noise.raw --snr 10 \
    speech.raw h.raw noisy.raw
}
time_early() {
  run_timed "$1" "$label" early "$2" out.raw "$tivorna" --rate 16000 --early early.raw \
    speech.raw h.raw out.raw
}
time_both() {
  run_timed "$1" "$label" noise+early "$2" both.raw "$tivorna" --rate 16000 --noise noise.raw \
    --snr 10 --early early2.raw speech.raw h.raw both.raw
}

echo "$label: $rounds rounds of: tivorna, noise, early, noise+early; $(nproc) cores"
(
  cd "$work"
  for program in tivorna noise early both; do "time_$program" /dev/null 0; done
  for round in $(seq 1 "$rounds"); do
    for program in tivorna noise early both; do "time_$program" "$results" "$round"; done
  done
)
echo
"$python" "$bench_dir/summarise.py" "$results"
echo
echo "targets (time over tivorna's, median of paired runs): noise <= 1.10, early <= 1.35"
