"""The fenced code blocks of the documentation, so that tests run the text users copy.

A block is found by its page (a path below the repository's root, such as "docs/recipe.md") and
its first line; a page's blocks are also listed whole, so that a test can tell that every one of
them is run somewhere.
"""

import importlib
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]


def blocks(page):
    """[(info, text)] of every fenced block of page, info the word after the opening ```."""
    found, info, lines = [], None, []
    for line in (ROOT / page).read_text(encoding="utf-8").splitlines(keepends=True):
        stripped = line.rstrip("\n")
        if info is None:
            if stripped.startswith("```"):
                info, lines = stripped[3:].strip(), []
        elif stripped == "```":
            found.append((info, "".join(lines)))
            info = None
        else:
            lines.append(line)
    assert info is None, f"{page}: a block is not closed"
    return found


def first_line(text):
    return text.split("\n", 1)[0]


def block(page, first, info=None):
    """The text of page's one block that begins with the line first (of language info, if given)."""
    found = [t for i, t in blocks(page) if first_line(t) == first and info in (None, i)]
    assert len(found) == 1, f"{page} has {len(found)} blocks that begin {first!r}"
    return found[0]


def import_block(page, first, name, folder):
    """The Python block imported as the module name from folder, which stays on sys.path so that
    worker processes started by spawn find its classes by name."""
    (folder / f"{name}.py").write_text(block(page, first, "python"), encoding="utf-8")
    sys.path.insert(0, str(folder))
    importlib.invalidate_caches()
    return importlib.import_module(name)
