# The options that build a file for vectors wider than x86-64's baseline:
# ZEVRA_AVX2_OPTIONS (vectors of 4 doubles) and ZEVRA_AVX512_OPTIONS (of 8),
# each empty where the compiler does not target x86-64 or refuses the flag.
# The files so built are called only after a run-time check of the processor.
include(CheckCXXCompilerFlag)
set(ZEVRA_AVX2_OPTIONS "")
set(ZEVRA_AVX512_OPTIONS "")
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  check_cxx_compiler_flag(-mavx2 ZEVRA_COMPILER_HAS_AVX2)
  check_cxx_compiler_flag(-mavx512f ZEVRA_COMPILER_HAS_AVX512)
  # g++'s generic tuning splits every 32-byte load and store it cannot prove
  # aligned into two halves, and copies of 32 bytes and more (the vectors the
  # wide routines load and store through memcpy) into 16-byte pieces; a whole
  # vector read back from such a pair of stores (the sums kept while a panel
  # is applied) then waits for both to reach the cache. The rows they move are
  # 32-byte aligned in practice, and on processors with AVX2 a whole unaligned
  # access costs no more than two halves.
  set(ZEVRA_UNSPLIT_AVX_OPTIONS -mno-avx256-split-unaligned-load -mno-avx256-split-unaligned-store
      -mmove-max=256 -mstore-max=256)
  string(REPLACE ";" " " ZEVRA_UNSPLIT_AVX_FLAGS "${ZEVRA_UNSPLIT_AVX_OPTIONS}")
  check_cxx_compiler_flag("-mavx2 ${ZEVRA_UNSPLIT_AVX_FLAGS}" ZEVRA_COMPILER_HAS_UNSPLIT_AVX)
  if(ZEVRA_COMPILER_HAS_AVX2)
    set(ZEVRA_AVX2_OPTIONS -mavx2)
    if(ZEVRA_COMPILER_HAS_UNSPLIT_AVX)
      list(APPEND ZEVRA_AVX2_OPTIONS ${ZEVRA_UNSPLIT_AVX_OPTIONS})
    endif()
  endif()
  if(ZEVRA_COMPILER_HAS_AVX512)
    set(ZEVRA_AVX512_OPTIONS -mavx512f)
  endif()
endif()
