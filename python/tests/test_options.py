"""Keyword values as the command line's options take them: offsets, and the rates' refusal."""

import numpy as np
import pytest

import tivorna
from signals import room_like, speech_like, write_wav

RNG = np.random.default_rng(47)
SPEECH = speech_like(RNG, 4000, 1)[0]
RESPONSE = room_like(RNG, 200, direct=10)
NOISE = speech_like(RNG, 3000, 1)[0]


def test_a_noise_offset_may_be_a_float_of_a_whole_number():
    # 0.1 s at 16 kHz, as a user computes it.
    as_float = tivorna.reverberate(SPEECH, RESPONSE, noise=NOISE, snr=5, noise_offset=0.1 * 16000)
    as_int = tivorna.reverberate(SPEECH, RESPONSE, noise=NOISE, snr=5, noise_offset=1600)
    np.testing.assert_array_equal(as_float, as_int)
    again = tivorna.Reverberator(RESPONSE)(SPEECH, noise=NOISE, snr=5, noise_offset=1600.0)
    np.testing.assert_array_equal(again, as_int)


@pytest.mark.parametrize("offset", [2**63, -(2**63) - 1, 0.5, float("nan"), float("inf"), 2.0**63])
def test_a_noise_offset_out_of_range_or_not_whole_is_a_value_error(offset):
    with pytest.raises(ValueError, match="noise_offset must be a whole number of samples"):
        tivorna.reverberate(SPEECH, RESPONSE, noise=NOISE, snr=5, noise_offset=offset)


def test_a_noise_offset_that_is_no_number_is_a_type_error():
    with pytest.raises(TypeError, match="noise_offset"):
        tivorna.reverberate(SPEECH, RESPONSE, noise=NOISE, snr=5, noise_offset="12")


def test_the_rates_refusal_names_resample(tmp_path):
    speech = write_wav(tmp_path / "speech.wav", SPEECH[np.newaxis], rate=16000)
    response = write_wav(tmp_path / "room.wav", RESPONSE[np.newaxis], rate=48000)
    with pytest.raises(ValueError) as refused:
        tivorna.convert(speech, response, tmp_path / "out.wav")
    message = str(refused.value)
    assert "16000 Hz and the response at 48000 Hz" in message
    assert "resample=True" in message
    assert "sox" not in message and "--" not in message
