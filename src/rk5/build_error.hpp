// The error of every interpreter operation of a legacy deck.
#pragma once
#include <string>

#include "base/result.hpp"
#include "rk5/lexer.hpp"
#include "rk5/list.hpp"

namespace vlx_rk5 {

struct BuildError {
  enum class Kind { Lex, Expr, List, UnknownCommand, Malformed, FileOnly };
  explicit BuildError(Kind k) : kind(k) {}
  Kind kind;
  LexError lex{LexError::Kind::UnexpectedChar};
  ExprError expr{ExprError::Kind::UnexpectedEnd, {}};
  ListError list{ListError::Kind::EmptyElement};
  std::string what;     // UnknownCommand, FileOnly: the verb (FileOnly as written); Malformed: the construct
  std::string message;  // Malformed
  std::string text() const;

  static BuildError from(LexError e) {
    BuildError b{Kind::Lex};
    b.lex = std::move(e);
    return b;
  }
  static BuildError from(ExprError e) {
    BuildError b{Kind::Expr};
    b.expr = std::move(e);
    return b;
  }
  static BuildError from(ListError e) {
    BuildError b{Kind::List};
    b.list = std::move(e);
    return b;
  }
  static BuildError unknown(std::string verb) {
    BuildError b{Kind::UnknownCommand};
    b.what = std::move(verb);
    return b;
  }
  // A command that only the conversion of a deck file reads (its blocks
  // carried into the script, or named in a NOTE), met in a strict run.
  static BuildError file_only(std::string verb) {
    BuildError b{Kind::FileOnly};
    b.what = std::move(verb);
    return b;
  }
  static BuildError malformed(std::string what, std::string message) {
    BuildError b{Kind::Malformed};
    b.what = std::move(what);
    b.message = std::move(message);
    return b;
  }
};

using BuildStatus = vlx_base::Status<BuildError>;
template <class T>
using BuildResult = vlx_base::Result<T, BuildError>;

}  // namespace vlx_rk5
