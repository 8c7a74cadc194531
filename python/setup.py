"""Builds the native part of zevra with CMake: the module _zevra, with the
library's static layers linked in, so that the wheel needs no other file.
The C++ sources are the repository's that holds this folder, or the copy
under native/ that an sdist carries (the sdist command below puts it
there). The package's version is the CMake project's."""

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext
from setuptools.command.sdist import sdist

HERE = pathlib.Path(__file__).resolve().parent
# What the native build needs of the repository, and nothing else of it.
NATIVE_PARTS = ["CMakeLists.txt", "LICENSE", "cmake", "mathkernel", "ordering", "kernels", "solver",
                "python/CMakeLists.txt", "python/FindModulePython.cmake", "python/src"]


def native_sources():
    """The folder whose CMakeLists.txt builds the module."""
    for candidate in (HERE / "native", HERE.parent):
        if (candidate / "solver" / "ZevraSparse.h").is_file() and (candidate / "CMakeLists.txt").is_file():
            return candidate
    sys.exit(f"zevra: no C++ sources found beside {HERE}: build from the python/ folder of a "
             "ZEVRASparseSolver checkout or from an sdist")


def project_version():
    text = (native_sources() / "CMakeLists.txt").read_text()
    found = re.search(r"project\(\s*ZEVRASparseSolver\s+VERSION\s+([0-9.]+)", text)
    if found is None:
        sys.exit("zevra: CMakeLists.txt names no project version")
    return found.group(1)


def pybind11_arguments():
    """Where CMake finds pybind11: the Python package's CMake files when it
    is installed (as an isolated build installs it), else CMake's own search."""
    try:
        import pybind11
    except ImportError:
        return []
    return [f"-Dpybind11_DIR={pybind11.get_cmake_dir()}"]


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        sources = native_sources()
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        target = pathlib.Path(self.get_ext_fullpath(ext.name)).resolve()
        cmake = shutil.which("cmake") or "cmake"
        subprocess.run([cmake, "-S", str(sources), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                        "-DZEVRA_BUILD_TOOL=OFF", "-DZEVRA_BUILD_TESTS=OFF", "-DZEVRA_BUILD_BENCH=OFF",
                        "-DZEVRA_BUILD_EXAMPLE=OFF", "-DZEVRA_BUILD_PYTHON=ON",
                        f"-DZEVRA_PYTHON_PACKAGE_SOURCE={HERE / 'zevra'}",
                        f"-DPython_EXECUTABLE={sys.executable}", *pybind11_arguments()], check=True)
        jobs = str(min(os.cpu_count() or 1, 8))
        subprocess.run([cmake, "--build", str(build), "--target", "_zevra", "-j", jobs], check=True)
        built = sorted((build / "python" / "zevra").glob("_zevra*" + os.path.splitext(target.name)[1]))
        if len(built) != 1:
            sys.exit(f"zevra: the CMake build left {len(built)} modules in {build / 'python' / 'zevra'}")
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)


class SourceDistribution(sdist):
    """An sdist that builds on its own: the C++ sources go under native/."""

    def make_release_tree(self, base_dir, files):
        super().make_release_tree(base_dir, files)
        repository = native_sources()
        for part in NATIVE_PARTS:
            source = repository / part
            destination = pathlib.Path(base_dir) / "native" / part
            destination.parent.mkdir(parents=True, exist_ok=True)
            if source.is_dir():
                shutil.copytree(source, destination, ignore=shutil.ignore_patterns("__pycache__"))
            else:
                shutil.copyfile(source, destination)
        # The license at the top of the sdist, as a file (the folder's is a link).
        license_file = pathlib.Path(base_dir) / "LICENSE"
        if license_file.is_symlink() or not license_file.exists():
            license_file.unlink(missing_ok=True)
            shutil.copyfile(repository / "LICENSE", license_file)


setup(version=project_version(), ext_modules=[Extension("zevra._zevra", sources=[])],
      cmdclass={"build_ext": CMakeBuild, "sdist": SourceDistribution})
