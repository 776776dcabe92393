"""The array calls on a par with the command line: key= gives the command line's draws and bytes
for that output path, info= its report row, response_rate=, noise_rate= and output_rate= its
--resample and --output-rate, to the bit; drawn ratios are uniform and keyed, not ordered."""

import concurrent.futures
import math
import pickle
import random
import subprocess

import numpy as np
import pytest

import tivorna
from signals import (read_raw, read_wav, room_like, run_tool, speech_like, tool_path,
                     write_raw, write_wav)

RNG = np.random.default_rng(33)
SPEECH = speech_like(RNG, 3000)
RESPONSE = room_like(RNG, 400, direct=12)
NOISE = speech_like(RNG, 1700, scale=5000.0)

INFO_FIELDS = ["scale", "noise_gain", "snr_db", "noise_offset", "level_lowered_db",
               "direct_path"]


def report_row(path):
    """The report's one conversion row, as a dict of its fields."""
    header, row = [line.split("\t") for line in path.read_text().splitlines()]
    return dict(zip(header, row))


def info_matches_row(info, row):
    """Every field of info equals the report's, read back exactly (shortest round-trip text)."""
    assert info._fields == tuple(INFO_FIELDS)
    for name in INFO_FIELDS:
        value, text = getattr(info, name), row[name]
        if value is None:
            assert text == "", name
        elif isinstance(value, int):
            assert value == int(text), name
        else:
            assert value == float(text), name


@pytest.mark.parametrize("seed, name, snr, offset", [
    (0, "out.raw", "0:20", "random"),
    (4, "a/b/utt-0001.raw", "-5:5", "random"),
    (2**64 - 1, "x y.raw", "3", "random"),
    (17, "fixed.raw", "-3:12", "0.0625"),
    (17, "early.raw", "7", "0"),
])
def test_key_path_gives_the_command_lines_bytes_and_report_row(tmp_path, seed, name, snr,
                                                               offset):
    s = write_raw(tmp_path / "s.raw", SPEECH)
    h = write_raw(tmp_path / "h.raw", RESPONSE)
    n = write_raw(tmp_path / "n.raw", NOISE)
    (tmp_path / name).parent.mkdir(parents=True, exist_ok=True)
    flags = ["--rate", "16000", "--noise", n, "--snr", snr, "--noise-offset", offset,
             "--seed", seed, "--report", tmp_path / "r.tsv", "--level", "speech"]
    early = name.startswith("early")
    if early:
        flags += ["--early", tmp_path / "e.raw"]
    # The key is the output path as written on the command line: here a relative one.
    run = subprocess.run([tool_path(), *map(str, flags), s, h, name], cwd=tmp_path,
                         capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    low, _, high = snr.partition(":")
    ratio = (float(low), float(high)) if high else float(low)
    samples = "random" if offset == "random" else round(float(offset) * 16000)
    got = tivorna.reverberate(SPEECH, RESPONSE, noise=NOISE, snr=ratio, noise_offset=samples,
                              seed=seed, key=name, rate=16000, level="speech", early=early,
                              info=True)
    np.testing.assert_array_equal(got[0], read_raw(tmp_path / name))
    if early:
        np.testing.assert_array_equal(got[1], read_raw(tmp_path / "e.raw"))
    info_matches_row(got[-1], report_row(tmp_path / "r.tsv"))
    # A Reverberator's call gives the same, as does a bytes key.
    room = tivorna.Reverberator(RESPONSE, rate=16000, level="speech", early=early)
    again = room(SPEECH, noise=NOISE, snr=ratio, noise_offset=samples, seed=seed,
                 key=name.encode(), info=True)
    np.testing.assert_array_equal(again[0], got[0])
    assert again[-1] == got[-1]


def test_info_without_a_noise_and_its_shape():
    out, info = tivorna.reverberate(SPEECH, RESPONSE, info=True)
    np.testing.assert_array_equal(out, tivorna.reverberate(SPEECH, RESPONSE))
    assert info.snr_db is None and info.noise_gain == 0 and info.noise_offset == 0
    assert info.direct_path == 12
    with pytest.raises(AttributeError):
        info.scale = 1.0
    assert pickle.loads(pickle.dumps(info)) == info
    assert isinstance(info, tivorna.ConversionInfo)


def test_a_draw_needs_a_key_and_ratios_are_checked():
    with pytest.raises(ValueError, match="needs key="):
        tivorna.reverberate(SPEECH, RESPONSE, noise=NOISE, snr=(0, 10))
    with pytest.raises(ValueError, match="needs key="):
        tivorna.reverberate(SPEECH, RESPONSE, noise=NOISE, snr=3, noise_offset="random")
    with pytest.raises(ValueError, match="low must not exceed"):
        tivorna.reverberate(SPEECH, RESPONSE, noise=NOISE, snr=(10, 0), key="k")
    with pytest.raises(ValueError, match="finite"):
        tivorna.reverberate(SPEECH, RESPONSE, noise=NOISE, snr=(0, math.inf), key="k")
    with pytest.raises(TypeError, match="snr"):
        tivorna.reverberate(SPEECH, RESPONSE, noise=NOISE, snr="3")
    with pytest.raises(TypeError, match="noise_offset"):
        tivorna.reverberate(SPEECH, RESPONSE, noise=NOISE, snr=3, noise_offset="randomly")
    with pytest.raises(ValueError, match="needs the speech's rate"):
        tivorna.reverberate(SPEECH, RESPONSE, response_rate=48000)
    with pytest.raises(ValueError, match="needs the speech's rate"):
        tivorna.reverberate(SPEECH, RESPONSE, output_rate=8000)
    with pytest.raises(ValueError, match="needs the speech's rate"):
        tivorna.reverberate(SPEECH, RESPONSE, noise=NOISE, snr=1, noise_rate=8000)
    with pytest.raises(ValueError, match="output_rate must be"):
        tivorna.reverberate(SPEECH, RESPONSE, rate=16000, output_rate=0)


def ks_statistic(values, low, high):
    """The largest distance between the sample's distribution and the uniform one's."""
    u = np.sort((np.asarray(values) - low) / (high - low))
    n = len(u)
    return max(np.max(np.arange(1, n + 1) / n - u), np.max(u - np.arange(n) / n))


def test_a_ratios_range_is_uniform_over_keys_and_the_same_in_any_order():
    speech, response, noise = SPEECH[:64], RESPONSE[:16], NOISE[:64]
    keys = [f"corpus/{i:05}.wav" for i in range(10000)]
    room = tivorna.Reverberator(response)

    def drawn(key):
        info = room(speech, noise=noise, snr=(-5.0, 15.0), noise_offset="random", key=key,
                    seed=9, info=True)[-1]
        return info.snr_db, info.noise_offset

    draws = [drawn(k) for k in keys]
    ratios = [d[0] for d in draws]
    assert all(-5.0 <= r <= 15.0 for r in ratios)
    # Kolmogorov-Smirnov at the 0.1% level: D < 1.95 / sqrt(n) for n = 10000.
    assert ks_statistic(ratios, -5.0, 15.0) < 1.95 / math.sqrt(len(ratios))
    offsets = np.array([d[1] for d in draws])
    assert offsets.min() >= 0 and offsets.max() < len(noise)
    assert ks_statistic(offsets + 0.5, 0, len(noise)) < 1.95 / math.sqrt(len(offsets)) + 1 / 64
    # Shuffled, on threads: every key its own draws.
    order = list(range(len(keys)))
    random.Random(5).shuffle(order)
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        again = list(pool.map(drawn, [keys[i] for i in order]))
    assert [draws[i] for i in order] == again


def test_resampling_in_arrays_is_the_command_lines_resample(tmp_path):
    response = room_like(RNG, 1200, channels=2, direct=40)
    noise = speech_like(RNG, 900, scale=4000.0)
    s = write_wav(tmp_path / "s.wav", SPEECH, rate=16000)
    h = write_wav(tmp_path / "h.wav", response, rate=48000)
    n = write_wav(tmp_path / "n.wav", noise, rate=8000)
    run = run_tool("--resample", "--noise", n, "--snr", "5", "--report", tmp_path / "r.tsv",
                   s, h, tmp_path / "out.wav")
    assert run.returncode == 0, run.stderr
    want, rate = read_wav(tmp_path / "out.wav")
    assert rate == 16000
    out, info = tivorna.reverberate(SPEECH, response, noise=noise, snr=5, rate=16000,
                                    response_rate=48000, noise_rate=8000, info=True)
    np.testing.assert_array_equal(out, want)
    info_matches_row(info, report_row(tmp_path / "r.tsv"))
    room = tivorna.Reverberator(response, rate=16000, response_rate=48000)
    np.testing.assert_array_equal(room(SPEECH, noise=noise, snr=5, noise_rate=8000), want)
    copy = pickle.loads(pickle.dumps(room))
    np.testing.assert_array_equal(copy(SPEECH, noise=noise, snr=5, noise_rate=8000), want)


def test_output_rate_in_arrays_is_the_command_lines(tmp_path):
    speech = speech_like(RNG, 4410, channels=2)
    s = write_wav(tmp_path / "s.wav", speech, rate=22050)
    h = write_wav(tmp_path / "h.wav", RESPONSE, rate=48000)
    n = write_wav(tmp_path / "n.wav", NOISE, rate=16000)
    e = tmp_path / "e.wav"
    run = run_tool("--output-rate", "16000", "--noise", n, "--snr", "0:9", "--noise-offset",
                   "random", "--seed", "3", "--early", e, "--report", tmp_path / "r.tsv",
                   s, h, tmp_path / "out.wav")
    assert run.returncode == 0, run.stderr
    want, rate = read_wav(tmp_path / "out.wav")
    assert rate == 16000 and want.shape == (2, 3200)
    kwargs = dict(noise=NOISE, snr=(0, 9), noise_offset="random", seed=3,
                  key=str(tmp_path / "out.wav"), noise_rate=16000, info=True)
    out, early, info = tivorna.reverberate(speech, RESPONSE, rate=22050, response_rate=48000,
                                           output_rate=16000, early=True, **kwargs)
    np.testing.assert_array_equal(out, want)
    np.testing.assert_array_equal(early, read_wav(e)[0])
    info_matches_row(info, report_row(tmp_path / "r.tsv"))
    room = tivorna.Reverberator(RESPONSE, rate=22050, response_rate=48000, output_rate=16000,
                                early=True)
    assert room.output_rate == 16000
    for r in (room, pickle.loads(pickle.dumps(room))):
        got = r(speech, **kwargs)
        np.testing.assert_array_equal(got[0], want)
        assert got[-1] == info


def test_convert_takes_output_rate_as_the_command_line(tmp_path):
    s = write_wav(tmp_path / "s.wav", SPEECH, rate=22050)
    h = write_wav(tmp_path / "h.wav", RESPONSE, rate=16000)
    run = run_tool("--output-rate", "16000", s, h, tmp_path / "cli.wav")
    assert run.returncode == 0, run.stderr
    tivorna.convert(s, h, tmp_path / "py.wav", output_rate=16000)
    assert (tmp_path / "py.wav").read_bytes() == (tmp_path / "cli.wav").read_bytes()
    assert read_wav(tmp_path / "py.wav")[1] == 16000
