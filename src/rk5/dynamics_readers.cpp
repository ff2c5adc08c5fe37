/*
 * Reads single values out of dynamics block lines through the builder's expression reader and
 * passes its errors on to the block handlers.
 */
#include "rk5/dynamics_readers.hpp"

#include "rk5/block_lines.hpp"
#include "rk5/builder.hpp"

namespace vlx_rk5 {

using vlx_base::Err;

BuildResult<double> find_ksi(const Builder& b, const Toks& line) {
  for (size_t i = 0; i < line.size(); ++i) {
    // Words before KSI are skipped unread, so a mode number between MODE and KSI is not checked
    // here.
    if (!line.is_word(i, "ksi")) continue;
    VLX_TRY(v, b.take_expr(line, i + 1));
    if (auto e = comma_after(line, v.second, "amortissement", "ksi")) return Err{std::move(*e)};
    return v.first;
  }
  return Err{BuildError::malformed("amortissement", "expected KSI <value>")};
}

BuildResult<IntegScheme> parse_integ_scheme(const Builder& b, const Toks& line) {
  VLX_TRY(v, b.take_expr(line, 1));
  const int64_t n = to_i64_rounded(v.first);
  IntegScheme s;
  switch (n) {
    case 1: s.kind = IntegScheme::Kind::Method1; return s;
    case 2: s.kind = IntegScheme::Kind::Method2; return s;
    case 3: break;
    default:
      return Err{BuildError::malformed("accelerogramme", "METHODE must be 1/2/3, got " + std::to_string(n))};
  }
  s.kind = IntegScheme::Kind::Method3;
  // Only a word directly after the method number is looked at; anything else there leaves alpha at
  // its default.
  if (line.is_word(v.second, "alpha")) {
    VLX_TRY(a, b.take_expr(line, v.second + 1));
    s.alpha = a.first;
  }
  return s;
}

}  // namespace vlx_rk5
