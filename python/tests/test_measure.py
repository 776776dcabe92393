"""tivorna.measure against the measure table, to the bit."""
import math
import os
import subprocess
import wave

import numpy as np
import pytest

import tivorna


def decay(frames, t60, rate, channels=1, seed=1):
    rng = np.random.default_rng(seed)
    n = np.arange(frames)
    envelope = 10.0 ** (-3.0 * n / (t60 * rate))
    h = rng.uniform(-1, 1, (channels, frames)) * 20000 * envelope
    h[:, 7] = 30000
    return np.trunc(h).astype(np.int16)


def write_wav(path, samples, rate):
    with wave.open(str(path), "wb") as w:
        w.setnchannels(samples.shape[0])
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(samples.T.astype("<i2").tobytes())


FLOATS = ("decay_range_db", "t60_s", "edt_s", "drr_db", "c50_db", "d50", "c80_db")


def test_fields_per_channel(tmp_path):
    h = decay(8000, 0.3, 16000, channels=2)
    m = tivorna.measure(h, 16000)
    assert m.rate == 16000 and m.samples == 8000
    assert m.direct_path.dtype == np.int64 and list(m.direct_path) == [7, 7]
    for name in FLOATS:
        assert getattr(m, name).shape == (2,) and getattr(m, name).dtype == np.float64
    assert list(m.t60_fit) == ["T30", "T30"]
    assert abs(m.t60_s[0] - 0.3) < 0.05
    # A file gives what its samples give.
    path = tmp_path / "h.wav"
    write_wav(path, h, 16000)
    from_file = tivorna.measure(path)
    for name in FLOATS + ("direct_path",):
        assert np.array_equal(getattr(from_file, name), getattr(m, name))
    # int16 and the same steps as floats are the same response.
    as_floats = tivorna.measure(h.astype(np.float64) / 32768, 16000)
    for name in FLOATS:
        assert np.array_equal(getattr(as_floats, name), getattr(m, name))


def test_empty_fields_are_nan():
    silent = tivorna.measure(np.zeros(100, np.int16), 8000)
    assert silent.direct_path[0] == 0 and silent.t60_fit[0] == ""
    assert all(math.isnan(getattr(silent, name)[0]) for name in FLOATS)
    impulse = np.zeros(100, np.int16)
    impulse[3] = 1000
    m = tivorna.measure(impulse, 8000)
    assert math.isnan(m.t60_s[0]) and m.drr_db[0] == math.inf and m.d50[0] == 1.0


def test_refusals(tmp_path):
    with pytest.raises(ValueError, match="rate"):
        tivorna.measure(np.zeros(10, np.int16))
    raw = tmp_path / "h.raw"
    raw.write_bytes(b"\x00\x10" * 10)
    with pytest.raises(ValueError, match="has no rate of its own"):
        tivorna.measure(raw)
    with pytest.raises(OSError):
        tivorna.measure(tmp_path / "none.wav")
    assert tivorna.measure(raw, 8000).samples == 10


@pytest.mark.skipif("TIVORNA_MEASURE_DRIVER" not in os.environ, reason="no measure driver built")
def test_same_bits_as_the_table(tmp_path):
    paths = []
    for i, (t60, channels) in enumerate([(0.2, 1), (0.7, 2), (0.05, 1)]):
        path = tmp_path / f"r{i}.wav"
        write_wav(path, decay(16000, t60, 16000, channels, seed=i), 16000)
        paths.append(str(path))
    table = subprocess.run([os.environ["TIVORNA_MEASURE_DRIVER"], *paths], check=True,
                           capture_output=True, text=True).stdout.splitlines()
    header = table[0].split("\t")
    rows = [dict(zip(header, line.split("\t"))) for line in table[1:]]
    for path in paths:
        m = tivorna.measure(path)
        mine = [row for row in rows if row["response"] == path]
        assert len(mine) == len(m.direct_path)
        for c, row in enumerate(mine):
            assert int(row["direct_path"]) == m.direct_path[c]
            assert row["t60_fit"] == m.t60_fit[c]
            for name in FLOATS:
                value = getattr(m, name)[c]
                if row[name] == "":
                    assert math.isnan(value)
                else:
                    assert float(row[name]) == value, name
