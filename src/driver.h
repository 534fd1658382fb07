// SPDX-License-Identifier: MIT OR Apache-2.0
// The text loops, written once: each kernel header includes this file
// inside its own namespace after its group verbs, so that the loops are
// compiled for the kernel's instruction set and its verbs inline into them.
// No include guard: each kernel includes it once.
//
// The kernel supplies its `sizes` (geometry.h), its `group` size,
// `longest_last_part`, the longest whole text that prove() takes as one last
// part before it sets up its loop (a block or more), and these verbs:
//   carry, no_carry(): what a block's check needs of the bytes before it;
//     no_carry() stands for whole characters.
//   block_valid(state, p): whether the proving block at p (sizes.block
//     bytes) keeps the rules, given the state carried from the block
//     before, but for a character that may run on past it; moves the state
//     past it. Like last_valid, it may
//     answer false for bytes that keep the rules (the per-character check
//     then proves them), never true for bytes that do not.
//   last_valid(begin, proven, p, end): whether [p, end), at most
//     longest_last_part bytes, keeps the rules and ends with a whole
//     character, given that [proven, p) keeps them but for a character that
//     may run on past p; the bytes before `proven` are left out. May
//     answer false where it cannot tell, never true wrongly. Reads nothing
//     before begin, nor at or after end.
//   first_fault(state, p), after a block_valid that answered false: the
//     offset in the block of its first byte that breaks a rule, given the
//     state, or 0 where the kernel cannot tell; the bytes before it keep
//     the rules. after_fault: how far past
//     it the per-character check goes on before the kernel takes over.
//   group_leads(p, groups): the number of lead (non-continuation) bytes in
//     up to `groups` whole groups from p, stopping before a group with
//     none; sets `groups` to the number of groups counted.
//   last_leads(begin, p, end): the number of lead bytes in [p, end), at
//     most 255 bytes, or no_count where it cannot tell.
//   text_leads(p, end): the number of characters in a whole text [p, end)
//     from a lead, where the kernel can tell that each lead byte starts
//     one; else no_count.

static_assert(group <= geometry::lead_span,
              "where every group holds a lead byte, every character stays under the walking cap");
constexpr size_t block = sizes.block;
static_assert(block % group == 0 && longest_last_part >= block);

// Proves the text from begin. Returns the text's end when every byte keeps
// the rules. Else, where out is null, the start of the first character the
// per-character check rejects; where out is a repair, it takes each
// rejected byte and the loop goes on after it, to the end.
//
// Whole blocks go to the kernel; the part after them, shorter than a block,
// is the kernel's last part. Where a block does not keep the rules, the
// per-character check takes over from the character that holds its first
// faulty byte, with whole ASCII words skipped, for a stretch after it; then
// the kernel again. A last part that does not keep the rules goes to the
// per-character check to the end.
[[gnu::noinline]] inline const byte *prove_loop(const byte *begin, scanned_text text, repair *out) {
  const byte *p = begin;
  // Where the per-character check stopped: a character starts there, and
  // every byte before it has been judged.
  const byte *checked = begin;
  carry state = no_carry();
  for (;;) {
    while (text.end - p >= static_cast<ptrdiff_t>(block) && block_valid(state, p)) p += block;
    if (text.end - p < static_cast<ptrdiff_t>(block)) {
      if (!text.complete) {
        scan_ahead(text, p, block);
        continue;
      }
      if (last_valid(begin, checked, p, text.end)) return text.end;
    }
    // Where the rules break: in a block, at its first lane that breaks
    // one, before which the bytes keep them, but for a character that may
    // run on past it (nothing runs on past `checked`); in the last part, at
    // its start. The per-character check goes on from the character that
    // holds that byte for `after_fault` bytes past it, or to the end.
    const byte *fault = p;
    const byte *limit = text.end;
    if (text.end - p >= static_cast<ptrdiff_t>(block)) {
      fault = p + first_fault(state, p);
      if (text.end - fault > static_cast<ptrdiff_t>(after_fault)) limit = fault + after_fault;
    }
    const byte *q = fault == checked ? fault : start_of_unfinished(checked, fault);
    while (q < limit) {
      if (limit - q >= 8 && rules::is_ascii_word(rules::load_word(q))) {
        q += 8;
        continue;
      }
      const size_t length = rules::valid_char_length(q);
      if (length != 0) {
        q += length;
      } else if (out == nullptr) {
        return q;
      } else {
        out->replace(q);
        ++q;
      }
    }
    // A valid character holds no 0 byte: at the end of a complete text q
    // is its end.
    if (text.complete && q >= text.end) return text.end;
    p = checked = q;
    state = no_carry();
  }
}

// The same, with a text of at most longest_last_part bytes, proven as a last
// part, taken first where it keeps the rules: what the loop sets up for
// blocks and for the per-character check (the registers it keeps, its
// constants) is set up only where a text needs more. A copy for each
// Caller (kernels.h's prove_text), so that each goes inline.
template <class Caller>
inline const byte *prove(const byte *begin, scanned_text text, repair *out) {
  if (text.complete && text.end - begin <= static_cast<ptrdiff_t>(longest_last_part) &&
      last_valid(begin, begin, begin, text.end)) {
    return text.end;
  }
  return prove_loop(begin, text, out);
}

// The lead bytes of the last part [p, end): the kernel's count, or where it
// cannot tell, a word at a time.
inline size_t leads_to_end(const byte *begin, const byte *p, const byte *end) {
  const size_t leads = last_leads(begin, p, end);
  return leads == no_count ? leads_before(p, end) : leads;
}

// Walks at most `most` characters from begin, as repeated take_char would,
// and returns how many it walked and where the last one ends.
//
// From a lead byte each lead byte starts one character, as long as every
// group holds one (the static_assert above): whole groups are counted by
// the kernel, the last part too, and the last 255 bytes or fewer of a text
// from a lead at once. A group without a lead byte, where a run of
// continuation bytes may reach the 255-byte cap, and the group that would
// take the count past `most`, go one character at a time.
[[gnu::noinline]] inline walked_chars walk_loop(const byte *begin, scanned_text text, size_t most) {
  const byte *p = begin;
  size_t walked = 0;
  while (walked < most) {
    if (*p == 0 || rules::is_continuation(*p)) {
      // The end, or a character the rule starts at a continuation byte:
      // the first byte of a text, or the byte after a character cut at
      // the cap.
      if (take_char(p) == 0) return {p, walked};
      ++walked;
      continue;
    }
    scan_ahead(text, p, UINT8_MAX + 1);
    if (text.complete && text.end - p <= UINT8_MAX) {
      // The last part, from a lead: it holds no more characters than bytes,
      // and none of them reaches the 255-byte cap, so each lead byte starts
      // one.
      if (static_cast<size_t>(text.end - p) <= most - walked) {
        return {text.end, walked + leads_to_end(begin, p, text.end)};
      }
      while (walked < most && take_char(p) != 0) ++walked;
      return {p, walked};
    }
    const byte *const from = p;
    size_t counted = 0;
    for (;;) {
      scan_ahead(text, p, group);
      const size_t whole = static_cast<size_t>(text.end - p) / group;
      if (whole == 0) break;
      // As many groups as cannot take the count past `most` even if every
      // byte were a lead, else one, whose count is then looked at.
      const size_t room = (most - walked - counted) / group;
      const size_t planned = room == 0 ? 1 : room < whole ? room : whole;
      size_t groups = planned;
      const size_t leads = group_leads(p, groups);
      if (leads > most - walked - counted) break;
      counted += leads;
      p += groups * group;
      if (groups < planned) break;
    }
    if (p == from) {
      take_char(p);
      ++walked;
      continue;
    }
    if (text.complete && text.end - p < static_cast<ptrdiff_t>(group) &&
        static_cast<size_t>(text.end - p) <= most - walked - counted) {
      // The last part, after a group that holds a lead: from that lead to
      // the end lie less than two groups, under the walking cap, so each
      // lead byte of the last part starts one character too.
      return {text.end, walked + counted + leads_to_end(begin, p, text.end)};
    }
    // The last lead counted starts a character that may run on past the
    // groups: back to it, and it is walked by the rule.
    do --p;
    while (rules::is_continuation(*p));
    take_char(p);
    walked += counted;
  }
  return {p, walked};
}

// The same, with a text from a lead that cannot take the count past
// `most` taken first, where the text is known to its end: at once, when it
// is 255 bytes or fewer, all last part, or where the kernel can tell that
// each lead byte starts one character. What the loop sets up is set up only
// where a text needs more.
inline walked_chars walk(const byte *begin, scanned_text text, size_t most) {
  const auto length = static_cast<size_t>(text.end - begin);
  if (text.complete && length <= most && !rules::is_continuation(*begin)) {
    if (length <= UINT8_MAX) return {text.end, leads_to_end(begin, begin, text.end)};
    const size_t leads = text_leads(begin, text.end);
    if (leads != no_count) return {text.end, leads};
  }
  return walk_loop(begin, text, most);
}
