#include "render/render.h"

#include <bit>
#include <cstdint>
#include <cstring>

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

// Decodes the sequence at p. The lead byte fixes the range of the second byte,
// which is how overlong forms (C0, C1, E0 80..9F, F0 80..8F), surrogates
// (ED A0..BF) and values above U+10FFFF (F4 90..BF, F5..FF) are refused.
Decoded DecodeUtf8(const Byte* p, const Byte* end) {
  const Byte lead = p[0];
  if (lead < 0x80) return {lead, 1};
  if (lead < 0xc2) return kInvalid;
  const auto available = end - p;
  if (lead < 0xe0) {
    if (available < 2 || !IsContinuation(p[1])) return kInvalid;
    return {char32_t(lead & 0x1f) << 6 | (p[1] & 0x3f), 2};
  }
  if (lead < 0xf0) {
    const Byte low = lead == 0xe0 ? 0xa0 : 0x80;
    const Byte high = lead == 0xed ? 0x9f : 0xbf;
    if (available < 3 || p[1] < low || p[1] > high || !IsContinuation(p[2])) {
      return kInvalid;
    }
    return {char32_t(lead & 0x0f) << 12 | char32_t(p[1] & 0x3f) << 6 |
                (p[2] & 0x3f),
            3};
  }
  if (lead < 0xf5) {
    const Byte low = lead == 0xf0 ? 0x90 : 0x80;
    const Byte high = lead == 0xf4 ? 0x8f : 0xbf;
    if (available < 4 || p[1] < low || p[1] > high || !IsContinuation(p[2]) ||
        !IsContinuation(p[3])) {
      return kInvalid;
    }
    return {char32_t(lead & 0x07) << 18 | char32_t(p[1] & 0x3f) << 12 |
                char32_t(p[2] & 0x3f) << 6 | (p[3] & 0x3f),
            4};
  }
  return kInvalid;
}

// Printable ASCII that the literal form copies as it is.
bool IsPlainAscii(Byte b) { return b >= 0x20 && b < 0x7f && b != '"' && b != '\\'; }

constexpr std::uint64_t kOnes = 0x0101010101010101;
constexpr std::uint64_t kHigh = 0x8080808080808080;

// Flags (in its high bit, among others) each byte of w below n, n <= 0x80.
std::uint64_t BytesBelow(std::uint64_t w, Byte n) { return (w - kOnes * n) & ~w; }

// Sets the high bit of each byte of w that is not plain ASCII. Borrows and
// carries only run towards higher bytes, and only out of a byte that is
// itself flagged, so the lowest flag is always exact.
std::uint64_t NonPlainMask(std::uint64_t w) {
  const std::uint64_t control = BytesBelow(w, 0x20);
  const std::uint64_t del_or_high = w | (w + kOnes);
  const std::uint64_t quote = BytesBelow(w ^ (kOnes * '"'), 1);
  const std::uint64_t backslash = BytesBelow(w ^ (kOnes * '\\'), 1);
  return (control | del_or_high | quote | backslash) & kHigh;
}

// Returns the end of the run at p that the literal form copies unchanged:
// plain ASCII, eight bytes a step, and printable UTF-8 characters.
const Byte* SkipVerbatim(const Byte* p, const Byte* end) {
  while (p < end) {
    if (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, sizeof word);
      const std::uint64_t mask = NonPlainMask(word);
      if (mask == 0) {
        p += 8;
        continue;
      }
      p += std::countr_zero(mask) / 8;  // little-endian: lowest byte first
    }
    if (*p < 0x80) {
      if (!IsPlainAscii(*p)) return p;
      ++p;
      continue;
    }
    const Decoded decoded = DecodeUtf8(p, end);
    if (decoded.length == 0 || !unicode::IsPrintable(decoded.code)) return p;
    p += decoded.length;
  }
  return end;
}

void AppendHex(std::string* out, char kind, std::uint32_t value, int digits) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out->push_back('\\');
  out->push_back(kind);
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
    out->push_back(kDigits[(value >> shift) & 0xf]);
  }
}

// Escapes the character at p, one that SkipVerbatim stopped at, and returns
// the position after it. The tests run in the order of the escape rules: an
// invalid byte first, as no character can be formed from it.
const Byte* AppendEscape(std::string* out, const Byte* p, const Byte* end) {
  const Decoded decoded = DecodeUtf8(p, end);
  if (decoded.length == 0) {
    AppendHex(out, 'x', *p, 2);
    return p + 1;
  }
  const char32_t c = decoded.code;
  switch (c) {
    case '"': out->append("\\\""); break;
    case '\\': out->append("\\\\"); break;
    case '\a': out->append("\\a"); break;
    case '\b': out->append("\\b"); break;
    case '\f': out->append("\\f"); break;
    case '\n': out->append("\\n"); break;
    case '\r': out->append("\\r"); break;
    case '\t': out->append("\\t"); break;
    case '\v': out->append("\\v"); break;
    default:
      if (c < 0x20 || c == 0x7f) {
        AppendHex(out, 'x', c, 2);
      } else if (c < 0x10000) {
        AppendHex(out, 'u', c, 4);
      } else {
        AppendHex(out, 'U', c, 8);
      }
  }
  return p + decoded.length;
}

}  // namespace

void AppendPlain(std::string* out, std::string_view text) { out->append(text); }

void AppendPlain(std::string* out, Strings list) {
  out->push_back('[');
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out->push_back(' ');
    out->append(list[i]);
  }
  out->push_back(']');
}

void AppendLiteral(std::string* out, std::string_view text) {
  const auto* p = reinterpret_cast<const Byte*>(text.data());
  const auto* end = p + text.size();
  out->push_back('"');
  while (p < end) {
    const Byte* run = p;
    p = SkipVerbatim(p, end);
    out->append(reinterpret_cast<const char*>(run), p - run);
    if (p < end) p = AppendEscape(out, p, end);
  }
  out->push_back('"');
}

void AppendLiteral(std::string* out, Strings list) {
  // Room for the common case, where little needs escaping.
  std::size_t size = out->size() + 16;
  for (std::string_view s : list) size += s.size() + 4;
  out->reserve(size);

  out->append("[]string{");
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out->append(", ");
    AppendLiteral(out, list[i]);
  }
  out->push_back('}');
}

}  // namespace render
