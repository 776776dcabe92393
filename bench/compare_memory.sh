#!/usr/bin/env bash
# Peak resident memory of one long run: an hour of speech at 48 kHz (172,800,000 samples) with a
# 2 s response, against the bound of 16 bytes a speech sample plus 256 MiB. The inputs (about
# 350 MB, and as much again of output) go to a temporary directory that is removed at the end.
#
# Settings: SPEECH_SECONDS (default 3600), RESPONSE_SECONDS (2), RATE (48000), TMPDIR.
# Exit status: 0 when the run passes, 1 when it fails or tivorna refuses, 2 when there is too
# little disk space.
set -euo pipefail
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"

speech_seconds=${SPEECH_SECONDS:-3600}
response_seconds=${RESPONSE_SECONDS:-2}
rate=${RATE:-48000}

ensure_packages g++ cmake make time python3-numpy
build_programs

work=$(mktemp -d "${TMPDIR:-/tmp}/tivorna-memory.XXXXXX")
trap 'rm -rf "$work"' EXIT
require_free_gb "$work" 3

echo "making $speech_seconds s of speech and a $response_seconds s response at $rate Hz in $work"
"$python" "$bench_dir/make_inputs.py" "$work" --rate "$rate" --speech-seconds "$speech_seconds" \
  --response-seconds "$response_seconds"
speech_samples=$(($(stat -c %s "$work/speech.raw") / 2))
response_samples=$(($(stat -c %s "$work/h.raw") / 2))

results="$work/runs.tsv"
(cd "$work" && run_timed "$results" long tivorna 1 out.raw "$tivorna" speech.raw h.raw out.raw)
IFS=$'\t' read -r _ _ _ seconds rss_kib status <"$results"

bound_bytes=$((16 * speech_samples + 256 * 1024 * 1024))
mib() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1048576 }'; }

echo
echo "speech:       $speech_samples samples; response: $response_samples samples"
echo "wall time:    $seconds s"
echo "peak RSS:     $(mib $((rss_kib * 1024))) MiB"
echo "bound:        $(mib "$bound_bytes") MiB (16 B x $speech_samples + 256 MiB)"
if [ "$status" != 0 ]; then
  echo "result:       NOT RUN: tivorna exited with status $status" \
    "$([ "$status" = 4 ] && echo '(too long, or no memory for it)')"
  sed 's/^/  | /' "$work/out.raw.log" | grep -v 'exited with non-zero status' || true
  exit 1
fi
output_samples=$(($(stat -c %s "$work/out.raw") / 2))
if [ "$output_samples" != "$speech_samples" ]; then
  echo "result:       FAIL: the output holds $output_samples samples, not $speech_samples"
  exit 1
fi
if [ $((rss_kib * 1024)) -le "$bound_bytes" ]; then
  echo "result:       PASS"
else
  echo "result:       FAIL: over the bound"
  exit 1
fi
