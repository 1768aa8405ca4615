// The plain list form, and the dispatch on random command lines: no crash,
// and a word that is not a subcommand never reaches a handler, whose output
// would differ from the usage line alone.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/stdout_file.h"
#include "fuzz/words.h"
#include "kez.h"
#include "render/render.h"
#include "render/testing.h"

namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

std::string Joined(const std::vector<std::string_view>& words) {
  std::string text = "[";
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) text += ' ';
    text += words[i];
  }
  return text + "]";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static StdoutFile out;
  const std::vector<std::string_view> words = Words(data, size);
  Require(render::FormatPlain(args::Tail(words)) == Joined(words));

  // "kez" and the words, as the system would pass them.
  std::vector<std::string> storage = {"kez"};
  storage.insert(storage.end(), words.begin(), words.end());
  std::vector<const char*> argv;
  for (const std::string& word : storage) argv.push_back(word.c_str());
  argv.push_back(nullptr);

  // A word cut at a NUL by the system is the word up to it, as here.
  const std::string_view word = words.empty() ? std::string_view() : words[0];
  const bool known = word == "tag" || word == "next" || word == "last" || word == "sort";
  Require((kez::FindCommand(word) != nullptr) == known);
  if (words.empty() || !known) {
    out.Clear();
    Require(kez::Dispatch(static_cast<int>(storage.size()), argv.data()) == 1);
    Require(out.Read() == "kez [tag | next | last | sort]\n");
  } else if (word != "last") {  // last would start ls on every run
    out.Clear();
    Require(kez::Dispatch(static_cast<int>(storage.size()), argv.data()) == 0);
    const std::vector<std::string_view> tail(words.begin() + 1, words.end());
    const std::string printed = out.Read();
    if (word == "next") Require(printed == "next\n" + Joined(tail) + "\n");
    if (word == "sort")
      Require(printed == "args: " + render::FormatLiteral(args::Tail(tail)) + "\n");
    if (word == "tag")
      Require(printed.starts_with("args: ") &&
              printed.find("\nopts: tag.options{") != std::string::npos);
  }
  return 0;
}
