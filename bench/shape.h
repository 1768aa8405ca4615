#ifndef KEZ_BENCH_SHAPE_H_
#define KEZ_BENCH_SHAPE_H_

// The bound of bench/shape_window.h on 16-byte vectors (SSSE3) and on
// 32-byte ones (AVX2), each compiled for its instruction set: the same
// code at two widths, timed beside the sse4 and avx2 kernels. Each runs
// only where the CPU has its instruction set, and needs three readable
// bytes before p.

#include <cstddef>

namespace bench {

std::size_t ShapeEnd16(const unsigned char* p, std::size_t n);
std::size_t ShapeEnd32(const unsigned char* p, std::size_t n);

}  // namespace bench

#endif  // KEZ_BENCH_SHAPE_H_
