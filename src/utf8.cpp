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

// Whether each function that works with a kernel is bound to the copy for
// the CPU at hand when the library is loaded: where the CPU is asked (a
// kernel is built that does not always run), on ELF, whose loaders bind
// indirect functions.
#if UTF8TEXT_CAN_ASK_CPU && defined(__ELF__) &&            \
    ((UTF8TEXT_AVX512_BUILT && !UTF8TEXT_AVX512_ALWAYS) || \
     (UTF8TEXT_AVX2_BUILT && !UTF8TEXT_AVX2_ALWAYS))
#define UTF8TEXT_PICKS_AT_LOAD 1
#else
#define UTF8TEXT_PICKS_AT_LOAD 0
#endif
static_assert(utf8text::asks_cpu == UTF8TEXT_PICKS_AT_LOAD);

namespace utf8text {
namespace {

// The failure values, built where they are returned: the library keeps no
// data of its own.
constexpr utf8_string no_string() { return {nullptr, 0}; }
constexpr utf8_char no_char() { return {nullptr, 0}; }

// The functions that prove text, each with a copy of the kernel's proving
// loop of its own (kernels.h's prove_text).
struct validate_call;
struct make_string_call;
struct make_lossy_call;

// The functions that work with a kernel, for a CPU whose widest kernel is
// `cpu`: each public one has a copy for each kernel a call may reach, which
// compiled_for below compiles for that kernel's CPU features. Each is
// inlined whole into that copy, and the kernel's loops with it.
template <kernel cpu>
struct on_cpu {
  // Walks at most `most` characters from p, as repeated next_utf8_char
  // calls would, and returns how many it walked and where the last one
  // ends.
  [[gnu::always_inline]] static walked_chars walk_chars(const byte *p, size_t most) {
    // The first block is scanned at once: most texts end in it.
    const scanned_text text = scan_block(p);
    return walk_text(choose_kernel(cpu, text.end - p), p, text, most);
  }

  template <class Caller = validate_call>
  [[gnu::always_inline]] static utf8_validation validate(const char *str) {
    if (str == nullptr) return {false, 0};
    const byte *const begin = bytes(str);
    // The first block is scanned at once: most texts end in it.
    const scanned_text text = scan_block(begin);
    const byte *const stop =
        prove_text<Caller>(choose_kernel(cpu, text.end - begin), begin, text, nullptr);
    return {*stop == 0, static_cast<size_t>(stop - begin)};
  }

  [[gnu::always_inline]] static utf8_string make_string(const char *str) {
    const utf8_validation result = validate<make_string_call>(str);
    if (!result.valid) return no_string();
    return {str, result.valid_end};
  }

  [[gnu::always_inline]] static owned_utf8_string make_lossy(const char *str) {
    if (str == nullptr) return {nullptr, 0};
    const size_t length = strlen(str);
    // Room for the worst case, three bytes out for every byte in.
    if (length > (SIZE_MAX - 1) / 3) return {nullptr, 0};
    char *const out = static_cast<char *>(malloc(3 * length + 1));
    if (out == nullptr) return {nullptr, 0};
    const byte *const begin = bytes(str);
    const scanned_text text{begin + length, true};
    repair result{out, 0, begin};
    prove_text<make_lossy_call>(choose_kernel(cpu, static_cast<ptrdiff_t>(length)), begin, text,
                                &result);
    result.copy_run(text.end);
    out[result.length] = '\0';
    return {out, result.length};
  }

  [[gnu::always_inline]] static utf8_char nth_char(utf8_string view, size_t n) {
    if (view.str == nullptr) return no_char();
    // Walk past n characters; n + 1 is never formed, so the largest n
    // simply runs to the end of the text.
    const walked_chars walked = walk_chars(bytes(view.str), n);
    if (walked.count < n) return no_char();
    const byte *p = walked.end;
    const char *const start = chars(p);
    const uint8_t length = take_char(p);
    if (length == 0) return no_char();
    return {start, length};
  }

  [[gnu::always_inline]] static size_t char_count(utf8_string view) {
    if (view.str == nullptr) return 0;
    return walk_chars(bytes(view.str), SIZE_MAX).count;
  }

#ifdef UTF8TEXT_TEST_KERNEL_CHOICE
  static const char *cpu_name() { return kernel_name(cpu); }
#endif
};

// An on_cpu function compiled for the CPU features of kernel k: `body`
// inlined into a function of the kernel's target, where the kernel's own
// functions inline too.
template <auto body>
struct compiled;
template <class Result, class... Args, Result (*body)(Args...)>
struct compiled<body> {
  static Result plain(Args... args) { return body(args...); }
#if UTF8TEXT_AVX2_BUILT
  __attribute__((target(UTF8TEXT_AVX2_FEATURES))) static Result on_avx2(Args... args) {
    return body(args...);
  }
#endif
#if UTF8TEXT_AVX512_BUILT
  __attribute__((target(UTF8TEXT_AVX512_FEATURES))) static Result on_avx512(Args... args) {
    return body(args...);
  }
#endif
};
template <kernel k, auto body>
constexpr auto compiled_for() {
#if UTF8TEXT_AVX512_BUILT
  if constexpr (k == kernel::avx512) return &compiled<body>::on_avx512;
#endif
#if UTF8TEXT_AVX2_BUILT
  if constexpr (k == kernel::avx2) return &compiled<body>::on_avx2;
#endif
  if constexpr (k != kernel::avx512 && k != kernel::avx2) return &compiled<body>::plain;
}

// The copy of an on_cpu function for a CPU whose widest kernel is `cpu`,
// picked for the CPU at hand while the library is loaded: `Pick::of<k>()`
// names the function for kernel k. Not instrumented, as cpu_kernel().
template <class Pick>
__attribute__((no_sanitize("address", "undefined"))) auto for_cpu(kernel cpu) {
  if constexpr (is_reachable(kernel::avx512)) {
    if (cpu == kernel::avx512) return Pick::template of<kernel::avx512>();
  }
  if constexpr (is_reachable(kernel::avx2)) {
    if (cpu == kernel::avx2) return Pick::template of<kernel::avx2>();
  }
  return Pick::template of<fixed_kernel>();
}

struct pick_validate {
  template <kernel k>
  static auto of() {
    return compiled_for<k, &on_cpu<k>::template validate<>>();
  }
};
struct pick_make_string {
  template <kernel k>
  static auto of() {
    return compiled_for<k, &on_cpu<k>::make_string>();
  }
};
struct pick_make_lossy {
  template <kernel k>
  static auto of() {
    return compiled_for<k, &on_cpu<k>::make_lossy>();
  }
};
struct pick_nth_char {
  template <kernel k>
  static auto of() {
    return compiled_for<k, &on_cpu<k>::nth_char>();
  }
};
struct pick_char_count {
  template <kernel k>
  static auto of() {
    return compiled_for<k, &on_cpu<k>::char_count>();
  }
};
#ifdef UTF8TEXT_TEST_KERNEL_CHOICE
struct pick_cpu_name {
  template <kernel k>
  static auto of() {
    return &on_cpu<k>::cpu_name;
  }
};
#endif

}  // namespace
}  // namespace utf8text

using namespace utf8text;  // NOLINT(google-build-using-namespace)

extern "C" {

utf8_validation validate_utf8_char(const char *str, size_t offset) {
  const size_t length = rules::valid_char_length(bytes(str) + offset);
  if (length == 0) return {false, offset};
  return {true, offset + length};
}

#if UTF8TEXT_PICKS_AT_LOAD
// Where the CPU is asked, it is asked once: each function that works with a
// kernel is an indirect function, which the dynamic loader (or, in a static
// program, its start-up code) binds to the copy its resolver picks. Each
// resolver is `used`: clang 14 otherwise takes a resolver of internal
// linkage for unused, and then inlines nothing in the whole object.
__attribute__((used, no_sanitize("address", "undefined"))) static auto
resolve_validate_utf8() __asm__("utf8text_resolve_validate_utf8");
__attribute__((used, no_sanitize("address", "undefined"))) static auto resolve_validate_utf8() {
  return for_cpu<pick_validate>(cpu_kernel());
}
__attribute__((used, no_sanitize("address", "undefined"))) static auto
resolve_make_utf8_string() __asm__("utf8text_resolve_make_utf8_string");
__attribute__((used, no_sanitize("address", "undefined"))) static auto resolve_make_utf8_string() {
  return for_cpu<pick_make_string>(cpu_kernel());
}
__attribute__((used, no_sanitize("address", "undefined"))) static auto
resolve_make_utf8_string_lossy() __asm__("utf8text_resolve_make_utf8_string_lossy");
__attribute__((used, no_sanitize("address", "undefined"))) static auto
resolve_make_utf8_string_lossy() {
  return for_cpu<pick_make_lossy>(cpu_kernel());
}
__attribute__((used, no_sanitize("address", "undefined"))) static auto
resolve_nth_utf8_char() __asm__("utf8text_resolve_nth_utf8_char");
__attribute__((used, no_sanitize("address", "undefined"))) static auto resolve_nth_utf8_char() {
  return for_cpu<pick_nth_char>(cpu_kernel());
}
__attribute__((used, no_sanitize("address", "undefined"))) static auto
resolve_utf8_char_count() __asm__("utf8text_resolve_utf8_char_count");
__attribute__((used, no_sanitize("address", "undefined"))) static auto resolve_utf8_char_count() {
  return for_cpu<pick_char_count>(cpu_kernel());
}
utf8_validation validate_utf8(const char *str)
    __attribute__((ifunc("utf8text_resolve_validate_utf8")));
utf8_string make_utf8_string(const char *str)
    __attribute__((ifunc("utf8text_resolve_make_utf8_string")));
owned_utf8_string make_utf8_string_lossy(const char *str)
    __attribute__((ifunc("utf8text_resolve_make_utf8_string_lossy")));
utf8_char nth_utf8_char(utf8_string view, size_t n)
    __attribute__((ifunc("utf8text_resolve_nth_utf8_char")));
size_t utf8_char_count(utf8_string view) __attribute__((ifunc("utf8text_resolve_utf8_char_count")));
#else
utf8_validation validate_utf8(const char *str) { return pick_validate::of<fixed_kernel>()(str); }
utf8_string make_utf8_string(const char *str) { return pick_make_string::of<fixed_kernel>()(str); }
owned_utf8_string make_utf8_string_lossy(const char *str) {
  return pick_make_lossy::of<fixed_kernel>()(str);
}
utf8_char nth_utf8_char(utf8_string view, size_t n) {
  return pick_nth_char::of<fixed_kernel>()(view, n);
}
size_t utf8_char_count(utf8_string view) { return pick_char_count::of<fixed_kernel>()(view); }
#endif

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

#if UTF8TEXT_PICKS_AT_LOAD
__attribute__((used, no_sanitize("address", "undefined"))) static auto
resolve_test_cpu_kernel() __asm__("utf8text_resolve_test_cpu_kernel");
__attribute__((used, no_sanitize("address", "undefined"))) static auto resolve_test_cpu_kernel() {
  return for_cpu<pick_cpu_name>(cpu_kernel());
}
const char *utf8text_test_cpu_kernel() __attribute__((ifunc("utf8text_resolve_test_cpu_kernel")));
#else
const char *utf8text_test_cpu_kernel() { return on_cpu<fixed_kernel>::cpu_name(); }
#endif

const char *utf8text_test_kernel_bound_on(const char *const *runs, size_t count) {
  const auto pretended = [runs, count](kernel k) {
    for (size_t i = 0; i < count; ++i) {
      if (strcmp(runs[i], kernel_name(k)) == 0) return true;
    }
    return facts_of(k).always;
  };
  return for_cpu<pick_cpu_name>(widest_kernel(pretended))();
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
