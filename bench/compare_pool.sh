#!/usr/bin/env bash
# A pool of simulated rooms through the built tool, as a user makes one: 1,000 rooms of
# 5 x 4 x 3 m at T60 0.6 s with a circular array of 4 microphones at 16 kHz, --jobs on every
# core, timed whole by farm-bench (3 runs; the median is the figure). No peer is packaged in
# Debian (the image-method generators are on PyPI only), so none stands beside it.
# Usage: bench/compare_pool.sh [TOOL] [ROOMS]
set -euo pipefail
tool="${1:-$(cd "$(dirname "$0")/.." && pwd)/build/tool/tivorna}"
rooms="${2:-1000}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME="$work/cache"
jobs="$(nproc)"
farm-bench -n 3 --warmup 0 --timeout 900 -- "$tool" --rate 16000 --room-x 5 --room-y 4 \
  --room-z 3 --rt60 0.6 --array circular:4:0.05 --simulate "$rooms" --out "$work/pool" \
  --jobs "$jobs"
echo "rooms: $rooms, jobs: $jobs, list lines: $(($(wc -l < "$work/pool/rooms.tsv") - 1))"
