#include "render/render.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "render/escape.h"
#include "render/kernels/kernels.h"
#include "render/testing.h"
#include "tests/utf8.h"
#include "unicode/printable.h"

namespace {

using render::FormatLiteral;
using render::FormatPlain;

struct Case {
  std::string in;
  std::string literal;  // without the surrounding quotes
};

// `n` bytes of printable text that the literal form copies: ASCII, or
// characters of two, three and four bytes in turn (and ASCII for the bytes
// left over), so that a case is met after and before either.
std::string Filler(std::size_t n, bool multibyte) {
  std::string filler;
  const char* const units[] = {"\xc3\xa9", "\xe4\xb8\xad", "\xf0\x9f\x98\x80"};
  for (std::size_t k = 0; multibyte && filler.size() + 4 <= n; ++k) filler += units[k % 3];
  filler.append(n - filler.size(), 'a');
  return filler;
}

// The case inside 300 bytes of filler, at every offset of the first 130:
// in the middle of a window, at its edges and across them, in a text the
// kernel examines window by window.
void ExpectAtEveryOffset(const Case& c) {
  constexpr std::size_t kText = 300;
  for (const bool multibyte : {false, true}) {
    for (std::size_t at = 0; at < 130; ++at) {
      const std::string before = Filler(at, multibyte);
      const std::string after = Filler(kText - at, multibyte);
      EXPECT_EQ(FormatLiteral(std::string_view(before + c.in + after)),
                "\"" + before + c.literal + after + "\"")
          << "input: " << ::testing::PrintToString(c.in) << " at " << at
          << (multibyte ? " in multi-byte text" : "");
    }
  }
}

// One row per escape rule, in the rules' order.
TEST(FormatLiteral, EscapeRules) {
  const std::vector<Case> cases = {
      {"", ""},
      {"plain text, 123 ~!@#$%^&*()_+{}|:<>?`-=[];',./",
       "plain text, 123 ~!@#$%^&*()_+{}|:<>?`-=[];',./"},
      // Bytes that do not begin a valid sequence, each escaped on its own.
      {"\x80", "\\x80"},                             // stray continuation
      {"a\xbf\xbf", "a\\xbf\\xbf"},                  // continuations after ASCII
      {"\xe4\xb8", "\\xe4\\xb8"},                    // truncated at the end
      {"\xe4\xb8z", "\\xe4\\xb8z"},                  // truncated before ASCII
      {"\xf0\x9f\x98", "\\xf0\\x9f\\x98"},           // truncated four-byte
      {"\xc0\xaf", "\\xc0\\xaf"},                    // overlong '/'
      {"\xc1\xbf", "\\xc1\\xbf"},                    // overlong
      {"\xe0\x80\xaf", "\\xe0\\x80\\xaf"},           // overlong three-byte
      {"\xf0\x80\x80\xaf", "\\xf0\\x80\\x80\\xaf"},  // overlong four-byte
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // surrogate U+D800
      {"\xed\xbf\xbf", "\\xed\\xbf\\xbf"},           // surrogate U+DFFF
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // U+110000
      {"\xf5\x80\x80\x80", "\\xf5\\x80\\x80\\x80"},
      {"\xfe\xff", "\\xfe\\xff"},
      {"\xe4\xb8\xad\xe4", "\xe4\xb8\xad\\xe4"},  // valid, then truncated
      // Quote and backslash.
      {"\"", "\\\""},
      {"\\", "\\\\"},
      {"\t\"\\", "\\t\\\"\\\\"},
      // Printable characters are copied, whatever their length.
      {"\xc3\xa9", "\xc3\xa9"},          // U+00E9
      {"\xed\x9f\xbb", "\xed\x9f\xbb"},  // U+D7FB, below surrogates
      {"\xe4\xb8\xad\xe6\x96\x87", "\xe4\xb8\xad\xe6\x96\x87"},
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},  // U+1F600
      {"\xf3\xa0\x84\x80", "\xf3\xa0\x84\x80"},  // U+E0100, a mark
      // Named escapes.
      {"\a\b\f\n\r\t\v", "\\a\\b\\f\\n\\r\\t\\v"},
      // Other C0 controls and DEL.
      {std::string("\0", 1), "\\x00"},
      {"\x01\x1b\x1f\x7f", "\\x01\\x1b\\x1f\\x7f"},
      // Other non-printable characters.
      {"\xc2\x80", "\\u0080"},              // C1 control
      {"\xc2\xa0", "\\u00a0"},              // no-break space
      {"\xc2\xad", "\\u00ad"},              // soft hyphen, Cf
      {"\xe2\x80\x8b", "\\u200b"},          // zero width space
      {"\xe2\x80\xa8", "\\u2028"},          // line separator
      {"\xee\x80\x80", "\\ue000"},          // private use
      {"\xef\xbf\xbf", "\\uffff"},          // noncharacter
      {"\xf0\xaa\x9b\xa0", "\\U0002a6e0"},  // unassigned, plane 2
      {"\xf3\xa0\x80\x81", "\\U000e0001"},  // language tag, Cf
      {"\xf4\x8f\xbf\xbf", "\\U0010ffff"},
  };
  // Alone, with a little plain text around it, and inside text longer than
  // the kernel's windows at every offset of one.
  for (const Case& c : cases) {
    ExpectAtEveryOffset(c);
    EXPECT_EQ(FormatLiteral(std::string_view(c.in)), "\"" + c.literal + "\"")
        << "input: " << ::testing::PrintToString(c.in);
    const std::string padded = "0123456789abcdef" + c.in + "0123456789abcdef";
    EXPECT_EQ(FormatLiteral(std::string_view(padded)),
              "\"0123456789abcdef" + c.literal + "0123456789abcdef\"")
        << "input: " << ::testing::PrintToString(padded);
    // In a list, where an element that needs no escaping is not rewritten.
    const std::vector<std::string_view> list = {c.in, padded};
    EXPECT_EQ(
        FormatLiteral(args::Tail(list)),
        "[]string{\"" + c.literal + "\", \"0123456789abcdef" + c.literal + "0123456789abcdef\"}")
        << "input: " << ::testing::PrintToString(c.in);
  }
  // A text with no bytes at all, not even a place.
  EXPECT_EQ(FormatLiteral(std::string_view()), "\"\"");
}

// Every single byte alone: printable ASCII as is (but " and \), the named
// escapes, and \xNN for the rest, since no byte >= 0x80 is a whole character.
TEST(FormatLiteral, EverySingleByte) {
  for (int b = 0; b < 256; ++b) {
    const std::string in(1, static_cast<char>(b));
    std::string expected;
    switch (b) {
      case '"':
        expected = "\\\"";
        break;
      case '\\':
        expected = "\\\\";
        break;
      case '\a':
        expected = "\\a";
        break;
      case '\b':
        expected = "\\b";
        break;
      case '\f':
        expected = "\\f";
        break;
      case '\n':
        expected = "\\n";
        break;
      case '\r':
        expected = "\\r";
        break;
      case '\t':
        expected = "\\t";
        break;
      case '\v':
        expected = "\\v";
        break;
      default:
        if (b >= 0x20 && b < 0x7f) {
          expected = in;
        } else {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02x", b);
          expected = hex;
        }
    }
    EXPECT_EQ(FormatLiteral(std::string_view(in)), "\"" + expected + "\"") << "byte " << b;
  }
}

// Every code point, encoded alone and between plain bytes: copied if
// printable, else its one escape.
TEST(FormatLiteral, EveryCodePoint) {
  int failures = 0;
  for (char32_t c = 0; c <= 0x10ffff && failures < 10; ++c) {
    if (c >= 0xd800 && c <= 0xdfff) continue;  // surrogates have no encoding
    std::string in;
    utf8::Append(&in, c);
    std::string expected;
    if (c == '"' || c == '\\') {
      expected = "\\" + in;
    } else if (c >= 0x07 && c <= 0x0d) {
      expected = std::string("\\") + "abtnvfr"[c - 0x07];
    } else if (unicode::IsPrintable(c)) {
      expected = in;
    } else {
      char escape[16];
      std::snprintf(escape, sizeof escape,
                    c < 0x20 || c == 0x7f ? "\\x%02x"
                    : c < 0x10000         ? "\\u%04x"
                                          : "\\U%08x",
                    static_cast<unsigned>(c));
      expected = escape;
    }
    for (const std::string& pad : {std::string(), std::string("abcdefgh")}) {
      const std::string padded = pad + in + pad;
      const std::string literal = FormatLiteral(std::string_view(padded));
      if (literal != "\"" + pad + expected + pad + "\"") {
        ADD_FAILURE() << std::hex << "U+" << static_cast<unsigned>(c) << ": " << literal;
        ++failures;
      }
    }
  }
}

// A special byte or character wherever it sits in a text longer than a
// window, alone and as a list element (which is scanned apart).
TEST(FormatLiteral, SpecialByteAtEveryOffset) {
  constexpr std::size_t kLength = 200;
  for (const char* special : {"\"", "\\", "\n", "\x7f", "\xff", "\xc3\xa9", "\xc2\xa0"}) {
    std::string escaped = FormatLiteral(std::string_view(special));
    escaped = escaped.substr(1, escaped.size() - 2);
    for (std::size_t at = 0; at <= kLength; ++at) {
      std::string in(kLength, 'a');
      in.insert(at, special);
      std::string expected = "\"";
      expected.append(at, 'a').append(escaped).append(kLength - at, 'a').append("\"");
      EXPECT_EQ(FormatLiteral(std::string_view(in)), expected) << "offset " << at;
      const std::vector<std::string_view> list = {in};
      EXPECT_EQ(FormatLiteral(args::Tail(list)), "[]string{" + expected + "}") << "offset " << at;
    }
  }
}

TEST(Lists, BothForms) {
  const std::vector<std::string_view> empty;
  EXPECT_EQ(FormatPlain(args::Tail(empty)), "[]");
  EXPECT_EQ(FormatLiteral(args::Tail(empty)), "[]string{}");

  const std::vector<std::string_view> list = {"a b", ""};
  EXPECT_EQ(FormatPlain(args::Tail(list)), "[a b ]");
  EXPECT_EQ(FormatLiteral(args::Tail(list)), "[]string{\"a b\", \"\"}");

  const std::vector<std::string_view> raw = {"\xff", "x\ny"};
  EXPECT_EQ(FormatPlain(args::Tail(raw)), "[\xff x\ny]");
  EXPECT_EQ(FormatLiteral(args::Tail(raw)), "[]string{\"\\xff\", \"x\\ny\"}");
}

// A list's escaped elements are written one after another, into room the
// line owns and into the string, each at its longest form (every byte
// four) and of every length over two windows: each is its own literal
// form, and none reaches past the room (the sanitizers' build checks).
TEST(Lists, EscapedElementsOneAfterAnother) {
  std::vector<std::string> elements;
  for (std::size_t length = 0; length < 140; ++length) {
    elements.push_back(std::string(length, '\x01') + (length % 3 == 0 ? "ok" : ""));
  }
  const std::vector<std::string_view> list(elements.begin(), elements.end());
  std::string expected = "[]string{";
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (i > 0) expected += ", ";
    expected += FormatLiteral(std::string_view(elements[i]));
  }
  expected += "}";
  EXPECT_EQ(FormatLiteral(args::Tail(list)), expected);
  const render::LiteralLine line("args: ", args::Tail(list));
  std::string printed;
  for (std::string_view piece : line.pieces()) printed += piece;
  EXPECT_EQ(printed, "args: " + expected + "\n");
}

// AppendLiteral escapes in place at the end of its string, in room for
// the longest form that it then cuts back: what the string held stays,
// and the string ends where the literal does, whether the room fit in
// what the string had or made it grow.
TEST(AppendLiteral, WritesAfterWhatTheStringHolds) {
  const std::string long_escaped = std::string(3000, '\x01') + "\xc3\xa9";
  const std::string_view texts[] = {"", "plain", "tab\tend", long_escaped};
  for (const std::string_view text : texts) {
    std::string reference;
    render::escape::AppendReference(&reference, text);
    for (const std::size_t held : {0, 1, 100}) {
      std::string out(held, 'x');
      render::AppendLiteral(&out, text);
      EXPECT_EQ(out, std::string(held, 'x') + "\"" + reference + "\"")
          << "input: " << ::testing::PrintToString(text) << ", after " << held << " bytes";

      const std::vector<std::string_view> list = {text, text};
      out.assign(held, 'x');
      render::AppendLiteral(&out, args::Tail(list));
      EXPECT_EQ(out,
                std::string(held, 'x') + "[]string{\"" + reference + "\", \"" + reference + "\"}");
    }
  }
}

// A text is escaped into its string a piece at a time, and escapes as it
// does whole: with every kind of character the rules decide, and of those
// they refuse, across the end of the first piece at every offset; with
// pieces that end inside four-byte characters again and again; and with
// verbatim prefixes that end around a piece's end or go past it.
TEST(AppendLiteral, PiecesCutNoCharacter) {
  using render::escape::kPiece;
  const std::string_view across[] = {
      "\xc3\xa9",     "\xe4\xb8\xad",         "\xf0\x9f\x98\x80",         "\xe4\xb8",
      "\xf0\x9f\x98", "\x80\x80\x80\x80\x80", "\xf0\x9f\x98\x80\x80\x80", "\xed\xa0\x80",
      "\xe0\x80\xaf", "\xf4\x90\x80\x80"};
  std::vector<std::string> texts;
  for (const std::string_view chars : across) {
    for (std::size_t at = kPiece - 6; at <= kPiece + 1; ++at) {
      // The control first, so that no verbatim prefix moves the pieces.
      texts.push_back("\x01" + std::string(at - 1, 'a') + std::string(chars) + "bb\x01");
    }
  }
  std::string emoji = "\x01";
  while (emoji.size() < 3 * kPiece) emoji += "\xf0\x9f\x98\x80";
  texts.push_back(emoji);
  for (std::size_t verbatim = kPiece - 9; verbatim <= kPiece + 1; ++verbatim) {
    texts.push_back(std::string(verbatim, 'a') + "\x01\xe4\xb8\xad\x01");
    texts.push_back(std::string(verbatim - 8, 'a') + "\xf0\x9f\x98\x80\xf0\x9f\x98\x80\x01");
  }
  texts.push_back(std::string(2 * kPiece + 3, 'a') + "\t" + std::string(kPiece, 'b'));
  // A verbatim prefix that ends at stray continuation bytes past where the
  // piece must end, before them.
  texts.push_back(std::string(kPiece - 2, 'a') + std::string(4, '\x80') + "b\x01");
  for (const std::string& text : texts) {
    std::string reference;
    render::escape::AppendReference(&reference, text);
    const std::string where = "at " + std::to_string(text.find_first_not_of("a", 1)) + ": " +
                              ::testing::PrintToString(text.substr(text.find_first_not_of("a", 1)));
    EXPECT_EQ(FormatLiteral(std::string_view(text)), "\"" + reference + "\"") << where;
    // Each kernel asked at the pieces' starts.
    for (const render::kernels::Implementation& implementation :
         render::kernels::Implementations()) {
      if (!implementation.supported()) continue;
      std::string escaped;
      render::escape::Append(&escaped, text, implementation);
      EXPECT_EQ(escaped, reference) << implementation.name << ", " << where;
    }
  }
}

TEST(Plain, StringIsUnchanged) {
  EXPECT_EQ(FormatPlain(std::string_view("a\n\"\xff")), "a\n\"\xff");
}

struct Inner {
  std::string text;
  bool on;
  static std::string TypeName() { return "test.Inner"; }
  auto Fields() const { return std::tuple{render::Field{"text", text}, render::Field{"on", on}}; }
};

struct Outer {
  Inner first;
  Inner second;
  static std::string TypeName() { return "test.Outer"; }
  auto Fields() const {
    return std::tuple{render::Field{"first", first}, render::Field{"second", second}};
  }
};

TEST(Records, WrittenInFullWithTypeAndFieldNames) {
  EXPECT_EQ(FormatLiteral(true), "true");
  EXPECT_EQ(FormatLiteral(false), "false");
  EXPECT_EQ(FormatLiteral(Inner{"a\"b", true}), "test.Inner{text:\"a\\\"b\", on:true}");
  EXPECT_EQ(FormatLiteral(Outer{{"x", false}, {"", true}}),
            "test.Outer{first:test.Inner{text:\"x\", on:false}, "
            "second:test.Inner{text:\"\", on:true}}");
}

}  // namespace
