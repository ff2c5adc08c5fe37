// Creep date grids.
#include "model/hereditary_dates.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

namespace vlx_model::hereditary {

namespace {

constexpr std::size_t kMaxDates = 100000;

// NaN passes every ordering test, so non-finite bounds are refused before
// them rather than turned into a one-date grid at a NaN or infinite end.
std::optional<HereditaryError> check_finite(const char* name, double v) {
  if (std::isfinite(v)) return std::nullopt;
  return HereditaryError{HereditaryError::NonFinite{name, v}};
}

}  // namespace

vlx_base::Result<std::vector<double>, HereditaryError> aging_dates(double start, double end,
                                                                  double d0) {
  if (auto e = check_finite("date generator start", start)) return vlx_base::Err{*e};
  if (auto e = check_finite("date generator end", end)) return vlx_base::Err{*e};
  if (auto e = check_finite("aging seed increment d0", d0)) return vlx_base::Err{*e};
  if (start > end) return vlx_base::Err{HereditaryError{HereditaryError::SpanBackward{end, start}}};
  if (d0 <= 0.0)
    return vlx_base::Err{HereditaryError{HereditaryError::NonPositive{"aging seed increment d0", d0}}};
  std::vector<double> dates;
  if (start == end) return dates;
  double x = start;
  for (std::size_t k = 0;; ++k) {
    int block = static_cast<int>(std::min<std::size_t>(k / 4, 31));
    x += static_cast<double>(uint64_t{1} << block) * d0;
    if (x >= end) {
      dates.push_back(end);
      return dates;
    }
    if (dates.size() == kMaxDates)
      return vlx_base::Err{HereditaryError{HereditaryError::NonPositive{
          "aging seed increment d0 (span/d0 ratio overflows the generator)", d0}}};
    dates.push_back(x);
  }
}

vlx_base::Result<std::vector<double>, HereditaryError> construction_dates(double start,
                                                                         double end) {
  if (auto e = check_finite("date generator start", start)) return vlx_base::Err{*e};
  if (auto e = check_finite("date generator end", end)) return vlx_base::Err{*e};
  if (start > end) return vlx_base::Err{HereditaryError{HereditaryError::SpanBackward{end, start}}};
  double span = end - start;
  // Two finite dates far apart can still overflow their difference.
  if (auto e = check_finite("date generator span", span)) return vlx_base::Err{*e};
  std::vector<double> dates;
  if (span == 0.0) return dates;
  if (span <= 4.0) {
    dates.push_back(end);
    return dates;
  }
  double g = std::ceil(span / 8.0);
  // The step count grows with the span; refuse spans that would exhaust
  // memory instead of allocating them.
  if (g > static_cast<double>(kMaxDates))
    return vlx_base::Err{HereditaryError{HereditaryError::SpanTooLong{span, kMaxDates}}};
  std::size_t count = static_cast<std::size_t>(g);
  double step = span / g;
  dates.reserve(count);
  for (std::size_t k = 1; k < count; ++k) dates.push_back(start + static_cast<double>(k) * step);
  dates.push_back(end);
  return dates;
}

}  // namespace vlx_model::hereditary
