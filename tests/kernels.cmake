# SPDX-License-Identifier: MIT OR Apache-2.0
# The copies of the library that every test, exhaustive test, fuzz replay
# and class proof runs on, each with the compile options that make it.
# dispatch: the library as shipped, holding every kernel it can run on
# x86-64; its tests run on each one this CPU runs, the kernel taken from
# the test (UTF8TEXT_TEST_KERNEL_CHOICE). sse2: SSE2 alone. avx2: compiled
# for AVX2, which it then uses without asking, AVX-512 left out. avx512:
# compiled for x86-64-v4, whose AVX-512 kernel it uses without asking.
# portable: no vector registers. A copy compiled for CPU features runs only
# on a CPU that has them: those its kernel's header names
# (UTF8TEXT_<KERNEL>_FEATURES), read from there.
set(UTF8TEXT_KERNELS sse2 dispatch portable)
set(UTF8TEXT_KERNEL_OPTIONS_sse2 -DUTF8TEXT_NO_AVX2)
set(UTF8TEXT_KERNEL_OPTIONS_dispatch -DUTF8TEXT_TEST_KERNEL_CHOICE)
set(UTF8TEXT_KERNEL_OPTIONS_portable -DUTF8TEXT_PORTABLE)

# utf8text_cpu_runs(<header> <variable>): whether this CPU has every feature
# that the kernel header's UTF8TEXT_<KERNEL>_FEATURES line names.
set(UTF8TEXT_CPU_FLAGS "")
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$" AND EXISTS /proc/cpuinfo)
  file(STRINGS /proc/cpuinfo UTF8TEXT_CPU_FLAGS REGEX "^flags" LIMIT_COUNT 1)
endif()
function(utf8text_cpu_runs header variable)
  file(STRINGS ${PROJECT_SOURCE_DIR}/src/${header} line REGEX "^#define UTF8TEXT_[A-Z0-9]+_FEATURES ")
  string(REGEX REPLACE "^.*_FEATURES \"([^\"]*)\".*$" "\\1" features "${line}")
  string(REPLACE "," ";" features "${features}")
  set(runs ON)
  if(NOT features)
    set(runs OFF)
  endif()
  foreach(feature ${features})
    if(NOT UTF8TEXT_CPU_FLAGS MATCHES " ${feature}( |$)")
      set(runs OFF)
    endif()
  endforeach()
  set(${variable} ${runs} PARENT_SCOPE)
endfunction()

utf8text_cpu_runs(kernel_avx2.h UTF8TEXT_CPU_RUNS_AVX2)
if(UTF8TEXT_CPU_RUNS_AVX2)
  list(INSERT UTF8TEXT_KERNELS 1 avx2)
  set(UTF8TEXT_KERNEL_OPTIONS_avx2 -mavx2 -DUTF8TEXT_NO_AVX512)
else()
  message(STATUS "This CPU lacks AVX2: the tests leave out the copy compiled for it")
endif()
# x86-64-v4 targets every feature of the AVX-512 kernel and more, which
# every CPU with those features has.
utf8text_cpu_runs(kernel_avx512.h UTF8TEXT_CPU_RUNS_AVX512)
if(UTF8TEXT_CPU_RUNS_AVX512)
  list(APPEND UTF8TEXT_KERNELS avx512)
  set(UTF8TEXT_KERNEL_OPTIONS_avx512 -march=x86-64-v4)
else()
  message(STATUS "This CPU lacks AVX-512 (x86-64-v4): the tests leave out the copy compiled for it")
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
  # The test may ask which copy it is linked with, and, for the one that
  # holds several kernels, choose among them (tests/kernel_runs.h).
  target_compile_definitions(${target} PRIVATE UTF8TEXT_TEST_KERNEL_${kernel}
                                               UTF8TEXT_TEST_COPY="${kernel}")
  if(kernel STREQUAL "dispatch")
    target_compile_definitions(${target} PRIVATE UTF8TEXT_TEST_KERNEL_CHOICE)
  endif()
  target_link_libraries(${target} PRIVATE utf8text_${kernel})
endfunction()
