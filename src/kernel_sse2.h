// SPDX-License-Identifier: MIT OR Apache-2.0
// The SSE2 kernel: validation 16 bytes to a register, four registers to a
// group, and the lead bytes of a group counted at once. Included by utf8.cpp
// inside its anonymous namespace, under the kernel contract stated there.

__m128i load_chunk(const byte *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
__m128i bytes16(byte b) { return _mm_set1_epi8(static_cast<char>(b)); }
bool is_ascii_chunk(__m128i v) { return _mm_movemask_epi8(v) == 0; }
// The bytes of the group at p ORed together: their top bits tell whether any
// is not ASCII.
__m128i or_group(const byte *p) {
  return _mm_or_si128(_mm_or_si128(load_chunk(p), load_chunk(p + chunk)),
                      _mm_or_si128(load_chunk(p + 2 * chunk), load_chunk(p + 3 * chunk)));
}
bool is_ascii_group(const byte *p) { return is_ascii_chunk(or_group(p)); }
bool is_ascii_two_groups(const byte *p) {
  return is_ascii_chunk(_mm_or_si128(or_group(p), or_group(p + group)));
}

// The faults of the chunk `cur` against the rules of the per-character
// check, as non-zero lanes, given the bytes 1, 2 and 3 before each lane.
// `three` and `four` say whether leads of three and of four bytes may be
// among these bytes: the rules for leads that are absent are left out.
// Signed byte comparisons: 80-BF are -128..-65. Where a rule looks at a byte
// that must be a continuation byte, a byte that is not one is already a
// structure fault.
template <bool three, bool four>
__m128i chunk_faults(__m128i cur, __m128i before1, __m128i before2, __m128i before3) {
  // A byte must be a continuation byte exactly when a lead of 2 or more
  // bytes stands 1 before it, of 3 or more 2 before, or of 4 3 before.
  __m128i wanted = _mm_subs_epu8(before1, bytes16(0xBF));
  if constexpr (three || four) {
    wanted = _mm_or_si128(wanted, _mm_subs_epu8(before2, bytes16(0xDF)));
  }
  if constexpr (four) {
    wanted = _mm_or_si128(wanted, _mm_subs_epu8(before3, bytes16(0xEF)));
  }
  const __m128i must_continue = _mm_cmpgt_epi8(wanted, _mm_setzero_si128());
  const __m128i continues = _mm_cmplt_epi8(cur, bytes16(0xC0));
  // C0 and C1 never occur.
  __m128i faults = _mm_or_si128(_mm_xor_si128(must_continue, continues),
                                _mm_cmpeq_epi8(_mm_and_si128(cur, bytes16(0xFE)), bytes16(0xC0)));
  if constexpr (three) {
    // E0 A0-BF (no overlong forms), ED 80-9F (no surrogates).
    const __m128i below_a0 = _mm_cmplt_epi8(cur, bytes16(0xA0));
    faults = _mm_or_si128(
        faults, _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(before1, bytes16(0xE0)), below_a0),
                             _mm_andnot_si128(below_a0, _mm_cmpeq_epi8(before1, bytes16(0xED)))));
  }
  if constexpr (four) {
    // F5-FF never occur; F0 90-BF (no overlong forms), F4 80-8F (nothing
    // above U+10FFFF).
    const __m128i below_90 = _mm_cmplt_epi8(cur, bytes16(0x90));
    faults = _mm_or_si128(
        _mm_or_si128(faults, _mm_subs_epu8(cur, bytes16(0xF4))),
        _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(before1, bytes16(0xF0)), below_90),
                     _mm_andnot_si128(below_90, _mm_cmpeq_epi8(before1, bytes16(0xF4)))));
  }
  return faults;
}

// The faults of the chunk at p. The context bytes before it are whole valid
// characters or part of the bytes being proven: a lead among them asks for
// continuation bytes in this chunk, and E0, ED, F0 and F4 narrow the byte
// after them.
template <bool three, bool four>
__m128i chunk_faults(const byte *p) {
  return chunk_faults<three, four>(load_chunk(p), load_chunk(p - 1), load_chunk(p - 2),
                                   load_chunk(p - context));
}

// The faults of the chunk at p read as the start of a text: nothing before
// it asks for a continuation byte, so its context is shifted-in zeros.
__m128i first_chunk_faults(const byte *p) {
  const __m128i cur = load_chunk(p);
  return chunk_faults<true, true>(cur, _mm_slli_si128(cur, 1), _mm_slli_si128(cur, 2),
                                  _mm_slli_si128(cur, context));
}

// Bit i set where lane i holds a fault.
unsigned fault_lanes(__m128i faults) {
  return ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(faults, _mm_setzero_si128()))) &
         0xFFFFu;
}
bool any_fault(__m128i faults) { return fault_lanes(faults) != 0; }

template <bool three, bool four>
bool group_has_fault(const byte *p) {
  return any_fault(
      _mm_or_si128(_mm_or_si128(chunk_faults<three, four>(p), chunk_faults<three, four>(p + chunk)),
                   _mm_or_si128(chunk_faults<three, four>(p + 2 * chunk),
                                chunk_faults<three, four>(p + 3 * chunk))));
}

// Whether any lane of v is at least `floor` (0x80 or more): v - (floor -
// 0x80), saturated at 0, has its top bit set exactly there.
bool any_at_least(__m128i v, byte floor) {
  return _mm_movemask_epi8(_mm_subs_epu8(v, bytes16(static_cast<byte>(floor - 0x80)))) != 0;
}

// Whether any of the n bytes at p, n a multiple of a chunk, or of the
// context bytes before them is E0-EF: a three-byte lead there asks for the
// E0 and ED rules in the first chunk. XOR with 0x10 moves E0-EF alone to
// F0-FF.
bool has_three_byte_leads(const byte *p, size_t n) {
  const __m128i swap = bytes16(0x10);
  __m128i largest = _mm_xor_si128(load_chunk(p - context), swap);
  for (size_t i = 0; i < n; i += chunk) {
    largest = _mm_max_epu8(largest, _mm_xor_si128(load_chunk(p + i), swap));
  }
  return any_at_least(largest, 0xF0);
}

// p follows at least the context's bytes of proven text. Returns the lead
// of the last character before p when that character runs on past p, else
// p: a lead of two or more bytes 1 before p, of three or four 2 before, or of
// four 3 before.
const byte *start_of_unfinished(const byte *p) {
  if (p[-1] >= 0xC0) return p - 1;
  if (p[-2] >= 0xE0) return p - 2;
  if (p[-3] >= 0xF0) return p - 3;
  return p;
}

// Whether the n < group bytes at p are whole valid characters, proven on a
// copy in a zeroed block: the zeros after the copy read as ASCII, so a
// character cut short by its end is a fault, and the zeros before it as the
// end of whole characters where fewer than the context's bytes are proven
// before p.
bool padded_valid(const byte *proven, const byte *p, size_t n) {
  constexpr size_t front = chunk;
  byte block[front + group];
  for (size_t i = 0; i < sizeof block; i += chunk) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(block + i), _mm_setzero_si128());
  }
  const size_t known = static_cast<size_t>(p - proven);
  const size_t before = known < context ? known : context;
  memcpy(block + front - before, p - before, before + n);
  // Up to and including position n, the first zero after the copy, where a
  // character cut short by the end shows.
  __m128i faults = _mm_setzero_si128();
  for (size_t i = 0; i <= n; i += chunk) {
    faults = _mm_or_si128(faults, chunk_faults<true, true>(block + front + i));
  }
  return !any_fault(faults);
}

const byte *skip_valid(const byte *proven, const byte *p, const byte *end) {
  while (end - p >= static_cast<ptrdiff_t>(2 * group) && is_ascii_two_groups(p)) p += 2 * group;
  while (end - p >= static_cast<ptrdiff_t>(group) && is_ascii_group(p)) p += group;
  while (end - p >= static_cast<ptrdiff_t>(chunk) && is_ascii_chunk(load_chunk(p))) p += chunk;
  if (p - proven < static_cast<ptrdiff_t>(context) && end - p >= static_cast<ptrdiff_t>(group)) {
    // Too little proven text before p for context: the first chunk is
    // proven on its own. The lanes before a fault hold whole valid
    // characters but for one that may run on into it.
    const unsigned faults = fault_lanes(first_chunk_faults(p));
    const int proven_lanes = faults == 0 ? static_cast<int>(chunk) : __builtin_ctz(faults);
    if (proven_lanes >= static_cast<int>(context)) p = start_of_unfinished(p + proven_lanes);
  }
  if (p - proven >= static_cast<ptrdiff_t>(context)) {
    // A group at a time, each checked by the rules that its bytes and the
    // context before it can need; characters may run across groups.
    const byte *const mixed = p;
    while (end - p >= static_cast<ptrdiff_t>(group)) {
      // The context bytes join the sort: a lead among them asks for its
      // rules in this group's first chunk.
      const __m128i largest = _mm_max_epu8(
          _mm_max_epu8(_mm_max_epu8(load_chunk(p), load_chunk(p + chunk)),
                       _mm_max_epu8(load_chunk(p + 2 * chunk), load_chunk(p + 3 * chunk))),
          load_chunk(p - context));
      if (_mm_movemask_epi8(largest) == 0) {
        p += group;
      } else if (!any_at_least(largest, 0xE0)) {
        if (group_has_fault<false, false>(p)) break;
        p += group;
      } else if (!any_at_least(largest, 0xF0)) {
        if (group_has_fault<true, false>(p)) break;
        p += group;
      } else {
        // Text with four-byte characters tends to go on with them: the next
        // groups go without being sorted, but for whether they hold
        // three-byte leads too.
        const size_t length = end - p >= static_cast<ptrdiff_t>(run) ? run : group;
        const byte *const run_end = p + length;
        if (has_three_byte_leads(p, length)) {
          while (p != run_end && !group_has_fault<true, true>(p)) p += group;
        } else {
          while (p != run_end && !group_has_fault<false, true>(p)) p += group;
        }
        if (p != run_end) break;
      }
    }
    if (p != mixed) p = start_of_unfinished(p);
    // Less than a group left, or a fault ahead: a chunk at a time.
    while (end - p >= static_cast<ptrdiff_t>(chunk)) {
      const unsigned faults = fault_lanes(chunk_faults<true, true>(p));
      if (faults != 0) {
        // Up to the faulty lane, but for a character that runs on into it.
        p = start_of_unfinished(p + __builtin_ctz(faults));
        break;
      }
      p += chunk;
      if (end - p < static_cast<ptrdiff_t>(chunk)) p = start_of_unfinished(p);
    }
  }
  if (end - p < static_cast<ptrdiff_t>(group) &&
      padded_valid(proven, p, static_cast<size_t>(end - p))) {
    return end;
  }
  return skip_ascii_words(p, end);
}

// Counts the lead (non-continuation) bytes of the group at p.
size_t count_leads(const byte *p) {
  const __m128i below_continuation = bytes16(0xBF);  // -65: leads compare greater
  __m128i minus_leads = _mm_cmpgt_epi8(load_chunk(p), below_continuation);
  for (size_t i = chunk; i < group; i += chunk) {
    minus_leads = _mm_add_epi8(minus_leads, _mm_cmpgt_epi8(load_chunk(p + i), below_continuation));
  }
  const __m128i zero = _mm_setzero_si128();
  const __m128i sums = _mm_sad_epu8(_mm_sub_epi8(zero, minus_leads), zero);
  // Two sums of at most 32 each, in the low and the high half.
  return static_cast<size_t>(_mm_cvtsi128_si32(sums)) +
         static_cast<size_t>(_mm_extract_epi16(sums, 4));
}
