#ifndef KEZ_NEXT_LAST_H_
#define KEZ_NEXT_LAST_H_

namespace next {

// Handler of "last": runs "ls" from PATH in the working directory, then
// prints the launcher's message if it failed (with no line end), then "ls",
// a line feed, everything ls wrote to its standard output, and a line feed.
// ls's error output is never shown.
void Last();

}  // namespace next

#endif  // KEZ_NEXT_LAST_H_
