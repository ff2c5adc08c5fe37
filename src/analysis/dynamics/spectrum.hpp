// Response spectra (a user table, EN 1998-1 elastic and design, PS-92
// elastic and design) and the modal combination rules (SRSS, CQC with one or
// per-mode damping, double sum, ten-percent) and the directional rules (SRSS,
// Newmark's 30 %).  Pure functions; their preconditions are
// panics that the callers establish first.
#pragma once
#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "analysis/dynamics/modal.hpp"
#include "base/stop.hpp"

namespace vlx_analysis::dynamics {

struct SpectrumTable {
  std::vector<std::pair<double, double>> points;  // (period, acceleration) as supplied
};
struct Ec8Elastic {
  double ag, s, tb, tc, td, eta;
};
struct Ec8Design {
  double ag, s, tb, tc, td, q;
  double beta = 0.2;  // lower-bound factor
};
struct Ps92 {
  bool design = true;  // RD(T); false: RE(T)
  double ag, tb, tc, td, ra, rm;
  double q = 1.0;  // behaviour factor (design only)
};

struct Spectrum {
  std::variant<SpectrumTable, Ec8Elastic, Ec8Design, Ps92> v;
  // The ordinate at period t (s).
  double sa(double t) const;
};

// (TB, TC, TD, RA, RM) of the sites S0..S3; the name is trimmed and
// upper-cased first.
std::optional<std::array<double, 5>> ps92_site_params(std::string_view site);

struct SpectralResponse {
  std::vector<double> modal_base_shears;
  std::vector<double> displacements;  // combined, full layout
  std::vector<std::vector<double>> modal_displacements;
  double base_shear = 0.0;
};

// Per-mode peaks of ground motion in global direction dir (< 6), combined by
// CQC with the damping ratio xi, or by SRSS with the modes of one frequency
// summed first (equal_modes.hpp).  `stop` is asked between rows of
// the correlation matrix and blocks of DOFs; a stopped call returns early with
// an incomplete response, which the caller drops.
SpectralResponse response_spectrum(const ModalResult& result, size_t dir, const Spectrum& spectrum, bool use_cqc,
                                   double xi, vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

// The same with one damping ratio per mode for CQC (a count other than the
// mode count is a panic, whatever the rule).
SpectralResponse response_spectrum_modal_damping(const ModalResult& result, size_t dir, const Spectrum& spectrum,
                                                 const std::vector<double>& xis, bool use_cqc,
                                                 vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

// CQC correlation matrix, row-major.
class CqcRho {
 public:
  // `stop` is asked between rows; a stopped build is left incomplete.
  static CqcRho make(const std::vector<double>& omegas, double xi,
                     vlx_base::StopCheck& stop = vlx_base::StopCheck::never());
  static CqcRho make_unequal(const std::vector<double>& omegas, const std::vector<double>& xis,
                             vlx_base::StopCheck& stop = vlx_base::StopCheck::never());
  // sqrt(max(sum_i sum_j v_i rho_ij v_j, 0)); a count other than n is a panic.
  double combine(const std::vector<double>& v) const;
  size_t order() const { return n_; }
  double at(size_t i, size_t j) const { return rho_[i * n_ + j]; }

 private:
  static CqcRho stopped_early(CqcRho r, vlx_base::StopCheck& stop);

  // Written row by row as it is built (no zero fill first), so that a stop
  // asked for while a large matrix is built is seen within one row.
  std::unique_ptr<double[]> rho_;
  size_t n_ = 0;
};

// CQC over the first vals.size() omegas (fewer omegas is a panic); none
// when `stop`, asked between rows, asked for it.
std::optional<double> cqc(const std::vector<double>& vals, const std::vector<double>& omegas, double xi,
                          vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

// Double-sum rule with per-mode damping and strong-motion duration t_d; none
// when stopped.
std::optional<double> combine_double_sum(const std::vector<double>& vals, const std::vector<double>& omegas,
                                         const std::vector<double>& xis, double t_d,
                                         vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

// SRSS sqrt(sum v_i^2), summed from -0.0 in the order given (the
// combination function of the module and the directional SRSS).
double srss(const std::vector<double>& vals);

// Ten-percent rule: SRSS plus 2 |v_i v_j| for every pair of modes whose
// frequencies lie within 10 % of the lower one (a zero or undefined lower
// frequency pairs with nothing); fewer omegas than values is a panic.  None
// when `stop`, asked between rows of pairs, asked for it.
std::optional<double> combine_ten_percent(const std::vector<double>& vals, const std::vector<double>& omegas,
                                          vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

// Newmark's 30 % rule over directional results:
// max_i (|E_i| + 0.3 sum_{j != i} |E_j|) = 0.3 (S - max) + max with S the sum
// of |E_j|, in one pass; 0 for no direction.  None when `stop`, asked between
// blocks of values, asked for it.
std::optional<double> combine_directional_30pct(const std::vector<double>& per_direction,
                                                vlx_base::StopCheck& stop = vlx_base::StopCheck::never());

}  // namespace vlx_analysis::dynamics
