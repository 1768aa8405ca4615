#include "render/escape.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "unicode/printable.h"

namespace render::escape {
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
// (F4 90..BF, F5..FF) are refused.
Decoded DecodeMultibyte(const Byte* p, const Byte* end) {
  const Byte lead = p[0];
  const auto available = end - p;
  if (lead >= 0xc2 && lead < 0xe0) {
    if (available < 2 || !IsContinuation(p[1])) return kInvalid;
    return {char32_t(lead & 0x1fu) << 6 | (p[1] & 0x3fu), 2};
  }
  if (lead >= 0xe0 && lead < 0xf0) {
    const Byte low = lead == 0xe0 ? 0xa0 : 0x80;
    const Byte high = lead == 0xed ? 0x9f : 0xbf;
    if (available < 3 || p[1] < low || p[1] > high || !IsContinuation(p[2])) return kInvalid;
    return {char32_t(lead & 0x0fu) << 12 | char32_t(p[1] & 0x3fu) << 6 | (p[2] & 0x3fu), 3};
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

constexpr char kHexDigits[] = "0123456789abcdef";

// Writes \ kind and `digits` lower-case hex digits of `value` at w; returns
// the end.
char* PutHex(char* w, char kind, std::uint32_t value, int digits) {
  *w++ = '\\';
  *w++ = kind;
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
    *w++ = kHexDigits[(value >> shift) & 0xf];
  }
  return w;
}

// The form of each byte on its own: for ASCII, by rules 2 to 5 in their
// order (no ASCII byte is invalid); for the others \xNN, their form where
// they begin no character (rule 1). Padded to four bytes, so that it is
// stored at once.
struct ByteForm {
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

// Where a step has got to: the next byte of the text and of the output.
struct Position {
  const Byte* p;
  char* w;
};

// Writes the form of the character at p by the rules, in their order, at w.
// A character is copied verbatim exactly when its form is as long as it is.
[[gnu::always_inline]] inline Position Step(const Byte* p, const Byte* end, char* w) {
  const Decoded decoded = *p < 0x80 ? kInvalid : DecodeMultibyte(p, end);
  if (decoded.length == 0) {  // ASCII, or 1: no character begins here
    const ByteForm& form = kByteForms.of[*p];
    Store<sizeof form.text>(w, form.text);
    return {p + 1, w + form.length};
  }
  if (unicode::IsPrintable(decoded.code)) {                        // 3
    // Four bytes at once where the text has them; the buffer has room.
    if (end - p >= 4) {
      Store<4>(w, p);
    } else {
      for (int i = 0; i < decoded.length; ++i) w[i] = static_cast<char>(p[i]);
    }
    return {p + decoded.length, w + decoded.length};
  }
  // 6; 2, 4 and 5 are ASCII only.
  return {p + decoded.length, decoded.code < 0x10000 ? PutHex(w, 'u', decoded.code, 4)
                                                     : PutHex(w, 'U', decoded.code, 8)};
}

// Forms are gathered in a buffer on the stack, through a pointer kept in a
// register, and appended a buffer at a time.
constexpr std::size_t kBuffer = 4096;
// A verbatim run this short is copied with one fixed-size store.
constexpr std::ptrdiff_t kShortRun = 32;

}  // namespace

void AppendReference(std::string* out, std::string_view text) {
  out->reserve(out->size() + kMaxGrowth * text.size());
  char buffer[kBuffer];
  const char* const limit = buffer + kBuffer - kLongestForm;
  char* w = buffer;
  const auto* p = reinterpret_cast<const Byte*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    if (w > limit) {
      out->append(buffer, static_cast<std::size_t>(w - buffer));
      w = buffer;
    }
    const Position next = Step(p, end, w);
    p = next.p;
    w = next.w;
  }
  out->append(buffer, static_cast<std::size_t>(w - buffer));
}

void Append(std::string* out, std::string_view text, verbatim::Kernel kernel) {
  if (kernel == nullptr) return AppendReference(out, text);
  // Sized once, for the longest form the text can take.
  out->reserve(out->size() + kMaxGrowth * text.size());
  char buffer[kBuffer];
  char* const buffer_end = buffer + kBuffer;
  char* w = buffer;
  const auto flush = [&] {
    out->append(buffer, static_cast<std::size_t>(w - buffer));
    w = buffer;
  };
  const auto* p = reinterpret_cast<const Byte*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const std::size_t verbatim = kernel(p, static_cast<std::size_t>(end - p));
    // Verbatim runs go through the buffer too, so that a short one costs a
    // store and a longer one a copy, not an append; a run longer than the
    // buffer is appended from the text itself.
    if (verbatim <= kShortRun && end - p >= kShortRun && buffer_end - w >= kShortRun) {
      Store<kShortRun>(w, p);
      w += verbatim;
    } else if (verbatim > kBuffer / 2) {
      flush();
      out->append(reinterpret_cast<const char*>(p), verbatim);
    } else if (verbatim > 0) {
      if (buffer_end - w < static_cast<std::ptrdiff_t>(verbatim)) flush();
      std::memcpy(w, p, verbatim);
      w += verbatim;
    }
    p += verbatim;
    // The character here is escaped. Escapes come in clusters: after a short
    // run, go on by the rules until eight bytes in a row were copied, and
    // only then ask the kernel again; after a longer one, ask it again at
    // the first byte it may take.
    const std::ptrdiff_t enough = verbatim < 8 ? 8 : 1;
    for (std::ptrdiff_t run = 0; p < end && run < enough;) {
      if (buffer_end - w < static_cast<std::ptrdiff_t>(kLongestForm)) flush();
      const Position next = Step(p, end, w);
      run = next.w - w == next.p - p ? run + (next.p - p) : 0;
      p = next.p;
      w = next.w;
    }
  }
  flush();
}

std::size_t VerbatimPrefix(std::string_view text) {
  const auto* start = reinterpret_cast<const Byte*>(text.data());
  const auto* end = start + text.size();
  char form[kLongestForm + 4];
  for (const Byte* p = start; p < end;) {
    const Position next = Step(p, end, form);
    if (next.w - form != next.p - p) return static_cast<std::size_t>(p - start);
    p = next.p;
  }
  return text.size();
}

}  // namespace render::escape
