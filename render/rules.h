#ifndef KEZ_RENDER_RULES_H_
#define KEZ_RENDER_RULES_H_

// The rules of the literal form for one character, in their order: shared
// by the reference in render/kernels/scalar.cpp and the escaper that each
// verbatim kernel file compiles around its kernel. Like render/kernels/window.h,
// everything here has internal linkage: each file that includes it gets a
// copy of its own, compiled for that file's CPU, which the linker never
// shares with another.

#include <cstddef>
#include <cstdint>
#include <utility>

#include "unicode/printable.h"

namespace render::rules {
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

// Whether a byte may begin a character: not ASCII, not a continuation, not
// C0 or C1 (overlong forms only), not F5..FF (above U+10FFFF).
constexpr bool BeginsCharacter(Byte b) { return b >= 0xc2 && b <= 0xf4; }

// Whether the rules refuse the sequence at p, of a lead of three bytes or
// of four whose continuation bytes are all there, by its second byte: an
// overlong form, a surrogate or a value above U+10FFFF.
bool Refused3(const Byte* p) { return p[0] == 0xe0 ? p[1] < 0xa0 : p[0] == 0xed && p[1] >= 0xa0; }
bool Refused4(const Byte* p) { return p[0] == 0xf0 ? p[1] < 0x90 : p[0] == 0xf4 && p[1] >= 0x90; }

// Decodes the sequence at p, whose lead byte begins a character and whose
// continuation bytes are all there. The lead byte fixes the range of the
// second byte, which is how the overlong forms E0 80..9F and F0 80..8F,
// the surrogates (ED A0..BF) and the values above U+10FFFF (F4 90..BF) are
// refused.
[[gnu::always_inline]] inline Decoded DecodeShaped(const Byte* p) {
  const Byte lead = p[0];
  if (lead < 0xe0) return {char32_t(lead & 0x1fu) << 6 | (p[1] & 0x3fu), 2};
  if (lead < 0xf0) {
    if (Refused3(p)) return kInvalid;
    return {char32_t(lead & 0x0fu) << 12 | char32_t(p[1] & 0x3fu) << 6 | (p[2] & 0x3fu), 3};
  }
  if (Refused4(p)) return kInvalid;
  return {char32_t(lead & 0x07u) << 18 | char32_t(p[1] & 0x3fu) << 12 |
              char32_t(p[2] & 0x3fu) << 6 | (p[3] & 0x3fu),
          4};
}

// Decodes the sequence at p, whose lead byte is 0x80 or more: its shape
// here, the rest by DecodeShaped. Inlined into each step: where escapes are
// dense, a call a character cost a tenth of the escaper's time.
[[gnu::always_inline]] inline Decoded DecodeMultibyte(const Byte* p, const Byte* end) {
  const Byte lead = p[0];
  const auto available = end - p;
  if (!BeginsCharacter(lead) || available < 2 || !IsContinuation(p[1])) return kInvalid;
  if (lead >= 0xe0 && (available < 3 || !IsContinuation(p[2]))) return kInvalid;
  if (lead >= 0xf0 && (available < 4 || !IsContinuation(p[3]))) return kInvalid;
  return DecodeShaped(p);
}

constexpr char kHexDigits[] = "0123456789abcdef";

// The two hex digits of each byte, in lower case.
constexpr auto kHexPairs = [] {
  struct {
    char of[256][2];
  } pairs{};
  for (int b = 0; b < 256; ++b) {
    pairs.of[b][0] = kHexDigits[b >> 4];
    pairs.of[b][1] = kHexDigits[b & 0xf];
  }
  return pairs;
}();

// Writes the escaped form of the code point `code` (at most U+10FFFF) at
// w: \u and four hex digits, or \U and eight past U+FFFF, the first two
// of them zeros; returns its end.
[[gnu::always_inline]] inline char* PutCode(char* w, char32_t code) {
  const auto pair = [](char* at, std::uint32_t byte) {
    __builtin_memcpy(at, kHexPairs.of[byte & 0xff], 2);
  };
  if (code < 0x10000) {
    __builtin_memcpy(w, "\\u", 2);
    pair(w + 2, code >> 8);
    pair(w + 4, code);
    return w + 6;
  }
  __builtin_memcpy(w, "\\U00", 4);
  pair(w + 4, code >> 16);
  pair(w + 6, code >> 8);
  pair(w + 8, code);
  return w + 10;
}

// The length of the sequence at p, whose lead begins a character and whose
// continuation bytes are all there, where it is a character of three or
// four bytes: DecodeShaped's length without its code point; 0 otherwise.
[[gnu::always_inline]] inline int LongLength(const Byte* p) {
  if (p[0] < 0xe0) return 0;
  if (p[0] < 0xf0) return Refused3(p) ? 0 : 3;
  return Refused4(p) ? 0 : 4;
}

// Writes PutCode's form of the character at p, of `length` bytes (3 or
// 4), whose code point's last four hex digits are `digits`.
[[gnu::always_inline]] inline char* PutDigits(char* w, const Byte* p, int length,
                                              const char* digits) {
  if (length == 3) {
    __builtin_memcpy(w, "\\u", 2);
    __builtin_memcpy(w + 2, digits, 4);
    return w + 6;
  }
  // The plane: the lead's three bits and two of the second byte's.
  __builtin_memcpy(w, "\\U00", 4);
  __builtin_memcpy(w + 4, kHexPairs.of[(p[0] & 0x07) << 2 | (p[1] >> 4 & 0x03)], 2);
  __builtin_memcpy(w + 6, digits, 4);
  return w + 10;
}

// The form of each byte on its own: for ASCII, by rules 2 to 5 in their
// order (no ASCII byte is invalid); for the others \xNN, their form where
// they begin no character (rule 1). Padded to four bytes, so that it is
// stored at once; an entry takes eight, so that a byte's is found by a
// scaled index rather than a multiplication.
struct alignas(8) ByteForm {
  char text[4];
  std::uint8_t length;
};

constexpr auto kByteForms = [] {
  struct {
    ByteForm of[256];
  } forms{};
  constexpr std::pair<char, char> kNamed[] = {{'\a', 'a'}, {'\b', 'b'}, {'\f', 'f'}, {'\n', 'n'},
                                              {'\r', 'r'}, {'\t', 't'}, {'\v', 'v'}};
  for (int c = 0; c < 256; ++c) {
    ByteForm& form = forms.of[c];
    if (c == '"' || c == '\\') {  // 2: backslashed
      form = {{'\\', static_cast<char>(c)}, 2};
    } else if (c >= 0x20 && c < 0x7f) {  // 3: printable
      form = {{static_cast<char>(c)}, 1};
    } else {  // 5 (or 1): \xNN, unless 4 names it
      form = {{'\\', 'x', kHexDigits[c >> 4], kHexDigits[c & 0xf]}, 4};
      for (auto [control, name] : kNamed) {
        if (c == control) form = {{'\\', name}, 2};
      }
    }
  }
  return forms;
}();

// The longest form of one character.
constexpr std::size_t kLongestForm = 10;

// Stores the N bytes at `from` at w with one move. Through memcpy, which
// is fortified, each would be a checked call: the buffer's room is only
// known at run time, so the check cannot be dropped.
template <std::size_t N>
void Store(char* w, const void* from) {
  __builtin_memcpy(w, from, N);
}

// Copies n bytes to w, whose room the caller has checked. Not through the
// fortified memcpy either: to check it, the compiler tracks the room left
// at every write into the buffer, which doubles the cost of each escape.
inline void Copy(char* w, const void* from, std::size_t n) { __builtin_memcpy(w, from, n); }

// Where a step has got to: the next byte of the text and of the output.
struct Position {
  const Byte* p;
  char* w;
};

// Writes the byte at p in its form of its own at w.
[[gnu::always_inline]] inline Position PutByte(const Byte* p, char* w) {
  const ByteForm& form = kByteForms.of[*p];
  Store<sizeof form.text>(w, form.text);
  return {p + 1, w + form.length};
}

// Writes the form of the character at p by the rules, in their order, at w.
// A character is copied verbatim exactly when its form is as long as it is.
[[gnu::always_inline]] inline Position Step(const Byte* p, const Byte* end, char* w) {
  // ASCII and bytes that begin nothing (1) take one path, with one test,
  // so that text where they are mixed at random does not mispredict.
  if (!BeginsCharacter(*p)) return PutByte(p, w);
  const Decoded decoded = DecodeMultibyte(p, end);
  if (decoded.length == 0) return PutByte(p, w);  // 1
  if (unicode::IsPrintable(decoded.code)) {       // 3
    // Four bytes at once where the text has them; the buffer has room.
    if (end - p >= 4) {
      Store<4>(w, p);
    } else {
      Copy(w, p, static_cast<std::size_t>(decoded.length));
    }
    return {p + decoded.length, w + decoded.length};
  }
  // 6; 2, 4 and 5 are ASCII only.
  return {p + decoded.length, PutCode(w, decoded.code)};
}

// Writes the form of the character at p, which a kernel found is not
// verbatim, at w: Step without the test of rule 3.
[[gnu::always_inline]] inline Position PutEscaped(const Byte* p, const Byte* end, char* w) {
  if (!BeginsCharacter(*p)) return PutByte(p, w);
  const Decoded decoded = DecodeMultibyte(p, end);
  if (decoded.length == 0) return PutByte(p, w);
  return {p + decoded.length, PutCode(w, decoded.code)};
}

// The length of the verbatim prefix of [p, end) by the rules: the bytes up
// to the first character whose form is not the character itself.
inline std::size_t VerbatimPrefix(const Byte* p, const Byte* end) {
  const Byte* const start = p;
  char form[kLongestForm + 4];  // an ASCII form is stored as four bytes
  while (p < end) {
    const Position next = Step(p, end, form);
    if (next.w - form != next.p - p) break;
    p = next.p;
  }
  return static_cast<std::size_t>(p - start);
}

}  // namespace
}  // namespace render::rules

#endif  // KEZ_RENDER_RULES_H_
