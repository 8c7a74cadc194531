# What `cmake --install` puts under the prefix: the shared library with its
# versioned SONAME and links, the public header, zevra-solve (with its MUMPS
# worker, when built), a CMake package (find_package(ZEVRASparseSolver
# CONFIG) gives the target ZEVRA::SparseSolver) and a pkg-config file
# (zevra-sparse-solver). Every installed file finds the others relative to
# the prefix, so the prefix can be chosen at install time (cmake --install
# <build> --prefix <dir>).

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ZEVRA_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/ZEVRASparseSolver)
set(ZEVRA_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/ZEVRASparseSolver)
set(ZEVRA_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The library: only the public header goes with it.
set_target_properties(ZEVRASparseSolver PROPERTIES
  EXPORT_NAME SparseSolver
  PUBLIC_HEADER ${PROJECT_SOURCE_DIR}/solver/ZevraSparse.h)
target_include_directories(ZEVRASparseSolver PUBLIC
  $<INSTALL_INTERFACE:${ZEVRA_INSTALL_INCLUDEDIR}>)
install(TARGETS ZEVRASparseSolver EXPORT ZEVRASparseSolverTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  PUBLIC_HEADER DESTINATION ${ZEVRA_INSTALL_INCLUDEDIR})

# The command-line solver, when it is built, finds the library next to it,
# in ../lib.
if(ZEVRA_BUILD_TOOL)
  file(RELATIVE_PATH zevra_bin_to_lib
    ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
  set_target_properties(zevra-solve PROPERTIES INSTALL_RPATH "$ORIGIN/${zevra_bin_to_lib}")
  install(TARGETS zevra-solve RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # Its MUMPS worker, when built, where zevra-solve looks for it.
  if(TARGET zevra-mumps-worker)
    install(TARGETS zevra-mumps-worker RUNTIME DESTINATION ${ZEVRA_WORKER_INSTALL_DIR})
  endif()
endif()

# The CMake package.
install(EXPORT ZEVRASparseSolverTargets
  NAMESPACE ZEVRA::
  FILE ZEVRASparseSolverTargets.cmake
  DESTINATION ${ZEVRA_INSTALL_CMAKEDIR})
configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/ZEVRASparseSolverConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ZEVRASparseSolverConfig.cmake
  INSTALL_DESTINATION ${ZEVRA_INSTALL_CMAKEDIR})
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/ZEVRASparseSolverConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/ZEVRASparseSolverConfig.cmake
  ${PROJECT_BINARY_DIR}/ZEVRASparseSolverConfigVersion.cmake
  DESTINATION ${ZEVRA_INSTALL_CMAKEDIR})

# The pkg-config file names the prefix the install goes to (the one given
# to cmake --install --prefix too), written out whole and normalised when
# the install runs, so that its paths carry no "..".
install(CODE "
  cmake_path(ABSOLUTE_PATH CMAKE_INSTALL_PREFIX NORMALIZE OUTPUT_VARIABLE ZEVRA_PC_PREFIX)
  string(REGEX REPLACE \"(.)/$\" \"\\\\1\" ZEVRA_PC_PREFIX \"\${ZEVRA_PC_PREFIX}\")
  set(CMAKE_INSTALL_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(CMAKE_INSTALL_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  set(PROJECT_VERSION \"${PROJECT_VERSION}\")
  configure_file(\"${CMAKE_CURRENT_LIST_DIR}/zevra-sparse-solver.pc.in\"
    \"${PROJECT_BINARY_DIR}/zevra-sparse-solver.pc\" @ONLY)
")
install(FILES ${PROJECT_BINARY_DIR}/zevra-sparse-solver.pc
  DESTINATION ${ZEVRA_INSTALL_PKGCONFIGDIR})
