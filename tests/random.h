#ifndef KEZ_TESTS_RANDOM_H_
#define KEZ_TESTS_RANDOM_H_

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace random_text {

// A small generator of pseudo-random numbers, the same on every CPU and
// from run to run (a 64-bit linear congruence, its high bits).
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint32_t Next() {
    state_ = state_ * 6364136223846793005u + 1442695040888963407u;
    return static_cast<std::uint32_t>(state_ >> 33);
  }
  // Shuffles `items` (Fisher and Yates).
  template <class T>
  void Shuffle(std::vector<T>* items) {
    for (std::size_t i = items->size(); i > 1; --i) {
      std::swap((*items)[i - 1], (*items)[Next() % i]);
    }
  }

 private:
  std::uint64_t state_;
};

}  // namespace random_text

#endif  // KEZ_TESTS_RANDOM_H_
