"""Torch tensors in give tensors out, the same samples and dtype rule as NumPy arrays; the module
never imports torch itself."""

import subprocess
import sys
import textwrap

import numpy as np
import pytest

import tivorna
from signals import room_like, speech_like

RNG = np.random.default_rng(34)
SPEECH = speech_like(RNG, 2000, channels=2)
RESPONSE = room_like(RNG, 300, direct=7)
NOISE = speech_like(RNG, 700)


def test_the_module_imports_and_converts_without_torch():
    # A finder that refuses torch stands in for an interpreter without it.
    script = textwrap.dedent("""
        import sys
        class NoTorch:
            def find_spec(self, name, path=None, target=None):
                if name == "torch" or name.startswith("torch."):
                    raise ImportError("no torch here")
        sys.meta_path.insert(0, NoTorch())
        import numpy as np
        import tivorna
        out, info = tivorna.reverberate(np.ones(100, np.int16), np.ones(10, np.float32),
                                        info=True)
        assert isinstance(out, np.ndarray) and out.dtype == np.int16
        assert "torch" not in sys.modules
        print("ok")
    """)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert done.stdout == "ok\n"


torch = pytest.importorskip("torch")


@pytest.mark.parametrize("dtype", ["int16", "float32"])
@pytest.mark.parametrize("make", [
    lambda a: torch.from_numpy(a.copy()),                            # int16
    lambda a: torch.from_numpy(a / np.float32(32768)).float(),      # float32
    lambda a: torch.from_numpy(a.T.copy()).T,                       # non-contiguous
    lambda a: torch.from_numpy(np.concatenate([a, a], 1))[:, 2000:],  # a view at an offset
    lambda a: torch.from_numpy(a.astype(np.float64) / 32768).requires_grad_(),  # autograd
])
def test_a_tensor_gives_a_tensor_of_the_same_samples(make, dtype):
    speech = make(SPEECH)
    want = tivorna.reverberate(SPEECH, RESPONSE, dtype=dtype)
    got = tivorna.reverberate(speech, RESPONSE, dtype=dtype)
    assert isinstance(got, torch.Tensor)
    assert got.dtype == getattr(torch, dtype) and tuple(got.shape) == want.shape
    np.testing.assert_array_equal(got.numpy(), want)
    room = tivorna.Reverberator(torch.from_numpy(RESPONSE), dtype=dtype, rate=16000, early=True)
    out, early, info = room(speech, noise=torch.from_numpy(NOISE), snr=(0, 5), key="u1",
                            info=True)
    assert isinstance(out, torch.Tensor) and isinstance(early, torch.Tensor)
    np.testing.assert_array_equal(out.numpy(), room(SPEECH, noise=NOISE, snr=(0, 5), key="u1")[0])
    assert isinstance(info, tivorna.ConversionInfo)


def test_a_numpy_speech_gives_arrays_with_a_tensor_response():
    got = tivorna.reverberate(SPEECH, torch.from_numpy(RESPONSE))
    assert isinstance(got, np.ndarray)


def test_a_cpu_tensor_is_read_in_place_and_bfloat16_widened():
    speech = torch.from_numpy(SPEECH[0].copy())
    before = speech.clone()
    tivorna.reverberate(speech, RESPONSE)
    assert torch.equal(speech, before)
    half = torch.from_numpy(SPEECH[0] / np.float32(32768)).to(torch.bfloat16)
    want = tivorna.reverberate(half.float().numpy(), RESPONSE)
    np.testing.assert_array_equal(tivorna.reverberate(half, RESPONSE).numpy(), want)
