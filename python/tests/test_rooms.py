"""Room sets and the report's measures through convert() and batch(), as the command line's."""
import os
import subprocess

import numpy as np
import pytest

import tivorna

TOOL = os.environ["TIVORNA_BINARY"]


def write_raw(path, samples):
    path.write_bytes(np.asarray(samples, dtype="<i2").tobytes())


@pytest.fixture
def corpus(tmp_path):
    rng = np.random.default_rng(3)
    write_raw(tmp_path / "s.raw", rng.integers(-9000, 9000, 2000))
    for name, a in (("a.raw", 0.999), ("b.raw", 0.9995)):
        n = np.arange(4000)
        write_raw(tmp_path / name, np.trunc(30000 * a**n * rng.choice([-1, 1], 4000)))
    (tmp_path / "rooms.tsv").write_text(
        f"hall\t{tmp_path / 'a.raw'}\t1\nbooth\t{tmp_path / 'b.raw'}\t2\n")
    return tmp_path


def tool(*args):
    done = subprocess.run([TOOL, *map(str, args)], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr


def test_convert_draws_as_the_command_line(corpus):
    out, report = corpus / "o.raw", corpus / "r.tsv"
    tool("--rate", 16000, "--rooms", corpus / "rooms.tsv", "--seed", 5, "--report", report,
         "--measures", corpus / "s.raw", "@", out)
    expected = out.read_bytes(), report.read_text()
    out.unlink()
    tivorna.convert(corpus / "s.raw", "@", out, rate=16000, rooms=corpus / "rooms.tsv", seed=5,
                    report=report, measures=True)
    assert (out.read_bytes(), report.read_text()) == expected
    assert report.read_text().splitlines()[0].endswith("\tt60_s\tdrr_db\tc50_db")


def test_batch_filters_as_the_command_line(corpus):
    (corpus / "list.tsv").write_text(
        "".join(f"{corpus / 's.raw'}\t@\t{corpus / f'o{i}.raw'}\n" for i in range(6)))
    report = corpus / "r.tsv"
    tool("--batch", corpus / "list.tsv", "--rate", 16000, "--rooms", corpus / "rooms.tsv",
         "--room-filter", "t60_s=0:100", "--room-filter", "c50_db=-inf:inf", "--report", report,
         "--no-progress")
    expected = report.read_text()
    summary = tivorna.batch(corpus / "list.tsv", rate=16000, rooms=corpus / "rooms.tsv",
                            room_filter=["t60_s=0:100", "c50_db=-inf:inf"], report=report)
    assert summary.converted == 6
    assert report.read_text() == expected


@pytest.mark.parametrize("keywords, words", [
    ({}, "draws from a room set"),
    ({"rooms": "ROOMS", "room_filter": "t60_s=90:99"}, "leave no response"),
    ({"rooms": "ROOMS", "room_filter": "rt60=0:1"}, "names no measure"),
    ({"room_filter": "t60_s=0:1"}, "give rooms= too"),
    ({"measures": True}, "give report= too"),
])
def test_refusals_are_value_errors(corpus, keywords, words):
    keywords = {k: (corpus / "rooms.tsv" if v == "ROOMS" else v) for k, v in keywords.items()}
    with pytest.raises(ValueError, match=words):
        tivorna.convert(corpus / "s.raw", "@", corpus / "o.raw", rate=16000, **keywords)
    assert not (corpus / "o.raw").exists()
