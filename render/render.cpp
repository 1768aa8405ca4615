#include "render/render.h"

#include <emmintrin.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "unicode/printable.h"

namespace render {
namespace {

using Byte = unsigned char;

// One UTF-8 sequence: its code point and byte length. Length 0 marks a byte
// that does not begin a valid sequence.
struct Decoded {
  char32_t code;
  int length;
};

constexpr Decoded kInvalid = {0, 0};

bool IsContinuation(Byte b) { return (b & 0xc0) == 0x80; }

// Decodes the sequence at p, whose lead byte is 0x80 or more. The lead byte
// fixes the range of the second byte, which is how overlong forms (C0, C1,
// E0 80..9F, F0 80..8F), surrogates (ED A0..BF) and values above U+10FFFF
// (F4 90..BF, F5..FF) are refused. The hot path is VerbatimLength; this
// decoder serves the last bytes of a text and the characters to escape.
inline Decoded DecodeMultibyte(const Byte* p, const Byte* end) {
  const Byte lead = p[0];
  const auto available = end - p;
  if (lead >= 0xe0 && lead < 0xf0) {
    const Byte low = lead == 0xe0 ? 0xa0 : 0x80;
    const Byte high = lead == 0xed ? 0x9f : 0xbf;
    if (available < 3 || p[1] < low || p[1] > high || !IsContinuation(p[2])) {
      return kInvalid;
    }
    return {char32_t(lead & 0x0fu) << 12 | char32_t(p[1] & 0x3fu) << 6 | (p[2] & 0x3fu), 3};
  }
  if (lead >= 0xc2 && lead < 0xe0) {
    if (available < 2 || !IsContinuation(p[1])) return kInvalid;
    return {char32_t(lead & 0x1fu) << 6 | (p[1] & 0x3fu), 2};
  }
  if (lead >= 0xf0 && lead < 0xf5) {
    const Byte low = lead == 0xf0 ? 0x90 : 0x80;
    const Byte high = lead == 0xf4 ? 0x8f : 0xbf;
    if (available < 4 || p[1] < low || p[1] > high || !IsContinuation(p[2]) ||
        !IsContinuation(p[3])) {
      return kInvalid;
    }
    return {char32_t(lead & 0x07u) << 18 | char32_t(p[1] & 0x3fu) << 12 |
                char32_t(p[2] & 0x3fu) << 6 | (p[3] & 0x3fu),
            4};
  }
  return kInvalid;
}

// Returns the length of the character at p, whose lead byte is 0x80 or more,
// if the literal form copies it verbatim (a printable character), else 0.
// Where four bytes can be read it tests the sequence's shape on one word:
// the second-byte ranges are not needed, since an overlong form decodes
// below the length's least value, and a surrogate or a value above U+10FFFF
// is not printable.
[[gnu::always_inline]] inline int VerbatimLength(const Byte* p, const Byte* end) {
  if (end - p < 4) {
    const Decoded decoded = DecodeMultibyte(p, end);
    return decoded.length > 0 && unicode::IsPrintable(decoded.code) ? decoded.length : 0;
  }
  std::uint32_t w;
  std::memcpy(&w, p, sizeof w);  // little-endian: p[0] is the low byte
  if ((w & 0xc0c0f0) == 0x8080e0) {
    const char32_t code = (w & 0x0f) << 12 | (w & 0x3f00) >> 2 | (w & 0x3f0000) >> 16;
    return code >= 0x800 && unicode::IsPrintable(code) ? 3 : 0;
  }
  if ((w & 0xc0e0) == 0x80c0) {
    const char32_t code = (w & 0x1f) << 6 | (w & 0x3f00) >> 8;
    return code >= 0x80 && unicode::IsPrintable(code) ? 2 : 0;
  }
  if ((w & 0xc0c0c0f8) == 0x808080f0) {
    const char32_t code =
        (w & 0x07) << 18 | (w & 0x3f00) << 4 | (w & 0x3f0000) >> 10 | (w & 0x3f000000) >> 24;
    return code >= 0x10000 && unicode::IsPrintable(code) ? 4 : 0;
  }
  return 0;
}

// Printable ASCII that the literal form copies as it is, by a table.
constexpr std::array<bool, 256> kPlainAscii = [] {
  std::array<bool, 256> plain{};
  for (std::size_t b = 0x20; b < 0x7f; ++b) plain[b] = b != '"' && b != '\\';
  return plain;
}();

bool IsPlainAscii(Byte b) { return kPlainAscii[b]; }

// The sixteen bytes at p, and a bit for each of them that is not plain
// ASCII (SSE2 is part of x86-64).
struct Block {
  __m128i bytes;
  unsigned special;
};

Block LoadBlock(const Byte* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // As signed bytes, those below the space are the C0 controls and 0x80..0xff.
  const __m128i special = _mm_or_si128(
      _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)), _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7f))),
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
  return {v, static_cast<unsigned>(_mm_movemask_epi8(special))};
}

// Returns the first byte at or after p that is not plain ASCII.
const Byte* SkipPlainAscii(const Byte* p, const Byte* end) {
  for (; end - p >= 16; p += 16) {
    const unsigned special = LoadBlock(p).special;
    if (special != 0) return p + std::countr_zero(special);
  }
  while (p < end && IsPlainAscii(*p)) ++p;
  return p;
}

// Returns the end of the run at p that the literal form copies unchanged:
// plain ASCII and printable UTF-8 characters.
const Byte* SkipVerbatim(const Byte* p, const Byte* end) {
  while (p < end) {
    if (*p < 0x80) {
      p = SkipPlainAscii(p, end);
      if (p == end || *p < 0x80) return p;
    }
    const int length = VerbatimLength(p, end);
    if (length == 0) return p;
    p += length;
  }
  return p;
}

constexpr char kHexDigits[] = "0123456789abcdef";

// Writes \ kind and `digits` lower-case hex digits of value at w; returns the
// end.
char* PutHex(char* w, char kind, std::uint32_t value, int digits) {
  *w++ = '\\';
  *w++ = kind;
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
    *w++ = kHexDigits[(value >> shift) & 0xf];
  }
  return w;
}

// The escapes of the ASCII characters that are not plain: the named ones,
// and \xNN for the other C0 controls and DEL. Written four bytes at a time.
struct AsciiEscape {
  char text[4];
  std::uint8_t length;
};

constexpr std::array<AsciiEscape, 128> kAsciiEscapes = [] {
  std::array<AsciiEscape, 128> escapes{};
  for (std::size_t c = 0; c < 128; ++c) {
    escapes[c] = {{'\\', 'x', kHexDigits[c >> 4], kHexDigits[c & 0xf]}, 4};
  }
  constexpr std::pair<char, char> kNamed[] = {{'"', '"'},  {'\\', '\\'}, {'\a', 'a'},
                                              {'\b', 'b'}, {'\f', 'f'},  {'\n', 'n'},
                                              {'\r', 'r'}, {'\t', 't'},  {'\v', 'v'}};
  for (auto [c, name] : kNamed) escapes[static_cast<unsigned char>(c)] = {{'\\', name}, 2};
  return escapes;
}();

char* PutAsciiEscape(char* w, Byte c) {
  const AsciiEscape& escape = kAsciiEscapes[c];
  std::memcpy(w, escape.text, sizeof escape.text);
  return w + escape.length;
}

// The escaped contents of a literal string, without its quotes. Output is
// gathered in a buffer on the stack, written through a pointer kept in a
// register, and appended to `out` a buffer at a time. Plain ASCII is scanned
// and stored sixteen bytes a step: the whole block is stored and the pointer
// advanced past its plain bytes only, so what follows overwrites the rest.
void AppendEscaped(std::string* out, std::string_view text) {
  constexpr std::size_t kSlack = 32;  // part of a block and the longest escape
  char buffer[4096];
  const char* limit = buffer + sizeof buffer - kSlack;
  char* w = buffer;

  const auto* p = reinterpret_cast<const Byte*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    if (w > limit) {
      out->append(buffer, static_cast<std::size_t>(w - buffer));
      w = buffer;
    }
    if (*p < 0x80) {
      if (!IsPlainAscii(*p)) {
        w = PutAsciiEscape(w, *p++);
      } else if (end - p < 16) {
        *w++ = static_cast<char>(*p++);
      } else {
        // A run of plain bytes, a block a step while text and buffer have
        // room. The "all plain" test is a branch, not a select, so that the
        // next block's load need not wait for this block's test.
        do {
          const Block block = LoadBlock(p);
          _mm_storeu_si128(reinterpret_cast<__m128i*>(w), block.bytes);
          if (block.special != 0) {
            const int plain = std::countr_zero(block.special);
            p += plain;
            w += plain;
            break;
          }
          p += 16;
          w += 16;
        } while (end - p >= 16 && w <= limit);
      }
      continue;
    }
    if (const int length = VerbatimLength(p, end); length > 0) {
      // Four bytes at once where the text has them; the slack takes the rest.
      if (end - p >= 4) {
        std::memcpy(w, p, 4);
      } else {
        std::memcpy(w, p, static_cast<std::size_t>(length));
      }
      w += length;
      p += length;
      continue;
    }
    // The rules apply in their order: a byte that begins no valid sequence
    // is \xNN before anything else, since no character can be formed of it.
    const Decoded decoded = DecodeMultibyte(p, end);
    if (decoded.length == 0) {
      w = PutHex(w, 'x', *p++, 2);
    } else {
      w = decoded.code < 0x10000 ? PutHex(w, 'u', decoded.code, 4)
                                 : PutHex(w, 'U', decoded.code, 8);
      p += decoded.length;
    }
  }
  out->append(buffer, static_cast<std::size_t>(w - buffer));
}

bool NeedsEscape(std::string_view text) {
  const auto* p = reinterpret_cast<const Byte*>(text.data());
  return SkipVerbatim(p, p + text.size()) != p + text.size();
}

void AppendAll(std::string* out, const Pieces& pieces) {
  for (std::string_view piece : pieces) out->append(piece);
}

}  // namespace

void AppendPlain(std::string* out, std::string_view text) { out->append(text); }

void AppendPlain(std::string* out, Strings list) {
  Pieces pieces;
  AppendPlainPieces(&pieces, list);
  AppendAll(out, pieces);
}

void AppendPlainPieces(Pieces* pieces, Strings list) {
  pieces->push_back("[");
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) pieces->push_back(" ");
    pieces->push_back(list[i]);
  }
  pieces->push_back("]");
}

void AppendLiteral(std::string* out, std::string_view text) {
  out->push_back('"');
  AppendEscaped(out, text);
  out->push_back('"');
}

void AppendLiteral(std::string* out, Strings list) {
  Pieces pieces;
  std::deque<std::string> scratch;
  AppendLiteralPieces(&pieces, list, &scratch);
  AppendAll(out, pieces);
}

void AppendLiteralPieces(Pieces* pieces, Strings list, std::deque<std::string>* scratch) {
  if (list.empty()) {
    pieces->push_back("[]string{}");
    return;
  }
  // The elements' quotes go with the separators, so each element is one piece.
  pieces->push_back("[]string{\"");
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) pieces->push_back("\", \"");
    if (NeedsEscape(list[i])) {
      AppendEscaped(&scratch->emplace_back(), list[i]);
      pieces->push_back(scratch->back());
    } else {
      pieces->push_back(list[i]);
    }
  }
  pieces->push_back("\"}");
}

Pieces LiteralLine(std::string_view prefix, Strings list, std::deque<std::string>* scratch) {
  Pieces pieces = {prefix};
  AppendLiteralPieces(&pieces, list, scratch);
  pieces.push_back("\n");
  return pieces;
}

}  // namespace render
