/*
 * Gives the gas temperature around a member over time, and the matching convection coefficient,
 * for a choice of fire curves. The constant and table factories check their input and return an
 * error instead of a curve; the evaluation functions then switch on the kind without checking
 * again. A table curve therefore has to come with the sorted, non-empty knots that table()
 * enforces.
 */
#include "fire/curves.hpp"

#include <cmath>

#include "text/format.hpp"

namespace vlx_fire::curves {

std::string CurveError::message() const {
  switch (kind) {
    case Kind::EmptyTable:
      return "a user exposure table needs at least one knot";
    case Kind::NonFiniteKnot:
      return vlx_text::format("exposure table knot {} is non-finite", knot);
    case Kind::NotIncreasing:
      return vlx_text::format("exposure table time at knot {} is not strictly increasing", knot);
    case Kind::Convection:
      return vlx_text::format("convection coefficient {} must be finite and >= 0", value);
    case Kind::ConstantTemperature:
      return vlx_text::format("constant temperature {} must be finite and above absolute zero", value);
  }
  return {};
}

vlx_base::Result<ExposureCurve, CurveError> ExposureCurve::constant(double t_const_c) {
  if (!(std::isfinite(t_const_c) && t_const_c > -273.0))
    return vlx_base::Err(CurveError{CurveError::Kind::ConstantTemperature, 0, t_const_c});
  ExposureCurve c{Kind::Constant, 0.0, {}};
  c.t_const_c = t_const_c;
  return c;
}

vlx_base::Result<ExposureCurve, CurveError> ExposureCurve::table(std::vector<std::pair<double, double>> knots,
                                                                 double alpha_c) {
  using K = CurveError::Kind;
  if (knots.empty()) return vlx_base::Err(CurveError{K::EmptyTable});
  if (!(std::isfinite(alpha_c) && alpha_c >= 0.0)) return vlx_base::Err(CurveError{K::Convection, 0, alpha_c});
  // Finiteness is tested before order, so each comparison is between finite times. The strict
  // increase keeps t1 - t0 above zero when interpolating.
  for (size_t i = 0; i < knots.size(); ++i) {
    const auto [t, g] = knots[i];
    if (!std::isfinite(t) || !(std::isfinite(g) && g > -273.0)) return vlx_base::Err(CurveError{K::NonFiniteKnot, i});
    if (i > 0 && !(t > knots[i - 1].first)) return vlx_base::Err(CurveError{K::NotIncreasing, i});
  }
  ExposureCurve c{Kind::Table, 0.0, {}};
  c.knots = std::move(knots);
  c.alpha_c = alpha_c;
  return c;
}

double ExposureCurve::gas_temperature_c(double t_min) const {
  const double t = t_min > 0.0 ? t_min : 0.0;  // NaN fails the test too
  switch (kind) {
    case Kind::Standard:
      // Starts at 20 degC, since log10(1) is 0; at 30 minutes it gives 20 + 345 * log10(241),
      // about 842 degC.
      return 20.0 + 345.0 * std::log10(8.0 * t + 1.0);
    case Kind::External:
      // The two weights add up to 1, so the curve starts at 20 degC and tends to 680; the
      // hydrocarbon curves below follow the same pattern towards 1100 and 1300.
      return 660.0 * (1.0 - 0.687 * std::exp(-0.32 * t) - 0.313 * std::exp(-3.8 * t)) + 20.0;
    case Kind::Hydrocarbon:
      return 1080.0 * (1.0 - 0.325 * std::exp(-0.167 * t) - 0.675 * std::exp(-2.5 * t)) + 20.0;
    case Kind::ModifiedHydrocarbon:
      return 1280.0 * (1.0 - 0.325 * std::exp(-0.167 * t) - 0.675 * std::exp(-2.5 * t)) + 20.0;
    case Kind::Constant:
      return t_const_c;
    case Kind::Table: {
      // Temperatures are held constant outside the knots. A single knot is fully handled by these
      // two returns.
      if (t <= knots.front().first) return knots.front().second;
      if (t >= knots.back().first) return knots.back().second;
      // The search needs no bound because t is already below the last time. Knots (0, 20) and (10,
      // 220) give 120 at t = 5.
      size_t i = 1;
      while (t > knots[i].first) ++i;
      const auto [t0, g0] = knots[i - 1];
      const auto [t1, g1] = knots[i];
      return g0 + (g1 - g0) * (t - t0) / (t1 - t0);
    }
  }
  return 0.0;
}

double ExposureCurve::alpha_conv() const {
  switch (kind) {
    case Kind::Hydrocarbon:
    case Kind::ModifiedHydrocarbon:
      return 50.0;
    case Kind::Table:
      return alpha_c;
    // Covers the standard, external and constant curves.
    default:
      return 25.0;
  }
}

}  // namespace vlx_fire::curves
