#!/usr/bin/python3
"""What the array calls' recipe costs: info=True beside info=False, and a DataLoader of 4 worker
processes beside one.

usage: bench/compare_parity_python.py        (run by Debian's /usr/bin/python3)
environment: BUILD_DIR (default build-bench/ at the repo root), MODULE_DIR (a folder holding a
built module, to skip the build), UTTERANCES (200), ROUNDS (5), WORKERS (4)

Installs python3-numpy and python3-torch from Debian's packages if they are missing, builds the
module (as compare_python.py does) and makes its corpus: UTTERANCES utterances of 2 to 12 s of
speech-like noise at 16 kHz and a 1 s room (make_inputs.py's generators, fixed seeds). Then:

1. info=True: one Reverberator (its plans made in a first pass that is not timed) calls each
   utterance with a noise at snr=(0, 20), noise_offset="random" and its own key, once with
   info=False and once with info=True, the order alternating from one utterance to the next.
   A round sums each kind's times over the corpus; printed: the median of the paired per-round
   ratios info=True / info=False. Target: at most 1.02.
2. Workers: a torch DataLoader (batch_size=None: one utterance an item) over the corpus through
   the room, with 1 and with WORKERS worker processes, the two alternating round by round, the
   workers' start included. Printed: utterances a second of each (medians) and the median of the
   paired ratios. Target: WORKERS workers at least 3 times the utterances a second of one.
   Then the same with the workers kept from epoch to epoch (persistent_workers=True, after an
   untimed first epoch), as a training loop keeps them: the workers' start left out.

Exit status 0 whatever the targets show; 1 when the run could not be made.
"""

import os
import statistics
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from compare_python import REPO, build_module, ensure_packages, make_inputs  # noqa: E402


def info_rounds(np, tivorna, room, utterances, rounds):
    noise = utterances[0][: 3 * 16000]
    reverberator = tivorna.Reverberator(room)
    kwargs = dict(noise=noise, snr=(0.0, 20.0), noise_offset="random", seed=1)
    for i, u in enumerate(utterances):  # the plans of every length, untimed
        reverberator(u, key=f"utt{i}", **kwargs)
    ratios = []
    for r in range(rounds):
        totals = {False: 0.0, True: 0.0}
        for i, u in enumerate(utterances):
            order = (False, True) if (i + r) % 2 == 0 else (True, False)
            for info in order:
                start = time.perf_counter()
                reverberator(u, key=f"utt{i}", info=info, **kwargs)
                totals[info] += time.perf_counter() - start
        ratios.append(totals[True] / totals[False])
        print(f"  round {r + 1}: info=False {totals[False]:.3f} s, info=True "
              f"{totals[True]:.3f} s, ratio {ratios[-1]:.4f}", flush=True)
    return statistics.median(ratios)


class Corpus:
    """Utterance i through the room, as a torch tensor: what a DataLoader's worker makes."""

    def __init__(self, reverberator, utterances):
        self.reverberator = reverberator
        self.utterances = utterances

    def __len__(self):
        return len(self.utterances)

    def __getitem__(self, i):
        import torch

        return self.reverberator(torch.from_numpy(self.utterances[i]))


def loader_seconds(torch, data, workers):
    start = time.perf_counter()
    count = sum(1 for _ in torch.utils.data.DataLoader(data, batch_size=None, num_workers=workers))
    elapsed = time.perf_counter() - start
    assert count == len(data)
    return elapsed


def kept_worker_rounds(torch, tivorna, room, utterances, rounds, workers):
    """Epochs of loaders whose workers are kept (persistent_workers=True, as a training loop
    keeps them from one epoch to the next), after one untimed epoch that starts them."""
    data = Corpus(tivorna.Reverberator(room), utterances)
    loaders = {}
    for w in (1, workers):
        loaders[w] = torch.utils.data.DataLoader(data, batch_size=None, num_workers=w,
                                                 persistent_workers=True, prefetch_factor=4)
        sum(1 for _ in loaders[w])
    ratios = []
    rates = {1: [], workers: []}
    for r in range(rounds):
        order = (1, workers) if r % 2 == 0 else (workers, 1)
        seconds = {}
        for w in order:
            start = time.perf_counter()
            sum(1 for _ in loaders[w])
            seconds[w] = time.perf_counter() - start
            rates[w].append(len(data) / seconds[w])
        ratios.append(seconds[1] / seconds[workers])
        print(f"  round {r + 1}: 1 worker {rates[1][-1]:.1f}/s, {workers} workers "
              f"{rates[workers][-1]:.1f}/s, ratio {ratios[-1]:.2f}", flush=True)
    del loaders
    return statistics.median(rates[1]), statistics.median(rates[workers]), statistics.median(ratios)


def worker_rounds(torch, tivorna, room, utterances, rounds, workers):
    data = Corpus(tivorna.Reverberator(room), utterances)
    rates = {1: [], workers: []}
    ratios = []
    for r in range(rounds):
        order = (1, workers) if r % 2 == 0 else (workers, 1)
        seconds = {w: loader_seconds(torch, data, w) for w in order}
        for w in order:
            rates[w].append(len(data) / seconds[w])
        ratios.append(seconds[1] / seconds[workers])
        print(f"  round {r + 1}: 1 worker {rates[1][-1]:.1f}/s, {workers} workers "
              f"{rates[workers][-1]:.1f}/s, ratio {ratios[-1]:.2f}", flush=True)
    return statistics.median(rates[1]), statistics.median(rates[workers]), statistics.median(ratios)


def main():
    ensure_packages("python3-numpy", "python3-torch")
    module_dir = os.environ.get("MODULE_DIR")
    if not module_dir:
        module_dir = build_module(Path(os.environ.get("BUILD_DIR", REPO / "build-bench")))
    sys.path.insert(0, str(module_dir))
    import numpy as np
    import torch

    import tivorna

    count = int(os.environ.get("UTTERANCES", "200"))
    rounds = int(os.environ.get("ROUNDS", "5"))
    workers = int(os.environ.get("WORKERS", "4"))
    room, utterances = make_inputs(np, count)
    print(f"{count} utterances, {rounds} rounds")
    print("info=True beside info=False, one Reverberator, noise at a drawn ratio and offset:")
    ratio = info_rounds(np, tivorna, room, utterances, rounds)
    verdict = "PASS" if ratio <= 1.02 else "FAIL"
    print(f"info=True / info=False: median of paired ratios {ratio:.4f} (target <= 1.02: {verdict})")
    print(f"a DataLoader of {workers} workers beside 1:")
    one, many, speedup = worker_rounds(torch, tivorna, room, utterances, rounds, workers)
    verdict = "PASS" if speedup >= 3 else "FAIL"
    print(f"1 worker {one:.1f} utterances/s, {workers} workers {many:.1f}/s: median of paired "
          f"ratios {speedup:.2f} (target >= 3: {verdict})")
    print(f"the same with the workers kept between epochs (persistent_workers=True):")
    one, many, speedup = kept_worker_rounds(torch, tivorna, room, utterances, rounds, workers)
    verdict = "PASS" if speedup >= 3 else "FAIL"
    print(f"1 worker {one:.1f} utterances/s, {workers} workers {many:.1f}/s: median of paired "
          f"ratios {speedup:.2f} (target >= 3: {verdict})")
    print(f"load average at the end: {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores")


if __name__ == "__main__":
    main()
