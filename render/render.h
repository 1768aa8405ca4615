#ifndef KEZ_RENDER_RENDER_H_
#define KEZ_RENDER_RENDER_H_

#include <concepts>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "args/args.h"

// The two textual forms in which kez writes values. The plain form is the
// value's text as it stands; the literal form is a typed literal: strings
// quoted and escaped, lists and records with their type names.

namespace render {

// One field of a record, as the literal form lists it: `name:value`.
template <class T>
struct Field {
  std::string_view name;
  const T& value;
};
template <class T>
Field(std::string_view, const T&) -> Field<T>;

// A record describes itself to the renderer: its type name ("module.Name")
// and a tuple of its Fields in declaration order.
template <class R>
concept Record = requires(const R& record) {
  { R::TypeName() } -> std::convertible_to<std::string>;
  record.Fields();
};

// Views whose concatenation is a form of a long value, to be written with
// gathering writes without copying the value's bytes.
using Pieces = std::vector<std::string_view>;

// Plain form of a string: its bytes, unchanged.
void AppendPlain(std::string* out, std::string_view text);

// The plain form of a list, "[", the elements joined by single spaces, "]"
// ("[]" for none), as pieces that view the elements in place.
void AppendPlainPieces(Pieces* pieces, args::Tail list);

// Literal form of a string: a double quote, the contents decoded as UTF-8
// with every byte accounted for, a double quote. Printable characters are
// copied; `"` and `\` are backslashed; \a \b \f \n \r \t \v are named;
// other C0 controls, DEL and each byte that does not begin a valid UTF-8
// sequence become \xNN; other characters \uNNNN or \UNNNNNNNN (lower-case
// hex). "tab\t" -> "\"tab\\t\"", "\xff" -> "\"\\xff\"".
void AppendLiteral(std::string* out, std::string_view text);

// Literal form of a truth value: "true" or "false". (A template, so that a
// string literal never converts to bool here.)
template <std::same_as<bool> B>
void AppendLiteral(std::string* out, B value) {
  out->append(value ? "true" : "false");
}

// Literal form of a list: "[]string{" elements joined by ", " "}".
void AppendLiteral(std::string* out, args::Tail list);

// A line that prints `list` in the literal form after `prefix`, such as
// "args: %#v\n", and ends it with "\n", as pieces for gathering writes:
// elements that need no escaping are viewed in place, the others escaped
// into storage the line owns. Each element is scanned once. The pieces
// view the line, which therefore stays where it was built.
class LiteralLine {
 public:
  LiteralLine(std::string_view prefix, args::Tail list);
  LiteralLine(const LiteralLine&) = delete;
  LiteralLine& operator=(const LiteralLine&) = delete;

  std::span<const std::string_view> pieces() const { return pieces_; }

 private:
  std::unique_ptr<char[]> escaped_;  // the escaped elements, one after another
  Pieces pieces_;
};

// Literal form of a record: its type name, "{", each field as name:value
// joined by ", ", "}". Nested records are written in full.
template <Record R>
void AppendLiteral(std::string* out, const R& record) {
  out->append(R::TypeName());
  out->push_back('{');
  std::apply(
      [out](const auto&... fields) {
        bool first = true;
        auto append_field = [&](const auto& field) {
          if (!first) out->append(", ");
          first = false;
          out->append(field.name);
          out->push_back(':');
          AppendLiteral(out, field.value);
        };
        (append_field(fields), ...);
      },
      record.Fields());
  out->push_back('}');
}

}  // namespace render

#endif  // KEZ_RENDER_RENDER_H_
