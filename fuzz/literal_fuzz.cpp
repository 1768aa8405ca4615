// The literal string form: read back by a decoder of its own, it must give
// the input bytes exactly, and what it leaves unescaped must be printable.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "render/escape.h"
#include "render/kernels/kernels.h"
#include "render/render.h"
#include "render/testing.h"
#include "tests/utf8.h"
#include "unicode/printable.h"

namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

std::optional<std::uint32_t> Hex(std::string_view digits) {
  std::uint32_t value = 0;
  for (char c : digits) {
    if (c >= '0' && c <= '9') {
      value = value * 16 + static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      value = value * 16 + static_cast<std::uint32_t>(c - 'a' + 10);
    } else {
      return std::nullopt;  // upper case is never written
    }
  }
  return value;
}

struct Char {
  std::uint32_t code;
  std::size_t length;
};

// The valid UTF-8 character at text[at], if one starts there.
std::optional<Char> CharAt(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  const std::size_t length = lead < 0x80    ? 1
                             : lead >= 0xf8 ? 0
                             : lead >= 0xf0 ? 4
                             : lead >= 0xe0 ? 3
                             : lead >= 0xc0 ? 2
                                            : 0;
  if (length == 0 || at + length > text.size()) return std::nullopt;
  std::uint32_t c = length == 1 ? lead : lead & (0x7fu >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xc0) != 0x80) return std::nullopt;
    c = c << 6 | (byte(at + i) & 0x3f);
  }
  static constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kLeast[length] || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) return std::nullopt;
  return Char{c, length};
}

// Reads a literal back into the bytes it stands for, checking that each
// escape was needed and each raw character may stand as it is.
// `invalid` gets the positions, in the bytes, of each \xNN of 0x80 or more.
std::string Decode(std::string_view literal, std::vector<std::size_t>* invalid) {
  Require(literal.size() >= 2 && literal.front() == '"' && literal.back() == '"');
  const std::string_view body = literal.substr(1, literal.size() - 2);
  std::string bytes;
  for (std::size_t at = 0; at < body.size();) {
    if (body[at] != '\\') {
      const std::optional<Char> c = CharAt(body, at);
      Require(c && c->code != '"' && unicode::IsPrintable(c->code));
      utf8::Append(&bytes, c->code);
      at += c->length;
      continue;
    }
    Require(at + 1 < body.size());
    const char kind = body[at + 1];
    at += 2;
    const std::string_view named = "\"\"\\\\a\ab\bf\fn\nr\rt\tv\v";
    if (const auto i = named.find(kind); i != std::string_view::npos && i % 2 == 0) {
      bytes.push_back(named[i + 1]);
      continue;
    }
    const std::size_t digits = kind == 'x' ? 2 : kind == 'u' ? 4 : kind == 'U' ? 8 : 0;
    Require(digits > 0 && at + digits <= body.size());
    const std::optional<std::uint32_t> value = Hex(body.substr(at, digits));
    Require(value.has_value());
    at += digits;
    if (kind == 'x') {
      // Below 0x80 only the controls without names, and DEL.
      Require(*value >= 0x80 || ((*value < 0x20 || *value == 0x7f) &&
                                 named.find(static_cast<char>(*value)) == std::string_view::npos));
      if (*value >= 0x80) invalid->push_back(bytes.size());
      bytes.push_back(static_cast<char>(*value));
    } else {
      Require(*value >= 0x80 && *value <= 0x10ffff && (*value < 0xd800 || *value > 0xdfff));
      Require((kind == 'u') == (*value < 0x10000) && !unicode::IsPrintable(*value));
      utf8::Append(&bytes, *value);
    }
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string literal = render::FormatLiteral(input);
  std::vector<std::size_t> invalid;
  Require(Decode(literal, &invalid) == input);
  // A byte is written \xNN only where no valid character starts.
  for (std::size_t at : invalid) Require(!CharAt(input, at));
  for (char c : literal) Require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);

  // Every kernel this CPU runs agrees with the rules alone, on the verbatim
  // prefix of the text from each of its first 80 bytes (every place within a
  // window, and past one) and on the whole escaped text.
  std::string reference;
  render::escape::AppendReference(&reference, input);
  Require(literal == '"' + reference + '"');
  for (const auto& implementation : render::kernels::Implementations()) {
    if (!implementation.supported() || implementation.name == "scalar") continue;
    for (std::size_t at = 0; at < input.size() && at < 80; ++at) {
      Require(implementation.kernel(data + at, size - at) ==
              render::escape::VerbatimPrefix(input.substr(at)));
    }
    std::string escaped;
    render::escape::Append(&escaped, input, implementation);
    Require(escaped == reference);
  }

  // In a list, the element is written the same way, escaped or viewed as is.
  const std::vector<std::string_view> list = {input, input};
  Require(render::FormatLiteral(args::Tail(list)) == "[]string{" + literal + ", " + literal + "}");
  return 0;
}
