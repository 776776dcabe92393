"""docs/python.md's DataLoader recipe: batches made by 4 worker processes over a mono and a
stereo room equal the serial ones, padded or cut to one channel as asked, and the block runs as
written."""

import multiprocessing
import subprocess
import sys

import numpy as np
import pytest

import tivorna
from doc_blocks import block, import_block
from signals import room_like

torch = pytest.importorskip("torch")

RNG = np.random.default_rng(2022)
BATCH = 8
FIRST_LINE = "# PyTorch: reverberant speech made on the fly by a DataLoader's worker processes"


@pytest.fixture
def start_method(request):
    """The start method of worker processes, for one test; the default is put back after."""
    default = multiprocessing.get_start_method()
    multiprocessing.set_start_method(request.param, force=True)
    yield request.param
    multiprocessing.set_start_method(default, force=True)


def mono_and_stereo_rooms():
    options = {"align": True, "level": "speech", "dtype": "float32"}
    return [
        tivorna.Reverberator(room_like(RNG, 4000, direct=30), **options),
        tivorna.Reverberator(room_like(RNG, 900, channels=2), **options),
        tivorna.Reverberator(room_like(RNG, 12000, direct=400), **options),
    ]


# fork copies the rooms into each worker; spawn and forkserver pickle them.
@pytest.mark.parametrize("start_method", ["fork", "spawn"], indirect=True)
def test_batches_of_any_rooms_equal_the_serial_ones(tmp_path, start_method):
    recipe = import_block("docs/python.md", FIRST_LINE, "docs_dataloader", tmp_path)
    rooms = mono_and_stereo_rooms()
    # One batch short of full, and crops read from a memory map as the recipe's are.
    crops = (RNG.standard_normal((5 * BATCH - 3, 1, 16000)) * 0.05).astype(np.float32)
    np.save(tmp_path / "crops.npy", crops)
    crops = np.load(tmp_path / "crops.npy", mmap_mode="r")
    noise = (RNG.standard_normal(5000) * 0.1).astype(np.float32)
    for channels in ("pad", "first"):
        serial = recipe.ReverberantSpeech(crops, rooms, seed=7, noise=noise)
        batches = list(recipe.reverberant_batches(crops, rooms, batch_size=BATCH, workers=4,
                                                  seed=7, noise=noise, channels=channels))
        assert len(batches) == 5
        for b, (reverberant, clean, counts, lengths) in enumerate(batches):
            pairs = [serial[i] for i in range(b * BATCH, min((b + 1) * BATCH, len(crops)))]
            assert torch.equal(lengths, torch.tensor([16000] * len(pairs)))
            assert torch.equal(clean, torch.stack([p[1] for p in pairs]))
            for k, (want, _) in enumerate(pairs):
                c = want.shape[0] if channels == "pad" else 1
                assert counts[k] == c
                assert torch.equal(reverberant[k, :c], want[:c])
                assert not reverberant[k, c:].any()
            assert reverberant.shape[1] == (2 if channels == "pad" else 1) or b == 4
    # Each pair is the clean crop through one of the rooms, and every room is drawn.
    drawn = set()
    plain = recipe.ReverberantSpeech(crops, rooms, seed=7)
    for i, crop in enumerate(crops):
        reverberant, clean = plain[i]
        assert np.array_equal(clean.numpy(), crop)
        matches = [k for k, r in enumerate(rooms)
                   if np.array_equal(reverberant.numpy(), r(np.asarray(crop)))]
        assert len(matches) == 1
        drawn.update(matches)
    assert drawn == set(range(len(rooms)))


def test_collation_pads_lengths_and_refuses_other_modes(tmp_path):
    recipe = import_block("docs/python.md", FIRST_LINE, "docs_dataloader_collate", tmp_path)
    pairs = [(torch.ones(2, 5), torch.ones(1, 5)), (torch.ones(1, 3), torch.ones(1, 3))]
    reverberant, clean, counts, lengths = recipe.collate_rooms(pairs)
    assert reverberant.shape == (2, 2, 5) and clean.shape == (2, 1, 5)
    assert counts.tolist() == [2, 1] and lengths.tolist() == [5, 3]
    assert reverberant[1].sum() == 3 and clean[1, 0, 3:].sum() == 0
    with pytest.raises(ValueError, match="pad"):
        recipe.collate_rooms(pairs, channels="mean")


def test_the_block_runs_as_written(tmp_path):
    np.save(tmp_path / "room1.npy", room_like(RNG, 3000, direct=10))
    np.save(tmp_path / "room2.npy", room_like(RNG, 2000, channels=2, direct=5))
    np.save(tmp_path / "crops.npy",
            (RNG.standard_normal((20, 1, 8000)) * 0.05).astype(np.float32))
    (tmp_path / "recipe.py").write_text(block("docs/python.md", FIRST_LINE, "python"))
    done = subprocess.run([sys.executable, "recipe.py"], cwd=tmp_path, capture_output=True,
                          text=True, timeout=120)
    assert done.returncode == 0, done.stderr
