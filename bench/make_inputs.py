"""Writes deterministic test inputs: speech-like noise and a room response.

usage: make_inputs.py DIR --rate HZ --speech-seconds S --response-seconds T [--text]

DIR/speech.raw: noise shaped into syllables (about 4 a second) and words, with pauses between.
DIR/h.raw: a direct-path spike, one early reflection and a decaying noise tail that falls 60 dB
over the response's length. With --text, DIR/h.txt holds the same response as one coefficient
a line, scaled so that no output can clip (for sox's fir effect).
All samples are signed 16-bit little-endian; the same arguments always give the same bytes.
"""

import argparse
import os

import numpy as np

CHUNK_SECONDS = 10


def speech_chunk(rng, rate, start, count):
    t = (start + np.arange(count)) / rate
    syllables = np.sin(2 * np.pi * 4.0 * t) ** 2
    # Half-second segments, one in three silent: the pauses between words.
    segments = rng.random(int(np.ceil(count / (rate / 2))) + 1) > 1 / 3
    words = np.repeat(segments, rate // 2)[:count]
    noise = rng.standard_normal(count + 2)
    voiced = (noise[:-2] + 2 * noise[1:-1] + noise[2:]) / 4  # a gentle low-pass
    floor = 0.002 * noise[:count]
    return (syllables * words * voiced + floor) * 9000.0


def write_speech(path, rng, rate, seconds):
    total = int(round(seconds * rate))
    step = CHUNK_SECONDS * rate
    with open(path, "wb") as out:
        for start in range(0, total, step):
            chunk = speech_chunk(rng, rate, start, min(step, total - start))
            np.clip(np.rint(chunk), -32767, 32767).astype("<i2").tofile(out)


def room_response(rng, rate, seconds):
    count = int(round(seconds * rate))
    t = np.arange(count) / rate
    tail = 0.3 * rng.standard_normal(count) * 10.0 ** (-3.0 * t / seconds)
    tail[0] = 1.0
    reflection = int(0.005 * rate)
    if reflection < count:
        tail[reflection] += 0.5
    return tail / np.max(np.abs(tail))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dir")
    parser.add_argument("--rate", type=int, required=True)
    parser.add_argument("--speech-seconds", type=float, required=True)
    parser.add_argument("--response-seconds", type=float, required=True)
    parser.add_argument("--text", action="store_true")
    args = parser.parse_args()

    rng = np.random.default_rng(20240501)
    h = room_response(rng, args.rate, args.response_seconds)
    np.rint(h * 30000.0).astype("<i2").tofile(os.path.join(args.dir, "h.raw"))
    if args.text:
        coefficients = np.rint(h * 30000.0) / np.sum(np.abs(np.rint(h * 30000.0)))
        np.savetxt(os.path.join(args.dir, "h.txt"), coefficients, fmt="%.9g")
    write_speech(os.path.join(args.dir, "speech.raw"), rng, args.rate, args.speech_seconds)


if __name__ == "__main__":
    main()
