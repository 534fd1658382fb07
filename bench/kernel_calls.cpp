// SPDX-License-Identifier: MIT OR Apache-2.0
// The kernels of this build, called directly (kernel_calls.h). The loops
// are the library's own, from its headers; only the choice of kernel is
// left to the caller.
#include "kernel_calls.h"

#include <stdint.h>

#include "kernels.h"

namespace bench_kernels {

using utf8text::kernel;

size_t runnable(int *ids, size_t most) {
  constexpr ptrdiff_t long_text = ptrdiff_t{1} << 20;
  bool runs[4] = {false, false, false, false};
  runs[static_cast<int>(utf8text::fixed_kernel)] = true;
  // The widest kernel the library would choose here, and AVX2 beside
  // AVX-512, which every CPU with the AVX-512 kernel's features has.
  const kernel widest = utf8text::choose_kernel(long_text, 0);
  runs[static_cast<int>(widest)] = true;
#if UTF8TEXT_WITH_AVX2
  if (widest == kernel::avx512) runs[static_cast<int>(kernel::avx2)] = true;
#endif
  size_t found = 0;
  for (int id = 0; id < 4; ++id) {
    if (!runs[id]) continue;
    if (found < most) ids[found] = id;
    ++found;
  }
  return found;
}

const char *name(int id) { return utf8text::kernel_name(static_cast<kernel>(id)); }

utf8_validation validate(int id, const char *str) {
  const utf8text::byte *const begin = utf8text::bytes(str);
  const utf8text::scanned_text text = utf8text::scan_first_block(begin);
  const utf8text::byte *const stop =
      utf8text::prove_text(static_cast<kernel>(id), begin, text, nullptr);
  return {*stop == 0, static_cast<size_t>(stop - begin)};
}

size_t count(int id, const char *str) {
  const utf8text::byte *const begin = utf8text::bytes(str);
  return utf8text::walk_text(static_cast<kernel>(id), begin, utf8text::scan_first_block(begin),
                             SIZE_MAX)
      .count;
}

}  // namespace bench_kernels
