// bench/shape_window.h on 32-byte vectors, compiled as the avx2 kernel is.

#include "bench/shape.h"
#include "render/kernels/vector_avx2.h"
// The bound, compiled against the vector above.
#include "bench/shape_window.h"

std::size_t bench::ShapeEnd32(const unsigned char* p, std::size_t n) { return ShapeEnd(p, n); }
