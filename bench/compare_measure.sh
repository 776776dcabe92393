#!/usr/bin/env bash
# The measure table over a corpus of responses against sox's stat effect over the same files one
# by one: RESPONSES (default 1000) WAV responses of 1 s at 16 kHz (noise under exponential decays
# of T60 0.1 to 1.5 s), measured by the table in one process and by `sox FILE -n stat` a process
# a file. The two run once a round, interleaved, so that the ratio is of paired runs; the table
# gives medians. ROUNDS (default 5).
#
# Until the command line's measuring option is wired, the table runs through its driver
# (bench/measure_driver.cpp: the function the option calls, and nothing else); it is named
# tivorna in the table below.
set -euo pipefail
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"

rounds=${ROUNDS:-5}
responses=${RESPONSES:-1000}

ensure_packages g++ cmake make time sox python3-numpy
build_programs
if ! cmake --build "$build_dir" -j "$(nproc)" --target measure_driver >>"$build_dir/bench-build.log" 2>&1; then
  tail -n 30 "$build_dir/bench-build.log" >&2
  exit 1
fi
measure_driver="$build_dir/bench/measure_driver"

work=$(mktemp -d "${TMPDIR:-/tmp}/tivorna-measure.XXXXXX")
trap 'rm -rf "$work"' EXIT
results="$work/runs.tsv"
: >"$results"

mkdir "$work/responses"
"$python" - "$work/responses" "$responses" <<'PY'
import sys, wave
import numpy as np
folder, count = sys.argv[1], int(sys.argv[2])
rng = np.random.default_rng(29)
rate = 16000
n = np.arange(rate)
for i in range(count):
    t60 = 0.1 + 1.4 * i / max(count - 1, 1)
    h = rng.uniform(-1, 1, rate) * 20000 * 10.0 ** (-3.0 * n / (t60 * rate))
    h[int(rng.integers(0, 400))] = 30000
    with wave.open(f"{folder}/r{i:05d}.wav", "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(np.trunc(h).astype("<i2").tobytes())
PY
cd "$work/responses"
echo "corpus: $responses responses of 1 s at 16 kHz; $(nproc) cores;" \
  "$(sox --version 2>&1 | head -n 1 | sed 's/^.*: *//')"

run_table() { "$measure_driver" r*.wav >"$work/table.tsv"; }
# shellcheck disable=SC2016
run_sox() { for f in r*.wav; do sox "$f" -n stat 2>>"$work/stat.txt"; done; }
export -f run_table run_sox
export measure_driver work

time_way() {  # RESULTS ROUND WAY
  local program=$3
  [ "$3" = table ] && program=tivorna
  rm -f "$work/stat.txt"
  run_timed "$1" "1 s at 16 kHz" "$program" "$2" "$work/$3.time" bash -c "run_$3"
}

echo "one warm-up round, then $rounds rounds of: the measure table, sox stat"
for way in table sox; do time_way /dev/null 0 "$way"; done
for round in $(seq 1 "$rounds"); do
  for way in table sox; do time_way "$results" "$round" "$way"; done
done

echo
"$python" "$bench_dir/summarise.py" "$results" --target time "1 s at 16 kHz" sox 0.3
echo
echo "table lines: $(($(wc -l <"$work/table.tsv") - 1)) for $responses responses"
