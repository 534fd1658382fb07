// SPDX-License-Identifier: MIT OR Apache-2.0
// The portable kernel: plain C++ on 64-bit words, for targets without SSE2
// and as the reference the vector kernels are tested beside. Included by
// utf8.cpp inside its anonymous namespace, under the kernel contract stated
// there.

namespace portable {

constexpr size_t group = utf8text::geometry::group;

// Whole ASCII words: every byte below 0x80 is a character of its own.
const byte *skip_valid(const byte *, const byte *p, const byte *end) {
  constexpr uint64_t high_bits = 0x8080808080808080u;
  while (end - p >= 8) {
    uint64_t word;
    memcpy(&word, p, sizeof word);
    if (word & high_bits) break;
    p += 8;
  }
  return p;
}

// Counts the lead (non-continuation) bytes of the group at p.
size_t group_leads(const byte *p) {
  constexpr uint64_t high_bits = 0x8080808080808080u;
  size_t continuations = 0;
  for (size_t i = 0; i < group; i += sizeof(uint64_t)) {
    uint64_t word;
    memcpy(&word, p + i, sizeof word);
    // Bit 7 set and bit 6 clear: a continuation byte.
    const uint64_t marks = (word & ~(word << 1) & high_bits) >> 7;
    continuations += static_cast<size_t>((marks * 0x0101010101010101u) >> 56);
  }
  return group - continuations;
}

size_t count_leads(const byte *&p, const byte *end, size_t most) {
  size_t counted = 0;
  while (end - p >= static_cast<ptrdiff_t>(group)) {
    const size_t leads = group_leads(p);
    if (leads == 0 || leads > most - counted) break;
    counted += leads;
    p += group;
  }
  return counted;
}

}  // namespace portable
