"""reverberate() on arrays: dtypes, shapes and channels, and what it refuses."""

import subprocess
import sys
import warnings

import numpy as np
import pytest

import tivorna
from signals import room_like, speech_like

RNG = np.random.default_rng(2024)
SPEECH = speech_like(RNG, 9000)
RESPONSE = room_like(RNG, 700, direct=25)
MONO = tivorna.reverberate(SPEECH, RESPONSE)


@pytest.mark.parametrize("dtype", [np.float32, np.float64])
def test_float_input_over_32768_gives_the_int16_samples(dtype):
    got = tivorna.reverberate(SPEECH.astype(dtype) / 32768, RESPONSE.astype(dtype) / 32768)
    np.testing.assert_array_equal(got, MONO)
    mixed = tivorna.reverberate(SPEECH, RESPONSE.astype(dtype) / 32768, align=True)
    np.testing.assert_array_equal(mixed, tivorna.reverberate(SPEECH, RESPONSE, align=True))


def test_float_input_over_32768_gives_the_int16_samples_past_one_transform():
    # Past 2^20 samples of convolution the block path is taken, which for 16-bit samples is
    # not the one for other values: floats holding 16-bit steps must take it too.
    speech = speech_like(RNG, 2**20 + 3000)
    room = room_like(RNG, 4000, direct=40)
    expected = tivorna.reverberate(speech, room)
    for dtype in (np.float32, np.float64):
        got = tivorna.reverberate(speech.astype(dtype) / 32768, room.astype(dtype) / 32768)
        np.testing.assert_array_equal(got, expected)
    halved = tivorna.reverberate(speech.astype(np.float64) / 65536, room)
    assert np.abs(halved.astype(np.int32) - expected).max() <= 1


def test_float16_is_taken_as_its_exact_value():
    half = (SPEECH // 64).astype(np.float16) / np.float16(512)
    got = tivorna.reverberate(half, RESPONSE)
    np.testing.assert_array_equal(got, tivorna.reverberate(half.astype(np.float64), RESPONSE))


@pytest.mark.parametrize("dtype", ["float32", np.float32, np.dtype("float32")])
def test_float32_output_is_the_samples_over_32768(dtype):
    got = tivorna.reverberate(SPEECH, RESPONSE, dtype=dtype)
    assert got.dtype == np.float32
    np.testing.assert_array_equal(got, MONO.astype(np.float32) / 32768)
    assert np.abs(got).max() == np.float32(32767 / 32768)


@pytest.mark.parametrize(
    "speech_shape, response_shape, result_shape",
    [
        ((9000,), (700,), (9000,)),
        ((1, 9000), (700,), (1, 9000)),
        ((9000,), (1, 700), (1, 9000)),
        ((2, 9000), (700,), (2, 9000)),
        ((9000,), (3, 700), (3, 9000)),
        ((2, 9000), (2, 700), (2, 9000)),
        ((0,), (700,), (0,)),
        ((2, 0), (700,), (2, 0)),
        ((9000,), (0,), (9000,)),
    ],
)
def test_result_is_one_dimensional_when_both_inputs_are(speech_shape, response_shape, result_shape):
    speech = np.resize(SPEECH, speech_shape) if 0 not in speech_shape else np.zeros(speech_shape)
    response = np.resize(RESPONSE, response_shape)
    got = tivorna.reverberate(speech.astype(np.int16), response.astype(np.int16))
    assert got.shape == result_shape and got.dtype == np.int16


def test_channels_pair_and_share_one_scale():
    quiet = SPEECH // 4
    # A mono speech through the same response twice gives the mono result twice.
    np.testing.assert_array_equal(tivorna.reverberate(SPEECH, np.stack([RESPONSE] * 2)), [MONO] * 2)
    # Channel by channel, scaled together: the quiet channel keeps its level.
    both = tivorna.reverberate(np.stack([SPEECH, quiet, 0 * SPEECH]), RESPONSE)
    np.testing.assert_array_equal(both[0], MONO)
    quiet_alone = tivorna.reverberate(quiet, RESPONSE)
    assert np.abs(both[1]).max() < np.abs(quiet_alone).max() // 3
    np.testing.assert_array_equal(both[2], 0)
    # C by C: channel c through response channel c.
    pairs = tivorna.reverberate(np.stack([SPEECH, SPEECH]), np.stack([RESPONSE, 0 * RESPONSE]))
    np.testing.assert_array_equal(pairs, [MONO, np.zeros_like(MONO)])


@pytest.mark.parametrize(
    "speech",
    [
        np.repeat(SPEECH, 2)[::2],  # strided
        np.ascontiguousarray(np.stack([SPEECH, SPEECH]).T).T[:1],  # (frames, channels).T
        SPEECH.astype(">i2"),  # not the host's byte order
        np.frombuffer(b"\0" + SPEECH.tobytes(), dtype=np.int16, offset=1, count=len(SPEECH)),
        list(SPEECH / 32768),  # a list of floats
    ],
    ids=["strided", "transposed", "big-endian", "unaligned", "list"],
)
def test_any_layout_gives_the_same(speech):
    got = tivorna.reverberate(speech, RESPONSE)
    np.testing.assert_array_equal(got.reshape(-1), MONO)


def test_silence_stays_silent():
    np.testing.assert_array_equal(tivorna.reverberate(0 * SPEECH, RESPONSE), 0)
    np.testing.assert_array_equal(tivorna.reverberate(SPEECH, 0 * RESPONSE), 0)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        np.testing.assert_array_equal(tivorna.reverberate(SPEECH, RESPONSE[:0], level="speech"), 0)


def test_result_is_a_new_writable_array():
    got = tivorna.reverberate(SPEECH, RESPONSE)
    got[0] = 1
    np.testing.assert_array_equal(tivorna.reverberate(SPEECH, RESPONSE)[1:], got[1:])
    assert got.flags.writeable and got.flags.c_contiguous


def test_speech_level_warns_when_it_lowers_the_gain():
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        quiet = tivorna.reverberate(SPEECH // 8, RESPONSE, level="speech")
    assert 0 < np.abs(quiet).max() < 32767
    loud = np.clip(SPEECH.astype(np.int32) * 8, -32768, 32767).astype(np.int16)
    with pytest.warns(tivorna.LevelWarning, match=r"lowered by \d+\.\d\d dB"):
        got = tivorna.reverberate(loud, np.ones(200, np.int16), level="speech")
    assert np.abs(got).max() == 32767
    assert issubclass(tivorna.LevelWarning, tivorna.TivornaWarning)
    assert issubclass(tivorna.TivornaWarning, UserWarning)


def strided_zeros(frames, value=0):
    """A long array that takes no memory: one sample seen frames times."""
    return np.lib.stride_tricks.as_strided(np.full(1, value, np.int16), (frames,), (0,))


def refused(name, error, words, speech=SPEECH, response=RESPONSE, *more, **options):
    return pytest.param((speech, response, *more), options, error, words, id=name)


NAN = np.array([0.5, np.nan, 0])
INF = np.array([[0, 0, 0], [0, 0, -np.inf]])
TWO, THREE = np.zeros((2, 9), np.int16), np.zeros((3, 9), np.int16)


@pytest.mark.parametrize(
    "args, options, error, words",
    [
        refused("3-D", ValueError, r"must have shape .* not \(2, 2, 2\)", np.zeros((2,) * 3)),
        refused("scalar", ValueError, r"response must have shape .* not \(\)", SPEECH, np.int16(3)),
        refused("no channel", ValueError, "speech has no channel", np.zeros((0, 5))),
        refused("frames by channels", ValueError, r"4000 channels.*\.T", np.zeros((4000, 2))),
        refused("int32", TypeError, "speech has dtype int32", SPEECH.astype(np.int32)),
        refused("complex", TypeError, "response has dtype complex128", SPEECH, RESPONSE + 0j),
        refused("bool", TypeError, "speech has dtype bool", SPEECH > 0),
        refused("list of ints", TypeError, "speech has dtype int64", SPEECH.tolist()),
        refused("not numbers", TypeError, "speech has dtype <U6", "speech"),
        refused("nan", ValueError, r"speech holds nan at \[1\]", NAN),
        refused("inf", ValueError, r"response holds -inf at \[1, 2\]", SPEECH, INF),
        refused("huge", ValueError, r"below 2\^64", np.array([2.0**64])),
        refused("2 by 3", ValueError, "speech has 2 channels and the response 3", TWO, THREE),
        refused("level", ValueError, "level must be 'peak' or 'speech', not 'loud'", level="loud"),
        refused("dtype", ValueError, "dtype must be 'int16' or 'float32'", dtype="float64"),
        refused("no dtype", ValueError, "dtype must be", dtype="no such type"),
        refused("positional option", TypeError, "", SPEECH, RESPONSE, True),
        refused("align not bool", TypeError, "", align="yes"),
        # one sample more than 2^31 - 1 of convolution, refused before anything is copied
        refused("too long", ValueError, "too long", strided_zeros(2**31 - 10), strided_zeros(11)),
    ],
)
def test_refusals_name_what_is_wrong(args, options, error, words):
    with pytest.raises(error, match=words):
        tivorna.reverberate(*args, **options)


MEMORY_LIMITED = """
import resource, numpy as np, tivorna
pages = int(open("/proc/self/statm").read().split()[0])
limit = pages * resource.getpagesize() + (256 << 20)
resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
speech = np.lib.stride_tricks.as_strided(np.ones(1, np.int16), (2**29,), (0,))
try:
    tivorna.reverberate(speech, np.ones(3, np.int16))
except MemoryError as e:
    print("MemoryError", e)
"""


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="needs /proc and RLIMIT_AS")
def test_memory_that_cannot_be_had_raises_memory_error():
    run = subprocess.run([sys.executable, "-c", MEMORY_LIMITED], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    assert run.stdout.startswith("MemoryError"), run.stdout


# An interpreter that can't import NumPy: numpy is marked as missing before tivorna is imported.
WITHOUT_NUMPY = """
import sys
sys.modules["numpy"] = None
try:
    import tivorna
except ImportError as error:
    print("ImportError:", error)
else:
    print("imported")
"""


def test_an_interpreter_without_numpy_is_told_so_at_import():
    run = subprocess.run([sys.executable, "-c", WITHOUT_NUMPY], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    assert run.stdout.startswith("ImportError:"), run.stdout
    assert "NumPy" in run.stdout


def test_the_default_arithmetics_limit_is_an_accuracy_warning():
    constant = np.full(100000, 32767, dtype=np.int16)
    through = np.array([1, -1], dtype=np.int16)
    with pytest.warns(tivorna.AccuracyWarning, match="fast=True keeps every sample"):
        out = tivorna.reverberate(constant, through)
    assert issubclass(tivorna.AccuracyWarning, tivorna.TivornaWarning)
    assert np.max(np.abs(out[1:])) > 1  # what it warns of: the exact result is 32767, then zeros
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert np.max(np.abs(tivorna.reverberate(constant, through, fast=True)[1:])) <= 1
        tivorna.reverberate(SPEECH, RESPONSE)
