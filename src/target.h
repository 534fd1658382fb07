// SPDX-License-Identifier: MIT OR Apache-2.0
// The begin and end of a kernel's functions: each function between the two
// is compiled for the CPU features named (a target attribute), for clang and
// for gcc, so that kernels for several instruction sets live in one object.
#ifndef UTF8TEXT_TARGET_H
#define UTF8TEXT_TARGET_H

#define UTF8TEXT_PRAGMA(text) _Pragma(#text)
#if defined(__clang__)
#define UTF8TEXT_TARGET_BEGIN(features) \
  UTF8TEXT_PRAGMA(clang attribute push(__attribute__((target(features))), apply_to = function))
#define UTF8TEXT_TARGET_END UTF8TEXT_PRAGMA(clang attribute pop)
#else
#define UTF8TEXT_TARGET_BEGIN(features) \
  UTF8TEXT_PRAGMA(GCC push_options) UTF8TEXT_PRAGMA(GCC target(features))
#define UTF8TEXT_TARGET_END UTF8TEXT_PRAGMA(GCC pop_options)
#endif

#endif
