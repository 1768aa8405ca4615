#ifndef KEZ_NEXT_NEXT_H_
#define KEZ_NEXT_NEXT_H_

#include "args/args.h"

namespace next {

// Handler of "next": prints "next", then the plain form of `args`
// ("[a b c]"), each on a line of its own.
void Next(args::Tail args);

}  // namespace next

#endif  // KEZ_NEXT_NEXT_H_
