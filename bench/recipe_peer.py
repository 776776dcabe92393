"""The recipe scripted as a user would without tivorna: soundfile and scipy's fftconvolve over a
multiprocessing pool. For each line of a list (speech, room, output, noise, -, early, all WAV):
reverberate, add the noise at an SNR drawn from 0 to 20 dB from a random offset (looped), make
the early target (the room's direct path to 50 ms after it), scale both by one factor to full
scale, write both as 16-bit WAV, and write a report of what each line got.

usage: recipe_peer.py LIST REPORT --jobs N
"""

import argparse
import multiprocessing

import numpy as np
import soundfile as sf
from scipy.signal import fftconvolve


def convert(item):
    index, (speech, room, output, noise_path, _, early_path) = item
    rng = np.random.default_rng(index)
    x, rate = sf.read(speech, dtype="int16")
    h, _ = sf.read(room, dtype="int16")
    n, _ = sf.read(noise_path, dtype="int16")
    x, h, n = x.astype(np.float64), h.astype(np.float64), n.astype(np.float64)
    y = fftconvolve(x, h)[: len(x)]
    offset = int(rng.integers(len(n)))
    segment = np.resize(np.roll(n, -offset), len(x))
    snr = rng.uniform(0, 20)
    gain = np.sqrt(np.mean(y * y) / (np.mean(segment * segment) * 10 ** (snr / 10)))
    mix = y + gain * segment
    p = int(np.argmax(np.abs(h)))
    he = np.zeros_like(h)
    first, last = max(0, p - rate // 1000), min(len(h), p + rate // 20 + 1)
    he[first:last] = h[first:last]
    early = fftconvolve(x, he)[: len(x)]
    scale = 32767 / max(np.max(np.abs(mix)), np.max(np.abs(early)))
    sf.write(output, np.trunc(mix * scale).astype(np.int16), rate, subtype="PCM_16")
    sf.write(early_path, np.trunc(early * scale).astype(np.int16), rate, subtype="PCM_16")
    return f"{output}\t{scale:.9g}\t{gain:.9g}\t{snr:.3f}\t{offset}\n"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("list")
    parser.add_argument("report")
    parser.add_argument("--jobs", type=int, default=8)
    args = parser.parse_args()
    with open(args.list) as f:
        lines = [line.rstrip("\n").split("\t") for line in f if line.strip()]
    with multiprocessing.Pool(args.jobs) as pool:
        rows = pool.map(convert, enumerate(lines), chunksize=4)
    with open(args.report, "w") as f:
        f.write("output\tscale\tnoise_gain\tsnr_db\tnoise_offset\n")
        f.writelines(rows)


if __name__ == "__main__":
    main()
