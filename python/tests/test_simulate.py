"""Simulated shoebox rooms from Python: shapes, the definition's direct path, the draws."""
import math

import numpy as np
import pytest

import tivorna


def test_direct_path_alone_without_reflections():
    rate = 16000
    h = tivorna.simulate_room((4, 5, 3), (1, 1, 1.5), (3, 4, 1.5), rate, reflection=[0] * 6,
                              length=0.1, high_pass=False)
    assert h.dtype == np.float64 and h.shape == (1, 1600)
    r = math.dist((1, 1, 1.5), (3, 4, 1.5))
    d = r * rate / 343.0
    taps = np.nonzero(h[0])[0]
    assert taps.min() > math.floor(d) - 64 and taps.max() <= math.floor(d) + 64
    assert h[0].sum() == pytest.approx(1 / (4 * math.pi * r), rel=1e-3)


def test_mics_are_rows_and_threads_change_no_bit():
    mics = np.array([[2.0, 2.0, 1.2], [2.1, 2.0, 1.2], [2.2, 2.0, 1.2]])
    one = tivorna.simulate_room([5, 4, 3], [1, 3, 1.5], mics, 8000, rt60=0.4)
    many = tivorna.simulate_room([5, 4, 3], [1, 3, 1.5], mics, 8000, rt60=0.4, threads=4)
    assert one.shape == (3, round(0.4 * 8000))
    assert one.tobytes() == many.tobytes()
    alone = tivorna.simulate_room([5, 4, 3], [1, 3, 1.5], mics[1], 8000, rt60=0.4)
    assert alone[0].tobytes() == one[1].tobytes()


@pytest.mark.parametrize("kwargs, word", [
    (dict(rt60=0.05), "rt60"),
    (dict(absorption=1.5), "absorption"),
    (dict(reflection=[0.5] * 5 + [1.2]), "reflection"),
    (dict(rt60=0.5, length=11), "length"),
    (dict(rt60=0.5, absorption=0.3), "exactly one"),
    (dict(), "exactly one"),
])
def test_refusals_name_their_keyword(kwargs, word):
    with pytest.raises(ValueError, match=word):
        tivorna.simulate_room((4, 5, 3), (1, 1, 1.5), (3, 4, 1.5), 16000, **kwargs)


def test_positions_outside_the_room_are_refused():
    with pytest.raises(ValueError, match="outside"):
        tivorna.simulate_room((4, 5, 3), (1, 1, 3.5), (3, 4, 1.5), 16000, rt60=0.5)


def test_sampler_draws_the_same_room_for_the_same_key():
    sampler = tivorna.RoomSampler(room_x=(4, 6), room_y=(3, 5), room_z=3, rate=8000,
                                  rt60=(0.2, 0.4), array="circular:4:0.05", seed=3)
    a, pa = sampler.draw("1")
    b, pb = sampler.draw("1")
    c, _ = sampler.draw("2")
    assert a.shape[0] == 4 and a.tobytes() == b.tobytes() and pa == pb
    assert a.tobytes() != c.tobytes()
    assert set(pa) == {"room_size", "source", "mics", "beta", "images", "sim_method"}
    assert pa["sim_method"] == tivorna.SIMULATION_METHOD and len(pa["images"]) == 4
    x, y, z = pa["room_size"]
    assert 4 <= x <= 6 and 3 <= y <= 5 and z == 3
    again = tivorna.simulate_room(pa["room_size"], pa["source"], pa["mics"], 8000,
                                  reflection=pa["beta"], length=a.shape[1] / 8000)
    assert again.tobytes() == a.tobytes()


def _float_wav(path):
    """The float samples of a 32-bit float WAV, as (channels, frames)."""
    import struct
    data = open(path, "rb").read()
    at, channels = 12, None
    while at < len(data):
        kind, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        if kind == b"fmt ":
            channels = struct.unpack("<H", data[at + 10:at + 12])[0]
        if kind == b"data":
            frames = np.frombuffer(data[at + 8:at + 8 + size], dtype="<f4")
            return frames.reshape(-1, channels).T
        at += 8 + size + (size & 1)
    raise AssertionError("no data chunk")


def test_sampler_draws_the_command_lines_sim_and_pool_rooms(tmp_path):
    """draw(key) is the command line's sim: room of output `key` and its pool's room int(key)."""
    import os
    import subprocess
    binary = os.environ.get("TIVORNA_BINARY")
    if not binary:
        pytest.skip("TIVORNA_BINARY names no built tool")
    ranges = ["--rate", "8000", "--room-x", "4:6", "--room-y", "3:5", "--room-z", "3",
              "--rt60", "0.2:0.4", "--array", "circular:3:0.05", "--seed", "5"]
    sampler = tivorna.RoomSampler(room_x=(4, 6), room_y=(3, 5), room_z=3, rate=8000,
                                  rt60=(0.2, 0.4), array="circular:3:0.05", seed=5)
    (tmp_path / "imp.raw").write_bytes(np.array([32767] + [0] * 999, "<i2").tobytes())
    run = lambda *args: subprocess.run([binary, *ranges, *args], cwd=tmp_path, check=True)
    run("--simulate", "2", "--out", "pool")
    run("--report", "r.tsv", "imp.raw", "sim:", "2")
    response, parameters = sampler.draw("2")
    assert np.array_equal(_float_wav(tmp_path / "pool" / "room-00002.wav"),
                          response.astype(np.float32))
    header, row = [line.split("\t") for line in (tmp_path / "r.tsv").read_text().splitlines()]
    reported = dict(zip(header, row))
    numbers = lambda text: [float(v) for v in text.replace(";", ",").split(",")]
    assert numbers(reported["room_size"]) == list(parameters["room_size"])
    assert numbers(reported["source"]) == list(parameters["source"])
    assert numbers(reported["mics"]) == [v for m in parameters["mics"] for v in m]
    assert numbers(reported["beta"]) == parameters["beta"]
    assert [int(v) for v in reported["images"].split(",")] == parameters["images"]
    assert reported["sim_method"] == parameters["sim_method"]


def test_the_docs_block_runs(tmp_path):
    from doc_blocks import import_block
    import_block("docs/python.md",
                 "# Simulated rooms: a room of given places, and the command line's drawn rooms",
                 "docs_simulate", tmp_path)
