#!/usr/bin/env bash
# What a noise scene costs a conversion, whole processes in paired rounds (farm-bench: A B A B
# ..., the ratio pair by pair): two background noises through --noises against one --noise
# (target at most 1.15x), and two point noises (each one more convolution) against a plain line
# (target at most 3x). Speech SECONDS (default 10) at 16 kHz, a response of 0.5 s, noises of 7 s;
# one thread each (--threads 1), ROUNDS (default 10).
set -euo pipefail
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"

rounds=${ROUNDS:-10}
seconds=${SECONDS_OF_SPEECH:-10}

ensure_packages g++ cmake make
build_programs

work=$(mktemp -d "${TMPDIR:-/tmp}/tivorna-scenes.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
"$python" - "$seconds" <<'PY'
import math, random, struct, sys
rate, rng = 16000, random.Random(7)
def raw(name, values):
    with open(name, "wb") as f:
        f.write(struct.pack(f"<{len(values)}h", *values))
raw("s.raw", [int(9000 * math.sin(0.01 * n) * math.sin(0.0007 * n)) for n in range(int(sys.argv[1]) * rate)])
raw("h.raw", [int(30000 * 0.9994 ** n * rng.choice((-1, 1))) for n in range(rate // 2)])
raw("h2.raw", [int(30000 * 0.9992 ** n * rng.choice((-1, 1))) for n in range(rate // 2)])
for k in (1, 2):
    raw(f"n{k}.raw", [rng.randint(-6000, 6000) for _ in range(7 * rate)])
PY
printf 'a\tn1.raw\tbackground\nb\tn2.raw\tbackground\n' >background.tsv
printf 'a\tn1.raw\tpoint-background\nb\tn2.raw\tpoint-background\n' >point.tsv
printf 'hall\th.raw\nhall\th2.raw\n' >rooms.tsv
run=("$tivorna" --threads 1 --rate 16000)

echo "two background noises (A) against one --noise (B)"
farm-bench -n "$rounds" --vs "${run[*]} --noise n1.raw --snr 10 s.raw h.raw one.raw" -- \
  "${run[@]}" --noises background.tsv --noise-count 2 --snr 10 s.raw h.raw two.raw
echo "two point noises (A) against a plain line (B)"
farm-bench -n "$rounds" --vs "${run[*]} s.raw h.raw plain.raw" -- \
  "${run[@]}" --rooms rooms.tsv --noises point.tsv --noise-count 2 --snr 10 s.raw @hall point.raw
