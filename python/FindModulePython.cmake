# Finds what the Python module is built with: a Python interpreter with its
# development files, and pybind11. Python_EXECUTABLE, when given, is taken as
# it is; otherwise the first python3 on PATH that imports numpy and scipy
# (the module's users need both, and the first python3 on PATH often lacks
# them), else plain FindPython's choice. Sets ZEVRA_PYTHON_MODULE to ON, or
# to OFF with the reason in ZEVRA_PYTHON_MISSING.

set(ZEVRA_PYTHON_MODULE OFF)
if(ZEVRA_SANITIZE OR ZEVRA_FUZZ)
  set(ZEVRA_PYTHON_MISSING "an instrumented build cannot be loaded by an uninstrumented interpreter")
  return()
endif()

if(NOT Python_EXECUTABLE)
  set(zevra_path_dirs "$ENV{PATH}")
  string(REPLACE ":" ";" zevra_path_dirs "${zevra_path_dirs}")
  foreach(dir IN LISTS zevra_path_dirs ITEMS /usr/bin)
    if(EXISTS "${dir}/python3")
      execute_process(COMMAND "${dir}/python3" -c "import numpy, scipy"
                      RESULT_VARIABLE zevra_import_result OUTPUT_QUIET ERROR_QUIET)
      if(zevra_import_result EQUAL 0)
        set(Python_EXECUTABLE "${dir}/python3" CACHE FILEPATH "The interpreter the Python module is built for")
        break()
      endif()
    endif()
  endforeach()
endif()

find_package(Python 3.8 QUIET COMPONENTS Interpreter Development.Module)
if(NOT Python_FOUND)
  set(ZEVRA_PYTHON_MISSING "no Python 3 interpreter with its development files (python3-dev)")
  return()
endif()
find_package(pybind11 CONFIG QUIET)
if(NOT pybind11_FOUND)
  set(ZEVRA_PYTHON_MISSING "pybind11 not found for ${Python_EXECUTABLE} (pybind11-dev)")
  return()
endif()
set(ZEVRA_PYTHON_MODULE ON)
