"""The Python module's build for pip: the project's CMake builds the one extension module
(target tivorna_python) for the interpreter that runs this build, and setuptools puts it in the
wheel. The version is the project's, read from CMakeLists.txt, so that it is written once."""

import os
import re
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    return re.search(r"project\(tivorna VERSION ([0-9.]+)", text).group(1)


def parallel_jobs():
    return len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count()


class cmake_build_ext(build_ext):
    def build_extension(self, ext):
        folder = Path(self.build_temp).resolve() / "cmake"
        configure = ["cmake", "-S", str(ROOT), "-B", str(folder), "-DCMAKE_BUILD_TYPE=Release",
                     f"-DPython3_EXECUTABLE={sys.executable}",
                     "-DTIVORNA_BUILD_TESTS=OFF", "-DTIVORNA_BUILD_BENCH=OFF",
                     "-DTIVORNA_INSTALL=OFF", "-DTIVORNA_BUILD_PYTHON=ON"]
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(folder), "--target", "tivorna_python", "-j",
                        str(os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", parallel_jobs()))],
                       check=True)
        built = folder / "python" / Path(self.get_ext_filename(ext.name)).name
        if not built.is_file():
            raise RuntimeError(f"CMake built no {built}: is the Python module found (pybind11, "
                               "the Python headers, numpy)? CMake's output above says why not")
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        self.copy_file(str(built), str(target))


setup(
    version=project_version(),
    ext_modules=[Extension("tivorna", sources=[])],
    cmdclass={"build_ext": cmake_build_ext},
    options={"build": {"build_base": "build-python"}},
    # The extension module is the whole package: no Python packages to find in the tree.
    packages=[],
    py_modules=[],
    license_files=["LICENSE"],
    zip_safe=False,
)
