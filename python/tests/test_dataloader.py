"""docs/python.md's DataLoader recipe: batches made by 4 worker processes equal the serial ones."""

import multiprocessing

import numpy as np
import pytest

import tivorna
from doc_blocks import import_block
from signals import room_like

torch = pytest.importorskip("torch")

RNG = np.random.default_rng(2022)
BATCH = 8


@pytest.fixture
def start_method(request):
    """The start method of worker processes, for one test; the default is put back after."""
    default = multiprocessing.get_start_method()
    multiprocessing.set_start_method(request.param, force=True)
    yield request.param
    multiprocessing.set_start_method(default, force=True)


# fork copies the rooms into each worker; spawn and forkserver pickle them.
@pytest.mark.parametrize("start_method", ["fork", "spawn"], indirect=True)
def test_batches_equal_the_serial_ones(tmp_path, start_method):
    recipe = import_block(
        "docs/python.md",
        "# PyTorch: reverberant speech made on the fly by a DataLoader's worker processes",
        "docs_dataloader",
        tmp_path,
    )
    options = {"align": True, "level": "speech", "dtype": "float32"}
    rooms = [
        tivorna.Reverberator(room_like(RNG, n, direct=d), **options)
        for n, d in ((4000, 30), (900, 0), (12000, 400))
    ]
    # One batch short of full, and crops read from a memory map as the recipe's are.
    crops = (RNG.standard_normal((5 * BATCH - 3, 1, 16000)) * 0.05).astype(np.float32)
    np.save(tmp_path / "crops.npy", crops)
    crops = np.load(tmp_path / "crops.npy", mmap_mode="r")
    serial = recipe.ReverberantSpeech(crops, rooms, seed=7)
    batches = list(recipe.reverberant_batches(crops, rooms, batch_size=BATCH, workers=4, seed=7))
    assert len(batches) == 5
    for b, (reverberant, clean) in enumerate(batches):
        pairs = [serial[i] for i in range(b * BATCH, min((b + 1) * BATCH, len(crops)))]
        assert torch.equal(reverberant, torch.stack([p[0] for p in pairs]))
        assert torch.equal(clean, torch.stack([p[1] for p in pairs]))
    # Each pair is the clean crop through one of the rooms, and every room is drawn.
    drawn = set()
    for i, crop in enumerate(crops):
        reverberant, clean = serial[i]
        assert np.array_equal(clean.numpy(), crop)
        matches = [k for k, r in enumerate(rooms) if np.array_equal(reverberant.numpy(), r(crop))]
        assert len(matches) == 1
        drawn.update(matches)
    assert drawn == set(range(len(rooms)))
