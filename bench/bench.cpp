// SPDX-License-Identifier: MIT OR Apache-2.0
// Speed of validation, counting and indexing, lossy conversion and walking,
// against strlen, straightforward byte-at-a-time loops, glib, utf8proc and
// (where the build found it) simdutf, all in one run; of validation and
// counting over text sizes from 16 B to 16 MiB; and of validation and
// counting on each kernel of this build that the CPU runs, called directly.
// Prints Google Benchmark's table, then for every job and input our
// throughput and the ratio of our time to each peer's, the kernels that ran
// (ours and simdutf's), the throughput at each size and that of each kernel;
// with --csv=FILE it also writes every median to FILE, for bench/plot.py to
// draw.
//
// A job that stops at a text's first fault (validation; utf8proc's walk) is
// not timed on the texts with faults: it would time a stop at byte 0 (or
// 50), not a pass over the text; nor is simdutf's count, which assumes
// valid input.
//
// Options of its own, before Google Benchmark's:
//   --csv=FILE          write the medians as CSV to FILE
//   --scaling_max=N     the largest text of the size scaling, in bytes
//                       (K, M suffixes: powers of 1024); 0 leaves it out
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <utf8text/utf8.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kernel_calls.h"
#include "kernels.h"

#ifdef UTF8TEXT_HAVE_GLIB
#include <glib.h>
#endif
#ifdef UTF8TEXT_HAVE_UTF8PROC
#include <utf8proc.h>
#endif
#ifdef UTF8TEXT_HAVE_SIMDUTF
#include <simdutf.h>
#endif
#if defined(__SANITIZE_ADDRESS__)
#define UTF8TEXT_BENCH_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UTF8TEXT_BENCH_SANITIZED 1
#endif
#endif
#ifndef UTF8TEXT_BENCH_SANITIZED
#define UTF8TEXT_BENCH_SANITIZED 0
#endif

namespace {

// ---------------------------------------------------------------------------
// Inputs, built once: each text alone in a heap block of its exact size.

struct text {
  char *bytes;
  size_t length;
  size_t chars;  // for indexing the last character
};

struct input {
  std::string name;
  std::vector<text> texts;  // one text, or the 10,000 short strings
  size_t total_bytes = 0;
  std::string source;    // for a text of the size scaling: the corpus file it is made from
  bool garbage = false;  // bytes that are nearly all rejected
  bool faults = false;   // garbage, or text with faults in it
};

text heap_copy(const std::string &bytes) {
  char *const block = static_cast<char *>(malloc(bytes.size() + 1));
  memcpy(block, bytes.data(), bytes.size());
  block[bytes.size()] = '\0';
  size_t chars = 0;
  for (char c : bytes) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return {block, bytes.size(), chars};
}

std::string read_file(const std::string &path) {
  std::string bytes;
  FILE *const file = fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  char buffer[65536];
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, got);
  fclose(file);
  return bytes;
}

std::vector<std::string> files_in(const std::string &dir) {
  std::vector<std::string> names;
  if (DIR *const d = opendir(dir.c_str())) {
    while (const dirent *entry = readdir(d)) {
      const std::string name = entry->d_name;
      if (name.size() > 9 && name.compare(name.size() - 9, 9, ".utf8.txt") == 0) {
        names.push_back(name);
      }
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

input single(const std::string &name, const std::string &bytes) {
  input in{name, {heap_copy(bytes)}, bytes.size(), {}};
  return in;
}

// One byte in a hundred replaced by 0xFF.
std::string with_faults(std::string bytes) {
  for (size_t i = 50; i < bytes.size(); i += 100) bytes[i] = '\xFF';
  return bytes;
}

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// 10,000 strings of 8 to 64 bytes cut from the corpus at character
// boundaries, taking each script in turn.
input short_strings(const std::vector<std::string> &sources) {
  input in{"short strings (10,000 of 8-64 bytes)", {}, 0, {}};
  uint32_t seed = 2463534242u;
  for (size_t i = 0; i < 10000; ++i) {
    const std::string &source = sources[i % sources.size()];
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    size_t start = seed % (source.size() - 128);
    while (is_continuation(source[start])) ++start;
    size_t end = start + 8 + (seed >> 8) % 57;
    while (end > start + 8 && is_continuation(source[end])) --end;
    while (is_continuation(source[end])) ++end;
    in.texts.push_back(heap_copy(source.substr(start, end - start)));
    in.total_bytes += end - start;
  }
  return in;
}

std::vector<input> build_inputs() {
  std::vector<input> inputs;
  std::vector<std::string> scripts;
  std::string latin, chinese;
  for (const char *folder : {"lipsum", "wikipedia-mars"}) {
    const std::string dir = std::string(UTF8TEXT_CORPUS_DIR) + "/" + folder;
    for (const std::string &name : files_in(dir)) {
      const std::string bytes = read_file(dir + "/" + name);
      inputs.push_back(single(std::string(folder) + "/" + name.substr(0, name.size() - 9), bytes));
      scripts.push_back(bytes);
      if (name == "Latin-Lipsum.utf8.txt") latin = bytes;
      if (name == "Chinese-Lipsum.utf8.txt") chinese = bytes;
    }
  }
  if (scripts.empty()) {
    fprintf(stderr, "no corpus found in %s\n", UTF8TEXT_CORPUS_DIR);
    exit(1);
  }
  std::string ascii;
  while (ascii.size() < (1u << 20)) ascii += latin.empty() ? std::string(4096, 'x') : latin;
  ascii.resize(1u << 20);
  inputs.push_back(single("ascii 1 MiB", ascii));
  inputs.push_back(short_strings(scripts));
  if (!latin.empty()) inputs.push_back(single("lipsum/Latin, 1% 0xFF", with_faults(latin)));
  if (!chinese.empty()) inputs.push_back(single("lipsum/Chinese, 1% 0xFF", with_faults(chinese)));
  // Garbage, where every byte or nearly every one is rejected.
  constexpr size_t garbage_size = 1u << 20;
  inputs.push_back(single("garbage: FF, 1 MiB", std::string(garbage_size, '\xFF')));
  inputs.push_back(single("garbage: 80, 1 MiB", std::string(garbage_size, '\x80')));
  std::string surrogates;
  while (surrogates.size() < garbage_size) surrogates += "\xED\xA0\x80";
  inputs.push_back(single("garbage: ED A0 80, 1 MiB", surrogates));
  std::string random_bytes(garbage_size, '\0');
  uint64_t state = 0x9E3779B97F4A7C15u;
  for (char &c : random_bytes) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    c = static_cast<char>(state % 255 + 1);  // never the 0 byte
  }
  inputs.push_back(single("garbage: random, 1 MiB", random_bytes));
  for (input &in : inputs) {
    in.garbage = in.name.compare(0, 8, "garbage:") == 0;
    in.faults = in.garbage || in.name.find("1% 0xFF") != std::string::npos;
  }
  return inputs;
}

// The source repeated, then cut at the character boundary at or before size.
std::string repeated(const std::string &source, size_t size) {
  std::string bytes;
  bytes.reserve(size + source.size());
  while (bytes.size() <= size) bytes += source;
  size_t end = size;
  while (end > 0 && is_continuation(bytes[end])) --end;
  bytes.resize(end);
  return bytes;
}

// The size scaling: from each of three corpus files, mostly ASCII,
// three-byte Chinese and four-byte emoji, texts of 16 B, 64 B, 256 B, ... up
// to largest, each alone in a heap block of its exact size.
std::vector<input> scaled_inputs(size_t largest) {
  std::vector<input> inputs;
  for (const char *source :
       {"wikipedia-mars/english", "lipsum/Chinese-Lipsum", "lipsum/Emoji-Lipsum"}) {
    const std::string bytes =
        read_file(std::string(UTF8TEXT_CORPUS_DIR) + "/" + source + ".utf8.txt");
    if (bytes.empty()) continue;
    for (size_t size = 16; size <= largest; size *= 4) {
      input in = single(std::string(source) + "/" + std::to_string(size), repeated(bytes, size));
      in.source = source;
      inputs.push_back(std::move(in));
    }
  }
  return inputs;
}

// ---------------------------------------------------------------------------
// Peers written here, byte at a time, straight from the rules.

// The table of well-formed sequences, one byte at a time: the length of the
// valid character at s, or 0. s[1] lies in 80-BF before s[2] is read, so no
// read passes the 0 byte.
size_t bytewise_char_length(const unsigned char *s) {
  const unsigned c = s[0];
  if (c < 0x80) return 1;
  size_t length;
  unsigned low = 0x80, high = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (s[1] < low || s[1] > high) return 0;
  for (size_t k = 2; k < length; ++k) {
    if ((s[k] & 0xC0) != 0x80) return 0;
  }
  return length;
}

// Returns the length of the valid prefix; *valid tells whether that is the
// whole text.
size_t bytewise_validate(const char *str, bool *valid) {
  const auto *s = reinterpret_cast<const unsigned char *>(str);
  size_t i = 0;
  while (s[i] != 0) {
    const size_t length = bytewise_char_length(s + i);
    if (length == 0) {
      *valid = false;
      return i;
    }
    i += length;
  }
  *valid = true;
  return i;
}

size_t bytewise_count(const char *s) {
  size_t count = 0;
  for (; *s != 0; ++s) count += !is_continuation(*s);
  return count;
}

// The copy loop: every character checked and copied byte by byte.
char *bytewise_lossy(const char *str) {
  const auto *s = reinterpret_cast<const unsigned char *>(str);
  const size_t n = strlen(str);
  char *const out = static_cast<char *>(malloc(3 * n + 1));
  size_t k = 0;
  for (size_t i = 0; i < n;) {
    const size_t length = bytewise_char_length(s + i);
    if (length == 0) {
      out[k++] = '\xEF';
      out[k++] = '\xBF';
      out[k++] = '\xBD';
      ++i;
    } else {
      for (size_t b = 0; b < length; ++b) out[k++] = str[i++];
    }
  }
  out[k] = '\0';
  return out;
}

// ---------------------------------------------------------------------------
// The jobs. Each peer runs over every text of the input once per iteration.

using job = std::function<void(const text &)>;

struct peer {
  const char *name;
  job run;
  // glib's walking functions trust their input: on garbage its skip table
  // (F8-FD lead five- and six-byte forms) steps past the 0 byte.
  bool trusts_input = false;
  // Not timed on texts with faults: it stops at the first one, or (simdutf's
  // count) assumes valid input and counts otherwise than the walking rule.
  bool valid_only = false;
};

struct family {
  const char *name;
  std::vector<peer> peers;  // ours first
};

std::vector<family> families() {
  std::vector<family> all;

  all.push_back(
      {"validate",
       {{"validate_utf8", [](const text &t) { benchmark::DoNotOptimize(validate_utf8(t.bytes)); }},
        {"strlen", [](const text &t) { benchmark::DoNotOptimize(strlen(t.bytes)); }},
        {"bytewise", [](const text &t) {
           bool valid;
           benchmark::DoNotOptimize(bytewise_validate(t.bytes, &valid));
           benchmark::DoNotOptimize(valid);
         }}}});
#ifdef UTF8TEXT_HAVE_GLIB
  all.back().peers.push_back({"g_utf8_validate", [](const text &t) {
                                const gchar *end;
                                benchmark::DoNotOptimize(g_utf8_validate(t.bytes, -1, &end));
                                benchmark::DoNotOptimize(end);
                              }});
#endif
#ifdef UTF8TEXT_HAVE_UTF8PROC
  all.back().peers.push_back({"utf8proc_iterate", [](const text &t) {
                                const auto *p = reinterpret_cast<const utf8proc_uint8_t *>(t.bytes);
                                utf8proc_int32_t cp;
                                while (*p != 0) {
                                  const utf8proc_ssize_t n = utf8proc_iterate(p, -1, &cp);
                                  if (n < 0) break;
                                  p += n;
                                }
                                benchmark::DoNotOptimize(p);
                              }});
#endif
#ifdef UTF8TEXT_HAVE_SIMDUTF
  // The same job: whether the text is valid, and where its first fault is
  // (on valid text as fast as simdutf::validate_utf8, which tells only
  // whether).
  all.back().peers.push_back({"strlen+simdutf", [](const text &t) {
                                const size_t n = strlen(t.bytes);
                                benchmark::DoNotOptimize(
                                    simdutf::validate_utf8_with_errors(t.bytes, n));
                              }});
#endif
  for (peer &p : all.back().peers) p.valid_only = true;

  all.push_back(
      {"count",
       {{"utf8_char_count",
         [](const text &t) {
           benchmark::DoNotOptimize(utf8_char_count({t.bytes, t.length}));
         }},
        {"bytewise", [](const text &t) { benchmark::DoNotOptimize(bytewise_count(t.bytes)); }}}});
#ifdef UTF8TEXT_HAVE_GLIB
  all.back().peers.push_back(
      {"g_utf8_strlen", [](const text &t) { benchmark::DoNotOptimize(g_utf8_strlen(t.bytes, -1)); },
       true});
#endif
#ifdef UTF8TEXT_HAVE_SIMDUTF
  all.back().peers.push_back({"strlen+simdutf",
                              [](const text &t) {
                                const size_t n = strlen(t.bytes);
                                benchmark::DoNotOptimize(simdutf::count_utf8(t.bytes, n));
                              },
                              false, true});
#endif

  // The last character; its index is counted when the input is built.
  all.push_back({"nth (last)",
                 {{"nth_utf8_char",
                   [](const text &t) {
                     benchmark::DoNotOptimize(nth_utf8_char({t.bytes, t.length}, t.chars - 1));
                   }},
                  {"bytewise", [](const text &t) {
                     const char *p = t.bytes;
                     for (size_t seen = 0; *p != 0; ++p) {
                       if (!is_continuation(*p) && seen++ == t.chars - 1) break;
                     }
                     benchmark::DoNotOptimize(p);
                   }}}});
#ifdef UTF8TEXT_HAVE_GLIB
  all.back().peers.push_back({"g_utf8_offset_to_pointer",
                              [](const text &t) {
                                benchmark::DoNotOptimize(g_utf8_offset_to_pointer(
                                    t.bytes, static_cast<glong>(t.chars - 1)));
                              },
                              true});
#endif

  all.push_back({"lossy",
                 {{"make_utf8_string_lossy",
                   [](const text &t) {
                     owned_utf8_string owned = make_utf8_string_lossy(t.bytes);
                     benchmark::DoNotOptimize(owned.str);
                     free_owned_utf8_string(&owned);
                   }},
                  {"strlen+memcpy",
                   [](const text &t) {
                     const size_t n = strlen(t.bytes);
                     char *const copy = static_cast<char *>(malloc(3 * n + 1));
                     memcpy(copy, t.bytes, n + 1);
                     benchmark::DoNotOptimize(copy);
                     free(copy);
                   }},
                  {"bytewise", [](const text &t) {
                     char *const copy = bytewise_lossy(t.bytes);
                     benchmark::DoNotOptimize(copy);
                     free(copy);
                   }}}});
#ifdef UTF8TEXT_HAVE_GLIB
  all.back().peers.push_back({"g_utf8_make_valid", [](const text &t) {
                                gchar *const copy = g_utf8_make_valid(t.bytes, -1);
                                benchmark::DoNotOptimize(copy);
                                g_free(copy);
                              }});
#endif

  all.push_back({"walk+decode", {{"next_utf8_char", [](const text &t) {
                                    utf8_char_iter iter = make_utf8_char_iter({t.bytes, t.length});
                                    uint32_t sum = 0;
                                    for (utf8_char ch;
                                         (ch = next_utf8_char(&iter)).byte_len != 0;) {
                                      sum += unicode_code_point(ch);
                                    }
                                    benchmark::DoNotOptimize(sum);
                                  }}}});
#ifdef UTF8TEXT_HAVE_UTF8PROC
  all.back().peers.push_back({"utf8proc_iterate",
                              [](const text &t) {
                                const auto *p = reinterpret_cast<const utf8proc_uint8_t *>(t.bytes);
                                utf8proc_int32_t cp;
                                uint32_t sum = 0;
                                while (*p != 0) {
                                  const utf8proc_ssize_t n = utf8proc_iterate(p, -1, &cp);
                                  if (n < 0) break;
                                  sum += static_cast<uint32_t>(cp);
                                  p += n;
                                }
                                benchmark::DoNotOptimize(sum);
                              },
                              false, true});
#endif
  return all;
}

const family &named(const std::vector<family> &all, const std::string &name) {
  for (const family &f : all) {
    if (name == f.name) return f;
  }
  fprintf(stderr, "no job %s\n", name.c_str());
  exit(1);
}

// The peers of f that are named in `names`, ours first, in that order.
std::vector<peer> chosen(const family &f, std::initializer_list<const char *> names) {
  std::vector<peer> peers;
  for (const char *name : names) {
    for (const peer &p : f.peers) {
      if (strcmp(p.name, name) == 0) peers.push_back(p);
    }
  }
  return peers;
}

// Over text sizes: validation with strlen and simdutf beside it, and
// counting with simdutf.
std::vector<family> scaling_families(const std::vector<family> &all) {
  const family &validate = named(all, "validate");
  const family &count = named(all, "count");
  return {
      {"validate scaling", chosen(validate, {validate.peers[0].name, "strlen", "strlen+simdutf"})},
      {"count scaling", chosen(count, {count.peers[0].name, "strlen+simdutf"})}};
}

// Validation and counting on each kernel of this build that the CPU runs,
// called directly, under the two job names given.
std::vector<family> kernel_families(const char *validate_job, const char *count_job) {
  int ids[4];
  const size_t runnable = std::min<size_t>(bench_kernels::runnable(ids, 4), 4);
  family validate{validate_job, {}};
  family count{count_job, {}};
  for (size_t i = 0; i < runnable; ++i) {
    const int id = ids[i];
    validate.peers.push_back(
        {bench_kernels::name(id),
         [id](const text &t) { benchmark::DoNotOptimize(bench_kernels::validate(id, t.bytes)); },
         false, true});
    count.peers.push_back({bench_kernels::name(id), [id](const text &t) {
                             benchmark::DoNotOptimize(bench_kernels::count(id, t.bytes));
                           }});
  }
  return {validate, count};
}

// ---------------------------------------------------------------------------
// The kernel the library runs here for a long text: the benchmark is
// compiled with the flags the library is compiled with, and asks the
// library's own choice (src/kernels.h), which the library exports no way
// to ask.

struct kernel_choice {
  const char *name;
  const char *how;
};

kernel_choice kernel_that_runs() {
  constexpr ptrdiff_t long_text = ptrdiff_t{1} << 20;
  return {utf8text::kernel_name(utf8text::choose_kernel(utf8text::cpu_kernel(), long_text)),
          "the library's choice for a text of 1 MiB (src/kernels.h)"};
}

const char *build_name() { return UTF8TEXT_BENCH_SANITIZED ? "sanitized" : "release"; }

// The kernel simdutf runs here (SIMDUTF_FORCE_IMPLEMENTATION, an
// environment variable of simdutf's, chooses another).
std::string simdutf_kernel() {
#ifdef UTF8TEXT_HAVE_SIMDUTF
  return std::string(simdutf::get_active_implementation()->name());
#else
  return {};
#endif
}

// ---------------------------------------------------------------------------
// The report: Google Benchmark's table, then the ratios.

// Seconds per pass over an input, by case name.
std::map<std::string, double> results;

// Records each case's time per pass: the median of its repetitions when
// there are several (run with random interleaving, so that a busy moment of
// the machine does not fall on one case alone), else its one run.
class ratio_reporter : public benchmark::ConsoleReporter {
 public:
  explicit ratio_reporter(OutputOptions options) : ConsoleReporter(options) {}
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Aggregate && !median) continue;
      if (run.iterations == 0) continue;
      const std::string name = run.run_name.function_name;
      if (!median && results.count(name) != 0) continue;
      results[name] = run.real_accumulated_time / static_cast<double>(run.iterations);
    }
  }
};

std::string case_name(const family &f, const peer &p, const input &in) {
  return std::string(f.name) + "/" + p.name + "/" + in.name;
}

// GB/s from the median time, so that throughputs and ratios agree.
double gigabytes_per_second(const input &in, double seconds) {
  return static_cast<double>(in.total_bytes) / seconds / 1e9;
}

// The median time of a case, or 0 where it was not run.
double median_of(const std::string &name) {
  const auto found = results.find(name);
  return found == results.end() ? 0 : found->second;
}

// A ratio of two medians, or "-" where either is missing.
void print_ratio(double ours, double theirs, int width) {
  if (ours > 0 && theirs > 0) {
    printf(" %*.3f", width, ours / theirs);
  } else {
    printf(" %*s", width, "-");
  }
}

void print_gigabytes(const input &in, double seconds, int width) {
  if (seconds > 0) {
    printf(" %*.2f", width, gigabytes_per_second(in, seconds));
  } else {
    printf(" %*s", width, "-");
  }
}

void print_ratios(const std::vector<family> &all, const std::vector<input> &inputs) {
  for (const family &f : all) {
    printf("\n%s: our throughput, and our time / each peer's time (below 1: we are faster)\n",
           f.name);
    printf("  %-40s %12s", "input", "ours GB/s");
    for (size_t i = 1; i < f.peers.size(); ++i) printf(" %19.19s", f.peers[i].name);
    printf("\n");
    for (const input &in : inputs) {
      const auto ours = results.find(case_name(f, f.peers[0], in));
      if (ours == results.end()) continue;
      printf("  %-40.40s %12.2f", in.name.c_str(), gigabytes_per_second(in, ours->second));
      for (size_t i = 1; i < f.peers.size(); ++i) {
        const auto theirs = results.find(case_name(f, f.peers[i], in));
        print_ratio(ours->second, theirs == results.end() ? 0 : theirs->second, 19);
      }
      printf("\n");
    }
  }
}

const char *const simdutf_row = "strlen+simdutf";

void print_scaling(const std::vector<family> &scaling, const std::vector<input> &inputs) {
  if (inputs.empty()) return;
  printf("\nover text sizes: GB/s, and our time / strlen+simdutf's time\n  %-24s %10s", "text",
         "bytes");
  for (const family &f : scaling) {
    for (const peer &p : f.peers) printf(" %16.16s", p.name);
    printf(" %10s", "/ simdutf");
  }
  printf("\n");
  for (const input &in : inputs) {
    if (median_of(case_name(scaling[0], scaling[0].peers[0], in)) == 0) continue;
    printf("  %-24.24s %10zu", in.source.c_str(), in.total_bytes);
    for (const family &f : scaling) {
      for (const peer &p : f.peers) print_gigabytes(in, median_of(case_name(f, p, in)), 16);
      print_ratio(median_of(case_name(f, f.peers[0], in)),
                  median_of(std::string(f.name) + "/" + simdutf_row + "/" + in.name), 10);
    }
    printf("\n");
  }
}

// Each kernel's throughput, and its time over strlen+simdutf's time in the
// job `reference` on the same input.
void print_by_kernel(const family &f, const char *reference, const std::vector<input> &inputs) {
  if (inputs.empty() || f.peers.empty()) return;
  printf("\n%s (%s): GB/s, and the kernel's time / strlen+simdutf's time\n  %-40s", f.name,
         build_name(), "input");
  for (const peer &p : f.peers) printf(" %10s GB/s %10s", p.name, "/ simdutf");
  printf("\n");
  for (const input &in : inputs) {
    if (median_of(case_name(f, f.peers[0], in)) == 0) continue;
    printf("  %-40.40s", in.name.c_str());
    const double simdutf = median_of(std::string(reference) + "/" + simdutf_row + "/" + in.name);
    for (const peer &p : f.peers) {
      const double ours = median_of(case_name(f, p, in));
      print_gigabytes(in, ours, 15);
      print_ratio(ours, simdutf, 10);
    }
    printf("\n");
  }
}

// A CSV field, quoted when it holds a comma or a quote.
std::string csv_field(const std::string &value) {
  if (value.find_first_of(",\"\n") == std::string::npos) return value;
  std::string quoted = "\"";
  for (char c : value) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// One row per job, input and implementation measured; the rows of the
// size scaling name the corpus file as their input.
bool write_csv(
    const std::string &path, const char *kernel, const std::string &simdutf,
    const std::vector<std::pair<const std::vector<family> *, const std::vector<input> *>> &sets) {
  FILE *const out = fopen(path.c_str(), "w");
  if (out == nullptr) {
    fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
  }
  fprintf(out, "build,kernel,simdutf_kernel,job,input,implementation,bytes,median_ns,gb_per_s\n");
  for (const auto &[all, inputs] : sets) {
    for (const family &f : *all) {
      for (const peer &p : f.peers) {
        for (const input &in : *inputs) {
          const auto found = results.find(case_name(f, p, in));
          if (found == results.end()) continue;
          fprintf(out, "%s,%s,%s,%s,%s,%s,%zu,%.1f,%.4f\n", build_name(), kernel,
                  csv_field(simdutf).c_str(), csv_field(f.name).c_str(),
                  csv_field(in.source.empty() ? in.name : in.source).c_str(),
                  csv_field(p.name).c_str(), in.total_bytes, found->second * 1e9,
                  gigabytes_per_second(in, found->second));
        }
      }
    }
  }
  const bool written = fclose(out) == 0;
  if (written) printf("\nmedians written to %s\n", path.c_str());
  return written;
}

struct options {
  std::string csv;
  size_t scaling_max = size_t{16} << 20;
};

size_t parse_size(const char *text) {
  char *end;
  size_t size = strtoull(text, &end, 10);
  if (*end == 'K') {
    size <<= 10;
    ++end;
  } else if (*end == 'M') {
    size <<= 20;
    ++end;
  }
  if (end == text || *end != '\0') {
    fprintf(stderr, "--scaling_max wants a number of bytes, with K or M or nothing after it\n");
    exit(2);
  }
  return size;
}

// Takes the benchmark's own options out of argv, leaving Google Benchmark's.
options take_options(int *argc, char **argv) {
  options taken;
  int kept = 1;
  for (int i = 1; i < *argc; ++i) {
    if (strncmp(argv[i], "--csv=", 6) == 0) {
      taken.csv = argv[i] + 6;
    } else if (strncmp(argv[i], "--scaling_max=", 14) == 0) {
      taken.scaling_max = parse_size(argv[i] + 14);
    } else {
      argv[kept++] = argv[i];
    }
  }
  *argc = kept;
  argv[kept] = nullptr;
  return taken;
}

// Colour escapes in Google Benchmark's table only on a terminal, unless
// --benchmark_color says otherwise (the option is left for Google Benchmark).
bool wants_colour(int argc, char **argv) {
  bool colour = isatty(fileno(stdout)) != 0;
  for (int i = 1; i < argc; ++i) {
    if (strncmp(argv[i], "--benchmark_color=", 18) == 0) {
      const char *value = argv[i] + 18;
      if (strcmp(value, "true") == 0 || strcmp(value, "yes") == 0) colour = true;
      if (strcmp(value, "false") == 0 || strcmp(value, "no") == 0) colour = false;
    }
  }
  return colour;
}

void register_cases(const std::vector<family> &all, const std::vector<input> &inputs) {
  for (const family &f : all) {
    for (const peer &p : f.peers) {
      for (const input &in : inputs) {
        if (p.trusts_input && in.garbage) continue;
        if (p.valid_only && in.faults) continue;
        benchmark::RegisterBenchmark(
            case_name(f, p, in).c_str(), [&p, &in](benchmark::State &state) {
              for (auto _ : state) {
                for (const text &t : in.texts) p.run(t);
              }
              state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                                      static_cast<int64_t>(in.total_bytes));
            });
      }
    }
  }
}

}  // namespace

int main(int argc, char **argv) {
#ifndef UTF8TEXT_HAVE_GLIB
  printf("glib is not installed (Debian: libglib2.0-dev): its peers are left out\n");
#endif
#ifndef UTF8TEXT_HAVE_UTF8PROC
  printf("utf8proc is not installed (Debian: libutf8proc-dev): its peers are left out\n");
#endif
  const options opts = take_options(&argc, argv);
  const std::vector<input> inputs = build_inputs();
  const std::vector<input> scaled = scaled_inputs(opts.scaling_max);
  const std::vector<family> all = families();
  const std::vector<family> scaling = scaling_families(all);
  const std::vector<family> by_kernel = kernel_families("validate by kernel", "count by kernel");
  const std::vector<family> scaling_by_kernel =
      kernel_families("validate scaling by kernel", "count scaling by kernel");
  register_cases(all, inputs);
  register_cases(scaling, scaled);
  register_cases(by_kernel, inputs);
  register_cases(scaling_by_kernel, scaled);
  const bool colour = wants_colour(argc, argv);
  benchmark::Initialize(&argc, argv);
  ratio_reporter reporter(colour ? benchmark::ConsoleReporter::OO_ColorTabular
                                 : benchmark::ConsoleReporter::OO_Tabular);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  print_ratios(all, inputs);
  const kernel_choice kernel = kernel_that_runs();
  printf("\nkernel: %s (%s build): %s\n", kernel.name, build_name(), kernel.how);
  const std::string simdutf = simdutf_kernel();
  if (simdutf.empty()) {
    printf("simdutf: not built in (configure with -DUTF8TEXT_SIMDUTF_DIR=<its folder>)\n");
  } else {
    printf("simdutf: kernel %s (simdutf's own choice, or SIMDUTF_FORCE_IMPLEMENTATION)\n",
           simdutf.c_str());
  }
  print_scaling(scaling, scaled);
  print_by_kernel(by_kernel[0], "validate", inputs);
  print_by_kernel(scaling_by_kernel[0], "validate scaling", scaled);
  print_by_kernel(by_kernel[1], "count", inputs);
  print_by_kernel(scaling_by_kernel[1], "count scaling", scaled);
  const bool written = opts.csv.empty() || write_csv(opts.csv, kernel.name, simdutf,
                                                     {{&all, &inputs},
                                                      {&scaling, &scaled},
                                                      {&by_kernel, &inputs},
                                                      {&scaling_by_kernel, &scaled}});
  benchmark::Shutdown();
  for (const std::vector<input> *set : {&inputs, &scaled}) {
    for (const input &in : *set) {
      for (const text &t : in.texts) free(t.bytes);
    }
  }
  return written ? 0 : 1;
}
