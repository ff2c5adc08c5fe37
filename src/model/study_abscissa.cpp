// Resolution of study abscissae into ordered (s, xi) sections.
#include "model/study_abscissa.hpp"

#include <algorithm>
#include <cmath>

#include "text/format.hpp"

namespace vlx_model {

std::string AbscissaError::message() const {
  switch (kind) {
    case Kind::NanValue:
      return vlx_text::format("study abscissa at position {} is NaN", position);
    case Kind::NanRelative:
      return vlx_text::format(
          "absolute study abscissa {} at position {} has no relative position on a bar of length {}",
          value, position, length);
    case Kind::OffBar:
      if (relative)
        return vlx_text::format("relative study abscissa {} at position {} lies off the bar: 0 is its origin, 1 its "
                                "extremity",
                                value, position);
      return vlx_text::format("absolute study abscissa {} at position {} lies off the bar, whose length is {}: 0 is "
                              "its origin, {} its extremity",
                              value, position, length, length);
    case Kind::TooManyDivisions:
      return vlx_text::format("divisions {} exceeds the limit of {} segments per study request", count,
                              kMaxDivisions);
  }
  return "invalid study abscissa";
}

SectionAbscissa SectionAbscissa::rel(std::vector<double> values) {
  return SectionAbscissa{AbscissaRel{std::move(values)}};
}

SectionAbscissa SectionAbscissa::abs(std::vector<double> values) {
  return SectionAbscissa{AbscissaAbs{std::move(values)}};
}

namespace {

AbscissaError too_many_divisions(uint64_t n) {
  AbscissaError e;
  e.kind = AbscissaError::Kind::TooManyDivisions;
  e.count = n;
  return e;
}

}  // namespace

// g++ 12 with the sanitizers at -O1 takes the vectors of the other
// alternatives as possibly uninitialised when the divisions alternative is
// moved into the result; the moved alternative is always the one built here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
vlx_base::Result<SectionAbscissa, AbscissaError> SectionAbscissa::divisions(uint64_t n) {
  if (n > kMaxDivisions) return vlx_base::Err{too_many_divisions(n)};
  return SectionAbscissa{AbscissaDivisions{n}};
}
#pragma GCC diagnostic pop

const char* SectionAbscissa::kind_word() const {
  switch (value.index()) {
    case 0: return "rel";
    case 1: return "abs";
    default: return "divisions";
  }
}

namespace {

// Clamp to [0, 1]; a negative zero becomes +0 so that s never prints as -0.
double clamp01(double v) {
  if (!(v > 0.0)) return 0.0;
  return v > 1.0 ? 1.0 : v;
}

std::optional<AbscissaError> first_nan(const std::vector<double>& values) {
  for (size_t k = 0; k < values.size(); ++k) {
    if (std::isnan(values[k])) {
      AbscissaError e;
      e.kind = AbscissaError::Kind::NanValue;
      e.position = k;
      return e;
    }
  }
  return std::nullopt;
}

}  // namespace

vlx_base::Result<std::vector<StudyPoint>, AbscissaError> SectionAbscissa::resolve(double length) const {
  std::vector<double> xi;
  switch (value.index()) {
    case 0: {
      const auto& v = std::get<AbscissaRel>(value).values;
      if (auto e = first_nan(v)) return vlx_base::Err{*e};
      xi.reserve(v.size());
      for (double x : v) xi.push_back(clamp01(x));
      break;
    }
    case 1: {
      const auto& v = std::get<AbscissaAbs>(value).values;
      if (auto e = first_nan(v)) return vlx_base::Err{*e};
      xi.reserve(v.size());
      if (length > 0.0) {
        for (size_t k = 0; k < v.size(); ++k) {
          const double r = v[k] / length;
          if (std::isnan(r)) {
            AbscissaError e;
            e.kind = AbscissaError::Kind::NanRelative;
            e.position = k;
            e.value = v[k];
            e.length = length;
            return vlx_base::Err{e};
          }
          xi.push_back(clamp01(r));
        }
      } else {
        xi.assign(v.size(), 0.0);
      }
      break;
    }
    default: {
      const uint64_t n = std::get<AbscissaDivisions>(value).n;
      // A request built directly from AbscissaDivisions skipped divisions().
      if (n > kMaxDivisions) return vlx_base::Err{too_many_divisions(n)};
      const uint64_t m = n == 0 ? 1 : n;
      xi.reserve(m + 1);
      for (uint64_t i = 0; i < m; ++i) xi.push_back(static_cast<double>(i) / static_cast<double>(m));
      xi.push_back(1.0);
      break;
    }
  }
  // No NaN is left here, so '<' is a strict weak order.
  std::stable_sort(xi.begin(), xi.end());
  std::vector<StudyPoint> out;
  out.reserve(xi.size());
  for (double x : xi) out.push_back(StudyPoint{length * x, x});
  return out;
}

std::optional<AbscissaError> SectionAbscissa::off_bar(double length, double rounding) const {
  // An absolute abscissa written as the bar's length may differ from the
  // length computed from the coordinates by the rounding of that
  // computation: such a value is the bar's end, not a slip.
  const bool relative = value.index() == 0;
  if (value.index() == 2) return std::nullopt;
  const auto& v = relative ? std::get<AbscissaRel>(value).values : std::get<AbscissaAbs>(value).values;
  for (size_t k = 0; k < v.size(); ++k) {
    const double x = v[k];
    const bool off = relative ? (x < 0.0 || x > 1.0)
                              : (x < -rounding || x > length + rounding);
    if (off) {
      AbscissaError e;
      e.kind = AbscissaError::Kind::OffBar;
      e.position = k;
      e.value = x;
      e.length = length;
      e.relative = relative;
      return e;
    }
  }
  return std::nullopt;
}

}  // namespace vlx_model
