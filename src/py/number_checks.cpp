// The shared refusal texts of non-finite and out-of-range numbers.
#include "py/number_checks.hpp"

#include <cmath>

#include "py/binding/error.hpp"
#include "text/format.hpp"

namespace vantelorix {

namespace {

// Never returns, so callers need no code after it. An argument `l` of -0.5 given to a function `f`
// that needs a positive number reads "f: l = -0.5 must be finite and > 0".
[[noreturn]] void refuse(const char* fn, const std::string& arg, double x, const char* what) {
  vlx_py::raise_value_error(vlx_text::format("{}: {} = {} must be {}", fn, arg, x, what));
}

// Called only once an entry has failed, so good input pays for no string building.
std::string item(const std::string& arg, size_t k) { return vlx_text::format("{}[{}]", arg, k); }

}  // namespace

void require_finite(const char* fn, const std::string& arg, double x) {
  if (!std::isfinite(x)) refuse(fn, arg, x, "finite");
}

void require_positive(const char* fn, const std::string& arg, double x) {
  // The finiteness test is needed because +infinity passes `x > 0.0`. Zero is refused.
  if (!(std::isfinite(x) && x > 0.0)) refuse(fn, arg, x, "finite and > 0");
}

void require_non_negative(const char* fn, const std::string& arg, double x) {
  // Negative zero passes, since -0.0 >= 0.0 holds.
  if (!(std::isfinite(x) && x >= 0.0)) refuse(fn, arg, x, "finite and >= 0");
}

// Infinities pass here, unlike in the other checks.
void require_not_nan(const char* fn, const std::string& arg, double x) {
  if (std::isnan(x)) refuse(fn, arg, x, "a number");
}

void require_finite(const char* fn, const std::string& arg, const std::vector<double>& v) {
  // An empty vector passes, and the first bad entry ends the scan.
  for (size_t k = 0; k < v.size(); ++k)
    if (!std::isfinite(v[k])) refuse(fn, item(arg, k), v[k], "finite");
}

void require_non_negative(const char* fn, const std::string& arg, const std::vector<double>& v) {
  for (size_t k = 0; k < v.size(); ++k)
    if (!(std::isfinite(v[k]) && v[k] >= 0.0)) refuse(fn, item(arg, k), v[k], "finite and >= 0");
}

void require_finite(const char* fn, const std::string& arg, const std::vector<std::vector<double>>& rows) {
  // Each row is scanned to its own length, so rows may differ in size.
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c)
      if (!std::isfinite(rows[r][c])) refuse(fn, vlx_text::format("{}[{}][{}]", arg, r, c), rows[r][c], "finite");
}

}  // namespace vantelorix
