"""The README's Python recipes, as modules, so that the tests run the text users copy."""

import importlib
import sys
from pathlib import Path

README = Path(__file__).resolve().parents[2] / "README.md"


def python_block(first_line):
    """The text of the README's one ```python block that begins with first_line."""
    blocks, block = [], None
    for line in README.read_text(encoding="utf-8").splitlines(keepends=True):
        if block is None:
            if line.rstrip("\n") == "```python":
                block = []
        elif line.rstrip("\n") == "```":
            blocks.append("".join(block))
            block = None
        else:
            block.append(line)
    found = [b for b in blocks if b.split("\n", 1)[0] == first_line]
    assert len(found) == 1, f"{README} has {len(found)} python blocks that begin {first_line!r}"
    return found[0]


def import_block(first_line, name, folder):
    """The block imported as the module name from folder, which stays on sys.path so that worker
    processes started by spawn find its classes by name."""
    (folder / f"{name}.py").write_text(python_block(first_line), encoding="utf-8")
    sys.path.insert(0, str(folder))
    importlib.invalidate_caches()
    return importlib.import_module(name)
