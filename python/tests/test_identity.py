"""The module against the built tool: the same inputs give the same samples, to the bit."""

import os
from pathlib import Path

import numpy as np
import pytest

import tivorna
from signals import (
    read_raw,
    read_wav,
    room_like,
    run_tool,
    speech_like,
    write_float_wav,
    write_raw,
    write_wav,
)

OPTIONS = {
    "default": ([], {}),
    "align": (["--align"], {"align": True}),
    "speech level": (["--level", "speech"], {"level": "speech"}),
    "both": (["--align", "--level", "speech"], {"align": True, "level": "speech"}),
}


def tool_output(tmp_path, speech, response, flags=(), kind="raw"):
    """The tool's output for these samples, written as raw or WAV files."""
    write = write_raw if kind == "raw" else write_wav
    paths = [write(tmp_path / f"speech.{kind}", speech), write(tmp_path / f"h.{kind}", response)]
    out = tmp_path / f"out.{kind}"
    run = run_tool(*flags, *paths, out)
    assert run.returncode == 0, run.stderr
    return read_raw(out) if kind == "raw" else read_wav(out)[0]


SHAPES = [
    (48000, 16000, 300),  # 3 s through a 1 s room at 16 kHz
    (1, 1, 0),
    (7, 1000, 999),  # a speech shorter than the room, its direct path last
    (1000, 1, 0),
]
# The longest single transform and the first by blocks: each costs a plan of 2^20 points.
LONG_SHAPES = [(2**20 - 299, 300, 10), (2**20, 300, 10)]


@pytest.mark.parametrize(
    "speech_frames, response_frames, direct, options",
    [(*shape, options) for shape in SHAPES for options in OPTIONS]
    + [(*shape, "default") for shape in LONG_SHAPES],
)
def test_int16_raw_as_the_tool(tmp_path, speech_frames, response_frames, direct, options):
    rng = np.random.default_rng(speech_frames + response_frames)
    speech = speech_like(rng, speech_frames)
    response = room_like(rng, response_frames, direct=direct)
    flags, kwargs = OPTIONS[options]
    got = tivorna.reverberate(speech, response, **kwargs)
    assert got.dtype == np.int16 and got.shape == (speech_frames,)
    np.testing.assert_array_equal(got, tool_output(tmp_path, speech, response, flags))


def test_bundled_samples_as_the_tool(tmp_path):
    data = Path(os.environ.get("TIVORNA_DATA", Path(__file__).parents[2] / "data"))
    speech, response = read_raw(data / "speech.raw"), read_raw(data / "room.raw")
    np.testing.assert_array_equal(
        tivorna.reverberate(speech, response), tool_output(tmp_path, speech, response)
    )


@pytest.mark.parametrize(
    "speech_channels, response_channels",
    [(1, 2), (2, 1), (4, 4), (3, 3)],
)
@pytest.mark.parametrize("options", ["default", "both"])
def test_channels_as_the_tool(tmp_path, speech_channels, response_channels, options):
    rng = np.random.default_rng(10 * speech_channels + response_channels)
    speech = speech_like(rng, 20000, speech_channels)
    # Channels at different levels and with direct paths at different places.
    response = room_like(rng, 3000, response_channels, direct=40)
    response[-1] //= 3
    response[0, 40], response[0, 7] = 1000, -32000
    flags, kwargs = OPTIONS[options]
    got = tivorna.reverberate(speech, response, **kwargs)
    expected = tool_output(tmp_path, speech, response, flags, kind="wav")
    assert got.shape == (max(speech_channels, response_channels), 20000)
    np.testing.assert_array_equal(got, expected)


@pytest.mark.parametrize("dtype", [np.float32, np.float64])
def test_float_at_full_precision_as_the_tool(tmp_path, dtype):
    rng = np.random.default_rng(5)
    # Values between the 16-bit steps, and beyond full scale: nothing is rounded to 16 bits.
    speech = (rng.standard_normal((2, 30000)) * 0.3).astype(dtype)
    response = (rng.standard_normal(2000) * np.exp(-np.arange(2000) / 300)).astype(dtype)
    paths = [
        write_float_wav(tmp_path / "speech.wav", speech),
        write_float_wav(tmp_path / "h.wav", response),
    ]
    run = run_tool(*paths, tmp_path / "out.wav")
    assert run.returncode == 0, run.stderr
    expected = read_wav(tmp_path / "out.wav")[0]
    got = tivorna.reverberate(speech, response)
    np.testing.assert_array_equal(got, expected)
    # and rounding the input to 16 bits would have changed it
    in_16_bits = np.clip(np.round(speech * 32768), -32768, 32767).astype(np.int16)
    rounded = tivorna.reverberate(in_16_bits, response)
    assert not np.array_equal(rounded, expected)
