"""Inputs for the tests, and the files and runs of the built tool they are compared with."""

import os
import struct
import subprocess
import wave
from pathlib import Path

import numpy as np
import pytest


def speech_like(rng, frames, channels=None, scale=3000.0):
    """Noise in 16-bit samples: (frames,), or (channels, frames) when channels is given."""
    shape = (frames,) if channels is None else (channels, frames)
    return np.clip(rng.standard_normal(shape) * scale, -32768, 32767).astype(np.int16)


def room_like(rng, frames, channels=None, direct=0):
    """A decaying response whose largest magnitude is at index direct of every channel."""
    shape = (frames,) if channels is None else (channels, frames)
    decay = np.exp(-np.arange(frames) / max(frames / 6.0, 1.0))
    h = rng.standard_normal(shape) * 4000.0 * decay
    h[..., direct] = 30000.0
    return np.clip(h, -32768, 32767).astype(np.int16)


def tool_path():
    """The built command-line tool, from the environment CTest sets."""
    path = os.environ.get("TIVORNA_BINARY")
    if not path or not Path(path).exists():
        pytest.skip("TIVORNA_BINARY does not name the built tool")
    return path


def run_tool(*args):
    """Runs the tool; its status, standard output and standard error."""
    return subprocess.run([tool_path(), *map(str, args)], capture_output=True, text=True)


def write_raw(path, samples):
    """Raw samples: signed 16-bit little-endian, one channel."""
    np.asarray(samples, dtype="<i2").tofile(path)
    return path


def read_raw(path):
    return np.fromfile(path, dtype="<i2").astype(np.int16)


def write_wav(path, samples, rate=16000):
    """A 16-bit PCM WAV file of (channels, frames) or (frames,) samples."""
    planar = np.atleast_2d(samples)
    with wave.open(str(path), "wb") as w:
        w.setnchannels(planar.shape[0])
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(planar.T.astype("<i2").tobytes())
    return path


def read_wav(path):
    """A 16-bit WAV file as (channels, frames) samples, and its rate."""
    with wave.open(str(path), "rb") as w:
        assert w.getsampwidth() == 2
        channels, rate = w.getnchannels(), w.getframerate()
        frames = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2")
    return frames.reshape(-1, channels).T.astype(np.int16), rate


def write_float_wav(path, samples, rate=16000):
    """An IEEE floating-point WAV file (format 3) of float32 or float64 samples, as given."""
    planar = np.atleast_2d(samples)
    width = planar.dtype.itemsize
    kind = "<f4" if width == 4 else "<f8"
    data = planar.T.astype(kind).tobytes()
    channels = planar.shape[0]
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE"
    header += b"fmt " + struct.pack(
        "<IHHIIHH", 16, 3, channels, rate, rate * channels * width, channels * width, 8 * width
    )
    Path(path).write_bytes(header + b"data" + struct.pack("<I", len(data)) + data)
    return path
