# SPDX-License-Identifier: MIT OR Apache-2.0
# Compile settings shared by the library, the hello program and the test
# copies of the library. Nothing here touches global flags, so a parent
# project that adds this one keeps its own.

set(UTF8TEXT_WARNINGS -Wall -Wextra -Wpedantic)
# gcc's -Wmaybe-uninitialized guesses from the optimised code, and under
# AddressSanitizer's instrumentation it guesses wrong (inside std::regex and
# std::function, for one); the uninstrumented gcc build keeps it.
if(UTF8TEXT_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND UTF8TEXT_WARNINGS $<$<COMPILE_LANGUAGE:CXX>:-Wno-maybe-uninitialized>)
endif()
set(UTF8TEXT_LIBRARY_WARNINGS ${UTF8TEXT_WARNINGS} -Wconversion -Wsign-conversion -Wshadow)

# The library uses nothing of the C++ runtime library, and classifies by
# comparisons: no jump tables in its read-only data either.
set(UTF8TEXT_NO_RUNTIME $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti -fno-jump-tables>)

# Each of the library's functions starts on a 64-byte boundary: where its
# loops fall among the CPU's 64-byte fetch blocks is then fixed when it is
# compiled, not by where a link puts the object, which moved the same code's
# speed by up to a quarter.
set(UTF8TEXT_CODE_LAYOUT -falign-functions=64)

if(UTF8TEXT_SANITIZE)
  set(UTF8TEXT_SANITIZER_FLAGS -fsanitize=address)
else()
  set(UTF8TEXT_SANITIZER_FLAGS)
endif()

# Inside a project that sets no build type (CMake's default compiles -O0),
# the library is still optimised; any build type the project sets, Debug
# included, is left to decide.
set(UTF8TEXT_DEFAULT_OPTIMIZATION)
if(NOT PROJECT_IS_TOP_LEVEL AND NOT UTF8TEXT_MULTI_CONFIG AND NOT CMAKE_BUILD_TYPE)
  set(UTF8TEXT_DEFAULT_OPTIMIZATION -O2)
endif()

# utf8text_library_sources(<target> <sanitizer flags...>) compiles the
# library's sources into <target> the way the library is built.
function(utf8text_library_sources target)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src/utf8.cpp)
  target_compile_features(${target} PRIVATE cxx_std_17)
  set_target_properties(${target} PROPERTIES CXX_EXTENSIONS OFF)
  target_compile_options(${target} PRIVATE ${UTF8TEXT_LIBRARY_WARNINGS} ${UTF8TEXT_NO_RUNTIME}
                                           ${UTF8TEXT_CODE_LAYOUT} ${UTF8TEXT_DEFAULT_OPTIMIZATION}
                                           ${ARGN})
endfunction()
