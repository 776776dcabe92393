"""One Reverberator shared by eight threads: the same results, and conversions that run while
other threads do. How much faster threads are is measured in bench/compare_python.py, not here."""

import threading
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest

import tivorna
from signals import room_like, speech_like

THREADS = 8
RNG = np.random.default_rng(8)
RESPONSE = room_like(RNG, 16000, direct=200)
# 2 to 4 s at 16 kHz: transforms of 2^16 and 2^17 points, met by several threads at once.
UTTERANCES = [speech_like(RNG, int(n)) for n in RNG.integers(32000, 64000, 24)]


def run_all(room, threads):
    with ThreadPoolExecutor(threads) as pool:
        return list(pool.map(room, UTTERANCES))


def test_threads_sharing_one_reverberator_give_the_same_results():
    expected = [tivorna.reverberate(u, RESPONSE) for u in UTTERANCES]
    # A fresh object each round, so that threads also meet while its plans are being made.
    for _ in range(3):
        got = run_all(tivorna.Reverberator(RESPONSE), THREADS)
        for g, e in zip(got, expected):
            np.testing.assert_array_equal(g, e)


def test_a_conversion_leaves_the_interpreter_to_other_threads():
    # A conversion that held the interpreter's lock would let no Python code run elsewhere until it
    # returned: the main thread's clock readings would all fall outside the call's interval.
    room = tivorna.Reverberator(RESPONSE)
    speech = np.stack([speech_like(RNG, 1_200_000) for _ in range(2)])
    room(speech)  # the plans, made once
    call = {}

    def convert():
        call["start"] = time.perf_counter()
        room(speech)
        call["end"] = time.perf_counter()

    worker = threading.Thread(target=convert)
    readings = []
    worker.start()
    while worker.is_alive():
        readings.append(time.perf_counter())
    worker.join()
    start, end = call["start"], call["end"]
    # The middle half of the call: clear of the moments the two threads hand the lock over.
    quarter = (end - start) / 4
    inside = [r for r in readings if start + quarter < r < end - quarter]
    assert inside, f"no Python ran on another thread during a {end - start:.3f} s conversion"


@pytest.mark.parametrize("threads", [2, 3, 8])
def test_threads_option_gives_the_same_results_on_every_path(threads):
    # one transform, and the block path (over 2^20 samples) with a stereo speech
    short = UTTERANCES[0]
    long_stereo = np.stack([speech_like(RNG, 1_200_000) for _ in range(2)])
    for speech in (short, long_stereo):
        want = tivorna.reverberate(speech, RESPONSE)
        assert np.array_equal(tivorna.reverberate(speech, RESPONSE, threads=threads), want)
        room = tivorna.Reverberator(RESPONSE, threads=threads)
        assert room.threads == threads
        assert np.array_equal(room(speech), want)


@pytest.mark.parametrize("threads", [0, -1, 1025])
def test_threads_outside_their_range_are_refused(threads):
    with pytest.raises(ValueError):
        tivorna.reverberate(UTTERANCES[0], RESPONSE, threads=threads)
