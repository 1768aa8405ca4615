// The least program that does the job of `kez sort` on arguments that need
// no escapes: it checks each argument a character at a time, as the literal
// form's rules do (ASCII that is copied, or a well-formed UTF-8 character
// whose code point kez's table calls printable), and writes
// `args: []string{"a", "b"}` and a line feed from the arguments in place.
// An argument that would need an escape ends it with status 2, before
// anything is written. Static, like the floor.
//
// Built with -DSHAPE_ONLY -mavx2 it is a bound rather than a peer: it
// checks only that each argument is well-formed UTF-8, 32 bytes at a time
// by three nibble lookups (the known way to validate UTF-8 with byte
// shuffles), and not whether its characters are printable, which is less
// than the job.
// usage: least_sort [ARG...]

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

#if defined(SHAPE_ONLY)
#include <immintrin.h>

#include "bench/utf8_tables.h"
#else
#include "unicode/printable.h"
#endif

namespace {

using Byte = unsigned char;

#if defined(SHAPE_ONLY)
__m256i Nibbles(__m256i v) { return _mm256_and_si256(v, _mm256_set1_epi8(0x0f)); }
__m256i HighNibbles(__m256i v) { return Nibbles(_mm256_srli_epi16(v, 4)); }

// A table of bench/utf8_tables.h in each lane of 16.
__m256i Table(const char* table) {
  return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(table)));
}

// The 32 bytes before each of v's, shifted in from `before` by `by`.
template <int by>
__m256i Before(__m256i v, __m256i before) {
  return _mm256_alignr_epi8(v, _mm256_permute2x128_si256(before, v, 0x21), 16 - by);
}

struct Shape {
  __m256i before = _mm256_setzero_si256(), error = _mm256_setzero_si256();

  void Add(__m256i v) {
    const __m256i one = Before<1>(v, before);
    const __m256i pairs = _mm256_and_si256(
        _mm256_and_si256(_mm256_shuffle_epi8(Table(bench::kFirstHigh), HighNibbles(one)),
                         _mm256_shuffle_epi8(Table(bench::kFirstLow), Nibbles(one))),
        _mm256_shuffle_epi8(Table(bench::kSecondHigh), HighNibbles(v)));
    // Third and fourth bytes must be continuations, as the pairs say the
    // second ones are: bit 7 where a three- or four-byte lead asks for one.
    const __m256i third =
        _mm256_subs_epu8(Before<2>(v, before), _mm256_set1_epi8(char(bench::kThirdFrom)));
    const __m256i fourth =
        _mm256_subs_epu8(Before<3>(v, before), _mm256_set1_epi8(char(bench::kFourthFrom)));
    const __m256i must =
        _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(char(0x80)));
    error = _mm256_or_si256(error, _mm256_xor_si256(must, pairs));
    before = v;
  }

  // Whether all was well formed, with no character cut off at the end.
  bool Done() const {
    const __m256i most = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                          -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                          -1, char(0xf0 - 1), char(0xe0 - 1), char(0xc0 - 1));
    const __m256i all = _mm256_or_si256(error, _mm256_subs_epu8(before, most));
    return _mm256_testz_si256(all, all) != 0;
  }
};

// Whether the n bytes at p are well-formed UTF-8 with no escaped ASCII.
bool Verbatim(const Byte* p, std::size_t n) {
  Shape shape;
  __m256i escaped = _mm256_setzero_si256();
  const auto add = [&](__m256i v) {
    const auto equal = [v](char c) { return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(c)); };
    // Controls (up to 0x1f unsigned), DEL, the quote and the backslash.
    const __m256i control = _mm256_cmpeq_epi8(_mm256_min_epu8(v, _mm256_set1_epi8(0x1f)), v);
    escaped = _mm256_or_si256(escaped, _mm256_or_si256(_mm256_or_si256(control, equal(0x7f)),
                                                       _mm256_or_si256(equal('"'), equal('\\'))));
    shape.Add(v);
  };
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) add(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)));
  if (i < n) {
    Byte last[32];
    std::memset(last, ' ', sizeof last);
    std::memcpy(last, p + i, n - i);
    add(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(last)));
  }
  return shape.Done() && _mm256_testz_si256(escaped, escaped) != 0;
}
#else
// Whether the literal form copies the n bytes at p unchanged.
bool Verbatim(const Byte* p, std::size_t n) {
  static constexpr char32_t kShortest[5] = {0, 0, 0x80, 0x800, 0x10000};
  const Byte* const end = p + n;
  while (p < end) {
    const Byte c = *p;
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7f || c == '"' || c == '\\') return false;
      ++p;
      continue;
    }
    const int length = c >= 0xf5 ? 0 : c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 0;
    if (length == 0 || end - p < length) return false;
    char32_t code = c & (0x7fu >> length);
    for (int i = 1; i < length; ++i) {
      if ((p[i] & 0xc0) != 0x80) return false;
      code = code << 6 | (p[i] & 0x3fu);
    }
    // Surrogates and code points past U+10FFFF are not printable.
    if (code < kShortest[length] || !unicode::IsPrintable(code)) return false;
    p += length;
  }
  return true;
}
#endif

bool WriteAll(std::vector<iovec> pieces) {
  for (std::size_t at = 0; at < pieces.size();) {
    const int count = static_cast<int>(std::min<std::size_t>(IOV_MAX, pieces.size() - at));
    ssize_t written = ::writev(1, &pieces[at], count);
    if (written <= 0) return false;
    for (; at < pieces.size() && static_cast<std::size_t>(written) >= pieces[at].iov_len; ++at) {
      written -= static_cast<ssize_t>(pieces[at].iov_len);
    }
    if (written > 0) {
      pieces[at].iov_base = static_cast<char*>(pieces[at].iov_base) + written;
      pieces[at].iov_len -= static_cast<std::size_t>(written);
    }
  }
  return true;
}

iovec Piece(const char* text, std::size_t n) { return {const_cast<char*>(text), n}; }
iovec Piece(const char* text) { return Piece(text, std::strlen(text)); }

}  // namespace

int main(int argc, char** argv) {
  std::vector<iovec> pieces;
  pieces.reserve(2 * static_cast<std::size_t>(argc) + 2);
  pieces.push_back(Piece(argc > 1 ? "args: []string{\"" : "args: []string{}\n"));
  for (int i = 1; i < argc; ++i) {
    const std::size_t n = std::strlen(argv[i]);
    if (!Verbatim(reinterpret_cast<const Byte*>(argv[i]), n)) return 2;
    if (i > 1) pieces.push_back(Piece("\", \""));
    pieces.push_back(Piece(argv[i], n));
  }
  if (argc > 1) pieces.push_back(Piece("\"}\n"));
  return WriteAll(std::move(pieces)) ? 0 : 1;
}
