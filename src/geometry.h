// SPDX-License-Identifier: MIT OR Apache-2.0
// The sizes the fast paths work in. The library's kernels and the tests
// that place characters and faults at their edges share these names.
#ifndef UTF8TEXT_GEOMETRY_H
#define UTF8TEXT_GEOMETRY_H

#include <stddef.h>

namespace utf8text::geometry {

// Bytes in one vector register: the unit in which bytes are compared.
inline constexpr size_t chunk = 16;
// Four chunks proven together, after sorting them by their largest byte
// into the rules they need; also the least text worth a fast path.
inline constexpr size_t group = 4 * chunk;
// Groups of text with four-byte characters, proven one after the other
// without being sorted again.
inline constexpr size_t run = 4 * group;
// How far ahead the end of a text is looked for at a time.
inline constexpr size_t scan_block = 16384;
// How far back the lead of a character can stand from its last byte: the
// bytes a check of a chunk reads before it.
inline constexpr size_t context = 3;

}  // namespace utf8text::geometry

#endif
