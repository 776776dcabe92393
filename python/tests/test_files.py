"""convert(): files to a file, as the command line converts them, and its exceptions."""

import errno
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

RNG = np.random.default_rng(31)
SPEECH = speech_like(RNG, 12000, 2)
RESPONSE = room_like(RNG, 900, direct=30)


@pytest.mark.parametrize(
    "kind, flags, options",
    [
        ("raw", [], {}),
        ("raw", ["--align", "--level", "speech"], {"align": True, "level": "speech"}),
        ("wav", [], {}),
        ("wav", ["--align"], {"align": True}),
    ],
)
def test_the_same_bytes_as_the_tool(tmp_path, kind, flags, options):
    if kind == "raw":
        speech = write_raw(tmp_path / "speech.raw", SPEECH[0])
        response = write_raw(tmp_path / "h.raw", RESPONSE)
    else:
        speech = write_wav(tmp_path / "speech.wav", SPEECH)
        response = write_wav(tmp_path / "h.wav", RESPONSE)
    run = run_tool(*flags, speech, response, tmp_path / f"tool.{kind}")
    assert run.returncode == 0, run.stderr
    tivorna.convert(str(speech), os.fsencode(response), tmp_path / f"module.{kind}", **options)
    assert (tmp_path / f"module.{kind}").read_bytes() == (tmp_path / f"tool.{kind}").read_bytes()


def test_a_file_gives_what_its_array_gives(tmp_path):
    speech = write_wav(tmp_path / "speech.wav", SPEECH, rate=22050)
    tivorna.convert(speech, write_raw(tmp_path / "h.raw", RESPONSE), tmp_path / "out.flac")
    got = tivorna.reverberate(SPEECH, RESPONSE)
    tivorna.convert(tmp_path / "out.flac", tmp_path / "h.raw", tmp_path / "back.wav")
    assert read_wav(tmp_path / "back.wav")[1] == 22050
    tivorna.convert(speech, tmp_path / "h.raw", tmp_path / "out.wav")
    np.testing.assert_array_equal(read_wav(tmp_path / "out.wav")[0], got)


def test_raw_inputs_take_the_rate_given(tmp_path):
    speech = write_raw(tmp_path / "speech.raw", SPEECH[0])
    response = write_raw(tmp_path / "h.raw", RESPONSE)
    with pytest.raises(ValueError, match="no input has a rate: give it with rate=HZ"):
        tivorna.convert(speech, response, tmp_path / "out.wav")
    assert not (tmp_path / "out.wav").exists()
    tivorna.convert(speech, response, tmp_path / "out.wav", rate=8000)
    samples, rate = read_wav(tmp_path / "out.wav")
    assert rate == 8000
    np.testing.assert_array_equal(samples[0], tivorna.reverberate(SPEECH[0], RESPONSE))


def test_a_short_data_chunk_warns_and_keeps_what_is_there(tmp_path):
    whole = write_wav(tmp_path / "whole.wav", SPEECH[0])
    cut = tmp_path / "cut.wav"
    cut.write_bytes(whole.read_bytes()[:-2000])
    with pytest.warns(tivorna.TivornaWarning, match="cut.wav"):
        tivorna.convert(cut, write_raw(tmp_path / "h.raw", RESPONSE), tmp_path / "out.raw")
    assert len(read_raw(tmp_path / "out.raw")) == len(SPEECH[0]) - 1000


@pytest.fixture
def inputs(tmp_path):
    return {
        "speech": write_raw(tmp_path / "speech.raw", SPEECH[0]),
        "response": write_raw(tmp_path / "h.raw", RESPONSE),
        "stereo": write_wav(tmp_path / "stereo.wav", SPEECH),
        "triple": write_wav(tmp_path / "triple.wav", np.stack([RESPONSE] * 3)),
        "fast": write_wav(tmp_path / "fast.wav", RESPONSE, rate=48000),
        "text": Path(tmp_path / "text.wav").write_text("not a sound") and tmp_path / "text.wav",
        "missing": tmp_path / "missing.raw",
        "no folder": tmp_path / "no" / "out.raw",
        "out": tmp_path / "out.raw",
    }


@pytest.mark.parametrize(
    "speech, response, output, error, errno_, filename",
    [
        ("missing", "response", "out", FileNotFoundError, errno.ENOENT, "missing"),
        ("speech", "missing", "out", FileNotFoundError, errno.ENOENT, "missing"),
        ("speech", "response", "no folder", FileNotFoundError, errno.ENOENT, "no folder"),
        ("speech", "response", "speech", tivorna.FileError, None, "speech"),
        ("text", "response", "out", tivorna.FileError, None, "text"),
    ],
)
def test_file_failures_raise_os_error_with_the_path(
    inputs, speech, response, output, error, errno_, filename
):
    with pytest.raises(error) as raised:
        tivorna.convert(inputs[speech], inputs[response], inputs[output])
    assert raised.value.filename == str(inputs[filename])
    assert raised.value.errno == errno_
    assert str(inputs[filename]) in str(raised.value) and "None" not in str(raised.value)
    assert issubclass(error, OSError)
    if output != speech:
        assert not inputs[output].exists() or inputs[output].stat().st_size == 0
    assert inputs["speech"].stat().st_size == 2 * len(SPEECH[0])


@pytest.mark.parametrize(
    "speech, response, output, options, error, words",
    [
        ("stereo", "triple", "out", {}, ValueError, "speech has 2 channels and the response 3"),
        ("stereo", "fast", "out", {}, ValueError, "16000 Hz and the response at 48000 Hz"),
        ("speech", "response", "out", {"rate": 0}, ValueError, "rate must be"),
        ("speech", "response", "out", {"rate": 16000.0}, TypeError, ""),
        ("speech", "response", "out", {"level": "max"}, ValueError, "level must be"),
        ("speech", "response", "out", {"align": "yes"}, TypeError, ""),
        (1, "response", "out", {}, TypeError, ""),
    ],
)
def test_options_and_pairings_that_do_not_fit_raise(
    inputs, speech, response, output, options, error, words
):
    with pytest.raises(error, match=words):
        tivorna.convert(inputs.get(speech, speech), inputs[response], inputs[output], **options)


def test_an_output_of_a_format_not_written(inputs, tmp_path):
    with pytest.raises(ValueError, match="out.ogg"):
        tivorna.convert(inputs["speech"], inputs["response"], tmp_path / "out.ogg")
    assert not (tmp_path / "out.ogg").exists()


@pytest.mark.parametrize("value", [np.nan, np.inf, 1e154])
def test_a_float_file_with_a_non_finite_or_huge_sample_is_refused(tmp_path, value):
    samples = np.full(64, 0.25)
    samples[40] = value
    speech = write_float_wav(tmp_path / "speech.wav", samples)
    response = write_raw(tmp_path / "h.raw", np.array([1, 2], dtype=np.int16))
    with pytest.raises(tivorna.FileError, match="frame 40"):
        tivorna.convert(speech, response, tmp_path / "out.wav")


def test_a_path_holding_a_nul_byte_is_refused(tmp_path):
    speech = write_raw(tmp_path / "speech.raw", np.array([1, 2], dtype=np.int16))
    cut = tmp_path / "out.raw"
    with pytest.raises(ValueError, match="NUL"):
        tivorna.convert(speech, speech, str(cut) + "\0.wav")
    with pytest.raises(ValueError, match="NUL"):
        tivorna.batch(str(speech) + "\0x")
    assert not cut.exists()
