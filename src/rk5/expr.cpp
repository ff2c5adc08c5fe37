// Expression and condition parsers with their exact depth rule, and the
// type-once variable environment.
#include "rk5/expr.hpp"

#include <cmath>
#include <limits>

#include "text/format.hpp"

namespace vlx_rk5 {

namespace {

using vlx_base::Err;
using vlx_base::Status;
using vlx_base::Unit;

// Each grammar step passes a larger depth down, so recursion on nested input stops before it can
// exhaust the stack. From expr(0), term runs at 1 and unary and primary at 2. A parenthesis or
// call re-enters expr at primary's depth plus 3, so each nesting level costs 5. Nineteen levels
// put the innermost primary at 97, which passes; a twentieth reaches expr(100), whose term(101) is
// refused. Changing an increment changes which inputs are accepted.
constexpr int kMaxDepth = 100;
// Tighter than kMaxDepth, so a unary at 99 or 100 passes its own check and is then refused in
// primary.
constexpr int kMaxPrimaryDepth = 98;

ExprError too_deep() { return {ExprError::Kind::TooDeep, {}}; }
ExprError named(ExprError::Kind k, std::string_view name) { return {k, std::string(name)}; }

}  // namespace

std::string ExprError::message() const {
  switch (kind) {
    case Kind::UnexpectedEnd: return "unexpected end of expression";
    case Kind::Unexpected: return "unexpected token in expression: " + text;
    case Kind::UndefinedVar: return "undefined variable `" + text + "`";
    case Kind::UnknownFunction: return "unknown function or array `" + text + "`";
    case Kind::IndexOutOfBounds:
      return vlx_text::format("array index {} out of bounds for `{}` (length {})", index, text, length);
    case Kind::TypeConflict: return "`" + text + "` is already defined as a different kind (type-once)";
    case Kind::TooDeep: return "expression nesting too deep";
    case Kind::NonFinite:
      return "expression evaluated to a non-finite value (division by zero, or sqrt/log of a negative)";
  }
  return {};
}

int64_t to_i64_truncated(double x) {
  if (std::isnan(x)) return 0;
  // The bound is 2^63, which a double holds exactly, while the int64_t maximum 2^63 - 1 is not
  // representable. Using >= keeps the cast below in range; casting 2^63 itself would be undefined
  // behaviour.
  if (x >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (x <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(x);
}

// Rounding comes before the conversion, so an id computed as 2.9999999 becomes 3 and not 2.
int64_t to_i64_rounded(double x) { return to_i64_truncated(std::round(x)); }

// ---- environment -------------------------------------------------------------

Status<ExprError> Env::set_scalar(std::string_view name, double x) {
  // A name already in scalars_ cannot be in the other maps, so an update skips the conflict check.
  // Scalars do not count towards held_.
  if (auto it = scalars_.find(name); it != scalars_.end()) {
    it->second = x;
    return Unit{};
  }
  if (lists_.count(name) || arrays_.count(name)) return Err{named(ExprError::Kind::TypeConflict, name)};
  scalars_.emplace(std::string(name), x);
  return Unit{};
}

Status<ExprError> Env::set_list(std::string_view name, std::vector<double> values) {
  if (scalars_.count(name) || arrays_.count(name)) return Err{named(ExprError::Kind::TypeConflict, name)};
  auto it = lists_.find(name);
  if (it == lists_.end()) it = lists_.emplace(std::string(name), std::vector<double>{}).first;
  // held_ includes the old list, so subtracting its size first cannot wrap below zero: with 10
  // held, replacing 3 values by 5 gives 12. This must run before the move, which empties `values`.
  held_ = held_ - it->second.size() + values.size();
  it->second = std::move(values);
  return Unit{};
}

Status<ExprError> Env::dim(std::string_view name, size_t n) {
  if (scalars_.count(name) || lists_.count(name)) return Err{named(ExprError::Kind::TypeConflict, name)};
  auto it = arrays_.find(name);
  if (it == arrays_.end()) it = arrays_.emplace(std::string(name), std::vector<double>{}).first;
  // The old size has to leave held_ before assign changes it. Dimensioning an existing array again
  // discards its contents and sets every element to 0.
  held_ -= it->second.size();
  it->second.assign(n, 0.0);
  held_ += n;
  return Unit{};
}

Status<ExprError> Env::set_array_elem(std::string_view name, int64_t index, double x) {
  auto it = arrays_.find(name);
  if (it == arrays_.end()) return Err{named(ExprError::Kind::UndefinedVar, name)};
  // The index < 1 test comes first, so the cast to unsigned never sees a negative number. Valid
  // indexes run from 1 to the length, which makes an array of length 0 reject every index.
  if (index < 1 || static_cast<uint64_t>(index) > it->second.size()) {
    ExprError e = named(ExprError::Kind::IndexOutOfBounds, name);
    e.index = index, e.length = it->second.size();
    return Err{e};
  }
  it->second[static_cast<size_t>(index - 1)] = x;
  return Unit{};
}

// Returns null for an unknown name or one of another kind. The pointer refers into the map, where
// adding other names does not move existing elements, but a later set_list on this name changes
// what it shows.
const std::vector<double>* Env::list(std::string_view name) const {
  auto it = lists_.find(name);
  return it == lists_.end() ? nullptr : &it->second;
}

const std::vector<double>* Env::array(std::string_view name) const {
  auto it = arrays_.find(name);
  return it == arrays_.end() ? nullptr : &it->second;
}

const double* Env::scalar(std::string_view name) const {
  auto it = scalars_.find(name);
  return it == scalars_.end() ? nullptr : &it->second;
}

// Computes the total without changing anything, so a caller can test a size before storing it. A
// name absent from the chosen map counts as holding 0 values.
size_t Env::values_after(std::string_view name, bool is_list, size_t n) const {
  const auto& map = is_list ? lists_ : arrays_;
  auto it = map.find(name);
  return held_ - (it == map.end() ? 0 : it->second.size()) + n;
}

// ---- functions ---------------------------------------------------------------

namespace {

// The f_ wrappers below give each overloaded std function a single double signature, so that its
// address can be stored here.
struct Function {
  const char* name;
  double (*fn)(double);
};

double f_int(double x) { return std::trunc(x); }
double f_abs(double x) { return std::fabs(x); }
double f_sin(double x) { return std::sin(x); }
double f_cos(double x) { return std::cos(x); }
double f_tan(double x) { return std::tan(x); }
double f_exp(double x) { return std::exp(x); }
double f_log(double x) { return std::log(x); }
double f_sqrt(double x) { return std::sqrt(x); }
double f_asin(double x) { return std::asin(x); }
double f_acos(double x) { return std::acos(x); }
double f_atan(double x) { return std::atan(x); }
double f_sinh(double x) { return std::sinh(x); }
double f_cosh(double x) { return std::cosh(x); }
double f_tanh(double x) { return std::tanh(x); }

constexpr Function kFunctions[] = {
    {"abs", f_abs},   {"int", f_int},   {"sin", f_sin},   {"cos", f_cos},   {"tan", f_tan},
    {"exp", f_exp},   {"log", f_log},   {"sqrt", f_sqrt}, {"asin", f_asin}, {"acos", f_acos},
    {"atan", f_atan}, {"sinh", f_sinh}, {"cosh", f_cosh}, {"tanh", f_tanh},
};

// Null is not an error here: primary goes on to look for an array of that name.
const Function* find_function(std::string_view name) {
  for (const Function& f : kFunctions)
    if (name == f.name) return &f;
  return nullptr;
}

}  // namespace

// ---- arithmetic ----------------------------------------------------------------

ExprResult<double> Parser::expr(int depth) {
  if (depth > kMaxDepth) return Err{too_deep()};
  VLX_TRY(v, term(depth + 1));
  while (pos < t_.size() && (t_.kind(pos) == Tok::Plus || t_.kind(pos) == Tok::Minus)) {
    const bool plus = t_.kind(pos++) == Tok::Plus;
    VLX_TRY(r, term(depth + 1));
    v = plus ? v + r : v - r;
  }
  return v;
}

ExprResult<double> Parser::term(int depth) {
  if (depth > kMaxDepth) return Err{too_deep()};
  VLX_TRY(v, unary(depth + 1));
  while (pos < t_.size() && (t_.kind(pos) == Tok::Star || t_.kind(pos) == Tok::Slash)) {
    const bool star = t_.kind(pos++) == Tok::Star;
    VLX_TRY(r, unary(depth + 1));
    // Division by zero is not caught here; it gives an infinity or NaN, and the finiteness test is
    // made on the finished value by eval, eval_prefix or BoolParser::arith.
    v = star ? v * r : v / r;
  }
  return v;
}

ExprResult<double> Parser::unary(int depth) {
  if (depth > kMaxDepth) return Err{too_deep()};
  // Leading plus signs are consumed in a loop, yet each still costs one depth level, as a minus
  // does through its recursion.
  while (pos < t_.size() && t_.kind(pos) == Tok::Plus) {
    ++pos;
    if (++depth > kMaxDepth) return Err{too_deep()};
  }
  if (pos < t_.size() && t_.kind(pos) == Tok::Minus) {
    ++pos;
    // The minus applies to the whole power that follows, so -2^2 gives -4.
    VLX_TRY(v, unary(depth + 1));
    return -v;
  }
  VLX_TRY(base, primary(depth));
  if (pos < t_.size() && t_.kind(pos) == Tok::Power) {
    ++pos;
    // Taking the exponent through unary makes powers right-associative and allows a signed
    // exponent: 2^3^2 is 2^9 = 512, and 2^-1 is 0.5.
    VLX_TRY(e, unary(depth + 2));
    return std::pow(base, e);
  }
  return base;
}

ExprResult<double> Parser::primary(int depth) {
  if (depth > kMaxPrimaryDepth) return Err{too_deep()};
  if (pos >= t_.size()) return Err{ExprError{ExprError::Kind::UnexpectedEnd, {}}};
  const Token& t = t_[pos];
  switch (t.kind) {
    case Tok::Number: ++pos; return t.value;
    case Tok::Ident: {
      const std::string_view name = t_.text(pos);
      ++pos;
      if (pos < t_.size() && t_.kind(pos) == Tok::LParen) {
        ++pos;
        // The argument is evaluated before the name is resolved, so an error inside it is reported
        // ahead of an unknown function name.
        VLX_TRY(arg, expr(depth + 3));
        VLX_TRY(closed, expect(Tok::RParen));
        (void)closed;
        // Functions are tried before arrays, so an array named like a function cannot be read by
        // index.
        if (const Function* f = find_function(name)) return f->fn(arg);
        if (const std::vector<double>* a = env_.array(name)) {
          // The index is rounded, so 2.5 reads element 3. A NaN index becomes 0 and fails the
          // bounds test.
          const int64_t index = to_i64_rounded(arg);
          if (index >= 1 && static_cast<uint64_t>(index) <= a->size()) return (*a)[static_cast<size_t>(index - 1)];
          ExprError e = named(ExprError::Kind::IndexOutOfBounds, name);
          e.index = index, e.length = a->size();
          return Err{e};
        }
        return Err{named(ExprError::Kind::UnknownFunction, name)};
      }
      // A bare name is looked up among scalars alone; a list or array named without parentheses
      // reports an undefined variable.
      if (const double* v = env_.scalar(name)) return *v;
      return Err{named(ExprError::Kind::UndefinedVar, name)};
    }
    case Tok::LParen: {
      ++pos;
      VLX_TRY(v, expr(depth + 3));
      VLX_TRY(closed, expect(Tok::RParen));
      (void)closed;
      return v;
    }
    default: return Err{ExprError::unexpected(t_.debug(pos))};
  }
}

Status<ExprError> Parser::expect(Tok kind) {
  if (pos < t_.size() && t_.kind(pos) == kind) {
    ++pos;
    return Unit{};
  }
  // This token carries a kind alone, to print what was wanted. On failure pos is left at the
  // offending place.
  Token want;
  want.kind = kind;
  return Err{ExprError::unexpected("expected " + token_debug(want, {}) + ", found " + t_.opt_debug(pos))};
}

// ---- conditions ----------------------------------------------------------------

ExprResult<bool> BoolParser::or_(int depth) {
  if (depth > kMaxDepth) return Err{too_deep()};
  VLX_TRY(v, and_(depth + 1));
  while (t_.is_word(pos, "ou")) {
    ++pos;
    // The right side must be parsed even when v is already true, since parsing is what advances
    // pos; an error in it therefore fails the whole condition.
    VLX_TRY(r, and_(depth + 1));
    v = v || r;
  }
  return v;
}

// Called from or_ for each operand, so ET binds tighter than OU: a ou b et c reads as a ou (b et
// c).
ExprResult<bool> BoolParser::and_(int depth) {
  if (depth > kMaxDepth) return Err{too_deep()};
  VLX_TRY(v, not_(depth + 1));
  while (t_.is_word(pos, "et")) {
    ++pos;
    VLX_TRY(r, not_(depth + 1));
    v = v && r;
  }
  return v;
}

ExprResult<double> BoolParser::arith() {
  // The arithmetic parser starts again at depth 0, so condition nesting does not reduce the depth
  // an operand may use. pos is copied in and, on success, back out.
  Parser p(t_, env_);
  p.pos = pos;
  VLX_TRY(v, p.expr(0));
  pos = p.pos;
  if (!std::isfinite(v)) return Err{ExprError::non_finite()};
  return v;
}

ExprResult<bool> BoolParser::not_(int depth) {
  if (depth > kMaxDepth) return Err{too_deep()};
  if (t_.is_word(pos, "non")) {
    ++pos;
    // NON covers the whole comparison after it but stops before ET: non a = b et c reads as (non
    // (a = b)) et c.
    VLX_TRY(v, not_(depth + 1));
    return !v;
  }
  if (pos < t_.size() && t_.kind(pos) == Tok::LParen) {
    // An opening parenthesis may start a sub-condition or plain arithmetic. The scan runs to its
    // matching close and looks for a comparison or logical word at every nesting level. (a > 1) et
    // b is a sub-condition, while in (a + 1) * 2 > 3 the comparison lies outside, so arith reads
    // the parenthesis.
    bool sub = false;
    int level = 0;
    for (size_t k = pos; k < t_.size(); ++k) {
      const Tok kind = t_.kind(k);
      if (kind == Tok::LParen) {
        ++level;
      } else if (kind == Tok::RParen) {
        if (--level == 0) break;
      } else if (is_comparison(kind) || t_.is_word(k, "ou") || t_.is_word(k, "et") || t_.is_word(k, "non")) {
        sub = true;
        break;
      }
    }
    if (sub) {
      ++pos;
      VLX_TRY(v, or_(depth + 1));
      if (pos < t_.size() && t_.kind(pos) == Tok::RParen) {
        ++pos;
        return v;
      }
      return Err{ExprError::unexpected("expected ')' closing a parenthesized boolean sub-condition")};
    }
  }
  VLX_TRY(a, arith());
  if (pos < t_.size() && is_comparison(t_.kind(pos))) {
    const Tok op = t_.kind(pos++);
    VLX_TRY(b, arith());
    switch (op) {
      case Tok::Eq: return a == b;
      case Tok::Ne: return a != b;
      case Tok::Lt: return a < b;
      case Tok::Gt: return a > b;
      case Tok::Le: return a <= b;
      default: return a >= b;
    }
  }
  // A value with no comparison after it counts as true when it is not zero.
  return a != 0.0;
}

// ---- entries -------------------------------------------------------------------

ExprResult<double> eval(const Toks& toks, const Env& env) {
  Parser p(toks, env);
  VLX_TRY(v, p.expr(0));
  // Finiteness is tested before leftover tokens, so 1/0 followed by extra tokens reports the
  // non-finite value.
  if (!std::isfinite(v)) return Err{ExprError::non_finite()};
  if (p.pos < toks.size()) return Err{ExprError::unexpected(toks.debug(p.pos))};
  return v;
}

ExprResult<std::pair<double, size_t>> eval_prefix(const Toks& toks, const Env& env) {
  Parser p(toks, env);
  VLX_TRY(v, p.expr(0));
  if (!std::isfinite(v)) return Err{ExprError::non_finite()};
  // Leftover tokens are not an error here; the returned position tells the caller where to
  // continue.
  return std::pair<double, size_t>{v, p.pos};
}

}  // namespace vlx_rk5
