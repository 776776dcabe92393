"""docs/python.md's Dask recipe: a Reverberator pickled to a LocalCluster's worker processes."""

import numpy as np
import pytest

import tivorna
from doc_blocks import import_block
from signals import room_like, speech_like

pytest.importorskip("distributed")

RNG = np.random.default_rng(22)


@pytest.fixture(scope="module")
def recipe(tmp_path_factory):
    first_line = "# Dask: utterances through one room, by worker processes"
    return import_block("docs/python.md", first_line, "docs_dask", tmp_path_factory.mktemp("docs"))


@pytest.mark.parametrize(
    "options", [{}, {"align": True, "level": "speech", "dtype": "float32"}], ids=["peak", "speech"]
)
def test_the_workers_give_the_serial_results(recipe, options):
    room = tivorna.Reverberator(room_like(RNG, 6000, channels=2, direct=90), **options)
    # Lengths of several transforms, one past the block path's threshold.
    utterances = [speech_like(RNG, int(n)) for n in RNG.integers(100, 60000, 23)]
    utterances.append(speech_like(RNG, 2**20))
    got = recipe.reverberate_on_dask(room, utterances, workers=4)
    assert len(got) == len(utterances)
    for g, u in zip(got, utterances):
        np.testing.assert_array_equal(g, room(u))
        assert g.dtype == room.dtype
