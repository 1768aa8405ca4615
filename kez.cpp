#include "kez.h"

#include <array>
#include <vector>

#include "next/last.h"
#include "next/next.h"
#include "output/output.h"
#include "render/render.h"
#include "sort/sort.h"
#include "tag/tag.h"

namespace kez {
namespace {

// The subcommand table, in the order of the usage line.
constexpr std::array kCommands = {
    Command{kTag, tag::Tag},
    Command{kNext, next::Next},
    Command{kLast, [](args::Tail) { next::Last(); }},  // takes no arguments
    Command{kSort, sort::Sort},
};

// Fills "kez [%s | %s | %s | %s]" with the subcommands, in the table's order.
std::string UsageLine() {
  std::string line = "kez [";
  std::string_view separator;
  for (const Command& command : kCommands) {
    line.append(separator);
    render::AppendPlain(&line, command.word);
    separator = " | ";
  }
  line.push_back(']');
  return line;
}

int Usage() {
  output::PrintParts(std::array<std::string_view, 2>{help, "\n"});
  return 1;
}

}  // namespace

const std::string help = UsageLine();

const Command* FindCommand(std::string_view word) {
  for (const Command& command : kCommands) {
    if (command.word == word) return &command;
  }
  return nullptr;
}

int Dispatch(int argc, const char* const* argv) {
  if (argc < 2) return Usage();
  const Subcommand cmd = argv[1];
  const Command* command = FindCommand(cmd);
  if (command == nullptr) return Usage();

  // Views of the words as the system delivered them; nothing is copied.
  const std::vector<std::string_view> args(argv + 2, argv + argc);
  command->run(args);
  return output::Failed() ? 1 : 0;
}

}  // namespace kez
