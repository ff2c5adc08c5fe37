// Reading the lines of a converter block whole, as the core commands read
// theirs: each value one expression that no comma follows directly (a
// decimal comma, `1400,5`, would read as 1400 and a stray 5), each word one
// the block reads, nothing left over.  A line that does not read so is
// refused; the driver puts its line before the message.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "rk5/builder.hpp"

namespace vlx_rk5 {

// Names the open block in its messages: "PREC 3".
struct BlockName {
  std::string_view word;  // the block's verb, lower case ("prec")
  int64_t id = 0;
};

// "malformed <word>: <WORD> <id>: <message>".
BuildError block_error(const BlockName& block, std::string message);

// How token `i` reads in a message: a word or quoted text as written, a
// number in its shortest form, punctuation as its character.
std::string token_shown(const Toks& t, size_t i);

// The value of `keyword` at `pos`: one expression, refused when a comma
// follows it directly.
BuildResult<std::pair<double, size_t>> block_value(const Builder& b, const Toks& t, size_t pos, const BlockName& block,
                                                   std::string_view keyword);

// The refusal of token `i`, which the block does not read: a word
// unknown to it (`reads` says what its lines hold), or a value without its
// word.  A first word close to FIN is named as the block's end misspelt.
BuildError unread_token(const Toks& t, size_t i, const BlockName& block, std::string_view reads);

// Whether a word reads as FIN misspelt (FN, FI, END, FINI, ...).
bool misspelt_fin(std::string_view lower);

}  // namespace vlx_rk5

namespace vlx_rk5 {

// The one value of a line `KEYWORD value` at `pos`: nothing may follow it.
// Refused as "malformed <cmd>: ...".
BuildResult<double> sole_value(const Builder& b, const Toks& t, size_t pos, std::string_view cmd,
                               std::string_view keyword);

// The refusal of a comma right after a value at `pos` (a decimal comma);
// none when no comma stands there.
std::optional<BuildError> comma_after(const Toks& t, size_t pos, std::string_view cmd, std::string_view keyword);

}  // namespace vlx_rk5
