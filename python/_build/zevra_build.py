"""The package's build backend: setuptools' own, with CMake (3.25 or newer)
added to what a wheel's build requires only where no such cmake is on PATH,
so that an isolated build on a machine without CMake fetches it, and one on
a machine with CMake (or without build isolation) uses that."""

import re
import shutil
import subprocess

from setuptools import build_meta as _setuptools
from setuptools.build_meta import *  # noqa: F401,F403 -- the hooks not changed here

MIN_CMAKE = (3, 25)


def _cmake_on_path():
    cmake = shutil.which("cmake")
    if cmake is None:
        return False
    try:
        version = subprocess.run([cmake, "--version"], capture_output=True, text=True, check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return False
    found = re.search(r"(\d+)\.(\d+)", version)
    return found is not None and tuple(int(part) for part in found.groups()) >= MIN_CMAKE


def _with_cmake(requires):
    if _cmake_on_path():
        return requires
    return requires + ["cmake>=%d.%d" % MIN_CMAKE]


def get_requires_for_build_wheel(config_settings=None):
    return _with_cmake(_setuptools.get_requires_for_build_wheel(config_settings))


def get_requires_for_build_editable(config_settings=None):
    return _with_cmake(_setuptools.get_requires_for_build_editable(config_settings))
