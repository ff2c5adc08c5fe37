// RK5 value and list readers: one blank-free value, and lists of values,
// intervals (a A b [PAS p]), list variables, VIDE or TOUT.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "rk5/expr.hpp"

namespace vlx_rk5 {

struct ListError {
  enum class Kind { Expr, EmptyElement, ZeroStep, StepAway, UnevenStep, TooManyPoints };
  explicit ListError(Kind k) : kind(k) {}
  Kind kind;
  ExprError expr{ExprError::Kind::UnexpectedEnd, {}};
  std::string message() const;
};

// One list holds at most this many values (one interval of 1e7 steps).
inline constexpr size_t kMaxListValues = 10'000'001;

struct NumList {
  bool all = false;            // the deck wrote TOUT
  std::vector<double> values;  // otherwise: the values in written order
  std::vector<double> resolve(const std::vector<int64_t>& universe) const;
};

// One value: the tokens from `pos` up to the next blank-preceded token or comma.
vlx_base::Result<std::pair<double, size_t>, ListError> take_expr(const Toks& toks, size_t pos, const Env& env);

// A list at the start of the cursor and the position of the first unused token.
vlx_base::Result<std::pair<NumList, size_t>, ListError> parse_list(const Toks& toks, const Env& env);

std::vector<int64_t> ids_truncated(const std::vector<double>& values);
std::vector<int64_t> ids_rounded(const std::vector<double>& values);

}  // namespace vlx_rk5
