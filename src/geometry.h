// SPDX-License-Identifier: MIT OR Apache-2.0
// The sizes the fast paths work in. The library's kernels and the tests
// that place characters and faults at their edges share these names.
#ifndef UTF8TEXT_GEOMETRY_H
#define UTF8TEXT_GEOMETRY_H

#include <stddef.h>

namespace utf8text::geometry {

// The sizes one vector kernel works in, all from the width of its registers.
struct kernel_sizes {
  // Bytes in one vector register: the unit in which bytes are compared.
  size_t chunk;
  // Four chunks proven together, after sorting them by their largest byte
  // into the rules they need; also the unit in which lead bytes are counted.
  size_t group;
  // Groups of text with four-byte characters, proven one after the other
  // without being sorted again.
  size_t run;
};
constexpr kernel_sizes sizes_for_registers_of(size_t bytes) {
  return {bytes, 4 * bytes, 16 * bytes};
}

// The SSE2 kernel's 16-byte registers, and the AVX2 kernel's 32-byte ones.
inline constexpr kernel_sizes sse2 = sizes_for_registers_of(16);
inline constexpr kernel_sizes avx2 = sizes_for_registers_of(32);
// The largest sizes of any kernel: a test that places pieces through these
// meets every kernel's edges.
inline constexpr kernel_sizes widest = avx2;

// The narrowest kernel's chunk and group, in which the parts of the library
// outside the kernels work: a group is the least text worth a fast path.
inline constexpr size_t chunk = sse2.chunk;
inline constexpr size_t group = sse2.group;
// Texts shorter than this, from 8 bytes, are read as 64-bit words: two of
// the narrowest chunks.
inline constexpr size_t words_reach = 2 * chunk;
// How far ahead the end of a text is looked for at a time.
inline constexpr size_t scan_block = 16384;
// How far back the lead of a character can stand from its last byte: the
// bytes a check of a chunk reads before it.
inline constexpr size_t context = 3;

}  // namespace utf8text::geometry

#endif
