// Throughput of the literal string form against memcpy of the same bytes, in
// one binary, so each figure reads as a fraction of memcpy: the form kez
// uses (the kernel this CPU gets) and each implementation this CPU runs.
//
// usage: render_bench [benchmark options]
//        render_bench --inputs DIR   writes each input to DIR/NAME, for peers
//        render_bench --blocks DIR [--dense]
//                                    writes every block of Unicode to DIR
//                                    (see WriteBlocks) and prints the names
//        render_bench --spread DIR   writes text without locality to DIR
//                                    (see WriteSpread) and prints the names
//        render_bench --time [--dense] [--kernel NAME] FILE...
//                                    times the literal form of each file
//                                    beside memcpy and the least code, by
//                                    the kernel this CPU gets or NAME
//        render_bench --widths FILE...   (x86-64) times how far each file is
//                                    verbatim by the sse4 and avx2 kernels
//                                    and by the bound of bench/shape.h on
//                                    16 and 32 bytes (see TimeWidths)

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#if defined(KEZ_BENCH_WIDTHS)
#include "bench/shape.h"
#endif
#include "render/escape.h"
#include "render/kernels/kernels.h"
#include "render/render.h"
#include "tests/random.h"
#include "tests/utf8.h"
#include "unicode/printable.h"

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

// Text with an escaped byte every `period` bytes: ASCII letters, then one
// of the C0 controls (0x01..0x1f in turn) or one of the bytes that begin
// no sequence (0x80..0xbf and 0xf8..0xff in turn).
std::string Every(std::size_t period, bool invalid) {
  std::string text(kSize, ' ');
  for (std::size_t i = 0; i < kSize; ++i) {
    const std::size_t k = i / period;
    if (i % period != period - 1) {
      text[i] = static_cast<char>('a' + (i * 7 + k) % 26);
    } else if (invalid) {
      text[i] = static_cast<char>(k % 72 < 64 ? 0x80 + k % 64 : 0xf8 + k % 8);
    } else {
      text[i] = static_cast<char>(1 + k % 31);
    }
  }
  return text;
}

// Emoji sequences joined by U+200D (ZERO WIDTH JOINER, escaped) and marked
// by U+FE0F (a variation selector, copied): families, professions, flags
// of both kinds and a subdivision flag of tag characters (escaped).
std::string Sequences() {
  return Repeat(
      "👨‍👩‍👧‍👦 👩‍💻 🧑‍🚀 👨‍⚕️ 🏳️‍🌈 🏴‍☠️ 🇯🇵 🇫🇷 👩‍❤️‍👨 🧑🏽‍🌾 "
      "🏴󠁧󠁢󠁳󠁣󠁴󠁿 👁️‍🗨️ 🐻‍❄️ 🧑‍🤝‍🧑 👨‍👨‍👦 ");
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
      {"amharic", Repeat("የሰው ልጅ ሁሉ ሲወለድ ነጻና በክብርና በመብትም እኩልነት ያለው ነው። የተፈጥሮ "
                         "ማስተዋልና ሕሊና ስላለው አንዱ ሌላውን በወንድማማችነት መንፈስ መመልከት ይገባዋል። ")},
      {"controls", ControlsAndInvalid()},
      {"zwj", Sequences()},
      {"control_every_8", Every(8, false)},
      {"invalid_every_16", Every(16, true)},
  };
  return inputs;
}

// A copy of a text placed half a page from where its bytes are copied to.
// glibc's memcpy runs at a tenth of its speed on some CPUs (an AMD EPYC's
// here) where the destination is 1 to 32 bytes past the source, modulo a
// page, as in a fresh text and a fresh output both mapped whole: the
// harness would time that rather than the literal form.
class Placed {
 public:
  Placed(std::string_view text, const char* to) : storage_(text.size() + kPage, '\0') {
    const auto distance = static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(to) -
                                                   reinterpret_cast<std::uintptr_t>(storage_.data()));
    const std::size_t offset = (distance + kPage / 2) % kPage;
    std::memcpy(storage_.data() + offset, text.data(), text.size());
    text_ = std::string_view(storage_.data() + offset, text.size());
  }
  std::string_view text() const { return text_; }

 private:
  static constexpr std::size_t kPage = 4096;
  std::string storage_;
  std::string_view text_;
};

// Room for the literal form of `text` at its longest, quotes and all, whose
// bytes stay where they are from call to call.
std::string RoomFor(std::string_view text) {
  return std::string(render::kernels::EscapedRoom(text.size()) + 2, '\0');
}

// The literal form as kez writes it, at `out`: its verbatim prefix found
// by `kernel` (by default the one this CPU runs), then its contents
// written in place, between quotes. Returns its end.
char* WriteLiteral(char* out, std::string_view text,
                   const render::kernels::Implementation& kernel = render::kernels::Chosen()) {
  *out++ = '"';
  out = render::escape::Write(out, text, render::escape::VerbatimPrefix(text, kernel), kernel);
  *out++ = '"';
  return out;
}

void Memcpy(benchmark::State& state) {
  std::string out(Inputs()[0].text.size(), '\0');
  const Placed placed(Inputs()[0].text, out.data());
  const std::string_view text = placed.text();
  for (auto _ : state) {
    std::memcpy(out.data(), text.data(), text.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

// The literal form as kez writes it, into room that is reused, as
// memcpy's is.
void Literal(benchmark::State& state, const std::string* input) {
  std::string room = RoomFor(*input);
  const Placed placed(*input, room.data() + 1);  // after the quote
  const std::string_view text = placed.text();
  for (auto _ : state) {
    benchmark::DoNotOptimize(WriteLiteral(room.data(), text));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void Forced(benchmark::State& state, const std::string* input,
            const render::kernels::Implementation* implementation) {
  std::string room = RoomFor(*input);
  const Placed placed(*input, room.data());
  const std::string_view text = placed.text();
  for (auto _ : state) {
    const std::size_t verbatim = render::escape::VerbatimPrefix(text, *implementation);
    benchmark::DoNotOptimize(render::escape::Write(room.data(), text, verbatim, *implementation));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

int WriteInput(const char* dir, const Input& input) {
  const std::string path = std::string(dir) + "/" + input.name;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(input.text.data(), 1, input.text.size(), file) !=
                             input.text.size() || std::fclose(file) != 0) {
    std::perror(path.c_str());
    return 1;
  }
  return 0;
}

int WriteInputs(const char* dir) {
  for (const Input& input : Inputs()) {
    if (WriteInput(dir, input) != 0) return 1;
  }
  return 0;
}

// Seconds a call of `run` takes: the least of five tries, each over as
// many calls as fill about a millisecond.
template <class Run>
double SecondsPerCall(Run run) {
  int calls = 1;
  for (auto start = std::chrono::steady_clock::now();
       std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1); ++calls) {
    run();
  }
  double best = 1e30;
  for (int attempt = 0; attempt < 5; ++attempt) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) run();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count() / calls);
  }
  return best;
}

// The least code that does the literal form's job on valid UTF-8 with no
// escapes: each character decoded and looked up in the flat bitmap, one
// at a time, and the text copied after its quote when all are printable.
char* Least(char* out, std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  bool verbatim = true;
  while (p < end) {
    const unsigned lead = *p;
    const int length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
    char32_t c = length == 1 ? lead : lead & (0x7f >> length);
    for (int k = 1; k < length; ++k) c = c << 6 | (p[k] & 0x3f);
    verbatim &= c < unicode::data::kTableLimit ? (unicode::kFlat.word[c >> 6] >> (c & 63)) & 1
                                               : unicode::IsPrintable(c);
    p += length;
  }
  *out++ = '"';
  if (verbatim) {
    std::memcpy(out, text.data(), text.size());
    out += text.size();
  }
  *out++ = '"';
  return out;
}

// Where escapes are dense, a tab follows every kDenseEvery characters of
// a block.
constexpr int kDenseEvery = 3;

using random_text::Random;

constexpr std::size_t kFileSize = 256 << 10;

// The printable code points from `first` to `last`, both included.
std::vector<char32_t> PrintableBetween(char32_t first, char32_t last) {
  std::vector<char32_t> printable;
  for (char32_t c = first; c <= last; ++c) {
    if (unicode::IsPrintable(c)) printable.push_back(c);
  }
  return printable;
}

// Every block of 128 code points with at least 48 printable ones: those,
// in an order shuffled anew for each repetition (dense, with a tab after
// every kDenseEvery), repeated to 256 KiB, each written to DIR/XXXXXX (its
// first code point in hex), whose name is printed, a block a line.
int WriteBlocks(const char* dir, bool dense) {
  Random random(1);
  for (char32_t first = 0; first < 0x110000; first += 128) {
    std::vector<char32_t> printable = PrintableBetween(first, first + 127);
    if (printable.size() < 48) continue;
    std::string text;
    for (bool full = false; !full;) {
      random.Shuffle(&printable);
      for (std::size_t i = 0; i < printable.size() && !full; ++i) {
        std::string unit;
        utf8::Append(&unit, printable[i]);
        if (dense && (i + 1) % kDenseEvery == 0) unit += '\t';
        full = text.size() + unit.size() > kFileSize;
        if (!full) text += unit;
      }
    }
    char name[16];
    std::snprintf(name, sizeof name, "%06x", static_cast<unsigned>(first));
    if (WriteInput(dir, {name, text}) != 0) return 1;
    std::printf("%s\n", name);
  }
  return 0;
}

// 256 KiB of characters drawn at random from `printable`.
std::string Drawn(const std::vector<char32_t>& printable, Random* random) {
  std::string text;
  for (;;) {
    std::string unit;
    utf8::Append(&unit, printable[random->Next() % printable.size()]);
    if (text.size() + unit.size() > kFileSize) return text;
    text += unit;
  }
}

// Text without locality, each 256 KiB of printable characters drawn at
// random from a range, so that the characters of a window lie on many
// pages: every row of 4096 code points with at least 48 printable ones
// (named row-XXXXXX, its first code point), all of the BMP above ASCII
// ("bmp"), all of plane 1 ("plane1"), all of Unicode ("all"), the emoji
// blocks U+1F300..1FAFF ("emoji"), and mathematical alphanumerics and
// operators ("math"). Each is written to DIR/NAME, whose name is printed.
int WriteSpread(const char* dir) {
  Random random(2);
  const auto write = [&](const std::string& name, const std::vector<char32_t>& printable) {
    if (WriteInput(dir, {name.c_str(), Drawn(printable, &random)}) != 0) return false;
    std::printf("%s\n", name.c_str());
    return true;
  };
  struct Range {
    const char* name;
    std::vector<std::pair<char32_t, char32_t>> spans;
  } const ranges[] = {
      {"bmp", {{0x80, 0xffff}}},
      {"plane1", {{0x10000, 0x1ffff}}},
      {"all", {{0x80, 0x10ffff}}},
      {"emoji", {{0x1f300, 0x1faff}}},
      {"math", {{0x1d400, 0x1d7ff}, {0x2200, 0x22ff}, {0x2a00, 0x2aff}, {0x27c0, 0x27ef}}},
  };
  for (const Range& range : ranges) {
    std::vector<char32_t> printable;
    for (const auto& [first, last] : range.spans) {
      const std::vector<char32_t> span = PrintableBetween(first, last);
      printable.insert(printable.end(), span.begin(), span.end());
    }
    if (!write(range.name, printable)) return 1;
  }
  for (char32_t first = 0; first < 0x110000; first += 4096) {
    const std::vector<char32_t> printable = PrintableBetween(first, first + 4095);
    if (printable.size() < 48) continue;
    char name[16];
    std::snprintf(name, sizeof name, "row-%06x", static_cast<unsigned>(first));
    if (!write(name, printable)) return 1;
  }
  return 0;
}

// Reads the file at `path` whole into *text, or says why not.
bool ReadFile(const char* path, std::string* text) {
  std::FILE* file = std::fopen(path, "rb");
  char chunk[1 << 16];
  for (std::size_t n; file != nullptr && (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
    text->append(chunk, n);
  }
  if (file == nullptr || std::ferror(file) || std::fclose(file) != 0) {
    std::perror(path);
    return false;
  }
  return true;
}

const char* BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

// The implementation named `name`, where this CPU runs it.
const render::kernels::Implementation* Supported(std::string_view name) {
  for (const auto& implementation : render::kernels::Implementations()) {
    if (implementation.name == name && implementation.supported()) return &implementation;
  }
  std::fprintf(stderr, "render_bench: no kernel %.*s on this CPU\n", static_cast<int>(name.size()),
               name.data());
  return nullptr;
}

// Times the literal form of each file's text side by side with memcpy of
// the same bytes and the least code that does the job (Least, or where
// escapes are dense the scalar implementation), and prints, a file a line,
// its name and the three throughputs, in bytes a second.
int TimeFiles(char** files, int count, bool dense, const render::kernels::Implementation& kernel) {
  for (int k = 0; k < count; ++k) {
    std::string input;
    if (!ReadFile(files[k], &input)) return 1;
    std::string out = RoomFor(input), copy(input.size(), '\0');
    const Placed placed(input, out.data() + 1), copied(input, copy.data());
    const std::string_view text = placed.text();
    const double kez = SecondsPerCall([&] {
      benchmark::DoNotOptimize(WriteLiteral(out.data(), text, kernel));
      benchmark::ClobberMemory();
    });
    const double memcpy = SecondsPerCall([&] {
      std::memcpy(copy.data(), copied.text().data(), text.size());
      benchmark::DoNotOptimize(copy.data());
      benchmark::ClobberMemory();
    });
    // Least only checks text that needs no escape; where escapes are
    // dense, the least code is the rules a character at a time.
    const render::kernels::Implementation& scalar = render::kernels::Implementations().back();
    const double least = SecondsPerCall([&] {
      benchmark::DoNotOptimize(dense ? render::escape::Write(out.data(), text, 0, scalar)
                                     : Least(out.data(), text));
      benchmark::ClobberMemory();
    });
    const auto bytes = static_cast<double>(text.size());
    std::printf("%s %.6g %.6g %.6g\n", BaseName(files[k]), bytes / kez, bytes / memcpy,
                bytes / least);
    std::fflush(stdout);
  }
  return 0;
}

#if defined(KEZ_BENCH_WIDTHS)
// Times, for each file, the sse4 and avx2 kernels' question (how far the
// text is verbatim) and the bound of bench/shape.h on 16 and 32 bytes, in
// three rounds in turn, and prints, a file a line, its name, the four best
// throughputs in bytes a second, in that order, how far the text is
// verbatim and its length.
int TimeWidths(char** files, int count) {
  const render::kernels::Implementation* sse4 = Supported("sse4");
  const render::kernels::Implementation* avx2 = Supported("avx2");
  if (sse4 == nullptr || avx2 == nullptr) return 2;
  for (int k = 0; k < count; ++k) {
    std::string input = "   ";  // the bytes before the text that the bound reads
    if (!ReadFile(files[k], &input)) return 1;
    const auto* p = reinterpret_cast<const unsigned char*>(input.data()) + 3;
    const std::size_t n = input.size() - 3;
    if (sse4->kernel(p, n) != avx2->kernel(p, n) ||
        bench::ShapeEnd16(p, n) != bench::ShapeEnd32(p, n)) {
      std::fprintf(stderr, "render_bench: the widths disagree on %s\n", files[k]);
      return 1;
    }
    const auto seconds = [](auto find) {
      return SecondsPerCall([&] { benchmark::DoNotOptimize(find()); });
    };
    double best[4] = {1e30, 1e30, 1e30, 1e30};
    for (int round = 0; round < 3; ++round) {
      best[0] = std::min(best[0], seconds([&] { return sse4->kernel(p, n); }));
      best[1] = std::min(best[1], seconds([&] { return avx2->kernel(p, n); }));
      best[2] = std::min(best[2], seconds([&] { return bench::ShapeEnd16(p, n); }));
      best[3] = std::min(best[3], seconds([&] { return bench::ShapeEnd32(p, n); }));
    }
    const auto bytes = static_cast<double>(n);
    std::printf("%s %.6g %.6g %.6g %.6g %zu %zu\n", BaseName(files[k]), bytes / best[0],
                bytes / best[1], bytes / best[2], bytes / best[3], avx2->kernel(p, n), n);
    std::fflush(stdout);
  }
  return 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--inputs") == 0) return WriteInputs(argv[2]);
  if (argc >= 3 && std::strcmp(argv[1], "--blocks") == 0) {
    const bool dense = argc == 4 && std::strcmp(argv[3], "--dense") == 0;
    if (argc > 3 + dense) {
      std::fprintf(stderr, "render_bench: unknown option %s\n", argv[3]);
      return 2;
    }
    return WriteBlocks(argv[2], dense);
  }
  if (argc == 3 && std::strcmp(argv[1], "--spread") == 0) return WriteSpread(argv[2]);
  if (argc >= 3 && std::strcmp(argv[1], "--time") == 0) {
    int at = 2;
    const bool dense = std::strcmp(argv[at], "--dense") == 0;
    at += dense;
    const render::kernels::Implementation* kernel = &render::kernels::Chosen();
    if (at + 1 < argc && std::strcmp(argv[at], "--kernel") == 0) {
      kernel = Supported(argv[at + 1]);
      if (kernel == nullptr) return 2;
      at += 2;
    }
    return TimeFiles(argv + at, argc - at, dense, *kernel);
  }
#if defined(KEZ_BENCH_WIDTHS)
  if (argc >= 3 && std::strcmp(argv[1], "--widths") == 0) return TimeWidths(argv + 2, argc - 2);
#endif
  benchmark::RegisterBenchmark("memcpy", Memcpy);
  for (const Input& input : Inputs()) {
    benchmark::RegisterBenchmark((std::string("literal/") + input.name).c_str(), Literal,
                                 &input.text);
  }
  for (const auto& implementation : render::kernels::Implementations()) {
    if (!implementation.supported()) continue;
    for (const Input& input : Inputs()) {
      benchmark::RegisterBenchmark((std::string(implementation.name) + "/" + input.name).c_str(),
                                   Forced, &input.text, &implementation);
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
