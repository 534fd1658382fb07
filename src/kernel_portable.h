// SPDX-License-Identifier: MIT OR Apache-2.0
// The portable kernel: plain C++ on 64-bit words, for targets without SSE2
// and as the reference the vector kernels are tested beside. A group of
// ASCII words keeps the rules; any other goes to the per-character check.
#ifndef UTF8TEXT_KERNEL_PORTABLE_H
#define UTF8TEXT_KERNEL_PORTABLE_H

#include "text.h"

// What the kernel needs: nothing but C++. It is always built and always
// runs: the last of the kernels, where no other is built.
#define UTF8TEXT_PORTABLE_ALWAYS 1
#define UTF8TEXT_PORTABLE_BUILT 1

namespace utf8text {
namespace {
namespace portable {

inline bool cpu_runs() { return true; }

constexpr kernel id = kernel::portable;
constexpr geometry::kernel_sizes sizes = geometry::portable;
constexpr size_t group = sizes.group;
constexpr size_t word = sizes.chunk;
constexpr size_t longest_last_part = sizes.block;

// A group of ASCII words ends with a whole character: nothing to carry.
struct carry {};
inline carry no_carry() { return {}; }

// Its proving block is a group.
inline bool block_valid(carry &, const byte *p) {
  uint64_t bits = 0;
  for (size_t i = 0; i < group; i += word) bits |= rules::load_word(p + i);
  return rules::is_ascii_word(bits);
}

// A group that is not ASCII goes to the per-character check whole.
inline size_t first_fault(const carry &, const byte *) { return 0; }
constexpr size_t after_fault = group;

// The last part goes to the per-character check, which skips ASCII words.
inline bool last_valid(const byte *, const byte *, const byte *, const byte *) { return false; }

// Counts the lead bytes of up to `groups` whole groups from p, and stops
// before a group with none; sets `groups` to the number counted.
inline size_t group_leads(const byte *p, size_t &groups) {
  size_t counted = 0;
  size_t done = 0;
  for (; done < groups; ++done) {
    size_t continuations = 0;
    for (size_t i = 0; i < group; i += word) {
      continuations += rules::continuation_bytes_in_word(rules::load_word(p + done * group + i));
    }
    if (continuations == group) break;
    counted += group - continuations;
  }
  groups = done;
  return counted;
}

inline size_t last_leads(const byte *, const byte *, const byte *) { return no_count; }
inline size_t text_leads(const byte *, const byte *) { return no_count; }

#include "driver.h"

}  // namespace portable
}  // namespace
}  // namespace utf8text

#endif
