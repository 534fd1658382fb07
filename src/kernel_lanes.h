// SPDX-License-Identifier: MIT OR Apache-2.0
// A set of lanes for the kernels that compare into byte registers
// (kernel_sse2.h, kernel_avx2.h): 0 or -1 in each byte, in a type of its
// own, so that a set of lanes and a register of bytes cannot be mixed up.
// Included inside the kernel's namespace, after its `reg`. No include guard:
// each kernel includes it once.
struct lanes {
  reg bits;
};
inline lanes operator|(lanes a, lanes b) { return {a.bits | b.bits}; }
inline lanes operator&(lanes a, lanes b) { return {a.bits & b.bits}; }
inline lanes operator^(lanes a, lanes b) { return {a.bits ^ b.bits}; }
inline lanes operator~(lanes a) { return {~a.bits}; }
