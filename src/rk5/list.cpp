// Value and list readers.  An interval is sized and bounded before anything
// is allocated for it, and a whole list is bounded too, so no deck line can
// ask for more memory than the cap allows.
#include "rk5/list.hpp"

#include <cmath>

namespace vlx_rk5 {

namespace {

using vlx_base::Err;

ListError list_error(ListError::Kind k) { return ListError{k}; }
ListError expr_error(ExprError e) {
  ListError l{ListError::Kind::Expr};
  l.expr = std::move(e);
  return l;
}

}  // namespace

std::string ListError::message() const {
  switch (kind) {
    case Kind::Expr: return expr.message();
    case Kind::EmptyElement: return "empty list element (a doubled or trailing comma)";
    case Kind::ZeroStep: return "interval `pas` step of zero";
    case Kind::StepAway: return "interval `pas` step points away from the range end";
    case Kind::UnevenStep: return "interval `pas` step does not evenly divide the range";
    case Kind::TooManyPoints: return "interval expands to too many points";
  }
  return {};
}

std::vector<double> NumList::resolve(const std::vector<int64_t>& universe) const {
  // The universe matters only for TOUT; an explicit list comes back as it was read, including ids
  // that do not exist.
  if (!all) return values;
  std::vector<double> out;
  out.reserve(universe.size());
  for (int64_t id : universe) out.push_back(static_cast<double>(id));
  return out;
}

vlx_base::Result<std::pair<double, size_t>, ListError> take_expr(const Toks& toks, size_t pos, const Env& env) {
  if (pos >= toks.size()) return Err{list_error(ListError::Kind::EmptyElement)};
  // The first token belongs to the value even with a blank before it. After that a blank or a
  // comma ends it: "3-2" is one value, 1, and "3 -2" is two.
  size_t end = pos + 1;
  while (end < toks.size() && !toks.blank_before(end) && toks.kind(end) != Tok::Comma) ++end;
  const Toks value = toks.slice(pos, end);
  // The parser sees only the slice, so it cannot run on into the next value. Its position
  // therefore counts from the slice, while the returned end counts from toks.
  Parser p(value, env);
  auto v = p.expr(0);
  if (!v.ok()) return Err{expr_error(std::move(v).error())};
  if (!std::isfinite(*v)) return Err{expr_error(ExprError::non_finite())};
  if (p.pos < value.size()) return Err{expr_error(ExprError::unexpected(value.debug(p.pos)))};
  return std::pair<double, size_t>{*v, end};
}

vlx_base::Result<std::pair<NumList, size_t>, ListError> parse_list(const Toks& toks, const Env& env) {
  NumList out;
  // TOUT is recognised only as the first word and ends the list at once. The values stay empty
  // until the caller resolves them.
  if (toks.is_word(0, "tout")) {
    out.all = true;
    return std::pair<NumList, size_t>{std::move(out), 1};
  }
  size_t pos = 0;
  // Called before values are added, so the cap holds before memory is asked for.
  auto room = [&](size_t more) { return out.values.size() + more <= kMaxListValues; };
  while (true) {
    bool value_element = true;
    if (toks.is_word(pos, "vide")) {
      ++pos;
      // VIDE adds no value. The flag records that this element was not a plain value or interval,
      // which decides how a trailing comma is taken.
      value_element = false;
    } else if (pos < toks.size() && toks.kind(pos) == Tok::Ident && env.list(toks.text(pos))) {
      const std::vector<double>& l = *env.list(toks.text(pos));
      if (!room(l.size())) return Err{list_error(ListError::Kind::TooManyPoints)};
      out.values.insert(out.values.end(), l.begin(), l.end());
      ++pos;
      value_element = false;
    } else {
      VLX_TRY(first, take_expr(toks, pos, env));
      const double s = first.first;
      pos = first.second;
      if (toks.is_word(pos, "a")) {
        VLX_TRY(last, take_expr(toks, pos + 1, env));
        const double e = last.first;
        pos = last.second;
        // Without PAS the step follows the direction of the range: 5 A 2 gives 5, 4, 3, 2.
        double p = e >= s ? 1.0 : -1.0;
        if (toks.is_word(pos, "pas")) {
          VLX_TRY(step, take_expr(toks, pos + 1, env));
          pos = step.second;
          // Must come before the division by p below.
          if (step.first == 0.0) return Err{list_error(ListError::Kind::ZeroStep)};
          p = step.first;
        }
        // The product is negative when step and range point opposite ways, as in 1 A 5 PAS -1.
        // Equal ends give 0, pass with either sign and yield one value.
        if ((e - s) * p < 0) return Err{list_error(ListError::Kind::StepAway)};
        const double n = (e - s) / p;
        // The bound is tested while n is still a double, since converting a huge or infinite value
        // to size_t is undefined.
        if (!std::isfinite(n) || n > 1e7) return Err{list_error(ListError::Kind::TooManyPoints)};
        const double r = std::round(n);
        // The tolerance absorbs decimal steps that are not exact in binary: 0 A 1 PAS 0.1 passes
        // with ten steps, while PAS 0.3 gives 3.33 and is refused.
        if (std::fabs(n - r) > 1e-9 * std::max(std::fabs(n), 1.0)) return Err{list_error(ListError::Kind::UnevenStep)};
        // Both ends count: 1 A 10 PAS 3 makes three steps and four values, 1, 4, 7 and 10.
        const size_t count = static_cast<size_t>(r) + 1;
        if (!room(count)) return Err{list_error(ListError::Kind::TooManyPoints)};
        out.values.reserve(out.values.size() + count);
        // Each point is computed from the start, so errors do not add up. The last one may still
        // differ from the written end in its final bits.
        for (size_t k = 0; k < count; ++k) out.values.push_back(s + static_cast<double>(k) * p);
      } else {
        if (!room(1)) return Err{list_error(ListError::Kind::TooManyPoints)};
        out.values.push_back(s);
      }
    }
    if (pos < toks.size() && toks.kind(pos) == Tok::Comma) {
      ++pos;
      // A trailing comma ends a list after a value, not after VIDE or a list variable.
      if (pos >= toks.size() && value_element) break;
      // After VIDE or a list variable with nothing behind the comma, the next round calls
      // take_expr past the end, which reports an empty element.
      continue;
    }
    // A token other than a comma ends the list and is left to the caller, such as the coordinates
    // after NOEUD 1,2.
    break;
  }
  return std::pair<NumList, size_t>{std::move(out), pos};
}

// An id computed as 2.9999999 becomes 2 here and 3 in ids_rounded, so the two cannot be swapped
// freely.
std::vector<int64_t> ids_truncated(const std::vector<double>& values) {
  std::vector<int64_t> out;
  out.reserve(values.size());
  for (double v : values) out.push_back(to_i64_truncated(v));
  return out;
}

std::vector<int64_t> ids_rounded(const std::vector<double>& values) {
  std::vector<int64_t> out;
  out.reserve(values.size());
  for (double v : values) out.push_back(to_i64_rounded(v));
  return out;
}

}  // namespace vlx_rk5
