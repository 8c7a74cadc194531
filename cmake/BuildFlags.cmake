# The project's warning and floating-point set, shared by every target. The
# kernels fix the order of their arithmetic, so no contraction into fused
# multiply-adds and no fast-math. zevra_build_flags adds the sanitizers of
# ZEVRA_SANITIZE; zevra_warning_flags is the set without them, for the one
# program that runs inside Open MPI (tools/CMakeLists.txt says why).
add_library(zevra_warning_flags INTERFACE)
target_compile_options(zevra_warning_flags INTERFACE -Wall -Wextra -ffp-contract=off)
add_library(zevra_build_flags INTERFACE)
target_link_libraries(zevra_build_flags INTERFACE zevra_warning_flags)
# Inside a host's tree that sets no build type: Release's optimisation for
# the project's targets alone (the top-level CMakeLists.txt decides).
if(ZEVRA_OPTIMISE_WITHOUT_BUILD_TYPE)
  target_compile_options(zevra_build_flags INTERFACE -O3)
  target_compile_definitions(zevra_build_flags INTERFACE NDEBUG)
endif()
if(ZEVRA_SANITIZE)
  # The sanitizer builds also check the invariants of ZEVRA_ASSERT.
  target_compile_definitions(zevra_build_flags INTERFACE ZEVRA_DEBUG_CHECKS)
  target_compile_options(zevra_build_flags INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(zevra_build_flags INTERFACE -fsanitize=address,undefined)
  # clang's check of calls through function pointers emits the type
  # information of every function type called so, with default visibility:
  # the library would export it. The other undefined-behaviour checks stay.
  target_compile_options(zevra_build_flags INTERFACE $<$<CXX_COMPILER_ID:Clang>:-fno-sanitize=function>)
endif()

# A program that links an instrumented library must bring the sanitizer
# runtime itself, a host's program too: g++ wants the runtime first in the
# program's list of libraries, and clang links it statically into programs
# only, never into shared libraries. So an instrumented shared library of
# clang's has sanitizer symbols that only the program defines, and may leave
# them unresolved when it is linked (it is linked with --no-undefined
# otherwise).
function(zevra_pass_sanitizer_runtime_to_programs target)
  if(ZEVRA_SANITIZE OR ZEVRA_FUZZ)
    target_link_options(${target} INTERFACE -fsanitize=address,undefined)
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      target_link_options(${target} PRIVATE -Wl,-z,undefs)
    endif()
  endif()
endfunction()
