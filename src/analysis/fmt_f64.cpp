// Table and report number text.  std::to_chars gives correctly rounded fixed
// notation that no locale setting can alter.
#include "analysis/fmt_f64.hpp"

#include <charconv>
#include <cmath>

#include "base/panic.hpp"

namespace vlx_analysis {

std::string fmt_f64(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "+inf" : "-inf";
  if (x == 0.0) x = 0.0;  // -0 prints as 0.0; only a negative value rounding to zero keeps its '-'
  // The largest double has 309 integral digits; six decimals and the sign fit.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 6);
  if (r.ec != std::errc()) vlx_base::panic("fmt_f64: fixed-notation buffer too small");
  std::string s(buf, r.ptr);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  if (s.find('.') == std::string::npos) s += ".0";
  return s;
}

std::string pad_left(std::string_view text, size_t width) {
  size_t fill = text.size() < width ? width - text.size() : 1;
  std::string out(fill, ' ');
  out.append(text);
  return out;
}

}  // namespace vlx_analysis
