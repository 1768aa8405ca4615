#include "render/verbatim.h"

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

namespace render::verbatim {

#if defined(__x86_64__)
// In verbatim_avx512.cpp, verbatim_avx2.cpp and verbatim_sse2.cpp.
std::size_t Avx512Prefix(const unsigned char* p, std::size_t n);
std::size_t Avx2Prefix(const unsigned char* p, std::size_t n);
std::size_t Sse2Prefix(const unsigned char* p, std::size_t n);
void Avx512Escape(const Sink& sink, std::string_view text, std::size_t verbatim);
void Avx2Escape(const Sink& sink, std::string_view text, std::size_t verbatim);
void Sse2Escape(const Sink& sink, std::string_view text, std::size_t verbatim);
#endif
// In escape.cpp: the rules alone.
std::size_t ScalarPrefix(const unsigned char* p, std::size_t n);
void ScalarEscape(const Sink& sink, std::string_view text, std::size_t verbatim);

namespace {

bool Always() { return true; }

#if defined(__x86_64__)
// The C library has asked the CPU already, and knows whether the system
// saves the wider registers too.
bool HasAvx512() { return CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512BW); }
bool HasAvx2() { return CPU_FEATURE_ACTIVE(AVX2); }
#endif

constexpr Implementation kImplementations[] = {
#if defined(__x86_64__)
    {"avx512", HasAvx512, Avx512Prefix, Avx512Escape},
    {"avx2", HasAvx2, Avx2Prefix, Avx2Escape},
    {"sse2", Always, Sse2Prefix, Sse2Escape},  // part of x86-64
#endif
    {"scalar", Always, ScalarPrefix, ScalarEscape},
};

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

}  // namespace render::verbatim
