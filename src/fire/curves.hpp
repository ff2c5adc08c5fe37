// Fire exposure curves: the gas temperature around a member as a function
// of time (minutes, degC) and the convection coefficient that goes with it.
// The EN 1991-1-2 standard, external and hydrocarbon curves, the increased
// hydrocarbon curve HCM, a constant temperature and a user table.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace vlx_fire::curves {

struct CurveError {
  enum class Kind { EmptyTable, NonFiniteKnot, NotIncreasing, Convection, ConstantTemperature };
  Kind kind = Kind::EmptyTable;
  size_t knot = 0;
  double value = 0.0;
  std::string message() const;
};

struct ExposureCurve {
  enum class Kind { Standard, External, Hydrocarbon, ModifiedHydrocarbon, Constant, Table };
  Kind kind = Kind::Standard;
  double t_const_c = 0.0;                          // Constant
  std::vector<std::pair<double, double>> knots;    // Table: (minutes, degC)
  double alpha_c = 0.0;                            // Table

  static ExposureCurve standard() { return {Kind::Standard, 0.0, {}, 0.0}; }
  static ExposureCurve external() { return {Kind::External, 0.0, {}, 0.0}; }
  static ExposureCurve hydrocarbon() { return {Kind::Hydrocarbon, 0.0, {}, 0.0}; }
  static ExposureCurve modified_hydrocarbon() { return {Kind::ModifiedHydrocarbon, 0.0, {}, 0.0}; }
  // Finite and above -273 degC.
  static vlx_base::Result<ExposureCurve, CurveError> constant(double t_const_c);
  // At least one knot, finite knots above -273 degC, strictly increasing
  // times, alpha_c finite and >= 0.
  static vlx_base::Result<ExposureCurve, CurveError> table(std::vector<std::pair<double, double>> knots,
                                                           double alpha_c);

  // Gas temperature at t minutes; a negative or NaN time counts as 0.
  double gas_temperature_c(double t_min) const;
  // Convection coefficient, W/(m2 K).
  double alpha_conv() const;
};

}  // namespace vlx_fire::curves
