// Throughput of the literal string form against memcpy of the same bytes, in
// one binary, so each figure reads as a fraction of memcpy: the form kez
// uses (the kernel this CPU gets) and each implementation this CPU runs.
//
// usage: render_bench [benchmark options]
//        render_bench --inputs DIR   writes each input to DIR/NAME, for peers

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "render/escape.h"
#include "render/render.h"
#include "render/verbatim.h"

namespace {

constexpr std::size_t kSize = 1 << 20;

// `unit` repeated to 1 MiB, cut at a character boundary and padded with
// spaces.
std::string Repeat(std::string_view unit) {
  std::string text;
  while (text.size() + unit.size() <= kSize) text.append(unit);
  text.resize(kSize, ' ');
  return text;
}

struct Input {
  const char* name;
  std::string text;
};

// 25 % of the bytes are controls or bytes that begin no UTF-8 sequence,
// the rest ASCII letters and spaces, in a fixed pseudo-random order.
std::string ControlsAndInvalid() {
  std::string text(kSize, ' ');
  std::uint32_t state = 12345;
  for (char& c : text) {
    state = state * 1103515245 + 12345;
    const std::uint32_t r = state >> 8;
    if (r % 4 == 0) {
      c = static_cast<char>(r % 8 == 0 ? (r >> 4) % 0x20 : 0x80 + (r >> 4) % 0x40);
    } else {
      c = "abcdefghijklmnopqrstuvwxyz ETAOIN"[(r >> 4) % 33];
    }
  }
  return text;
}

const std::vector<Input>& Inputs() {
  static const std::vector<Input> inputs = {
      {"ascii", Repeat("It was late in the afternoon when the surveyors reached the ridge. The "
                       "valley below was wider than the old maps had shown, and the river ran "
                       "along its western edge in three long bends. Nobody spoke for a while; "
                       "then the youngest of them said \"we will need another week\", and the "
                       "others laughed, because they had known that since the morning. They "
                       "set up camp by the cairn, counted the stores, and slept early. ")},
      {"ascii_quoted", Repeat("The quick brown fox jumps over the lazy dog, \"twice\" (or more); "
                              "then it rests for 3 minutes at 12:45. ")},
      {"cjk", Repeat("日本語の文章は、漢字と仮名でできています。中文的句子也很常见，"
                     "例如 2026 年的报告。한국어 문장도 섞여 있습니다 (Hangul). ")},
      {"emoji", Repeat("😀😃😄😁😆🎉🎊🎈🚀🛸🌍🌙⭐🍕🍔🍟🎸🎹🥁🏆 "
                       "🐶🐱🐭🐹🐰🦊🐻🐼🐨🐯🦁🐮🐷🐸🐵🙈🙉🙊💯🔥 ")},
      {"cyrillic_greek", Repeat("Съешь же ещё этих мягких французских булок, да выпей чаю. "
                                "Ξεσκεπάζω την ψυχοφθόρα βδελυγμία. Широкая электрификация "
                                "южных губерний даст мощный толчок подъёму сельского хозяйства. "
                                "Γαζέες καὶ μυρτιὲς δὲν θὰ βρῶ πιὰ στὸ χρυσαφὶ ξέφωτο. ")},
      {"controls", ControlsAndInvalid()},
  };
  return inputs;
}

void Memcpy(benchmark::State& state) {
  const std::string& text = Inputs()[0].text;
  std::string out(text.size(), '\0');
  for (auto _ : state) {
    std::memcpy(out.data(), text.data(), text.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

// The literal form as kez writes it, into a string whose memory is reused,
// as memcpy's is.
void Literal(benchmark::State& state, const std::string* text) {
  std::string out;
  for (auto _ : state) {
    out.clear();
    render::AppendLiteral(&out, std::string_view(*text));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text->size()));
}

void Forced(benchmark::State& state, const std::string* text,
            const render::verbatim::Implementation* implementation) {
  std::string out;
  for (auto _ : state) {
    out.clear();
    render::escape::Append(&out, *text, *implementation);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text->size()));
}

int WriteInputs(const char* dir) {
  for (const Input& input : Inputs()) {
    const std::string path = std::string(dir) + "/" + input.name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(input.text.data(), 1, input.text.size(), file) !=
                               input.text.size() || std::fclose(file) != 0) {
      std::perror(path.c_str());
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--inputs") == 0) return WriteInputs(argv[2]);
  benchmark::RegisterBenchmark("memcpy", Memcpy);
  for (const Input& input : Inputs()) {
    benchmark::RegisterBenchmark((std::string("literal/") + input.name).c_str(), Literal,
                                 &input.text);
  }
  for (const auto& implementation : render::verbatim::Implementations()) {
    if (!implementation.supported()) continue;
    for (const Input& input : Inputs()) {
      benchmark::RegisterBenchmark(
          (std::string(implementation.name) + "/" + input.name).c_str(), Forced, &input.text,
          &implementation);
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
