// RK5 tokens and the lexer: deck text to a flat token list.  Statements and
// blocks are not structured here; newlines and `;` become separators, `<<`
// and `>>` block tokens.  Texts of identifiers and quoted strings are slices
// of one pool owned by the lexed result, so a token is 16 bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace vlx_rk5 {

// Variant order matters: the comparison tokens are the range Eq..Ne.
enum class Tok : uint8_t {
  Number,
  Ident,
  QuotedString,
  Sep,
  Comma,
  LParen,
  RParen,
  BlockOpen,
  BlockClose,
  Plus,
  Minus,
  Star,
  Power,
  Slash,
  Eq,
  Lt,
  Gt,
  Le,
  Ge,
  Ne,
};

inline bool is_comparison(Tok t) { return t >= Tok::Eq && t <= Tok::Ne; }

// One token with where it stands: whether anything (blanks, a comment)
// separates it from the token before (never for the first token) and the
// 1-based line it starts on.
struct Token {
  Tok kind = Tok::Sep;
  bool is_integer = false;  // Number: no '.' and no exponent in the literal
  bool blank = false;
  uint32_t line = 1;
  union {
    double value;  // Number
    struct {
      uint32_t off, len;  // Ident / QuotedString: the text's slice of the pool
    } text;
  };
  Token() : value(0) {}
};
static_assert(sizeof(Token) == 16);

struct LexError {
  enum class Kind { LineTooLong, UnterminatedString, UnexpectedChar, MalformedNumber };
  explicit LexError(Kind k) : kind(k) {}
  Kind kind;
  size_t line = 0;    // the 1-based line of the lexed text where it occurs
  size_t chars = 0;   // LineTooLong
  size_t offset = 0;  // byte offset, all kinds but LineTooLong
  std::string text;   // UnexpectedChar: the character; MalformedNumber: the literal
  // UnterminatedString reported at a quote that an earlier line opened: the
  // line of the quote left open (0 when that is the one reported).  Quotes
  // pair up from the first one, so a quote left open on one line is closed
  // by the next quote, often lines later, and the error shows only where
  // the pairing runs out.
  size_t left_open = 0;
  std::string message() const;
};

// The lexed text.  The pool is the text itself followed by the texts of
// quoted strings that had a doubled quote; token texts are slices of it.
struct Lexed {
  std::vector<Token> tokens;
  std::string pool;
  std::string_view text(const Token& t) const { return std::string_view(pool).substr(t.text.off, t.text.len); }
};

// Longest line the lexer accepts, in characters.
inline constexpr size_t kLexMaxLine = 128;

// The text must be shorter than 2 GiB (the driver caps it far below).
vlx_base::Result<Lexed, LexError> lex(std::string_view text);
// The same on a text it takes over as the pool (no copy).
vlx_base::Result<Lexed, LexError> lex_owned(std::string&& text);

// Character count of each line (trailing CRs dropped); the first line over
// `limit` as (1-based line, count), or (0, 0).
std::pair<size_t, size_t> first_long_line(std::string_view text, size_t limit);

// Debug text of a token: Sep, Number(2.0, true), Ident("X1").
std::string token_debug(const Token& t, std::string_view text);

}  // namespace vlx_rk5
