"""batch(): a list of conversions, as the command line's --batch converts it."""

import errno
import os
import signal
import subprocess
import sys
import threading

import numpy as np
import pytest

import tivorna
from signals import room_like, run_tool, speech_like, write_raw, write_wav

RNG = np.random.default_rng(47)


def corpus(folder):
    """A list of raw and WAV conversions of several transform lengths, and its outputs."""
    folder.mkdir()
    h_raw = write_raw(folder / "h.raw", room_like(RNG, 700, direct=12))
    h_wav = write_wav(folder / "h.wav", room_like(RNG, 1500, channels=2))
    lines = []
    for i, frames in enumerate([3000, 9000, 20000, 5000]):
        if i % 2 == 0:
            speech, response, output = f"s{i}.raw", h_raw.name, f"o{i}.raw"
            write_raw(folder / speech, speech_like(RNG, frames))
        else:
            speech, response, output = f"s{i}.wav", h_wav.name, f"o{i}.wav"
            write_wav(folder / speech, speech_like(RNG, frames))
        lines.append((speech, response, output))
    listing = folder / "list.tsv"
    body = "".join("\t".join(line) + "\n" for line in lines)
    listing.write_text("# speech\tresponse\toutput\n\n" + body)
    return listing, [folder / line[2] for line in lines]


def bytes_from_the_tool(listing, outputs, *options, keep=()):
    """Converts the list with the command line's --batch and returns its outputs' bytes; the
    outputs are removed but for those whose index is in keep."""
    run = run_tool(*options, "--batch", listing.name, "--no-progress")
    assert run.returncode == 0, run.stderr
    expected = [path.read_bytes() for path in outputs]
    for i, path in enumerate(outputs):
        if i not in keep:
            path.unlink()
    return expected


@pytest.mark.parametrize("jobs", [1, 3, None])
def test_the_same_bytes_as_the_tool(tmp_path, monkeypatch, jobs):
    listing, outputs = corpus(tmp_path / "corpus")
    monkeypatch.chdir(listing.parent)
    expected = bytes_from_the_tool(listing, outputs)
    summary = tivorna.batch(listing.name, jobs=jobs)
    assert summary == tivorna.BatchSummary(converted=4, skipped=0, failed=0)
    assert [path.read_bytes() for path in outputs] == expected
    assert sorted(p.name for p in listing.parent.iterdir() if p.name.startswith(".")) == []


def test_options_and_skipping(tmp_path, monkeypatch):
    listing, outputs = corpus(tmp_path / "corpus")
    monkeypatch.chdir(listing.parent)
    expected = bytes_from_the_tool(listing, outputs, "--align", "--level", "speech", keep=(0, 2, 3))
    summary = tivorna.batch(os.fsencode(listing), skip_existing=True, align=True, level="speech")
    assert summary == (1, 3, 0)
    assert [path.read_bytes() for path in outputs] == expected


def test_a_failing_line_among_good_ones(tmp_path, monkeypatch, capfd):
    listing, outputs = corpus(tmp_path / "corpus")
    monkeypatch.chdir(listing.parent)
    listing.write_text(listing.read_text() + "missing.raw\th.raw\tlost.raw\n")
    assert tivorna.batch(listing) == (4, 0, 1)
    err = capfd.readouterr().err
    assert f"tivorna: {listing}:7: " in err and "missing.raw" in err
    assert all(path.exists() for path in outputs)


def test_lists_that_are_refused(tmp_path, monkeypatch, capfd):
    listing, outputs = corpus(tmp_path / "corpus")
    monkeypatch.chdir(listing.parent)
    listing.write_text(listing.read_text() + "s0.raw\th.raw\n" + "s1.wav\th.raw\to0.raw\n")
    with pytest.raises(ValueError, match="was refused, nothing was converted"):
        tivorna.batch(listing)
    err = capfd.readouterr().err
    assert f"{listing}:7: " in err and f"{listing}:8: " in err
    assert not any(path.exists() for path in outputs)
    with pytest.raises(FileNotFoundError) as raised:
        tivorna.batch(tmp_path / "no-such-list")
    assert raised.value.filename == tmp_path / "no-such-list"
    with pytest.raises(ValueError, match="level"):
        tivorna.batch(listing, level="loud")
    with pytest.raises(ValueError, match="jobs"):
        tivorna.batch(listing, jobs=0)


def test_an_interrupt_finishes_the_line_in_hand_and_starts_no_other(tmp_path, monkeypatch):
    listing, outputs = corpus(tmp_path / "corpus")
    monkeypatch.chdir(listing.parent)
    expected = bytes_from_the_tool(listing, outputs)
    # The third line's raw speech comes through a pipe, opened only by its conversion: the batch
    # is surely inside that line when the interrupt arrives, and finishes it once the samples
    # follow.
    samples = (listing.parent / "s2.raw").read_bytes()
    os.remove("s2.raw")
    os.mkfifo("s2.raw")

    def interrupt_then_feed():
        with open("s2.raw", "wb") as pipe:
            os.kill(os.getpid(), signal.SIGINT)
            threading.Event().wait(0.3)
            pipe.write(samples)

    feeder = threading.Thread(target=interrupt_then_feed)
    feeder.start()
    with pytest.raises(KeyboardInterrupt):
        tivorna.batch(listing, jobs=1)
    feeder.join()
    assert [path.read_bytes() for path in outputs[:3]] == expected[:3]
    assert not outputs[3].exists()
    assert [p.name for p in listing.parent.iterdir() if p.name.startswith(".")] == []


def test_a_full_disk_stops_the_batch(tmp_path, monkeypatch):
    if not os.path.exists("/dev/full"):
        pytest.skip("no /dev/full")
    listing, outputs = corpus(tmp_path / "corpus")
    monkeypatch.chdir(listing.parent)
    listing.write_text("s0.raw\th.raw\t/dev/full\n" + listing.read_text())
    with pytest.raises(OSError) as raised:
        tivorna.batch(listing, jobs=1)
    assert raised.value.errno == errno.ENOSPC
    assert not any(path.exists() for path in outputs)


def test_sigterm_ends_the_process_with_no_temporary_file_left(tmp_path):
    listing, outputs = corpus(tmp_path / "corpus")
    folder = listing.parent
    samples = (folder / "s0.raw").read_bytes()
    os.remove(folder / "s0.raw")
    os.mkfifo(folder / "s0.raw")
    script = f"import tivorna; tivorna.batch({str(listing)!r}, jobs=1)"
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    child = subprocess.Popen([sys.executable, "-c", script], cwd=folder, env=env)
    try:
        # Open once the first line's conversion reads the pipe: its temporary file is there.
        with open(folder / "s0.raw", "wb") as pipe:
            child.send_signal(signal.SIGTERM)
            threading.Event().wait(0.3)
            try:
                pipe.write(samples)
            except BrokenPipeError:
                pass
        assert child.wait(timeout=60) == -signal.SIGTERM
    finally:
        child.kill()
    assert [p.name for p in folder.iterdir() if p.name.startswith(".")] == []
    assert not outputs[1].exists()
