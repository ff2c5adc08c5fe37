// Kelvin-chain (Dirichlet series) fits of a concrete's creep coefficient:
//   phi(t, t0) ~ sum_i a_i(t0) (1 - exp(-(t - t0) / tau_i)),
// with fixed retardation times tau_i and non-negative a_i fitted per loading
// age, the form a rate-type creep integrator steps without re-reading the
// stress history.
#pragma once
#include <span>
#include <vector>

#include "base/result.hpp"
#include "model/creep.hpp"
#include "model/hereditary_dates.hpp"
#include "model/hereditary_error.hpp"
#include "model/nnls.hpp"

namespace vlx_model::hereditary {

// Fit grids, all in days.
struct KelvinFitOptions {
  std::vector<double> ages;       // loading ages t0
  std::vector<double> taus;       // retardation times
  std::vector<double> durations;  // sample durations t - t0

  // 12 loading ages from 1 to 3650, 15 half-decade retardation times from
  // 0.01 to 1e5 and 64 log-spaced durations from 0.01 to 30000.
  static KelvinFitOptions defaults();
  // The same grids with the loading ages carried on past both ends in half
  // powers of two: 2^(-k/2) days below 1 down to 2^-10, and 3650 2^(k/2)
  // above 3650 up to 116,800 (320 years).  The ages 1 to 3650 are the
  // default ones, so their rows, and every coefficient between them, are
  // those of the default fit.
  static KelvinFitOptions wide();
};

// A hereditary creep kernel: the creep coefficient of a unit load applied at
// t0 and observed at t.
class ComplianceKernel {
 public:
  virtual ~ComplianceKernel() = default;
  virtual vlx_base::Result<double, HereditaryError> phi(double t, double t0) const = 0;
};

// Rate-type state of a chain: one unit per retardation time.
struct KelvinState {
  std::vector<double> taus;
  std::vector<double> partial;  // creep carried by each unit; their sum is the creep
  std::vector<double> targets;  // value each unit tends to under the stresses so far
  bool operator==(const KelvinState&) const = default;

  // Moves every unit by dt days toward its target, exactly for targets held
  // over the step; nothing happens when dt <= 0.  Units beyond
  // the shortest of the three lists are left alone.
  void advance(double dt);
  // Raises the targets by coeffs[i] * dsigma; coefficients beyond the units
  // are ignored.  The partial creeps change only with a later advance.
  void add_stress(std::span<const double> coeffs, double dsigma);
  // The accumulated creep: the partial creeps summed in order.
  double creep() const;
};

class KelvinChain : public ComplianceKernel {
 public:
  std::vector<double> taus;                 // ascending
  std::vector<double> ages;                 // ascending
  std::vector<std::vector<double>> coeffs;  // one row per age, one value per tau

  static vlx_base::Result<KelvinChain, HereditaryError> fit(const creep::TimeDependentConcrete& law,
                                                            const KelvinFitOptions& options);
  static vlx_base::Result<KelvinChain, HereditaryError> fit_default(
      const creep::TimeDependentConcrete& law);

  // 0 when t0 >= t; non-finite ages are refused.
  vlx_base::Result<double, HereditaryError> phi(double t, double t0) const override;
  // Row of a load applied at t0: clamped to the first and last fitted ages,
  // interpolated linearly in ln(age) between them.  Non-finite t0 is refused.
  vlx_base::Result<std::vector<double>, HereditaryError> coeffs_at(double t0) const;
  // A state with every unit at rest.
  KelvinState state() const;

  bool operator==(const KelvinChain& o) const {
    return taus == o.taus && ages == o.ages && coeffs == o.coeffs;
  }
};

}  // namespace vlx_model::hereditary
