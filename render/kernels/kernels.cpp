// The list of implementations. Which kernels are built comes from the
// build, as KEZ_KERNELS, "KEZ_KERNEL(name)" for each, the best first: the
// build decides once, by the target CPU, and compiles each kernel's file
// for its instruction set. This file, compiled for the baseline, asks the
// CPU which of them it runs. The scalar implementation, the rules alone,
// is built everywhere and ends the list.

#include "render/kernels/kernels.h"

#include <iterator>

#if defined(__x86_64__)
// The C library's header is written for C and g++: clang's C++ lacks _Bool.
#if defined(__clang__)
#define _Bool bool
#endif
#include <sys/platform/x86.h>
#if defined(__clang__)
#undef _Bool
#endif
#endif

#ifndef KEZ_KERNELS
#define KEZ_KERNELS
#endif

namespace render::kernels {

// Each kernel's file defines its Prefix and Escape in a namespace of its
// name.
#define KEZ_KERNEL(isa)                                                 \
  namespace isa {                                                       \
  std::size_t Prefix(const unsigned char* p, std::size_t n);            \
  char* Escape(std::string_view text, std::size_t verbatim, char* out); \
  }
KEZ_KERNELS
#undef KEZ_KERNEL

namespace {

// Whether this CPU runs each kind of kernel. On x86-64 the C library has
// asked the CPU already, and knows whether the system saves the wider
// registers too.
bool Runs_scalar() { return true; }
#if defined(__x86_64__)
// The AVX2 and AVX-512 kernels are compiled with BMI1 and BMI2 too, which
// nearly every CPU with AVX2 has; they are asked for all the same.
[[maybe_unused]] bool HasBmi() { return CPU_FEATURE_ACTIVE(BMI1) && CPU_FEATURE_ACTIVE(BMI2); }
[[maybe_unused]] bool Runs_avx512() {
  return CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512BW) &&
         CPU_FEATURE_ACTIVE(AVX512_VBMI) && HasBmi();
}
[[maybe_unused]] bool Runs_avx2() { return CPU_FEATURE_ACTIVE(AVX2) && HasBmi(); }
[[maybe_unused]] bool Runs_sse4() {
  return CPU_FEATURE_ACTIVE(SSSE3) && CPU_FEATURE_ACTIVE(SSE4_1) && CPU_FEATURE_ACTIVE(POPCNT);
}
[[maybe_unused]] bool Runs_sse2() { return true; }  // part of x86-64
#endif
#if defined(__aarch64__)
[[maybe_unused]] bool Runs_neon() { return true; }  // part of aarch64
#endif

#define KEZ_KERNEL(isa) {#isa, Runs_##isa, isa::Prefix, isa::Escape},
constexpr Implementation kImplementations[] = {KEZ_KERNELS KEZ_KERNEL(scalar)};
#undef KEZ_KERNEL

const Implementation& Pick() {
  for (const Implementation& implementation : kImplementations) {
    if (implementation.supported()) return implementation;
  }
  return kImplementations[std::size(kImplementations) - 1];
}

}  // namespace

std::span<const Implementation> Implementations() { return kImplementations; }

const Implementation& Chosen() {
  static const Implementation& chosen = Pick();
  return chosen;
}

}  // namespace render::kernels
