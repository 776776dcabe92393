#!/usr/bin/env bash
# The Python module as Python users install it, offline, with Debian's build tools
# (python3-venv, python3-setuptools, python3-wheel): in a copy of the checkout, docs/python.md's
# installation block as it stands (pip install . into a virtual environment); then `pip wheel`
# there, the wheel installed into a fresh `python3 -m venv --system-site-packages`, its metadata
# (version, licence) checked, and one conversion of the bundled samples made with it, which
# must give the bytes of the build's tool.
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$PWD
build=${TIVORNA_WHEEL_BUILD:-build}
# Debian's interpreter, which has NumPy and the build tools, before a pyenv or other python3.
export PATH=/usr/bin:$PATH
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

fail() {
  echo "wheel: FAILED: $*" >&2
  exit 1
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export XDG_CACHE_HOME=$scratch/cache
source=$scratch/source
mkdir "$source"
# The files of the working tree that git knows or would take, not builds, caches or the
# environment the documented block makes (venv/).
git ls-files -z --cached --others --exclude-standard -- . ':!:venv' |
  tar -c --null -T - -f - | tar -x -C "$source" -f -

# The documented block, fenced by its first line.
first='# Python: the module into a virtual environment'
block=$(awk -v first="$first" '/^```sh$/ { inside = 1; text = ""; next }
             /^```$/ && inside {
               if (index(text, first) == 1) printf "%s", text
               inside = 0
               next
             }
             inside { text = text $0 "\n" }' docs/python.md)
[ -n "$block" ] || fail "docs/python.md holds no installation block"
echo "wheel: docs/python.md's installation block"
(cd "$source" && bash -euo pipefail -c "$block") || fail "the installation block failed"

echo "wheel: pip wheel, then the wheel in a fresh environment"
(cd "$source" && venv/bin/python3 -m pip wheel --no-build-isolation --no-deps --no-index \
  -w "$scratch/dist" .) >"$scratch/wheel.log" 2>&1 || {
  tail -n 30 "$scratch/wheel.log"
  fail "pip wheel"
}
wheels=("$scratch"/dist/tivorna-*.whl)
[ "${#wheels[@]}" -eq 1 ] && [ -f "${wheels[0]}" ] || fail "pip wheel made ${wheels[*]}"
python3 -m venv --system-site-packages "$scratch/fresh"
"$scratch/fresh/bin/python3" -m pip install --no-index --no-deps -q "${wheels[0]}" ||
  fail "the wheel does not install"

version=$(sed -n 's/^project(tivorna VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
tool=$repo/$build/tool/tivorna
[ -x "$tool" ] || cmake --build "$build" -j "$(nproc)" --target tivorna >/dev/null
(cd "$scratch" && "$scratch/fresh/bin/python3" - "$version" "$repo/data" "$tool") <<'PYTHON' ||
import subprocess
import sys
from importlib import metadata
from pathlib import Path

import tivorna

version, data, tool = sys.argv[1], Path(sys.argv[2]), sys.argv[3]
fresh = Path(sys.prefix)
assert Path(tivorna.__file__).is_relative_to(fresh), f"tivorna imported from {tivorna.__file__}"
assert tivorna.__version__ == version, tivorna.__version__
meta = metadata.metadata("tivorna")
assert meta["Version"] == version, meta["Version"]
assert meta["License"] == "MIT", meta["License"]
classifiers = meta.get_all("Classifier")
assert "License :: OSI Approved :: MIT License" in classifiers, classifiers
tivorna.convert(str(data / "speech.raw"), str(data / "room.raw"), "module.raw")
subprocess.run([tool, data / "speech.raw", data / "room.raw", "tool.raw"], check=True)
assert Path("module.raw").read_bytes() == Path("tool.raw").read_bytes(), "module and tool differ"
print(f"wheel: ok: tivorna {version} (MIT) from {fresh}, the tool's bytes")
PYTHON
  fail "the installed wheel"
