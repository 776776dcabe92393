"""Reverberator: one response for many utterances, each giving what a fresh call gives."""

import pickle

import numpy as np
import pytest

import tivorna
from signals import room_like, speech_like

RNG = np.random.default_rng(77)
# Lengths that meet several transform sizes, return to ones met before, and cross the block path.
LENGTHS = [3000, 48000, 3000, 17, 100000, 48001, 1, 48000, 2**20 + 5, 3000]

OPTIONS = [
    {},
    {"align": True},
    {"level": "speech", "dtype": "float32"},
    {"align": True, "level": "speech"},
]


@pytest.mark.parametrize("response_channels", [None, 2])
@pytest.mark.parametrize("options", OPTIONS, ids=lambda o: ",".join(o) or "default")
def test_each_call_gives_what_a_fresh_call_gives(response_channels, options):
    response = room_like(RNG, 4000, response_channels, direct=120)
    room = tivorna.Reverberator(response, **options)
    for frames in LENGTHS:
        speech = speech_like(RNG, frames, scale=400.0)
        got = room(speech)
        np.testing.assert_array_equal(got, tivorna.reverberate(speech, response, **options))
        assert got.dtype == np.dtype(options.get("dtype", "int16"))


def test_float_response_and_stereo_speech():
    response = RNG.standard_normal(900) * np.exp(-np.arange(900) / 100.0)
    room = tivorna.Reverberator(response)
    for frames in [500, 20000, 500]:
        speech = RNG.standard_normal((2, frames)).astype(np.float32) * 0.1
        np.testing.assert_array_equal(room(speech), tivorna.reverberate(speech, response))


def test_the_response_is_copied_when_it_is_made():
    response = room_like(RNG, 500)
    speech = speech_like(RNG, 6000)
    expected = tivorna.reverberate(speech, response)
    room = tivorna.Reverberator(response)
    response[:] = 0
    np.testing.assert_array_equal(room(speech), expected)


@pytest.mark.parametrize("response", [room_like(RNG, 500, 2), RNG.standard_normal(300) * 0.1])
def test_pickled_it_gives_the_same(response):
    room = tivorna.Reverberator(response, align=True, level="speech", dtype="float32")
    speech = speech_like(RNG, 7000)
    again = pickle.loads(pickle.dumps(room))
    assert (again.align, again.level, again.dtype) == (True, "speech", np.float32)
    np.testing.assert_array_equal(again(speech), room(speech))


def test_options_are_read_only():
    room = tivorna.Reverberator(room_like(RNG, 50))
    assert (room.align, room.level, room.dtype) == (False, "peak", np.int16)
    with pytest.raises(AttributeError):
        room.align = True


@pytest.mark.parametrize(
    "response, options, error, words",
    [
        (np.zeros((2, 2, 2), np.int16), {}, ValueError, "response must have shape"),
        (np.zeros(5, np.int64), {}, TypeError, "response has dtype int64"),
        (np.array([np.inf]), {}, ValueError, "response holds inf"),
        (np.zeros(5, np.int16), {"level": "rms"}, ValueError, "level must be"),
        (np.zeros(5, np.int16), {"dtype": "uint8"}, ValueError, "dtype must be"),
    ],
)
def test_refusals_when_it_is_made(response, options, error, words):
    with pytest.raises(error, match=words):
        tivorna.Reverberator(response, **options)


def test_refusals_when_it_is_called():
    room = tivorna.Reverberator(room_like(RNG, 50, 2))
    with pytest.raises(ValueError, match="speech has 3 channels and the response 2"):
        room(np.zeros((3, 100), np.int16))
    with pytest.raises(TypeError, match="speech has dtype uint16"):
        room(np.zeros(100, np.uint16))


def test_an_object_never_initialised_raises_type_error():
    never = tivorna.Reverberator.__new__(tivorna.Reverberator)
    calls = [
        lambda: never(np.zeros(4, dtype=np.int16)),
        lambda: never.align,
        lambda: never.level,
        lambda: never.dtype,
        lambda: pickle.dumps(never),
    ]
    for call in calls:
        with pytest.raises(TypeError, match="never initialised"):
            call()
