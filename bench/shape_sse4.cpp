// bench/shape_window.h on 16-byte vectors, compiled as the sse4 kernel is.

#include "bench/shape.h"
#include "render/kernels/vector_sse4.h"
// The bound, compiled against the vector above.
#include "bench/shape_window.h"

std::size_t bench::ShapeEnd16(const unsigned char* p, std::size_t n) { return ShapeEnd(p, n); }
