"""fast=True: within one unit of exact int64 sums, the command line's --fast bytes, the response's
spectra kept by a Reverberator and carried through pickling."""

import pickle

import numpy as np
import pytest

import tivorna
from signals import read_raw, room_like, run_tool, speech_like, write_raw


def exact_peak_scaled(speech, response):
    """The exact integer convolution, its peak at 32767, truncated toward zero."""
    full = np.convolve(speech.astype(np.int64), response.astype(np.int64))
    peak = np.abs(full).max()
    return np.trunc(full[: speech.size] / peak * 32767.0).astype(np.int64)


@pytest.mark.parametrize(
    "speech, response",
    [
        (np.tile(np.array([32767, -32767], np.int16), 12000), np.full(4000, 32767, np.int16)),
        (speech_like(np.random.default_rng(1), 30011), room_like(np.random.default_rng(2), 3000)),
        (speech_like(np.random.default_rng(3), 5000), np.array([0, 0, -32768], np.int16)),
    ],
    ids=["square against a constant", "speech and a room", "impulse"],
)
def test_within_one_unit_of_the_exact_sums(speech, response):
    got = tivorna.reverberate(speech, response, fast=True).astype(np.int64)
    assert np.abs(got - exact_peak_scaled(speech, response)).max() <= 1


def test_the_bytes_of_the_command_line(tmp_path):
    rng = np.random.default_rng(4)
    speech, response = speech_like(rng, 2, 40000), room_like(rng, 2000)
    for i, channel in enumerate(speech):
        write_raw(tmp_path / f"s{i}.raw", channel)
    write_raw(tmp_path / "h.raw", response)
    for i in range(2):
        run = run_tool("--fast", "--align", tmp_path / f"s{i}.raw", tmp_path / "h.raw",
                       tmp_path / "o.raw")
        assert run.returncode == 0, run.stderr
        mono = tivorna.reverberate(speech[i], response, fast=True, align=True)
        assert np.array_equal(read_raw(tmp_path / "o.raw"), mono)


def test_a_kept_response_and_its_pickle_give_what_reverberate_gives():
    rng = np.random.default_rng(5)
    response = room_like(rng, 1600, channels=2)
    r = tivorna.Reverberator(response, fast=True, level="speech")
    assert r.fast and not tivorna.Reverberator(response).fast
    again = pickle.loads(pickle.dumps(r))
    assert again.fast
    for frames in (8000, 20000, 8000):
        speech = speech_like(rng, frames)
        want = tivorna.reverberate(speech, response, fast=True, level="speech")
        assert np.array_equal(r(speech), want)
        assert np.array_equal(again(speech), want)


def test_batch_takes_fast(tmp_path, monkeypatch):
    rng = np.random.default_rng(6)
    write_raw(tmp_path / "h.raw", room_like(rng, 1000))
    lines = []
    for i in range(3):
        write_raw(tmp_path / f"s{i}.raw", speech_like(rng, 9000 + 1000 * i))
        lines.append(f"s{i}.raw\th.raw\to{i}.raw\n")
    (tmp_path / "list.tsv").write_text("".join(lines))
    monkeypatch.chdir(tmp_path)
    assert run_tool("--fast", "--batch", "list.tsv", "--no-progress").returncode == 0
    expected = [(tmp_path / f"o{i}.raw").read_bytes() for i in range(3)]
    assert tivorna.batch("list.tsv", jobs=2, fast=True).converted == 3
    assert [(tmp_path / f"o{i}.raw").read_bytes() for i in range(3)] == expected
