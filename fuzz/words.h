#ifndef KEZ_FUZZ_WORDS_H_
#define KEZ_FUZZ_WORDS_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// The fuzz input cut at NUL bytes, as a command line would arrive: "" gives
// no words, "a\0\0b" gives "a", "", "b".
inline std::vector<std::string_view> Words(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string_view> words;
  if (size == 0) return words;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (std::size_t start = 0;;) {
    const std::size_t nul = input.find('\0', start);
    words.push_back(input.substr(start, nul - start));
    if (nul == std::string_view::npos) break;
    start = nul + 1;
  }
  return words;
}

#endif  // KEZ_FUZZ_WORDS_H_
