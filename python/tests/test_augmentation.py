"""Noise at a ratio and the early target on arrays, and the recipe's options of convert() and
batch(): the same samples as the command line's for the same inputs."""

import pickle

import numpy as np
import pytest

import tivorna
from signals import read_raw, read_wav, room_like, run_tool, speech_like, write_raw, write_wav

RNG = np.random.default_rng(2026)


def tool(tmp_path, flags, speech, response, noise=None, kind="raw"):
    """The tool's output (and early target, with --early in flags) for these samples."""
    write = write_raw if kind == "raw" else write_wav
    read = read_raw if kind == "raw" else (lambda p: read_wav(p)[0])
    paths = [write(tmp_path / f"s.{kind}", speech), write(tmp_path / f"h.{kind}", response)]
    if noise is not None:
        flags = ["--noise", write(tmp_path / f"n.{kind}", noise), *flags]
    run = run_tool(*flags, *paths, tmp_path / f"out.{kind}")
    assert run.returncode == 0, run.stderr
    out = read(tmp_path / f"out.{kind}")
    early = tmp_path / f"early.{kind}"
    return (out, read(early)) if "--early" in flags else out


@pytest.mark.parametrize(
    "flags, kwargs",
    [
        (["--snr", "5"], {"snr": 5.0}),
        (["--snr", "-2.5", "--align", "--level", "speech"],
         {"snr": -2.5, "align": True, "level": "speech"}),
        (["--snr", "10", "--rate", "16000", "--noise-offset", "0.125"],
         {"snr": 10.0, "noise_offset": 2000}),
    ],
)
def test_noise_as_the_tool(tmp_path, flags, kwargs):
    speech = speech_like(RNG, 12000)
    response = room_like(RNG, 800, direct=20)
    noise = speech_like(RNG, 5000, scale=2000.0)
    got = tivorna.reverberate(speech, response, noise=noise, **kwargs)
    np.testing.assert_array_equal(got, tool(tmp_path, flags, speech, response, noise))
    # Offsets are taken modulo the noise's length, negative ones from its end.
    if "noise_offset" in kwargs:
        again = dict(kwargs, noise_offset=kwargs["noise_offset"] - 5000)
        wrapped = tivorna.reverberate(speech, response, noise=noise, **again)
        np.testing.assert_array_equal(wrapped, got)


def test_early_target_and_channels_as_the_tool(tmp_path):
    speech = speech_like(RNG, 8000)
    response = room_like(RNG, 3000, channels=2, direct=100)
    noise = speech_like(RNG, 3000, channels=2, scale=1500.0)
    flags = ["--snr", "3", "--early", tmp_path / "early.wav"]
    want_out, want_early = tool(tmp_path, flags, speech, response, noise, kind="wav")
    out, early = tivorna.reverberate(speech, response, noise=noise, snr=3, rate=16000, early=True)
    assert out.shape == early.shape == (2, 8000)
    np.testing.assert_array_equal(out, want_out)
    np.testing.assert_array_equal(early, want_early)
    r = tivorna.Reverberator(response, rate=16000, early=True)
    for got, want in zip(r(speech, noise=noise, snr=3), (want_out, want_early)):
        np.testing.assert_array_equal(got, want)
    copy = pickle.loads(pickle.dumps(r))
    assert copy.rate == 16000 and copy.early
    np.testing.assert_array_equal(copy(speech, noise=noise, snr=3)[1], want_early)


def test_silence_and_refusals():
    speech = speech_like(RNG, 1000)
    response = room_like(RNG, 100)
    with pytest.warns(tivorna.TivornaWarning, match="the noise is silent"):
        got = tivorna.reverberate(speech, response, noise=np.zeros(10, np.int16), snr=0)
    np.testing.assert_array_equal(got, tivorna.reverberate(speech, response))
    silent = tivorna.reverberate(np.zeros(1000, np.int16), response, noise=speech, snr=0)
    assert not silent.any()
    with pytest.raises(ValueError, match="give snr="):
        tivorna.reverberate(speech, response, noise=speech)
    with pytest.raises(ValueError, match="give noise="):
        tivorna.reverberate(speech, response, snr=3)
    with pytest.raises(ValueError, match="needs the speech's rate"):
        tivorna.reverberate(speech, response, early=True)
    with pytest.raises(ValueError, match="needs the speech's rate"):
        tivorna.Reverberator(response, early=True)
    with pytest.raises(ValueError, match="the noise has 3 channels and the output 2"):
        tivorna.reverberate(speech, room_like(RNG, 100, channels=2),
                            noise=speech_like(RNG, 100, channels=3), snr=1)


def test_convert_and_batch_take_the_recipe(tmp_path):
    s = write_raw(tmp_path / "s.raw", speech_like(RNG, 4000))
    h = write_raw(tmp_path / "h.raw", room_like(RNG, 300, direct=5))
    n = write_raw(tmp_path / "n.raw", speech_like(RNG, 1500))
    run = run_tool("--noise", n, "--snr", "0:10", "--noise-offset", "random", "--seed", "4",
                   s, h, tmp_path / "cli.raw")
    assert run.returncode == 0, run.stderr
    by_tool = (tmp_path / "cli.raw").read_bytes()
    # The same output path as written: the same draws, the same bytes.
    tivorna.convert(s, h, tmp_path / "cli.raw", noise=n, snr=(0, 10), noise_offset="random",
                    seed=4, report=tmp_path / "one.tsv")
    assert (tmp_path / "cli.raw").read_bytes() == by_tool
    assert (tmp_path / "one.tsv").read_text().count("\n") == 2
    lines = [f"{s}\t{h}\t{tmp_path / 'a.raw'}",
             f"{s}\t{h}\t{tmp_path / 'b.raw'}\t\t-3\t{tmp_path / 'b-early.raw'}"]
    (tmp_path / "list.tsv").write_text("\n".join(lines) + "\n")
    summary = tivorna.batch(tmp_path / "list.tsv", noise=n, snr=6, rate=16000,
                            report=tmp_path / "r.tsv")
    assert summary == (2, 0, 0)
    rows = [line.split("\t") for line in (tmp_path / "r.tsv").read_text().splitlines()]
    assert rows[0][:7] == ["output", "scale", "noise_gain", "snr_db", "noise_offset",
                           "level_lowered_db", "direct_path"]
    assert [row[3] for row in rows[1:]] == ["6", "-3"]
    assert [row[6] for row in rows[1:]] == ["5", "5"]
    run = run_tool("--rate", "16000", "--noise", n, "--snr", "-3", "--early",
                   tmp_path / "b-early1.raw", s, h, tmp_path / "b1.raw")
    assert run.returncode == 0, run.stderr
    assert (tmp_path / "b.raw").read_bytes() == (tmp_path / "b1.raw").read_bytes()
    assert (tmp_path / "b-early.raw").read_bytes() == (tmp_path / "b-early1.raw").read_bytes()
