# SPDX-License-Identifier: MIT OR Apache-2.0
# The kernels that every test, exhaustive test and fuzz replay runs on, each
# with the compile options that select it. A new kernel is tested by adding
# it here.
# sse2: SSE2 alone. avx2: compiled for AVX2, which it then uses without
# asking, AVX-512 left out. avx512: compiled for x86-64-v4, whose AVX-512
# kernel it uses without asking. dispatch: the library as shipped, which
# asks the CPU in each call with a long enough text whether it may use
# AVX-512 or AVX2. portable: no vector registers.
set(UTF8TEXT_KERNELS sse2 dispatch portable)
set(UTF8TEXT_KERNEL_OPTIONS_sse2 -DUTF8TEXT_NO_AVX2)
set(UTF8TEXT_KERNEL_OPTIONS_dispatch)
set(UTF8TEXT_KERNEL_OPTIONS_portable -DUTF8TEXT_PORTABLE)
# A build compiled for AVX2 runs only on a CPU that has it.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$" AND EXISTS /proc/cpuinfo)
  file(STRINGS /proc/cpuinfo UTF8TEXT_CPU_FLAGS REGEX "^flags" LIMIT_COUNT 1)
  if(UTF8TEXT_CPU_FLAGS MATCHES " avx2( |$)")
    list(INSERT UTF8TEXT_KERNELS 1 avx2)
    set(UTF8TEXT_KERNEL_OPTIONS_avx2 -mavx2 -DUTF8TEXT_NO_AVX512)
  else()
    message(STATUS "This CPU lacks AVX2: the tests leave out the kernel compiled for it")
  endif()
  # x86-64-v4: AVX-512 F, BW, CD, DQ and VL, which the AVX-512 kernel is
  # compiled for without asking.
  if(UTF8TEXT_CPU_FLAGS MATCHES " avx512f( |$)" AND UTF8TEXT_CPU_FLAGS MATCHES " avx512bw( |$)"
     AND UTF8TEXT_CPU_FLAGS MATCHES " avx512cd( |$)" AND UTF8TEXT_CPU_FLAGS MATCHES " avx512dq( |$)"
     AND UTF8TEXT_CPU_FLAGS MATCHES " avx512vl( |$)")
    list(APPEND UTF8TEXT_KERNELS avx512)
    set(UTF8TEXT_KERNEL_OPTIONS_avx512 -march=x86-64-v4)
  else()
    message(STATUS "This CPU lacks AVX-512 (x86-64-v4): the tests leave out the kernel compiled for it")
  endif()
endif()

# The tests run against copies of the library built with the checks the
# shipped one lacks: UndefinedBehaviorSanitizer on top of AddressSanitizer.
if(UTF8TEXT_SANITIZE)
  set(UTF8TEXT_TEST_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=all)
else()
  set(UTF8TEXT_TEST_SANITIZERS)
endif()

# utf8text_kernel_test(<target> <kernel>) links a test program with the
# library copy of <kernel>, built once.
function(utf8text_kernel_test target kernel)
  if(NOT TARGET utf8text_${kernel})
    add_library(utf8text_${kernel} STATIC)
    utf8text_library_sources(utf8text_${kernel} ${UTF8TEXT_TEST_SANITIZERS})
    target_compile_options(utf8text_${kernel} PRIVATE ${UTF8TEXT_KERNEL_OPTIONS_${kernel}})
    target_include_directories(utf8text_${kernel} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_options(utf8text_${kernel} INTERFACE ${UTF8TEXT_TEST_SANITIZERS})
  endif()
  target_compile_features(${target} PRIVATE cxx_std_17)
  target_compile_options(${target} PRIVATE ${UTF8TEXT_WARNINGS} ${UTF8TEXT_TEST_SANITIZERS})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  # The test may ask which kernel it is linked with.
  target_compile_definitions(${target} PRIVATE UTF8TEXT_TEST_KERNEL_${kernel})
  target_link_libraries(${target} PRIVATE utf8text_${kernel})
endfunction()
