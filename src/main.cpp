// SPDX-License-Identifier: MIT OR Apache-2.0
// The hello program: writes its greeting and ends. The library is linked
// beside it but not called.
#include <stdio.h>

int main() {
  puts("hello world");
  return 0;
}
