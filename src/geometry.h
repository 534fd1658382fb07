// SPDX-License-Identifier: MIT OR Apache-2.0
// The sizes the fast paths work in. The library's kernels and the tests
// that place characters and faults at their edges share these names.
#ifndef UTF8TEXT_GEOMETRY_H
#define UTF8TEXT_GEOMETRY_H

#include <stddef.h>

namespace utf8text::geometry {

// The sizes one kernel works in.
struct kernel_sizes {
  // Bytes in one register: the unit in which bytes are compared.
  size_t chunk;
  // The kernel's unit of work: chunks proven or counted together, sorted
  // by their largest byte into the rules they need.
  size_t group;
  // Bytes proven together, sorted once and judged at once: a whole number
  // of groups. Counting walks a group at a time whatever the block.
  size_t block;
};

// The portable kernel's 64-bit words, and the registers of the SSE2, AVX2
// and AVX-512 kernels: groups of four chunks, but of two for AVX-512, whose
// group would otherwise outgrow lead_span below. Each proves a group at a
// time, but AVX-512, which keeps its faults in registers and judges them
// once per block of four groups.
constexpr kernel_sizes portable = {8, 64, 64};
constexpr kernel_sizes sse2 = {16, 64, 64};
constexpr kernel_sizes avx2 = {32, 128, 128};
constexpr kernel_sizes avx512 = {64, 128, 512};
constexpr kernel_sizes all_kernels[] = {portable, sse2, avx2, avx512};
// The largest sizes of any kernel: a test that places pieces through these
// meets every kernel's edges.
constexpr kernel_sizes widest = avx512;

// How far ahead the end of a text is looked for at a time: the scan block.
constexpr size_t scan_block = 16384;
// How far back the lead of a character can stand from its last byte: the
// bytes before a chunk that its check reads.
constexpr size_t context = 3;
// A walk cuts a character at 255 bytes. Where every aligned stretch of this
// many bytes holds a lead byte, no run of continuation bytes is long enough
// (255 of them would cover such a stretch), so each lead starts exactly one
// character.
constexpr size_t lead_span = 128;

}  // namespace utf8text::geometry

#endif
