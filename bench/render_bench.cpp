// Throughput of the literal string form against memcpy of the same bytes, in
// one binary, so each figure reads as a fraction of memcpy.

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "render/render.h"

namespace {

constexpr std::size_t kSize = 1 << 20;

std::string Repeat(std::string_view unit) {
  std::string text;
  while (text.size() + unit.size() <= kSize) text.append(unit);
  text.resize(kSize, ' ');
  return text;
}

// ASCII prose, one quoted phrase a paragraph.
const std::string& Ascii() {
  static const std::string text = Repeat(
      "It was late in the afternoon when the surveyors reached the ridge. The "
      "valley below was wider than the old maps had shown, and the river ran "
      "along its western edge in three long bends. Nobody spoke for a while; "
      "then the youngest of them said \"we will need another week\", and the "
      "others laughed, because they had known that since the morning. They "
      "set up camp by the cairn, counted the stores, and slept early. ");
  return text;
}

// ASCII with a quote every fifty bytes, each one escaped.
const std::string& AsciiQuoted() {
  static const std::string text = Repeat(
      "The quick brown fox jumps over the lazy dog, \"twice\" (or more); "
      "then it rests for 3 minutes at 12:45. ");
  return text;
}

// CJK ideographs, kana, hangul and emoji: three- and four-byte characters.
const std::string& CjkEmoji() {
  static const std::string text = Repeat(
      "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xa7\xe3\x81\x99"
      "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4\xf0\x9f\x98\x80\xf0\x9f\x8e\x89"
      "\xe4\xb8\xad\xe6\x96\x87\xf0\x9f\x9a\x80");
  return text;
}

// Control bytes, each of which is escaped.
const std::string& Controls() {
  static const std::string text = [] {
    std::string t(kSize, '\0');
    for (std::size_t i = 0; i < kSize; ++i) t[i] = static_cast<char>(i % 0x20);
    return t;
  }();
  return text;
}

void Literal(benchmark::State& state, const std::string& text) {
  std::string out;
  for (auto _ : state) {
    out.clear();
    render::AppendLiteral(&out, std::string_view(text));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_Memcpy(benchmark::State& state) {
  const std::string& text = Ascii();
  std::string out(text.size(), '\0');
  for (auto _ : state) {
    std::memcpy(out.data(), text.data(), text.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_LiteralAscii(benchmark::State& state) { Literal(state, Ascii()); }
void BM_LiteralAsciiQuoted(benchmark::State& state) { Literal(state, AsciiQuoted()); }
void BM_LiteralCjkEmoji(benchmark::State& state) { Literal(state, CjkEmoji()); }
void BM_LiteralControls(benchmark::State& state) { Literal(state, Controls()); }

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_LiteralAscii);
BENCHMARK(BM_LiteralAsciiQuoted);
BENCHMARK(BM_LiteralCjkEmoji);
BENCHMARK(BM_LiteralControls);

}  // namespace

BENCHMARK_MAIN();
