// RK5 expressions and conditions, evaluated in one pass while parsing (no
// tree), and the variable environment of one run: scalars, list variables
// and 1-based arrays, each name of one kind for the whole run.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/result.hpp"
#include "rk5/toks.hpp"

namespace vlx_rk5 {

struct ExprError {
  enum class Kind { UnexpectedEnd, Unexpected, UndefinedVar, UnknownFunction, IndexOutOfBounds, TypeConflict, TooDeep, NonFinite };
  Kind kind;
  std::string text;  // Unexpected: the text; the name for the name-carrying kinds
  int64_t index = 0;
  size_t length = 0;
  std::string message() const;

  static ExprError unexpected(std::string t) { return {Kind::Unexpected, std::move(t)}; }
  static ExprError non_finite() { return {Kind::NonFinite, {}}; }
};

template <class T>
using ExprResult = vlx_base::Result<T, ExprError>;

struct StringHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
template <class V>
using NameMap = std::unordered_map<std::string, V, StringHash, std::equal_to<>>;

class Env {
 public:
  vlx_base::Status<ExprError> set_scalar(std::string_view name, double x);
  vlx_base::Status<ExprError> set_list(std::string_view name, std::vector<double> values);
  vlx_base::Status<ExprError> dim(std::string_view name, size_t n);
  vlx_base::Status<ExprError> set_array_elem(std::string_view name, int64_t index, double x);
  const std::vector<double>* list(std::string_view name) const;
  const std::vector<double>* array(std::string_view name) const;
  const double* scalar(std::string_view name) const;
  // Values held by list and array variables together.
  size_t values_held() const { return held_; }
  // Values held once `name` (of the given kind) holds `n` values instead.
  size_t values_after(std::string_view name, bool is_list, size_t n) const;

 private:
  NameMap<double> scalars_;
  NameMap<std::vector<double>> lists_;
  NameMap<std::vector<double>> arrays_;
  size_t held_ = 0;
};

// Arithmetic expression parser over a cursor, evaluating as it reads.
class Parser {
 public:
  Parser(const Toks& toks, const Env& env) : t_(toks), env_(env) {}
  ExprResult<double> expr(int depth);
  ExprResult<double> term(int depth);
  ExprResult<double> unary(int depth);
  vlx_base::Status<ExprError> expect(Tok kind);
  size_t pos = 0;

 private:
  ExprResult<double> primary(int depth);
  const Toks& t_;
  const Env& env_;
};

// Condition parser: comparisons joined by OU, ET, NON; no short-circuit.
class BoolParser {
 public:
  BoolParser(const Toks& toks, const Env& env) : t_(toks), env_(env) {}
  ExprResult<bool> or_(int depth);
  ExprResult<bool> and_(int depth);
  ExprResult<bool> not_(int depth);
  size_t pos = 0;

 private:
  ExprResult<double> arith();
  const Toks& t_;
  const Env& env_;
};

// The whole cursor as one finite expression.
ExprResult<double> eval(const Toks& toks, const Env& env);
// The finite expression at the front of the cursor and the tokens it used.
ExprResult<std::pair<double, size_t>> eval_prefix(const Toks& toks, const Env& env);

// Conversions of deck values to ids: toward zero, or half away from zero,
// saturating at the 64-bit limits, NaN giving 0.
int64_t to_i64_truncated(double x);
int64_t to_i64_rounded(double x);

}  // namespace vlx_rk5
