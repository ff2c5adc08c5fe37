// Shortening of the user's text echoed in an exception message.  A message
// may repeat what the caller gave (a word, a key, a path, a deck line), and
// that may be megabytes long; every message the binding raises is passed
// through here, so no single raise site has to remember.
#pragma once
#include <string>
#include <string_view>

namespace vlx_py {

// Characters (code points) an echo keeps, and the most a message keeps.
inline constexpr size_t kEchoChars = 200;
inline constexpr size_t kMessageChars = 2000;

// Returns msg with every echo longer than kEchoChars cut to its first
// kEchoChars characters followed by "… (N characters)", N being the echo's
// length.  An echo is the text between a pair of quotes (', " or `) or, outside
// quotes, a run without white space (its trailing punctuation kept after the
// cut); a number written out positionally (up to 400 characters) is not cut.  A message still longer than kMessageChars is cut the same way as a
// whole.  Short messages come back unchanged.
std::string cut_echoes(std::string_view msg);

}  // namespace vlx_py
