"""Builds the native part of zevra with CMake, from the repository that holds
this folder: the library and the module, then CMake's install of the
"python" component (the module, the library beside it, the package files)
into the folder the wheel is made from."""

import os
import pathlib
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = pathlib.Path(__file__).resolve().parent
REPOSITORY = HERE.parent


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        if not (REPOSITORY / "solver" / "ZevraSparse.h").is_file():
            sys.exit(f"zevra: {REPOSITORY} is not the ZEVRASparseSolver repository; "
                     "build from the python/ folder of a checkout")
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        package = pathlib.Path(self.get_ext_fullpath(ext.name)).resolve().parent
        subprocess.run(["cmake", "-S", str(REPOSITORY), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                        "-DZEVRA_BUILD_TESTS=OFF", "-DZEVRA_BUILD_BENCH=OFF",
                        f"-DPython_EXECUTABLE={sys.executable}"], check=True)
        jobs = str(os.cpu_count() or 1)
        subprocess.run(["cmake", "--build", str(build), "--target", "_zevra", "-j", jobs], check=True)
        subprocess.run(["cmake", "--install", str(build), "--component", "python",
                        "--prefix", str(package.parent)], check=True)


setup(ext_modules=[Extension("zevra._zevra", sources=[])], cmdclass={"build_ext": CMakeBuild})
