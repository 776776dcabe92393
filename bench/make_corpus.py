"""Writes a deterministic corpus for the batch benchmark: utterances, rooms, and the lists.

usage: make_corpus.py DIR --utterances N --rooms R [--rate HZ]

DIR/speech/NNNN.raw: N utterances of 2 to 12 s of speech-like noise (make_inputs.py's).
DIR/rooms/K.raw and K.txt: R responses of 0.3 to 1 s, the second as sox fir's coefficients.
DIR/lines.txt: one conversion a line, "speech response output" (output under out/), utterance
i with room i modulo R; DIR/list.tsv holds the same lines with tabs, as tivorna --batch reads.
All samples are signed 16-bit little-endian; the same arguments always give the same bytes.
"""

import argparse
import os

import numpy as np

from make_inputs import room_response, write_speech


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dir")
    parser.add_argument("--utterances", type=int, required=True)
    parser.add_argument("--rooms", type=int, required=True)
    parser.add_argument("--rate", type=int, default=16000)
    args = parser.parse_args()

    rng = np.random.default_rng(20240502)
    for sub in ("speech", "rooms"):
        os.makedirs(os.path.join(args.dir, sub), exist_ok=True)
    for k, seconds in enumerate(np.linspace(0.3, 1.0, args.rooms)):
        h = np.rint(room_response(rng, args.rate, seconds) * 30000.0)
        h.astype("<i2").tofile(os.path.join(args.dir, "rooms", f"{k}.raw"))
        np.savetxt(os.path.join(args.dir, "rooms", f"{k}.txt"), h / np.sum(np.abs(h)), fmt="%.9g")
    lines = []
    for i, seconds in enumerate(rng.uniform(2.0, 12.0, args.utterances)):
        speech = f"speech/{i:04d}.raw"
        write_speech(os.path.join(args.dir, speech), rng, args.rate, seconds)
        lines.append((speech, f"rooms/{i % args.rooms}.raw", f"out/{i:04d}.raw"))
    with open(os.path.join(args.dir, "lines.txt"), "w") as spaced, \
            open(os.path.join(args.dir, "list.tsv"), "w") as tabbed:
        for line in lines:
            spaced.write(" ".join(line) + "\n")
            tabbed.write("\t".join(line) + "\n")


if __name__ == "__main__":
    main()
