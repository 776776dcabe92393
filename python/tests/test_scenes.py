"""Noise scenes and sample formats through convert() and batch(), as the command line's."""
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
    rng = np.random.default_rng(5)
    write_raw(tmp_path / "s.raw", rng.integers(-9000, 9000, 3000))
    write_raw(tmp_path / "h.raw", np.trunc(30000 * 0.999 ** np.arange(900)))
    write_raw(tmp_path / "n1.raw", rng.integers(-8000, 8000, 2000))
    write_raw(tmp_path / "n2.raw", rng.integers(-4000, 4000, 5000))
    (tmp_path / "noises.tsv").write_text(
        f"a\t{tmp_path / 'n1.raw'}\tbackground\t2\nb\t{tmp_path / 'n2.raw'}\tforeground\n")
    return tmp_path


def tool(*args):
    done = subprocess.run([TOOL, *map(str, args)], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr


@pytest.mark.parametrize("sample_format", ["s16", "s24", "f32"])
def test_convert_mixes_as_the_command_line(corpus, sample_format):
    out, report = corpus / "o.raw", corpus / "nr.tsv"
    tool("--rate", 16000, "--noises", corpus / "noises.tsv", "--noise-count", "1:3", "--snr",
         "0:10", "--foreground-snr", -3, "--snr-of", "total", "--foreground-max", 0.1,
         "--noise-report", report, "--sample-format", sample_format, corpus / "s.raw",
         corpus / "h.raw", out)
    expected = out.read_bytes(), report.read_text()
    out.unlink()
    tivorna.convert(corpus / "s.raw", corpus / "h.raw", out, rate=16000,
                    noises=corpus / "noises.tsv", noise_count=(1, 3), snr=(0, 10),
                    foreground_snr=-3, snr_of="total", foreground_max=0.1, noise_report=report,
                    sample_format=sample_format)
    assert (out.read_bytes(), report.read_text()) == expected


def test_batch_reports_every_lines_noises(corpus):
    (corpus / "list.tsv").write_text(
        "".join(f"{corpus / 's.raw'}\t{corpus / 'h.raw'}\t{corpus / f'o{i}.raw'}\n"
                for i in range(5)))
    report = corpus / "nr.tsv"
    tool("--batch", corpus / "list.tsv", "--rate", 16000, "--noises", corpus / "noises.tsv",
         "--noise-count", 2, "--snr", 5, "--noise-report", report, "--no-progress")
    expected = report.read_text()
    assert len(expected.splitlines()) == 11
    summary = tivorna.batch(corpus / "list.tsv", rate=16000, noises=corpus / "noises.tsv",
                            noise_count=2, snr=5, noise_report=report)
    assert summary.converted == 5 and report.read_text() == expected


@pytest.mark.parametrize("keywords, words", [
    ({"noises": "LIST"}, "needs snr="),
    ({"noises": "LIST", "snr": 5, "noise_count": 65}, "noise_count"),
    ({"noises": "LIST", "snr": 5, "snr_of": "sum"}, "snr_of"),
    ({"noises": "LIST", "snr": 5, "foreground_max": 0}, "foreground_max"),
    ({"sample_format": "s32"}, "sample_format"),
])
def test_refusals_are_value_errors(corpus, keywords, words):
    keywords = {k: (corpus / "noises.tsv" if v == "LIST" else v) for k, v in keywords.items()}
    with pytest.raises(ValueError, match=words):
        tivorna.convert(corpus / "s.raw", corpus / "h.raw", corpus / "o.raw", rate=16000,
                        **keywords)
    assert not (corpus / "o.raw").exists()


def test_parts_are_written_as_the_command_line_writes_them(corpus):
    names = ("o.raw", "r.raw", "z.raw")
    tool("--rate", 16000, "--noises", corpus / "noises.tsv", "--noise-count", 2, "--snr", 3,
         "--reverberant", corpus / "r.raw", "--noise-out", corpus / "z.raw", corpus / "s.raw",
         corpus / "h.raw", corpus / "o.raw")
    expected = [(corpus / name).read_bytes() for name in names]
    for name in names:
        (corpus / name).unlink()
    tivorna.convert(corpus / "s.raw", corpus / "h.raw", corpus / "o.raw", rate=16000,
                    noises=corpus / "noises.tsv", noise_count=2, snr=3,
                    reverberant=corpus / "r.raw", noise_out=corpus / "z.raw")
    assert [(corpus / name).read_bytes() for name in names] == expected
    for name in names:
        (corpus / name).unlink()
    (corpus / "list.tsv").write_text(
        f"{corpus / 's.raw'}\t{corpus / 'h.raw'}\t{corpus / 'o.raw'}\t\t\t\t{corpus / 'r.raw'}\n")
    summary = tivorna.batch(corpus / "list.tsv", rate=16000, noises=corpus / "noises.tsv",
                            noise_count=2, snr=3, noise_out=corpus / "z.raw")
    assert summary.converted == 1
    assert [(corpus / name).read_bytes() for name in names] == expected
