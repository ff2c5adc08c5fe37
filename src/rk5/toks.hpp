// The token cursor: a borrowed run of tokens (each with its blank-before flag
// and line), cut and advanced without copying.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/panic.hpp"
#include "rk5/lexer.hpp"

namespace vlx_rk5 {

// ASCII case-insensitive comparison of a word with a lowercase keyword.
bool word_is(std::string_view word, std::string_view lower_keyword);

class Toks {
 public:
  Toks() = default;
  Toks(const Token* tok, size_t n, const std::string* pool) : tok_(tok), n_(n), pool_(pool) {}

  size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  const Token& operator[](size_t i) const {
    if (i >= n_) vlx_base::panic("token position outside the cursor");
    return tok_[i];
  }
  Tok kind(size_t i) const { return (*this)[i].kind; }
  bool blank_before(size_t i) const { return (*this)[i].blank; }
  uint32_t line(size_t i) const { return (*this)[i].line; }
  std::string_view text(size_t i) const {
    const Token& t = (*this)[i];
    return std::string_view(*pool_).substr(t.text.off, t.text.len);
  }
  std::string_view text_of(const Token& t) const { return std::string_view(*pool_).substr(t.text.off, t.text.len); }
  // Token i is an identifier equal to the lowercase keyword, ASCII case ignored.
  bool is_word(size_t i, std::string_view lower_keyword) const {
    return i < n_ && tok_[i].kind == Tok::Ident && word_is(text(i), lower_keyword);
  }
  std::string debug(size_t i) const { return token_debug((*this)[i], *pool_); }
  // "Some(<debug>)" or "None" for a position past the end.
  std::string opt_debug(size_t i) const { return i < n_ ? "Some(" + debug(i) + ")" : "None"; }

  Toks from(size_t a) const { return slice(a, n_); }
  Toks slice(size_t a, size_t b) const {
    if (a > b || b > n_) vlx_base::panic("token slice outside the cursor");
    return Toks(tok_ + a, b - a, pool_);
  }
  const std::string* pool() const { return pool_; }

 private:
  const Token* tok_ = nullptr;
  size_t n_ = 0;
  const std::string* pool_ = nullptr;
};

}  // namespace vlx_rk5
