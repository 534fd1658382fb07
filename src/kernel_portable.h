// SPDX-License-Identifier: MIT OR Apache-2.0
// The portable kernel: plain C++ on 64-bit words, for targets without SSE2
// and as the reference the vector kernels are tested beside. Included by
// utf8.cpp inside its anonymous namespace, under the kernel contract stated
// there.

namespace portable {

constexpr size_t group = utf8text::geometry::group;

// Whole ASCII words: every byte below 0x80 is a character of its own.
const byte *skip_valid(const byte *, const byte *p, const byte *end) {
  while (end - p >= 8 && is_ascii_word(load_word(p))) p += 8;
  return p;
}

// Counts the lead (non-continuation) bytes of the group at p.
size_t group_leads(const byte *p) {
  size_t continuations = 0;
  for (size_t i = 0; i < group; i += sizeof(uint64_t)) {
    continuations += continuation_bytes_in_word(load_word(p + i));
  }
  return group - continuations;
}

counted_leads count_leads(const byte *p, const byte *end, size_t most) {
  size_t counted = 0;
  while (end - p >= static_cast<ptrdiff_t>(group)) {
    const size_t leads = group_leads(p);
    if (leads == 0 || leads > most - counted) break;
    counted += leads;
    p += group;
  }
  return {p, counted};
}

size_t count_all_leads(const byte *p, const byte *end) {
  size_t counted = 0;
  for (; end - p >= static_cast<ptrdiff_t>(group); p += group) {
    const size_t found = group_leads(p);
    if (found == 0) return no_count;
    counted += found;
  }
  return counted + leads_before(p, end);
}

}  // namespace portable
