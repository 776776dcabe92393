#!/usr/bin/python3
"""The Python module in a data loader's loop, beside scipy.

usage: bench/compare_python.py        (run by Debian's /usr/bin/python3)
environment: BUILD_DIR (default build-bench/ at the repo root), UTTERANCES (200), ROUNDS (5),
THREADS (8)

Installs python3-numpy and python3-scipy from Debian's packages if they are missing (through
bench/common.sh, which takes only packages of .ci/packages), builds the module for this
interpreter in BUILD_DIR, and makes UTTERANCES utterances of 2 to 12 s of speech-like noise at
16 kHz and a 1 s room (make_inputs.py's generators, fixed seeds). Then:

1. Per utterance: a Reverberator of the room called on the utterance, beside
   scipy.signal.fftconvolve followed by the same normalisation (the largest magnitude of the
   whole convolution to 32767, truncated toward zero, as many samples as the speech). Each round
   takes every utterance once through both, in alternating order, with a fresh Reverberator, so
   a round's total includes making its plans. Printed: the medians over rounds of each total,
   the median over utterances of the paired ratio (each utterance's median over rounds), and
   how far scipy's samples are from the exact ones.
2. Throughput: every utterance through one shared Reverberator from 1 and from THREADS threads
   (a thread pool's map), rounds interleaved; the median of the paired per-round ratios. scipy's
   loop from THREADS threads is timed beside it, for comparison.

The targets: per utterance at least as fast as scipy, and THREADS threads at least 4 times the
throughput of one. Exit status 0 whatever they show; 1 when the run could not be made.
"""

import os
import statistics
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
RATE = 16000


def ensure_packages(*packages):
    """Installs, from Debian's packages, those of the named packages that are missing, through
    bench/common.sh's ensure_packages: each must be in .ci/packages, the project's one list."""
    installed = subprocess.run(
        ["bash", "-c", 'source "$0" && ensure_packages "$@"', str(REPO / "bench" / "common.sh"),
         *packages])
    if installed.returncode != 0:
        sys.exit(f"the packages {' '.join(packages)} could not be installed")


def build_module(build_dir):
    """A Release build of the module for this interpreter; returns the folder it is in."""
    log = build_dir / "bench-python-build.log"
    build_dir.mkdir(parents=True, exist_ok=True)
    print(f"building in {build_dir}", flush=True)
    steps = [
        ["cmake", "-S", str(REPO), "-B", str(build_dir), "-DCMAKE_BUILD_TYPE=Release",
         "-DTIVORNA_BUILD_TESTS=OFF", "-DTIVORNA_INSTALL=OFF",
         f"-DPython3_EXECUTABLE={sys.executable}"],
        ["cmake", "--build", str(build_dir), "-j", str(os.cpu_count()),
         "--target", "tivorna_python"],
    ]
    with open(log, "w") as out:
        for step in steps:
            if subprocess.run(step, stdout=out, stderr=subprocess.STDOUT).returncode != 0:
                sys.exit(f"the build failed; its log is {log}")
    return build_dir / "python"


def make_inputs(np, count):
    sys.path.insert(0, str(REPO / "bench"))
    from make_inputs import room_response, speech_chunk

    rng = np.random.default_rng(20240501)
    room = np.rint(room_response(rng, RATE, 1.0) * 30000.0).astype(np.int16)
    lengths = rng.integers(2 * RATE, 12 * RATE, count, endpoint=True)
    utterances = [
        np.clip(np.rint(speech_chunk(rng, RATE, 0, int(n))), -32767, 32767).astype(np.int16)
        for n in lengths
    ]
    return room, utterances


def scipy_reverberate(np, fftconvolve, speech, room):
    full = fftconvolve(speech.astype(np.float64), room.astype(np.float64))
    peak = np.max(np.abs(full))
    if peak == 0:
        return np.zeros(len(speech), np.int16)
    return np.trunc(full[: len(speech)] / peak * 32767.0).astype(np.int16)


def timed(call, *args):
    start = time.perf_counter()
    result = call(*args)
    return time.perf_counter() - start, result


def per_utterance(np, tivorna, fftconvolve, room, utterances, rounds):
    """Times of each utterance through both, per round; and scipy's distance from the exact."""
    ours = [[] for _ in utterances]
    theirs = [[] for _ in utterances]
    differing = 0
    largest = 0
    for r in range(rounds):
        reverberator = tivorna.Reverberator(room)
        for i, speech in enumerate(utterances):
            scipy_first = (i + r) % 2 == 1
            if scipy_first:
                t_scipy, peer = timed(scipy_reverberate, np, fftconvolve, speech, room)
            t_ours, exact = timed(reverberator, speech)
            if not scipy_first:
                t_scipy, peer = timed(scipy_reverberate, np, fftconvolve, speech, room)
            ours[i].append(t_ours)
            theirs[i].append(t_scipy)
            if r == 0:
                difference = np.abs(exact.astype(np.int32) - peer)
                differing += int(np.count_nonzero(difference))
                largest = max(largest, int(difference.max(initial=0)))
    return ours, theirs, differing, largest


def throughput(np, tivorna, fftconvolve, room, utterances, rounds, threads):
    reverberator = tivorna.Reverberator(room)
    list(map(reverberator, utterances))  # every plan, made once

    def scipy_one(speech):
        return scipy_reverberate(np, fftconvolve, speech, room)

    times = {"tivorna 1": [], f"tivorna {threads}": [], f"scipy {threads}": []}
    for _ in range(rounds):
        for name, call, n in (
            ("tivorna 1", reverberator, 1),
            (f"tivorna {threads}", reverberator, threads),
            (f"scipy {threads}", scipy_one, threads),
        ):
            with ThreadPoolExecutor(n) as pool:
                start = time.perf_counter()
                list(pool.map(call, utterances))
                times[name].append(time.perf_counter() - start)
    return times


def verdict(ok):
    return "PASS" if ok else "FAIL"


def main():
    count = int(os.environ.get("UTTERANCES", 200))
    rounds = int(os.environ.get("ROUNDS", 5))
    threads = int(os.environ.get("THREADS", 8))
    build_dir = Path(os.environ.get("BUILD_DIR", REPO / "build-bench")).resolve()

    ensure_packages("python3-numpy", "python3-scipy")
    sys.path.insert(0, str(build_module(build_dir)))
    import numpy as np
    from scipy.signal import fftconvolve

    import tivorna

    room, utterances = make_inputs(np, count)
    seconds = sum(len(u) for u in utterances) / RATE
    cores = len(os.sched_getaffinity(0))
    print(f"{count} utterances, {seconds:.0f} s in all, a room of 1 s at {RATE} Hz; "
          f"{cores} cores usable, load average {os.getloadavg()[0]:.1f}")

    ours, theirs, differing, largest = per_utterance(
        np, tivorna, fftconvolve, room, utterances, rounds)
    total_ours = [sum(t[r] for t in ours) for r in range(rounds)]
    total_theirs = [sum(t[r] for t in theirs) for r in range(rounds)]
    ratios = [statistics.median(o) / statistics.median(t) for o, t in zip(ours, theirs)]
    round_ratio = statistics.median(o / t for o, t in zip(total_ours, total_theirs))
    ratio = statistics.median(ratios)
    print("\n1. one utterance after another (medians over", rounds, "rounds)")
    print(f"   Reverberator:                 {statistics.median(total_ours):7.2f} s a loop, "
          f"{1e3 * statistics.median(total_ours) / count:6.1f} ms an utterance")
    print(f"   fftconvolve + normalisation:  {statistics.median(total_theirs):7.2f} s a loop, "
          f"{1e3 * statistics.median(total_theirs) / count:6.1f} ms an utterance")
    print(f"   paired ratio Reverberator / scipy: {ratio:.2f} (median over utterances), "
          f"{round_ratio:.2f} (median over rounds of the loop's totals); Reverberator faster "
          f"on {sum(r <= 1 for r in ratios)} of {count} utterances")
    print(f"   scipy's samples differing from the exact ones: {differing} of "
          f"{sum(len(u) for u in utterances)}, by at most {largest}")

    times = throughput(np, tivorna, fftconvolve, room, utterances, rounds, threads)
    one, many = times["tivorna 1"], times[f"tivorna {threads}"]
    speedup = statistics.median(o / m for o, m in zip(one, many))
    print(f"\n2. throughput, {count} utterances (medians over {rounds} interleaved rounds)")
    for name, t in times.items():
        print(f"   {name + ' thread' + ('s' if not name.endswith(' 1') else ''):20s} "
              f"{statistics.median(t):6.2f} s, {count / statistics.median(t):6.1f} utterances/s")
    print(f"   {threads} threads / 1 thread, paired: {speedup:.2f} times the throughput")

    print("\ntargets")
    print(f"   {verdict(ratio <= 1)}  Reverberator at least as fast per utterance as "
          f"fftconvolve + normalisation (ratio {ratio:.2f})")
    print(f"   {verdict(speedup >= 4)}  {threads} threads at least 4 times the throughput of "
          f"one ({speedup:.2f})")


if __name__ == "__main__":
    main()
