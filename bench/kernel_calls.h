// SPDX-License-Identifier: MIT OR Apache-2.0
// Each kernel of this build, called directly: validation and counting as
// the library's functions do them, but on the kernel named instead of the
// one the library would choose. Compiled the way the library's source is
// (kernel_calls.cpp), for the benchmark to time the kernels side by side.
#ifndef UTF8TEXT_BENCH_KERNEL_CALLS_H
#define UTF8TEXT_BENCH_KERNEL_CALLS_H

#include <stddef.h>
#include <utf8text/utf8.h>

namespace bench_kernels {

// The kernels built into this build that this CPU runs, narrowest first:
// writes up to `most` of them to ids and returns how many there are.
size_t runnable(int *ids, size_t most);

// The kernel's name: "portable", "sse2", "avx2" or "avx512".
const char *name(int id);

// validate_utf8 and utf8_char_count on the kernel `id`, for any length.
utf8_validation validate(int id, const char *str);
size_t count(int id, const char *str);

}  // namespace bench_kernels

#endif
