// SPDX-License-Identifier: MIT OR Apache-2.0
// utf8text: the library. One per-character check (rules.h) decides what
// valid UTF-8 is; whole-text validation and lossy conversion are one loop
// over it (driver.h), in which a kernel skips whole groups that the check
// would accept anyway and hands everything else back to it.
#include "utf8.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "kernels.h"

#ifdef UTF8TEXT_TEST_KERNEL_CHOICE
#include "test_kernel_choice.h"
#endif

namespace utf8text {
namespace {

// The failure values, built where they are returned: the library keeps no
// data of its own.
constexpr utf8_string no_string() { return {nullptr, 0}; }
constexpr utf8_char no_char() { return {nullptr, 0}; }

// Walks at most `most` characters from p, as repeated next_utf8_char calls
// would, and returns how many it walked and where the last one ends.
walked_chars walk_chars(const byte *p, size_t most) {
  // The first block is scanned at once: most texts end in it.
  const scanned_text text = scan_first_block(p);
  return walk_text(choose_kernel(text.end - p, counting_repays), p, text, most);
}

}  // namespace
}  // namespace utf8text

using namespace utf8text;  // NOLINT(google-build-using-namespace)

extern "C" {

utf8_validation validate_utf8_char(const char *str, size_t offset) {
  const size_t length = rules::valid_char_length(bytes(str) + offset);
  if (length == 0) return {false, offset};
  return {true, offset + length};
}

utf8_validation validate_utf8(const char *str) {
  if (str == nullptr) return {false, 0};
  const byte *const begin = bytes(str);
  // The first block is scanned at once: most texts end in it.
  const scanned_text text = scan_first_block(begin);
  const byte *const stop =
      prove_text(choose_kernel(text.end - begin, proving_repays), begin, text, nullptr);
  return {*stop == 0, static_cast<size_t>(stop - begin)};
}

utf8_string make_utf8_string(const char *str) {
  const utf8_validation result = validate_utf8(str);
  if (!result.valid) return no_string();
  return {str, result.valid_end};
}

owned_utf8_string make_utf8_string_lossy(const char *str) {
  if (str == nullptr) return {nullptr, 0};
  const size_t length = strlen(str);
  // Room for the worst case, three bytes out for every byte in.
  if (length > (SIZE_MAX - 1) / 3) return {nullptr, 0};
  char *const out = static_cast<char *>(malloc(3 * length + 1));
  if (out == nullptr) return {nullptr, 0};
  const byte *const begin = bytes(str);
  const scanned_text text{begin + length, true};
  repair result{out, 0, begin};
  prove_text(choose_kernel(static_cast<ptrdiff_t>(length), proving_repays), begin, text, &result);
  result.copy_run(text.end);
  out[result.length] = '\0';
  return {out, result.length};
}

utf8_string as_utf8_string(const owned_utf8_string *owned) {
  if (owned == nullptr) return no_string();
  return {owned->str, owned->byte_len};
}

void free_owned_utf8_string(owned_utf8_string *owned) {
  if (owned == nullptr || owned->str == nullptr) return;
  free(owned->str);
  *owned = {nullptr, 0};
}

utf8_char_iter make_utf8_char_iter(utf8_string view) { return {view.str}; }

utf8_char next_utf8_char(utf8_char_iter *iter) {
  if (iter == nullptr || iter->str == nullptr) return no_char();
  const char *const start = iter->str;
  const byte *p = bytes(start);
  const uint8_t length = take_char(p);
  iter->str = chars(p);
  return {start, length};
}

utf8_char nth_utf8_char(utf8_string view, size_t n) {
  if (view.str == nullptr) return no_char();
  // Walk past n characters; n + 1 is never formed, so the largest n simply
  // runs to the end of the text.
  const walked_chars walked = walk_chars(bytes(view.str), n);
  if (walked.count < n) return no_char();
  const byte *p = walked.end;
  const char *const start = chars(p);
  const uint8_t length = take_char(p);
  if (length == 0) return no_char();
  return {start, length};
}

size_t utf8_char_count(utf8_string view) {
  if (view.str == nullptr) return 0;
  return walk_chars(bytes(view.str), SIZE_MAX).count;
}

uint32_t unicode_code_point(utf8_char ch) {
  const byte *const b = bytes(ch.str);
  if (ch.byte_len == 1) return b[0] & 0x7Fu;
  if (ch.byte_len == 2) return (b[0] & 0x1Fu) << 6 | (b[1] & 0x3Fu);
  if (ch.byte_len == 3) return (b[0] & 0x0Fu) << 12 | (b[1] & 0x3Fu) << 6 | (b[2] & 0x3Fu);
  if (ch.byte_len == 4) {
    return (b[0] & 0x07u) << 18 | (b[1] & 0x3Fu) << 12 | (b[2] & 0x3Fu) << 6 | (b[3] & 0x3Fu);
  }
  return 0;
}

bool is_utf8_char_boundary(const char *byte) { return !rules::is_continuation(bytes(byte)[0]); }

utf8_string slice_utf8_string(utf8_string view, size_t byte_index, size_t byte_len) {
  if (view.str == nullptr) return no_string();
  const size_t start = byte_index < view.byte_len ? byte_index : view.byte_len;
  if (!is_utf8_char_boundary(view.str + start)) return no_string();
  const size_t room = view.byte_len - start;
  const size_t end = start + (byte_len < room ? byte_len : room);
  // At the view's end this reads the byte just after it, which every view
  // the library makes has: the 0 byte, or the next byte of the text.
  if (!is_utf8_char_boundary(view.str + end)) return no_string();
  return {view.str + start, end - start};
}

}  // extern "C"

#ifdef UTF8TEXT_TEST_KERNEL_CHOICE
// Test copies only, for tests/kernel_runs.h: the kernels a call may reach,
// and the choice of one of them for every call that follows.
extern "C" {

size_t utf8text_test_kernels(utf8text_test_kernel *out, size_t room) {
  size_t found = 0;
  for (const kernel_facts &f : kernel_priority) {
    if (!is_reachable(f.id)) continue;
    if (found < room) out[found] = {f.name, f.features, cpu_runs(f.id)};
    ++found;
  }
  return found;
}

bool utf8text_test_use_kernel(const char *name) {
  if (name == nullptr) {
    kernel_asked_by_test() = {false, fixed_kernel};
    return true;
  }
  for (const kernel_facts &f : kernel_priority) {
    if (is_reachable(f.id) && strcmp(f.name, name) == 0 && cpu_runs(f.id)) {
      kernel_asked_by_test() = {true, f.id};
      return true;
    }
  }
  return false;
}

}  // extern "C"
#endif
