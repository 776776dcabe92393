"""Shared by every test of the module: the documentation's blocks importable (tests/support), and
a cache folder of the run's own, so that no test writes plans into the user's ~/.cache."""

import os
import shutil
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "support"))

# Set before any test module is imported, so that the module's calls and every tool the tests
# start (they inherit the environment) take it.
_cache = tempfile.mkdtemp(prefix="tivorna-test-cache-")
os.environ["XDG_CACHE_HOME"] = _cache


def pytest_unconfigure(config):
    shutil.rmtree(_cache, ignore_errors=True)
