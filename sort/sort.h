#ifndef KEZ_SORT_SORT_H_
#define KEZ_SORT_SORT_H_

#include "args/args.h"

namespace sort {

// Handler of "sort": prints "args: " and the literal form of `args`, in
// command-line order, and a line feed.
void Sort(args::Tail args);

}  // namespace sort

#endif  // KEZ_SORT_SORT_H_
