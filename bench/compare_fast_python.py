#!/usr/bin/python3
"""Reverberator(fast=True) in a data loader's loop, beside scipy and the default Reverberator.

usage: bench/compare_fast_python.py        (run by Debian's /usr/bin/python3)
environment: BUILD_DIR (default build-bench/ at the repo root), UTTERANCES (200), ROUNDS (5)

The inputs of compare_python.py: UTTERANCES utterances of 2 to 12 s at 16 kHz and a 1 s room.
Each round takes every utterance once through Reverberator(room, fast=True), Reverberator(room)
and scipy.signal.fftconvolve followed by the same normalisation, in an order that turns with the
utterance. The Reverberators are made once, before the first round, so that from the second
round on they hold the plans (and the fast one the room's spectrum) of every length; the first
round's figures, with everything made as it goes, are printed apart. Printed: the medians of
each loop's total, the median over utterances of the paired ratios to scipy, and how far the
fast samples are from the default ones. Target: fast per utterance at most 0.25 of scipy.
"""

import os
import statistics
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from compare_python import RATE, REPO, build_module, ensure_packages, make_inputs, scipy_reverberate


def main():
    count = int(os.environ.get("UTTERANCES", 200))
    rounds = int(os.environ.get("ROUNDS", 5))
    build_dir = Path(os.environ.get("BUILD_DIR", REPO / "build-bench")).resolve()
    ensure_packages("python3-numpy", "python3-scipy")
    sys.path.insert(0, str(build_module(build_dir)))
    import numpy as np
    from scipy.signal import fftconvolve

    import tivorna

    room, utterances = make_inputs(np, count)
    fast = tivorna.Reverberator(room, fast=True)
    exact = tivorna.Reverberator(room)
    ways = {
        "Reverberator(fast=True)": fast,
        "Reverberator()": exact,
        "fftconvolve + normalisation": lambda s: scipy_reverberate(np, fftconvolve, s, room),
    }
    names = list(ways)
    times = {name: [[] for _ in utterances] for name in names}
    largest = differing = 0
    for r in range(rounds + 1):
        for i, speech in enumerate(utterances):
            turn = (i + r) % len(names)
            for name in names[turn:] + names[:turn]:
                start = time.perf_counter()
                ways[name](speech)
                times[name][i].append(time.perf_counter() - start)
            if r == 0:
                d = np.abs(fast(speech).astype(np.int32) - exact(speech))
                largest = max(largest, int(d.max(initial=0)))
                differing += int(np.count_nonzero(d))
    scipy_name = names[2]
    print(f"{count} utterances, {sum(map(len, utterances)) / RATE:.0f} s in all, a 1 s room; "
          f"{len(os.sched_getaffinity(0))} cores usable, load {os.getloadavg()[0]:.1f}")
    print(f"\nfirst round (plans and spectra made as each length first comes):")
    for name in names:
        print(f"   {name:29s} {1e3 * sum(t[0] for t in times[name]) / count:6.2f} ms an utterance")
    print(f"\nrounds 2 to {rounds + 1} (medians):")
    ratio = {}
    for name in names:
        totals = [sum(t[r] for t in times[name]) for r in range(1, rounds + 1)]
        ratio[name] = statistics.median(
            statistics.median(a[1:]) / statistics.median(b[1:])
            for a, b in zip(times[name], times[scipy_name]))
        print(f"   {name:29s} {1e3 * statistics.median(totals) / count:6.2f} ms an utterance, "
              f"x{ratio[name]:.3f} of scipy (median over utterances of paired ratios)")
    print(f"\nfast vs default samples: {differing} of {sum(map(len, utterances))} differ, "
          f"by at most {largest}")
    verdict = "PASS" if ratio[names[0]] <= 0.25 else "FAIL"
    print(f"target: {verdict}  Reverberator(fast=True) at most 0.25 of scipy per utterance "
          f"({ratio[names[0]]:.3f})")


if __name__ == "__main__":
    main()
