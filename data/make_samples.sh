#!/usr/bin/env bash
# Makes the bundled sample data: a few seconds of synthetic speech and a synthetic room.
# Needs espeak-ng, sox and python3 (Debian: apt-get install espeak-ng sox python3).
set -euo pipefail
cd "$(dirname "$0")"

espeak-ng -v en -s 150 -w speech.wav \
  "The quick brown fox jumps over the lazy dog. A room gives every voice its own colour."
sox speech.wav -t raw -e signed -b 16 -L -c 1 -r 16000 speech.raw
rm speech.wav

# A room of about 0.4 s at 16 kHz: a direct-path spike, a few early reflections, then noise
# that decays by 60 dB over the reverberation time.
python3 - <<'PY'
import math, random, struct
rate, length, rt60 = 16000, 6400, 0.35
random.seed(20261222)
h = [0.0] * length
h[0] = 1.0
for delay, gain in ((180, 0.5), (310, -0.35), (455, 0.25)):
    h[delay] += gain
decay = math.log(1000.0) / (rt60 * rate)
for n in range(80, length):
    h[n] += 0.3 * random.gauss(0.0, 1.0) * math.exp(-decay * n)
scale = 30000.0 / max(abs(v) for v in h)
with open("room.raw", "wb") as f:
    f.write(b"".join(struct.pack("<h", int(round(v * scale))) for v in h))
PY
