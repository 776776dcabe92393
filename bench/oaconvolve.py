"""The tool's job done with scipy's overlap-add convolution, as a whole-process peer.

usage: oaconvolve.py speech.raw h.raw out.raw

Reads both raw files as float64, convolves in full, scales by the peak of the whole convolution
to 32767, truncates toward zero and writes as many samples as the speech held.
"""

import sys

import numpy as np
from scipy.signal import oaconvolve


def main():
    speech_path, response_path, output_path = sys.argv[1:4]
    x = np.fromfile(speech_path, dtype="<i2").astype(np.float64)
    h = np.fromfile(response_path, dtype="<i2").astype(np.float64)
    full = oaconvolve(x, h)
    peak = np.max(np.abs(full))
    out = np.zeros(len(x)) if peak == 0 else np.trunc(full[: len(x)] / peak * 32767.0)
    out.astype("<i2").tofile(output_path)


if __name__ == "__main__":
    main()
