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
  // The kernels a call of the library may reach, as kernels.h lists them,
  // that this CPU runs.
  size_t found = 0;
  for (const utf8text::kernel_facts &f : utf8text::kernel_priority) {
    if (!utf8text::is_reachable(f.id) || !utf8text::cpu_runs(f.id)) continue;
    if (found < most) ids[found] = static_cast<int>(f.id);
    ++found;
  }
  return found;
}

const char *name(int id) { return utf8text::kernel_name(static_cast<kernel>(id)); }

utf8_validation validate(int id, const char *str) {
  const utf8text::byte *const begin = utf8text::bytes(str);
  const utf8text::scanned_text text = utf8text::scan_block(begin);
  const utf8text::byte *const stop =
      utf8text::prove_text(static_cast<kernel>(id), begin, text, nullptr);
  return {*stop == 0, static_cast<size_t>(stop - begin)};
}

size_t count(int id, const char *str) {
  const utf8text::byte *const begin = utf8text::bytes(str);
  return utf8text::walk_text(static_cast<kernel>(id), begin, utf8text::scan_block(begin), SIZE_MAX)
      .count;
}

}  // namespace bench_kernels
